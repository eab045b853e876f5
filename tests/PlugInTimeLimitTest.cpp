// The evaluation time limit: what it stops, how, and who sets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tests/PlugInTestSupport.h"

namespace zortest {
namespace {

// The process's signal dispositions, as far as the system shows them.
std::string SignalDispositionsText() {
    std::string text;
#if defined(_WIN32)
    for (int signal : {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM, SIGBREAK}) {
        const auto handler = std::signal(signal, SIG_DFL);
        std::signal(signal, handler);
        text += std::to_string(reinterpret_cast<uintptr_t>(handler)) + " ";
    }
#else
    for (int signal = 1; signal < SIGRTMAX; ++signal) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        text += std::to_string(reinterpret_cast<uintptr_t>(action.sa_handler)) + "/" +
                std::to_string(action.sa_flags) + " ";
    }
#endif
    return text;
}

// Standard input becomes a pipe that stays open and empty: reading it waits for ever.
void NeverEndingInput() {
    int ends[2];
#if defined(_WIN32)
    ASSERT_EQ(0, _pipe(ends, 4096, _O_BINARY));
    ASSERT_EQ(0, _dup2(ends[0], 0));
    SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(0)));
#else
    ASSERT_EQ(0, pipe(ends));
    ASSERT_EQ(0, dup2(ends[0], 0));
#endif
}

const char* const StoppedText =
    "The evaluation was stopped: it ran longer than its time limit of 0.1 seconds";

// An evaluation still running when its time is up is stopped, whatever it waits for or
// however it resists; it fails with the limit's message, keeps what it printed, its ensure
// clauses and its threads end, and nothing of it outlives it.
TEST_F(PlugIn, AnEvaluationThatRunsOutOfTimeIsStopped) {
    WriteSettings("[Evaluation]\nTimeLimit=0,1\n");
    NeverEndingInput();
    host().Register();
    ASSERT_TRUE(Connect());
    const std::string dispositions = SignalDispositionsText();
    const fs::path folder = fs::current_path();
    struct Case {
        const char* code;
        const char* printed;
    };
    const Case cases[] = {
        {"loop {}", ""},
        {"def spin(n) = n + 1\nn = 0\nn = spin(n) while true", ""},
        {"puts 'sleeping'\nsleep", "sleeping\r\n"},
        {"m = Mutex.new\nThread.new { m.synchronize { sleep } }\nThread.pass until m.locked?\nm.lock", ""},
        {"Thread.new { sleep }\nQueue.new.pop", ""},
        {"Thread.new { sleep }.join", ""},
        {"$stdin.gets", ""},
        {"STDIN.read", ""},
        // A backtracking match that Ruby 3.2's match cache cannot shorten: it takes no
        // backreferences.
        {"/^(a+)+\\1$/ =~ 'a' * 40 + 'b'", ""},
        {"3**20_000_000 + 3**20_000_001", ""},
        {"loop { begin; sleep; rescue Exception; end }", ""},
        {"begin\n  loop {}\nensure\n  puts 'ensured'\nend", "ensured\r\n"},
        {"Thread.new { begin; sleep; ensure; puts 'thread ended'; end }\nsleep", "thread ended\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Eval(c.code));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(StoppedText, LastError());
        EXPECT_EQ(StoppedText, Var("[res]"));
        const std::string console = Var("[out]");
        EXPECT_TRUE(console.starts_with(c.printed)) << console;
        const std::string report = console.substr(std::min(console.size(), std::string(c.printed).size()));
        // Ruby's report of where the stop found the code: the evaluated code's lines, and those
        // of the interpreter's own Ruby code it was in (Kernel#loop in Ruby 3.3, say).
        EXPECT_NE(std::string::npos, report.find("<main>'")) << report;
        EXPECT_NE(std::string::npos,
                  report.find(std::string(": ") + StoppedText + " (ZorRuby::TimeLimitExceeded)\r\n"))
            << report;
        EXPECT_TRUE(Eval("Thread.list.size"));
        EXPECT_EQ("1", Var("[res]"));
    }
    // Nothing is armed between evaluations, and an evaluation within its time is left alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Eval("sleep 0.01\n6 * 7"));
    EXPECT_EQ("42", Var("[res]"));
    EXPECT_TRUE(host().CmdExec("2", "1+1", "out", "res"));
    EXPECT_EQ("2", Var("[res]"));
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "hi", "res"}));
    EXPECT_EQ("a:hi", Var("[res]"));
    EXPECT_EQ(dispositions, SignalDispositionsText());
    EXPECT_EQ(folder, fs::current_path());
}

// Code that fights the stop: an error whose own methods never return (read for the report and
// "[LastError]" within the limit too), a redefined Thread#join, threads that defer their end.
// Each is stopped within a moment of its limit, and the next evaluation runs.
TEST_F(PlugIn, CodeThatFightsTheStopIsStillStoppedWhenOutOfTime) {
    WriteSettings("[Evaluation]\nTimeLimit=0,1\n");
    host().Register();
    ASSERT_TRUE(Connect());
    const char* const cases[] = {
        "e = Class.new(StandardError) { def to_s = loop {} }\nraise e",
        "e = Class.new(StandardError) { def message = loop {} }\nraise e",
        "e = Class.new(StandardError) { def full_message(**) = loop {} }\nraise e",
        "class Thread\n  def join(*) = loop {}\n  def alive? = loop {}\nend\nThread.new { sleep }\nloop {}",
        "40.times { Thread.new { Thread.handle_interrupt(Object => :never) { sleep } } }\nloop {}",
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Eval(code));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(StoppedText, LastError());
        EXPECT_TRUE(Eval("6 * 7"));
        EXPECT_EQ("42", Var("[res]"));
    }
}

// Without a setting there is no limit; Ruby code may set one for the evaluations after it, and
// cannot take the stop's signal away. A nested evaluation stops with its outer one.
TEST_F(PlugIn, RubyCodeSetsTheTimeLimitAndCannotTrapItsSignal) {
    host().Register();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Eval("ZorRuby.time_limit.inspect"));
    EXPECT_EQ("nil", Var("[res]"));
    EXPECT_TRUE(Eval("sleep 0.2\n1"));
    EXPECT_TRUE(Eval("ZorRuby.time_limit = 0.1"));
    EXPECT_FALSE(Eval("sleep"));
    EXPECT_EQ(StoppedText, LastError());
    // However the signal is named: the trap reads a name once, as Ruby's own does.
    for (const char* code : {"trap(ZorRuby::TimeLimitExceeded::SIGNAL, 'IGNORE')",
                             "trap(Signal.signame(ZorRuby::TimeLimitExceeded::SIGNAL).to_sym) {}",
                             "o = Object.new\nn = 0\no.define_singleton_method(:to_str) { n += 1; n == 1 ? "
                             "Signal.signame(ZorRuby::TimeLimitExceeded::SIGNAL) : 'HUP' }\ntrap(o) {}",
                             "s = Class.new(String) { def to_s = 'HUP' }.new('SIG' + "
                             "Signal.signame(ZorRuby::TimeLimitExceeded::SIGNAL))\ntrap(s) {}"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(
            Eval((std::string("begin\n") + code + "\nrescue ArgumentError => e\n  e.message\nend").c_str()));
        EXPECT_NE(std::string::npos,
                  Var("[res]").find("is reserved: it stops evaluations that run out of time"))
            << Var("[res]");
    }
    // An evaluation run inside another runs within the outer one's limit: both stop.
    bool innerAnswer = true;
    std::string innerResult;
    host().playScript = [&](TestHost& h, const std::string& script) {
        innerAnswer = h.Exec(ZORRUBY_ACTION_EVAL, {script.c_str(), "innerOut", "inner"});
        innerResult = h.Variable("[inner]");
    };
    EXPECT_FALSE(Eval("ZorRuby.play('sleep')\nloop {}"));
    EXPECT_FALSE(innerAnswer);
    EXPECT_EQ(StoppedText, innerResult);
    EXPECT_EQ(StoppedText, LastError());
    EXPECT_FALSE(Eval("ZorRuby.time_limit = -1"));
    EXPECT_TRUE(Eval("ZorRuby.time_limit = nil"));
    EXPECT_TRUE(Eval("sleep 0.2\n1"));
}

}  // namespace
}  // namespace zortest
