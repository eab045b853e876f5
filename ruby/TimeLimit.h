// The evaluation time limit: an evaluation still running when its time is up is stopped.
#pragma once

#include <string>

namespace zor {

// Sets up the stop: its exception, its signal trap, ZorRuby.time_limit and the record of the
// threads evaluations start. At start-up; throws Exception when it fails.
void InstallTimeLimit();

// The limit of every evaluation begun from now on, in seconds; 0 for none.
void SetTimeLimit(double seconds) noexcept;
double TimeLimit() noexcept;

// Around one evaluation, on the interpreter's thread. An evaluation run inside another runs
// within the outer one's limit. Begin may throw (the watchdog cannot be started).
void BeginTimedEvaluation();
// Answers whether the evaluation ran out of time; the threads it started are then killed and
// waited for a moment, their ensure clauses run. Either way the record of threads is emptied.
bool EndTimedEvaluation() noexcept;

// What a stopped evaluation reports.
std::string TimeLimitText();

}  // namespace zor
