// The interpreter inside the host process: its one start-up, and what evaluations need of it.
#pragma once

#include <ruby.h>

#include <string>

#include "platform/Signals.h"
#include "ruby/RubySources.h"

namespace zor {

// The steps of the start-up, in their order.
enum class StartupStep {
    VirtualMachine,  // the interpreter and its built-in features
    Evaluator,       // what every evaluation uses: Kernel#eval, the file name, the host's encoding
    RubySide,        // the plug-in's Ruby files
    Console,         // the console and the standard streams
    HostModule,      // ZorRuby's way to the host
    TimeLimit,       // the stop of evaluations that run out of time
    Internals,       // the check that the interpreter gives what the plug-in relies on
    Done,
};
inline constexpr int StartupStepCount = static_cast<int>(StartupStep::Done);
const char* StartupStepName(StartupStep step) noexcept;

// Lives as long as the process. The start-up records how far it got: a start runs the steps
// not yet done, and a step that fails is run again by the next start, except where running it
// again cannot help (the virtual machine cannot be started twice; an interpreter that fails the
// check stays the same): then the start-up has failed for good and every later start answers
// why. The interpreter runs on the thread that started it.
class Interpreter {
public:
    // Throws Exception with what failed.
    void Start();
    bool Ready() const noexcept { return reached_ == StartupStep::Done; }

    // Kernel#eval of the top-level object, kept from start-up so that a program that redefines
    // eval does not change how the next one is run, and the file name programs are run under.
    VALUE EvalMethod() const noexcept { return evalMethod_; }
    VALUE EvalFileName() const noexcept { return evalFileName_; }
    // The binding of the top-level object that evaluations run in, so that a local variable one
    // of them assigns is there in the next. Lives until ForgetLocals replaces it with one that
    // has none, which the evaluations after it run in. ForgetLocals may raise.
    VALUE SessionBinding() const noexcept { return sessionBinding_; }
    // Whether Ruby code has opened a stream on a file or a descriptor, whose buffered writes
    // are flushed when each evaluation ends (ZorRuby.flush_streams).
    bool StreamsOpened() const noexcept { return streamsOpened_; }
    void NoteStreamsOpened(bool opened = true) noexcept { streamsOpened_ = opened; }
    // The fiber the interpreter's thread runs outside any Fiber: where evaluations begin.
    VALUE RootFiber() const noexcept { return rootFiber_; }
    void ForgetLocals();
    // Whether code running on the interpreter's thread has machine stack enough left for the
    // plug-in's own work and the host's (a call into the host, a nested evaluation); always on
    // other threads. An overflow in C++ or host code could not be turned into an error, so
    // such work is refused first while the stack is that tight.
    // A nested evaluation, checked again once the host has called in, needs half as much.
    bool StackRoomLeft(bool forEvaluation = false) const noexcept;
    // The dispositions the interpreter gave the signals at start-up, before the host's were
    // put back: what an evaluation lends a signal it traps or sends the process itself.
    const SignalDispositions& InterpreterSignals() const noexcept { return interpreterSignals_; }

    // The interpreter keeps this storage for the process title and may write into it, so it is
    // writable and lives as long as the process.
    struct StartupArguments {
        static constexpr int Count = 5;
        char text[64];
        char* vector[Count + 1];
    };

private:
    void RunStep(StartupStep step);

    StartupArguments startupArguments_{};
    StartupStep reached_ = StartupStep::VirtualMachine;
    // Set when the start-up has failed for good: why.
    std::string failedForGood_;
    bool rootsRegistered_ = false;
    VALUE evalMethod_ = 0;
    VALUE evalFileName_ = 0;
    VALUE sessionBinding_ = 0;
    VALUE rootFiber_ = 0;
    bool streamsOpened_ = false;
    SignalDispositions interpreterSignals_;
    // The interpreter's thread's stack, from its lowest address up to its top.
    const char* stackBottom_ = nullptr;
    const char* stackTop_ = nullptr;
};

// Raises SystemStackError, as an overflow would, unless the interpreter's StackRoomLeft. For
// the functions the interpreter calls, before work of C++ or of the host's.
void RequireStackRoom();

Interpreter& TheInterpreter();

// Evaluates one of the plug-in's Ruby files at the top level, under its own name. May raise:
// call it under the interpreter's protection.
void RunRubyFile(const RubyFile& file);

// Makes `folder` (relative to `base`, unless whole) the folder where RubyGems installs gems
// and looks for them after the runtime's own. Throws Exception with what failed.
void UseGemFolder(const std::string& folder, const std::string& base);

// The constant of the module ZorRuby by name (a module or class the Ruby side defines), or the
// module itself for nullptr. May raise.
VALUE ZorRubyConstant(const char* name);

}  // namespace zor
