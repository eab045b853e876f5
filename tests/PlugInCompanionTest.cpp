// The library call and the companion libraries' exports: loading, the current folder, calls
// back into the host, and message 1.
#include <gtest/gtest.h>

#include <string>

#include "host/HostSystem.h"
#include "tests/PlugInTestSupport.h"

namespace zortest {
namespace {

#if defined(_WIN32)
// Used to build the name of a library that does not exist, next to the companion, for the
// load-failure test.
constexpr const char* LibrarySuffix = ".dll";
#else
constexpr const char* LibrarySuffix = ".so";
#endif

// The WorkingDirectory export reports the current folder it sees, which must be the library's own
// folder; afterwards the host's folder is current again.
TEST_F(PlugIn, TheLibraryCallRunsInTheLibrarysFolderAndRestoresTheCurrentOne) {
    host().Register();
    const std::string before = fs::current_path().string();
    EXPECT_TRUE(
        host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "WorkingDirectory", "", "dir"}));
    // The answer reaches the host through the variable named by the call's fourth argument, here
    // "[dir]".
    EXPECT_EQ(fs::path(CompanionA).parent_path().string(), Var("[dir]"));
    EXPECT_EQ(before, fs::current_path().string());

    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "hello", "echo"}));
    EXPECT_EQ("a:hello", Var("[echo]"));
    // Another path loads that library.
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionB.c_str(), "Echo", "", "echo"}));
    EXPECT_EQ("b:", Var("[echo]"));
    // A null argument is passed on as an empty one, so the answer is "a:" just as for "".
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", nullptr, "echo"}));
    EXPECT_EQ("a:", Var("[echo]"));
    // An export that answers nothing leaves the variable empty.
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Nothing", "", "nothing"}));
    EXPECT_EQ("", Var("[nothing]"));
}

TEST_F(PlugIn, ALibraryCallThatCannotRunAnswersFalseAndSaysWhy) {
    host().Register();
    const std::string before = fs::current_path().string();
    const std::string missing =
        (fs::path(CompanionA).parent_path() / (std::string("missing") + LibrarySuffix)).string();
    EXPECT_FALSE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {missing.c_str(), "Echo", "x", "res"}));
    // The message must begin with this prefix; the rest comes from the system loader and is only
    // required to name the missing file.
    EXPECT_EQ(0u, LastError().find("The library \"" + missing + "\" cannot be loaded: ")) << LastError();
    EXPECT_NE(std::string::npos, LastError().find(std::string("missing") + LibrarySuffix));
    EXPECT_EQ(before, fs::current_path().string());

    EXPECT_FALSE(
        host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "NoSuchFunction", "x", "res"}));
    // A library that loads but lacks the export gets a message of its own, and the current folder
    // is restored in this case too.
    EXPECT_EQ("The library \"" + CompanionA + "\" exports no function \"NoSuchFunction\"", LastError());
    EXPECT_EQ(before, fs::current_path().string());
    // No failed call writes the result variable.
    EXPECT_EQ("", Var("[res]"));
}

TEST_F(PlugIn, ACompanionCanReachBackIntoTheHostAndRunANestedEvaluation) {
    host().Register();
    ASSERT_TRUE(Connect());
    std::string nestedDirectory;
    // Records the current folder while the host plays the script the companion sends it, and
    // evaluates that script as a nested evaluation.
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
    // The companion's callback plays exactly one script.
    ASSERT_EQ(1u, host().scripts.size());

    // The outer plug-in still evaluates normally after the nested evaluation.
    EXPECT_TRUE(Eval("puts 'outer'; 1+1"));
    EXPECT_EQ("2", Var("[res]"));
    EXPECT_EQ("outer\r\n", Var("[out]"));
}

TEST_F(PlugIn, MessageOnePublishesThePathAndForgetsLoadedLibraries) {
    host().Register();
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "1", "res"}));
    // Message 1 publishes the plug-in's path in ZORRUBY_PATH_VARIABLE and forgets the libraries
    // loaded so far; the next call loads the companion again and still works.
    host().Message(1);
    EXPECT_EQ(PlugInPath(), Var(ZORRUBY_PATH_VARIABLE));
    EXPECT_TRUE(host().Exec(ZORRUBY_ACTION_SKETCHUP_CALL, {CompanionA.c_str(), "Echo", "2", "res"}));
    EXPECT_EQ("a:2", Var("[res]"));
}

TEST_F(PlugIn, TheCompanionExportsPassNamesUnchangedAndAnswerFreshBlocks) {
    host().Register();
    using SetVar = char*(ZORRUBY_STDCALL*)(const char*, const char*);
    using GetVar = char*(ZORRUBY_STDCALL*)(const char*);
    // The exports are looked up by name and called directly, as a companion would call them.
    const auto set = reinterpret_cast<SetVar>(host().Entry("neobookSetVar"));
    const auto get = reinterpret_cast<GetVar>(host().Entry("neobookGetVar"));
    char* first = set("Total", "12");
    char* second = set("Total", "13");
    // Each call answers a block of its own, so two equal answers have different addresses, and
    // each is freed separately with FreeHostString.
    ASSERT_NE(first, second);
    EXPECT_STREQ("Done", first);
    EXPECT_STREQ("Done", second);
    zorhost::FreeHostString(first);
    zorhost::FreeHostString(second);
    // The name "Total" reaches the host unchanged, without the brackets that result variables
    // carry.
    EXPECT_EQ("13", Var("Total"));
    char* value = get("Total");
    EXPECT_STREQ("13", value);
    zorhost::FreeHostString(value);
    // A null name answers an empty text, not a null pointer.
    char* missing = get(nullptr);
    EXPECT_STREQ("", missing);
    zorhost::FreeHostString(missing);
}

}  // namespace
}  // namespace zortest
