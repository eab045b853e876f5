// Where the calling thread's machine stack begins.
#pragma once

namespace zor {

// The highest address of the calling thread's stack (its stack grows down from there), or
// nullptr when the system does not tell.
void* ThreadStackTop() noexcept;

}  // namespace zor
