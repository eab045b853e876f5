// The fixture of the plug-in's end-to-end tests: the plug-in through its exported entry points,
// loaded as a host loads it.
//
// Every test runs in a process of its own (CTest runs them one by one), so each meets the
// plug-in freshly loaded. Each process loads a copy of the plug-in file of its own, so that
// the settings file named after it is the test's.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "host/TestHost.h"
#include "plugin/zorRubyPlugIn.h"

namespace zortest {

namespace fs = std::filesystem;
using zorhost::TestHost;

// Two copies of one companion library in two folders, and a program that writes to its
// standard output and error.
inline const std::string CompanionA = ZOR_COMPANION_A;
inline const std::string CompanionB = ZOR_COMPANION_B;
inline const std::string Chatter = ZOR_CHATTER;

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

    static inline std::string name_;
    static inline TestHost* host_ = nullptr;
};

}  // namespace zortest
