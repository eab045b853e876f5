// The interpreter library: made callable before the first call into it.
#pragma once

#include <string>

namespace zor {

// The folder beside the Windows plug-in that holds the interpreter's runtime as the package
// lays it out: bin\ with the library, lib\ruby with its own library of Ruby code.
inline constexpr const char* InterpreterRuntimeFolder = "zorRuby-ruby";

// Makes the interpreter library's functions and variables callable; "" when they are, else
// why not, naming every place the library was looked for. Where the library is a link
// dependency (every POSIX build, every Windows program but the plug-in) they always are. The
// Windows plug-in loads it itself, so that it loads, registers and reports without it: from
// the runtime folder beside the plug-in, then from the host program's folder and the system
// folder, never from the current folder or the search path. Calling it again after it
// succeeded costs nothing; after a failure it looks again.
std::string LoadInterpreterLibrary();

}  // namespace zor
