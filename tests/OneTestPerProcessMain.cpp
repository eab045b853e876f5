// main() of the test programs that load the plug-in into the process: its state lives as long
// as the process, as in a host, so every test needs a process of its own. CTest starts one
// per test; a run by hand must name one test, or it is refused with a word on how to run them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// One exact test name: no patterns, no list, no exclusions.
bool SelectsOneTest(const std::string& filter) {
    return !filter.empty() && filter.find_first_of("*?:-") == std::string::npos &&
           filter.find('.') != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !SelectsOneTest(GTEST_FLAG_GET(filter))) {
        std::fprintf(stderr,
                     "%s: each test loads the plug-in into a process of its own; run them all through "
                     "ctest (ctest --test-dir BUILD-FOLDER), or one with --gtest_filter=Suite.Name "
                     "(--gtest_list_tests lists them)\n",
                     argc > 0 ? argv[0] : "tests");
        return 2;
    }
    return RUN_ALL_TESTS();
}
