// The record of one evaluation under way, and the nest of evaluations.
#pragma once

#include <ruby.h>

#include <optional>

#include "platform/Signals.h"
#include "platform/StandardStreams.h"

namespace zor {

// Made by the evaluator around the protected run, in a frame of its own that no jump of the
// interpreter crosses, and read by the console, the time limit and the session. Evaluations
// nest (a companion or the host may start one while another runs); each frame knows the one it
// runs in. What belongs to the whole nest is kept by the outermost frame: the standard streams
// led to the console, the pipe guard, the time limit's arming and the threads started.
class EvaluationFrame {
public:
    EvaluationFrame() noexcept;
    ~EvaluationFrame();
    EvaluationFrame(const EvaluationFrame&) = delete;
    EvaluationFrame& operator=(const EvaluationFrame&) = delete;

    // The innermost evaluation under way, or null.
    static EvaluationFrame* Current() noexcept;
    // How many evaluations are under way: 0 outside them.
    static int Depth() noexcept;
    bool IsOutermost() const noexcept { return outer_ == nullptr; }
    // A number of its own among every evaluation of the process.
    unsigned long Serial() const noexcept { return serial_; }
    EvaluationFrame& Outermost() noexcept { return *outermost_; }

    // The console's. The standard streams before this evaluation, given back at its end.
    VALUE savedInput = Qnil;
    VALUE savedOutput = Qnil;
    VALUE savedErrors = Qnil;
    // Of the outermost: whether a process may have been given the capture file; while led,
    // descriptors 1 and 2 lead to the capture file; while guarded, a broken pipe raises.
    bool processesStarted = false;
    std::optional<StandardStreamsRedirected> ledStreams;
    std::optional<BrokenPipesIgnored> pipesGuarded;

    // Of the outermost: the signals lent the interpreter's dispositions, until it ends; the
    // TracePoints its code enabled, which it disables as it ends, an Array registered with the
    // collector from the first one on, else 0.
    SignalsLent lentSignals;
    VALUE enabledTracePoints = 0;

    // The time limit's, of the outermost. The limit armed, 0 for none; the threads started, an
    // Array registered with the collector from the first one on, else 0.
    double armedLimit = 0;
    VALUE startedThreads = 0;

    // The Arrays above: `value` added to one, which is registered with the collector from its
    // first value on; Release ends one. May raise (Append).
    static void Append(VALUE& list, VALUE value);
    static void Release(VALUE& list) noexcept;

private:
    EvaluationFrame* outer_;
    EvaluationFrame* outermost_;
    int depth_;
    unsigned long serial_;
};

}  // namespace zor
