// The settings table against what documents it, and the forms its keys are read in.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "plugin/Catalogue.h"
#include "plugin/Settings.h"

using namespace zor;

namespace {

// Reads the whole file in binary mode so CR bytes reach the comparison unchanged; a file that
// cannot be opened records a non-fatal failure and yields no text, so the caller's comparison then
// fails as well.
std::string FileText(const char* path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The sample file's sections as the table says: each section's comment, then its keys
// commented out at the values the plug-in uses when they are missing.
std::string SampleSections() {
    std::string text;
    std::set<std::string> sections;
    std::string section;
    for (const SettingEntry& entry : SettingsTable) {
        // A new section begins whenever the entry's section differs from the previous entry's, so
        // a section's keys must be contiguous in the table; order A, A, B gives "\n[A]\n", two key
        // lines, then "\n[B]\n".
        if (entry.section != section) {
            section = entry.section;
            // The reader searches only the first section of a name.
            EXPECT_TRUE(sections.insert(section).second) << "[" << section << "] is split in the table";
            text += "\n[" + section + "]\n";
        }
        if (entry.comment != nullptr) {
            // Each line of a multi-line comment becomes its own "; " line; a comment ending in
            // "\n" adds no empty "; " line, since getline stops at the end.
            std::istringstream lines(entry.comment);
            for (std::string line; std::getline(lines, line);) text += "; " + line + "\n";
        }
        // Key lines start with ";" and no space, unlike comment lines: key Limit with fallback "5"
        // gives ";Limit=5".
        text += ";" + std::string(entry.key) + "=" + entry.fallback + "\n";
    }
    return text;
}

TEST(Settings, TheSampleFileShowsEveryKeyOfTheTableAtItsDefault) {
    const std::string sample = FileText(ZOR_SAMPLE_SETTINGS);
    // The file's own introduction, comment lines up to the first blank line, then the sections.
    const size_t introEnd = sample.find("\n\n");
    ASSERT_NE(std::string::npos, introEnd);
    std::istringstream intro(sample.substr(0, introEnd));
    // rfind(prefix, 0) == 0 is a starts-with test, so every introduction line must begin with ";
    // ".
    for (std::string line; std::getline(intro, line);) EXPECT_EQ(0u, line.rfind("; ", 0)) << line;
    // Starting one past introEnd keeps the second newline of the blank line, which matches the
    // "\n" SampleSections puts before each "[section]": "; intro\n\n[A]\n;k=1\n" leaves
    // "\n[A]\n;k=1\n".
    EXPECT_EQ(SampleSections(), sample.substr(introEnd + 1));
}

// The public header's account of the settings file: below "Keys, each optional:", a line per
// section that starts with "[Section]", continued on lines indented further.
std::map<std::string, std::string> HeaderSections(const std::string& header) {
    // Maps each section name to its description; reading stops at the first line without five
    // leading spaces, and an absent marker gives an empty map.
    std::map<std::string, std::string> sections;
    const size_t start = header.find("each optional:\n");
    if (start == std::string::npos) return sections;
    std::istringstream lines(header.substr(header.find('\n', start) + 1));
    const std::string indent(5, ' ');
    // Points into the map, whose elements keep their address when others are inserted; indented
    // lines before the first "[" are dropped.
    std::string* paragraph = nullptr;
    for (std::string line; std::getline(lines, line) && line.rfind(indent, 0) == 0;) {
        // A line of exactly five spaces reads the string's terminating null here and counts as a
        // continuation.
        if (line[indent.size()] == '[') {
            const size_t close = line.find(']');
            // The name is the text between "[" and the first "]"; a repeated section replaces the
            // earlier text.
            paragraph = &sections[line.substr(indent.size() + 1, close - indent.size() - 1)];
            *paragraph = line.substr(close + 1);
        } else if (paragraph != nullptr) {
            *paragraph += " " + line;
        }
    }
    return sections;
}

// True when word occurs with no letter or digit right before or after it: "Limit" is named in
// "Limit, Delay" but not in "TimeLimit"; an underscore counts as a boundary.
bool NamesWord(const std::string& text, const std::string& word) {
    const auto isWordCharacter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !isWordCharacter(text[at - 1])) &&
            (end == text.size() || !isWordCharacter(text[end])))
            return true;
    }
    return false;
}

TEST(Settings, ThePublicHeaderNamesEveryKeyOfTheTableInItsSection) {
    const std::map<std::string, std::string> documented = HeaderSections(FileText(ZOR_PUBLIC_HEADER));
    ASSERT_FALSE(documented.empty()) << "no list of keys in the public header";
    std::set<std::string> sections;
    for (const SettingEntry& entry : SettingsTable) {
        SCOPED_TRACE(std::string(entry.section) + " " + entry.key);
        sections.insert(entry.section);
        const auto found = documented.find(entry.section);
        // ASSERT ends the whole test at the first table section the header lacks.
        ASSERT_NE(documented.end(), found);
        EXPECT_TRUE(NamesWord(found->second, entry.key)) << found->second;
        // A default the header names is the table's.
        const std::string defaultNamed = std::string(entry.key) + " (default \"";
        const size_t at = found->second.find(defaultNamed);
        // For text like Delay (default "0.5") the quoted value must equal the fallback; without a
        // closing quote the rest of the text is compared.
        if (at != std::string::npos) {
            const size_t from = at + defaultNamed.size();
            EXPECT_EQ(entry.fallback, found->second.substr(from, found->second.find('"', from) - from));
        }
    }
    // The converse check: a documented section with no key in the table fails.
    for (const auto& [section, text] : documented) EXPECT_EQ(1u, sections.count(section)) << section;
}

// Off only for "0" and any letter case of no, false or off; empty text and "00" are on.
TEST(Settings, ASwitchIsOffOnlyForItsFourWordsOfNo) {
    struct Case {
        const char* text;
        bool on;
    };
    const Case cases[] = {
        {"0", false}, {"no", false}, {"NO", false},  {"False", false}, {"oFF", false},
        {"1", true},  {"", true},    {"yes", true},  {"on", true},     {"true", true},
        {"2", true},  {"00", true},  {"none", true}, {"0ff", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.on, ReadSwitch(c.text)) << '"' << c.text << '"';
}

// A comma works as the decimal point, surrounding spaces and exponents are accepted, and zero,
// negatives, trailing text, infinities, NaN and overflow all read as 0.
TEST(Settings, SecondsArePositiveNumbersWithAPointOrACommaAndAnythingElseIsNone) {
    struct Case {
        const char* text;
        double seconds;
    };
    const Case cases[] = {
        {"5", 5},   {"0.5", 0.5}, {"0,1", 0.1}, {" 2 ", 2}, {"1e1", 10}, {".25", 0.25},
        {"", 0},    {"0", 0},     {"-1", 0},    {"abc", 0}, {"1.5s", 0}, {"1,5,0", 0},
        {"inf", 0}, {"nan", 0},   {"1e999", 0}, {"2 3", 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.seconds, ReadPositiveSeconds(c.text)) << '"' << c.text << '"';
}

}  // namespace
