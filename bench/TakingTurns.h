// Workloads measured in turns, for ratios that hold on a shared machine: its speed drifts
// from one second to the next, so two benchmarks run one after the other can each see a
// different machine. Here every round runs a batch of each workload, one after the other; a
// ratio is taken within each round, between batches that saw the same machine, and the
// median round's ratio is reported.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zorbench {

// A workload: `work` is timed from outside, unless it is empty and `measured` runs the
// workload and answers the nanoseconds of the part that counts (a step inside a child
// process, say).
struct Turn {
    std::string name;
    std::function<void()> work;
    std::function<double()> measured = {};
};

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Runs `batch` calls of each turn's work per round, for as many rounds as the benchmark
// asks. Reports each one's median batch per call in nanoseconds (counter NAME_ns) and, for
// all but the first, the median of its rounds' ratios to the first (counter NAME_x).
inline void TakeTurns(benchmark::State& state, int batch, const std::vector<Turn>& turns) {
    std::vector<std::vector<double>> times(turns.size());
    for (auto _ : state) {
        for (size_t i = 0; i < turns.size(); ++i) {
            double took = 0;
            if (turns[i].measured) {
                for (int call = 0; call < batch; ++call) took += turns[i].measured();
            } else {
                const auto start = std::chrono::steady_clock::now();
                for (int call = 0; call < batch; ++call) turns[i].work();
                took = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                           .count();
            }
            times[i].push_back(took / batch);
        }
    }
    for (size_t i = 0; i < turns.size(); ++i) {
        state.counters[turns[i].name + "_ns"] = Median(times[i]);
        if (i == 0) continue;
        std::vector<double> ratios;
        for (size_t round = 0; round < times[i].size(); ++round)
            ratios.push_back(times[i][round] / times[0][round]);
        state.counters[turns[i].name + "_x"] = Median(ratios);
    }
}

}  // namespace zorbench
