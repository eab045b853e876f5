// Ruby code's way to the host: its variables and its script, and evaluations nested in the
// script it plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/PlugInTestSupport.h"

namespace zortest {
namespace {

// Ruby code reads and writes the host's variables, by name with or without brackets, as the
// texts results get, and runs host script.
TEST_F(PlugIn, RubyCodeReachesTheHostsVariablesAndScripts) {
    host().Register();
    ASSERT_TRUE(Connect());
    host().variables["[given]"] = "from the host";
    EXPECT_TRUE(Eval(
        "ZorRuby['i'] = 42; ZorRuby['[f]'] = 2.5; ZorRuby['b'] = false; ZorRuby['n'] = nil\n"
        "ZorRuby['s'] = \"a\\nb\"; ZorRuby.play('Alert \"hi\"'); ZorRuby['given'] + '|' + ZorRuby['[i]']"))
        << LastError();
    EXPECT_EQ("from the host|42", Var("[res]"));
    EXPECT_EQ("42", Var("[i]"));
    EXPECT_EQ("2.5", Var("[f]"));
    EXPECT_EQ("False", Var("[b]"));
    EXPECT_EQ("", Var("[n]"));
    EXPECT_EQ("a\nb", Var("[s]"));
    EXPECT_EQ(std::vector<std::string>{"Alert \"hi\""}, host().scripts);
    EXPECT_TRUE(Eval("ZorRuby['unset'].then { |t| [t.encoding == __ENCODING__, t.empty?].all? }"));
    EXPECT_EQ("True", Var("[res]"));
    // Long names and texts are not copied on the stack.
    EXPECT_TRUE(Eval("n = 'n' * 300; ZorRuby[n] = 't' * 1000; ZorRuby[\"[#{n}]\"].size"));
    EXPECT_EQ("1000", Var("[res]"));
    EXPECT_EQ(std::string(1000, 't'), Var("[" + std::string(300, 'n') + "]"));

    struct Case {
        const char* source;
        const char* message;
    };
    const Case failures[] = {
        {"ZorRuby[:x]", "wrong argument type Symbol (expected String)"},
        {"ZorRuby[nil] = 1", "wrong argument type nil (expected String)"},
        {"ZorRuby.play(1)", "wrong argument type Integer (expected String)"},
        {"ZorRuby['a'] = [1]",
         "Variante des Typs (Array Variant) konnte nicht in Typ (String) konvertiert werden"},
        {"ZorRuby['a'] = Time.now", "wrong argument type"},
        {"ZorRuby['a'] = 2**40", "integer 1099511627776 too big to convert to `int'"},
        {"ZorRuby[\"a\\0b\"]", "string contains null byte"},
        {"ZorRuby[\"a\\0\" + 'b' * 300]", "string contains null byte"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.source);
        EXPECT_FALSE(Eval(c.source));
        // Where long is narrow, the range error has a text of its own.
        if (std::string(c.source).find("2**40") == std::string::npos || sizeof(long) == 8) {
            EXPECT_EQ(c.message, LastError());
        }
    }
    EXPECT_EQ("", Var("[a]"));
}

TEST_F(PlugIn, RubyCodeIsToldWhenTheHostHandedNoScriptProcessorOver) {
    host().Register();
    ASSERT_TRUE(Connect());
    reinterpret_cast<decltype(&nbRegisterScriptProcessor)>(host().Entry("nbRegisterScriptProcessor"))(
        nullptr);
    EXPECT_FALSE(Eval("ZorRuby.play('x')"));
    EXPECT_EQ("The host has not handed over HostPlayScript", LastError());
    EXPECT_TRUE(Eval("ZorRuby['x'] = 1; ZorRuby['x']"));
    EXPECT_EQ("1", Var("[res]"));
}

// Host script that Ruby code plays may evaluate again: the inner evaluation has a console of
// its own, and the outer one keeps what it printed before and after, whatever the inner one
// came to.
TEST_F(PlugIn, AnEvaluationNestedInAnotherHasItsOwnConsole) {
    host().Register();
    ASSERT_TRUE(Connect());
    struct Inner {
        bool answer;
        std::string console, result;
    };
    std::vector<Inner> inner;
    host().playScript = [&](TestHost& h, const std::string& script) {
        const bool answer = h.Exec(ZORRUBY_ACTION_EVAL, {script.c_str(), "innerOut", "inner"});
        inner.push_back({answer, h.Variable("[innerOut]"), h.Variable("[inner]")});
    };
    const char* source = R"ruby(
        print 'before '
        ZorRuby.play("puts 'inner'; 6*7")
        puts 'after'
        ZorRuby.play("puts 'failing'; raise 'inner failure'")
        ZorRuby.play("print 'leaving'; exit")
        ZorRuby.play("$stdout.close; ZorRuby.play('puts :deeper; 1')")
        puts 'end'
        7
    )ruby";
    ASSERT_TRUE(Eval(source)) << LastError();
    EXPECT_EQ("7", Var("[res]"));
    EXPECT_EQ("before after\r\nend\r\n", Var("[out]"));
    ASSERT_EQ(5u, inner.size());
    // The innermost, played by the fourth, ends first.
    const Inner expected[] = {
        {true, "inner\r\n", "42"},
        {false, "failing\r\neval:1:in `<main>': inner failure (RuntimeError)\r\n", "inner failure"},
        {true, "leaving\r\n", ""},
        {true, "deeper\r\n", "1"},
        {true, "", ""}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].answer, inner[i].answer);
        EXPECT_EQ(expected[i].console, inner[i].console);
        EXPECT_EQ(expected[i].result, inner[i].result);
    }
    EXPECT_EQ("inner failure", LastError());
}

}  // namespace
}  // namespace zortest
