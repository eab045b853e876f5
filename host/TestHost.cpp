// The in-memory host. On i386 the host's register-based convention puts the first three
// values in EAX, EDX and ECX and further ones on the stack, first to last, removed by the
// callee; GCC's regparm(3) with stdcall does the same once stack values are declared in
// reverse. The standard convention is stdcall.
#include "host/TestHost.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/HostSystem.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostConvention.h"
#include "plugin/zorRubyPlugIn.h"

#if defined(__i386__)
// On i386 these give the callbacks and entry types below the host's conventions. Elsewhere they
// expand to nothing.
#define HOST_REGISTER __attribute__((regparm(3), stdcall))
#define HOST_STANDARD __attribute__((stdcall))
#else
#define HOST_REGISTER
#define HOST_STANDARD
#endif

namespace zorhost {

namespace {

// The host that the callbacks reach. Callbacks carry no host, so this pointer routes them. The
// constructor and Register set it, and the callbacks read it without a check, so a call must come
// while a host lives.
TestHost* Current = nullptr;

// Records one action. Kinds is read from 0 through highest, so highest 2 copies three bytes and -1
// copies none. A null name or hint is kept as "<null>".
void HOST_REGISTER AddAction(int32_t id, const char* name, const char* hint,
                             ZOR_ADD_ACTION_STACK_VALUES(const uint8_t* kinds, int32_t highest,
                                                         uint8_t count)) {
    if (Current->inCallback) Current->inCallback();
    RegisteredAction action{id, name ? name : "<null>", hint ? hint : "<null>", {}, highest, count};
    for (int32_t i = 0; i <= highest; ++i) action.kinds.push_back(kinds[i]);
    Current->registered.push_back(std::move(action));
}

// Any call to these ends the process.
void HOST_REGISTER AddFile() { std::abort(); }
void HOST_REGISTER InterfaceAccess() { std::abort(); }

// An unknown name answers empty text. The answer is a new host string, which the caller frees with
// FreeHostString.
void HOST_REGISTER GetVariable(const char* name, char** value) {
    if (Current->inCallback) Current->inCallback();
    const std::string text = Current->Variable(name);
    *value = NewHostString(text);
}

// Names are stored as given, brackets included, and a later set replaces the value.
void HOST_REGISTER SetVariable(const char* name, const char* value) {
    if (Current->inCallback) Current->inCallback();
    ++Current->setVariableCalls;
    Current->variables[name] = value;
}

// The script is listed before the playScript hook runs, so the hook already finds it in scripts.
void HOST_REGISTER PlayScript(const char* script) {
    if (Current->inCallback) Current->inCallback();
    Current->scripts.emplace_back(script);
    if (Current->playScript) Current->playScript(*Current, script);
}

using InitPlugInFn = void HOST_REGISTER (*)(void*, char**, char**, char**);
using RegisterPlugInFn = void HOST_REGISTER (*)(void*, void*, void*, void*);
using RegisterOneFn = void HOST_REGISTER (*)(void*);
using ExecActionFn = uint8_t HOST_REGISTER (*)(int32_t, char**);
using MessageFn = void HOST_REGISTER (*)(int32_t, intptr_t);
using CmdExecFn = uint8_t HOST_STANDARD (*)(const char*, const char*, const char*, const char*, const char*,
                                            const char*, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                            intptr_t);
using CmdListFn = uint8_t HOST_STANDARD (*)(const char*, const char*, char*);

// F must match the entry's signature and convention for a call through the result to be valid.
template <class F>
F As(void* entry) {
    return reinterpret_cast<F>(entry);
}

}  // namespace

// Looks up every expected entry first, so a missing one fails here by name instead of at first
// use. It then keeps the two entries that Exec and CmdExec call.
TestHost::TestHost(const std::string& pluginPath) {
    std::string error;
    library_ = zor::OpenLibrary(pluginPath, error);
    if (library_ == nullptr) throw std::runtime_error("cannot load the plug-in: " + error);
    for (const char* name : {"nbInitPlugIn", "nbRegisterPlugIn", "nbRegisterScriptProcessor",
                             "nbRegisterInterfaceAccess", "nbExecAction", "nbMessage", "neobookSetVar",
                             "neobookGetVar", "neobookPlayAction", "zorRubyExec", "zorRubyCmdList"})
        Entry(name);
    exec_ = Entry("nbExecAction");
    commandExec_ = Entry("zorRubyExec");
    Current = this;
}

// The plug-in stays loaded: the interpreter it started cannot be unloaded.
TestHost::~TestHost() {
    // Only a host that is still current clears the pointer, so destroying an older host leaves a
    // newer one reachable.
    if (Current == this) Current = nullptr;
}

void* TestHost::Entry(const char* name) const {
    void* entry = zor::LibrarySymbol(library_, name);
    if (entry == nullptr) throw std::runtime_error(std::string("the plug-in lacks ") + name);
    return entry;
}

// A missing variable answers empty text, the same as one set to empty.
std::string TestHost::Variable(const std::string& bracketed) const {
    const auto found = variables.find(bracketed);
    return found == variables.end() ? std::string() : found->second;
}

std::string TestHost::LastError() const { return Variable(ZORRUBY_LAST_ERROR_VARIABLE); }

// The three texts go in as host strings that the plug-in may replace through their addresses. Each
// is then read back, with a null read as "<null>", and freed.
void TestHost::Init(std::string& title, std::string& author, std::string& hint) {
    char* texts[3] = {nullptr, nullptr, nullptr};
    std::string* targets[3] = {&title, &author, &hint};
    for (int i = 0; i < 3; ++i) texts[i] = NewHostString(*targets[i]);
    As<InitPlugInFn>(Entry("nbInitPlugIn"))(reinterpret_cast<void*>(0x1234), &texts[0], &texts[1], &texts[2]);
    for (int i = 0; i < 3; ++i) {
        *targets[i] = texts[i] ? texts[i] : "<null>";
        FreeHostString(texts[i]);
    }
}

void TestHost::Register() {
    // Current is set before the callbacks are handed over, so any callback made during
    // registration reaches this host.
    Current = this;
    As<RegisterPlugInFn>(Entry("nbRegisterPlugIn"))(
        reinterpret_cast<void*>(&AddAction), reinterpret_cast<void*>(&AddFile),
        reinterpret_cast<void*>(&GetVariable), reinterpret_cast<void*>(&SetVariable));
    As<RegisterOneFn>(Entry("nbRegisterScriptProcessor"))(reinterpret_cast<void*>(&PlayScript));
    As<RegisterOneFn>(Entry("nbRegisterInterfaceAccess"))(reinterpret_cast<void*>(&InterfaceAccess));
}

void TestHost::GetVariableDirectly(const char* name, char** value) { GetVariable(name, value); }
void TestHost::SetVariableDirectly(const char* name, const char* value) { SetVariable(name, value); }

// The list is taken by value and closed with a null. {"1+1", "out", "res"} goes out as four
// pointers, the last one null. Any nonzero answer counts as true.
bool TestHost::Exec(int32_t id, std::vector<const char*> params) {
    params.push_back(nullptr);
    return As<ExecActionFn>(exec_)(id, const_cast<char**>(params.data())) != 0;
}

void TestHost::Message(int32_t code) { As<MessageFn>(Entry("nbMessage"))(code, 0); }

// Fixed text fills the first place and the numbers 7 to 12 fill the last six.
bool TestHost::CmdExec(const char* number, const char* a3, const char* a4, const char* a5, const char* a6) {
    return As<CmdExecFn>(commandExec_)("ignored", number, a3, a4, a5, a6, 7, 8, 9, 10, 11, 12) != 0;
}

// The buffer is the documented size, followed by marker bytes that must stay as they are.
std::string TestHost::CmdList(const char* form) {
    // Sixteen 'X' bytes follow the documented size, and a write that changes any of them throws.
    constexpr size_t Markers = 16;
    char buffer[ZORRUBY_CMDLIST_BUFFER + Markers];
    std::memset(buffer, 'X', sizeof buffer);
    As<CmdListFn>(Entry("zorRubyCmdList"))(nullptr, form, buffer);
    for (size_t i = ZORRUBY_CMDLIST_BUFFER; i < sizeof buffer; ++i)
        if (buffer[i] != 'X') throw std::runtime_error("zorRubyCmdList wrote past its buffer");
    // The terminator is sought only within the documented size, and the answer is the text before
    // the first one.
    const auto* end = static_cast<const char*>(std::memchr(buffer, '\0', ZORRUBY_CMDLIST_BUFFER));
    if (end == nullptr) throw std::runtime_error("zorRubyCmdList left its buffer unterminated");
    return std::string(static_cast<const char*>(buffer), end);
}

}  // namespace zorhost
