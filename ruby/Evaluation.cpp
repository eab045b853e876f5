// The nest of evaluations: a chain of frames from the innermost out.
#include "ruby/Evaluation.h"

namespace zor {

namespace {
EvaluationFrame* Innermost = nullptr;
unsigned long Evaluations = 0;
}  // namespace

EvaluationFrame::EvaluationFrame() noexcept
    : outer_(Innermost),
      outermost_(Innermost != nullptr ? Innermost->outermost_ : this),
      depth_(Innermost != nullptr ? Innermost->depth_ + 1 : 1),
      serial_(++Evaluations) {
    Innermost = this;
}

EvaluationFrame::~EvaluationFrame() { Innermost = outer_; }

EvaluationFrame* EvaluationFrame::Current() noexcept { return Innermost; }

int EvaluationFrame::Depth() noexcept { return Innermost != nullptr ? Innermost->depth_ : 0; }

}  // namespace zor
