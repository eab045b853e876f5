// Helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/StringList.h"

// Expects `statement` to throw `type` (derived from zor::Exception) with exactly `message`.
#define EXPECT_THROW_MSG(statement, type, message)                           \
    do {                                                                     \
        try {                                                                \
            statement;                                                       \
            ADD_FAILURE() << "no " #type " thrown by " #statement;           \
        } catch (const type& error_) {                                       \
            EXPECT_EQ(std::string(message), error_.Message()) << #statement; \
        }                                                                    \
    } while (0)

namespace zortest {

// Copies each line in order into a vector so that gtest can compare and print lists.
inline std::vector<std::string> Lines(const zor::TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) lines.emplace_back(list[i]);
    return lines;
}

// Gets a JoinedLines' lines by splitting its View() with SetText, so its CR LF endings act as line
// breaks again and "a\r\nb\r\n" gives {"a", "b"}.
inline std::vector<std::string> Lines(zor::JoinedLines& joined) {
    zor::TStringList list;
    list.SetText(joined.View());
    return Lines(list);
}

}  // namespace zortest
