// The plug-in through its exported entry points, against the bare interpreter underneath.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BaselineSink.h"
#include "bench/TakingTurns.h"
#include "host/HostSystem.h"
#include "host/TestHost.h"
#include "plugin/zorRubyPlugIn.h"
#include "ruby/RubyEval.h"

namespace {

zorhost::TestHost& Host() {
    static zorhost::TestHost* host = [] {
        auto* h = new zorhost::TestHost(ZOR_PLUGIN_FILE);
        h->Register();
        if (!h->Exec(ZORRUBY_ACTION_CONNECT, {"status"})) std::abort();
        return h;
    }();
    return *host;
}

void BareProtectedEval(benchmark::State& state) {
    Host();
    for (auto _ : state) {
        int status = 0;
        benchmark::DoNotOptimize(rb_eval_string_protect("1+1", &status));
    }
}
BENCHMARK(BareProtectedEval)->ComputeStatistics("least", zorbench::Least);

void ExecActionEval(benchmark::State& state) {
    auto& host = Host();
    for (auto _ : state) benchmark::DoNotOptimize(host.Exec(ZORRUBY_ACTION_EVAL, {"1+1", "out", "res"}));
    if (host.Variable("[res]") != "2") state.SkipWithError("wrong result");
}
BENCHMARK(ExecActionEval)->ComputeStatistics("least", zorbench::Least);

// The same with a time limit set, so that every evaluation arms the watchdog and disarms it.
void ExecActionEvalWithTimeLimit(benchmark::State& state) {
    auto& host = Host();
    if (!host.Exec(ZORRUBY_ACTION_EVAL, {"ZorRuby.time_limit = 60", "out", "res"}))
        state.SkipWithError("no time limit");
    for (auto _ : state) benchmark::DoNotOptimize(host.Exec(ZORRUBY_ACTION_EVAL, {"1+1", "out", "res"}));
    if (host.Variable("[res]") != "2") state.SkipWithError("wrong result");
    host.Exec(ZORRUBY_ACTION_EVAL, {"ZorRuby.time_limit = nil", "out", "res"});
}
BENCHMARK(ExecActionEvalWithTimeLimit)->ComputeStatistics("least", zorbench::Least);

// How long after its limit (50 ms) a stop lands, over 50 stopped evaluations: the median and
// the worst, in milliseconds.
void StopLatency(benchmark::State& state, const char* program) {
    auto& host = Host();
    constexpr double Limit = 0.05;
    host.Exec(ZORRUBY_ACTION_EVAL, {"ZorRuby.time_limit = 0.05", "out", "res"});
    std::vector<double> late;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (host.Exec(ZORRUBY_ACTION_EVAL, {program, "out", "res"})) state.SkipWithError("not stopped");
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            late.push_back((took.count() - Limit) * 1e3);
        }
    }
    host.Exec(ZORRUBY_ACTION_EVAL, {"ZorRuby.time_limit = nil", "out", "res"});
    std::sort(late.begin(), late.end());
    state.counters["median_ms"] = late[late.size() / 2];
    state.counters["worst_ms"] = late.back();
}
BENCHMARK_CAPTURE(StopLatency, busy_loop, "loop {}")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StopLatency, sleep, "sleep")->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr const char* LinesProgram = "200_000.times { puts 'line' }";

void BareCapture(benchmark::State& state) {
    Host();
    const VALUE sink = zorbench::SinkObject();
    for (auto _ : state) {
        zorbench::StartClean(state);
        zorbench::SinkText().Clear();
        const VALUE console = rb_stdout;
        rb_stdout = sink;
        int status = 0;
        rb_eval_string_protect(LinesProgram, &status);
        rb_stdout = console;
    }
}
BENCHMARK(BareCapture)->ComputeStatistics("least", zorbench::Least)->Unit(benchmark::kMillisecond);

void ExecActionCapture(benchmark::State& state) {
    auto& host = Host();
    for (auto _ : state) {
        zorbench::StartClean(state);
        benchmark::DoNotOptimize(host.Exec(ZORRUBY_ACTION_EVAL, {LinesProgram, "out", "res"}));
    }
    if (host.Variable("[out]").size() != 200'000 * 6) state.SkipWithError("output was lost");
}
BENCHMARK(ExecActionCapture)->ComputeStatistics("least", zorbench::Least)->Unit(benchmark::kMillisecond);

// Capture as it scales, against the same lines written into a StringIO by a plain evaluation.
std::string PutsLines(long lines) { return std::to_string(lines) + ".times { puts 'line' }"; }

void ExecActionCaptureScaling(benchmark::State& state) {
    auto& host = Host();
    const std::string program = PutsLines(state.range(0));
    for (auto _ : state) {
        zorbench::StartClean(state);
        benchmark::DoNotOptimize(host.Exec(ZORRUBY_ACTION_EVAL, {program.c_str(), "out", "res"}));
    }
    if (host.Variable("[out]").size() != static_cast<size_t>(state.range(0)) * 6)
        state.SkipWithError("output was lost");
}
BENCHMARK(ExecActionCaptureScaling)
    ->ComputeStatistics("least", zorbench::Least)
    ->Arg(200'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond);

void BareStringIO(benchmark::State& state) {
    Host();
    const std::string program = "require 'stringio'; $zor_sink = StringIO.new; " +
                                std::to_string(state.range(0)) +
                                ".times { $zor_sink.puts 'line' }; $zor_sink = nil";
    for (auto _ : state) {
        zorbench::StartClean(state);
        int status = 0;
        rb_eval_string_protect(program.c_str(), &status);
        if (status != 0) state.SkipWithError("the StringIO program failed");
    }
}
BENCHMARK(BareStringIO)
    ->ComputeStatistics("least", zorbench::Least)
    ->Arg(200'000)
    ->Arg(2'000'000)
    ->Unit(benchmark::kMillisecond);

// 200,000 writes of each kind through the console's streams, against the same loop writing to
// a StringIO in a plain evaluation. `write` is the loop's body with OUT for the stream.
std::string WithStream(std::string write, const char* stream) {
    const size_t at = write.find("OUT");
    write.replace(at, 3, stream);
    return "200_000.times { |i| " + write + " }";
}

void ExecActionWrites(benchmark::State& state, const char* write, const char* stream) {
    auto& host = Host();
    const std::string program = WithStream(write, stream) + "; nil";
    for (auto _ : state) {
        zorbench::StartClean(state);
        if (!host.Exec(ZORRUBY_ACTION_EVAL, {program.c_str(), "out", "res"}))
            state.SkipWithError("the program failed");
    }
}

void StringIOWrites(benchmark::State& state, const char* write) {
    Host();
    int loaded = 0;
    rb_eval_string_protect("require 'stringio'; require 'pp'", &loaded);
    const std::string program =
        "$zor_sink = StringIO.new; " + WithStream(write, "$zor_sink") + "; $zor_sink = nil";
    for (auto _ : state) {
        zorbench::StartClean(state);
        int status = 0;
        rb_eval_string_protect(program.c_str(), &status);
        if (status != 0) state.SkipWithError("the StringIO program failed");
    }
}

constexpr const char* PrintLine = "OUT.print 'line', \"\\n\"";
constexpr const char* PutsLine = "OUT.puts 'line'";
constexpr const char* PrettyPrint = "PP.pp([i, :a, 'b'], OUT)";
BENCHMARK_CAPTURE(ExecActionWrites, StdoutPrint, PrintLine, "$stdout")
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StringIOWrites, Print, PrintLine)
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExecActionWrites, STDOUTPuts, PutsLine, "STDOUT")
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StringIOWrites, Puts, PutsLine)
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ExecActionWrites, PrettyPrint, PrettyPrint, "$stdout")
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StringIOWrites, PrettyPrint, PrettyPrint)
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);

// Ruby code writing and reading a host variable, against the host's own callbacks called from
// C with the same texts.
constexpr long VariableRounds = 100'000;

const std::string HostVariablesProgram =
    std::to_string(VariableRounds) + ".times { |i| ZorRuby['x'] = i; ZorRuby['x'] }";

void ExecHostVariables(benchmark::State& state, const std::string& program) {
    if (!Host().Exec(ZORRUBY_ACTION_EVAL, {program.c_str(), "out", "res"}))
        state.SkipWithError("the program failed");
}

void CallHostVariables() {
    for (long i = 0; i < VariableRounds; ++i) {
        char text[24];
        *std::to_chars(text, text + sizeof text - 1, i).ptr = '\0';
        zorhost::TestHost::SetVariableDirectly("[x]", text);
        char* value = nullptr;
        zorhost::TestHost::GetVariableDirectly("[x]", &value);
        benchmark::DoNotOptimize(value);
        zorhost::FreeHostString(value);
    }
}

// The interpreter's own share: the same program against a module whose methods do the least
// theirs can (the setter answers its value, the getter a new String of one character). What
// the plug-in's program takes beyond this is the plug-in's work and the host's.
VALUE FloorGet(VALUE, VALUE) { return rb_str_new("0", 1); }
VALUE FloorSet(VALUE, VALUE, VALUE value) { return value; }

const std::string& FloorProgram() {
    static const std::string program = [] {
        Host();
        const VALUE module = rb_define_module("Floor");
        rb_define_singleton_method(module, "[]", FloorGet, 1);
        rb_define_singleton_method(module, "[]=", FloorSet, 2);
        return std::to_string(VariableRounds) + ".times { |i| Floor['x'] = i; Floor['x'] }";
    }();
    return program;
}

void ExecActionHostVariables(benchmark::State& state) {
    for (auto _ : state) ExecHostVariables(state, HostVariablesProgram);
}
BENCHMARK(ExecActionHostVariables)
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);

void BareHostVariables(benchmark::State& state) {
    Host();
    for (auto _ : state) CallHostVariables();
}
BENCHMARK(BareHostVariables)->ComputeStatistics("least", zorbench::Least)->Unit(benchmark::kMillisecond);

void ExecActionInterpreterFloor(benchmark::State& state) {
    const std::string& program = FloorProgram();
    for (auto _ : state) ExecHostVariables(state, program);
}
BENCHMARK(ExecActionInterpreterFloor)
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);

// The ratios of the benchmarks above, measured in turns: nbExecAction "1+1" against a bare
// protected evaluation, and the host-variable program and its floor against the host's calls.
void InTurnsEval(benchmark::State& state) {
    auto& host = Host();
    zorbench::TakeTurns(state, 200,
                        {{"bare",
                          [] {
                              int status = 0;
                              benchmark::DoNotOptimize(rb_eval_string_protect("1+1", &status));
                          }},
                         {"exec", [&host] {
                              benchmark::DoNotOptimize(host.Exec(ZORRUBY_ACTION_EVAL, {"1+1", "out", "res"}));
                          }}});
}
BENCHMARK(InTurnsEval)->Iterations(500)->Unit(benchmark::kMillisecond);

// 200,000 lines captured by the plug-in's console, against the same loop into a StringIO.
void InTurnsCapture(benchmark::State& state) {
    auto& host = Host();
    int loaded = 0;
    rb_eval_string_protect("require 'stringio'", &loaded);
    const std::string intoStringIO =
        "$zor_sink = StringIO.new; 200_000.times { $zor_sink.puts 'line' }; $zor_sink = nil";
    zorbench::TakeTurns(state, 1,
                        {{"stringio",
                          [&state, &intoStringIO] {
                              int status = 0;
                              rb_eval_string_protect(intoStringIO.c_str(), &status);
                              if (status != 0) state.SkipWithError("the StringIO program failed");
                          }},
                         {"exec", [&state, &host] {
                              if (!host.Exec(ZORRUBY_ACTION_EVAL, {LinesProgram, "out", "res"}))
                                  state.SkipWithError("the capture failed");
                          }}});
    if (host.Variable("[out]").size() != 200'000 * 6) state.SkipWithError("output was lost");
}
BENCHMARK(InTurnsCapture)->Iterations(20)->Unit(benchmark::kMillisecond);

void InTurnsHostVariables(benchmark::State& state) {
    const std::string& floor = FloorProgram();
    zorbench::TakeTurns(state, 1,
                        {{"bare", CallHostVariables},
                         {"exec", [&state] { ExecHostVariables(state, HostVariablesProgram); }},
                         {"floor", [&state, &floor] { ExecHostVariables(state, floor); }}});
}
BENCHMARK(InTurnsHostVariables)->Iterations(60)->Unit(benchmark::kMillisecond);

#if defined(ZOR_CHATTER)
// A child that prints 10 MB: its output taken into the console by the plug-in, against the
// same output read through IO.popen in a plain evaluation.
void ExecActionChildOutput(benchmark::State& state) {
    auto& host = Host();
    const std::string program = std::string("system('") + ZOR_CHATTER + "', '--bytes', '10000000'); nil";
    for (auto _ : state)
        if (!host.Exec(ZORRUBY_ACTION_EVAL, {program.c_str(), "out", "res"}))
            state.SkipWithError("the program failed");
    if (host.Variable("[out]").size() != 10'000'002) state.SkipWithError("output was lost");
}
BENCHMARK(ExecActionChildOutput)->ComputeStatistics("least", zorbench::Least)->Unit(benchmark::kMillisecond);

void BarePopenChildOutput(benchmark::State& state) {
    Host();
    const std::string program =
        std::string("IO.popen(['") + ZOR_CHATTER + "', '--bytes', '10000000']) { |child| child.read.size }";
    for (auto _ : state) {
        int status = 0;
        const VALUE size = rb_eval_string_protect(program.c_str(), &status);
        if (status != 0 || size != INT2FIX(10'000'001))
            state.SkipWithError("the child's output was not read");
    }
}
BENCHMARK(BarePopenChildOutput)->ComputeStatistics("least", zorbench::Least)->Unit(benchmark::kMillisecond);
#endif

// A fresh process of this program in the given mode, to the end; what it prints on its
// standard output is answered.
std::string RunChild(benchmark::State& state, const char* mode) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/proc/self/exe", "plugin_bench", mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    // The interpreter of this process, once started, keeps a handler for SIGCHLD that restarts
    // no call: a read or a wait may be interrupted.
    for (;;) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the child failed");
    return output;
}

void FreshProcessStartingTheInterpreter(benchmark::State& state) {
    for (auto _ : state) RunChild(state, "--start-interpreter");
}
BENCHMARK(FreshProcessStartingTheInterpreter)
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);

void FreshProcessConnectingThePlugIn(benchmark::State& state) {
    for (auto _ : state) RunChild(state, "--connect-plugin");
}
BENCHMARK(FreshProcessConnectingThePlugIn)
    ->ComputeStatistics("least", zorbench::Least)
    ->Unit(benchmark::kMillisecond);

// A connect, against the ruby command of the same Ruby started as a process that runs an empty
// program, in turns.
void RunRubyCommand(benchmark::State& state) {
    const pid_t child = fork();
    if (child == 0) {
        execl(ZOR_RUBY_COMMAND, "ruby", "-e", "", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the ruby command failed");
}

// The connect action alone, as the host waits for it, in a fresh process that prints its
// nanoseconds.
double TimedConnect(benchmark::State& state) {
    const std::string nanoseconds = RunChild(state, "--time-connect");
    return std::strtod(nanoseconds.c_str(), nullptr);
}

void InTurnsConnect(benchmark::State& state) {
    zorbench::TakeTurns(state, 1,
                        {{"ruby", [&state] { RunRubyCommand(state); }},
                         {"connect", {}, [&state] { return TimedConnect(state); }}});
}
BENCHMARK(InTurnsConnect)->Iterations(30)->Unit(benchmark::kMillisecond);

// 100 MB printed, 1,000,000 lines of 99 bytes: the growth of the peak resident memory of a
// fresh process, as a multiple of the printed size, and the time of the printing evaluation;
// through the plug-in's action (console text and the host's copy), and into a StringIO in a
// plain evaluation.
constexpr const char* HundredMegabytes = "1_000_000.times { puts 'x' * 98 }";
constexpr double HundredMegabytesSize = 1e6 * 99;

void PrintHundredMegabytes(benchmark::State& state, const char* mode) {
    double growth = 0, seconds = 0;
    for (auto _ : state) {
        const std::string figures = RunChild(state, mode);
        if (std::sscanf(figures.c_str(), "%lf %lf", &growth, &seconds) != 2)
            state.SkipWithError("no figures");
        state.SetIterationTime(seconds);
    }
    state.counters["peak_growth_x_printed"] = growth / HundredMegabytesSize;
}
BENCHMARK_CAPTURE(PrintHundredMegabytes, ExecAction, "--print-100mb-plugin")
    ->ComputeStatistics("least", zorbench::Least)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PrintHundredMegabytes, BareStringIO, "--print-100mb-stringio")
    ->ComputeStatistics("least", zorbench::Least)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A figure of this process from /proc/self/status, in bytes.
double StatusBytes(const char* key) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    double kilobytes = 0;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, key, length) == 0) kilobytes = std::atof(line + length + 1);
    std::fclose(status);
    return kilobytes * 1024;
}

// Prints the peak growth and the seconds that `run` takes, measured from now.
template <class Run>
int MeasurePrinting(Run run) {
    // Writing 5 to clear_refs starts the peak over from the resident size of now.
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    const double before = StatusBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    if (!run()) return 1;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.0f %.6f\n", StatusBytes("VmHWM:") - before, elapsed.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--start-interpreter") == 0) {
        zor::StartInterpreter();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--time-connect") == 0) {
        zorhost::TestHost host(ZOR_PLUGIN_FILE);
        std::string title, author, hint;
        host.Init(title, author, hint);
        host.Register();
        const auto start = std::chrono::steady_clock::now();
        if (!host.Exec(ZORRUBY_ACTION_CONNECT, {"status"})) return 1;
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        std::printf("%.0f\n", took.count());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--connect-plugin") == 0) {
        zorhost::TestHost host(ZOR_PLUGIN_FILE);
        std::string title, author, hint;
        host.Init(title, author, hint);
        host.Register();
        return host.Exec(ZORRUBY_ACTION_CONNECT, {"status"}) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-100mb-plugin") == 0) {
        auto& host = Host();
        return MeasurePrinting([&] {
            return host.Exec(ZORRUBY_ACTION_EVAL, {HundredMegabytes, "out", "res"}) &&
                   host.Variable("[out]").size() == static_cast<size_t>(HundredMegabytesSize) + 1'000'000;
        });
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-100mb-stringio") == 0) {
        Host();
        const std::string program = std::string("require 'stringio'; $zor_sink = StringIO.new; ") +
                                    "$stdout, console = $zor_sink, $stdout; begin; " + HundredMegabytes +
                                    "; ensure; $stdout = console; end; $zor_sink.size";
        int loaded = 0;
        rb_eval_string_protect("require 'stringio'", &loaded);
        return MeasurePrinting([&] {
            int status = 0;
            const VALUE size = rb_eval_string_protect(program.c_str(), &status);
            return status == 0 && NUM2DBL(size) == HundredMegabytesSize;
        });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
