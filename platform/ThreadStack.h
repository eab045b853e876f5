// Where the calling thread's machine stack begins and ends.
#pragma once

namespace zor {

// The highest address of the calling thread's stack (its stack grows down from there), or
// nullptr when the system does not tell.
void* ThreadStackTop() noexcept;
// The lowest address the calling thread's stack may grow down to, or nullptr when the system
// does not tell.
void* ThreadStackBottom() noexcept;

}  // namespace zor
