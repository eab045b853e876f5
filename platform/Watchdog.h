// A thread of the plug-in's own that acts when work runs past its deadline.
#pragma once

namespace zor::Watchdog {

// Called on the watchdog's thread: with 1 at the deadline, then with 2, 3, ... every grace
// period after it, for as long as the same arming stays in force.
using Fire = void (*)(int stage);

// Arms the watchdog for `seconds` from now. One arming at a time, made and ended on one
// thread; arming costs a few atomic operations (the thread is woken only when it waits for
// nothing or for a later time). The thread starts at the first arming and stays for the rest
// of the process, waiting without a deadline while nothing is armed: it never fires outside
// an arming. Throws std::system_error when the thread cannot be started.
void Arm(double seconds, double graceSeconds, Fire fire);

// Ends the arming; answers how many times it fired. Once it returns, the function is not
// running for it and will not be called for it again.
int Disarm() noexcept;

}  // namespace zor::Watchdog
