// The evaluator.
#include "ruby/RubyEval.h"

#include <ruby/debug.h>

#include "platform/Exception.h"
#include "platform/Locale.h"
#include "ruby/Console.h"
#include "ruby/Evaluation.h"
#include "ruby/HostEncoding.h"
#include "ruby/Internals.h"
#include "ruby/Interpreter.h"
#include "ruby/Protect.h"
#include "ruby/TimeLimit.h"
#include "ruby/uConv.h"

namespace zor {

namespace {

constexpr const char* WrongThreadText =
    "Ruby code can only be evaluated on the thread that started the Ruby interpreter";
constexpr const char* NotStartedText = "The Ruby interpreter has not been started";
constexpr const char* NoStackRoomText = "stack level too deep";

// A SystemExit whose status is success: an evaluation that ends by it has ended normally.
bool IsSuccessfulExit(VALUE error) {
    if (!rb_obj_is_kind_of(error, rb_eSystemExit)) return false;
    return rb_attr_get(error, rb_intern("status")) == INT2FIX(0);
}

// Ends the console of an evaluation that `error` ended with Ruby's own report of it, when the
// connection wants one. The error stays the pending one, whatever the report came to.
void ReportError(VALUE error) noexcept {
    if (!ErrorsReported() || NIL_P(error)) return;
    struct Report {
        VALUE error;
        VALUE file;
        ZORRUBY_JUMPED_OVER VALUE operator()() const noexcept {
            const VALUE text =
                rb_funcall(ZorRubyConstant(nullptr), rb_intern("error_report"), 2, error, file);
            if (RB_TYPE_P(text, T_STRING)) WriteErrorReport(text);
            return Qnil;
        }
    } report{error, TheInterpreter().EvalFileName()};
    Protect(report);
    rb_set_errinfo(error);
}

// While the outermost evaluation runs, faults of the running code reach the interpreter's
// handlers, which make an overflow of the machine stack a SystemStackError; outside it, the
// host's own.
class FaultsLent {
public:
    explicit FaultsLent(const EvaluationFrame& frame) noexcept : lent_(frame.IsOutermost()) {
        if (lent_) FaultRouting::Lend(true);
    }
    ~FaultsLent() {
        if (lent_) FaultRouting::Lend(false);
    }
    FaultsLent(const FaultsLent&) = delete;
    FaultsLent& operator=(const FaultsLent&) = delete;

private:
    bool lent_;
};

// Whether `error` is Ruby 3.1's report of a top-level return (see ZorRuby.top_level_return?).
bool IsTopLevelReturn(VALUE error) noexcept {
    struct Ask {
        VALUE error;
        VALUE file;
        ZORRUBY_JUMPED_OVER VALUE operator()() const noexcept {
            return rb_funcall(ZorRubyConstant(nullptr), rb_intern("top_level_return?"), 2, error, file);
        }
    } ask{error, TheInterpreter().EvalFileName()};
    VALUE answer = Qfalse;
    const int state = Protect(ask, answer);
    rb_set_errinfo(error);
    return state == 0 && RTEST(answer);
}

// The buffered writes of the streams Ruby code opened reach their files; an error pending (the
// evaluation's) stays pending. What cannot be flushed is left as it is. Once none of them is
// open, the evaluations after pay nothing for them.
void FlushOpenedStreams() noexcept {
    Interpreter& interpreter = TheInterpreter();
    if (!interpreter.StreamsOpened()) return;
    const VALUE pending = rb_errinfo();
    auto flush = []() noexcept {
        return rb_funcall(ZorRubyConstant(nullptr), rb_intern("flush_streams"), 0);
    };
    VALUE open = Qtrue;
    if (Protect(flush, open) == 0 && !RTEST(open)) interpreter.NoteStreamsOpened(false);
    rb_set_errinfo(pending);
}

// The TracePoints an evaluation enabled end with it, as its traps do: a hook that raises at
// every call would otherwise fail every later evaluation before its code runs. Disabled by the
// interpreter's own function, which no hook sees.
void DisableTracePoints(EvaluationFrame& frame) noexcept {
    const VALUE tracePoints = frame.enabledTracePoints;
    if (tracePoints == 0) return;
    const VALUE pending = rb_errinfo();
    auto disable = [tracePoints]() noexcept {
        for (long i = 0; i < RARRAY_LEN(tracePoints); ++i) rb_tracepoint_disable(RARRAY_AREF(tracePoints, i));
        return Qnil;
    };
    Protect(disable);
    rb_set_errinfo(pending);
    EvaluationFrame::Release(frame.enabledTracePoints);
}

}  // namespace

void StartInterpreter() { TheInterpreter().Start(); }

TRubyEval::TRubyEval(TComponent* owner) : TComponent(owner) { StartInterpreter(); }

TRubyEval::~TRubyEval() = default;

void TRubyEval::Evaluate(const std::string& source, HostValue& result) {
    const Interpreter& interpreter = TheInterpreter();
    if (!interpreter.Ready()) throw Exception(NotStartedText);
    if (!ruby_native_thread_p()) throw Exception(WrongThreadText);
    // A nested evaluation is not begun where the stack is too tight for it.
    if (EvaluationFrame::Depth() > 0 && !interpreter.StackRoomLeft(true)) throw Exception(NoStackRoomText);
    const HostTextLocale locale;
    EvaluationFrame frame;
    const FaultsLent faults(frame);
    // The source is compiled as text in the host's encoding, unless its magic comment says
    // otherwise; a String result is answered in the host's encoding.
    struct Run {
        const char* text;
        long length;
        EvaluationFrame* frame;
        VALUE method;
        VALUE binding;
        VALUE fileName;
        ZORRUBY_JUMPED_OVER VALUE operator()() const noexcept {
            BeginConsoleEvaluation(*frame);
            VALUE arguments[4] = {NewHostText(text, length), binding, fileName, INT2FIX(1)};
            return ResultForHost(rb_method_call(4, arguments, method));
        }
    } run{source.data(),
          static_cast<long>(source.size()),
          &frame,
          interpreter.EvalMethod(),
          interpreter.SessionBinding(),
          interpreter.EvalFileName()};
    VALUE value = Qnil;
    BeginTimedEvaluation(frame);
    ProtectState = Protect(run, value);
    FaultRouting::Recover();
    // A top-level return ends the evaluation as it ends a program: successfully, with nil; so
    // does an exit with success.
    if (ProtectState != 0 && (SettlePendingJump() == PendingJump::Return || IsTopLevelReturn(rb_errinfo()) ||
                              IsSuccessfulExit(rb_errinfo()))) {
        rb_set_errinfo(Qnil);
        ProtectState = 0;
        value = Qnil;
    }
    // The threads of a stopped evaluation end while its console is still attached, and before
    // the error's report and text, which come from the error's own methods and so run within the
    // time limit too.
    EndThreadsIfOutOfTime(frame);
    std::string errorText;
    if (ProtectState != 0) {
        ReportError(rb_errinfo());
        errorText = TakePendingErrorText();
    }
    const bool stopped = EndTimedEvaluation(frame);
    if (frame.IsOutermost()) {
        DisableTracePoints(frame);
        FlushOpenedStreams();
    }
    EndConsoleEvaluation(frame);
    if (stopped) {
        // Whatever the code did once it was told to stop, it ran out of time: a stop that
        // ended it keeps its status, one it rescued gets that of an error raised.
        if (ProtectState == 0) ProtectState = internals::RaiseStatus();
        errorText = TimeLimitText(frame);
    }
    if (ProtectState != 0) {
        LastErrorText = errorText;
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
