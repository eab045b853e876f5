// The thread's stack as the POSIX threads library describes it.
#include "platform/ThreadStack.h"

#include <pthread.h>

namespace zor {

void* ThreadStackTop() noexcept {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return nullptr;
    void* lowest = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
    pthread_attr_destroy(&attributes);
    return known ? static_cast<char*>(lowest) + size : nullptr;
}

}  // namespace zor
