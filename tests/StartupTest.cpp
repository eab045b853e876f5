// Starting the interpreter inside a host process: the host's signal handling survives it.
#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "ruby/RubyEval.h"

using namespace zor;

namespace {

volatile sig_atomic_t HostHandled = 0;
void HostHandler(int signal) { HostHandled = signal; }

#if defined(_WIN32)

// Windows has the C run-time's handlers only, and no alternate stack.
TEST(Startup, KeepsTheHostsSignalHandlers) {
    const std::vector<int> signals = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTERM, SIGBREAK};
    for (int signal : signals) ASSERT_NE(SIG_ERR, std::signal(signal, HostHandler)) << "signal " << signal;

    TRubyEval evaluator;

    for (int signal : signals)
        EXPECT_EQ(&HostHandler, std::signal(signal, HostHandler)) << "signal " << signal;
    HostValue result;
    evaluator.Evaluate("def deep(n) = deep(n + 1); deep(0)", result);
    EXPECT_EQ("stack level too deep", evaluator.LastErrorText);
}

#else

struct sigaction Disposition(int signal) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action;
}

// The host's handlers stay in place, except that a fault of the running code (SIGSEGV,
// SIGBUS) passes through the plug-in's own handler, which hands it to the host's outside
// evaluations and to the interpreter's inside them.
TEST(Startup, KeepsTheHostsSignalHandlersAndAlternateStack) {
    const std::vector<int> signals = {SIGTERM, SIGPIPE, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};
    const std::vector<int> faults = {SIGSEGV, SIGBUS};
    struct sigaction host {};
    host.sa_handler = HostHandler;
    sigemptyset(&host.sa_mask);
    for (int signal : signals) ASSERT_EQ(0, sigaction(signal, &host, nullptr));
    for (int signal : faults) ASSERT_EQ(0, sigaction(signal, &host, nullptr));
    static char hostStack[64 * 1024];
    stack_t stack{hostStack, 0, sizeof hostStack};
    ASSERT_EQ(0, sigaltstack(&stack, nullptr));

    TRubyEval evaluator;

    for (int signal : signals) EXPECT_EQ(&HostHandler, Disposition(signal).sa_handler) << "signal " << signal;
    for (int signal : faults) {
        HostHandled = 0;
        raise(signal);
        EXPECT_EQ(signal, HostHandled) << "signal " << signal;
    }
    stack_t now{};
    ASSERT_EQ(0, sigaltstack(nullptr, &now));
    EXPECT_EQ(static_cast<void*>(hostStack), now.ss_sp);
    EXPECT_EQ(sizeof hostStack, now.ss_size);

    // The interpreter keeps what it needs for child processes and deep recursion.
    HostValue result;
    evaluator.Evaluate("system('true')", result);
    EXPECT_EQ(HostValue::Boolean(true), result) << evaluator.LastErrorText;
    evaluator.Evaluate("`echo hi`", result);
    EXPECT_EQ(HostValue::Text("hi\n"), result) << evaluator.LastErrorText;
    evaluator.Evaluate("def deep(n) = deep(n + 1); deep(0)", result);
    EXPECT_EQ("stack level too deep", evaluator.LastErrorText);
}

#endif

}  // namespace
