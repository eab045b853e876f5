// The host bridge: the callbacks the host hands over, HostString blocks, and host variables.
#pragma once

#include <string>
#include <string_view>

#include "platform/FloatEnvironment.h"
#include "plugin/zorRubyPlugIn.h"

namespace zor {

struct HostCallbacks {
    HostAddActionProc AddAction = nullptr;
    HostAddFileProc AddFile = nullptr;
    HostGetVariableProc GetVariable = nullptr;
    HostSetVariableProc SetVariable = nullptr;
    HostPlayScriptProc PlayScript = nullptr;
    HostInterfaceAccessProc InterfaceAccess = nullptr;
};

// The slots, null at load; each hand-over overwrites its slot.
HostCallbacks& Host();

// Calls a host callback the way every call into the host goes: with the host's own
// floating-point environment, the plug-in's put back when it returns.
template <class Callback, class... Arguments>
void CallHost(Callback callback, Arguments... arguments) {
    const HostFloatScope hostFloating;
    callback(arguments...);
}

// Releases the block in *target, if any, then stores a new HostString holding `text` there.
void SetHostString(char** target, std::string_view text);
void FreeHostString(char** target) noexcept;
// A new HostString holding `text`.
char* NewHostString(std::string_view text);

// The variable every failure is reported in.
inline constexpr const char* LastErrorName = ZORRUBY_LAST_ERROR_VARIABLE;

// "[" + name + "]", the host's name of a variable.
std::string BracketedName(std::string_view name);

// Writes a host variable by its full name; false when the host has not handed over its
// setter yet, and then nothing is written. The plug-in allocates nothing for it, so a failure
// can be reported when memory is exhausted.
bool SetHostVariable(const char* fullName, const char* value) noexcept;
inline bool SetHostVariable(const std::string& fullName, const char* value) noexcept {
    return SetHostVariable(fullName.c_str(), value);
}
inline bool SetHostVariable(const char* fullName, const std::string& value) noexcept {
    return SetHostVariable(fullName, value.c_str());
}
inline bool SetHostVariable(const std::string& fullName, const std::string& value) noexcept {
    return SetHostVariable(fullName.c_str(), value.c_str());
}

// The companion exports' work: the host's value of a variable (empty when the host gives
// none), a variable write and a script run, each answered as a new HostString.
char* GetVariableForCompanion(const char* name);
char* SetVariableForCompanion(const char* name, const char* value);
char* PlayScriptForCompanion(const char* script);

// Ruby code's way to the host (its writes go through SetHostVariable): its variables by full
// name and its script text; each answers false when the host has not handed over the
// callback it needs.
bool ReadHostVariable(const char* fullName, char** value);
void ReleaseHostText(char* text) noexcept;
bool PlayHostScript(const char* script);

// A caller's text: null reads as the empty text.
inline std::string TextOf(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace zor
