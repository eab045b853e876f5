// Saving and restoring the process's signal dispositions around code that replaces them.
#pragma once

#include <csignal>
#include <utility>
#include <vector>

namespace zor {

class SignalDispositions {
public:
    // Records every signal's disposition and the alternate signal stack.
    static SignalDispositions Save();
    // Puts back what Save recorded, except for the signals in `keep`.
    void Restore(const std::vector<int>& keep) const;

private:
    friend class SignalsLent;
#if defined(_WIN32)
    std::vector<std::pair<int, void (*)(int)>> handlers_;
#else
    std::vector<struct sigaction> actions_;
    std::vector<bool> saved_;
    stack_t altStack_{};
    bool altStackSaved_ = false;
#endif
};

// Signals lent, for as long as this lives, the dispositions another party gave them (the
// interpreter's, say): each keeps what it had before, which is put back at the end.
class SignalsLent {
public:
    SignalsLent() = default;
    ~SignalsLent();
    SignalsLent(const SignalsLent&) = delete;
    SignalsLent& operator=(const SignalsLent&) = delete;

    enum class Lending {
        Lent,        // it has the disposition `from` gives it (or had it already)
        OwnHandler,  // `from` gives it none, and the process handles or ignores it itself
        Ends,        // `from` gives it none, and its default action would end or stop the process
    };
    // Lends `signal` its disposition in `from`, where that is a handler or ignores it.
    Lending Lend(int signal, const SignalDispositions& from);

private:
#if defined(_WIN32)
    std::vector<std::pair<int, void (*)(int)>> saved_;
#else
    std::vector<std::pair<int, struct sigaction>> saved_;
#endif
};

// The handlers of the signals by which the system reports a fault of the running code (a
// segmentation fault, a bus error), with the calling thread's alternate stack they run on, as
// they were when recorded. Plain data.
class FaultHandlers {
public:
#if defined(_WIN32)
    using OverflowHandler = long(__stdcall*)(void* exception);
#else
    using OverflowHandler = long (*)(void* exception);
#endif
    // What the process and the calling thread have now. On Windows, where no signal reports a
    // stack overflow, `overflow` is called for one as a vectored exception handler is, with
    // these handlers in place; elsewhere it is not used.
    static FaultHandlers Record(OverflowHandler overflow = nullptr) noexcept;

    bool recorded_ = false;
#if defined(_WIN32)
    void (*segv_)(int) = nullptr;
    OverflowHandler overflow_ = nullptr;
#else
    struct sigaction segv_ {};
    struct sigaction bus_ {};
    stack_t altStack_{};
#endif
};

// Faults of the running code routed, for the rest of the process, either to the interpreter's
// handlers or to the process's own. Install puts the plug-in's own handlers in place once (on
// Windows a vectored exception handler for stack overflows), which pass a fault on to the
// interpreter's while faults are lent to it, and otherwise to those the process had when
// Install was called, as if those were still in place; they act only for the threads the
// interpreter knows. The calling thread keeps the interpreter's alternate signal stack unless
// it had one of its own. Lending is a plain flag: no system call.
class FaultRouting {
public:
    // `recoverSoon` is called with a fault handed to the interpreter, to have Recover called
    // once the stack has unwound past it (the interpreter's next check for interrupts, say).
    static void Install(const FaultHandlers& interpreter, bool (*interpreterThread)(),
                        void (*recoverSoon)() = nullptr) noexcept;
    static void Lend(bool lent) noexcept;
    // After a fault was turned into an error and the stack unwound past it: what lets the next
    // one be caught too. On Windows the stack's guard page, which an overflow uses up, is put
    // back, and the process's own SIGSEGV handler. Answers false where that has to wait (the
    // stack is still too deep for it).
    static bool Recover() noexcept;
};

// While it lives, a write to a pipe whose reader has gone fails with an error instead of ending
// the process; the disposition it found is put back afterwards.
class BrokenPipesIgnored {
public:
    BrokenPipesIgnored() noexcept;
    ~BrokenPipesIgnored();
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;

private:
    // The disposition found is kept in the platform layer's own storage: one at a time.
    bool saved_ = false;
};

// The handler a signal has at one moment, to be called later as a function, on any thread,
// without the signal being sent: for a handler that only records the signal and wakes its
// owner, that is the signal arriving without the process's dispositions being touched.
class SignalHandlerCall {
public:
    // The signal's handler now; an empty call when it is the default or ignored.
    static SignalHandlerCall Current(int signal);
    bool Empty() const noexcept { return handler_ == nullptr && action_ == nullptr; }
    // Calls it with the signal's number as the system would. A Windows handler that puts
    // itself back as the run-time's handler, as they must there, is undone: the disposition
    // stays what it was.
    void operator()(int signal) const;

private:
    void (*handler_)(int) = nullptr;
#if !defined(_WIN32)
    void (*action_)(int, siginfo_t*, void*) = nullptr;
#else
    void* action_ = nullptr;
#endif
};

// A thread that another thread may wake from a blocking system call.
class BlockedThread {
public:
    // The calling thread, for as long as the process lives.
    static BlockedThread Current();
    // Makes the system call the thread is blocked in, if any, return early: on POSIX systems
    // by sending it `signal` (whose handler must not restart calls), on Windows by cancelling
    // its synchronous input and output.
    void Interrupt(int signal) const noexcept;

private:
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    unsigned long thread_ = 0;
#endif
};

// Runs `child` in the child of every later fork of the process, where it exists.
void WhenForked(void (*child)()) noexcept;

// From now on the calling process ends at exit without running the exit handlers registered
// before this call (a host's, in the child of a fork made by Ruby code), with exit's status.
// Nothing where there is no fork.
void SkipEarlierExitHandlers() noexcept;

// A signal that programs have little reason to trap themselves, which the plug-in may reserve:
// SIGXCPU, and on Windows, whose run-time knows only a few, SIGTERM.
#if defined(_WIN32)
inline constexpr int SpareSignal = SIGTERM;
inline constexpr const char* SpareSignalName = "TERM";
#else
inline constexpr int SpareSignal = SIGXCPU;
inline constexpr const char* SpareSignalName = "XCPU";
#endif

// Whether `signal` sent to a thread makes the system call it is blocked in return early: it
// has a handler, and the handler does not restart calls. On Windows, where BlockedThread
// cancels input and output instead, always.
bool InterruptsBlockingCalls(int signal) noexcept;

// Lets a signal sent to the calling thread be taken now, at a system call's return, rather
// than in whatever code the thread runs next.
void TakePendingSignals() noexcept;

}  // namespace zor
