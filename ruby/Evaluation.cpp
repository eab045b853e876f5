// The nest of evaluations: a chain of frames from the innermost out.
#include "ruby/Evaluation.h"

namespace zor {

namespace {
// Top of the chain: each frame's constructor pushes itself and its destructor restores outer_, so
// frames must end in the reverse order of their making.
EvaluationFrame* Innermost = nullptr;
// Counts every frame ever made, so the first has serial 1.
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

void EvaluationFrame::Append(VALUE& list, VALUE value) {
    if (list == 0) {
        // The address is registered with the collector before the Array is stored in it, and
        // Release unregisters that same address.
        rb_gc_register_address(&list);
        list = rb_ary_new();
    }
    rb_ary_push(list, value);
}

void EvaluationFrame::Release(VALUE& list) noexcept {
    if (list == 0) return;
    list = 0;
    rb_gc_unregister_address(&list);
}

int EvaluationFrame::Depth() noexcept { return Innermost != nullptr ? Innermost->depth_ : 0; }

}  // namespace zor
