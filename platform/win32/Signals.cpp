// The C run-time's signal handlers; Windows has no alternate signal stack.
#include "platform/Signals.h"

#include <windows.h>

#include <algorithm>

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

// Windows has no signal for a broken pipe: the write fails by itself.
BrokenPipesIgnored::BrokenPipesIgnored() noexcept {}
BrokenPipesIgnored::~BrokenPipesIgnored() {}

// Windows has no fork.
void WhenForked(void (*)()) noexcept {}

bool InterruptsBlockingCalls(int) noexcept { return true; }

void TakePendingSignals() noexcept {}

}  // namespace zor
