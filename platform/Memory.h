// Hints to the operating system about how memory will be used.
#pragma once

#include <cstddef>

namespace zor {

// Asks for large pages behind a big block that will be filled from start to end, which makes
// its first touch far cheaper. Only a hint: nothing changes where it is not supported.
void AdviseLargePages(void* block, size_t bytes) noexcept;

// realloc for the growable blocks, through the failure seam below.
void* ReallocateBlock(void* block, size_t bytes) noexcept;

// Allocation failures on demand, for tests of what exhausted memory does: once armed with n,
// the n-th allocation that asks the seam fails, and so does every one after it, until it is
// disarmed. The growable blocks ask it; a test program's own operator new may ask it too.
namespace allocation_faults {
void FailFrom(long n) noexcept;
void Disarm() noexcept;
// Whether the next allocation may proceed; counts it while armed.
bool NextMayProceed() noexcept;
// Whether an armed failure has been reached since it was armed.
bool Reached() noexcept;
}  // namespace allocation_faults

}  // namespace zor
