// The module ZorRuby's way to the host: Ruby code reads and writes the host's variables and
// runs host script text.
#pragma once

namespace zor {

// What the host-facing side offers Ruby code. Each answers false, and does nothing, while the
// host has not handed over the callback it needs; each may throw.
struct HostDoor {
    // The variable's text by its full name ("[x]"), as the host hands it over (null reads as
    // the empty text); the caller gives it back with releaseText.
    bool (*getVariable)(const char* fullName, char** text) = nullptr;
    void (*releaseText)(char* text) = nullptr;
    bool (*setVariable)(const char* fullName, const char* value) = nullptr;
    bool (*playScript)(const char* script) = nullptr;
};

// Gives ZorRuby its way to the host; until then its methods raise.
void OpenHostDoor(const HostDoor& door) noexcept;

// The host module's step of the start-up, once the Ruby side has defined ZorRuby: its methods
// [], []= and play. Under the interpreter's protection.
void DefineHostModule();

}  // namespace zor
