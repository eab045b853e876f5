// zorhost: a command-line host for the zorRuby plug-in. It loads the plug-in, makes the
// authoring host's calls in the host's order, and runs Ruby code or companion functions
// through the plug-in's exported entry points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostSystem.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/HostConvention.h"
#include "plugin/zorRubyPlugIn.h"

namespace {

// The help text, printed whole on --help and after every usage error; its exit codes (0, 1, 2) are
// the ones main, Failed and UsageError return.
constexpr const char* Usage = R"(usage: zorhost [--plugin PATH] [--time-limit SECONDS] COMMAND [ARGUMENTS]

Loads the zorRuby plug-in (by default zorRuby.nbr beside zorhost, or in ../lib/zorRuby),
registers it as the authoring host does, and runs one command. With --time-limit, every
evaluation still running after SECONDS (fractions allowed) is stopped, as the settings
file's [Evaluation] TimeLimit does.

  info                          title, author, hint and the actions the plug-in registers
  list [--lisp]                 the generic command list, as plain lines or as a LISP list
  eval CODE                     connects, then evaluates CODE
  run FILE                      connects, then evaluates the file's text (FILE "-": standard input)
  repl                          connects, then evaluates each line read until the end of input
  gem [ARGUMENTS...]            connects, then runs RubyGems' command line as the gem command
                                does ("gem install x.gem", "gem list"), installing into the
                                plug-in's gem folder; prints what it wrote
  call LIBRARY FUNCTION ARGUMENT
                                calls FUNCTION of the companion library with ARGUMENT
  exec NUMBER [ARGUMENTS...]    runs a generic command by number (1 connect, 2 evaluate,
                                3 library call); for 2 and 3 it connects first. Prints every
                                host variable the command wrote.

eval, run and repl print what the code wrote to its console, then its result on a line of
its own (for a failing program, the failure on standard error). zorhost exits with 0 when the plug-in's action answered true, with 1 when it answered
false (the message of [LastError] goes to standard error), and with 2 on a usage error.
Companion libraries may read and write zorhost's variables; a script they ask it to play is
printed to standard error.
)";

// The host variables, keyed by the names the plug-in passes; Evaluate and the call and exec
// commands read "[console]", "[result]" and the last-error variable from here after an action.
std::map<std::string, std::string> Variables;
// The --time-limit option's seconds, as given; empty without one.
std::string TimeLimit;
// A shared log in call order: AddAction appends one formatted line per registration and
// SetVariable appends each written variable's name. info picks out the lines starting with "group"
// or "action"; exec clears the log first, so it prints only its own command's writes.
std::vector<std::string> Written;

// Formats one registration. Id 0 is shown as a group, any other id as an action; kinds holds
// highest + 1 entries, so highest 2 with kinds {1, 0, 3} prints "kinds [1 0 3]". A non-empty hint
// goes on a second, indented line.
void ZORRUBY_HOSTCALL AddAction(int32_t id, const char* name, const char* hint,
                                ZOR_ADD_ACTION_STACK_VALUES(const uint8_t* kinds, int32_t highest,
                                                            uint8_t count)) {
    // The values are printed as numbers through int(), because uint8_t would otherwise be written
    // as characters.
    std::ostringstream line;
    line << (id == 0 ? "group  " : "action ") << id << "  " << name << "  kinds [";
    for (int32_t i = 0; i <= highest; ++i) line << (i ? " " : "") << int(kinds[i]);
    line << "]  count " << int(count);
    if (hint != nullptr && *hint != '\0') line << "\n         " << hint;
    Written.push_back(line.str());
}

// The authoring host's file and interface callbacks have nothing to do here, but the plug-in still
// needs something to call.
void ZORRUBY_HOSTCALL AddFile() {}
void ZORRUBY_HOSTCALL InterfaceAccess() {}

// operator[] gives an empty text for a name never written, and adds that name to the map without
// recording it in Written.
void ZORRUBY_HOSTCALL GetVariable(const char* name, char** value) {
    const std::string& text = Variables[name];
    *value = zorhost::NewHostString(text);
}

// A name written twice is recorded twice, so exec prints it twice, both times with its last value.
void ZORRUBY_HOSTCALL SetVariable(const char* name, const char* value) {
    Variables[name] = value;
    Written.emplace_back(name);
}

// Scripts are not run; they only appear on standard error, as the usage text promises.
void ZORRUBY_HOSTCALL PlayScript(const char* script) { std::cerr << "play script: " << script << "\n"; }

// The plug-in's entry points, typed from the plug-in's own declarations, so a call with the wrong
// values fails to compile.
struct PlugIn {
    decltype(&nbInitPlugIn) init;
    decltype(&nbRegisterPlugIn) registerPlugIn;
    decltype(&nbRegisterScriptProcessor) registerScriptProcessor;
    decltype(&nbRegisterInterfaceAccess) registerInterfaceAccess;
    decltype(&nbExecAction) exec;
    decltype(&nbMessage) message;
    decltype(&zorRubyExec) commandExec;
    decltype(&zorRubyCmdList) commandList;
};

// Every entry listed in Load must resolve, even one the chosen command never calls; a missing one
// ends the program with exit code 1.
template <class F>
F Entry(void* library, const char* name) {
    void* entry = zor::LibrarySymbol(library, name);
    if (entry == nullptr) {
        std::cerr << "zorhost: the plug-in has no entry point " << name << "\n";
        std::exit(1);
    }
    return reinterpret_cast<F>(entry);
}

// The fallback path is returned without checking that it exists; if it doesn't, Load reports the
// failure.
std::string DefaultPlugInPath() {
    const std::string beside = zorhost::ProgramFolder() + "zorRuby.nbr";
    if (zor::FileExists(beside)) return beside;
    return zorhost::ProgramFolder() + "../lib/zorRuby/zorRuby.nbr";
}

// Any failure to open the library ends the program here with code 1, before any command runs.
PlugIn Load(const std::string& path) {
    std::string error;
    void* library = zor::OpenLibrary(path, error);
    if (library == nullptr) {
        std::cerr << "zorhost: cannot load the plug-in: " << error << "\n";
        std::exit(1);
    }
    return PlugIn{
        Entry<decltype(&nbInitPlugIn)>(library, "nbInitPlugIn"),
        Entry<decltype(&nbRegisterPlugIn)>(library, "nbRegisterPlugIn"),
        Entry<decltype(&nbRegisterScriptProcessor)>(library, "nbRegisterScriptProcessor"),
        Entry<decltype(&nbRegisterInterfaceAccess)>(library, "nbRegisterInterfaceAccess"),
        Entry<decltype(&nbExecAction)>(library, "nbExecAction"),
        Entry<decltype(&nbMessage)>(library, "nbMessage"),
        Entry<decltype(&zorRubyExec)>(library, "zorRubyExec"),
        Entry<decltype(&zorRubyCmdList)>(library, "zorRubyCmdList"),
    };
}

// The host's calls before any action, in the host's order.
void Start(const PlugIn& plugin, std::string& title, std::string& author, std::string& hint) {
    // init fills the three texts; each one may stay null, which is read as an empty text.
    char* texts[3] = {nullptr, nullptr, nullptr};
    plugin.init(nullptr, &texts[0], &texts[1], &texts[2]);
    title = texts[0] ? texts[0] : "";
    author = texts[1] ? texts[1] : "";
    hint = texts[2] ? texts[2] : "";
    // The texts have been copied into the caller's strings, so the plug-in's copies are handed
    // back at once.
    for (char* text : texts) zorhost::FreeHostString(text);
    // All callbacks are handed over before the message call, so the plug-in can register actions
    // and use the variables from then on.
    plugin.registerPlugIn(&AddAction, &AddFile, &GetVariable, &SetVariable);
    plugin.registerScriptProcessor(&PlayScript);
    plugin.registerInterfaceAccess(&InterfaceAccess);
    plugin.message(1, 0);
}

// Console texts end their lines with CR LF; a terminal wants LF.
std::string ForTerminal(const std::string& text) {
    // Only a CR directly followed by an LF is dropped; a lone CR stays. So "a\r\nb\r" becomes
    // "a\nb\r".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Prints the plug-in's error message and gives exit code 1.
int Failed() {
    std::cerr << ForTerminal(Variables[ZORRUBY_LAST_ERROR_VARIABLE]) << "\n";
    return 1;
}

// Connects; with a time limit given, sets it through the plug-in's Ruby module, without a
// trace in what is printed.
bool Connect(const PlugIn& plugin) {
    // Null-terminated like every parameter list here; const_cast is needed because exec takes
    // char**.
    const char* status[] = {"status", nullptr};
    if (plugin.exec(ZORRUBY_ACTION_CONNECT, const_cast<char**>(status)) == 0) return false;
    if (TimeLimit.empty()) return true;
    // The result is written to variables of its own, not to the ones Evaluate prints, so setting
    // the limit leaves no trace in the output.
    const std::string source = "ZorRuby.time_limit = " + TimeLimit;
    const char* params[] = {source.c_str(), "zorhost console", "zorhost result", nullptr};
    return plugin.exec(ZORRUBY_ACTION_EVAL, const_cast<char**>(params)) != 0;
}

// Only digits and dots are allowed, so strtod cannot accept a sign, an exponent, hex, "inf" or
// "nan". "1.5" passes; "1e3", "-2" and "0" are rejected.
bool IsSeconds(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && seconds > 0 && seconds < 1e9 &&
           text.find_first_not_of("0123456789.") == std::string::npos;
}

// Runs the code, prints its console output, then the result on a line of its own; on failure it
// returns Failed's 1 instead.
int Evaluate(const PlugIn& plugin, const std::string& source) {
    const char* params[] = {source.c_str(), "console", "result", nullptr};
    const bool ok = plugin.exec(ZORRUBY_ACTION_EVAL, const_cast<char**>(params)) != 0;
    // What a failing program printed comes first, then the failure.
    std::cout << ForTerminal(Variables["[console]"]);
    // Standard output is flushed before the error goes to standard error, so on a shared terminal
    // the console text comes before the failure.
    if (!ok) {
        std::cout << std::flush;
        return Failed();
    }
    std::cout << Variables["[result]"] << "\n" << std::flush;
    return 0;
}

// Reads the stream's whole remaining content, bytes unchanged.
std::string ReadAll(std::istream& in) {
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A Ruby text literal of the bytes, each escaped, so that no byte of it is read as code.
std::string RubyLiteral(const std::string& text) {
    // Each byte becomes \x and two hex digits, so quotes, backslashes and "#{" can neither end the
    // literal nor start an interpolation. For example, the text a" becomes "\x61\x22".
    static const char digits[] = "0123456789abcdef";
    std::string literal = "\"";
    for (const unsigned char c : text) {
        literal += "\\x";
        literal += digits[c >> 4];
        literal += digits[c & 15];
    }
    return literal + "\"";
}

// RubyGems' command line through the plug-in: its output, then 0 when the command succeeded.
int RunGem(const PlugIn& plugin, const std::vector<std::string>& arguments) {
    // Builds a call with one literal per argument, such as ZorRuby.gem("\x6c\x69\x73\x74"); with
    // no arguments it is ZorRuby.gem().
    std::string source = "ZorRuby.gem(";
    for (size_t i = 0; i < arguments.size(); ++i) source += (i ? ", " : "") + RubyLiteral(arguments[i]);
    source += ")";
    const char* params[] = {source.c_str(), "console", "result", nullptr};
    const bool ok = plugin.exec(ZORRUBY_ACTION_EVAL, const_cast<char**>(params)) != 0;
    std::cout << ForTerminal(Variables["[console]"]) << std::flush;
    if (!ok) return Failed();
    // Exit code 0 only when the result is exactly "True"; any other result gives 1, even though
    // the evaluation itself succeeded.
    return Variables["[result]"] == "True" ? 0 : 1;
}

// Reports the problem followed by the whole usage text, and gives exit code 2.
int UsageError(const char* message) {
    std::cerr << "zorhost: " << message << "\n\n" << Usage;
    return 2;
}

}  // namespace

// The plug-in is loaded and registered before the command is checked, so even an unknown command
// needs a loadable plug-in.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string pluginPath;
    // Help is recognised only as the first argument.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << Usage;
        return 0;
    }
    // Options must come before the command and each needs a value; a later repeat overrides an
    // earlier one. An option with no value falls through and is treated as the command name, which
    // gives a usage error.
    while (args.size() >= 2 && (args[0] == "--plugin" || args[0] == "--time-limit")) {
        if (args[0] == "--plugin") {
            pluginPath = args[1];
        } else {
            if (!IsSeconds(args[1])) return UsageError("--time-limit takes a positive number of seconds");
            TimeLimit = args[1];
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return UsageError("no command given");
    const std::string command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());

    const PlugIn plugin = Load(pluginPath.empty() ? DefaultPlugInPath() : pluginPath);
    std::string title, author, hint;
    Start(plugin, title, author, hint);

    if (command == "info" && rest.empty()) {
        std::cout << "title   " << title << "\nauthor  " << author << "\nhint    " << ForTerminal(hint)
                  << "\n";
        for (const auto& line : Written)
            if (line.rfind("group", 0) == 0 || line.rfind("action", 0) == 0)
                std::cout << ForTerminal(line) << "\n";
        return 0;
    }
    if (command == "list" && (rest.empty() || (rest.size() == 1 && rest[0] == "--lisp"))) {
        // The plug-in writes the list into this fixed buffer, and it is then printed as a C
        // string.
        char buffer[ZORRUBY_CMDLIST_BUFFER];
        plugin.commandList(nullptr, rest.empty() ? "" : "LISP", buffer);
        // Only the LISP form gets a trailing newline added here.
        std::cout << ForTerminal(buffer) << (rest.empty() ? "" : "\n");
        return 0;
    }
    if (command == "eval" && rest.size() == 1) {
        if (!Connect(plugin)) return Failed();
        return Evaluate(plugin, rest[0]);
    }
    if (command == "run" && rest.size() == 1) {
        std::string source;
        if (rest[0] == "-") {
            source = ReadAll(std::cin);
        } else {
            // Binary mode passes the file's bytes through unchanged. The file is read before
            // connecting, so an unreadable file is a usage error (exit code 2) without any
            // connection being made.
            std::ifstream file(rest[0], std::ios::binary);
            if (!file) return UsageError(("cannot read " + rest[0]).c_str());
            source = ReadAll(file);
        }
        if (!Connect(plugin)) return Failed();
        return Evaluate(plugin, source);
    }
    if (command == "repl" && rest.empty()) {
        if (!Connect(plugin)) return Failed();
        // The prompt appears only when standard input is a terminal, so piped input gives clean
        // output.
        const bool prompt = zorhost::InputIsTerminal();
        int status = 0;
        std::string line;
        for (;;) {
            if (prompt) std::cout << "ruby> " << std::flush;
            if (!std::getline(std::cin, line)) break;
            // Each line is evaluated on its own; the exit code is that of the last line.
            status = Evaluate(plugin, line);
        }
        // Ends the last prompt's line after end of input.
        if (prompt) std::cout << "\n";
        return status;
    }
    if (command == "gem") {
        if (!Connect(plugin)) return Failed();
        return RunGem(plugin, rest);
    }
    if (command == "call" && rest.size() == 3) {
        // The plug-in loads the library by its path from inside the library's folder, so a
        // relative path is made whole first.
        const std::string library = zor::AbsolutePath(rest[0]);
        // The last value is the name of the variable that receives the function's answer.
        const char* params[] = {library.c_str(), rest[1].c_str(), rest[2].c_str(), "result", nullptr};
        if (plugin.exec(ZORRUBY_ACTION_SKETCHUP_CALL, const_cast<char**>(params)) == 0) return Failed();
        std::cout << Variables["[result]"] << "\n";
        return 0;
    }
    // The command number is followed by up to four arguments, padded with empty texts to four. For
    // example, "exec 2 CODE" passes CODE, "", "", "".
    if (command == "exec" && !rest.empty() && rest.size() <= 5) {
        std::vector<std::string> a(rest.begin() + 1, rest.end());
        a.resize(4);
        // The number is compared as text, so only the exact text of the connect action's number
        // skips the connection made first.
        if (rest[0] != std::to_string(ZORRUBY_ACTION_CONNECT) && !Connect(plugin)) return Failed();
        Written.clear();
        // The trailing zeros fill the entry's remaining parameters.
        const bool ok = plugin.commandExec(nullptr, rest[0].c_str(), a[0].c_str(), a[1].c_str(), a[2].c_str(),
                                           a[3].c_str(), 0, 0, 0, 0, 0, 0) != 0;
        // The last-error variable is left out here because Failed prints it when the command
        // fails.
        for (const auto& name : Written)
            if (name != ZORRUBY_LAST_ERROR_VARIABLE)
                std::cout << name << "=" << ForTerminal(Variables[name]) << "\n";
        return ok ? 0 : Failed();
    }
    return UsageError(("unknown command or wrong arguments: " + command).c_str());
}
