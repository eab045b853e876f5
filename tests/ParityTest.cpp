// Ruby programs run inside the host as they run under the ruby command: each program of the
// table runs through the demo host and through `ruby`, with the same input, and what the host
// receives as console text must be what `ruby` printed, after the console's line rules.
//
// `ruby` runs with its standard output written through at once, as the console does, so that
// its standard output and error interleave as they were written; an uncaught error's report,
// which only `ruby` prints, is left out. Where a difference is intended, the table gives the
// host's text and says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/StringList.h"

namespace fs = std::filesystem;

namespace {

// One row of the parity table: `source` is written to program.rb and run by both `ruby` and the
// demo host, with `input` fed to both as standard input.
struct Program {
    // Also becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it may
    // hold only the letters, digits and underscores that googletest accepts there.
    const char* name;
    const char* source;
    // Defaults to empty: the input file is then empty, and the first gets of either run answers
    // nil at once.
    const char* input = "";
    // Where the host's text differs on purpose: that text, and why.
    const char* hostText = nullptr;
    // Printed with either check of an intended difference, so a failure says which difference was
    // meant.
    const char* why = nullptr;
};

// Rows with five fields set `hostText` and `why` for an intended difference; all others must match
// `ruby`. In "Bytes" the literal is split after its escapes because the letters that follow are
// hex digits and would otherwise extend the last escape.
const Program Programs[] = {
    {"WritingMethods",
     "puts 'a', ['b', ['c']]; print 'd', 1, \"\\n\"; p 1, 'two', :three\n"
     "$stdout << 'x' << 1 << \"\\n\"; printf(\"%05.1f|%s\\n\", 3.14159, 'y'); putc 'z'; putc 10\n"
     "STDOUT.write('w1', :w2, \"\\n\"); $stdout.syswrite(\"sys\\n\"); $stdout.write_nonblock(\"nb\\n\")\n"
     "'disp'.display; 42.display; puts; $stdout.print('pr'); $stdout.puts; puts nil; puts []"},
    {"PrettyPrint",
     "pp({a: 1, b: [1, 2, {c: 'd'}]}); x = pp(1, 2); p x\n"
     "pp (1..40).map { |i| \"item#{i}\" }\nrequire 'pp'; PP.pp([1] * 50, $stdout, 20)"},
    {"OutputAndErrorsInterleave",
     "puts 'out1'; warn 'err1'; $stderr.puts 'err2'; STDOUT.puts 'out2'; STDERR.print \"err3\\n\"\n"
     "$stderr.write('e4', \"\\n\"); warn 'a', 'b'; warn; $stdout.puts 'out3'"},
    {"Logger",
     "require 'logger'\nl = Logger.new(STDOUT); l.formatter = proc { |s, _, _, m| \"#{s}: #{m}\\n\" }\n"
     "l.info('hello'); l.warn('careful'); l.debug('detail')\n"
     "Logger.new($stderr, formatter: ->(s, _, _, m) { \"E #{m}\\n\" }).error('bad')"},
    {"StreamQueries",
     "p $stdin.fileno, $stdout.tty?, $stderr.isatty, $stdout.closed?, $stdin.close_on_exec?\n"
     "p $stdout.external_encoding, $stdin.external_encoding, $stdout.flush.equal?($stdout)\n"
     "p [$stdin, $stdout, $stderr] == [STDIN, STDOUT, STDERR], $stdout.is_a?(IO), "
     "$stdout.to_io.equal?($stdout)\n"
     "d = STDOUT.dup; d.sync = true; d.puts 'dup'; puts 'after'"},
    {"Encodings",
     "s = '日本語'; puts s, s.length, s.bytesize, s.encoding, s.reverse\nputs 'ü'.upcase, 'ß'.length\n"
     "puts __ENCODING__, Encoding.default_external, Encoding.find('locale'), Encoding.find('filesystem')\n"
     "p 'é', :sym, \"\\u00e9\".encode('UTF-16LE').bytesize\nprint \"\\xFF\\xFE\".b; puts"},
    {"MagicComment",
     "# encoding: iso-8859-1\ns = \"\xE9"
     "t\xE9\"\np s.encoding, s.bytes, s.valid_encoding?"},
    {"Environment",
     "ENV['ZOR_PARITY'] = 'ü'; p ENV['ZOR_PARITY'], ENV['ZOR_PARITY'].encoding, ENV['HOME'].encoding"},
    {"FileNames",
     "File.write('ä.txt', 'x'); p Dir['*.txt'], Dir['*.txt'].first.encoding, File.read('ä.txt')\n"
     "File.delete('ä.txt')"},
    {"GetsLoop", "while line = gets\n  print line.upcase\nend\np $_", "one\ntwo\n\nthree\n"},
    {"GetsLastLineWithoutBreak", "while line = gets\n  p line\nend", "one\r\ntwo", "\"one\\n\"\n\"two\\n\"\n",
     "plain gets answers every line with one LF and without CR"},
    {"GetsWithArguments", "p gets(chomp: true); p gets(''); p gets('x', 3); p gets(nil)",
     "a\nb\n\nc\nrest\nmore"},
    {"ReadWithAndWithoutLength", "p $stdin.read(3); p $stdin.read; p $stdin.read(1); p $stdin.eof?",
     "abcdef\nghi\n"},
    {"Readlines", "p readlines", "1\n2\n3\n"},
    {"ReadlinesChomped", "p $stdin.readlines(chomp: true)", "1\r\n2\n3"},
    {"EachLine", "$stdin.each_line.with_index { |l, i| puts \"#{i}: #{l}\" }", "x\ny\nz\n"},
    {"ArgfRead", "p ARGF.read, ARGF.eof?", "all\nof it\n"},
    {"ArgfEachLine", "ARGF.each_line { |l| print l.reverse }; $<.class.then { p _1 }", "ab\ncd\n"},
    {"ReadlineAndEof",
     "p $stdin.readline, $stdin.eof?, $stdin.readline(chomp: true)\n"
     "begin; $stdin.readline; rescue EOFError => e; p e.class; end",
     "x\ny\n"},
    {"Bytes",
     "p $stdin.getbyte, $stdin.readchar, $stdin.readbyte; $stdin.ungetc('Z'); p $stdin.readchar\n"
     "p $stdin.readpartial(3), $stdin.each_char.first(2), $stdin.read",
     "A\xC3\xA9"
     "BCDEFGH"},
    {"Select", "r = IO.select([$stdin], nil, nil, 5); p r && r.first.size, $stdin.read", "ready"},
    {"SystemIntoTheStreams",
     "system('echo from-child', out: $stdout); system('echo to-err 1>&2', err: $stderr)\n"
     "system('echo both; echo err 1>&2', out: $stdout, err: [:child, :out]); puts 'after'\n"
     "p system('exit 3'), $?.exitstatus"},
    {"SpawnAndWait",
     "pid = spawn('printf \"spawned\\n\"', out: $stdout); Process.wait(pid); puts 'waited'\n"
     "pid = Process.spawn('echo two', out: STDOUT); _, st = Process.wait2(pid); p st.success?"},
    {"Popen",
     "puts IO.popen(['echo', 'hi']).read\nIO.popen('cat', 'r+') { |io| io.write 'round'; io.close_write; "
     "puts io.read }\n"
     "x = `echo tick`; p x, $?.exitstatus"},
    {"Open3",
     "require 'open3'\no, s = Open3.capture2('tr a-z A-Z', stdin_data: 'abc'); p o, s.success?\n"
     "o, e, s = Open3.capture3(\"sh -c 'echo out; echo err >&2'\"); p o, e, s.exitstatus\n"
     "o, s = Open3.capture2('cat', stdin_data: 'x' * 200_000); p o.size"},
    {"ForkWithABlock",
     "pid = fork { puts 'in child'; $stderr.puts 'child err' }; Process.wait(pid); puts 'parent'"},
    {"BrokenPipe", "r, w = IO.pipe; r.close\nbegin\n  w.write 'x'\nrescue => e\n  p e.class\nend"},
    {"NormalExit", "puts 'before'; exit; puts 'never'"},
    {"ExitTrue", "print \"a\\n\"; exit true"},
    {"ExitBangZero", "print \"a\\n\"; exit!(0)"},
    {"ExitWithFailure", "puts 'x'; exit 3"},
    {"Abort", "puts 'x'; abort 'fatal'"},
    {"ReopenedStandardError",
     "$stderr.reopen('reopened.txt', 'w')\n$stderr.puts 'into the file'\n$stderr.flush\n$stdout.puts "
     "File.read('reopened.txt')"},
    {"StandardStreamsInspected",
     "p $stdin, $stdout, $stderr\np [STDIN, $stdout, STDERR].map(&:fileno), $stderr.to_i\nSTDERR.close\np "
     "STDERR\nbegin\n  STDERR.fileno\nrescue IOError => e\n  p e\nend"},
    {"ChildrenWriteWhereAReopenedStreamLeads",
     "r, w = IO.pipe\nold = STDERR.dup\nSTDERR.reopen(w)\nsystem('echo into the pipe "
     ">&2')\nSTDERR.reopen(old)\n"
     "w.close\np r.read\nsystem('echo back >&2')\n$stderr.puts STDERR.is_a?(IO)"},
    {"RedirectsNamingTheStandardStreams",
     "system('echo out; echo err >&2', STDOUT => 'both.txt', STDERR => [:child, STDOUT])\np "
     "File.read('both.txt')\n"
     "pid = spawn('echo spawned', [STDOUT, STDERR] => 'spawned.txt')\nProcess.wait(pid)\np "
     "File.read('spawned.txt')\n"
     "p IO.popen(['sh', '-c', 'echo e >&2; echo o', STDERR => [:child, STDOUT]], &:read)"},
    {"ForkedChildWritesToItsStandardOutput",
     "p IO.popen('-') { |f| f ? f.read : (puts 'from the child'; $stdout.flush; exit!(0)) }\nputs 'parent'"},
    {"ExecWithoutArguments", "begin\n  exec\nrescue ArgumentError => e\n  p e.message\nend"},
    {"GetsReadsTheNamedFilesThenStops",
     "File.write('lines.txt', \"one\\ntwo\\n\")\nARGV.replace(['lines.txt'])\np gets, gets, gets, "
     "$stdin.gets",
     "typed\n"},
    {"InPlaceEditingLeavesStandardOutputOpen",
     "File.write('lines.txt', \"a\\nb\\n\")\nARGV.replace(['lines.txt'])\nARGF.inplace_mode = '.bak'\n"
     "while (line = gets)\n  print line.upcase\nend\np $stdout.equal?(STDOUT)\n$stdout = STDOUT\n"
     "p File.read('lines.txt'), File.read('lines.txt.bak')"},
    {"TracingThreadsSeesOnlyTheProgram",
     "lines = []\ntrace = TracePoint.new(:line) { |tp| lines << [tp.path, tp.lineno] }\ntrace.enable do\n  "
     "Thread.new { :in_thread }.join\nend\np lines"},
    {"RaiseAfterProgress", "puts 'progress'; $stderr.puts 'warned'; raise 'boom'"},
    {"RaiseThroughMethodsAndBlocks",
     "def check(x)\n  raise ArgumentError, \"bad #{x}\"\nend\nputs 'start'\n[1].each { |i| "
     "check(i) }"},
    {"RaiseInALibrary", "require 'json'\nputs 'parsing'\nJSON.parse('{')"},
    {"RaiseACustomError", "class Stuck < StandardError; end\ndef go = raise(Stuck)\ngo"},
    {"RescueEnsure",
     "begin\n  puts 'body'; raise 'x'\nrescue => e\n  puts \"rescued #{e.message}\"\nensure\n  puts "
     "'ensure'\nend"},
    {"Threads", "t = Thread.new { 3.times { |i| puts \"t#{i}\" } }; t.join; puts 'main'"},
    {"StringIOTakesAndGivesBack",
     "require 'stringio'; s = StringIO.new; $stdout = s; puts 'hidden'; $stdout = STDOUT\n"
     "puts \"seen: #{s.string.inspect}\""},
    {"LineEnds", "print \"a\\r\\nb\\rc\\n\\nd\"; print \"e\\r\"; print \"\\nf\""},
    {"Transcoding", "puts 'é'.encode('ISO-8859-1'), \"\\u20AC\".encode('UTF-16LE')", "", "é\n€\n",
     "texts reach the host in its encoding; ruby writes their bytes as they are"},
    {"ExternalAndInternalEncoding", "$stdout.set_encoding('ISO-8859-1:UTF-8'); print \"\\u00e9\\n\""},
    {"TopLevelReturn", "puts 'a'\n[1].each { return if true }\nputs 'never'"},
    {"ReturnInRescueAndEnsure",
     "begin\n  raise 'x'\nrescue\n  puts 'rescued'\n  return\nensure\n  puts 'ensure'\nend\nputs 'never'"},
    {"ReturnOfAnOrphanProc", "def mk = proc { return 1 }\nputs 'start'\nmk.call"},
    {"SignalSentToItself",
     "begin\n  Process.kill(:TERM, Process.pid)\n  sleep 1\nrescue SignalException => e\n  p e.signo, "
     "e.message\nend\n"
     "Process.kill(:PIPE, Process.pid)\nputs 'alive'"},
    {"EndedBySignal", "puts 'before'\nProcess.kill(:USR1, Process.pid)\nsleep 1\nputs 'never'"},
    {"Interrupted", "puts 'before'\nProcess.kill(:INT, Process.pid)\nsleep 1\nputs 'never'", "",
     "before\neval:2:in `<main>': Interrupt\n",
     "the interrupt is raised inside Process.kill, which the plug-in guards in Ruby: the report leaves the "
     "guard's "
     "frame out, and with it the kill frame"},
    {"Getc", "p $stdin.getc, $stdin.getc", "AB", "65\n66\n", "getc answers the byte as an integer"},
};

// Runs the program with its standard input from `input` and standard output and error into
// `output`, in `folder`; answers the exit status.
int RunProgram(const std::vector<std::string>& command, const fs::path& folder, const fs::path& input,
               const fs::path& output) {
    // The child sets up its folder and descriptors and then replaces itself with the command; the
    // parent only waits for it.
    const pid_t child = fork();
    if (child == 0) {
        // Programs write files by relative names such as 'lines.txt', so each run works in a
        // folder of its own and never sees the other run's files. Exit code 126 marks a setup
        // failure, not the program's own.
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int in = open(input.c_str(), O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Standard output and error both go into the one file, so the text keeps the order in
        // which the two were written. O_TRUNC empties a file left from an earlier run.
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        // Some programs leave interpreter threads behind, which the leak checker of a
        // sanitizer build cannot suspend when the demo host exits; memory errors are still
        // checked. Elsewhere the setting means nothing.
        setenv("ASAN_OPTIONS", "detect_stack_use_after_return=0:detect_leaks=0", 1);
        // execvp wants an array of char* ending in a null pointer; the strings of `command` stay
        // alive until the exec replaces the process.
        std::vector<char*> arguments;
        for (const auto& a : command) arguments.push_back(const_cast<char*>(a.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        // Reached only when the command could not be started; 127 keeps this apart from 126.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal counts as 128, so the check at the end compares it as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Binary mode keeps every byte, CR included, so any line-end differences are left for ConsoleForm
// to handle.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The text as the host's console variable holds it: split into lines, each ended by CR LF.
std::string ConsoleForm(const std::string& text) {
    // Both sides of every comparison pass through here, so the texts are compared after the same
    // line rules rather than byte for byte.
    zor::TStringList lines;
    lines.SetText(text);
    return lines.Text();
}

// The ruby command's text with the program's path as the plug-in names evaluated code.
std::string WithProgramNamedEval(std::string text, const std::string& program) {
    // The search goes on from the place just replaced, with each match swapped for "eval". For
    // example, "/tmp/zorruby-parity-5/program.rb:3:in `<main>'" becomes "eval:3:in `<main>'", the
    // name the plug-in's reports use.
    for (size_t at = text.find(program); at != std::string::npos; at = text.find(program, at))
        text.replace(at, program.size(), "eval");
    return text;
}

// Puts the words of the ZOR_EMULATOR build setting, split on whitespace, in front of the command.
// With an empty setting the command is unchanged; with "a -b" it becomes {"a", "-b", zorhost,
// ...}.
std::vector<std::string> WithEmulator(std::vector<std::string> command) {
    std::istringstream emulator(ZOR_EMULATOR);
    std::vector<std::string> prefix;
    for (std::string word; emulator >> word;) prefix.push_back(word);
    command.insert(command.begin(), prefix.begin(), prefix.end());
    return command;
}

// googletest calls this to show a parameter in its messages, so the row's name is shown instead of
// the struct's bytes.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// Each test gets a fresh folder holding program.rb, sync.rb, the input, both output files, and a
// working folder for each run.
class Parity : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        // The steady clock's tick count makes the folder name differ from one run to the next, so
        // a folder left behind by an aborted run is not reused.
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = fs::temp_directory_path() / ("zorruby-parity-" + std::to_string(stamp));
        fs::create_directories(folder_ / "ruby");
        fs::create_directories(folder_ / "host");
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing during TearDown.
        fs::remove_all(folder_, ignored);
    }
    fs::path folder_;
};

TEST_P(Parity, TheHostReceivesWhatRubyPrints) {
    const Program& program = GetParam();
    // Each ends in nil, whose text is empty, so that the host's output is its console.
    std::ofstream(folder_ / "program.rb", std::ios::binary) << program.source << "\nnil\n";
    // Loaded with -r before program.rb, so `ruby` writes its standard output through from the
    // program's first line.
    std::ofstream(folder_ / "sync.rb", std::ios::binary) << "STDOUT.sync = true\n";
    // Written even when empty, because the child's open of the input must succeed or it exits with
    // 126.
    std::ofstream(folder_ / "input", std::ios::binary) << program.input;

    // Both runs use the same program file and input; only the working folder and the output file
    // differ.
    const int rubyStatus = RunProgram(
        {ZOR_RUBY_COMMAND, "-r", (folder_ / "sync.rb").string(), (folder_ / "program.rb").string()},
        folder_ / "ruby", folder_ / "input", folder_ / "ruby.out");
    // The host may run under the emulator prefix; `ruby` never does.
    const int hostStatus = RunProgram(
        WithEmulator({ZOR_ZORHOST, "--plugin", ZOR_PLUGIN_FILE, "run", (folder_ / "program.rb").string()}),
        folder_ / "host", folder_ / "input", folder_ / "host.out");
    const std::string rubyText = ReadFile(folder_ / "ruby.out");
    std::string hostText = ReadFile(folder_ / "host.out");
    // zorhost prints the console, then the (empty) result on a line of its own, or the
    // failure's message on a line of its own.
    ASSERT_FALSE(hostText.empty()) << "zorhost printed nothing";
    // Drops the final line break, the one that ends the host's result line. For example, console
    // "a\n" and an empty result give "a\n\n", which becomes "a\n".
    hostText.pop_back();
    // On failure this removes the message line that follows the console. For example, "x\nboom"
    // becomes "x\n". With no line break at all, npos + 1 wraps to 0 and the whole text is erased.
    if (hostStatus != 0) hostText.erase(hostText.rfind('\n') + 1);

    // Only success against failure is compared, so `exit 3` matches any nonzero status of the
    // host.
    EXPECT_EQ(rubyStatus == 0, hostStatus == 0) << "ruby exited with " << rubyStatus << ":\n" << rubyText;
    // An intended difference is checked both ways: the host must give the listed text, and `ruby`
    // must still print something else, so a row whose difference is gone gets noticed.
    if (program.hostText != nullptr) {
        EXPECT_EQ(ConsoleForm(program.hostText), ConsoleForm(hostText)) << program.why;
        EXPECT_NE(ConsoleForm(rubyText), ConsoleForm(hostText)) << "no longer differs: " << program.why;
    } else {
        // Otherwise, `ruby`'s reports name the program by its path, which is rewritten to the
        // plug-in's "eval" before the two are compared.
        EXPECT_EQ(ConsoleForm(WithProgramNamedEval(rubyText, (folder_ / "program.rb").string())),
                  ConsoleForm(hostText));
    }
}

// Each row becomes its own test, named for example
// Programs/Parity.TheHostReceivesWhatRubyPrints/GetsLoop.
INSTANTIATE_TEST_SUITE_P(Programs, Parity, testing::ValuesIn(Programs),
                         [](const testing::TestParamInfo<Program>& info) { return info.param.name; });

}  // namespace
