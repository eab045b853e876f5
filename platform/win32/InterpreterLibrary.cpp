// The Windows plug-in loads the interpreter library itself.
//
// The plug-in is linked against a delay-import table of the library (made by the build with
// dlltool's --output-delaylib) rather than importing it, so Windows loads the plug-in without
// it. LoadInterpreterLibrary loads it by its full path from the plug-in's runtime folder, or
// else by the system's search without the current folder, and binds every entry of the table
// at once: the interpreter's variables are reached through the table too, and a variable
// cannot be bound on first use the way a function can.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/InterpreterLibrary.h"
#include "platform/win32/SystemError.h"

namespace zor {

// One delay-import table, as the import library lays it out: addresses are offsets from the
// start of the plug-in's image.
struct DelayImports {
    uint32_t attributes;
    uint32_t libraryName;
    uint32_t moduleHandle;
    uint32_t addressTable;
    uint32_t nameTable;
    uint32_t boundTable;
    uint32_t unloadTable;
    uint32_t timeStamp;
};

}  // namespace zor

// The interpreter library's table, named after the import library's file.
extern "C" const zor::DelayImports InterpreterImports __asm__(
    "__DELAY_IMPORT_DESCRIPTOR_libinterpreter_delayed_a");

namespace zor {

namespace {

constexpr uint32_t OffsetsFromImage = 1;

// The plug-in's own module: the image the table lies in.
HMODULE Self() {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&InterpreterImports), &self);
    return self;
}

template <typename T>
T* InImage(HMODULE image, uint32_t offset) {
    return reinterpret_cast<T*>(reinterpret_cast<char*>(image) + offset);
}

std::wstring ModulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    std::wstring text(folder, length < MAX_PATH ? length : 0);
    if (!text.empty() && text.back() != L'\\') text += L'\\';
    return text;
}

std::wstring Wide(const char* text) {
    std::wstring wide;
    for (; *text != '\0'; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

// A path as the host's texts hold it, in the system's code page.
std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

// The library's dependencies come from its own folder and the system folder only. A system
// without those flags (before Windows 8 without its update) gets the older equivalent.
HMODULE LoadByPath(const std::wstring& path) {
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
        library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return library;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Fills the table from the library, or leaves it as it was and answers the first name the
// library lacks.
std::string Bind(HMODULE self, HMODULE library) {
    const DelayImports& imports = InterpreterImports;
    const auto* names = InImage<const uintptr_t>(self, imports.nameTable);
    std::vector<FARPROC> bound;
    for (size_t i = 0; names[i] != 0; ++i) {
        FARPROC address;
        std::string name;
        if (IMAGE_SNAP_BY_ORDINAL(names[i])) {
            address = GetProcAddress(library, MAKEINTRESOURCEA(IMAGE_ORDINAL(names[i])));
            name = "#" + std::to_string(IMAGE_ORDINAL(names[i]));
        } else {
            const auto* byName = InImage<const IMAGE_IMPORT_BY_NAME>(self, static_cast<uint32_t>(names[i]));
            name = reinterpret_cast<const char*>(byName->Name);
            address = GetProcAddress(library, name.c_str());
        }
        if (address == nullptr) return name;
        bound.push_back(address);
    }
    auto* table = InImage<FARPROC>(self, imports.addressTable);
    DWORD access = 0;
    const size_t size = bound.size() * sizeof(FARPROC);
    VirtualProtect(table, size, PAGE_READWRITE, &access);
    for (size_t i = 0; i < bound.size(); ++i) table[i] = bound[i];
    VirtualProtect(table, size, access, &access);
    return {};
}

}  // namespace

std::string LoadInterpreterLibrary() {
    const DelayImports& imports = InterpreterImports;
    const HMODULE self = Self();
    auto* handle = InImage<HMODULE>(self, imports.moduleHandle);
    if (*handle != nullptr) return {};
    const char* name = InImage<const char>(self, imports.libraryName);
    if ((imports.attributes & OffsetsFromImage) == 0)
        return "The plug-in's table of the Ruby interpreter library's entries has a layout it cannot read";

    const std::wstring runtimeFolder =
        FolderOf(ModulePath(self)) + Wide(InterpreterRuntimeFolder) + L"\\bin\\";
    const std::wstring programFolder = FolderOf(ModulePath(nullptr));
    const std::wstring systemFolder = SystemFolder();
    const std::wstring file = Wide(name);

    std::string trouble;
    std::wstring found = runtimeFolder + file;
    HMODULE library = LoadByPath(found);
    const DWORD error = GetLastError();
    if (library == nullptr && Exists(found))
        trouble = " " + Narrow(found) + " is there but could not be loaded: " + SystemErrorText(error) + ".";
    if (library == nullptr) {
        // The system's safe search: the program's folder, the system folder and the folders the
        // host added, never the current folder or the search path.
        library = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
            for (const std::wstring& folder : {programFolder, systemFolder}) {
                if (library != nullptr || folder.empty()) continue;
                library = LoadByPath(folder + file);
            }
        }
        if (library != nullptr) found = ModulePath(library);
    }
    if (library == nullptr)
        return "The Ruby interpreter library " + std::string(name) + " was not found. Looked in " +
               Narrow(runtimeFolder) + " (the runtime folder beside the plug-in), " + Narrow(programFolder) +
               " (the host program's folder) and " + Narrow(systemFolder) +
               " (the system folder), not in the current folder or the search path." + trouble +
               " Copy the package's " + InterpreterRuntimeFolder + " folder beside the plug-in.";
    const std::string missing = Bind(self, library);
    if (!missing.empty()) {
        FreeLibrary(library);
        return Narrow(found) + " is not the Ruby interpreter library this plug-in was built for: it has no " +
               missing + ".";
    }
    // Kept for the rest of the process: an interpreter cannot be unloaded.
    *handle = library;
    return {};
}

}  // namespace zor

// The entry the table's functions reach on their first call when nothing bound them before:
// never after a connection, which binds them all.
extern "C" FARPROC WINAPI __delayLoadHelper2(const zor::DelayImports* imports, FARPROC* entry) {
    bool loaded = false;
    try {
        loaded = imports == &InterpreterImports && zor::LoadInterpreterLibrary().empty();
    } catch (...) {
    }
    if (!loaded) {
        const DWORD moduleNotFound = 0xC06D007E;
        RaiseException(moduleNotFound, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    }
    return *entry;
}
