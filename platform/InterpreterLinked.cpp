// The interpreter library as a link dependency: the system loaded it with the program.
#include "platform/InterpreterLibrary.h"

namespace zor {

std::string LoadInterpreterLibrary() { return {}; }

}  // namespace zor
