// The argument error of the conversion.
#include "ruby/RubyWrapper.h"

#include "platform/Exception.h"
#include "ruby/uStrUtils.h"

namespace zor {

void RaiseArgumentError(std::string_view message) { throw Exception(StripCR(message)); }

}  // namespace zor
