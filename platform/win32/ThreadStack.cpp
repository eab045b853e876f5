// The thread's stack as its thread information block describes it.
#include "platform/ThreadStack.h"

#include <windows.h>

namespace zor {

void* ThreadStackTop() noexcept { return reinterpret_cast<NT_TIB*>(NtCurrentTeb())->StackBase; }

}  // namespace zor
