// The evaluator and the interpreter's start-up.
#include "ruby/RubyEval.h"

#include <ruby/encoding.h>

#include <csignal>
#include <iterator>

#include "platform/Exception.h"
#include "platform/Locale.h"
#include "platform/Signals.h"
#include "ruby/Console.h"
#include "ruby/HostEncoding.h"
#include "ruby/HostModule.h"
#include "ruby/Protect.h"
#include "ruby/TimeLimit.h"
#include "ruby/uConv.h"

namespace zor {

namespace {

constexpr const char* StartFailedText = "The Ruby interpreter could not be started";
constexpr const char* OptionsFailedText = "The Ruby interpreter could not load its built-in features";
constexpr const char* WrongThreadText =
    "Ruby code can only be evaluated on the thread that started the Ruby interpreter";

// The virtual machine and its built-in features are up; the rest of the start-up may still
// be missing if it failed, and a later start-up then only retries that.
bool MachineStarted = false;
// Kernel#eval of the top-level object, kept from start-up so that a program that redefines
// eval does not change how the next one is run, and the file name its programs get.
VALUE EvalMethod = 0;
VALUE EvalFileName = 0;

// The interpreter keeps this storage for the process title and may write into it, so it is
// one static, writable block. The options are those of an empty "-e" program with the host's
// encoding as the default external one; RUBYOPT is ignored, as the plug-in takes no
// configuration from the environment.
char StartupArgumentText[64];
char* StartupArguments[6];
constexpr int StartupArgumentCount = 5;

void PrepareStartupArguments() {
    char* next = StartupArgumentText;
    auto add = [&next](int index, const char* first, const char* second) {
        StartupArguments[index] = next;
        for (const char* part : {first, second})
            for (const char* c = part; *c != '\0' && next < std::end(StartupArgumentText) - 1; ++c)
                *next++ = *c;
        *next++ = '\0';
    };
    add(0, "ruby", "");
    add(1, "-E", HostEncodingName());
    add(2, "--disable=rubyopt", "");
    add(3, "-e", "");
    add(4, "", "");
    StartupArguments[5] = nullptr;
}

// ruby_setup and the option processing that loads the interpreter's Ruby-level features.
// Both catch their own errors; neither can jump past this frame.
bool StartVirtualMachine(const char*& failure) {
#if defined(_WIN32)
    // On Windows the interpreter's locks, sockets, standard handles and environment are set
    // up by its system initialisation; without it the first file it reads waits forever on
    // the lock of its socket list. It replaces the vector it is given with the process's
    // command line; the start-up options stay ours.
    int count = StartupArgumentCount;
    char** vector = StartupArguments;
    ruby_sysinit(&count, &vector);
#endif
    if (ruby_setup() != 0) {
        failure = StartFailedText;
        return false;
    }
    // The answer is the compiled empty program; running it would shut the interpreter down.
    int status = 0;
    if (!ruby_executable_node(ruby_options(StartupArgumentCount, StartupArguments), &status)) {
        failure = OptionsFailedText;
        return false;
    }
    return true;
}

// What the evaluator keeps of the interpreter, once.
void InstallEvaluator() {
    if (EvalMethod != 0) return;
    auto install = []() noexcept {
        ruby_script("ruby");
        rb_global_variable(&EvalMethod);
        rb_global_variable(&EvalFileName);
        EvalFileName = rb_obj_freeze(rb_str_new_cstr("eval"));
        EvalMethod = rb_obj_method(rb_eval_string("self"), ID2SYM(rb_intern("eval")));
        DefineHostModule();
        return Qnil;
    };
    if (Protect(install) != 0) {
        EvalMethod = 0;
        throw Exception(TakePendingErrorText());
    }
}

// The interpreter's status for an error raised.
constexpr int RaisedState = 6;

// A SystemExit whose status is success: an evaluation that ends by it has ended normally.
bool IsSuccessfulExit(VALUE error) {
    if (!rb_obj_is_kind_of(error, rb_eSystemExit)) return false;
    return rb_attr_get(error, rb_intern("status")) == INT2FIX(0);
}

}  // namespace

void StartInterpreter() {
    if (ConsoleInstalled()) return;
    // The interpreter installs handlers for many signals; those are the host's. Its SIGCHLD
    // handler stays (child processes are reaped through it) and so does SIGVTALRM, with
    // which it interrupts its threads.
    if (!MachineStarted) {
        const char* failure = nullptr;
        const HostTextLocale locale;
        const SignalDispositions signals = SignalDispositions::Save();
        PrepareStartupArguments();
        MachineStarted = StartVirtualMachine(failure);
#if defined(_WIN32)
        signals.Restore({});
#else
        signals.Restore({SIGCHLD, SIGVTALRM});
#endif
        if (!MachineStarted) throw Exception(failure);
    }
    InstallEvaluator();
    InstallConsole();
    InstallTimeLimit();
}

TRubyEval::TRubyEval(TComponent* owner) : TComponent(owner) { StartInterpreter(); }

TRubyEval::~TRubyEval() = default;

void TRubyEval::Evaluate(const std::string& source, HostValue& result) {
    if (!ruby_native_thread_p()) throw Exception(WrongThreadText);
    const HostTextLocale locale;
    ConsoleStreams streams{};
    const char* text = source.data();
    const long length = static_cast<long>(source.size());
    // The source is compiled as text in the host's encoding, unless its magic comment says
    // otherwise; a String result is answered in the host's encoding.
    struct Run {
        const char* text;
        long length;
        ConsoleStreams* streams;
        ZORRUBY_JUMPED_OVER VALUE operator()() const noexcept {
            BeginConsoleEvaluation(*streams);
            VALUE arguments[4] = {NewHostText(text, length), Qnil, EvalFileName, INT2FIX(1)};
            return ResultForHost(rb_method_call(4, arguments, EvalMethod));
        }
    } run{text, length, &streams};
    VALUE value = Qnil;
    BeginTimedEvaluation();
    ProtectState = Protect(run, value);
    // The threads of a stopped evaluation end while its console is still attached.
    const bool stopped = EndTimedEvaluation();
    EndConsoleEvaluation(streams);
    if (stopped) {
        // Whatever the code did once it was told to stop, it ran out of time.
        if (ProtectState != 0) rb_set_errinfo(Qnil);
        ProtectState = RaisedState;
        LastErrorText = TimeLimitText();
        if (Exceptions) throw Exception(LastErrorText);
        result = HostValue();
        return;
    }
    if (ProtectState != 0 && IsSuccessfulExit(rb_errinfo())) {
        rb_set_errinfo(Qnil);
        ProtectState = 0;
        value = Qnil;
    }
    if (ProtectState != 0) {
        LastErrorText = TakePendingErrorText();
        if (Exceptions) throw Exception(LastErrorText);
        result = HostValue();
        return;
    }
    LastErrorText.clear();
    ValueToHostValue(value, result);
}

void TRubyEval::EvaluateExpression(HostValue& result) { Evaluate(Expression_.Text(), result); }

std::string TRubyEval::ConsoleOutput() { return zor::ConsoleOutput(); }

}  // namespace zor
