// Failures of start-up steps on demand, for tests of what a failed step leaves behind.
#pragma once

namespace zor::step_faults {

// Once armed with n, the n-th step that asks fails, once; the steps after it proceed.
void FailStep(int n) noexcept;
void Disarm() noexcept;
// Whether the step that asks may proceed; counts it while armed.
bool NextMayProceed() noexcept;

}  // namespace zor::step_faults
