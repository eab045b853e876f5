// Every exported entry point of the plug-in. Each copies the caller's texts, calls the module
// that does the work and hands back the result; none lets a C++ exception reach the caller, and
// each runs with the plug-in's floating-point environment and gives the caller its own back.
// Their names and ordinals are listed once, in zorRuby.def.
#include <cstring>
#include <string>

#include "platform/FloatEnvironment.h"
#include "plugin/ActionTable.h"
#include "plugin/Catalogue.h"
#include "plugin/Commands.h"
#include "plugin/LibraryCall.h"
#include "plugin/PlugInUtils.h"
#include "plugin/zorRubyPlugIn.h"

using namespace zor;

namespace {

constexpr const char* PlugInPathVariable = ZORRUBY_PATH_VARIABLE;

// The host's value that nbInitPlugIn hands over; nothing reads it.
void* HostOpaque = nullptr;

// Runs an entry's work; a failure that reaches this boundary ends the call with `failed`.
template <class Result, class Work>
Result AtBoundary(Result failed, Work work) noexcept {
    const PlugInFloatScope floating;
    try {
        return work();
    } catch (...) {
        return failed;
    }
}

}  // namespace

extern "C" {

ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbInitPlugIn(void* opaque, char** title, char** author, char** hint) {
    AtBoundary(0, [&] {
        const std::string hintText = PlugInHint();
        HostOpaque = opaque;
        if (title != nullptr) SetHostString(title, PlugInTitle);
        if (author != nullptr) SetHostString(author, PlugInAuthor);
        if (hint != nullptr) SetHostString(hint, hintText);
        return 0;
    });
}

ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbRegisterPlugIn(HostAddActionProc addAction, HostAddFileProc addFile,
                                                      HostGetVariableProc getVariable,
                                                      HostSetVariableProc setVariable) {
    Host().AddAction = addAction;
    Host().AddFile = addFile;
    Host().GetVariable = getVariable;
    Host().SetVariable = setVariable;
    AtBoundary(0, [] {
        RegisterCatalogue();
        return 0;
    });
}

ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbRegisterScriptProcessor(HostPlayScriptProc playScript) {
    Host().PlayScript = playScript;
}

ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbRegisterInterfaceAccess(HostInterfaceAccessProc interfaceAccess) {
    Host().InterfaceAccess = interfaceAccess;
}

ZORRUBY_EXPORT uint8_t ZORRUBY_HOSTCALL nbExecAction(int32_t id, char** params) {
    return AtBoundary<uint8_t>(0, [&]() -> uint8_t {
        const ActionEntry* action = FindAction(id);
        if (action == nullptr || params == nullptr) return 0;
        ActionArguments arguments;
        for (int i = 0; i < action->count; ++i) arguments[i] = TextOf(params[i]);
        return action->handler(arguments) ? 1 : 0;
    });
}

ZORRUBY_EXPORT void ZORRUBY_HOSTCALL nbMessage(int32_t code, intptr_t) {
    if (code != 1) return;
    AtBoundary(0, [] {
        ForgetCallLibraries();
        SetHostVariable(PlugInPathVariable, PlugInFilePath());
        return 0;
    });
}

ZORRUBY_EXPORT char* ZORRUBY_STDCALL neobookSetVar(const char* name, const char* value) {
    return AtBoundary<char*>(nullptr, [&] { return SetVariableForCompanion(name, value); });
}

ZORRUBY_EXPORT char* ZORRUBY_STDCALL neobookGetVar(const char* name) {
    return AtBoundary<char*>(nullptr, [&] { return GetVariableForCompanion(name); });
}

ZORRUBY_EXPORT char* ZORRUBY_STDCALL neobookPlayAction(const char* script) {
    return AtBoundary<char*>(nullptr, [&] { return PlayScriptForCompanion(script); });
}

ZORRUBY_EXPORT uint8_t ZORRUBY_STDCALL zorRubyExec(const char*, const char* number, const char* a3,
                                                   const char* a4, const char* a5, const char* a6, intptr_t,
                                                   intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
    return AtBoundary<uint8_t>(0, [&]() -> uint8_t {
        return ExecCommand(TextOf(number), TextOf(a3), TextOf(a4), TextOf(a5), TextOf(a6)) ? 1 : 0;
    });
}

ZORRUBY_EXPORT uint8_t ZORRUBY_STDCALL zorRubyCmdList(const char*, const char* form, char* buffer) {
    return AtBoundary<uint8_t>(0, [&]() -> uint8_t {
        const std::string list = CommandList(IsLispForm(TextOf(form)));
        if (buffer == nullptr) return 1;
        return CopyCommandList(list, buffer, ZORRUBY_CMDLIST_BUFFER) ? 1 : 0;
    });
}

}  // extern "C"
