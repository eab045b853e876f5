// The catalogue and its settings file.
#include "plugin/Catalogue.h"

#include <cctype>
#include <cmath>
#include <locale>
#include <sstream>

#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/HostConvention.h"
#include "platform/ProfileReader.h"
#include "plugin/ActionTable.h"
#include "plugin/PlugInUtils.h"
#include "plugin/Settings.h"

namespace zor {

namespace {

// The catalogue's arrays have 11 slots for action IDs 1 to 10 and 3 for groups 1 and 2, so the
// table may not outgrow them.
static_assert(ActionCount <= 10 && GroupCount <= 2, "the catalogue holds ten actions in two groups");

// Where the library was loaded from, made absolute while the current directory is still the
// one it was loaded relative to.
std::string LoadedFrom() { return AbsolutePath(LibraryFileOf(reinterpret_cast<const void*>(&LoadedFrom))); }

// A namespace-scope constant, computed once when the library's statics are set up; PlugInFilePath
// hands out a reference to it.
const std::string PlugInPathAtLoad = LoadedFrom();

// A bar in a settings text stands for a line break.
std::string BarsToLineBreaks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    // Each bar becomes two characters, so "a|b" becomes "a\r\nb"; the reserve is only a lower
    // bound.
    for (char c : text) {
        if (c == '|')
            result += "\r\n";
        else
            result += c;
    }
    return result;
}

// The settings file as it is when read, or none: each key's text in its form, from the file
// or from the table.
class SettingsFile {
public:
    SettingsFile() {
        const std::string path = SettingsPath();
        present_ = FileExists(path);
        if (present_) file_.Load(path);
    }

    std::string Text(const SettingEntry& setting) const {
        // When the file is present, a missing key falls back to the table's fallback; when it is
        // absent, withoutFile comes first. A key can therefore have two different defaults.
        std::string text = present_
                               ? file_.ReadString(setting.section, setting.key, setting.fallback)
                               : (setting.withoutFile != nullptr ? setting.withoutFile : setting.fallback);
        // The bar conversion also applies to defaults, not only to texts read from the file.
        return setting.form == SettingForm::TextWithBreaks ? BarsToLineBreaks(text) : text;
    }

private:
    // When present_ is false, file_ is never loaded and Text never reads it.
    bool present_ = false;
    ProfileFile file_;
};

// Registration reads the groups' labels and the actions' descriptions.
constexpr bool LabelsReadAtRegistration() {
    for (int group = 1; group <= GroupCount; ++group)
        if (GroupLabelKey(group).readAt != SettingTime::RegisterPlugIn) return false;
    for (const ActionEntry& action : ActionTable)
        if (DescriptionKey(action.id).readAt != SettingTime::RegisterPlugIn) return false;
    return true;
}
static_assert(LabelsReadAtRegistration());

void AddAction(int32_t id, const std::string& name, const std::string& hint, const uint8_t* kinds,
               int32_t highest, uint8_t count) {
    // When the host has not handed over its registration callback, nothing is registered and
    // nothing is reported.
    const HostAddActionProc add = Host().AddAction;
    if (add == nullptr) return;
    CallHost(add, id, name.c_str(), hint.c_str(), ZOR_ADD_ACTION_STACK_VALUES(kinds, highest, count));
}

}  // namespace

TActionCatalogue& ActionCatalogue() {
    static TActionCatalogue catalogue;
    return catalogue;
}

const std::string& PlugInFilePath() { return PlugInPathAtLoad; }

// "...\zorRuby.dll" gives "...\zorRuby.ini". When the last dot lies before the name's start, in a
// folder name, ".ini" is appended to the whole path instead.
std::string SettingsPathFor(const std::string& pluginPath) {
    const size_t slash = LastPathDelimiter(pluginPath);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = pluginPath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return pluginPath + ".ini";
    return pluginPath.substr(0, dot) + ".ini";
}

std::string SettingsPath() { return SettingsPathFor(PlugInFilePath()); }

std::string PlugInHint() {
    static_assert(HintKey.readAt == SettingTime::InitPlugIn);
    // A new SettingsFile on each call, so the file is read again every time.
    return SettingsFile().Text(HintKey);
}

bool ReadSwitch(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // No trimming: "OFF" is off, but " no" and "" are on.
    return !(text == "0" || text == "no" || text == "false" || text == "off");
}

double ReadPositiveSeconds(std::string text) {
    // Seconds with a point or a comma before the fraction, whatever the locale says.
    for (char& c : text)
        if (c == ',') c = '.';
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double seconds = 0;
    // "1,5" gives 1.5 and " 2 " gives 2, since blanks may follow the number. "2s", "-3", "0" and
    // NaN all give 0.
    if (!(stream >> seconds) || !(stream >> std::ws).eof() || !(seconds > 0) || !std::isfinite(seconds))
        return 0;
    return seconds;
}

bool CaptureStandardStreamsSetting() {
    static_assert(CaptureStandardStreamsKey.readAt == SettingTime::Connect);
    return ReadSwitch(SettingsFile().Text(CaptureStandardStreamsKey));
}

bool ErrorReportSetting() {
    static_assert(ErrorReportKey.readAt == SettingTime::Connect);
    return ReadSwitch(SettingsFile().Text(ErrorReportKey));
}

double TimeLimitSetting() {
    static_assert(TimeLimitKey.readAt == SettingTime::Connect);
    return ReadPositiveSeconds(SettingsFile().Text(TimeLimitKey));
}

std::string GemFolderSetting() {
    static_assert(GemFolderKey.readAt == SettingTime::Connect);
    const std::string folder = SettingsFile().Text(GemFolderKey);
    // An empty text in the file falls back to the table's default, so the gem folder is never
    // empty.
    return folder.empty() ? GemFolderKey.fallback : folder;
}

std::string PlugInFolder() {
    const std::string& path = PlugInFilePath();
    const size_t delimiter = LastPathDelimiter(path);
    // With no delimiter the result is empty, which leaves a relative gem folder relative to the
    // current directory.
    return delimiter == std::string::npos ? std::string() : path.substr(0, delimiter + 1);
}

void RegisterCatalogue() {
    TActionCatalogue& catalogue = ActionCatalogue();
    for (const ActionEntry& action : ActionTable) {
        catalogue.ActionNames[action.id] = action.name;
        catalogue.ParamCounts[action.id] = action.count;
    }
    // One SettingsFile for every label and description, so the file is read once per registration.
    const SettingsFile settings;
    for (int group = 1; group <= GroupCount; ++group)
        catalogue.GroupLabels[group] = settings.Text(GroupLabelKey(group));
    for (const ActionEntry& action : ActionTable)
        catalogue.ActionDescriptions[action.id] = settings.Text(DescriptionKey(action.id));

    // Each group's header goes before its first action.
    static const std::string NoHint;
    static constexpr uint8_t GroupKinds[] = {ZORRUBY_PARAM_NONE};
    // No action has group 0, so the first action always adds a header. A header is added at each
    // change of group, which keeps the table's actions grouped together.
    int group = 0;
    for (const ActionEntry& action : ActionTable) {
        if (action.group != group) {
            group = action.group;
            // A header is an entry with ID 0, no hint and no parameters.
            AddAction(0, catalogue.GroupLabels[group], NoHint, GroupKinds, 0, 0);
        }
        // The highest index is one below the count: zorRubyEval, with 3 parameters, passes 2.
        AddAction(action.id, catalogue.ActionNames[action.id], catalogue.ActionDescriptions[action.id],
                  action.kinds, action.count - 1, action.count);
    }
}

}  // namespace zor
