// The number conventions of the locale that the process's environment selects, and the
// encoding of the host's texts.
#pragma once

namespace zor {

// The decimal symbol of the locale that LC_ALL, LC_NUMERIC or LANG selects for numbers, when
// it is exactly one byte; otherwise ".". The process's own locale is neither read nor changed.
char EnvironmentDecimalSeparator() noexcept;

// The encoding of the texts the host exchanges with the plug-in, by a name the interpreter
// knows: UTF-8 on POSIX systems, the ANSI code page on Windows ("CP1252").
const char* HostEncodingName() noexcept;

// While it lives, what the calling thread's C library says of the character encoding is the
// host's: so the interpreter's "locale" encoding, and with it that of the environment and of
// file names, is the host's, and the process's own locale is left as it is.
class HostTextLocale {
public:
    HostTextLocale() noexcept;
    ~HostTextLocale();
    HostTextLocale(const HostTextLocale&) = delete;
    HostTextLocale& operator=(const HostTextLocale&) = delete;

private:
    void* previous_ = nullptr;
};

}  // namespace zor
