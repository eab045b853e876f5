// The interpreter actions: connect and evaluate. Each reports its failures in "[LastError]"
// and answers a Boolean.
#pragma once

#include <string>

namespace zor {

bool zorRubyConnect(const std::string& statusVariable);
bool zorRubyEval(const std::string& source, const std::string& consoleVariable,
                 const std::string& resultVariable);

}  // namespace zor
