// Large-page advice through madvise, for the whole 2 MB pages that lie inside a block.
#include "platform/Memory.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdlib>

namespace zor {

namespace {
// The seam's state: 0 when disarmed, else the number of allocations left before failing.
long AllocationsLeft = 0;
bool FailureReached = false;
}  // namespace

namespace allocation_faults {

void FailFrom(long n) noexcept {
    AllocationsLeft = n > 0 ? n : 1;
    FailureReached = false;
}

void Disarm() noexcept { AllocationsLeft = 0; }

bool NextMayProceed() noexcept {
    if (AllocationsLeft == 0) return true;
    if (AllocationsLeft == 1) {
        FailureReached = true;
        return false;
    }
    --AllocationsLeft;
    return true;
}

bool Reached() noexcept { return FailureReached; }

}  // namespace allocation_faults

void* ReallocateBlock(void* block, size_t bytes) noexcept {
    if (!allocation_faults::NextMayProceed()) return nullptr;
    return std::realloc(block, bytes);
}

void AdviseLargePages(void* block, size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t LargePage = uintptr_t{2} << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + LargePage - 1) & ~(LargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(LargePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace zor
