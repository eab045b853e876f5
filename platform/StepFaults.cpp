// The start-up failure seam: one counter, 0 when disarmed.
#include "platform/StepFaults.h"

namespace zor::step_faults {

namespace {
int StepsLeft = 0;
}  // namespace

void FailStep(int n) noexcept { StepsLeft = n > 0 ? n : 1; }

void Disarm() noexcept { StepsLeft = 0; }

bool NextMayProceed() noexcept {
    if (StepsLeft == 0) return true;
    return --StepsLeft != 0;
}

}  // namespace zor::step_faults
