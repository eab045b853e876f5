// The generic command interface: the command list and commands run by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zor {

// The form selector asks for the LISP form when it reads "LISP" in any letter case.
bool IsLispForm(const std::string& form);
// The command list from the catalogue as it is now.
std::string CommandList(bool lisp);
// Copies the list into a caller's buffer of `size` bytes, zero-terminated; a list that does
// not fit is cut to fit and answers false.
bool CopyCommandList(const std::string& list, char* buffer, size_t size);

// A 32-bit integer: leading blanks, an optional sign, then decimal digits or hexadecimal ones
// after "$", "x", "X", "0x" or "0X", and nothing after them.
bool ReadCommandNumber(const std::string& text, int32_t& number);
// The class library's message for a text that is no integer.
std::string NotAnIntegerMessage(const std::string& text);

// Runs the action with that ID with its arguments; false for an ID that names none.
bool RunCommand(int32_t number, const std::string& a3, const std::string& a4, const std::string& a5,
                const std::string& a6);
// The generic command by its number's text: a text that is no integer answers false with the
// class library's message in "[LastError]".
bool ExecCommand(const std::string& numberText, const std::string& a3, const std::string& a4,
                 const std::string& a5, const std::string& a6);

}  // namespace zor
