// The environment's numeric locale, opened as a locale object of its own.
#include "platform/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace zor {

char EnvironmentDecimalSeparator() noexcept {
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (numeric == static_cast<locale_t>(0)) return '.';
    const char* symbol = nl_langinfo_l(RADIXCHAR, numeric);
    const char separator = symbol != nullptr && std::strlen(symbol) == 1 ? symbol[0] : '.';
    freelocale(numeric);
    return separator;
}

const char* HostEncodingName() noexcept { return "UTF-8"; }

namespace {

// The process's locale with a UTF-8 character type, made once.
locale_t HostCharacterLocale() noexcept {
    static const locale_t made = [] {
        const locale_t base = duplocale(LC_GLOBAL_LOCALE);
        if (base == static_cast<locale_t>(0)) return base;
        const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
        if (utf8 == static_cast<locale_t>(0)) freelocale(base);
        return utf8;
    }();
    return made;
}

}  // namespace

HostTextLocale::HostTextLocale() noexcept {
    const locale_t host = HostCharacterLocale();
    if (host != static_cast<locale_t>(0)) previous_ = uselocale(host);
}

HostTextLocale::~HostTextLocale() {
    if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace zor
