// A soak run: many evaluations and library calls through the exported interface, with the
// resident memory measured after a warm-up and at the end.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/TestHost.h"
#include "plugin/zorRubyPlugIn.h"

namespace {

// Reads the second figure of /proc/self/statm, the resident pages, and scales it to kilobytes.
// With 4096-byte pages the factor is 4, so 2,500 pages give 10,000 kB. An unreadable file leaves
// the figure at 0.
long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `work` `count` times after `warmup` runs; answers the growth in kilobytes.
template <class Work>
long Growth(const char* what, long warmup, long count, Work work) {
    // The warm-up runs come before the first reading, so one-time growth is not counted against
    // the measured runs.
    for (long i = 0; i < warmup; ++i) work();
    const long before = ResidentKilobytes();
    for (long i = 0; i < count; ++i) work();
    const long after = ResidentKilobytes();
    std::printf("%s: %ld runs, resident %ld kB after warm-up, %ld kB at the end, growth %ld kB\n", what,
                count, before, after, after - before);
    return after - before;
}

}  // namespace

int main(int argc, char** argv) {
    // Both counts come from the arguments when given. Text that is not a number gives 0 measured
    // runs, but the warm-up still runs.
    const long evaluations = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const long calls = argc > 2 ? std::atol(argv[2]) : 100'000;
    zorhost::TestHost host(ZOR_PLUGIN_FILE);
    host.Register();
    if (!host.Exec(ZORRUBY_ACTION_CONNECT, {"status"})) return 1;
    bool ok = true;
    // Each run happens before `&& ok` is checked, so a failure never skips later runs yet keeps ok
    // false to the end.
    const long evalGrowth = Growth("evaluations", 20'000, evaluations, [&] {
        ok = host.Exec(ZORRUBY_ACTION_EVAL, {"puts 'soak'; [1, 2].sum * 21", "out", "res"}) && ok;
    });
    const long callGrowth = Growth("library calls", 2'000, calls, [&] {
        ok = host.Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {ZOR_COMPANION, "Echo", "soak", "res"}) && ok;
    });
    // Both workloads answer into [res], so only the last library call's answer is checked here.
    if (!ok || host.Variable("[res]") != "a:soak") {
        std::printf("an action failed: %s\n", host.Variable(ZORRUBY_LAST_ERROR_VARIABLE).c_str());
        return 1;
    }
    // Each growth must stay under 2048 kB on its own.
    const bool within = evalGrowth < 2048 && callGrowth < 2048;
    std::printf("%s\n", within ? "growth within 2 MB" : "growth beyond 2 MB");
    return within ? 0 : 1;
}
