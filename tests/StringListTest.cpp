// The split, join and assignment rules of the line list, and the joined lines built as bytes arrive.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/StringList.h"
#include "tests/TestSupport.h"

using zor::JoinedLines;
using zor::TStringList;
using namespace std::string_literals;

using zortest::Lines;

namespace {

struct SplitCase {
    std::string text;
    std::vector<std::string> lines;
};

TEST(StringList, SplitRuleEndsLinesAtCrLfLoneLfAndLoneCrAndStopsAtZero) {
    // Shows that CR LF is one ending while LF CR and CR CR are two, a final ending adds no empty
    // line, and a zero byte ends the text, keeping only complete text before it.
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"\r", {""}},
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"x\r\ny\rz\n", {"x", "y", "z"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"a\0b"s, {"a"}},
        {"\0b"s, {}},
        {"a\n\0b\n"s, {"a"}},
        {"a\r\0"s, {"a"}},
    };
    for (const auto& c : cases) {
        TStringList list;
        // A stale line checks that SetText replaces the list instead of appending.
        list.Add("stale");
        list.SetText(c.text);
        EXPECT_EQ(c.lines, Lines(list)) << "text of " << c.text.size() << " bytes: " << c.text;
    }
}

TEST(StringList, JoinRuleEndsEveryLineWithCrLf) {
    TStringList list;
    EXPECT_EQ("", list.Text());
    list.Add("a");
    list.Add("");
    list.Add("b\0c"s);
    // Text keeps a zero byte inside a line, although SetText would stop at it.
    EXPECT_EQ("a\r\n\r\nb\0c\r\n"s, list.Text());
}

TEST(StringList, AssignCopiesTheSourceLines) {
    TStringList source;
    source.Add("one");
    source.Add("two");
    TStringList target;
    target.Add("old");
    target.Assign(source);
    EXPECT_EQ(Lines(source), Lines(target));
    source.Add("three");
    EXPECT_EQ(2, target.Count());
    // Assigning a list to itself keeps its two lines.
    target.Assign(target);
    EXPECT_EQ(2, target.Count());
}

// After every piece, the joined text must equal the split of everything so far, joined again.
TEST(JoinedLines, AgreesWithTheWholeTextSplitAndJoinedAfterEveryPiece) {
    // A fixed seed makes a failing run and piece reproducible from the reported numbers.
    std::mt19937 random(20261211);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', '\0'};
    for (int run = 0; run < 3000; ++run) {
        JoinedLines joined;
        std::string whole;
        const int pieces = static_cast<int>(random() % 12);
        for (int p = 0; p < pieces; ++p) {
            std::string piece;
            const int length = static_cast<int>(random() % 6);
            for (int i = 0; i < length; ++i) {
                // Zero bytes are rarer so that most runs go on past the first few pieces.
                const unsigned pick = random() % (run % 2 ? sizeof alphabet : sizeof alphabet - 1);
                piece.push_back(alphabet[pick]);
            }
            whole += piece;
            joined.Feed(piece);
            TStringList naive;
            naive.SetText(whole);
            ASSERT_EQ(naive.Text(), joined.View()) << "run " << run << ", piece " << p;
            ASSERT_EQ(naive.Count(), joined.Count()) << "run " << run << ", piece " << p;
            // Checks that Text holds no zero byte before Size and ends at Size.
            ASSERT_EQ(joined.Size(), std::strlen(joined.Text()));
        }
    }
}

TEST(JoinedLines, ClearAndReleaseStartAFreshText) {
    JoinedLines joined;
    EXPECT_STREQ("", joined.Text());
    joined.Feed("a\r");
    // Clear drops the pending "a\r", so the following "\n" starts a fresh empty line: "\r\nb\r\n".
    joined.Clear();
    joined.Feed("\nb");
    EXPECT_EQ("\r\nb\r\n", joined.View());
    joined.Feed("\0"s);
    // After a zero byte the text is closed and later pieces are ignored.
    joined.Feed("lost");
    EXPECT_EQ("\r\nb\r\n", joined.View());
    joined.Release();
    EXPECT_EQ(0u, joined.Capacity());
    EXPECT_STREQ("", joined.Text());
    // Release also lifts that closing, since "c" is accepted afterwards.
    joined.Feed("c");
    EXPECT_STREQ("c\r\n", joined.Text());
    EXPECT_EQ(1, joined.Count());
}

}  // namespace
