// The evaluation time limit.
//
// A watchdog thread of the plug-in's own (platform/Watchdog) is armed for every evaluation
// begun while a limit is set. When the time is up, it hands the interpreter a signal the way
// the system would: it calls the interpreter's own signal handler, which queues the signal
// and wakes the interpreter's thread, without any signal being sent or any disposition of
// the host's being touched; then it makes a blocking call of the evaluating thread return (on
// POSIX systems with the interpreter's own thread-wake signal, SIGVTALRM, whose handler the
// interpreter keeps; on Windows by cancelling its synchronous input and output), so that a
// read of standard input ends at once. The trap's signal is reserved: a program cannot trap
// it. The interpreter runs the trap installed for that signal at
// start-up on its own thread, at its next check for interrupts, and the trap raises
// ZorRuby::TimeLimitExceeded (an Exception, not a StandardError). If the evaluation is still
// running a grace period later (its code rescued the stop), every further stop is fatal: no
// rescue clause sees it, ensure clauses still run. What never returns to the interpreter (a
// native function that does not check for interrupts) cannot be stopped before it returns.
#include "ruby/TimeLimit.h"

#include <ruby.h>

#include <atomic>
#include <cstdio>

#include "platform/Exception.h"
#include "platform/Signals.h"
#include "platform/Watchdog.h"
#include "ruby/Protect.h"

#if !defined(_WIN32)
#include <sched.h>
#endif

#if defined(_WIN32)
// Sets the trap interrupt of the interpreter's main thread and wakes it: what the interpreter's
// own timer thread does for a queued signal every tenth of a second.
extern "C" void rb_threadptr_check_signal(void* mainThread);
#endif

namespace zor {

namespace {

// The signal whose trap stops an evaluation: one a program has little reason to trap itself.
#if defined(_WIN32)
constexpr int StopSignal = SIGTERM;
constexpr int InterpreterWakeSignal = 0;
#else
constexpr int StopSignal = SIGXCPU;
// Sent to a thread, it makes a blocking call return; its handler is the interpreter's.
constexpr int InterpreterWakeSignal = SIGVTALRM;
#endif
// How long stopped code may take to leave before its stop turns fatal.
constexpr double GraceSeconds = 0.1;
// How long each of a stopped evaluation's threads is waited for once killed.
constexpr double ThreadExitSeconds = 0.5;

double Limit = 0;
double ArmedLimit = 0;
int Depth = 0;
bool Armed = false;
SignalHandlerCall InterpreterHandler;
// The interpreter's thread, which evaluates: as the interpreter knows it (on Windows, where
// its signals are checked for by its timer), and as the system does.
#if defined(_WIN32)
void* MainThread = nullptr;
#endif
BlockedThread Evaluating;
// Whether the wake signal has a handler: sent without one, it would end the process.
bool WakeSignalHandled = false;
bool Installed = false;
VALUE StopError = 0;
VALUE StartedThreads = 0;

// Set by the watchdog when it fires, taken by the trap: a trap that runs after its evaluation
// ended (the signal was queued just before) finds nothing to do.
std::atomic<bool> StopOwed{false};
std::atomic<int> StopStage{0};

void Fire(int stage) {
    StopStage.store(stage);
    StopOwed.store(true);
    InterpreterHandler(StopSignal);
#if defined(_WIN32)
    rb_threadptr_check_signal(MainThread);
#endif
    if (WakeSignalHandled) Evaluating.Interrupt(InterpreterWakeSignal);
}

constexpr size_t StopTextSize = 160;

void WriteStopText(char (&text)[StopTextSize]) {
    snprintf(text, sizeof text, "The evaluation was stopped: it ran longer than its time limit of %g seconds",
             ArmedLimit);
}

ZORRUBY_JUMPED_OVER VALUE Trap(VALUE, VALUE, int, const VALUE*, VALUE) {
    if (!StopOwed.exchange(false)) return Qnil;
    char text[StopTextSize];
    WriteStopText(text);
    const VALUE error = rb_exc_new_cstr(StopError, text);
    if (StopStage.load() >= 2) rb_exc_fatal(error);
    rb_exc_raise(error);
    return Qnil;
}

// Signal.trap and Kernel#trap refuse the stop's signal.
constexpr const char* TrapGuardSource = R"ruby(
  guard = Module.new do
    def trap(signal, *rest, &block)
      number = signal.is_a?(Integer) ? signal : Signal.list[signal.to_s.delete_prefix("SIG")]
      if number == ZorRuby::TimeLimitExceeded::SIGNAL
        raise ArgumentError, "SIG#{Signal.signame(number)} is reserved: it stops evaluations that run out of time"
      end
      super
    end
  end
  Signal.singleton_class.prepend(guard)
  Kernel.prepend(guard.dup.tap { |m| m.__send__(:private, :trap) })
  Kernel.singleton_class.prepend(guard)
)ruby";

VALUE ThreadStarted(VALUE, VALUE thread) {
    rb_ary_push(StartedThreads, thread);
    return thread;
}

VALUE GetTimeLimit(VALUE) { return Limit > 0 ? DBL2NUM(Limit) : Qnil; }

VALUE SetTimeLimitFromRuby(VALUE, VALUE seconds) {
    const double value = NIL_P(seconds) ? 0 : NUM2DBL(seconds);
    if (!(value >= 0)) rb_raise(rb_eArgError, "a time limit is a number of seconds, not negative");
    Limit = value;
    return seconds;
}

void KillStartedThreads() {
    auto kill = []() noexcept {
        const VALUE current = rb_thread_current();
        const long count = RARRAY_LEN(StartedThreads);
        for (long i = 0; i < count; ++i) {
            const VALUE thread = RARRAY_AREF(StartedThreads, i);
            if (thread != current && RTEST(rb_funcall(thread, rb_intern("alive?"), 0)))
                rb_thread_kill(thread);
        }
        for (long i = 0; i < count; ++i) {
            const VALUE thread = RARRAY_AREF(StartedThreads, i);
            if (thread == current) continue;
            // A thread that ended by an error answers it here; it ends all the same.
            int state = 0;
            rb_protect(
                [](VALUE t) { return rb_funcall(t, rb_intern("join"), 1, DBL2NUM(ThreadExitSeconds)); },
                thread, &state);
            if (state != 0) rb_set_errinfo(Qnil);
        }
        return Qnil;
    };
    if (Protect(kill) != 0) rb_set_errinfo(Qnil);
}

}  // namespace

void InstallTimeLimit() {
    if (Installed) return;
    // Trapping the signal installs the interpreter's handler as the process's; that handler is
    // kept, to be called, and the host's disposition goes back at once.
    const SignalDispositions host = SignalDispositions::Save();
    auto define = []() noexcept {
        rb_global_variable(&StopError);
        rb_global_variable(&StartedThreads);
        const VALUE module = rb_define_module("ZorRuby");
        StopError = rb_define_class_under(module, "TimeLimitExceeded", rb_eException);
        StartedThreads = rb_ary_new();
        rb_define_singleton_method(module, "time_limit", GetTimeLimit, 0);
        rb_define_singleton_method(module, "time_limit=", SetTimeLimitFromRuby, 1);
        rb_define_private_method(rb_singleton_class(module), "thread_started", ThreadStarted, 1);
#if defined(_WIN32)
        MainThread = RTYPEDDATA_DATA(rb_thread_main());
#endif
        rb_funcall(rb_const_get(rb_cObject, rb_intern("Signal")), rb_intern("trap"), 2, INT2FIX(StopSignal),
                   rb_proc_new(Trap, Qnil));
        rb_define_const(StopError, "SIGNAL", INT2FIX(StopSignal));
        rb_eval_string(TrapGuardSource);
        return Qnil;
    };
    const int state = Protect(define);
    InterpreterHandler = SignalHandlerCall::Current(StopSignal);
    host.Restore({});
    if (state != 0) throw Exception(TakePendingErrorText());
    Evaluating = BlockedThread::Current();
#if defined(_WIN32)
    WakeSignalHandled = true;
#else
    WakeSignalHandled = !SignalHandlerCall::Current(InterpreterWakeSignal).Empty();
#endif
    Installed = true;
}

void SetTimeLimit(double seconds) noexcept { Limit = seconds > 0 ? seconds : 0; }

double TimeLimit() noexcept { return Limit; }

void BeginTimedEvaluation() {
    if (Depth++ != 0 || Limit <= 0 || InterpreterHandler.Empty()) return;
    try {
        ArmedLimit = Limit;
        Watchdog::Arm(Limit, GraceSeconds, Fire);
        Armed = true;
    } catch (...) {
        --Depth;
        throw;
    }
}

bool EndTimedEvaluation() noexcept {
    if (--Depth != 0) return false;
    bool stopped = false;
    if (Armed) {
        Armed = false;
        stopped = Watchdog::Disarm() > 0;
        StopOwed.store(false);
#if !defined(_WIN32)
        // The wake signal sent to this thread is taken here, at a system call's return, and
        // never reaches the host's code.
        if (stopped) sched_yield();
#endif
    }
    if (RARRAY_LEN(StartedThreads) == 0) return stopped;
    if (stopped) KillStartedThreads();
    rb_ary_clear(StartedThreads);
    return stopped;
}

std::string TimeLimitText() {
    char text[StopTextSize];
    WriteStopText(text);
    return text;
}

}  // namespace zor
