// The C run-time's signal handlers; Windows has no alternate signal stack.
#include "platform/Signals.h"

#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <atomic>

namespace zor {

namespace {
constexpr int RuntimeSignals[] = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM, SIGBREAK};
}

SignalDispositions SignalDispositions::Save() {
    SignalDispositions saved;
    for (const int signal : RuntimeSignals) {
        // The run-time answers a handler only by replacing it, so it is put back at once.
        const auto handler = std::signal(signal, SIG_DFL);
        if (handler == SIG_ERR) continue;
        std::signal(signal, handler);
        saved.handlers_.push_back({signal, handler});
    }
    return saved;
}

void SignalDispositions::Restore(const std::vector<int>& keep) const {
    for (const auto& [signal, handler] : handlers_)
        if (std::find(keep.begin(), keep.end(), signal) == keep.end()) std::signal(signal, handler);
}

SignalHandlerCall SignalHandlerCall::Current(int signal) {
    SignalHandlerCall call;
    const auto handler = std::signal(signal, SIG_DFL);
    if (handler == SIG_ERR) return call;
    std::signal(signal, handler);
    if (handler != SIG_DFL && handler != SIG_IGN) call.handler_ = handler;
    return call;
}

void SignalHandlerCall::operator()(int signal) const {
    if (handler_ == nullptr) return;
    const auto disposition = std::signal(signal, handler_);
    handler_(signal);
    if (disposition != SIG_ERR) std::signal(signal, disposition);
}

BlockedThread BlockedThread::Current() {
    BlockedThread thread;
    thread.handle_ = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    return thread;
}

void BlockedThread::Interrupt(int) const noexcept {
    if (handle_ != nullptr) CancelSynchronousIo(static_cast<HANDLE>(handle_));
}

// The run-time's handlers. A signal the run-time does not know ends the process when sent to it
// (SIGKILL ends it at once).
SignalsLent::Lending SignalsLent::Lend(int signal, const SignalDispositions& from) {
    for (const auto& [lent, handler] : saved_)
        if (lent == signal) return Lending::Lent;
    void (*given)(int) = SIG_DFL;
    bool known = false;
    for (const auto& [recorded, handler] : from.handlers_)
        if (recorded == signal) {
            given = handler;
            known = true;
        }
    if (!known) return Lending::Ends;
    const auto current = std::signal(signal, SIG_DFL);
    if (current == SIG_ERR) return Lending::Ends;
    std::signal(signal, current);
    if (given == SIG_DFL) return current == SIG_DFL ? Lending::Ends : Lending::OwnHandler;
    saved_.push_back({signal, current});
    std::signal(signal, given);
    return Lending::Lent;
}

SignalsLent::~SignalsLent() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) std::signal(it->first, it->second);
}

FaultHandlers FaultHandlers::Record(OverflowHandler overflow) noexcept {
    FaultHandlers handlers;
    const auto handler = std::signal(SIGSEGV, SIG_DFL);
    if (handler == SIG_ERR) return handlers;
    std::signal(SIGSEGV, handler);
    handlers.segv_ = handler;
    handlers.overflow_ = overflow;
    handlers.recorded_ = true;
    return handlers;
}

namespace {

// Set once by Install, before the handler is in place; read by the handler.
struct Routes {
    FaultHandlers interpreter;
    bool (*interpreterThread)() = nullptr;
    std::atomic<bool> lent{false};
    // Once an overflow was handed to the interpreter: the process's SIGSEGV handler, which the
    // interpreter's took the place of for it.
    std::atomic<bool> overflowed{false};
    void (*processSegv)(int) = nullptr;
    void (*recoverSoon)() = nullptr;
};
Routes FaultRoutes;

// A stack overflow of a thread the interpreter knows, while faults are lent to it, goes to the
// interpreter's handler, which raises SIGSEGV, whose handler (the interpreter's, for this)
// raises SystemStackError; anything else goes on to the process's own handling.
LONG WINAPI OnException(EXCEPTION_POINTERS* exception) {
    if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    if (!FaultRoutes.lent.load() || FaultRoutes.interpreter.overflow_ == nullptr ||
        !FaultRoutes.interpreterThread())
        return EXCEPTION_CONTINUE_SEARCH;
    if (!FaultRoutes.overflowed.exchange(true))
        FaultRoutes.processSegv = std::signal(SIGSEGV, FaultRoutes.interpreter.segv_);
    if (FaultRoutes.recoverSoon != nullptr) FaultRoutes.recoverSoon();
    return FaultRoutes.interpreter.overflow_(exception);
}

}  // namespace

void FaultRouting::Install(const FaultHandlers& interpreter, bool (*interpreterThread)(),
                           void (*recoverSoon)()) noexcept {
    if (!interpreter.recorded_ || FaultRoutes.interpreterThread != nullptr) return;
    FaultRoutes.interpreter = interpreter;
    FaultRoutes.interpreterThread = interpreterThread;
    FaultRoutes.recoverSoon = recoverSoon;
    AddVectoredExceptionHandler(1, OnException);
}

void FaultRouting::Lend(bool lent) noexcept { FaultRoutes.lent.store(lent, std::memory_order_relaxed); }

bool FaultRouting::Recover() noexcept {
    if (!FaultRoutes.overflowed.load()) return true;
    // The guard page goes back only once the stack pointer is well above it.
    if (_resetstkoflw() == 0) return false;
    FaultRoutes.overflowed.store(false);
    if (FaultRoutes.processSegv != SIG_ERR) std::signal(SIGSEGV, FaultRoutes.processSegv);
    return true;
}

// Windows has no signal for a broken pipe: the write fails by itself.
BrokenPipesIgnored::BrokenPipesIgnored() noexcept {}
BrokenPipesIgnored::~BrokenPipesIgnored() {}

// Windows has no fork.
void WhenForked(void (*)()) noexcept {}
void SkipEarlierExitHandlers() noexcept {}

bool InterruptsBlockingCalls(int) noexcept { return true; }

void TakePendingSignals() noexcept {}

}  // namespace zor
