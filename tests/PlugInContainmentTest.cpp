// Ruby code that would end, crash or corrupt the host if it could: what it gets instead, and
// that the host evaluates on afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/PlugInTestSupport.h"

namespace zortest {
namespace {

// What a nested evaluation, played by the host for Ruby code, came to.
struct Inner {
    bool answer;
    std::string console, result;
};

class Containment : public PlugIn {
protected:
    // The host evaluates every script it is asked to play.
    void EvaluatePlayedScripts() {
        host().playScript = [this](TestHost& h, const std::string& script) {
            const bool answer = h.Exec(ZORRUBY_ACTION_EVAL, {script.c_str(), "innerOut", "inner"});
            inner_.push_back({answer, h.Variable("[innerOut]"), h.Variable("[inner]")});
        };
    }
    std::vector<Inner> inner_;
};

// A return, throw or break can leave an evaluation only for a frame inside it: a top-level
// return ends it as it ends a program; a jump to a frame beyond the host's (a catch or a method
// of the evaluation that played the script) fails the inner evaluation with the error Ruby
// raises for a jump with nowhere to go, and the outer one goes on.
TEST_F(Containment, JumpsEndOnlyTheEvaluationTheyLeave) {
    host().Register();
    EvaluatePlayedScripts();
    ASSERT_TRUE(Connect());
    const char* source = R"ruby(
        thrown = catch(:tag) { ZorRuby.play("puts 'in'; throw :tag, 1"); :not_thrown }
        def m
          $p = proc { return :from_m }
          ZorRuby.play("$p.call")
          :m_went_on
        end
        returned = m
        ZorRuby.play("puts 'top'; return 5")
        "#{thrown} #{returned}"
    )ruby";
    ASSERT_TRUE(Eval(source)) << LastError();
    EXPECT_EQ("not_thrown m_went_on", Var("[res]"));
    const Inner expected[] = {
        {false, "in\r\nuncaught throw :tag (UncaughtThrowError)\r\n", "uncaught throw :tag"},
        {false, "unexpected return (LocalJumpError)\r\n", "unexpected return"},
        {true, "top\r\n", ""},
    };
    ASSERT_EQ(std::size(expected), inner_.size());
    for (size_t i = 0; i < inner_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].answer, inner_[i].answer);
        EXPECT_EQ(expected[i].console, inner_[i].console);
        EXPECT_EQ(expected[i].result, inner_[i].result);
    }
    // A return of the outermost evaluation: it ends, successfully, with what it printed.
    EXPECT_TRUE(Eval("puts 'a'\nreturn 5 if true\nputs 'b'")) << LastError();
    EXPECT_EQ("a\r\n", Var("[out]"));
    EXPECT_EQ("", Var("[res]"));
    EXPECT_TRUE(Eval("$q = proc { return 1 }; 1")) << LastError();
    EXPECT_TRUE(Eval("puts 'c'; $q.call; 2")) << LastError();
    EXPECT_EQ("c\r\n", Var("[out]"));
    EXPECT_TRUE(Eval("6 * 7"));
    EXPECT_EQ("42", Var("[res]"));
}

}  // namespace
}  // namespace zortest
