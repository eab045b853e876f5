// The catalogue and its settings file.
#include "plugin/Catalogue.h"

#include <cctype>
#include <cmath>
#include <locale>
#include <sstream>

#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/ProfileReader.h"
#include "plugin/ActionTable.h"
#include "plugin/PlugInUtils.h"

namespace zor {

namespace {

static_assert(ActionCount <= 10 && GroupCount <= 2, "the catalogue holds ten actions in two groups");

constexpr const char* HintWithoutFile = "Plugin for interfacing msvcrt-ruby18.dll from neobook";
constexpr const char* HintDefault = "Plugin for interfacing msvcrt-ruby18.dll >= 8.0.15 from neobook";
// Where the library was loaded from, made absolute while the current directory is still the
// one it was loaded relative to.
std::string LoadedFrom() { return AbsolutePath(LibraryFileOf(reinterpret_cast<const void*>(&LoadedFrom))); }

const std::string PlugInPathAtLoad = LoadedFrom();

// A bar in a settings text stands for a line break.
std::string BarsToLineBreaks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '|')
            result += "\r\n";
        else
            result += c;
    }
    return result;
}

void AddAction(int32_t id, const std::string& name, const std::string& hint, const uint8_t* kinds,
               int32_t highest, uint8_t count) {
    const HostAddActionProc add = Host().AddAction;
    if (add == nullptr) return;
#if defined(__i386__)
    CallHost(add, id, name.c_str(), hint.c_str(), count, highest, kinds);
#else
    CallHost(add, id, name.c_str(), hint.c_str(), kinds, highest, count);
#endif
}

}  // namespace

TActionCatalogue& ActionCatalogue() {
    static TActionCatalogue catalogue;
    return catalogue;
}

const std::string& PlugInFilePath() { return PlugInPathAtLoad; }

std::string SettingsPathFor(const std::string& pluginPath) {
    const size_t slash = LastPathDelimiter(pluginPath);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = pluginPath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return pluginPath + ".ini";
    return pluginPath.substr(0, dot) + ".ini";
}

std::string SettingsPath() { return SettingsPathFor(PlugInFilePath()); }

std::string PlugInHint() {
    const std::string path = SettingsPath();
    if (!FileExists(path)) return HintWithoutFile;
    ProfileFile settings;
    settings.Load(path);
    return BarsToLineBreaks(settings.ReadString("PlugInHeader", "PlugInHint", HintDefault));
}

// A key's text from the settings file; the fallback when the file or the key is missing.
std::string SettingText(const char* section, const char* key, const char* fallback) {
    const std::string path = SettingsPath();
    if (!FileExists(path)) return fallback;
    ProfileFile settings;
    settings.Load(path);
    return settings.ReadString(section, key, fallback);
}

bool CaptureStandardStreamsSetting() {
    std::string value = SettingText("Console", "CaptureStandardStreams", "1");
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !(value == "0" || value == "no" || value == "false" || value == "off");
}

double TimeLimitSetting() {
    std::string value = SettingText("Evaluation", "TimeLimit", "");
    // Seconds with a point or a comma before the fraction, whatever the locale says.
    for (char& c : value)
        if (c == ',') c = '.';
    std::istringstream text(value);
    text.imbue(std::locale::classic());
    double seconds = 0;
    if (!(text >> seconds) || !(text >> std::ws).eof() || !(seconds > 0) || !std::isfinite(seconds)) return 0;
    return seconds;
}

void RegisterCatalogue() {
    TActionCatalogue& catalogue = ActionCatalogue();
    for (const ActionEntry& action : ActionTable) {
        catalogue.ActionNames[action.id] = action.name;
        catalogue.ParamCounts[action.id] = action.count;
    }
    const std::string path = SettingsPath();
    if (FileExists(path)) {
        ProfileFile settings;
        settings.Load(path);
        for (int group = 1; group <= GroupCount; ++group)
            catalogue.GroupLabels[group] =
                settings.ReadString("GroupDescription", std::to_string(group), GroupDefaults[group]);
        for (const ActionEntry& action : ActionTable)
            catalogue.ActionDescriptions[action.id] = BarsToLineBreaks(
                settings.ReadString("CommandDescription", action.name, action.defaultDescription));
    } else {
        for (int group = 1; group <= GroupCount; ++group) catalogue.GroupLabels[group] = GroupDefaults[group];
        for (const ActionEntry& action : ActionTable)
            catalogue.ActionDescriptions[action.id] = action.defaultDescription;
    }

    // Each group's header goes before its first action.
    static const std::string NoHint;
    static constexpr uint8_t GroupKinds[] = {ZORRUBY_PARAM_NONE};
    int group = 0;
    for (const ActionEntry& action : ActionTable) {
        if (action.group != group) {
            group = action.group;
            AddAction(0, catalogue.GroupLabels[group], NoHint, GroupKinds, 0, 0);
        }
        AddAction(action.id, catalogue.ActionNames[action.id], catalogue.ActionDescriptions[action.id],
                  action.kinds, action.count - 1, action.count);
    }
}

}  // namespace zor
