// The companion-library call. No failure leaves it: every error is caught, its message stored
// in "[LastError]", and the action answers false.
#include "plugin/LibraryCall.h"

#include <map>
#include <optional>

#include "platform/DynamicLibrary.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "plugin/PlugInUtils.h"
#include "plugin/Reporting.h"

namespace zor {

namespace {

// Every companion library loaded so far, by the path it was loaded from. None is released.
std::map<std::string, void*> CallLibraries;

// Puts the remembered current directory back however the call ends.
struct DirectoryRestorer {
    std::optional<std::string> saved = CurrentDirectory();
    ~DirectoryRestorer() {
        if (saved) ChangeDirectory(*saved);
    }
};

void* CallLibrary(const std::string& path) {
    if (const auto known = CallLibraries.find(path); known != CallLibraries.end()) return known->second;
    std::string reason;
    void* library = OpenLibrary(path, reason);
    if (library == nullptr) throw Exception("The library \"" + path + "\" cannot be loaded: " + reason);
    CallLibraries.emplace(path, library);
    return library;
}

}  // namespace

bool zorRubySketchupCall(const std::string& libraryPath, const std::string& functionName,
                         const std::string& argument, const std::string& resultVariable) {
    if (!HostCanBeWritten()) return false;
    return Reported([&] {
        const DirectoryRestorer restorer;
        // The library's folder is current while it loads and runs; a path without one
        // leaves the directory as it is.
        if (const size_t slash = LastPathDelimiter(libraryPath); slash != std::string::npos)
            ChangeDirectory(libraryPath.substr(0, slash + 1));
        void* library = CallLibrary(libraryPath);
        const auto function =
            reinterpret_cast<CompanionFunction>(LibrarySymbol(library, functionName.c_str()));
        if (function == nullptr)
            throw Exception("The library \"" + libraryPath + "\" exports no function \"" + functionName +
                            "\"");
        const char* answer = function(argument.c_str());
        SetHostVariable(BracketedName(resultVariable), answer != nullptr ? answer : "");
        return true;
    });
}

void ForgetCallLibraries() noexcept { CallLibraries.clear(); }

}  // namespace zor
