// The user's locale, as Windows keeps it.
#include "platform/Locale.h"

#include <windows.h>

#include <algorithm>
#include <charconv>

namespace zor {

char EnvironmentDecimalSeparator() noexcept {
    char symbol[8] = {};
    const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol, sizeof symbol);
    // The length counts the terminating zero.
    return length == 2 ? symbol[0] : '.';
}

const char* HostEncodingName() noexcept {
    static char name[16];
    if (name[0] == '\0') {
        char digits[12];
        char* end = std::to_chars(digits, digits + sizeof digits, GetACP()).ptr;
        name[0] = 'C';
        name[1] = 'P';
        std::copy(digits, end, name + 2);
    }
    return name;
}

// The interpreter takes its locale from the code pages, which are the host's already.
HostTextLocale::HostTextLocale() noexcept {}
HostTextLocale::~HostTextLocale() {}

}  // namespace zor
