// TStringList, the ordered list of text lines, and an incremental form of its split rule.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/PodBuffer.h"

namespace zor {

// The lines are kept one after another in one block, with the end of each, so that a list of
// millions of short lines costs little more than its bytes.
class TStringList {
public:
    int Count() const noexcept { return static_cast<int>(ends_.Size()); }
    std::string_view operator[](int index) const;

    void Add(std::string_view line);
    // Lengthens the last line; the list must not be empty.
    void AppendToLast(std::string_view bytes);
    void Clear() noexcept;

    // Split rule: CR LF, a lone LF and a lone CR each end one line; a break at the very end
    // adds no empty line; the first zero byte ends the text.
    void SetText(std::string_view text);
    // Join rule: every line followed by CR LF, the last one included.
    std::string Text() const;
    void Assign(const TStringList& source);

    bool operator==(const TStringList& other) const = default;

private:
    PodBuffer<char> bytes_;
    PodBuffer<size_t> ends_;
};

// A line list held as its whole text in the join rule's form (every line followed by CR LF),
// built as the bytes arrive: fed piece by piece, it holds what SetText of all the pieces and
// then Text would give, while a long capture costs its bytes once, not once per form.
class JoinedLines {
public:
    // Splits the bytes onto the text; the first zero byte ends the text for good.
    void Feed(std::string_view bytes);
    // Empties the text and keeps its block for the next one.
    void Clear() noexcept;
    // Empties the text and gives its block back.
    void Release() noexcept;

    int Count() const noexcept { return static_cast<int>(lines_); }
    // The whole text, zero-terminated; valid until the next Feed, Clear or Release.
    const char* Text() noexcept;
    std::string_view View() noexcept { return std::string_view(Text(), Size()); }
    size_t Size() const noexcept { return text_.Size() + (lineOpen_ ? 2 : 0); }
    size_t Capacity() const noexcept { return text_.Capacity(); }

private:
    // Every completed line with its CR LF, then the open line's bytes. At least three bytes
    // beyond them are always reserved, so that Text() can close the open line without
    // allocating.
    PodBuffer<char> text_;
    size_t lines_ = 0;
    bool lineOpen_ = false;  // the last line has no line break yet
    bool afterCR_ = false;   // the text ends in the CR of a line break; an LF may follow
    bool stopped_ = false;   // a zero byte was reached: the text is final
};

}  // namespace zor
