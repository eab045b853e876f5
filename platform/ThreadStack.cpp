// The thread's stack as the POSIX threads library describes it.
#include "platform/ThreadStack.h"

#include <pthread.h>

namespace zor {

namespace {

// The lowest address and the size of the calling thread's stack; false when unknown.
bool StackOf(char*& lowest, size_t& size) noexcept {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return false;
    void* address = nullptr;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
    pthread_attr_destroy(&attributes);
    lowest = static_cast<char*>(address);
    return known;
}

}  // namespace

void* ThreadStackTop() noexcept {
    char* lowest = nullptr;
    size_t size = 0;
    return StackOf(lowest, size) ? lowest + size : nullptr;
}

void* ThreadStackBottom() noexcept {
    char* lowest = nullptr;
    size_t size = 0;
    return StackOf(lowest, size) ? lowest : nullptr;
}

}  // namespace zor
