// The system's text for a Windows error code.
#pragma once

#include <string>

namespace zor {

// The text the system gives for `code`, without its line end; "error N" when it has none.
std::string SystemErrorText(unsigned long code);

}  // namespace zor
