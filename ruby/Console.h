// The console: the interpreter's standard streams, and the text that what they write becomes.
#pragma once

#include <ruby.h>

#include <string>

#include "platform/StringList.h"
#include "ruby/Evaluation.h"

namespace zor {

// The console's step of the start-up, once the Ruby side has defined ZorRuby::Console: the
// plug-in's own methods of the console and its three streams (standard input, output and
// error, also under the names STDIN, STDOUT and STDERR). Throws Exception when that fails; a
// later call tries again and keeps what the failed one made.
void InstallConsole();

// The stream objects; 0 until the console is installed.
VALUE ConsoleObjectValue() noexcept;
VALUE ConsoleInputValue() noexcept;
VALUE ConsoleErrorValue() noexcept;

// Empties the console buffer and sends every later write to `lines`, whose text is not
// touched, until the matching detach. Answers the list attached before, which that detach
// restores: evaluations nest, each with a list of its own.
JoinedLines* AttachConsoleLines(JoinedLines& lines);
// Empties the console buffer and the attached list.
void ClearConsole();
void DetachConsoleLines(JoinedLines* previous = nullptr);
// Everything written while no list was attached, since the console was last emptied.
std::string ConsoleOutput();

// Around every evaluation: Begin runs inside its protection, before the program, and gives the
// program the console's streams (a stream the program closed is opened again); End, once the
// program has ended, takes in what processes it started wrote and gives the streams back as
// they were before Begin.
void BeginConsoleEvaluation(EvaluationFrame& frame);
void EndConsoleEvaluation(EvaluationFrame& frame) noexcept;

// Whether, while an evaluation runs, what native code and started processes write to the
// process's standard output and error (descriptors 1 and 2) lands in the console. On by
// default; outside evaluations, and while the host runs script for one, they are the host's.
void CaptureStandardStreams(bool capture) noexcept;
// Whether a failed evaluation's console ends with Ruby's report of the error that ended it, as
// the ruby command prints it on standard error. On by default.
void ReportErrors(bool report) noexcept;
bool ErrorsReported() noexcept;
// Adds a report to the console as its error stream writes text. May raise.
void WriteErrorReport(VALUE text);
// Around a call into the host during an evaluation: its standard streams and its SIGPIPE
// disposition are its own.
class HostCallScope {
public:
    HostCallScope() noexcept;
    ~HostCallScope();
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    EvaluationFrame* frame_;
    bool streamsSuspended_ = false;
    bool pipesSuspended_ = false;
};

}  // namespace zor
