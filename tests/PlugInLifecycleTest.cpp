// The plug-in's life as a host sees it: its texts and the catalogue it registers, with and
// without a settings file, what it does before registration, the first connect, and the
// generic commands' list and numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/PlugInTestSupport.h"

namespace zortest {
namespace {

using zorhost::RegisteredAction;

#if defined(_WIN32)
// Texts are in the system's code page, Windows-1252.
constexpr const char* NotAnIntegerTail = "' ist kein g\xFCltiger Integerwert";
#else
constexpr const char* NotAnIntegerTail = "' ist kein g\xC3\xBCltiger Integerwert";
#endif

// Checks the five entries that one Register call adds, in order: group header, connect, eval,
// second group header, then library call. Headers have id 0, an empty hint, kinds {0} and zero
// counts. For actions, count is the number of parameter kinds and highest is count minus one: eval
// has {1,6,6}, so highest 2 and count 3.
void ExpectRegistration(const std::vector<RegisteredAction>& got, const std::string& group1,
                        const std::string& group2, const std::string (&descriptions)[3]) {
    // ASSERT returns only from this helper, so it never indexes past a shorter list.
    ASSERT_EQ(5u, got.size());
    const RegisteredAction expected[] = {
        {0, group1, "", {0}, 0, 0},
        {ZORRUBY_ACTION_CONNECT, "zorRubyConnect", descriptions[0], {6}, 0, 1},
        {ZORRUBY_ACTION_EVAL, "zorRubyEval", descriptions[1], {1, 6, 6}, 2, 3},
        {0, group2, "", {0}, 0, 0},
        {ZORRUBY_ACTION_SKETCHUP_CALL, "zorRubySketchupCall", descriptions[2], {1, 1, 1, 6}, 3, 4},
    };
    // A mismatch is reported with its one-based entry number, such as "registration 3".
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

// These hints are registered for any action without a CommandDescription entry; the third is also
// used in the custom-settings test, because its line there is commented out.
const std::string DefaultDescriptions[3] = {
    "Connect to the ruby-interpreter-DLL.",
    "Call a ruby-function and get a console-output and a return-string.",
    "Call a function in the ModelGate-DLL and return a string value.",
};

// Init overwrites preset texts. With no settings file at all, the hint has no version clause.
TEST_F(PlugIn, WithoutSettingsFileItShowsItsDefaults) {
    std::string title = "old title", author, hint = "old hint";
    host().Init(title, author, hint);
    EXPECT_EQ("zorRuby 1.03", title);
    EXPECT_EQ("T.R.Velmont", author);
    EXPECT_EQ("Plugin for interfacing msvcrt-ruby18.dll from neobook", hint);
    host().Register();
    ExpectRegistration(host().registered, "Ruby-Calling", "Sketchup-Calling", DefaultDescriptions);
}

// A settings file that exists but is empty adds " >= 8.0.15" to the hint.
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
    // The file mixes CRLF and LF line ends, pads keys and values with spaces, and quotes values in
    // both quote styles. It spells one key in lower case, repeats another, and comments out a
    // third.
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
    // In the header hint, "|" becomes CRLF and the surrounding quotes and padding are dropped.
    EXPECT_EQ("two\r\nlines", hint);
    host().Register();
    // "||" gives two line breaks. The 3000-character value is cut to 2047 characters, and the
    // first of the duplicate keys wins. Group names keep their "|" but lose their single quotes.
    const std::string descriptions[3] = {"Connect\r\n\r\nnow", std::string(2047, 'x'),
                                         DefaultDescriptions[2]};
    ExpectRegistration(host().registered, "Ruby|Group", "Quoted", descriptions);

    // A second registration reads the file as it is then and registers all five again.
    WriteSettings("[GroupDescription]\n1=Changed\n");
    // Register appends to the host's list, so it grows from 5 to 10. Entries missing from the new
    // file fall back to their defaults.
    host().Register();
    ASSERT_EQ(10u, host().registered.size());
    const std::vector<RegisteredAction> second(host().registered.begin() + 5, host().registered.end());
    ExpectRegistration(second, "Changed", "Sketchup-Calling", DefaultDescriptions);
}

// Before Register, every Exec, CmdExec and Message call is ignored without writing a host
// variable. After it, ids 0, one past the last action and -1, and messages 0 and 2, are ignored
// too.
TEST_F(PlugIn, UnknownActionsAndEntriesBeforeRegistrationWriteNothing) {
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_CONNECT, {"status"}));
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_EVAL, {"1+1", "out", "res"}));
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "x", "res"}));
    EXPECT_FALSE(host().CmdExec("2", "1+1", "out", "res"));
    // After registration, message 1 publishes the plug-in path; here it writes nothing.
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
    // Seeded so that it shows a successful connect leaves the last-error variable untouched.
    host().variables[ZORRUBY_LAST_ERROR_VARIABLE] = "earlier";
    EXPECT_TRUE(Connect());
    EXPECT_EQ("Ruby interpreter connected!", Var("[status]"));
    EXPECT_EQ("earlier", LastError());
    // The second connect fails and writes its message both to the last error and to the named
    // variable.
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_CONNECT, {"again"}));
    EXPECT_EQ("Ruby interpreter was connected before!", LastError());
    EXPECT_EQ("Ruby interpreter was connected before!", Var("[again]"));
}

TEST_F(PlugIn, EvaluateBeforeConnectOnlyReportsIt) {
    host().Register();
    EXPECT_FALSE(Eval("1+1"));
    EXPECT_EQ("Ruby interpreter is not connected!", LastError());
    // The single write is the last error; "[out]" and "[res]" are left alone.
    EXPECT_EQ(1, host().setVariableCalls);
}

TEST_F(PlugIn, TheCommandListInBothFormsBeforeAndAfterRegistration) {
    // Before registration the names are empty, but the numbers 1 to 3 are listed, each with 0
    // parameters.
    EXPECT_EQ("|1|0\r\n|2|0\r\n|3|0\r\n", host().CmdList(""));
    EXPECT_EQ("(list (list \"\"  \"1\" 0)(list \"\"  \"2\" 0)(list \"\"  \"3\" 0))", host().CmdList("LISP"));
    host().Register();
    const std::string plain = "zorRubyConnect|1|1\r\nzorRubyEval|2|3\r\nzorRubySketchupCall|3|4\r\n";
    const std::string lisp =
        "(list (list \"zorRubyConnect\"  \"1\" 1)(list \"zorRubyEval\"  \"2\" 3)(list "
        "\"zorRubySketchupCall\"  \"3\" 4))";
    EXPECT_EQ(62u, plain.size());
    EXPECT_EQ(99u, lisp.size());
    // The LISP form is matched without regard to case but exactly: a trailing space, "LIST", an
    // empty text or null all give the plain form.
    for (const char* form : {"LISP", "lisp", "Lisp"}) EXPECT_EQ(lisp, host().CmdList(form)) << form;
    for (const char* form : {"LISP ", "LIST", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(plain, host().CmdList(form)) << (form ? form : "null");
}

TEST_F(PlugIn, CommandNumbersInEveryForm) {
    host().Register();
    ASSERT_TRUE(host().CmdExec("1", "status"));
    EXPECT_EQ("Ruby interpreter connected!", Var("[status]"));
    // Accepted forms: leading spaces, a plus sign, and the hex prefixes "$", "0x", "0X", "x" or
    // "X"; "  +0x02" combines them.
    for (const char* number : {"2", " 2", "+2", "$2", "0x2", "0X2", "x2", "X2", "  +0x02"}) {
        host().variables.erase("[res]");
        EXPECT_TRUE(host().CmdExec(number, "1+1", "out", "res")) << number;
        EXPECT_EQ("2", Var("[res]")) << number;
    }
    const int writes = host().setVariableCalls;
    // These parse as integers but name no command, so the call fails without writing any variable.
    for (const char* number : {"0", "4", "-1", "$FFFFFFFF"})
        EXPECT_FALSE(host().CmdExec(number, "1+1", "out", "res")) << number;
    EXPECT_EQ(writes, host().setVariableCalls);
    // None of these is read as a 32-bit integer: a trailing space, an empty text, a sign apart
    // from its digits, a bare prefix, or values beyond the int range.
    for (const std::string number :
         {"", "2 ", "two", "2147483648", "-2147483649", "$", "0x", "$100000000", "- 2"}) {
        EXPECT_FALSE(host().CmdExec(number.c_str(), "1+1", "out", "res")) << number;
        // The message quotes the text exactly as given, so the empty text starts with "''".
        EXPECT_EQ("'" + number + NotAnIntegerTail, LastError());
    }
    // Command 3 takes the same four parameters as the library-call action.
    EXPECT_TRUE(host().CmdExec("3", CompanionA.c_str(), "Echo", "via exec", "res"));
    EXPECT_EQ("a:via exec", Var("[res]"));
}

}  // namespace
}  // namespace zortest
