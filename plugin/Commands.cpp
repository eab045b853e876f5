// The command list in its two forms, and the reading of command numbers.
#include "plugin/Commands.h"

#include <cstring>
#include <limits>
#include <string_view>

#include "platform/LibraryTexts.h"
#include "plugin/ActionTable.h"
#include "plugin/Catalogue.h"
#include "plugin/PlugInUtils.h"

namespace zor {

bool IsLispForm(const std::string& form) {
    // "lisp" and "LiSp" pass; " LISP" and "LISPS" fail. Only ASCII a to z is raised to capitals.
    if (form.size() != 4) return false;
    const char* lisp = "LISP";
    for (size_t i = 0; i < 4; ++i) {
        const char c = form[i] >= 'a' && form[i] <= 'z' ? static_cast<char>(form[i] - 'a' + 'A') : form[i];
        if (c != lisp[i]) return false;
    }
    return true;
}

namespace {

// A non-negative number's decimal digits, at compile time as at run time.
class Decimal {
public:
    constexpr explicit Decimal(int32_t number) {
        char reversed[10] = {};
        // The do loop writes "0" for zero; 42 is stored as "24" and then reversed. Ten places hold
        // any int32_t up to 2147483647.
        do {
            reversed[size_++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        for (size_t i = 0; i < size_; ++i) digits_[i] = reversed[size_ - 1 - i];
    }
    constexpr operator std::string_view() const { return {digits_, size_}; }

private:
    char digits_[10] = {};
    size_t size_ = 0;
};

// The command list in pieces, handed to `write`: one entry per action of the table, with the
// name and the parameter count that `nameOf` and `countOf` give for its ID. The run-time list
// and its length at compile time both come from here.
template <class Write, class NameOf, class CountOf>
constexpr void WriteCommandList(bool lisp, Write write, NameOf nameOf, CountOf countOf) {
    const auto pieces = [&](auto... texts) { (write(std::string_view(texts)), ...); };
    if (lisp) write("(list ");
    for (const ActionEntry& action : ActionTable) {
        const std::string_view name = nameOf(action.id);
        const Decimal number(action.id);
        const Decimal count(countOf(action.id));
        if (lisp)
            pieces("(list \"", name, "\"  \"", number, "\" ", count, ")");
        else
            pieces(name, "|", number, "|", count, "\r\n");
    }
    if (lisp) write(")");
}

// The list's length once the catalogue is registered, with the table's names and counts.
constexpr size_t RegisteredCommandListLength(bool lisp) {
    size_t length = 0;
    // The same writer only counts here. It uses the table's names and counts, which are the
    // catalogue's once RegisterCatalogue has copied them.
    WriteCommandList(
        lisp, [&](std::string_view piece) { length += piece.size(); },
        [](int32_t id) { return std::string_view(FindAction(id)->name); },
        [](int32_t id) { return int32_t{FindAction(id)->count}; });
    return length;
}

// The length must be strictly less than the buffer, which leaves one byte for the terminating
// zero.
static_assert(RegisteredCommandListLength(true) < ZORRUBY_CMDLIST_BUFFER &&
                  RegisteredCommandListLength(false) < ZORRUBY_CMDLIST_BUFFER,
              "the command list fits the caller's buffer with its terminating zero, in both forms");

}  // namespace

std::string CommandList(bool lisp) {
    const TActionCatalogue& catalogue = ActionCatalogue();
    std::string text;
    WriteCommandList(
        lisp, [&](std::string_view piece) { text += piece; },
        [&](int32_t id) { return std::string_view(catalogue.ActionNames[id]); },
        [&](int32_t id) { return catalogue.ParamCounts[id]; });
    return text;
}

bool CopyCommandList(const std::string& list, char* buffer, size_t size) {
    if (size == 0) return false;
    // A 10-character list with size 10 copies 9 bytes and answers false; with size 11 it copies
    // all 10 and answers true.
    const size_t count = list.size() < size ? list.size() : size - 1;
    std::memcpy(buffer, list.data(), count);
    buffer[count] = '\0';
    return count == list.size();
}

bool ReadCommandNumber(const std::string& text, int32_t& number) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // The sign comes before any hex prefix: "-$10" reads as -16.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    unsigned base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // No digits after the blanks, sign or prefix, as in "", "-" or "$", is no number.
    if (i == text.size()) return false;
    // Decimal numbers must fit the signed range; hexadecimal ones the 32 bits, read as signed.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
        // Checked after every digit, so value never exceeds limit*16+15 and the 64 bits never
        // overflow.
        if (value > limit) return false;
    }
    // Negated in 64 bits, then cut to 32: "-5" gives 0xFFFFFFFB, which is -5, and "-$FFFFFFFF"
    // gives 1.
    const uint32_t bits = static_cast<uint32_t>(negative ? (~value + 1) : value);
    number = static_cast<int32_t>(bits);
    return true;
}

std::string NotAnIntegerMessage(const std::string& text) { return texts::NotAValidInteger(text); }

bool RunCommand(int32_t number, const std::string& a3, const std::string& a4, const std::string& a5,
                const std::string& a6) {
    const ActionEntry* action = FindAction(number);
    // IDs outside 1 to ActionCount, 0 and negatives included, answer false without writing
    // "[LastError]".
    if (action == nullptr) return false;
    const ActionArguments arguments = {a3, a4, a5, a6};
    return action->handler(arguments);
}

bool ExecCommand(const std::string& numberText, const std::string& a3, const std::string& a4,
                 const std::string& a5, const std::string& a6) {
    int32_t number = 0;
    if (!ReadCommandNumber(numberText, number)) {
        // Only a text that is no integer is reported here; an unknown number is left to
        // RunCommand.
        SetHostVariable(LastErrorName, NotAnIntegerMessage(numberText));
        return false;
    }
    return RunCommand(number, a3, a4, a5, a6);
}

}  // namespace zor
