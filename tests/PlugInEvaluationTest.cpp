// Evaluations end to end: results and console texts, the host's encoding, and the standard
// streams, which started processes and native code write to, led into the console.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "tests/PlugInTestSupport.h"

namespace zortest {
namespace {

TEST_F(PlugIn, EvaluateStoresResultAndConsole) {
    host().Register();
    ASSERT_TRUE(Connect());
    struct Case {
        const char* source;
        bool answer;
        std::string result, console, lastError;
    };
    const Case cases[] = {
        {"puts 'a'; 42", true, "42", "a\r\n", ""},
        {"print \"a\\nb\"", true, "", "a\r\nb\r\n", ""},
        {"2.5", true, "2.5", "", ""},
        {"'text'", true, "text", "", ""},
        {"true", true, "True", "", ""},
        // What a failing program printed first still reaches the host.
        // The console ends with Ruby's report of the error, as the ruby command prints it.
        {"puts 'kept'; raise 'boom'", false, "boom", "kept\r\neval:1:in `<main>': boom (RuntimeError)\r\n",
         "boom"},
        {"print 'done'; exit", true, "", "done\r\n", ""},
        {"puts 'failing'; exit 2", false, "exit", "failing\r\n", "exit"},
        {"1 +* 2", false, "", "", ""},  // a syntax error: checked by prefix below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        host().variables.erase(ZORRUBY_LAST_ERROR_VARIABLE);
        EXPECT_EQ(c.answer, Eval(c.source));
        if (std::string(c.source) == "1 +* 2") {
            EXPECT_NE(std::string::npos, LastError().find("syntax error"));  // worded by the interpreter
            EXPECT_EQ(LastError(), Var("[res]"));
            // Raised before the code ran: the report has no backtrace.
            EXPECT_TRUE(Var("[out]").starts_with("eval:1: syntax error")) << Var("[out]");
            EXPECT_NE(std::string::npos, Var("[out]").find(" (SyntaxError)\r\n")) << Var("[out]");
            EXPECT_EQ(std::string::npos, Var("[out]").find("from ")) << Var("[out]");
        } else {
            EXPECT_EQ(c.result, Var("[res]"));
            EXPECT_EQ(c.lastError, LastError());
            EXPECT_EQ(c.console, Var("[out]"));
        }
    }

    // The second of two evaluations holds only its own output.
    EXPECT_TRUE(Eval("puts 'first'"));
    EXPECT_TRUE(Eval("puts 'second'"));
    EXPECT_EQ("second\r\n", Var("[out]"));

    // A result without a text: reported, the result variable keeps its text, and what the
    // program printed reaches the host.
    host().variables["[res]"] = "kept";
    EXPECT_FALSE(Eval("puts 'x'; [1, 2]"));
    EXPECT_EQ("Variante des Typs (Array Variant) konnte nicht in Typ (String) konvertiert werden",
              LastError());
    EXPECT_EQ("kept", Var("[res]"));
    EXPECT_EQ("x\r\n", Var("[out]"));

    // Null parameters read as empty texts: an empty program and variables named "[]".
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_EVAL, {nullptr, nullptr, nullptr}));
    EXPECT_EQ("", Var("[]"));
    EXPECT_TRUE(Eval("1+1"));
    EXPECT_EQ("2", Var("[res]"));
}

// The console is a complete stream, and the host process is out of the program's reach.
// The evaluations of a connection are one session: a local variable one of them assigns is
// there in the next, nested evaluations included, until ZorRuby.reset_locals; the start-up
// leaves none, and errors keep the lines of the evaluated source.
TEST_F(PlugIn, LocalVariablesLastFromOneEvaluationToTheNext) {
    host().Register();
    ASSERT_TRUE(Connect());
    std::string inner;
    host().playScript = [&](TestHost& h, const std::string& script) {
        h.Exec(ZORRUBY_ACTION_EVAL, {script.c_str(), "innerOut", "inner"});
        inner = h.Variable("[inner]");
    };
    const struct {
        const char* source;
        const char* result;
    } steps[] = {
        {"local_variables.size", "0"},
        {"x = 5", "5"},
        {"x * 2", "10"},
        {"x += 1; def twice(n) = n * 2; self.to_s", "main"},
        {"ZorRuby.play('y = x * 10'); x", "6"},
        {"y", "60"},
        {"z = 7; ZorRuby.play('z'); 1", "1"},
        {"w = 1\n\nbegin\n  raise 'x'\nrescue => e\n  e.backtrace_locations.first.lineno\nend", "4"},
        {"ZorRuby.reset_locals; x", "6"},
        {"local_variables.size", "0"},
        {"defined?(x).inspect + twice(4).to_s", "nil8"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.source);
        EXPECT_TRUE(Eval(step.source)) << LastError();
        EXPECT_EQ(step.result, Var("[res]"));
    }
    EXPECT_EQ("7", inner);
}

TEST_F(PlugIn, TheConsoleIsACompleteStreamAndTheHostProcessIsOutOfReach) {
    host().Register();
    ASSERT_TRUE(Connect());
    struct Case {
        const char* source;
        bool answer;
        std::string console;
        const char* result;  // nullptr: not checked
    };
    const Case cases[] = {
        {"STDOUT.puts 'a'; $stderr.print 'b', 1, \"\\n\"; pp({c: [2]}); STDERR.write('d'); nil", true,
         "a\r\nb1\r\n{:c=>[2]}\r\nd\r\n", ""},
        {"[$stdout.class, $stdin.fileno, STDOUT.equal?($stdout)].join(' ')", true, "",
         "ZorRuby::Console 0 true"},
        {"require 'logger'; Logger.new(STDERR, formatter: ->(*, m) { m + \"\\n\" }).warn('w'); 1", true,
         "w\r\n", "1"},
        {"puts 'x'; exit", true, "x\r\n", ""},
        {"exit!(true)", true, "", ""},
        {"puts 'y'; exit! 4", false, "y\r\n", "exit"},
        {"exec 'true'", false,
         "eval:1:in `<main>': exec would replace the host process (NotImplementedError)\r\n",
         "exec would replace the host process"},
        {"fork", false,
         "eval:1:in `<main>': fork without a block would run the rest of the host process twice "
         "(NotImplementedError)\r\n",
         nullptr},
        {"$stdout.close; begin; $stdout = Object.new; rescue TypeError; 2; end", true, "", "2"},
        {"puts 'the streams are back'; $stdout.closed?", true, "the streams are back\r\n", "False"},
        // A stream reopened elsewhere leads there until the evaluation ends.
        {"$stderr.reopen(File::NULL, 'w'); $stderr.puts 'gone'; warn 'gone'; STDOUT.puts 'shown'", true,
         "shown\r\n", ""},
        {"$stderr.puts 'back'; $stderr.inspect", true, "back\r\n", "#<IO:<STDERR>>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(c.answer, Eval(c.source)) << LastError();
        EXPECT_EQ(c.console, Var("[out]"));
        if (c.result != nullptr) {
            EXPECT_EQ(c.result, Var("[res]"));
        }
    }
}

// Source, results, console output and messages are texts in the host's encoding, whatever the
// encoding of the strings the program made.
TEST_F(PlugIn, TextsAreInTheHostsEncoding) {
    host().Register();
    ASSERT_TRUE(Connect());
#if defined(_WIN32)
    const std::string e = "\xE9", euro = "\x80", han = "?";
#else
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", han = "\xE4\xB8\xAD";
#endif
    const std::string source = "s = 'caf" + e + "'; puts s, s.encoding == __ENCODING__; s.length";
    EXPECT_TRUE(Eval(source.c_str())) << LastError();
    EXPECT_EQ("4", Var("[res]"));
    EXPECT_EQ("caf" + e + "\r\ntrue\r\n", Var("[out]"));

    EXPECT_TRUE(Eval("puts \"\\u20AC\".encode('UTF-16LE'); \"\\u4E2D\""));
    EXPECT_EQ(euro + "\r\n", Var("[out]"));
    EXPECT_EQ(han, Var("[res]"));
    // Binary texts pass as they are.
    EXPECT_TRUE(Eval("print \"\\xFF\".b; \"\\xE9\".b"));
    EXPECT_EQ("\xFF\r\n", Var("[out]"));
    EXPECT_EQ("\xE9", Var("[res]"));

    EXPECT_FALSE(Eval("raise \"\\u00e9\".encode('UTF-16BE')"));
    EXPECT_EQ(e, LastError());

    // A magic comment still decides how the source is read.
    EXPECT_TRUE(Eval("# encoding: iso-8859-1\n\"\xE9\".encoding.to_s"));
    EXPECT_EQ("ISO-8859-1", Var("[res]"));

    // A host variable's text reads as a String of the host's encoding, as a literal does.
    host().variables["[word]"] = "caf" + e;
    const std::string read =
        "w = ZorRuby['word']; \"#{w == 'caf" + e + "'} #{w.length} #{w.valid_encoding?}\"";
    EXPECT_TRUE(Eval(read.c_str())) << LastError();
    EXPECT_EQ("true 4 true", Var("[res]"));
}

// What the process's standard output and error lead to, to tell whether they are the host's.
std::string StandardStreamsIdentity() {
#if defined(_WIN32)
    return std::to_string(reinterpret_cast<uintptr_t>(GetStdHandle(STD_OUTPUT_HANDLE))) + " " +
           std::to_string(reinterpret_cast<uintptr_t>(GetStdHandle(STD_ERROR_HANDLE))) + " " +
           std::to_string(_get_osfhandle(1)) + " " + std::to_string(_get_osfhandle(2));
#else
    std::string identity;
    for (int fd : {1, 2}) {
        struct stat status {};
        identity += fstat(fd, &status) == 0
                        ? std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)
                        : "-";
        identity += " ";
    }
    return identity;
#endif
}

// What started processes and native code write to the standard streams during an evaluation
// lands in its console, in order at the calls that start and wait for processes; outside
// evaluations, and while the host plays script for one, the streams are the host's.
TEST_F(PlugIn, ChildProcessesAndNativeWritesReachTheConsole) {
    host().Register();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Eval(("$chatter = '" + Chatter + "'; nil").c_str()));
    const std::string hostStreams = StandardStreamsIdentity();
    std::string duringPlay;
    host().playScript = [&](TestHost&, const std::string&) { duringPlay = StandardStreamsIdentity(); };
    // On Windows the C run-time's descriptors stay the host's: only started programs' output
    // is taken in there.
#if defined(_WIN32)
    ASSERT_TRUE(Eval("def native(fd, text) = (fd == 1 ? $stdout : $stderr).syswrite(text)"));
#else
    ASSERT_TRUE(Eval("def native(fd, text) = IO.new(fd, 'w', autoclose: false).syswrite(text)"));
#endif
    const char* source = R"ruby(
        puts 'first'
        system($chatter, '2')
        puts 'second'
        pid = spawn($chatter, '1'); Process.wait(pid)
        native(1, "native one
")
        native(2, "native two
")
        ZorRuby.play('x')
        print `#{$chatter} 1`.upcase
        puts 'last'
    )ruby";
    EXPECT_TRUE(Eval(source)) << LastError();
    EXPECT_EQ(
        "first\r\nout0\r\nerr0\r\nout1\r\nerr1\r\nsecond\r\nout0\r\nerr0\r\nnative one\r\nnative two\r\n"
        "err0\r\nOUT0\r\nlast\r\n",
        Var("[out]"));
    EXPECT_EQ(hostStreams, duringPlay);
    EXPECT_EQ(hostStreams, StandardStreamsIdentity());

    // Much output on both streams neither blocks nor loses a byte.
    EXPECT_TRUE(Eval("system($chatter, '--bytes', '10000000'); system($chatter, '20000'); nil"));
    std::string expected(10'000'000, 'x');
    expected += "\r\n";
    for (int i = 0; i < 20'000; ++i)
        expected += "out" + std::to_string(i) + "\r\nerr" + std::to_string(i) + "\r\n";
    const std::string out = Var("[out]");
    EXPECT_TRUE(out == expected) << "the console holds " << out.size() << " bytes, not " << expected.size();
}

#if !defined(_WIN32)
// The disposition of SIGPIPE, to tell whether it is the host's.
std::string BrokenPipeDisposition() {
    struct sigaction action {};
    sigaction(SIGPIPE, nullptr, &action);
    return std::to_string(reinterpret_cast<uintptr_t>(action.sa_handler));
}

// A broken pipe raises in the program and never ends the host, whose SIGPIPE disposition is its
// own outside evaluations and while it plays script for one.
TEST_F(PlugIn, ABrokenPipeRaisesAndTheHostsDispositionStays) {
    host().Register();
    ASSERT_TRUE(Connect());
    signal(SIGPIPE, SIG_DFL);
    std::string duringPlay;
    host().playScript = [&](TestHost&, const std::string&) { duringPlay = BrokenPipeDisposition(); };
    EXPECT_TRUE(Eval(
        "r, w = IO.pipe; r.close; begin; w.write('x'); rescue => e; ZorRuby.play('x'); e.class.name; end"))
        << LastError();
    EXPECT_EQ("Errno::EPIPE", Var("[res]"));
    EXPECT_EQ(BrokenPipeDisposition(), duringPlay);
    EXPECT_EQ(std::to_string(reinterpret_cast<uintptr_t>(SIG_DFL)), BrokenPipeDisposition());
}
#endif

TEST_F(PlugIn, AProcessThatOutlivesItsEvaluationWritesIntoNoLaterConsole) {
    host().Register();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Eval(("$chatter = '" + Chatter + "'; $late = spawn($chatter, '1', '300'); 1").c_str()));
    EXPECT_TRUE(Eval("sleep 0.8; puts 'second'; Process.wait($late); nil")) << LastError();
    EXPECT_EQ("second\r\n", Var("[out]"));
}

TEST_F(PlugIn, TheSettingsFileCanLeaveTheStandardStreamsToTheHost) {
    WriteSettings("[Console]\nCaptureStandardStreams=off\n");
    host().Register();
    ASSERT_TRUE(Connect());
    const std::string hostStreams = StandardStreamsIdentity();
    std::string during;
    host().playScript = [&](TestHost&, const std::string&) { during = StandardStreamsIdentity(); };
    EXPECT_TRUE(Eval(("ZorRuby.play('x'); system('" + Chatter + "', '0'); $stdout.puts 'kept'").c_str()));
    EXPECT_EQ("kept\r\n", Var("[out]"));
    EXPECT_EQ(hostStreams, during);
}

// The settings file can leave a failed evaluation's console as the program printed it.
TEST_F(PlugIn, TheSettingsFileCanLeaveOutRubysErrorReport) {
    WriteSettings("[Console]\nErrorReport=0\n");
    host().Register();
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(Eval("puts 'kept'; def fail_here = raise('boom')\nfail_here"));
    EXPECT_EQ("boom", LastError());
    EXPECT_EQ("kept\r\n", Var("[out]"));
}

// Runs `work` below `depth` frames of 4 KB each: deep in the host's stack.
template <class Work>
bool Deep(int depth, Work& work) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return work();
    const bool done = Deep(depth - 1, work);
    return done && frame[0] == static_cast<char>(depth);
}

// The collector scans the machine stack from the top of the thread's stack, wherever the
// interpreter was started: a connect made deep in the host's recursion leaves the frames of
// shallower evaluations scanned, with the collector running at every allocation.
TEST_F(PlugIn, AConnectFromDeepInTheHostLeavesShallowerEvaluationsScanned) {
    host().Register();
    auto connect = [this] { return Connect(); };
    ASSERT_TRUE(Deep(128, connect)) << LastError();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(
            Eval("GC.stress = true\n"
                 "words = (1..30).map { |i| ['w', i.to_s].join * 2 }\n"
                 "sizes = words.group_by(&:size).transform_values(&:count)\n"
                 "GC.stress = false\n"
                 "[words.size, sizes.keys.sort.join(','), words.last, sizes[4]].join(' ')"))
            << LastError();
        EXPECT_EQ("30 4,6 w30w30 9", Var("[res]"));
    }
}

}  // namespace
}  // namespace zortest
