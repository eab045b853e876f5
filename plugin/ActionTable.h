// The plug-in's actions, written once: registration, the command list, the host's action
// calls and the generic commands are all derived from this table.
#pragma once

#include <cstdint>
#include <string>

#include "plugin/Actions.h"
#include "plugin/LibraryCall.h"
#include "plugin/zorRubyPlugIn.h"

namespace zor {

// The texts an action is called with; those beyond its count are empty.
using ActionArguments = std::string[4];
using ActionHandler = bool (*)(const ActionArguments& arguments);

struct ActionEntry {
    int32_t id;
    const char* name;
    int group;  // 1 or 2: the group header registered before the group's first action
    uint8_t count;
    uint8_t kinds[4];
    const char* defaultDescription;
    ActionHandler handler;
};

inline constexpr int GroupCount = 2;
// By group number; index 0 is unused.
inline constexpr const char* GroupDefaults[GroupCount + 1] = {"", "Ruby-Calling", "Sketchup-Calling"};

inline constexpr ActionEntry ActionTable[] = {
    {ZORRUBY_ACTION_CONNECT,
     "zorRubyConnect",
     1,
     1,
     {ZORRUBY_PARAM_VARIABLE},
     "Connect to the ruby-interpreter-DLL.",
     [](const ActionArguments& a) { return zorRubyConnect(a[0]); }},
    {ZORRUBY_ACTION_EVAL,
     "zorRubyEval",
     1,
     3,
     {ZORRUBY_PARAM_TEXT, ZORRUBY_PARAM_VARIABLE, ZORRUBY_PARAM_VARIABLE},
     "Call a ruby-function and get a console-output and a return-string.",
     [](const ActionArguments& a) { return zorRubyEval(a[0], a[1], a[2]); }},
    {ZORRUBY_ACTION_SKETCHUP_CALL,
     "zorRubySketchupCall",
     2,
     4,
     {ZORRUBY_PARAM_TEXT, ZORRUBY_PARAM_TEXT, ZORRUBY_PARAM_TEXT, ZORRUBY_PARAM_VARIABLE},
     "Call a function in the ModelGate-DLL and return a string value.",
     [](const ActionArguments& a) { return zorRubySketchupCall(a[0], a[1], a[2], a[3]); }},
};

inline constexpr int32_t ActionCount = static_cast<int32_t>(sizeof ActionTable / sizeof ActionTable[0]);

// IDs run from 1 without gaps, in the table's order.
constexpr bool IdsRunFromOne() {
    for (int32_t i = 0; i < ActionCount; ++i)
        if (ActionTable[i].id != i + 1 || ActionTable[i].count > 4) return false;
    return true;
}
static_assert(IdsRunFromOne(), "action IDs are 1 to ActionCount, in order, with at most four parameters");

// The action with this ID, or null.
constexpr const ActionEntry* FindAction(int32_t id) {
    return id >= 1 && id <= ActionCount ? &ActionTable[id - 1] : nullptr;
}

}  // namespace zor
