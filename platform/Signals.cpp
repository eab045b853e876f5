// Signal dispositions through sigaction, the alternate stack through sigaltstack.
#include "platform/Signals.h"

#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>

namespace zor {

namespace {
int SignalCount() { return SIGRTMAX + 1; }
}  // namespace

SignalDispositions SignalDispositions::Save() {
    SignalDispositions saved;
    const int count = SignalCount();
    saved.actions_.resize(static_cast<size_t>(count));
    saved.saved_.assign(static_cast<size_t>(count), false);
    for (int signal = 1; signal < count; ++signal)
        saved.saved_[static_cast<size_t>(signal)] =
            sigaction(signal, nullptr, &saved.actions_[static_cast<size_t>(signal)]) == 0;
    saved.altStackSaved_ = sigaltstack(nullptr, &saved.altStack_) == 0;
    return saved;
}

void SignalDispositions::Restore(const std::vector<int>& keep) const {
    for (int signal = 1; signal < static_cast<int>(actions_.size()); ++signal) {
        if (!saved_[static_cast<size_t>(signal)]) continue;
        if (std::find(keep.begin(), keep.end(), signal) != keep.end()) continue;
        sigaction(signal, &actions_[static_cast<size_t>(signal)], nullptr);
    }
    if (altStackSaved_) {
        stack_t stack = altStack_;
        // A disabled stack is put back as disabled; its recorded size means nothing then.
        if (stack.ss_flags & SS_DISABLE) stack = stack_t{nullptr, SS_DISABLE, 0};
        stack.ss_flags &= ~SS_ONSTACK;
        sigaltstack(&stack, nullptr);
    }
}

namespace {

bool IsDefault(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

// Signals whose default action is to do nothing.
bool IgnoredByDefault(int signal) {
    return signal == SIGCHLD || signal == SIGCONT || signal == SIGURG || signal == SIGWINCH;
}

}  // namespace

SignalsLent::Lending SignalsLent::Lend(int signal, const SignalDispositions& from) {
    for (const auto& [lent, action] : saved_)
        if (lent == signal) return Lending::Lent;
    struct sigaction current {};
    if (signal <= 0 || signal >= static_cast<int>(from.actions_.size()) ||
        sigaction(signal, nullptr, &current) != 0)
        return Lending::OwnHandler;
    const struct sigaction& given = from.actions_[static_cast<size_t>(signal)];
    if (!from.saved_[static_cast<size_t>(signal)] || IsDefault(given)) {
        if (!IsDefault(current) || IgnoredByDefault(signal)) return Lending::OwnHandler;
        return Lending::Ends;
    }
    saved_.push_back({signal, current});
    sigaction(signal, &given, nullptr);
    return Lending::Lent;
}

SignalsLent::~SignalsLent() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) sigaction(it->first, &it->second, nullptr);
}

FaultHandlers FaultHandlers::Record(OverflowHandler) noexcept {
    FaultHandlers handlers;
    handlers.recorded_ = sigaction(SIGSEGV, nullptr, &handlers.segv_) == 0 &&
                         sigaction(SIGBUS, nullptr, &handlers.bus_) == 0 &&
                         sigaltstack(nullptr, &handlers.altStack_) == 0;
    return handlers;
}

namespace {

// Set once by Install, before the handler is in place; read by the handler.
struct Routes {
    FaultHandlers interpreter;
    struct sigaction processSegv {};
    struct sigaction processBus {};
    bool (*interpreterThread)() = nullptr;
    std::atomic<bool> lent{false};
    // The C library's code, and how often an overflow met in it was let through.
    uintptr_t libraryStart = 0;
    uintptr_t libraryEnd = 0;
    int extensions = 0;
};
Routes FaultRoutes;

// The executable segment of the object that holds `address`.
int FindCode(struct dl_phdr_info* object, size_t, void* found) {
    auto* range = static_cast<uintptr_t*>(found);
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        const uintptr_t start = object->dlpi_addr + segment.p_vaddr;
        if (range[0] >= start && range[0] < start + segment.p_memsz) {
            range[1] = start;
            range[2] = start + segment.p_memsz;
            return 1;
        }
    }
    return 0;
}

void CallAction(const struct sigaction& action, int signal, siginfo_t* info, void* context) {
    if (action.sa_flags & SA_SIGINFO) {
        action.sa_sigaction(signal, info, context);
    } else if (action.sa_handler == SIG_DFL) {
        // The default action: the fault, met again on return, ends the process as it would have.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
    } else if (action.sa_handler != SIG_IGN) {
        action.sa_handler(signal);
    }
}

}  // namespace

namespace {

// A stack overflow met inside the C library (its allocator, whose lock is then held) cannot be
// turned into an error: the interpreter's handler, which allocates, would wait for that lock for
// ever, and so would every later allocation. The stack's limit is raised a little instead, so
// that the library's function, run again from the faulting instruction, completes; the overflow
// comes again outside it, where the interpreter takes it. A few times per process at most.
bool LetTheLibraryFinish(siginfo_t* info, void* context) {
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
    if (FaultRoutes.libraryEnd == 0 || FaultRoutes.extensions >= 16 || context == nullptr) return false;
    const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
#if defined(__x86_64__)
    const uintptr_t pc = static_cast<uintptr_t>(machine->gregs[REG_RIP]);
    const uintptr_t sp = static_cast<uintptr_t>(machine->gregs[REG_RSP]);
#else
    const uintptr_t pc = static_cast<uintptr_t>(machine->gregs[REG_EIP]);
    const uintptr_t sp = static_cast<uintptr_t>(machine->gregs[REG_ESP]);
#endif
    const uintptr_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
    if (pc < FaultRoutes.libraryStart || pc >= FaultRoutes.libraryEnd) return false;
    // A fault just below the stack pointer: the stack could not grow.
    if (fault > sp + 4096 || sp - fault > 64 * 1024) return false;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    const rlim_t wanted = limit.rlim_cur + 64 * 1024;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) return false;
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_STACK, &limit) != 0) return false;
    ++FaultRoutes.extensions;
    return true;
#else
    (void)info;
    (void)context;
    return false;
#endif
}

void OnFault(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    const bool interpreter =
        FaultRoutes.lent.load(std::memory_order_relaxed) && FaultRoutes.interpreterThread();
    if (interpreter && signal == SIGSEGV && LetTheLibraryFinish(info, context)) {
        errno = saved;
        return;
    }
    const struct sigaction& process = signal == SIGBUS ? FaultRoutes.processBus : FaultRoutes.processSegv;
    const struct sigaction& ruby =
        signal == SIGBUS ? FaultRoutes.interpreter.bus_ : FaultRoutes.interpreter.segv_;
    errno = saved;
    CallAction(interpreter ? ruby : process, signal, info, context);
}

}  // namespace

void FaultRouting::Install(const FaultHandlers& interpreter, bool (*interpreterThread)(),
                           void (*)()) noexcept {
    if (!interpreter.recorded_ || FaultRoutes.interpreterThread != nullptr) return;
    FaultRoutes.interpreter = interpreter;
    FaultRoutes.interpreterThread = interpreterThread;
    uintptr_t range[3] = {reinterpret_cast<uintptr_t>(&malloc), 0, 0};
    if (dl_iterate_phdr(&FindCode, range) != 0) {
        FaultRoutes.libraryStart = range[1];
        FaultRoutes.libraryEnd = range[2];
    }
    struct sigaction own {};
    own.sa_sigaction = &OnFault;
    own.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&own.sa_mask);
    sigaction(SIGSEGV, &own, &FaultRoutes.processSegv);
    sigaction(SIGBUS, &own, &FaultRoutes.processBus);
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) &&
        !(interpreter.altStack_.ss_flags & SS_DISABLE)) {
        stack_t stack = interpreter.altStack_;
        stack.ss_flags = 0;
        sigaltstack(&stack, nullptr);
    }
}

void FaultRouting::Lend(bool lent) noexcept { FaultRoutes.lent.store(lent, std::memory_order_relaxed); }

bool FaultRouting::Recover() noexcept { return true; }

namespace {
struct sigaction PreviousBrokenPipeAction;
}  // namespace

BrokenPipesIgnored::BrokenPipesIgnored() noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved_ = sigaction(SIGPIPE, &ignore, &PreviousBrokenPipeAction) == 0;
}

BrokenPipesIgnored::~BrokenPipesIgnored() {
    if (saved_) sigaction(SIGPIPE, &PreviousBrokenPipeAction, nullptr);
}

SignalHandlerCall SignalHandlerCall::Current(int signal) {
    SignalHandlerCall call;
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0) return call;
    if (action.sa_flags & SA_SIGINFO)
        call.action_ = action.sa_sigaction;
    else if (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)
        call.handler_ = action.sa_handler;
    return call;
}

void SignalHandlerCall::operator()(int signal) const {
    if (action_ != nullptr)
        action_(signal, nullptr, nullptr);
    else if (handler_ != nullptr)
        handler_(signal);
}

BlockedThread BlockedThread::Current() {
    BlockedThread thread;
    thread.thread_ = static_cast<unsigned long>(pthread_self());
    return thread;
}

void BlockedThread::Interrupt(int signal) const noexcept {
    pthread_kill(static_cast<pthread_t>(thread_), signal);
}

void WhenForked(void (*child)()) noexcept { pthread_atfork(nullptr, nullptr, child); }

// Exit handlers run in the reverse order of their registration: this one, registered last, runs
// first and ends the process on the spot.
void SkipEarlierExitHandlers() noexcept {
    on_exit([](int status, void*) { _exit(status); }, nullptr);
}

bool InterruptsBlockingCalls(int signal) noexcept {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0) return false;
    const bool handled = (action.sa_flags & SA_SIGINFO) != 0
                             ? action.sa_sigaction != nullptr
                             : action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
    return handled && (action.sa_flags & SA_RESTART) == 0;
}

void TakePendingSignals() noexcept { sched_yield(); }

}  // namespace zor
