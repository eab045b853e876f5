// The evaluator: results, failures, console capture and the interpreter it starts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "ruby/Console.h"
#include "ruby/RubyEval.h"
#include "tests/RubyTestSupport.h"

using namespace zor;
using namespace std::string_literals;

using zortest::Lines;

namespace {

// A double-quoted Ruby literal of the bytes.
std::string RubyLiteral(const std::string& bytes) {
    // Every byte is written as a \xHH escape, so any byte, zero and line breaks included, reaches
    // print unchanged.
    std::string literal = "\"";
    for (unsigned char c : bytes) {
        literal += "\\x";
        literal += "0123456789ABCDEF"[c >> 4];
        literal += "0123456789ABCDEF"[c & 15];
    }
    return literal + "\"";
}

// An evaluator with a list attached for the length of one test.
class Evaluator : public testing::Test {
protected:
    // Attaching in SetUp and detaching in TearDown keeps each test's output in its own list.
    void SetUp() override { AttachConsoleLines(lines); }
    void TearDown() override { DetachConsoleLines(); }

    HostValue Run(const std::string& source) {
        HostValue result;
        evaluator.Evaluate(source, result);
        return result;
    }

    TRubyEval evaluator;
    JoinedLines lines;
};

TEST_F(Evaluator, ASuccessfulEvaluationAnswersItsConvertedResult) {
    EXPECT_EQ(HostValue::Integer(2), Run("1+1"));
    EXPECT_TRUE(evaluator.Succeeded());
    // ProtectState is zero and the error text empty after a success, and empty source evaluates to
    // nil.
    EXPECT_EQ(0, evaluator.ProtectState);
    EXPECT_EQ("", evaluator.LastErrorText);
    EXPECT_EQ(HostValue(), Run(""));
    EXPECT_TRUE(evaluator.Succeeded());
}

TEST_F(Evaluator, AFailedEvaluationKeepsItsMessageAndAnswersEmpty) {
    struct Case {
        const char* source;
        std::string message;
    };
    const Case cases[] = {
        {"raise 'boom'", "boom"},    {"raise ArgumentError, ''", ""},
        {"exit false", "exit"},      {"exit 3", "exit"},
        {"abort 'gone'", "gone"},    {"throw :x", "uncaught throw :x"},
        {"exit!", "exit"},           {"Process.exit!(2)", "exit"},
        {"undefined_name_here", ""},  // checked by prefix below
    };
    // Each failure, exits and uncaught throws included, answers empty and records its text. exit,
    // exit! and Process.exit! are reported as "exit", and the test process goes on.
    for (const auto& c : cases) {
        EXPECT_EQ(HostValue(), Run(c.source)) << c.source;
        EXPECT_FALSE(evaluator.Succeeded()) << c.source;
        // The interpreter's own wording, whose quotes differ between Ruby versions.
        if (c.message.empty() && std::string(c.source).starts_with("undefined"))
            EXPECT_TRUE(evaluator.LastErrorText.starts_with(
                            "undefined local variable or method `undefined_name_here'") ||
                        evaluator.LastErrorText.starts_with(
                            "undefined local variable or method 'undefined_name_here'"))
                << evaluator.LastErrorText;
        else
            EXPECT_EQ(c.message, evaluator.LastErrorText) << c.source;
    }
    // A later success clears the earlier error text.
    EXPECT_EQ(HostValue::Integer(2), Run("1+1"));
    EXPECT_EQ("", evaluator.LastErrorText);
}

TEST_F(Evaluator, ASyntaxErrorFailsWithTheInterpretersMessage) {
    EXPECT_EQ(HostValue(), Run("1 +* 2"));
    EXPECT_FALSE(evaluator.Succeeded());
    // The interpreter's own wording: "syntax error, unexpected ..." or "syntax errors found".
    EXPECT_NE(std::string::npos, evaluator.LastErrorText.find("syntax error")) << evaluator.LastErrorText;

    // With Exceptions set, a failure throws a C++ Exception with the same text and leaves the
    // result as it was.
    evaluator.Exceptions = true;
    HostValue kept = HostValue::Integer(5);
    const std::string expected = evaluator.LastErrorText;
    EXPECT_THROW_MSG(evaluator.Evaluate("1 +* 2", kept), Exception, expected);
    EXPECT_EQ(HostValue::Integer(5), kept);
}

TEST_F(Evaluator, ErrorsWhoseTextCannotBeMadeAreReportedByClass) {
    // When to_s raises, only the class name is reported. When to_s answers a non-string, the text
    // starts with #<ZorOddText.
    Run("class ZorBadText < StandardError; def to_s; raise 'again'; end; end");
    Run("raise ZorBadText");
    EXPECT_FALSE(evaluator.Succeeded());
    EXPECT_EQ("ZorBadText", evaluator.LastErrorText);

    Run("class ZorOddText < StandardError; def to_s; 42; end; end");
    Run("raise ZorOddText");
    EXPECT_TRUE(evaluator.LastErrorText.starts_with("#<ZorOddText")) << evaluator.LastErrorText;
    EXPECT_EQ(HostValue::Integer(2), Run("1+1"));
}

TEST_F(Evaluator, AConversionFailureIsThrownAfterASuccessfulRun) {
    HostValue result;
    // The script itself ran, so Succeeded holds, but the conversion failure is still thrown
    // although Exceptions is false.
    EXPECT_THROW_MSG(evaluator.Evaluate("[[1]]", result), Exception, "wrong argument type");
    EXPECT_TRUE(evaluator.Succeeded());
    EXPECT_EQ("", evaluator.LastErrorText);
}

TEST_F(Evaluator, EvaluateExpressionRunsTheJoinedLines) {
    TStringList source;
    source.Add("a = 20");
    source.Add("a + 22");
    // SetExpression copies the lines, so clearing the source afterwards still leaves two lines.
    // EvaluateExpression runs them as one program.
    evaluator.SetExpression(source);
    source.Clear();
    ASSERT_EQ(2, evaluator.Expression().Count());
    HostValue result;
    evaluator.EvaluateExpression(result);
    EXPECT_EQ(HostValue::Integer(42), result);
}

TEST_F(Evaluator, OutputIsSplitIntoTheAttachedListOrKeptAsItCameWithoutOne) {
    struct Case {
        std::string output;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\nb", {"a", "b"}},       {"\n", {""}},     {"", {}}, {"x\r\ny\rz\n", {"x", "y", "z"}},
        {"a\n\rb", {"a", "", "b"}}, {"a\0b"s, {"a"}},
    };
    // Each output is checked twice: split into the attached list, and kept byte for byte in
    // ConsoleOutput with no list attached. \n, \r\n and a lone \r each end a line, and in the
    // list, text after a zero byte is dropped.
    for (const auto& c : cases) {
        ClearConsole();
        Run("print " + RubyLiteral(c.output));
        EXPECT_EQ(c.lines, Lines(lines));
        EXPECT_EQ("", TRubyEval::ConsoleOutput());
        DetachConsoleLines();
        Run("print " + RubyLiteral(c.output));
        EXPECT_EQ(c.output, TRubyEval::ConsoleOutput());
        AttachConsoleLines(lines);
    }
    ClearConsole();
    Run("print \"a\\nb\"");
    // The list's view ends each line with \r\n.
    EXPECT_EQ("a\r\nb\r\n", lines.View());
}

TEST_F(Evaluator, WriteConvertsItsArgumentsAndAnswersTheByteCount) {
    // write converts each argument with to_s and answers the total bytes: "ab", "c", "" for nil
    // and "1.0" give 2+1+0+3 = 6.
    EXPECT_EQ(HostValue::Integer(2), Run("$stdout.write(42)"));
    EXPECT_EQ(HostValue::Integer(6), Run("$stdout.write('ab', :c, nil, 1.0)"));
    EXPECT_EQ("42abc1.0\r\n", lines.View());

    // An empty write leaves the list as it is.
    JoinedLines kept;
    kept.Feed("kept");
    // AttachConsoleLines answers the list it replaced, and DetachConsoleLines takes that list to
    // put it back.
    JoinedLines* outer = AttachConsoleLines(kept);
    EXPECT_EQ(&lines, outer);
    EXPECT_EQ(HostValue::Integer(0), Run("$stdout.write('')"));
    EXPECT_EQ("kept\r\n", kept.View());
    DetachConsoleLines(outer);

    // A value whose text cannot be made fails the evaluation that wrote it.
    Run("o = Object.new; def o.to_s; raise 'no text'; end; print o");
    EXPECT_FALSE(evaluator.Succeeded());
    EXPECT_EQ("no text", evaluator.LastErrorText);
}

TEST_F(Evaluator, AnInnerListTakesTheWritesUntilItIsDetachedAndTheOuterGoesOn) {
    Run("print 'outer '");
    JoinedLines inner;
    JoinedLines* outer = AttachConsoleLines(inner);
    Run("puts 'inner'");
    DetachConsoleLines(outer);
    Run("puts 'again'");
    // The outer list goes on where it stopped, so "outer " and "again" join into one line, while
    // the inner list holds only what was written while it was attached.
    EXPECT_EQ(std::vector<std::string>{"outer again"}, Lines(lines));
    EXPECT_EQ(std::vector<std::string>{"inner"}, Lines(inner));
}

TEST_F(Evaluator, TheConsoleServesTheInterpretersIoMachinery) {
    const char* program = R"(
        puts "puts"
        print "print", 1, "\n"
        p :p
        $stdout << "shift" << 2 << "\n"
        printf("%03d\n", 7)
        $stderr.puts "stderr"
        STDOUT.write("STDOUT", "\n")
        STDERR.syswrite("syswrite\n")
        $stdout.write_nonblock("nonblock\n")
        warn "warned"
        $stdout.flush.equal?($stdout) or raise 'flush'
        !$stdout.sync && $stderr.sync or raise 'sync'
        $stdout.fsync == 0 or raise 'fsync'
        [$stdin, $stdout, $stderr].map(&:fileno) == [0, 1, 2] or raise 'fileno'
        !$stdout.tty? && !$stdout.isatty or raise 'tty'
        $stdout.external_encoding.nil? && $stdout.internal_encoding.nil? or raise 'encodings'
        !$stdout.closed? or raise 'closed?'
        [$stdin, $stdout, $stderr] == [STDIN, STDOUT, STDERR] or raise 'constants'
        $stdout.class == ZorRuby::Console && $stdout.is_a?(IO) or raise 'class'
        $stdout.to_io.equal?($stdout) or raise 'to_io'
        :done
    )";
    // The program ends on :done, a Symbol, which converts to empty. Each check inside raises on a
    // mismatch, so success alone proves them all.
    EXPECT_EQ(HostValue(), Run(program));
    ASSERT_TRUE(evaluator.Succeeded()) << evaluator.LastErrorText;
    // $stderr, syswrite, write_nonblock and warn all reach the same list as $stdout.
    EXPECT_EQ((std::vector<std::string>{"puts", "print1", ":p", "shift2", "007", "stderr", "STDOUT",
                                        "syswrite", "nonblock", "warned"}),
              Lines(lines));
}

TEST_F(Evaluator, TheInterpreterHasItsBuiltInFeatures) {
    // A string in another encoding converts to UTF-8 bytes, while a binary string keeps its raw
    // byte.
    const std::pair<const char*, HostValue> cases[] = {
        {"$0", HostValue::Text("ruby")},
        {"GC.start; :ok.to_s", HostValue::Text("ok")},
        {"Time.now.year > 2000", HostValue::Boolean(true)},
        {"require 'json'; JSON.generate([1, 'a'])", HostValue::Text("[1,\"a\"]")},
        {"\"\\u00e9\".encode('ISO-8859-1')", HostValue::Text("\xC3\xA9")},
        {"\"\\xE9\".b", HostValue::Text("\xE9")},
        {"Encoding.default_external.name", HostValue::Text("UTF-8")},
        {"$LOAD_PATH.size == $LOAD_PATH.uniq.size", HostValue::Boolean(true)},
    };
    for (const auto& [source, expected] : cases) {
        EXPECT_EQ(expected, Run(source)) << source;
        EXPECT_TRUE(evaluator.Succeeded()) << source << ": " << evaluator.LastErrorText;
    }
}

TEST_F(Evaluator, DeepRecursionFailsWithTheInterpretersStackError) {
    // Unbounded recursion ends in the interpreter's own stack error, and the interpreter stays
    // usable afterwards.
    Run("def zor_deep(n) = zor_deep(n + 1); zor_deep(0)");
    EXPECT_FALSE(evaluator.Succeeded());
    EXPECT_EQ("stack level too deep", evaluator.LastErrorText);
    EXPECT_EQ(HostValue::Integer(2), Run("1+1"));
}

TEST_F(Evaluator, OutputAccumulatesAcrossEvaluationsUntilCleared) {
    Run("print 'one'");
    Run("puts 'two'");
    // Output from separate evaluations continues one line until a line break.
    EXPECT_EQ(std::vector<std::string>{"onetwo"}, Lines(lines));
    ClearConsole();
    EXPECT_EQ(0, lines.Count());
    DetachConsoleLines();
    Run("print 'unseen '");
    Run("print 'by the list'");
    EXPECT_EQ(0, lines.Count());
    // Without a list, output gathers in ConsoleOutput until ClearConsole.
    EXPECT_EQ("unseen by the list", TRubyEval::ConsoleOutput());
    ClearConsole();
    EXPECT_EQ("", TRubyEval::ConsoleOutput());
}

TEST_F(Evaluator, ASecondEvaluatorSharesTheInterpreterAndConsole) {
    // The console object exists once the fixture's evaluator has started the interpreter.
    const VALUE console = ConsoleObjectValue();
    ASSERT_NE(VALUE{0}, console);
    TRubyEval second;
    // A second TRubyEval reuses the running interpreter and its console, and its own settings
    // start at their defaults.
    EXPECT_EQ(console, ConsoleObjectValue());
    HostValue result;
    second.Evaluate("print 'shared'; $stdout.equal?(STDOUT)", result);
    EXPECT_EQ(HostValue::Boolean(true), result);
    EXPECT_EQ(std::vector<std::string>{"shared"}, Lines(lines));
    EXPECT_FALSE(second.Exceptions);
    EXPECT_EQ(0, second.Expression().Count());
}

TEST_F(Evaluator, AnotherThreadIsRefusedAndTheInterpreterStaysUsable) {
    std::string message;
    // Evaluating on any thread but the one that started the interpreter throws a C++ Exception
    // with a fixed message.
    std::thread other([&] {
        try {
            HostValue result;
            evaluator.Evaluate("1+1", result);
        } catch (const Exception& error) {
            message = error.Message();
        }
    });
    other.join();
    EXPECT_EQ("Ruby code can only be evaluated on the thread that started the Ruby interpreter", message);
    EXPECT_EQ(HostValue::Integer(2), Run("1+1"));
}

TEST_F(Evaluator, CaptureHoldsWithTheCollectorUnderStress) {
    // Each pass writes one line by puts and one ended by "\r", so 40 passes give 80 lines, with 39
    // as the last two.
    Run("GC.stress = true; 40.times { |i| puts i; $stdout.write(i, \"\\r\") }; GC.stress = false");
    ASSERT_TRUE(evaluator.Succeeded()) << evaluator.LastErrorText;
    const std::vector<std::string> captured = Lines(lines);
    ASSERT_EQ(80u, captured.size());
    EXPECT_EQ("39", captured[78]);
    EXPECT_EQ("39", captured[79]);
}

TEST_F(Evaluator, ThePlugInsOwnRubyIsNamedInBacktraces) {
    EXPECT_EQ(
        HostValue::Text("zorRuby/ZorRuby.rb"),
        Run("begin; exec('true'); rescue NotImplementedError => e; e.backtrace.first[/\\A[^:]+/]; end"));
}

}  // namespace
