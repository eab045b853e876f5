// Ruby code that would end, crash or corrupt the host if it could: what it gets instead, and
// that the host evaluates on afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
    // The host's next evaluation works.
    void ExpectEvaluationsGoOn() {
        EXPECT_TRUE(Eval("6 * 7")) << LastError();
        EXPECT_EQ("42", Var("[res]"));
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
    ExpectEvaluationsGoOn();
}

// Recursion too deep for the machine stack, in Ruby code or in the interpreter's own C code,
// fails the evaluation with SystemStackError, on the host's own stack; the host's evaluations
// go on, the next overflow caught as the first.
TEST_F(Containment, DeepRecursionFailsTheEvaluationWithAStackError) {
    host().Register();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(
        Eval("$deep = []; 100_000.times { $deep = [$deep] }\n"
             "Node = Struct.new(:v, :nxt); $list = nil; 100_000.times { |i| $list = Node.new(i, $list) }"));
    const char* const cases[] = {
        "def down(n) = down(n + 1)\ndown(0)",
        "p($list)",
        "$deep.hash",
        "$deep.inspect",
        "Marshal.dump($deep)",
        "Thread.new { $list.hash }.join",
        "2.times { begin; $deep.inspect; rescue SystemStackError; end }\nMarshal.dump($list)",
        "down(0)",
    };
    for (const char* code : cases) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(Eval(code));
        EXPECT_EQ("stack level too deep", LastError());
        EXPECT_NE(std::string::npos, Var("[out]").find("stack level too deep (SystemStackError)"))
            << Var("[out]");
        ExpectEvaluationsGoOn();
    }
}

// Evaluations nested through the host as deep as the stack allows: the deepest one that cannot
// go deeper fails with SystemStackError, and every one above it ends in order.
TEST_F(Containment, EvaluationsNestedTooDeepStopAtAStackError) {
    host().Register();
    EvaluatePlayedScripts();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(
        Eval("$depth = 0\ndef dive\n  $depth += 1\n  ZorRuby.play('dive') if $depth < 100_000\nend\n"
             "dive\n$depth"))
        << LastError();
    EXPECT_GT(std::stoi(Var("[res]")), 100);
    ASSERT_FALSE(inner_.empty());
    EXPECT_FALSE(inner_.front().answer);
    EXPECT_EQ("stack level too deep", inner_.front().result);
    EXPECT_TRUE(std::all_of(inner_.begin() + 1, inner_.end(), [](const Inner& i) { return i.answer; }));
    ExpectEvaluationsGoOn();
}

// The host is called on its own thread only, and never plays a script whose evaluation could be
// left unfinished: Ruby code asks in vain from another thread, or for a script from a Fiber.
TEST_F(Containment, TheHostIsCalledOnlyFromTheEvaluatingThread) {
    host().Register();
    EvaluatePlayedScripts();
    ASSERT_TRUE(Connect());
    const char* const otherThread = "the host can only be called from the thread that runs the evaluation";
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"Thread.new { ZorRuby['t'] = 1 }.join", otherThread},
        {"Thread.new { ZorRuby['t'] }.value", otherThread},
        {"Thread.new { ZorRuby.play('1') }.join", otherThread},
        {"Fiber.new { ZorRuby.play('Fiber.yield') }.resume",
         "the host cannot play a script from inside a Fiber"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(Eval(c.code));
        EXPECT_EQ(c.error, LastError());
    }
    EXPECT_TRUE(inner_.empty());
    host().variables.clear();
    EXPECT_TRUE(Eval("Fiber.new { ZorRuby['t'] = 2 }.resume\nZorRuby['t']")) << LastError();
    EXPECT_EQ("2", Var("[res]"));
}

// A continuation is called only in the evaluation that made it.
TEST_F(Containment, AContinuationLeadsBackOnlyIntoItsOwnEvaluation) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "a continuation copies the machine stack back, which AddressSanitizer takes for an overflow";
#endif
    host().Register();
    EvaluatePlayedScripts();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Eval(
        "require 'continuation'\n$k = nil\n$n = 0\ncallcc { |k| $k = k }\n$n += 1\n$k.call if $n < 3\n$n"))
        << LastError();
    EXPECT_EQ("3", Var("[res]"));
    const char* const refused = "continuation called in another evaluation than the one that made it";
    EXPECT_FALSE(Eval("$k.call"));
    EXPECT_EQ(refused, LastError());
    EXPECT_TRUE(Eval("ZorRuby.play('$k[1]'); 5")) << LastError();
    ASSERT_EQ(1u, inner_.size());
    EXPECT_EQ(refused, inner_[0].result);
    ExpectEvaluationsGoOn();
}

// Whatever the code does to its standard output, the console takes in what it writes, as text
// the host can hold, in this evaluation and the next.
TEST_F(Containment, TheConsoleTakesInWhatTheCodeWritesWhereverItSendsIt) {
    host().Register();
    ASSERT_TRUE(Connect());
    struct Case {
        const char* code;
        const char* console;
    };
    const Case cases[] = {
        {"$stdout.set_encoding('UTF-16LE'); puts 'h\u00e9llo'", "h\xc3\xa9llo\r\n"},
        {"puts 'after'", "after\r\n"},
#if !defined(_WIN32)
        // On Windows the C run-time's descriptor 1 stays the host's.
        {"IO.for_fd(1, 'w').write(\"by descriptor\\n\")", "by descriptor\r\n"},
        {"File.open('/dev/stdout', 'w') { |f| f.puts 'by device' }", "by device\r\n"},
        {"File.open('/dev/stderr', 'a') { |f| f.puts 'by error device' }", "by error device\r\n"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_TRUE(Eval((std::string(c.code) + "\nnil").c_str())) << LastError();
        EXPECT_EQ(c.console, Var("[out]"));
    }
}

// A TracePoint that an evaluation leaves enabled ends with it, as its traps do: one whose hook
// raises at every call does not fail the evaluations after it.
TEST_F(Containment, ATracePointEndsWithTheEvaluationThatEnabledIt) {
    host().Register();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Eval("$tp = TracePoint.new(:c_call) { raise 'traced' }\n$tp.enable\n1")) << LastError();
    EXPECT_TRUE(Eval("puts 'runs'\n$tp.enabled?")) << LastError();
    EXPECT_EQ("runs\r\n", Var("[out]"));
    EXPECT_EQ("False", Var("[res]"));
    EXPECT_TRUE(Eval("$t2 = TracePoint.trace(:c_call) { raise 'again' }\n2")) << LastError();
    EXPECT_TRUE(Eval("$t2.enabled?")) << LastError();
    EXPECT_EQ("False", Var("[res]"));
    EXPECT_TRUE(Eval("n = 0\nTracePoint.new(:line) { n += 1 }.enable { 1 + 1 }\nn")) << LastError();
    EXPECT_EQ("1", Var("[res]"));
}

// On every platform: an interrupt the code sends its own process is an Interrupt it may rescue,
// and a signal that would end the host at once is refused.
TEST_F(Containment, ASignalSentToTheHostProcessEndsNoMoreThanTheEvaluation) {
    host().Register();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(
        Eval("begin\n  Process.kill(:INT, Process.pid)\n  sleep 1\n  'missed'\nrescue Interrupt => e\n"
             "  e.class.name\nend"))
        << LastError();
    EXPECT_EQ("Interrupt", Var("[res]"));
    EXPECT_FALSE(Eval("Process.kill(:KILL, Process.pid)"));
    EXPECT_EQ("SIGKILL would end or stop the host process", LastError());
    ExpectEvaluationsGoOn();
}

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// What an evaluation wrote to a file it left open is in the file once the evaluation has ended,
// so that the host may end at any moment without losing it; later writes follow.
TEST_F(Containment, WritesToFilesLeftOpenReachThemWhenTheEvaluationEnds) {
    host().Register();
    ASSERT_TRUE(Connect());
    const fs::path folder = fs::temp_directory_path() / (name_ + "-files");
    fs::create_directories(folder);
    const std::string dir = folder.generic_string();
    struct Case {
        const char* name;
        const char* opening;
    };
    const Case cases[] = {
        {"open.txt", "File.open(NAME, 'w')"},
        {"new.txt", "File.new(NAME, 'wb')"},
        {"kernel.txt", "open(NAME, 'w')"},
        {"append.txt", "File.open(NAME, 'a')"},
        {"descriptor.txt", "IO.for_fd(IO.sysopen(NAME, 'w'), 'w')"},
        {"io.txt", "IO.new(IO.sysopen(NAME, 'w'), 'w')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opening);
        std::string code =
            std::string("$kept ||= []\n$kept << ") + c.opening + "\n$kept.last.write('important data')";
        code.replace(code.find("NAME"), 4, "'" + dir + "/" + c.name + "'");
        ASSERT_TRUE(Eval(code.c_str())) << LastError();
        EXPECT_EQ("important data", FileText(folder / c.name));
    }
    // A stream closed before the others does not keep them from being flushed, now or later.
    ASSERT_TRUE(Eval("$kept.shift.close; $kept.each { |f| f.print(' and more') }; nil")) << LastError();
    for (const Case& c : cases) {
        if (&c == &cases[0]) continue;
        EXPECT_EQ("important data and more", FileText(folder / c.name)) << c.name;
    }
    ASSERT_TRUE(Eval("$kept.each { |f| f.print(' again') }; nil")) << LastError();
    for (const Case& c : cases) {
        if (&c == &cases[0]) continue;
        EXPECT_EQ("important data and more again", FileText(folder / c.name)) << c.name;
    }
    ASSERT_TRUE(Eval("$kept.each(&:close); nil")) << LastError();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

#if !defined(_WIN32)

std::string DispositionsText() {
    std::string text;
    for (int signal = 1; signal < SIGRTMAX; ++signal) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        text += std::to_string(reinterpret_cast<uintptr_t>(action.sa_handler)) + " ";
    }
    return text;
}

// A signal that Ruby code sends its own process reaches it as under the ruby command (a
// SignalException it may rescue, nothing for one Ruby ignores), or is refused where it would
// end or stop the host; a signal trapped has the interpreter's handler only until the
// evaluation ends. The host's dispositions are its own again afterwards.
TEST_F(Containment, SignalsSentToTheHostProcessReachOnlyTheEvaluation) {
    host().Register();
    ASSERT_TRUE(Connect());
    const std::string dispositions = DispositionsText();
    for (const char* name : {"TERM", "INT", "HUP", "QUIT", "USR1", "USR2", "ALRM"}) {
        SCOPED_TRACE(name);
        const std::string code = std::string("begin\n  Process.kill(:") + name +
                                 ", Process.pid)\n  sleep 1\n  :missed\nrescue SignalException => e\n"
                                 "  Signal.signame(e.signo)\nend";
        EXPECT_TRUE(Eval(code.c_str())) << LastError();
        EXPECT_EQ(name, Var("[res]"));
    }
    struct Case {
        const char* code;
        bool succeeds;
        const char* result;
        const char* console;
    };
    const Case cases[] = {
        {"Process.kill(:PIPE, Process.pid); 'alive'", true, "alive", ""},
        {"Process.kill('SIGPIPE', Process.pid); 'alive'", true, "alive", ""},
        {"puts 'a'; Process.kill(:USR1, Process.pid); sleep 1", false, "SIGUSR1", "a\r\n"},
        {"Process.kill(:KILL, Process.pid)", false, "SIGKILL would end or stop the host process",
         "eval:1:in `<main>': SIGKILL would end or stop the host process (NotImplementedError)\r\n"},
        {"Process.kill(:STOP, Process.pid)", false, "SIGSTOP would end or stop the host process",
         "eval:1:in `<main>': SIGSTOP would end or stop the host process (NotImplementedError)\r\n"},
        {"$got = nil; trap('INT') { $got = 'trapped' }; Process.kill(:INT, Process.pid); sleep 0.01 until "
         "$got; $got",
         true, "trapped", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.succeeds, Eval(c.code)) << LastError();
        EXPECT_EQ(c.result, Var("[res]"));
        EXPECT_EQ(c.console, Var("[out]"));
        EXPECT_EQ(dispositions, DispositionsText());
    }
}

// A host started with its standard input and error closed: the interpreter starts, and the
// console takes in everything, from child processes too, as under the ruby command.
TEST_F(Containment, AHostWithItsStandardDescriptorsClosedEvaluates) {
    close(0);
    close(2);
    host().Register();
    ASSERT_TRUE(Connect()) << LastError();
    EXPECT_TRUE(
        Eval("system('echo child; echo err >&2'); puts 'O'; warn 'W'; system('true'); $stderr.puts 'E'; "
             "$stdin.read"))
        << LastError();
    EXPECT_EQ("child\r\nerr\r\nO\r\nW\r\nE\r\n", Var("[out]"));
    EXPECT_EQ("", Var("[res]"));
}

// A child still running once its evaluation has ended writes nowhere: its writes fail, so that it
// fills neither memory nor a later console ("yes" ends at its first failed write).
TEST_F(Containment, AChildThatOutlivesItsEvaluationWritesNowhere) {
    host().Register();
    ASSERT_TRUE(Connect());
    // It starts writing once its evaluation has ended.
    ASSERT_TRUE(Eval("$pid = spawn('sleep 1; exec yes'); 1")) << LastError();
    ASSERT_TRUE(
        Eval("t = Time.now\nsleep 0.01 until Process.wait($pid, Process::WNOHANG) || Time.now - t > 20\n"
             "puts 'later'\n$?&.exitstatus"))
        << LastError();
    EXPECT_EQ("1", Var("[res]"));
    EXPECT_EQ("later\r\n", Var("[out]"));
}

// Set by the forking test: where the host's exit handler leaves its mark.
std::string ExitMark;

// Every way Ruby forks without a block is refused in the host process; a child forked with one
// runs it and ends as under the ruby command, with Ruby's at_exit blocks and without the host's
// exit handlers.
TEST_F(Containment, ForksWithoutABlockAreRefusedAndChildrenEndWithoutTheHostsExitHandlers) {
    ExitMark = (fs::temp_directory_path() / (name_ + ".exit")).string();
    fs::remove(ExitMark);
    std::atexit([] { std::ofstream(ExitMark) << "the host's exit handler ran"; });
    host().Register();
    ASSERT_TRUE(Connect());
    const char* const twice = "fork without a block would run the rest of the host process twice";
    for (const char* code :
         {"fork", "Process.fork", "Process._fork", "IO.popen('-')", "open('|-')", "IO.popen('-', 'r+')"}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(Eval(code));
        EXPECT_EQ(twice, LastError());
    }
    EXPECT_TRUE(
        Eval("at_exit { puts \"child's at_exit\" unless $$ == Process.ppid }\n"
             "pid = fork { puts 'child' }\nProcess.wait(pid)\n"
             "pid = fork { exit 3 }\nProcess.wait(pid)\n"
             "[$?.exitstatus, IO.popen('-') { |f| f ? f.read : print('piped') }].join(' ')"))
        << LastError();
    EXPECT_EQ("3 piped", Var("[res]"));
    EXPECT_EQ("child\r\nchild's at_exit\r\nchild's at_exit\r\n", Var("[out]"));
    EXPECT_FALSE(fs::exists(ExitMark));
}

#endif

}  // namespace
}  // namespace zortest
