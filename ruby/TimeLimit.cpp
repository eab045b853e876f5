// The evaluation time limit.
//
// A watchdog thread of the plug-in's own (platform/Watchdog) is armed for every evaluation
// begun while a limit is set. When the time is up, it hands the interpreter a signal the way
// the system would (internals::SignalDelivery), without any signal being sent or any
// disposition of the host's being touched, and makes a blocking call of the evaluating thread
// return, so that a read of standard input ends at once. The trap's signal is reserved: a program cannot trap
// it. The interpreter runs the trap installed for that signal at
// start-up on its own thread, at its next check for interrupts, and the trap raises
// ZorRuby::TimeLimitExceeded (an Exception, not a StandardError). If the evaluation is still
// running a grace period later (its code rescued the stop), every further stop is fatal: no
// rescue clause sees it, ensure clauses still run. What never returns to the interpreter (a
// native function that does not check for interrupts) cannot be stopped before it returns.
#include "ruby/TimeLimit.h"

#include <ruby.h>
#include <ruby/encoding.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/Exception.h"
#include "platform/Signals.h"
#include "platform/Watchdog.h"
#include "ruby/Evaluation.h"
#include "ruby/Interpreter.h"
#include "ruby/Protect.h"

namespace zor {

namespace {

// How long stopped code may take to leave before its stop turns fatal.
constexpr double GraceSeconds = 0.1;
// How long a stopped evaluation's threads are waited for once killed, all together.
constexpr double ThreadExitSeconds = 0.5;

// The time limit, made by the start-up and kept for the rest of the process.
struct TimeLimitState {
    // The limit of the evaluations begun from now on; 0 for none. The connection's setting,
    // which ZorRuby.time_limit= changes.
    double limit = 0;
    // How the stop reaches the interpreter, once the trap is in place.
    internals::SignalDelivery stop;
    // The stop's exception, registered with the collector.
    VALUE stopError = 0;
    bool rootsRegistered = false;
    // Set by the watchdog when it fires, taken by the trap: a trap that runs after its
    // evaluation ended (the signal was queued just before) finds nothing to do.
    std::atomic<bool> stopOwed{false};
    std::atomic<int> stopStage{0};
};

TimeLimitState Limit;

void Fire(int stage) {
    Limit.stopStage.store(stage);
    Limit.stopOwed.store(true);
    Limit.stop.Deliver();
}

constexpr size_t StopTextSize = 160;

void WriteStopText(char (&text)[StopTextSize], double seconds) {
    snprintf(text, sizeof text, "The evaluation was stopped: it ran longer than its time limit of %g seconds",
             seconds);
}

ZORRUBY_JUMPED_OVER VALUE Trap(VALUE, VALUE, int, const VALUE*, VALUE) {
    if (!Limit.stopOwed.exchange(false)) return Qnil;
    char text[StopTextSize];
    EvaluationFrame* frame = EvaluationFrame::Current();
    WriteStopText(text, frame != nullptr ? frame->Outermost().armedLimit : Limit.limit);
    const VALUE error = rb_exc_new_cstr(Limit.stopError, text);
    if (Limit.stopStage.load() >= 2) rb_exc_fatal(error);
    rb_exc_raise(error);
    return Qnil;
}

// The threads of the evaluations under way, kept by the outermost.
ZORRUBY_JUMPED_OVER VALUE ThreadStarted(VALUE, VALUE thread) {
    EvaluationFrame* frame = EvaluationFrame::Current();
    if (frame == nullptr) return thread;
    EvaluationFrame::Append(frame->Outermost().startedThreads, thread);
    return thread;
}

// Thread.new, start and fork: the thread that super made, recorded.
ZORRUBY_JUMPED_OVER VALUE NewThreadRecorded(int argc, VALUE* argv, VALUE) {
    return ThreadStarted(Qnil, rb_call_super_kw(argc, argv, RB_PASS_CALLED_KEYWORDS));
}

// ZorRuby.trap_signal(signal): the signal of Signal.trap as the trap reads it: an Integer as it
// is; a Symbol's name, or the text of a String or of what to_str answers (called once), as a
// plain String that Ruby reads without calling anything. The stop's signal is refused.
ZORRUBY_JUMPED_OVER VALUE TrapSignal(VALUE, VALUE signal) {
    if (RB_INTEGER_TYPE_P(signal)) {
        if (rb_equal(signal, INT2FIX(SpareSignal)))
            rb_raise(rb_eArgError, "SIG%s is reserved: it stops evaluations that run out of time",
                     SpareSignalName);
        return signal;
    }
    VALUE text = Qnil;
    if (SYMBOL_P(signal))
        text = rb_sym2str(signal);
    else if (RB_TYPE_P(signal, T_STRING))
        text = signal;
    else
        text = rb_check_string_type(signal);
    if (NIL_P(text)) rb_raise(rb_eArgError, "bad signal type %s", rb_obj_classname(signal));
    const VALUE plain = rb_str_new(RSTRING_PTR(text), RSTRING_LEN(text));
    rb_enc_copy(plain, text);
    const char* name = RSTRING_PTR(plain);
    long length = RSTRING_LEN(plain);
    if (length >= 3 && std::strncmp(name, "SIG", 3) == 0) {
        name += 3;
        length -= 3;
    }
    if (static_cast<size_t>(length) == std::strlen(SpareSignalName) &&
        std::strncmp(name, SpareSignalName, length) == 0)
        rb_raise(rb_eArgError, "SIG%s is reserved: it stops evaluations that run out of time",
                 SpareSignalName);
    return plain;
}

VALUE GetTimeLimit(VALUE) { return Limit.limit > 0 ? DBL2NUM(Limit.limit) : Qnil; }

VALUE SetTimeLimitFromRuby(VALUE, VALUE seconds) {
    const double value = NIL_P(seconds) ? 0 : NUM2DBL(seconds);
    if (!(value >= 0)) rb_raise(rb_eArgError, "a time limit is a number of seconds, not negative");
    Limit.limit = value;
    return seconds;
}

// Kills the threads and waits for them all together, a moment in all, by the interpreter's own
// functions (a program may redefine Thread#join or alive?): a thread that defers its end for
// ever (Thread.handle_interrupt) is left behind.
void KillStartedThreads(VALUE threads) {
    auto kill = [threads]() noexcept {
        const VALUE current = rb_thread_current();
        const long count = RARRAY_LEN(threads);
        for (long i = 0; i < count; ++i) {
            const VALUE thread = RARRAY_AREF(threads, i);
            if (thread != current && !NIL_P(rb_thread_wakeup_alive(thread))) rb_thread_kill(thread);
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(ThreadExitSeconds);
        for (;;) {
            bool running = false;
            for (long i = 0; i < count && !running; ++i) {
                const VALUE thread = RARRAY_AREF(threads, i);
                running = thread != current && !NIL_P(rb_thread_wakeup_alive(thread));
            }
            if (!running || std::chrono::steady_clock::now() >= deadline) break;
            rb_thread_wait_for(timeval{0, 10'000});
        }
        return Qnil;
    };
    if (Protect(kill) != 0) rb_set_errinfo(Qnil);
}

// Ends the record of the evaluation's threads, killing them first when it was stopped.
void ForgetStartedThreads(EvaluationFrame& frame, bool kill) noexcept {
    const VALUE threads = frame.startedThreads;
    if (threads == 0) return;
    if (kill) KillStartedThreads(threads);
    EvaluationFrame::Release(frame.startedThreads);
}

}  // namespace

void InstallTimeLimit() {
    auto define = []() noexcept {
        if (!Limit.rootsRegistered) {
            rb_global_variable(&Limit.stopError);
            Limit.rootsRegistered = true;
        }
        const VALUE module = rb_const_get(rb_cObject, rb_intern("ZorRuby"));
        Limit.stopError = ZorRubyConstant("TimeLimitExceeded");
        rb_define_singleton_method(module, "time_limit", GetTimeLimit, 0);
        rb_define_singleton_method(module, "time_limit=", SetTimeLimitFromRuby, 1);
        rb_define_private_method(rb_singleton_class(module), "trap_signal", TrapSignal, 1);
        const VALUE record = ZorRubyConstant("ThreadRecord");
        for (const char* name : {"new", "start", "fork"})
            rb_define_method(record, name, NewThreadRecorded, -1);
        // Trapping the signal installs the interpreter's handler as the process's; that handler
        // is kept, to be called, and the host's disposition goes back at once. A start-up run
        // again finds it kept.
        if (!Limit.stop.Ready()) {
            rb_funcall(rb_const_get(rb_cObject, rb_intern("Signal")), rb_intern("trap"), 2,
                       INT2FIX(SpareSignal), rb_proc_new(Trap, Qnil));
            Limit.stop = internals::SignalDelivery::Prepare(SpareSignal);
        }
        const ID signal = rb_intern("SIGNAL");
        if (!rb_const_defined_at(Limit.stopError, signal))
            rb_const_set(Limit.stopError, signal, INT2FIX(SpareSignal));
        // A private method; rb_funcall calls it as the module itself would.
        rb_funcall(module, rb_intern("reserve_stop_signal"), 0);
        return Qnil;
    };
    const SignalDispositions host = SignalDispositions::Save();
    const int state = Protect(define);
    host.Restore({});
    if (state != 0) throw Exception(TakePendingErrorText());
}

const internals::SignalDelivery& StopSignalDelivery() noexcept { return Limit.stop; }

void SetTimeLimit(double seconds) noexcept { Limit.limit = seconds > 0 ? seconds : 0; }

double TimeLimit() noexcept { return Limit.limit; }

void BeginTimedEvaluation(EvaluationFrame& frame) {
    if (!frame.IsOutermost() || Limit.limit <= 0 || !Limit.stop.Ready()) return;
    Limit.stopStage.store(0);
    Watchdog::Arm(Limit.limit, GraceSeconds, Fire);
    frame.armedLimit = Limit.limit;
}

void EndThreadsIfOutOfTime(EvaluationFrame& frame) noexcept {
    if (!frame.IsOutermost() || frame.armedLimit <= 0 || Limit.stopStage.load() == 0) return;
    ForgetStartedThreads(frame, true);
}

bool EndTimedEvaluation(EvaluationFrame& frame) noexcept {
    if (!frame.IsOutermost()) return false;
    bool stopped = false;
    if (frame.armedLimit > 0) {
        stopped = Watchdog::Disarm() > 0;
        Limit.stopOwed.store(false);
        // The wake signal sent to this thread is taken here, at a system call's return, and
        // never reaches the host's code.
        if (stopped) TakePendingSignals();
    }
    ForgetStartedThreads(frame, stopped);
    return stopped;
}

std::string TimeLimitText(const EvaluationFrame& frame) {
    char text[StopTextSize];
    WriteStopText(text, frame.armedLimit);
    return text;
}

}  // namespace zor
