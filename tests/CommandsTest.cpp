// The command list's copy into a caller's buffer of fixed size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/Commands.h"

using namespace zor;

namespace {

TEST(CommandList, TheCopyNeverPassesTheBufferAndSaysWhenItCut) {
    // Each case gives the list, the size passed, whether the whole list fit, and the text the
    // buffer must then hold.
    struct Case {
        std::string list;
        size_t size;
        bool whole;
        std::string copied;
    };
    const Case cases[] = {
        {"abc", 4, true, "abc"}, {"abc", 10, true, "abc"}, {"abcd", 4, false, "abc"},
        {"abc", 1, false, ""},   {"", 1, true, ""},
    };
    // A list fits when its length plus the terminator is at most the size. "abc" fits in 4, "abcd"
    // is cut to "abc", and a size of 1 holds only the terminator.
    for (const auto& c : cases) {
        char buffer[16];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(c.whole, CopyCommandList(c.list, buffer, c.size)) << c.list << " in " << c.size;
        EXPECT_EQ(c.copied, std::string(buffer)) << c.list << " in " << c.size;
        // Bytes past the stated size must keep their fill, so the copy is shown never to write
        // beyond it.
        for (size_t i = c.size; i < sizeof buffer; ++i)
            EXPECT_EQ('X', buffer[i]) << c.list << " in " << c.size;
    }
    char untouched = 'X';
    // A size of zero writes nothing, not even a terminator, and reports a cut.
    EXPECT_FALSE(CopyCommandList("abc", &untouched, 0));
    EXPECT_EQ('X', untouched);
}

}  // namespace
