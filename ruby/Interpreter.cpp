// The interpreter's start-up, step by step.
#include "ruby/Interpreter.h"

#include <iterator>
#include <vector>

#include "platform/Descriptors.h"
#include "platform/Exception.h"
#include "platform/Locale.h"
#include "platform/Signals.h"
#include "platform/StepFaults.h"
#include "platform/ThreadStack.h"
#include "ruby/Console.h"
#include "ruby/Evaluation.h"
#include "ruby/HostEncoding.h"
#include "ruby/HostModule.h"
#include "ruby/Internals.h"
#include "ruby/Protect.h"
#include "ruby/TimeLimit.h"

namespace zor {

namespace {

constexpr const char* StartFailedText = "The Ruby interpreter could not be started";
constexpr const char* OptionsFailedText = "The Ruby interpreter could not load its built-in features";

// ZorRuby.reset_locals: the evaluations after this one start with no local variables.
VALUE ResetLocals(VALUE) {
    TheInterpreter().ForgetLocals();
    return Qnil;
}

// ZorRuby.lend_signal(number): the interpreter's disposition of a signal that the evaluation
// traps or sends the host process, until the outermost evaluation ends: true; false where the
// signal would end or stop the process (the interpreter has no handler for it, nor has the
// host).
ZORRUBY_JUMPED_OVER VALUE LendSignal(VALUE, VALUE number) {
    EvaluationFrame* frame = EvaluationFrame::Current();
    if (frame == nullptr) return Qtrue;
    const int signal = NUM2INT(number);
    SignalsLent::Lending lending = SignalsLent::Lending::OwnHandler;
    const GuardOutcome guard = Guard([&] {
        lending = frame->Outermost().lentSignals.Lend(signal, TheInterpreter().InterpreterSignals());
    });
    if (!guard.Completed()) RaiseGuardFailure(guard);
    return lending == SignalsLent::Lending::Ends ? Qfalse : Qtrue;
}

// ZorRuby.streams_opened: see Interpreter::StreamsOpened; true within evaluations, where the
// stream opened is to be recorded, false outside them (the plug-in's own start-up).
VALUE RubyOpenedStreams(VALUE) {
    if (EvaluationFrame::Current() == nullptr) return Qfalse;
    TheInterpreter().NoteStreamsOpened();
    return Qtrue;
}

// ZorRuby.tracepoint_enabled(tp): recorded, to be disabled when the outermost evaluation ends.
ZORRUBY_JUMPED_OVER VALUE TracePointEnabled(VALUE, VALUE tracePoint) {
    EvaluationFrame* frame = EvaluationFrame::Current();
    if (frame == nullptr) return Qnil;
    EvaluationFrame::Append(frame->Outermost().enabledTracePoints, tracePoint);
    return Qnil;
}

// ZorRuby.evaluation_serial: the innermost evaluation's own number; 0 outside evaluations.
VALUE EvaluationSerial(VALUE) {
    const EvaluationFrame* frame = EvaluationFrame::Current();
    return ULONG2NUM(frame != nullptr ? frame->Serial() : 0);
}

constexpr const char* StepNames[] = {"the virtual machine",  "the evaluator",   "the Ruby side",
                                     "the console",          "the host module", "the time limit",
                                     "the interpreter check"};
static_assert(std::size(StepNames) == StartupStepCount);

// The options are those of an empty "-e" program with the host's encoding as the default
// external one; RUBYOPT is ignored, as the plug-in takes no configuration from the environment.
void PrepareStartupArguments(Interpreter::StartupArguments& arguments) {
    char* next = arguments.text;
    auto add = [&](int index, const char* first, const char* second) {
        arguments.vector[index] = next;
        for (const char* part : {first, second})
            for (const char* c = part; *c != '\0' && next < std::end(arguments.text) - 1; ++c) *next++ = *c;
        *next++ = '\0';
    };
    add(0, "ruby", "");
    add(1, "-E", HostEncodingName());
    add(2, "--disable=rubyopt", "");
    add(3, "-e", "");
    add(4, "", "");
    arguments.vector[Interpreter::StartupArguments::Count] = nullptr;
}

// Whether the calling thread is one the interpreter knows. Called in signal handlers: reads the
// thread's own storage only.
bool OnInterpreterThread() { return ruby_native_thread_p() != 0; }

// After a fault handed to the interpreter: what lets the next one be caught, as soon as the stack
// has unwound past it, even within the same evaluation.
void RecoverFromFault(void*) {
    if (!FaultRouting::Recover()) internals::TriggerJob();
}

// ruby_setup and the option processing that loads the interpreter's Ruby-level features.
// Both catch their own errors; neither can jump past this frame. The interpreter installs
// handlers for many signals; those are the host's, except the ones it needs to keep.
//
// The collector scans the machine stack from the start it was given to the frame it runs in,
// and an evaluation may come from a frame shallower than the connect's (a host that connects
// deep in its call stack): the start is the top of the thread's stack. Some Rubies find that
// themselves and keep the first start they are given; others take the given one as it is.
const char* StartVirtualMachine(Interpreter::StartupArguments& arguments,
                                SignalDispositions& interpreterSignals) {
    const HostTextLocale locale;
    const SignalDispositions signals = SignalDispositions::Save();
    PrepareStartupArguments(arguments);
    int count = Interpreter::StartupArguments::Count;
    char** vector = arguments.vector;
    FillStandardDescriptors();
    internals::PrepareSystem(count, vector);
    if (void* top = ThreadStackTop()) ruby_init_stack(static_cast<VALUE*>(top));
    const char* failure = nullptr;
    FaultHandlers faults;
    if (ruby_setup() != 0) {
        failure = StartFailedText;
    } else {
        faults = FaultHandlers::Record(internals::StackOverflowHandler());
        interpreterSignals = SignalDispositions::Save();
        // The answer is the compiled empty program; running it would shut the interpreter down.
        int status = 0;
        if (!ruby_executable_node(ruby_options(Interpreter::StartupArguments::Count, arguments.vector),
                                  &status))
            failure = OptionsFailedText;
    }
    signals.Restore(internals::KeptSignals());
    if (failure == nullptr) {
        LetMainStackReachItsMeasuredDepth();
        internals::PrepareJob(&RecoverFromFault);
        FaultRouting::Install(faults, &OnInterpreterThread, &internals::TriggerJob);
    }
    return failure;
}

// Evaluates `source` as evaluations run it. May raise.
VALUE EvaluateAtTopLevel(const char* source) {
    const Interpreter& interpreter = TheInterpreter();
    VALUE arguments[4] = {rb_str_new_cstr(source), interpreter.SessionBinding(), interpreter.EvalFileName(),
                          INT2FIX(1)};
    return rb_method_call(4, arguments, interpreter.EvalMethod());
}

}  // namespace

const char* StartupStepName(StartupStep step) noexcept {
    const int index = static_cast<int>(step);
    return index >= 0 && index < StartupStepCount ? StepNames[index] : "";
}

Interpreter& TheInterpreter() {
    static Interpreter* interpreter = new Interpreter();
    return *interpreter;
}

void Interpreter::Start() {
    if (!failedForGood_.empty()) throw Exception(failedForGood_);
    while (reached_ != StartupStep::Done) {
        try {
            RunStep(reached_);
            // A failure made for a test comes once the step has done its work, so that running
            // the step again is what the next start does.
            if (!step_faults::NextMayProceed())
                throw Exception(std::string("The Ruby interpreter's start-up failed at ") +
                                StartupStepName(reached_) + " (a failure made on purpose)");
        } catch (const Exception& failure) {
            if (reached_ == StartupStep::VirtualMachine || reached_ == StartupStep::Internals)
                failedForGood_ = failure.Message();
            throw;
        }
        reached_ = static_cast<StartupStep>(static_cast<int>(reached_) + 1);
    }
}

void Interpreter::RunStep(StartupStep step) {
    switch (step) {
        case StartupStep::VirtualMachine:
            stackTop_ = static_cast<const char*>(ThreadStackTop());
            stackBottom_ = static_cast<const char*>(ThreadStackBottom());
            if (const char* failure = StartVirtualMachine(startupArguments_, interpreterSignals_))
                throw Exception(failure);
            return;
        case StartupStep::Evaluator: {
            auto install = [this]() noexcept {
                if (!rootsRegistered_) {
                    rb_global_variable(&evalMethod_);
                    rb_global_variable(&evalFileName_);
                    rb_global_variable(&sessionBinding_);
                    rb_global_variable(&rootFiber_);
                    rootsRegistered_ = true;
                }
                ruby_script("ruby");
                evalFileName_ = rb_obj_freeze(rb_str_new_cstr("eval"));
                evalMethod_ = rb_obj_method(rb_eval_string("self"), ID2SYM(rb_intern("eval")));
                ForgetLocals();
                rootFiber_ = rb_fiber_current();
                InitHostEncoding();
                return Qnil;
            };
            ProtectOrThrow(install);
            return;
        }
        case StartupStep::RubySide: {
            auto run = []() noexcept {
                RunRubyFile(ZorRubyFile);
                RunRubyFile(LibrariesFile);
                rb_define_singleton_method(ZorRubyConstant(nullptr), "reset_locals", ResetLocals, 0);
                const VALUE helpers = rb_singleton_class(ZorRubyConstant(nullptr));
                rb_define_private_method(helpers, "evaluation_serial", EvaluationSerial, 0);
                rb_define_private_method(helpers, "lend_signal", LendSignal, 1);
                rb_define_private_method(helpers, "streams_opened", RubyOpenedStreams, 0);
                rb_define_private_method(helpers, "tracepoint_enabled", TracePointEnabled, 1);
                return Qnil;
            };
            ProtectOrThrow(run);
            return;
        }
        case StartupStep::Console: InstallConsole(); return;
        case StartupStep::HostModule: {
            auto define = []() noexcept {
                DefineHostModule();
                return Qnil;
            };
            ProtectOrThrow(define);
            return;
        }
        case StartupStep::TimeLimit: InstallTimeLimit(); return;
        case StartupStep::Internals: {
            const std::string trouble = internals::CheckInternals(StopSignalDelivery(), EvaluateAtTopLevel);
            if (!trouble.empty()) throw Exception(trouble);
            return;
        }
        case StartupStep::Done: return;
    }
}

bool Interpreter::StackRoomLeft(bool forEvaluation) const noexcept {
    // What the plug-in's work and a host's call into it take, with room to spare.
    constexpr ptrdiff_t Reserve = 128 * 1024;
    const char* frame = static_cast<const char*>(__builtin_frame_address(0));
    if (stackBottom_ == nullptr || frame < stackBottom_ || frame >= stackTop_) return true;
    return frame - stackBottom_ >= (forEvaluation ? Reserve / 2 : Reserve);
}

void RequireStackRoom() {
    if (!TheInterpreter().StackRoomLeft()) rb_raise(rb_eSysStackError, "stack level too deep");
}

void Interpreter::ForgetLocals() {
    // A copy of the binding the interpreter's start-up made for the top level: the same self
    // and the same definitions, and its own local variables from now on.
    sessionBinding_ =
        rb_funcall(rb_const_get(rb_cObject, rb_intern("TOPLEVEL_BINDING")), rb_intern("dup"), 0);
}

void RunRubyFile(const RubyFile& file) {
    VALUE arguments[4] = {rb_utf8_str_new(file.text, file.size), Qnil, rb_str_new_cstr(file.name),
                          INT2FIX(1)};
    rb_method_call(4, arguments, TheInterpreter().EvalMethod());
}

void UseGemFolder(const std::string& folder, const std::string& base) {
    struct Use {
        const std::string* folder;
        const std::string* base;
        VALUE operator()() const noexcept {
            const VALUE module = ZorRubyConstant(nullptr);
            const VALUE folderText = NewHostText(folder->data(), static_cast<long>(folder->size()));
            const VALUE baseText = NewHostText(base->data(), static_cast<long>(base->size()));
            // A private method; rb_funcall calls it as the module itself would.
            rb_funcall(module, rb_intern("use_gem_folder"), 2, folderText, baseText);
            return Qnil;
        }
    } use{&folder, &base};
    ProtectOrThrow(use);
}

VALUE ZorRubyConstant(const char* name) {
    const VALUE module = rb_const_get(rb_cObject, rb_intern("ZorRuby"));
    return name != nullptr ? rb_const_get(module, rb_intern(name)) : module;
}

}  // namespace zor
