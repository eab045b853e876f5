// The plug-in end to end, through its exported entry points, loaded as a host loads it.
//
// Every test runs in a process of its own (CTest runs them one by one), so each meets the
// plug-in freshly loaded. Each process loads a copy of the plug-in file of its own, so that
// the settings file named after it is the test's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/HostSystem.h"
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <csignal>
#include "host/TestHost.h"
#include "plugin/zorRubyPlugIn.h"

namespace fs = std::filesystem;
using zorhost::RegisteredAction;
using zorhost::TestHost;

namespace {

const std::string CompanionA = ZOR_COMPANION_A;
const std::string CompanionB = ZOR_COMPANION_B;
const std::string Chatter = ZOR_CHATTER;

#if defined(_WIN32)
constexpr const char* LibrarySuffix = ".dll";
// Texts are in the system's code page, Windows-1252.
constexpr const char* NotAnIntegerTail = "' ist kein g\xFCltiger Integerwert";
#else
constexpr const char* LibrarySuffix = ".so";
constexpr const char* NotAnIntegerTail = "' ist kein g\xC3\xBCltiger Integerwert";
#endif

class PlugIn : public testing::Test {
protected:
    // Each test process has a copy of the plug-in of its own, with a settings file of its own,
    // in a folder of the build that also holds the runtime folder a Windows plug-in needs.
    static void SetUpTestSuite() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        name_ = "zorRuby-" + std::to_string(stamp);
        fs::copy_file(ZOR_PLUGIN_FILE, PlugInPath(), fs::copy_options::overwrite_existing);
        host_ = new TestHost(PlugInPath());
    }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
        std::error_code ignored;
        fs::remove(PlugInPath(), ignored);
        fs::remove(SettingsPath(), ignored);
    }
    void SetUp() override { fs::remove(SettingsPath()); }

    TestHost& host() { return *host_; }
    static std::string PlugInPath() { return (fs::path(ZOR_PLUGIN_COPIES) / (name_ + ".nbr")).string(); }
    static fs::path SettingsPath() { return fs::path(ZOR_PLUGIN_COPIES) / (name_ + ".ini"); }
    static void WriteSettings(const std::string& text) {
        std::ofstream(SettingsPath(), std::ios::binary) << text;
    }

    bool Connect() { return host().Exec(ZORRUBY_ACTION_CONNECT, {"status"}); }
    bool Eval(const char* source) { return host().Exec(ZORRUBY_ACTION_EVAL, {source, "out", "res"}); }
    std::string Var(const std::string& name) { return host().Variable(name); }
    std::string LastError() { return host().LastError(); }

    static std::string name_;
    static TestHost* host_;
};

std::string PlugIn::name_;
TestHost* PlugIn::host_ = nullptr;

void ExpectRegistration(const std::vector<RegisteredAction>& got, const std::string& group1,
                        const std::string& group2, const std::string (&descriptions)[3]) {
    ASSERT_EQ(5u, got.size());
    const RegisteredAction expected[] = {
        {0, group1, "", {0}, 0, 0},
        {ZORRUBY_ACTION_CONNECT, "zorRubyConnect", descriptions[0], {6}, 0, 1},
        {ZORRUBY_ACTION_EVAL, "zorRubyEval", descriptions[1], {1, 6, 6}, 2, 3},
        {0, group2, "", {0}, 0, 0},
        {ZORRUBY_ACTION_SKETCHUP_CALL, "zorRubySketchupCall", descriptions[2], {1, 1, 1, 6}, 3, 4},
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE("registration " + std::to_string(i + 1));
        EXPECT_EQ(expected[i].id, got[i].id);
        EXPECT_EQ(expected[i].name, got[i].name);
        EXPECT_EQ(expected[i].hint, got[i].hint);
        EXPECT_EQ(expected[i].kinds, got[i].kinds);
        EXPECT_EQ(expected[i].highest, got[i].highest);
        EXPECT_EQ(expected[i].count, got[i].count);
    }
}

const std::string DefaultDescriptions[3] = {
    "Connect to the ruby-interpreter-DLL.",
    "Call a ruby-function and get a console-output and a return-string.",
    "Call a function in the ModelGate-DLL and return a string value.",
};

TEST_F(PlugIn, WithoutSettingsFileItShowsItsDefaults) {
    std::string title = "old title", author, hint = "old hint";
    host().Init(title, author, hint);
    EXPECT_EQ("zorRuby 1.03", title);
    EXPECT_EQ("T.R.Velmont", author);
    EXPECT_EQ("Plugin for interfacing msvcrt-ruby18.dll from neobook", hint);
    host().Register();
    ExpectRegistration(host().registered, "Ruby-Calling", "Sketchup-Calling", DefaultDescriptions);
}

TEST_F(PlugIn, AnEmptySettingsFileGivesTheDefaultsWithTheVersionClause) {
    WriteSettings("");
    std::string title, author, hint;
    host().Init(title, author, hint);
    EXPECT_EQ("Plugin for interfacing msvcrt-ruby18.dll >= 8.0.15 from neobook", hint);
    host().Register();
    ExpectRegistration(host().registered, "Ruby-Calling", "Sketchup-Calling", DefaultDescriptions);
}

TEST_F(PlugIn, TheSettingsFileReplacesTheTextsTheHostShows) {
    const std::string longValue(3000, 'x');
    WriteSettings(
        "; settings\r\n"
        "[pluginheader]\r\n"
        "  PlugInHint =  \"two|lines\"  \r\n"
        "[GroupDescription]\n"
        "1=Ruby|Group\n"
        "2='Quoted'\n"
        "[CommandDescription]\n"
        "zorrubyconnect=Connect||now\n"
        "zorRubyEval=" +
        longValue +
        "\n"
        "zorRubyEval=second entry is ignored\n"
        ";zorRubySketchupCall=commented out\n");
    std::string title, author, hint;
    host().Init(title, author, hint);
    EXPECT_EQ("two\r\nlines", hint);
    host().Register();
    const std::string descriptions[3] = {"Connect\r\n\r\nnow", std::string(2047, 'x'),
                                         DefaultDescriptions[2]};
    ExpectRegistration(host().registered, "Ruby|Group", "Quoted", descriptions);

    // A second registration reads the file as it is then and registers all five again.
    WriteSettings("[GroupDescription]\n1=Changed\n");
    host().Register();
    ASSERT_EQ(10u, host().registered.size());
    const std::vector<RegisteredAction> second(host().registered.begin() + 5, host().registered.end());
    ExpectRegistration(second, "Changed", "Sketchup-Calling", DefaultDescriptions);
}

TEST_F(PlugIn, UnknownActionsAndEntriesBeforeRegistrationWriteNothing) {
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_CONNECT, {"status"}));
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_EVAL, {"1+1", "out", "res"}));
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "x", "res"}));
    EXPECT_FALSE(host().CmdExec("2", "1+1", "out", "res"));
    host().Message(1);
    EXPECT_EQ(0, host().setVariableCalls);

    host().Register();
    EXPECT_FALSE(host().Exec(0, {"status"}));
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL + 1, {"status"}));
    EXPECT_FALSE(host().Exec(-1, {}));
    host().Message(0);
    host().Message(2);
    EXPECT_EQ(0, host().setVariableCalls);
}

TEST_F(PlugIn, ConnectOnceThenConnectedBefore) {
    host().Register();
    host().variables[ZORRUBY_LAST_ERROR_VARIABLE] = "earlier";
    EXPECT_TRUE(Connect());
    EXPECT_EQ("Ruby interpreter connected!", Var("[status]"));
    EXPECT_EQ("earlier", LastError());
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_CONNECT, {"again"}));
    EXPECT_EQ("Ruby interpreter was connected before!", LastError());
    EXPECT_EQ("Ruby interpreter was connected before!", Var("[again]"));
}

TEST_F(PlugIn, EvaluateBeforeConnectOnlyReportsIt) {
    host().Register();
    EXPECT_FALSE(Eval("1+1"));
    EXPECT_EQ("Ruby interpreter is not connected!", LastError());
    EXPECT_EQ(1, host().setVariableCalls);
}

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
        {"puts 'kept'; raise 'boom'", false, "boom", "kept\r\n", "boom"},
        {"print 'done'; exit", true, "", "done\r\n", ""},
        {"puts 'failing'; exit 2", false, "exit", "failing\r\n", "exit"},
        {"1 +* 2", false, "", "", ""},  // a syntax error: checked by prefix below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        host().variables.erase(ZORRUBY_LAST_ERROR_VARIABLE);
        EXPECT_EQ(c.answer, Eval(c.source));
        if (std::string(c.source) == "1 +* 2") {
            EXPECT_NE(std::string::npos, LastError().find("syntax error, "));
            EXPECT_EQ(LastError(), Var("[res]"));
        } else {
            EXPECT_EQ(c.result, Var("[res]"));
            EXPECT_EQ(c.lastError, LastError());
        }
        EXPECT_EQ(c.console, Var("[out]"));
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

TEST_F(PlugIn, TheLibraryCallRunsInTheLibrarysFolderAndRestoresTheCurrentOne) {
    host().Register();
    const std::string before = fs::current_path().string();
    EXPECT_TRUE(
        host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "WorkingDirectory", "", "dir"}));
    EXPECT_EQ(fs::path(CompanionA).parent_path().string(), Var("[dir]"));
    EXPECT_EQ(before, fs::current_path().string());

    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "hello", "echo"}));
    EXPECT_EQ("a:hello", Var("[echo]"));
    // Another path loads that library.
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionB.c_str(), "Echo", "", "echo"}));
    EXPECT_EQ("b:", Var("[echo]"));
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", nullptr, "echo"}));
    EXPECT_EQ("a:", Var("[echo]"));
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Nothing", "", "nothing"}));
    EXPECT_EQ("", Var("[nothing]"));
}

TEST_F(PlugIn, ALibraryCallThatCannotRunAnswersFalseAndSaysWhy) {
    host().Register();
    const std::string before = fs::current_path().string();
    const std::string missing =
        (fs::path(CompanionA).parent_path() / (std::string("missing") + LibrarySuffix)).string();
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {missing.c_str(), "Echo", "x", "res"}));
    EXPECT_EQ(0u, LastError().find("The library \"" + missing + "\" cannot be loaded: ")) << LastError();
    EXPECT_NE(std::string::npos, LastError().find(std::string("missing") + LibrarySuffix));
    EXPECT_EQ(before, fs::current_path().string());

    EXPECT_FALSE(
        host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "NoSuchFunction", "x", "res"}));
    EXPECT_EQ("The library \"" + CompanionA + "\" exports no function \"NoSuchFunction\"", LastError());
    EXPECT_EQ(before, fs::current_path().string());
    EXPECT_EQ("", Var("[res]"));
}

TEST_F(PlugIn, ACompanionCanReachBackIntoTheHostAndRunANestedEvaluation) {
    host().Register();
    ASSERT_TRUE(Connect());
    std::string nestedDirectory;
    host().playScript = [&](TestHost& h, const std::string& script) {
        nestedDirectory = fs::current_path().string();
        h.Exec(ZORRUBY_ACTION_EVAL, {script.c_str(), "nestedOut", "nested"});
    };
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL,
                            {CompanionA.c_str(), "CallBack", "puts 'inner'; 6*7", "res"}));
    EXPECT_EQ("Done,Done,42", Var("[res]"));
    EXPECT_EQ("set by a", Var("[fromCompanion]"));
    EXPECT_EQ("inner\r\n", Var("[nestedOut]"));
    EXPECT_EQ(fs::path(CompanionA).parent_path().string(), nestedDirectory);
    ASSERT_EQ(1u, host().scripts.size());

    EXPECT_TRUE(Eval("puts 'outer'; 1+1"));
    EXPECT_EQ("2", Var("[res]"));
    EXPECT_EQ("outer\r\n", Var("[out]"));
}

// The console is a complete stream, and the host process is out of the program's reach.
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
        {"exec 'true'", false, "", "exec would replace the host process"},
        {"fork", false, "", nullptr},
        {"$stdout.close; begin; $stdout = Object.new; rescue TypeError; 2; end", true, "", "2"},
        {"puts 'the streams are back'; $stdout.closed?", true, "the streams are back\r\n", "False"},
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
    const Inner expected[] = {{true, "inner\r\n", "42"},
                              {false, "failing\r\n", "inner failure"},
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

TEST_F(PlugIn, MessageOnePublishesThePathAndForgetsLoadedLibraries) {
    host().Register();
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "1", "res"}));
    host().Message(1);
    EXPECT_EQ(PlugInPath(), Var(ZORRUBY_PATH_VARIABLE));
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "2", "res"}));
    EXPECT_EQ("a:2", Var("[res]"));
}

TEST_F(PlugIn, TheCompanionExportsPassNamesUnchangedAndAnswerFreshBlocks) {
    host().Register();
    using SetVar = char*(ZORRUBY_STDCALL*)(const char*, const char*);
    using GetVar = char*(ZORRUBY_STDCALL*)(const char*);
    const auto set = reinterpret_cast<SetVar>(host().Entry("neobookSetVar"));
    const auto get = reinterpret_cast<GetVar>(host().Entry("neobookGetVar"));
    char* first = set("Total", "12");
    char* second = set("Total", "13");
    ASSERT_NE(first, second);
    EXPECT_STREQ("Done", first);
    EXPECT_STREQ("Done", second);
    zorhost::FreeHostString(first);
    zorhost::FreeHostString(second);
    EXPECT_EQ("13", Var("Total"));
    char* value = get("Total");
    EXPECT_STREQ("13", value);
    zorhost::FreeHostString(value);
    char* missing = get(nullptr);
    EXPECT_STREQ("", missing);
    zorhost::FreeHostString(missing);
}

#if defined(__i386__) || defined(__x86_64__)
// The floating-point environment as a host sees it: the x87 control word and the exception
// flags pending in its status word, and MXCSR.
struct HostFloat {
    uint16_t x87 = 0;
    uint32_t sse = 0;
    uint16_t x87Flags = 0;
    bool operator==(const HostFloat&) const = default;
};

HostFloat ReadHostFloat() {
    HostFloat now;
    asm volatile("fnstcw %0" : "=m"(now.x87));
    asm volatile("fnstsw %0" : "=m"(now.x87Flags));
    asm volatile("stmxcsr %0" : "=m"(now.sse));
    now.x87Flags &= 0x3F;
    return now;
}

void SetHostFloat(uint16_t x87, uint32_t sse) {
    asm volatile("fnclex\n\tfldcw %0" : : "m"(x87));
    asm volatile("ldmxcsr %0" : : "m"(sse));
}

std::ostream& operator<<(std::ostream& out, const HostFloat& f) {
    return out << std::hex << "x87 " << f.x87 << " flags " << f.x87Flags << ", MXCSR " << f.sse << std::dec;
}

// A Delphi program's environment: invalid operations, division by zero and overflow trap.
constexpr uint16_t DelphiX87 = 0x1332;
constexpr uint32_t DelphiSse = 0x1900;

// A host that unmasks floating-point exceptions, as a Delphi program does, gets Ruby's
// infinities and NaNs as under any C host, instead of a trap in the middle of the interpreter;
// after every call and inside every callback its environment is its own, with nothing pending.
TEST_F(PlugIn, AHostThatTrapsFloatingPointErrorsGetsRubysResultsAndItsEnvironmentBack) {
    struct Restore {
        ~Restore() { SetHostFloat(0x037F, 0x1F80); }
    } restore;
    SetHostFloat(DelphiX87, DelphiSse);
    const HostFloat delphi = ReadHostFloat();
    std::vector<HostFloat> inCallbacks;
    host().inCallback = [&] { inCallbacks.push_back(ReadHostFloat()); };
    host().playScript = [](TestHost& h, const std::string& script) {
        h.Exec(ZORRUBY_ACTION_EVAL, {script.c_str(), "nestedOut", "nested"});
    };
    host().Register();
    ASSERT_TRUE(Connect()) << LastError();
    EXPECT_EQ(delphi, ReadHostFloat());

    struct Case {
        const char* source;
        const char* result;
    };
    const Case cases[] = {
        {"1e308 * 10", "INF"},
        {"1e308 + 1e308", "INF"},
        {"10.0 ** 400", "INF"},
        {"-1e308 * 10", "-INF"},
        {"1.0 / 0", "INF"},
        {"Float::INFINITY - Float::INFINITY", "NAN"},
        {"0.0 / 0", "NAN"},
        {"(Math.sqrt(-1) rescue $!.class).to_s", "Math::DomainError"},
        {"1e-320 / 1e10", "0"},
        // Through the host's callbacks, and an evaluation the host runs from one.
        {"ZorRuby['x'] = 1e308 * 10; ZorRuby.play('1e308 * 10'); ZorRuby['x'] + ZorRuby['nested']", "INFINF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_TRUE(Eval(c.source)) << LastError();
        EXPECT_EQ(c.result, Var("[res]"));
        EXPECT_EQ(delphi, ReadHostFloat());
    }
    // A companion's calls back into the host, with an evaluation nested in them.
    EXPECT_TRUE(
        host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "CallBack", "1e308 * 10", "res"}));
    EXPECT_EQ("Done,Done,INF", Var("[res]"));
    EXPECT_EQ(delphi, ReadHostFloat());

    ASSERT_FALSE(inCallbacks.empty());
    for (const HostFloat& seen : inCallbacks) EXPECT_EQ(delphi, seen);
}
#endif

TEST_F(PlugIn, TheCommandListInBothFormsBeforeAndAfterRegistration) {
    EXPECT_EQ("|1|0\r\n|2|0\r\n|3|0\r\n", host().CmdList(""));
    EXPECT_EQ("(list (list \"\"  \"1\" 0)(list \"\"  \"2\" 0)(list \"\"  \"3\" 0))", host().CmdList("LISP"));
    host().Register();
    const std::string plain = "zorRubyConnect|1|1\r\nzorRubyEval|2|3\r\nzorRubySketchupCall|3|4\r\n";
    const std::string lisp =
        "(list (list \"zorRubyConnect\"  \"1\" 1)(list \"zorRubyEval\"  \"2\" 3)(list "
        "\"zorRubySketchupCall\"  \"3\" 4))";
    EXPECT_EQ(62u, plain.size());
    EXPECT_EQ(99u, lisp.size());
    for (const char* form : {"LISP", "lisp", "Lisp"}) EXPECT_EQ(lisp, host().CmdList(form)) << form;
    for (const char* form : {"LISP ", "LIST", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(plain, host().CmdList(form)) << (form ? form : "null");
}

TEST_F(PlugIn, CommandNumbersInEveryForm) {
    host().Register();
    ASSERT_TRUE(host().CmdExec("1", "status"));
    EXPECT_EQ("Ruby interpreter connected!", Var("[status]"));
    for (const char* number : {"2", " 2", "+2", "$2", "0x2", "0X2", "x2", "X2", "  +0x02"}) {
        host().variables.erase("[res]");
        EXPECT_TRUE(host().CmdExec(number, "1+1", "out", "res")) << number;
        EXPECT_EQ("2", Var("[res]")) << number;
    }
    const int writes = host().setVariableCalls;
    for (const char* number : {"0", "4", "-1", "$FFFFFFFF"})
        EXPECT_FALSE(host().CmdExec(number, "1+1", "out", "res")) << number;
    EXPECT_EQ(writes, host().setVariableCalls);
    for (const std::string number :
         {"", "2 ", "two", "2147483648", "-2147483649", "$", "0x", "$100000000", "- 2"}) {
        EXPECT_FALSE(host().CmdExec(number.c_str(), "1+1", "out", "res")) << number;
        EXPECT_EQ("'" + number + NotAnIntegerTail, LastError());
    }
    EXPECT_TRUE(host().CmdExec("3", CompanionA.c_str(), "Echo", "via exec", "res"));
    EXPECT_EQ("a:via exec", Var("[res]"));
}

}  // namespace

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

}  // namespace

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
        {"/(a+)+$/ =~ 'a' * 40 + 'b'", ""},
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
        EXPECT_EQ(c.printed, Var("[out]"));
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
    EXPECT_TRUE(Eval("trap(ZorRuby::TimeLimitExceeded::SIGNAL, 'IGNORE') rescue $!.class.name"));
    EXPECT_EQ("ArgumentError", Var("[res]"));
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
