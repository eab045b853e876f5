// Where the calling thread's machine stack begins and ends.
#pragma once

namespace zor {

// The highest address of the calling thread's stack (its stack grows down from there), or
// nullptr when the system does not tell.
void* ThreadStackTop() noexcept;
// The lowest address the calling thread's stack may grow down to, or nullptr when the system
// does not tell.
void* ThreadStackBottom() noexcept;

// On Linux, the main thread's stack as the threads library measures it (ThreadStackTop and
// ThreadStackBottom) starts below the program's arguments and environment, which the system put
// at the top of the stack and counts against the stack's limit: the measured depth cannot all
// be reached, and an interpreter that checks for deep recursion by that measure would meet the
// stack's real end first. Raises the process's stack limit by the size of what lies above and a
// margin, where the hard limit allows, so that it can. Nothing on other threads or systems.
void LetMainStackReachItsMeasuredDepth() noexcept;

}  // namespace zor
