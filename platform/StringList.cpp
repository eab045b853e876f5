// The split, join and assignment rules of TStringList.
#include "platform/StringList.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace zor {

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

bool EndsLine(char c) { return c == CR || c == LF || c == '\0'; }

}  // namespace

std::string_view TStringList::operator[](int index) const {
    const size_t i = static_cast<size_t>(index);
    if (index < 0 || i >= ends_.Size()) throw std::out_of_range("TStringList index out of range");
    const size_t start = i == 0 ? 0 : ends_.Data()[i - 1];
    return std::string_view(bytes_.Data() + start, ends_.Data()[i] - start);
}

void TStringList::Add(std::string_view line) {
    const size_t before = bytes_.Size();
    bytes_.Append(line.data(), line.size());
    try {
        ends_.PushBack(bytes_.Size());
    } catch (...) {
        bytes_.Shrink(before);
        throw;
    }
}

void TStringList::AppendToLast(std::string_view bytes) {
    bytes_.Append(bytes.data(), bytes.size());
    ends_.Data()[ends_.Size() - 1] = bytes_.Size();
}

void TStringList::Clear() noexcept {
    bytes_.Clear();
    ends_.Clear();
}

void TStringList::SetText(std::string_view text) {
    Clear();
    size_t pos = 0;
    while (pos < text.size() && text[pos] != '\0') {
        size_t end = pos;
        while (end < text.size() && !EndsLine(text[end])) ++end;
        Add(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == CR) ++pos;
        if (pos < text.size() && text[pos] == LF) ++pos;
    }
}

std::string TStringList::Text() const {
    std::string text;
    text.reserve(bytes_.Size() + 2 * ends_.Size());
    size_t start = 0;
    for (size_t i = 0; i < ends_.Size(); ++i) {
        const size_t end = ends_.Data()[i];
        text.append(bytes_.Data() + start, end - start);
        text += "\r\n";
        start = end;
    }
    return text;
}

void TStringList::Assign(const TStringList& source) {
    PodBuffer<char> bytes = source.bytes_;
    PodBuffer<size_t> ends = source.ends_;
    bytes_ = std::move(bytes);
    ends_ = std::move(ends);
}

void JoinedLines::Feed(std::string_view bytes) {
    if (stopped_ || bytes.empty()) return;
    // Each byte becomes at most two (a lone CR or LF becomes CR LF), and three stay spare.
    const size_t size = text_.Size();
    if (bytes.size() > (std::numeric_limits<size_t>::max() - size - 3) / 2) throw std::bad_alloc();
    text_.Reserve(size + 2 * bytes.size() + 3);
    char* const start = text_.Data();
    char* out = start + size;
    const char* in = bytes.data();
    const char* const end = in + bytes.size();
    if (afterCR_) {
        afterCR_ = false;
        if (*in == LF) ++in;
    }
    while (in < end) {
        const char* run = in;
        while (in < end && !EndsLine(*in)) ++in;
        std::memcpy(out, run, static_cast<size_t>(in - run));
        out += in - run;
        if (in == end) {
            if (in > run && !lineOpen_) {
                lineOpen_ = true;
                ++lines_;
            }
            break;
        }
        if (*in == '\0') {
            // The line it ends, if any, is the last; Text() closes it.
            if (in > run && !lineOpen_) {
                lineOpen_ = true;
                ++lines_;
            }
            stopped_ = true;
            break;
        }
        if (!lineOpen_) ++lines_;
        lineOpen_ = false;
        *out++ = CR;
        *out++ = LF;
        if (*in++ == CR) {
            if (in == end)
                afterCR_ = true;
            else if (*in == LF)
                ++in;
        }
    }
    text_.Resize(static_cast<size_t>(out - start));
}

void JoinedLines::Clear() noexcept {
    text_.Clear();
    lines_ = 0;
    lineOpen_ = afterCR_ = stopped_ = false;
}

void JoinedLines::Release() noexcept {
    Clear();
    text_ = PodBuffer<char>();
}

const char* JoinedLines::Text() noexcept {
    if (text_.Capacity() == 0) return "";
    char* end = text_.Data() + text_.Size();
    if (lineOpen_) {
        *end++ = CR;
        *end++ = LF;
    }
    *end = '\0';
    return text_.Data();
}

}  // namespace zor
