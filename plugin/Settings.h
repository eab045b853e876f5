// The settings file's keys, written once: the catalogue reads them through this table, and a
// test holds the sample settings file and the public header's account of them to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/ActionTable.h"

namespace zor {

// How a key's text becomes what the plug-in uses.
enum class SettingForm {
    Text,             // as it stands
    TextWithBreaks,   // a "|" stands for a line break (CR LF)
    Switch,           // off for "0", "no", "false" or "off" in any letter case; on for anything else
    PositiveSeconds,  // seconds, fractions with a point or a comma; anything but a positive number: 0
};

// When the plug-in reads a key; each reading takes the file as it is then.
enum class SettingTime {
    InitPlugIn,      // nbInitPlugIn
    RegisterPlugIn,  // nbRegisterPlugIn
    Connect,         // the first connect
};

struct SettingEntry {
    const char* section;
    const char* key;
    // The value when the file lacks the key; the sample settings file shows it.
    const char* fallback;
    // The value when there is no settings file at all; null: the fallback.
    const char* withoutFile;
    SettingForm form;
    SettingTime readAt;
    // The sample settings file's comment above the key, its lines separated by "\n"; null
    // where the comment above an earlier key of the section covers it.
    const char* comment;
};

// The hint, the group labels by group number, the action descriptions by action ID, then the
// settings of an evaluation. The places are fixed: the accessors below find the entries by them.
inline constexpr SettingEntry SettingsTable[] = {
    {"PlugInHeader", "PlugInHint", "Plugin for interfacing msvcrt-ruby18.dll >= 8.0.15 from neobook",
     "Plugin for interfacing msvcrt-ruby18.dll from neobook", SettingForm::TextWithBreaks,
     SettingTime::InitPlugIn, "The hint the host shows for the plug-in."},
    {"GroupDescription", "1", GroupDefaults[1], nullptr, SettingForm::Text, SettingTime::RegisterPlugIn,
     "The headings of the two groups of actions in the host's action list."},
    {"GroupDescription", "2", GroupDefaults[2], nullptr, SettingForm::Text, SettingTime::RegisterPlugIn,
     nullptr},
    {"CommandDescription", ActionTable[0].name, ActionTable[0].defaultDescription, nullptr,
     SettingForm::TextWithBreaks, SettingTime::RegisterPlugIn,
     "The description the host shows for each action."},
    {"CommandDescription", ActionTable[1].name, ActionTable[1].defaultDescription, nullptr,
     SettingForm::TextWithBreaks, SettingTime::RegisterPlugIn, nullptr},
    {"CommandDescription", ActionTable[2].name, ActionTable[2].defaultDescription, nullptr,
     SettingForm::TextWithBreaks, SettingTime::RegisterPlugIn, nullptr},
    {"Console", "CaptureStandardStreams", "1", nullptr, SettingForm::Switch, SettingTime::Connect,
     "1: while an evaluation runs, what started programs and native code write to the standard\n"
     "output and error lands in the console text too. 0: the standard streams stay the host's."},
    {"Console", "ErrorReport", "1", nullptr, SettingForm::Switch, SettingTime::Connect,
     "1: the console text of an evaluation that fails with an error ends with Ruby's report of\n"
     "it (message, class and backtrace), as the ruby command prints it. 0: it holds only what\n"
     "the program printed."},
    {"Evaluation", "TimeLimit", "", nullptr, SettingForm::PositiveSeconds, SettingTime::Connect,
     "Seconds (fractions allowed) after which an evaluation still running is stopped, so that a\n"
     "runaway program cannot freeze the host; empty or 0: no limit."},
    {"Evaluation", "GemFolder", "zorRuby-gems", nullptr, SettingForm::Text, SettingTime::Connect,
     "The folder where RubyGems installs gems and looks for them after the runtime's own, relative\n"
     "to the plug-in's folder unless whole; empty: the default."},
};

inline constexpr size_t SettingCount = sizeof SettingsTable / sizeof SettingsTable[0];

// The entries by what they set.
inline constexpr const SettingEntry& HintKey = SettingsTable[0];
// Group 1 to GroupCount.
constexpr const SettingEntry& GroupLabelKey(int group) { return SettingsTable[group]; }
// Action 1 to ActionCount.
constexpr const SettingEntry& DescriptionKey(int32_t id) { return SettingsTable[GroupCount + id]; }
inline constexpr const SettingEntry& CaptureStandardStreamsKey = SettingsTable[1 + GroupCount + ActionCount];
inline constexpr const SettingEntry& ErrorReportKey = SettingsTable[2 + GroupCount + ActionCount];
inline constexpr const SettingEntry& TimeLimitKey = SettingsTable[3 + GroupCount + ActionCount];
inline constexpr const SettingEntry& GemFolderKey = SettingsTable[4 + GroupCount + ActionCount];

namespace settings_check {

constexpr bool Same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// Every group and every action has its key where the accessors look, each entry read in the
// form its reader expects.
constexpr bool EntriesInPlace() {
    if (SettingCount != 5 + GroupCount + ActionCount || HintKey.form != SettingForm::TextWithBreaks)
        return false;
    for (int group = 1; group <= GroupCount; ++group) {
        const SettingEntry& entry = GroupLabelKey(group);
        const char key[] = {static_cast<char>('0' + group), '\0'};
        if (!Same(entry.section, "GroupDescription") || !Same(entry.key, key) ||
            !Same(entry.fallback, GroupDefaults[group]))
            return false;
    }
    for (const ActionEntry& action : ActionTable) {
        const SettingEntry& entry = DescriptionKey(action.id);
        if (!Same(entry.section, "CommandDescription") || !Same(entry.key, action.name) ||
            !Same(entry.fallback, action.defaultDescription))
            return false;
    }
    return CaptureStandardStreamsKey.form == SettingForm::Switch &&
           ErrorReportKey.form == SettingForm::Switch && TimeLimitKey.form == SettingForm::PositiveSeconds &&
           GemFolderKey.form == SettingForm::Text;
}

}  // namespace settings_check

static_assert(GroupCount < 10, "group keys are single digits");
static_assert(settings_check::EntriesInPlace(),
              "the settings table holds every group and action in its place");

}  // namespace zor
