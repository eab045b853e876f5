// The thread's stack as the memory manager describes it: the committed stack pages, which this
// function's own frame lies in, run from the lowest page in use up to the stack's top; the
// whole stack, reserved and committed, from the base of its allocation.
#include "platform/ThreadStack.h"

#include <windows.h>

namespace zor {

void* ThreadStackTop() noexcept {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(&region, &region, sizeof region) == 0) return nullptr;
    return static_cast<char*>(region.BaseAddress) + region.RegionSize;
}

void* ThreadStackBottom() noexcept {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(&region, &region, sizeof region) == 0) return nullptr;
    return region.AllocationBase;
}

void LetMainStackReachItsMeasuredDepth() noexcept {}

}  // namespace zor
