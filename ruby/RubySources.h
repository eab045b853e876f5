// The plug-in's own Ruby files (ruby/*.rb), embedded into the library when it is built.
#pragma once

namespace zor {

struct RubyFile {
    // The name its code is evaluated under, which errors and backtraces show.
    const char* name;
    const char* text;
    long size;
};

// Everything the module ZorRuby offers, and the guards of the host process.
extern const RubyFile ZorRubyFile;
// Where libraries and gems are found, and RubyGems' command line.
extern const RubyFile LibrariesFile;

}  // namespace zor
