// The watchdog: one thread, one word of state shared with the arming thread.
#include "platform/Watchdog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace zor::Watchdog {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t Never = std::numeric_limits<int64_t>::max();

// The state word: the arming's number above two bits of phase. Only the arming thread moves
// it to Armed and to Off, only the watchdog from Armed or Fired to Firing and back to Fired.
enum Phase : uint64_t { Off = 0, Armed = 1, Firing = 2, Fired = 3 };
constexpr uint64_t PhaseMask = 3;

// The watchdog, for the rest of the process from its first arming on. Never destroyed: the
// thread may wait on it while the process exits.
struct WatchdogState {
    std::mutex lock;
    std::condition_variable wake;
    std::atomic<uint64_t> word{Off};
    std::atomic<int64_t> deadline{Never};
    std::atomic<int64_t> grace{0};
    // When the watchdog means to look next; an arming earlier than that wakes it.
    std::atomic<int64_t> nextLook{Never};
    std::atomic<int> stages{0};
    std::atomic<Fire> action{nullptr};
    // The arming thread's own.
    uint64_t armings = 0;
    bool started = false;
};

WatchdogState& State() {
    static WatchdogState* state = new WatchdogState;
    return *state;
}

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int64_t Nanoseconds(double seconds) {
    const double ns = seconds * 1e9;
    return ns >= 1e18 ? int64_t{1000000000000000000} : ns <= 0 ? 0 : static_cast<int64_t>(ns);
}

void Watch() {
    WatchdogState& state = State();
    std::unique_lock<std::mutex> held(state.lock);
    int64_t lastFire = 0;
    for (;;) {
        uint64_t word = state.word.load();
        const uint64_t phase = word & PhaseMask;
        const int64_t due = phase == Off     ? Never
                            : phase == Armed ? state.deadline.load()
                                             : lastFire + state.grace.load();
        state.nextLook.store(due);
        // An arming that came between reading the word and telling when to look next saw the
        // old time and may not have woken us: look again.
        if (state.word.load() != word) continue;
        const int64_t now = Now();
        if (now < due) {
            if (due == Never)
                state.wake.wait(held);
            else
                state.wake.wait_until(held, Clock::time_point(std::chrono::nanoseconds(due)));
            continue;
        }
        const uint64_t number = word & ~PhaseMask;
        if (!state.word.compare_exchange_strong(word, number | Firing)) continue;
        const int stage = state.stages.fetch_add(1) + 1;
        lastFire = now;
        held.unlock();
        state.action.load()(stage);
        held.lock();
        state.word.store(number | Fired);
    }
}

void Start(WatchdogState& state) {
#if !defined(_WIN32)
    // The host's signals are never delivered to this thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
#endif
    try {
        std::thread(Watch).detach();
    } catch (...) {
#if !defined(_WIN32)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
        throw;
    }
#if !defined(_WIN32)
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
#endif
    state.started = true;
}

}  // namespace

void Arm(double seconds, double graceSeconds, Fire fire) {
    WatchdogState& state = State();
    if (!state.started) Start(state);
    const int64_t deadline = Now() + Nanoseconds(seconds);
    state.action.store(fire);
    state.deadline.store(deadline);
    state.grace.store(Nanoseconds(graceSeconds));
    state.stages.store(0);
    state.word.store((++state.armings << 2) | Armed);
    int64_t look = state.nextLook.load();
    if (look > deadline && state.nextLook.compare_exchange_strong(look, deadline)) {
        const std::lock_guard<std::mutex> held(state.lock);
        state.wake.notify_one();
    }
}

int Disarm() noexcept {
    WatchdogState& state = State();
    for (;;) {
        uint64_t word = state.word.load();
        const uint64_t phase = word & PhaseMask;
        if (phase == Off) return 0;
        if (phase == Firing) {
            std::this_thread::yield();
            continue;
        }
        if (state.word.compare_exchange_weak(word, (word & ~PhaseMask) | Off))
            return phase == Armed ? 0 : state.stages.load();
    }
}

}  // namespace zor::Watchdog
