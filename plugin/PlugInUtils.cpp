// The host bridge. Texts handed to callbacks belong to the plug-in and live for the call; every
// callback runs with the host's floating-point environment (CallHost).
#include "plugin/PlugInUtils.h"

#include <cstring>

#include "platform/GlobalHeap.h"

namespace zor {

namespace {
constexpr const char* DoneText = "Done";
}  // namespace

HostCallbacks& Host() {
    static HostCallbacks callbacks;
    return callbacks;
}

char* NewHostString(std::string_view text) {
    // One byte more than the text, for the terminating zero.
    char* block = GlobalAlloc(text.size() + 1);
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return block;
}

void SetHostString(char** target, std::string_view text) {
    // The old block is released first and the slot set to null, so if the allocation throws,
    // *target holds null rather than a freed pointer.
    FreeHostString(target);
    *target = NewHostString(text);
}

void FreeHostString(char** target) noexcept {
    // Resetting to null makes a second call on the same slot do nothing.
    if (*target != nullptr) GlobalFree(*target);
    *target = nullptr;
}

std::string BracketedName(std::string_view name) {
    std::string full;
    full.reserve(name.size() + 2);
    full += '[';
    full += name;
    full += ']';
    return full;
}

bool SetHostVariable(const char* fullName, const char* value) noexcept {
    const HostSetVariableProc set = Host().SetVariable;
    if (set == nullptr) return false;
    CallHost(set, fullName, value);
    return true;
}

namespace {

// A block the host hands over, released however the copy of it ends.
struct HostBlock {
    char* text = nullptr;
    ~HostBlock() { FreeHostString(&text); }
    // A block the host left null is read as the empty text.
    std::string_view View() const { return text != nullptr ? std::string_view(text) : std::string_view(); }
};

}  // namespace

char* GetVariableForCompanion(const char* name) {
    HostBlock value;
    // A null name is passed as "". HostBlock releases the host's block after the copy, even if
    // NewHostString throws.
    if (Host().GetVariable != nullptr) CallHost(Host().GetVariable, name != nullptr ? name : "", &value.text);
    return NewHostString(value.View());
}

bool ReadHostVariable(const char* fullName, char** value) {
    if (Host().GetVariable == nullptr) return false;
    *value = nullptr;
    CallHost(Host().GetVariable, fullName, value);
    return true;
}

// Takes the pointer by value, so the caller's own pointer is not set to null.
void ReleaseHostText(char* text) noexcept { FreeHostString(&text); }

bool PlayHostScript(const char* script) {
    if (Host().PlayScript == nullptr) return false;
    CallHost(Host().PlayScript, script);
    return true;
}

char* SetVariableForCompanion(const char* name, const char* value) {
    if (Host().SetVariable != nullptr)
        CallHost(Host().SetVariable, name != nullptr ? name : "", value != nullptr ? value : "");
    // Answers "Done" whether or not the host's setter was there to call.
    return NewHostString(DoneText);
}

char* PlayScriptForCompanion(const char* script) {
    if (Host().PlayScript != nullptr) CallHost(Host().PlayScript, script != nullptr ? script : "");
    return NewHostString(DoneText);
}

}  // namespace zor
