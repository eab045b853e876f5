// The Windows loader behind the library interface.
#include "platform/DynamicLibrary.h"

#include <windows.h>

#include <vector>

#include "platform/win32/SystemError.h"

namespace zor {

namespace {

std::string ModuleFileName(HMODULE module) {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        // A length equal to the buffer's size means the name was cut short. The buffer then
        // doubles, 260 to 520 to 1040, until the name fits.
        const DWORD length = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string SystemErrorText(unsigned long code) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
    // through the address passed, so it must be released with LocalFree.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length != 0 && text != nullptr ? std::string(text, length) : std::string();
    if (text != nullptr) LocalFree(text);
    // System messages end in a line break, which is trimmed along with trailing spaces.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    // With no text, code 5 gives "error 5".
    if (reason.empty()) reason = "error " + std::to_string(code);
    return reason;
}

std::string LibraryFileOf(const void* address) {
    HMODULE module = nullptr;
    // The module containing the address is found without raising its reference count, so nothing
    // needs to be released afterwards.
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char*>(address), &module))
        return {};
    return ModuleFileName(module);
}

void* OpenLoadedLibrary(const std::string& file) {
    HMODULE library = nullptr;
    // Flags 0 raise the reference count of a library that is already loaded, which ReleaseLibrary
    // later drops. A library that is not loaded is not loaded here.
    return GetModuleHandleExA(0, file.c_str(), &library) ? reinterpret_cast<void*>(library) : nullptr;
}

void* OpenLibrary(const std::string& path, std::string& reason) {
    HMODULE library = LoadLibraryA(path.c_str());
    // reason is written only on failure and is left as it was on success.
    if (library == nullptr) reason = SystemErrorText(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

// A Windows program reaches a library's variables through the library's own export, never
// through a copy.
void* BoundSymbol(const char*) { return nullptr; }

void ReleaseLibrary(void* library) {
    if (library != nullptr) FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace zor
