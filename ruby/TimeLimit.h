// The evaluation time limit: an evaluation still running when its time is up is stopped.
#pragma once

#include <string>

#include "ruby/Evaluation.h"
#include "ruby/Internals.h"

namespace zor {

// The time limit's step of the start-up, once the Ruby side has defined ZorRuby: the stop's
// signal trapped and reserved, ZorRuby.time_limit and the record of the threads evaluations
// start. Throws Exception when it fails; a later call tries again.
void InstallTimeLimit();
// How the stop reaches the interpreter; not Ready until the signal is trapped.
const internals::SignalDelivery& StopSignalDelivery() noexcept;

// The limit of every evaluation begun from now on, in seconds; 0 for none.
void SetTimeLimit(double seconds) noexcept;
double TimeLimit() noexcept;

// Around one evaluation, on the interpreter's thread. An evaluation run inside another runs
// within the outer one's limit. Begin may throw (the watchdog cannot be started).
void BeginTimedEvaluation(EvaluationFrame& frame);
// Where the evaluation has already run out of time (its limit still armed), kills the threads
// it started and waits for them a moment, so that what they print on their way out comes before
// the report of the stop, as under the ruby command.
void EndThreadsIfOutOfTime(EvaluationFrame& frame) noexcept;
// Answers whether the evaluation ran out of time; the threads it started are then killed and
// waited for a moment, their ensure clauses run. Either way its record of threads ends.
bool EndTimedEvaluation(EvaluationFrame& frame) noexcept;

// What a stopped evaluation reports.
std::string TimeLimitText(const EvaluationFrame& frame);

}  // namespace zor
