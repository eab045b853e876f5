// The third action: the call of a companion library's function, and the table of the
// libraries loaded for it. It reports its failures in "[LastError]" and answers a Boolean.
#pragma once

#include <string>

namespace zor {

bool zorRubySketchupCall(const std::string& libraryPath, const std::string& functionName,
                         const std::string& argument, const std::string& resultVariable);

// Forgets every loaded companion library, without releasing any, so that the next call loads
// its library again by path.
void ForgetCallLibraries() noexcept;

}  // namespace zor
