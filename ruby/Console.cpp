// The console. Its three streams are real IO objects of the class ZorRuby::Console, each on a
// descriptor of its own, so that everything in Ruby that needs a descriptor (child processes
// given a stream, select, dup, close_on_exec?) has one. Standard input is the process's own,
// read through IO's buffer. The output streams are descriptors of one anonymous capture file;
// what the program writes through them goes straight into the console text, in C, while what
// other processes write into the file is taken in when they are waited for and when the
// evaluation ends.
//
// The methods here are called by the interpreter. They hold no C++ object with a destructor
// while they call back into it, and run their C++ work under Guard.
#include "ruby/Console.h"

#include <ruby/io.h>

#include <cstdint>

#include "platform/Descriptors.h"
#include "platform/Exception.h"
#include "platform/PodBuffer.h"
#include "platform/Signals.h"
#include "platform/StandardStreams.h"
#include "ruby/Evaluation.h"
#include "ruby/HostEncoding.h"
#include "ruby/Internals.h"
#include "ruby/Interpreter.h"
#include "ruby/Protect.h"

namespace zor {

namespace {

constexpr const char* NoCaptureFileText = "The console's capture file could not be made";

// The console, made by the start-up and kept for the rest of the process.
struct ConsoleState {
    // The class and its three streams, registered with the collector: standard output, input
    // and error.
    VALUE klass = 0;
    VALUE output = 0;
    VALUE input = 0;
    VALUE errors = 0;
    bool rootsRegistered = false;
    // By stream (input, output, error): whether the evaluation reopened it on a file or a
    // stream other than the console's. It reads and writes there, as IO does, until the next
    // evaluation gives it back to the console.
    bool reopened[3] = {};

    // What is written while no list is attached; while one is, the list alone receives the
    // writes, so that a printed byte is held once.
    PodBuffer<char> text;
    JoinedLines* lines = nullptr;

    // The capture file and how much of it the console has taken in.
    int captureFile = -1;
    uint64_t captureTaken = 0;

    // While an evaluation runs, descriptors 1 and 2 lead to the capture file and a broken pipe
    // raises instead of ending the process. Both take system calls, so an evaluation pays for
    // them only from the moment it may need them: when it starts a process, opens a
    // descriptor, or loads native code that may write anywhere (from then on every evaluation
    // does) or sockets. They end with the outermost evaluation, and are suspended while the
    // host runs script. Whether the streams are led at all is the connection's setting.
    bool captureStandardStreams = true;
    // Whether a failed evaluation's console ends with Ruby's report of the error.
    bool reportErrors = true;
    bool alwaysLeadStreams = false;
    bool alwaysGuardPipes = false;

    // In a child made by fork the streams write to their descriptors, which lead to the
    // capture file the parent reads.
    volatile bool inForkedChild = false;
    bool forkWatched = false;
};

ConsoleState Console;

void GuardPipes() {
    EvaluationFrame* frame = EvaluationFrame::Current();
    if (frame != nullptr && !frame->Outermost().pipesGuarded) frame->Outermost().pipesGuarded.emplace();
}

void LeadStandardStreams() {
    GuardPipes();
    EvaluationFrame* frame = EvaluationFrame::Current();
    if (frame != nullptr && Console.captureStandardStreams && !frame->Outermost().ledStreams)
        frame->Outermost().ledStreams.emplace(Console.captureFile);
}

void AppendToConsole(const char* bytes, size_t count) {
    if (Console.lines != nullptr)
        Console.lines->Feed(std::string_view(bytes, count));
    else
        Console.text.Append(bytes, count);
}

// Takes what other writers added to the capture file into the console, as much as it holds when
// this starts: a writer faster than the console (`yes`) cannot keep it reading for ever.
void TakeCapturedOutput() {
    if (Console.captureFile < 0) return;
    const long size = CaptureFileSize(Console.captureFile);
    char buffer[16 * 1024];
    while (size < 0 || Console.captureTaken < static_cast<uint64_t>(size)) {
        size_t wanted = sizeof buffer;
        if (size >= 0 && static_cast<uint64_t>(size) - Console.captureTaken < wanted)
            wanted = static_cast<size_t>(static_cast<uint64_t>(size) - Console.captureTaken);
        const long got = ReadCaptureFile(Console.captureFile, buffer, wanted, Console.captureTaken);
        if (got <= 0) return;
        AppendToConsole(buffer, static_cast<size_t>(got));
        Console.captureTaken += static_cast<uint64_t>(got);
    }
}

// A process that outlives the evaluation that started it keeps the capture file it was given,
// which nobody reads from then on: the streams go on in a new one, so that what such a process
// writes later never lands in a later evaluation's console, and the old one is retired, so that
// it does not grow with what such a process writes (it writes nowhere).
void RenewCaptureFile() {
    const int fresh = OpenCaptureFile();
    if (fresh < 0) {
        if (EmptyCaptureFile(Console.captureFile)) Console.captureTaken = 0;
        return;
    }
    for (VALUE stream : {Console.output, Console.errors}) {
        const int fd = internals::StreamDescriptor(stream);
        if (fd >= 0) MoveDescriptor(fresh, fd);
    }
    RetireCaptureFile(Console.captureFile);
    Console.captureFile = fresh;
    Console.captureTaken = 0;
}

// The byte count of a String added to the console as `stream` writes it: in its encoding.
ZORRUBY_JUMPED_OVER long AppendStreamText(VALUE stream, VALUE text) {
    RequireStackRoom();
    text = ToStreamText(text, stream);
    const long count = RSTRING_LEN(text);
    if (count > 0) {
        const char* bytes = RSTRING_PTR(text);
        const GuardOutcome guard =
            Guard([bytes, count] { AppendToConsole(bytes, static_cast<size_t>(count)); });
        if (!guard.Completed()) RaiseGuardFailure(guard);
    }
    RB_GC_GUARD(text);
    return count;
}

// The byte count a write answers, after the text has gone into the console.
ZORRUBY_JUMPED_OVER long WriteToConsole(VALUE self, VALUE text) {
    rb_io_t* io = nullptr;
    RB_IO_POINTER(self, io);
    rb_io_check_writable(io);
    if (!RB_TYPE_P(text, T_STRING)) text = rb_obj_as_string(text);
    return AppendStreamText(self, text);
}

// write(*texts): each argument in turn, converted to a String if it is none.
// 0, 1, 2 for the console's input, output and error stream; -1 for anything else.
int StreamIndex(VALUE stream) noexcept {
    if (stream == Console.input) return 0;
    if (stream == Console.output) return 1;
    return stream == Console.errors ? 2 : -1;
}

bool Reopened(VALUE stream) noexcept {
    const int index = StreamIndex(stream);
    return index >= 0 && Console.reopened[index];
}

// In a child made by fork, an output stream writes where the child's standard descriptor of
// the same number leads: the pipe of IO.popen("-"), say, which the child set up after the
// fork. Its own descriptor is made to lead there before every write.
void FollowStandardDescriptor(VALUE stream) noexcept {
    const int index = StreamIndex(stream);
    if (!Console.inForkedChild || index < 1 || Console.reopened[index]) return;
    const int own = internals::StreamDescriptor(stream);
    if (own >= 0 && own != index && DescriptorIsOpen(index)) MoveDescriptor(index, own);
}

ZORRUBY_JUMPED_OVER VALUE ConsoleWrite(int argc, VALUE* argv, VALUE self) {
    if (Console.inForkedChild || Reopened(self)) {
        FollowStandardDescriptor(self);
        const VALUE written = rb_call_super(argc, argv);
        rb_io_flush(self);
        return written;
    }
    long total = 0;
    for (int i = 0; i < argc; ++i) total += WriteToConsole(self, argv[i]);
    return LONG2NUM(total);
}

// syswrite(text) and write_nonblock(text, exception: true) write the one text the same way.
ZORRUBY_JUMPED_OVER VALUE ConsoleWriteOne(int argc, VALUE* argv, VALUE self) {
    if (Console.inForkedChild || Reopened(self)) {
        FollowStandardDescriptor(self);
        return rb_call_super_kw(argc, argv, RB_PASS_CALLED_KEYWORDS);
    }
    VALUE text = Qnil;
    VALUE options = Qnil;
    rb_scan_args(argc, argv, "1:", &text, &options);
    return LONG2NUM(WriteToConsole(self, text));
}

ZORRUBY_JUMPED_OVER VALUE ConsoleFlush(VALUE self) {
    if (Console.inForkedChild || Reopened(self)) {
        FollowStandardDescriptor(self);
        return rb_call_super(0, nullptr);
    }
    rb_io_t* io = nullptr;
    RB_IO_POINTER(self, io);
    return self;
}

VALUE ReadLine(VALUE self) { return rb_io_gets(self); }
VALUE ReadByte(VALUE self) { return rb_io_getbyte(self); }
VALUE NothingRead(VALUE, VALUE) { return Qnil; }

// Reads through IO's own buffer; a stream that cannot be read answers nil.
VALUE ReadOrNil(VALUE (*read)(VALUE), VALUE self) {
    return rb_rescue2(read, self, NothingRead, Qnil, rb_eIOError, rb_eSystemCallError, static_cast<VALUE>(0));
}

// gets without arguments: the next line without its CRs and with one LF; nil at the end of the
// input, for a line that starts with the byte 4, and when the input cannot be read. With
// arguments (a separator, a limit, chomp:) it is IO's own.
ZORRUBY_JUMPED_OVER VALUE ConsoleGets(int argc, VALUE* argv, VALUE self) {
    if (argc > 0 || Reopened(self)) return rb_call_super_kw(argc, argv, RB_PASS_CALLED_KEYWORDS);
    VALUE line = ReadOrNil(ReadLine, self);
    if (!NIL_P(line)) {
        const char* bytes = RSTRING_PTR(line);
        long length = RSTRING_LEN(line);
        if (length > 0 && bytes[length - 1] == '\n') --length;
        if (length > 0 && bytes[0] == '\x04') {
            line = Qnil;
        } else {
            VALUE plain = rb_enc_str_new(nullptr, 0, rb_enc_get(line));
            long start = 0;
            for (long i = 0; i <= length; ++i) {
                if (i < length && bytes[i] != '\r') continue;
                rb_str_cat(plain, bytes + start, i - start);
                start = i + 1;
            }
            rb_str_cat(plain, "\n", 1);
            RB_GC_GUARD(line);
            line = plain;
        }
    }
    rb_lastline_set(line);
    return line;
}

// getc: the next byte as an integer; nil for the byte 0, at the end and when the input cannot
// be read.
ZORRUBY_JUMPED_OVER VALUE ConsoleGetc(VALUE self) {
    if (Reopened(self)) return rb_call_super(0, nullptr);
    const VALUE byte = ReadOrNil(ReadByte, self);
    return byte == INT2FIX(0) ? Qnil : byte;
}

// Kernel#gets reads standard input through the stream's own gets where ARGF reads standard
// input (no files were named in ARGV), so that the plain form keeps the console's line rules.
// ARGF.file is the file ARGF reads next, opened as ARGF's own gets would open it; once the
// named files are read, ARGF answers nil and standard input stays unread.
ZORRUBY_JUMPED_OVER VALUE KernelGets(int argc, VALUE* argv, VALUE) {
    const VALUE current = rb_funcall(rb_gv_get("$<"), rb_intern("file"), 0);
    if (current == rb_stdin)
        return rb_funcallv_kw(rb_stdin, rb_intern("gets"), argc, argv, RB_PASS_CALLED_KEYWORDS);
    return rb_call_super_kw(argc, argv, RB_PASS_CALLED_KEYWORDS);
}

// The private helpers of the Ruby side.
VALUE HostProcessP(VALUE) { return Console.inForkedChild ? Qfalse : Qtrue; }
ZORRUBY_JUMPED_OVER VALUE ProcessStarting(VALUE) {
    if (EvaluationFrame* frame = EvaluationFrame::Current()) frame->Outermost().processesStarted = true;
    LeadStandardStreams();
    return Qnil;
}
// descriptor_opened(fd): an IO on a descriptor of the process's, which may be a pipe, and may
// be its standard output or error.
ZORRUBY_JUMPED_OVER VALUE DescriptorOpened(VALUE, VALUE fd) {
    if (fd == INT2FIX(1) || fd == INT2FIX(2))
        LeadStandardStreams();
    else
        GuardPipes();
    return Qnil;
}
ZORRUBY_JUMPED_OVER VALUE NativeCodeLoaded(VALUE) {
    Console.alwaysLeadStreams = Console.alwaysGuardPipes = true;
    LeadStandardStreams();
    return Qnil;
}
ZORRUBY_JUMPED_OVER VALUE SocketsLoaded(VALUE) {
    Console.alwaysGuardPipes = true;
    GuardPipes();
    return Qnil;
}
ZORRUBY_JUMPED_OVER VALUE CollectOutput(VALUE) {
    const GuardOutcome guard = Guard([] { TakeCapturedOutput(); });
    if (!guard.Completed()) RaiseGuardFailure(guard);
    return Qnil;
}

// standard_device_opening and standard_device_opened: around the opening of a path that names
// the process's standard output or error. It leads to the console from then on; opened for
// writing, it may have been cut back, which the console takes in its stride: what was written
// before is taken in first.
ZORRUBY_JUMPED_OVER VALUE StandardDeviceOpening(VALUE) {
    LeadStandardStreams();
    const GuardOutcome guard = Guard([] { TakeCapturedOutput(); });
    if (!guard.Completed()) RaiseGuardFailure(guard);
    return Qnil;
}
VALUE StandardDeviceOpened(VALUE) {
    const long size = CaptureFileSize(Console.captureFile);
    if (size >= 0 && static_cast<uint64_t>(size) < Console.captureTaken)
        Console.captureTaken = static_cast<uint64_t>(size);
    return Qnil;
}

// standard_stream(io): :in, :out or :err for the console's three streams, else nil.
VALUE StandardStream(VALUE, VALUE io) {
    constexpr const char* Names[] = {"in", "out", "err"};
    const int index = StreamIndex(io);
    return index < 0 ? Qnil : ID2SYM(rb_intern(Names[index]));
}

// A child that Ruby code forked ends as the ruby command's would, without the exit handlers of
// the host it was forked from (which would flush the host's buffers a second time, say).
void MarkForkedChild() {
    Console.inForkedChild = true;
    if (EvaluationFrame::Current() != nullptr) SkipEarlierExitHandlers();
}

// A stream object on a descriptor; the descriptor is the object's from then on.
ZORRUBY_JUMPED_OVER VALUE NewStream(int fd, const char* mode) {
    VALUE arguments[2] = {INT2FIX(fd), rb_str_new_cstr(mode)};
    return rb_class_new_instance(2, arguments, Console.klass);
}

// The console's output stream made of the interpreter's own standard output object, which the
// interpreter keeps telling apart from any other $stdout: ARGF's in-place editing, say, closes
// a $stdout that is not that object. Initialized again on the console's descriptor, the object
// lets go of the process's descriptor 1 without closing it, as IO does for the standard
// descriptors. Standard error stays a new object: the interpreter writes its own messages for
// its original standard error past $stderr, to the process's descriptor 2.
ZORRUBY_JUMPED_OVER VALUE AdoptStandardOutput(VALUE original, int fd) {
    if (!RB_TYPE_P(original, T_FILE) || rb_obj_class(original) != rb_cIO) return NewStream(fd, "w");
    VALUE arguments[2] = {INT2FIX(fd), rb_str_new_cstr("w")};
    rb_obj_call_init(original, 2, arguments);
    internals::SetStreamClass(original, Console.klass);
    return original;
}

// The descriptor for a console stream: the process's standard input where it has one (else
// the null device), a new descriptor of the capture file for the others. -1 on failure.
int StreamDescriptor(bool input) {
    if (!input) return DuplicateDescriptor(Console.captureFile);
    return DescriptorIsOpen(0) ? 0 : OpenNullDevice();
}

// As in the interpreter's own start-up, standard error writes through at once.
ZORRUBY_JUMPED_OVER void WriteThrough(VALUE stream) { rb_funcall(stream, rb_intern("sync="), 1, Qtrue); }

// Opens a stream again, on a new descriptor, once the program has closed it.
ZORRUBY_JUMPED_OVER void Reopen(VALUE stream, bool input) {
    if (internals::StreamDescriptor(stream) >= 0) return;
    const int fd = StreamDescriptor(input);
    if (fd < 0) rb_sys_fail("console stream");
    VALUE arguments[2] = {INT2FIX(fd), rb_str_new_cstr(input ? "r" : "w")};
    rb_obj_call_init(stream, 2, arguments);
    if (stream == Console.errors) WriteThrough(stream);
}

void ReplaceGlobalConstant(const char* name, VALUE value) {
    const ID id = rb_intern(name);
    if (rb_const_defined_at(rb_cObject, id)) rb_const_remove(rb_cObject, id);
    rb_define_global_const(name, value);
}

// reopen(...): IO's, after which the stream reads and writes where it now leads, unless it was
// reopened on one of the console's own streams. An output stream writes through at once, so
// that what it wrote is in place when the evaluation ends (the ruby command flushes at exit).
//
// While an evaluation runs, the process's standard descriptor of a reopened output stream leads
// where the stream does, so that the programs it starts write there too, as they would under
// the ruby command, until the evaluation ends.
ZORRUBY_JUMPED_OVER VALUE ConsoleReopen(int argc, VALUE* argv, VALUE self) {
    const VALUE result = rb_call_super_kw(argc, argv, RB_PASS_CALLED_KEYWORDS);
    const int index = StreamIndex(self);
    // IO#reopen gives the stream the class of the one it was reopened on; it stays a console.
    if (index >= 0) internals::SetStreamClass(self, Console.klass);
    if (index > 0 && !Console.inForkedChild) {
        LeadStandardStreams();
        EvaluationFrame* frame = EvaluationFrame::Current();
        const int own = internals::StreamDescriptor(self);
        if (frame != nullptr && frame->Outermost().ledStreams && own >= 0)
            frame->Outermost().ledStreams->Lead(index, own);
    }
    if (index < 0 || (argc > 0 && StreamIndex(argv[0]) >= 0)) return result;
    Console.reopened[index] = true;
    if (index > 0) rb_funcall(self, rb_intern("sync="), 1, Qtrue);
    return result;
}

// inspect: the three streams as the ruby command shows its standard streams ("#<IO:<STDOUT>>",
// " (closed)" added while closed); any other console as IO shows it.
VALUE ConsoleInspect(VALUE self) {
    constexpr const char* Names[] = {"<STDIN>", "<STDOUT>", "<STDERR>"};
    const int index = StreamIndex(self);
    if (index < 0) return rb_call_super(0, nullptr);
    return rb_sprintf("#<IO:%s%s>", Names[index], internals::StreamDescriptor(self) < 0 ? " (closed)" : "");
}

// fileno and to_i: the three streams answer the standard descriptors' numbers, as the ruby
// command's do (what an evaluation writes to descriptors 1 and 2 lands in the console too), until
// one is reopened elsewhere; IO's answer, and IO's error for a closed stream, otherwise.
VALUE ConsoleFileno(VALUE self) {
    const VALUE descriptor = rb_call_super(0, nullptr);
    const int index = StreamIndex(self);
    return index < 0 || Console.reopened[index] ? descriptor : INT2FIX(index);
}

// The plug-in's own methods of what the Ruby side defines.
void DefineConsoleMethods() {
    const VALUE klass = ZorRubyConstant("Console");
    rb_define_method(klass, "write", ConsoleWrite, -1);
    rb_define_method(klass, "syswrite", ConsoleWriteOne, -1);
    rb_define_method(klass, "write_nonblock", ConsoleWriteOne, -1);
    rb_define_method(klass, "flush", ConsoleFlush, 0);
    rb_define_method(klass, "gets", ConsoleGets, -1);
    rb_define_method(klass, "getc", ConsoleGetc, 0);
    rb_define_method(klass, "inspect", ConsoleInspect, 0);
    rb_define_method(klass, "reopen", ConsoleReopen, -1);
    rb_define_method(klass, "fileno", ConsoleFileno, 0);
    rb_define_method(klass, "to_i", ConsoleFileno, 0);
    Console.klass = klass;

    rb_define_private_method(ZorRubyConstant("KernelInput"), "gets", KernelGets, -1);

    const VALUE helpers = rb_singleton_class(rb_const_get(rb_cObject, rb_intern("ZorRuby")));
    rb_define_private_method(helpers, "host_process?", HostProcessP, 0);
    rb_define_private_method(helpers, "process_starting", ProcessStarting, 0);
    rb_define_private_method(helpers, "collect_output", CollectOutput, 0);
    rb_define_private_method(helpers, "descriptor_opened", DescriptorOpened, 1);
    rb_define_private_method(helpers, "native_code_loaded", NativeCodeLoaded, 0);
    rb_define_private_method(helpers, "sockets_loaded", SocketsLoaded, 0);
    rb_define_private_method(helpers, "standard_stream", StandardStream, 1);
    rb_define_private_method(helpers, "standard_device_opening", StandardDeviceOpening, 0);
    rb_define_private_method(helpers, "standard_device_opened", StandardDeviceOpened, 0);
}

// The three streams, made once; a start-up run again keeps them.
ZORRUBY_JUMPED_OVER void MakeStreams() {
    if (Console.output == 0) {
        const int inputFd = StreamDescriptor(true);
        const int outputFd = StreamDescriptor(false);
        const int errorFd = StreamDescriptor(false);
        if (inputFd < 0 || outputFd < 0 || errorFd < 0) rb_sys_fail("console stream");
        Console.input = NewStream(inputFd, "r");
        Console.errors = NewStream(errorFd, "w");
        WriteThrough(Console.errors);
        // Last: a start-up that fails before it leaves the interpreter's object as it was, and
        // the next one makes all three again.
        Console.output = AdoptStandardOutput(rb_stdout, outputFd);
    }
    rb_stdin = Console.input;
    rb_stdout = Console.output;
    rb_stderr = Console.errors;
    ReplaceGlobalConstant("STDIN", Console.input);
    ReplaceGlobalConstant("STDOUT", Console.output);
    ReplaceGlobalConstant("STDERR", Console.errors);
}

}  // namespace

void InstallConsole() {
    if (Console.captureFile < 0) {
        Console.captureFile = OpenCaptureFile();
        if (Console.captureFile < 0) throw Exception(NoCaptureFileText);
    }
    if (!Console.forkWatched) {
        WhenForked(MarkForkedChild);
        Console.forkWatched = true;
    }
    auto install = []() noexcept {
        if (!Console.rootsRegistered) {
            for (VALUE* root : {&Console.klass, &Console.output, &Console.input, &Console.errors})
                rb_global_variable(root);
            Console.rootsRegistered = true;
        }
        DefineConsoleMethods();
        MakeStreams();
        return Qnil;
    };
    ProtectOrThrow(install);
}

VALUE ConsoleObjectValue() noexcept { return Console.output; }
VALUE ConsoleInputValue() noexcept { return Console.input; }
VALUE ConsoleErrorValue() noexcept { return Console.errors; }

JoinedLines* AttachConsoleLines(JoinedLines& lines) {
    Console.text.Clear();
    JoinedLines* const previous = Console.lines;
    Console.lines = &lines;
    return previous;
}

void ClearConsole() {
    Console.text.Clear();
    if (Console.lines != nullptr) Console.lines->Clear();
}

void DetachConsoleLines(JoinedLines* previous) { Console.lines = previous; }

std::string ConsoleOutput() { return std::string(Console.text.Data(), Console.text.Size()); }

void BeginConsoleEvaluation(EvaluationFrame& frame) {
    frame.savedInput = rb_stdin;
    frame.savedOutput = rb_stdout;
    frame.savedErrors = rb_stderr;
    if (Console.alwaysLeadStreams) LeadStandardStreams();
    if (Console.alwaysGuardPipes) GuardPipes();
    // A stream reopened elsewhere is the console's again: closed, then opened as a closed one is.
    for (const VALUE stream : {Console.input, Console.output, Console.errors}) {
        if (!Reopened(stream)) continue;
        Console.reopened[StreamIndex(stream)] = false;
        if (internals::StreamDescriptor(stream) >= 0) rb_io_close(stream);
    }
    Reopen(Console.input, true);
    Reopen(Console.output, false);
    Reopen(Console.errors, false);
    rb_stdin = Console.input;
    rb_stdout = Console.output;
    rb_stderr = Console.errors;
}

void EndConsoleEvaluation(EvaluationFrame& frame) noexcept {
    EvaluationFrame& outermost = frame.Outermost();
    const bool last = frame.IsOutermost();
    // Native code's buffered output is flushed into the capture file as the streams go back.
    const bool led = outermost.ledStreams.has_value();
    if (last) {
        outermost.ledStreams.reset();
        outermost.pipesGuarded.reset();
    }
    if (led || (last && outermost.processesStarted)) {
        // What the console cannot take in for want of memory is left; the evaluation has
        // ended either way.
        Guard([last, &outermost] {
            TakeCapturedOutput();
            if (!last) return;
            // What has been taken in leaves the file, which would otherwise only grow.
            if (outermost.processesStarted)
                RenewCaptureFile();
            else if (Console.captureTaken > 0 && EmptyCaptureFile(Console.captureFile))
                Console.captureTaken = 0;
        });
    }
    rb_stdin = frame.savedInput;
    rb_stdout = frame.savedOutput;
    rb_stderr = frame.savedErrors;
}

void CaptureStandardStreams(bool capture) noexcept { Console.captureStandardStreams = capture; }

void ReportErrors(bool report) noexcept { Console.reportErrors = report; }

bool ErrorsReported() noexcept { return Console.reportErrors; }

void WriteErrorReport(VALUE text) { AppendStreamText(Console.errors, text); }

HostCallScope::HostCallScope() noexcept : frame_(EvaluationFrame::Current()) {
    if (frame_ == nullptr) return;
    EvaluationFrame& outermost = frame_->Outermost();
    streamsSuspended_ = outermost.ledStreams.has_value();
    pipesSuspended_ = outermost.pipesGuarded.has_value();
    outermost.ledStreams.reset();
    outermost.pipesGuarded.reset();
}

HostCallScope::~HostCallScope() {
    if (frame_ == nullptr) return;
    EvaluationFrame& outermost = frame_->Outermost();
    if (pipesSuspended_) outermost.pipesGuarded.emplace();
    if (streamsSuspended_) outermost.ledStreams.emplace(Console.captureFile);
}

}  // namespace zor
