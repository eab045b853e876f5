// The thread's stack as the POSIX threads library describes it.
#include "platform/ThreadStack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zor {

namespace {

// The lowest address and the size of the calling thread's stack; false when unknown.
bool StackOf(char*& lowest, size_t& size) noexcept {
    // pthread_getattr_np leaves nothing to destroy when it fails, so only the success path reaches
    // pthread_attr_destroy.
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
    void* address = nullptr;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
    // The attributes are destroyed whether or not the stack was read; size has already been copied
    // out and lowest is set from the copied address.
    pthread_attr_destroy(&attributes);
    lowest = static_cast<char*>(address);
    return known;
}

}  // namespace

void* ThreadStackTop() noexcept {
    char* lowest = nullptr;
    size_t size = 0;
    // The stack grows down, so its top is one past its highest byte. For example, lowest 0x7000
    // with size 0x1000 gives 0x8000.
    return StackOf(lowest, size) ? lowest + size : nullptr;
}

void* ThreadStackBottom() noexcept {
    char* lowest = nullptr;
    size_t size = 0;
    return StackOf(lowest, size) ? lowest : nullptr;
}

void LetMainStackReachItsMeasuredDepth() noexcept {
#if defined(__linux__)
    // On Linux, the process id equals the thread id only on the main thread, so every other thread
    // returns here.
    if (getpid() != gettid()) return;
    char* top = static_cast<char*>(ThreadStackTop());
    if (top == nullptr) return;
    // The stack's mapping, whose end is the real top.
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return;
    unsigned long from = 0, to = 0;
    char line[512];
    unsigned long realTop = 0;
    // Every mapping whose range contains top, both ends included, sets realTop, and a later match
    // overwrites an earlier one.
    while (std::fgets(line, sizeof line, maps) != nullptr)
        if (std::sscanf(line, "%lx-%lx", &from, &to) == 2 && from <= reinterpret_cast<unsigned long>(top) &&
            reinterpret_cast<unsigned long>(top) <= to)
            realTop = to;
    std::fclose(maps);
    if (realTop == 0) return;
    constexpr rlim_t Margin = 64 * 1024;
    // This is the span the arguments and environment take above the measured top. For example,
    // realTop 0x7ffd0000 less top 0x7ffcf000 gives 4096.
    const rlim_t above = static_cast<rlim_t>(realTop - reinterpret_cast<unsigned long>(top));
    struct rlimit limit {};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
    // For example, an 8 MiB soft limit with 4096 bytes above becomes 8 MiB + 4 KiB + 64 KiB.
    const rlim_t wanted = limit.rlim_cur + above + Margin;
    // Past the hard limit the soft limit is left unchanged rather than raised only part of the
    // way.
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max) return;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_STACK, &limit);
#endif
}

}  // namespace zor
