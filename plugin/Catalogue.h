// The action catalogue, the settings file beside the plug-in, and the plug-in's identity.
#pragma once

#include <cstdint>
#include <string>

namespace zor {

// The catalogue as registered: what the action table says, with the settings file's texts.
struct TActionCatalogue {
    std::string GroupLabels[3];          // 1 and 2
    std::string ActionNames[11];         // by action ID, 1 to 10
    int32_t ParamCounts[11] = {};        // by action ID, 1 to 10
    std::string ActionDescriptions[11];  // by action ID, 1 to 10
};

// Empty until the first registration.
TActionCatalogue& ActionCatalogue();

inline constexpr const char* PlugInTitle = "zorRuby 1.03";
inline constexpr const char* PlugInAuthor = "T.R.Velmont";

// The whole path of the plug-in's own file.
const std::string& PlugInFilePath();
// The plug-in's path with its extension replaced by ".ini".
std::string SettingsPath();
std::string SettingsPathFor(const std::string& pluginPath);

// The hint the host shows, from the settings file or its defaults.
std::string PlugInHint();

// The settings of evaluations, read at a connect; their keys, defaults and forms are the
// settings table's (plugin/Settings.h).
// Whether what native code and started processes write to the process's standard output and
// error during an evaluation lands in the console.
bool CaptureStandardStreamsSetting();
// Whether the console of an evaluation that fails with an error ends with Ruby's report of it.
bool ErrorReportSetting();
// The seconds an evaluation may run before it is stopped; 0: no limit.
double TimeLimitSetting();
// The gem folder as the settings file names it, relative to the plug-in's folder unless whole.
std::string GemFolderSetting();
// The folder the plug-in's file is in, with its final delimiter.
std::string PlugInFolder();

// A key's text in the forms the table names: a switch is off for "0", "no", "false" and "off"
// in any letter case, on for anything else; seconds are a positive number, fractions after a
// point or a comma, and anything else reads as 0.
bool ReadSwitch(std::string text);
double ReadPositiveSeconds(std::string text);

// Fills the catalogue from the settings file and registers the groups and actions with the
// host, when it has handed over its registration callback.
void RegisterCatalogue();

}  // namespace zor
