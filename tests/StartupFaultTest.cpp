// A start-up that fails at one of its steps, each in turn, once the step has done its work. The
// connect answers false with the failure in "[LastError]"; the next one finishes the start-up,
// or, where the start-up has failed for good, answers false again with the same message; and
// evaluations then run with everything the start-up makes, or answer that the interpreter is
// not connected. Each step runs in a process of its own: an interpreter starts once.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "platform/StepFaults.h"
#include "plugin/Actions.h"
#include "plugin/PlugInUtils.h"
#include "ruby/Interpreter.h"

namespace {

std::map<std::string, std::string> Variables;

void ZORRUBY_HOSTCALL SetVariable(const char* name, const char* value) { Variables[name] = value; }

bool Evaluate(const std::string& source) {
    Variables.clear();
    return zor::zorRubyEval(source, "out", "res");
}

class FailedStartupStep : public testing::TestWithParam<int> {};

TEST_P(FailedStartupStep, LeavesAConnectThatFinishesTheStartupOrFailsCleanly) {
    const auto step = static_cast<zor::StartupStep>(GetParam() - 1);
    zor::Host().SetVariable = &SetVariable;

    zor::step_faults::FailStep(GetParam());
    EXPECT_FALSE(zor::zorRubyConnect("status"));
    zor::step_faults::Disarm();
    const std::string failure = Variables[ZORRUBY_LAST_ERROR_VARIABLE];
    EXPECT_EQ(std::string("The Ruby interpreter's start-up failed at ") + zor::StartupStepName(step) +
                  " (a failure made on purpose)",
              failure);
    EXPECT_FALSE(Evaluate("1+1"));
    EXPECT_EQ("Ruby interpreter is not connected!", Variables[ZORRUBY_LAST_ERROR_VARIABLE]);

    Variables.clear();
    const bool forGood = step == zor::StartupStep::VirtualMachine || step == zor::StartupStep::Internals;
    if (forGood) {
        EXPECT_FALSE(zor::zorRubyConnect("status"));
        EXPECT_EQ(failure, Variables[ZORRUBY_LAST_ERROR_VARIABLE]);
        EXPECT_FALSE(Evaluate("1+1"));
        EXPECT_EQ("Ruby interpreter is not connected!", Variables[ZORRUBY_LAST_ERROR_VARIABLE]);
        return;
    }
    ASSERT_TRUE(zor::zorRubyConnect("status")) << Variables[ZORRUBY_LAST_ERROR_VARIABLE];
    EXPECT_EQ("Ruby interpreter connected!", Variables["[status]"]);

    // The console, the host module and the guards, each made once however often its step ran.
    ASSERT_TRUE(
        Evaluate("puts 'out'; $stderr.print 'err'; ZorRuby['written'] = 5; "
                 "\"#{Kernel.ancestors.index(Kernel)} \" + begin; exec('true'); rescue NotImplementedError; "
                 "$!.message; end"))
        << Variables[ZORRUBY_LAST_ERROR_VARIABLE];
    EXPECT_EQ("out\r\nerr\r\n", Variables["[out]"]);
    EXPECT_EQ("5", Variables["[written]"]);
    EXPECT_EQ("3 exec would replace the host process", Variables["[res]"]);
    // The time limit: its signal reserved, and a runaway evaluation stopped.
    EXPECT_FALSE(Evaluate("trap(ZorRuby::TimeLimitExceeded::SIGNAL) {}"));
    EXPECT_NE(std::string::npos, Variables[ZORRUBY_LAST_ERROR_VARIABLE].find("is reserved"));
    if (!ZOR_EMULATED) {
        ASSERT_TRUE(Evaluate("ZorRuby.time_limit = 0.2"));
        EXPECT_FALSE(Evaluate("loop {}"));
        EXPECT_EQ("The evaluation was stopped: it ran longer than its time limit of 0.2 seconds",
                  Variables[ZORRUBY_LAST_ERROR_VARIABLE]);
    }
    EXPECT_TRUE(Evaluate("1+1"));
    EXPECT_EQ("2", Variables["[res]"]);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailedStartupStep, testing::Range(1, zor::StartupStepCount + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             // "the console" names the test TheConsole.
                             std::string name;
                             bool start = true;
                             for (const char* c =
                                      zor::StartupStepName(static_cast<zor::StartupStep>(info.param - 1));
                                  *c != '\0'; ++c) {
                                 if (*c != ' ') name += start ? static_cast<char>(std::toupper(*c)) : *c;
                                 start = *c == ' ';
                             }
                             return name;
                         });

}  // namespace
