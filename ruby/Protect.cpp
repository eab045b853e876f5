// Reading a pending interpreter error without letting a second error escape.
#include "ruby/Protect.h"

#include "ruby/HostEncoding.h"
#include "ruby/Internals.h"

namespace zor {

namespace {

std::string StringBytesOf(VALUE text) {
    return std::string(RSTRING_PTR(text), static_cast<size_t>(RSTRING_LEN(text)));
}

}  // namespace

// Reads the pending error info. An error or nil answers None and is left pending; a jump record is
// cleared first, so a top-level return answers Return with nothing pending.
PendingJump SettlePendingJump() noexcept {
    const internals::JumpRecord jump = internals::RecordedJump(rb_errinfo());
    if (jump.kind == internals::JumpKind::None) return PendingJump::None;
    rb_set_errinfo(Qnil);
    if (internals::IsTopLevelReturn(jump)) return PendingJump::Return;
    struct Settle {
        internals::JumpRecord jump;
        VALUE operator()() const noexcept {
            if (jump.kind == internals::JumpKind::Throw) {
                // UncaughtThrowError.new(tag, value, message): the throw's value is not kept, so
                // it is nil, and the message's %p shows the tag.
                VALUE arguments[3] = {jump.thrown, Qnil, rb_str_new_cstr("uncaught throw %p")};
                return rb_class_new_instance(3, arguments, rb_path2class("UncaughtThrowError"));
            }
            const char* what = "unexpected return";
            switch (jump.kind) {
                case internals::JumpKind::Break: what = "unexpected break"; break;
                case internals::JumpKind::Next: what = "unexpected next"; break;
                case internals::JumpKind::Retry: what = "unexpected retry"; break;
                case internals::JumpKind::Redo: what = "unexpected redo"; break;
                default: break;
            }
            return rb_exc_new_cstr(rb_eLocalJumpError, what);
        }
    } settle{jump};
    VALUE error = Qnil;
    // Failing that (for want of memory), what failed is the error pending.
    if (Protect(settle, error) == 0) rb_set_errinfo(error);
    return PendingJump::Other;
}

std::string TakePendingErrorText() {
    // Settled first, so that a jump's record is converted as a LocalJumpError or
    // UncaughtThrowError rather than as the memo object.
    SettlePendingJump();
    const VALUE error = rb_errinfo();
    // Each failed attempt below leaves its own error pending, which is cleared before the next
    // attempt.
    rb_set_errinfo(Qnil);
    VALUE text = Qnil;
    auto asText = [error]() noexcept {
        return ToHostText(RB_TYPE_P(error, T_STRING) ? error : rb_obj_as_string(error));
    };
    // A String error is used as it is; any other error goes through to_s first.
    if (Protect(asText, text) == 0 && RB_TYPE_P(text, T_STRING)) return StringBytesOf(text);
    rb_set_errinfo(Qnil);
    auto className = [error]() noexcept { return rb_class_name(rb_obj_class(error)); };
    if (Protect(className, text) == 0 && RB_TYPE_P(text, T_STRING)) return StringBytesOf(text);
    rb_set_errinfo(Qnil);
    return {};
}

namespace detail {

// An exception without a text of its own gets the plug-in's general one.
void KeepGuardMessage(GuardOutcome& outcome, const char* message) noexcept {
    // The text is cut to fit the 256-byte buffer: at most 255 characters, then the terminating
    // NUL.
    if (message == nullptr || *message == '\0') message = "internal error in the plug-in";
    size_t length = 0;
    while (message[length] != '\0' && length + 1 < sizeof outcome.message) {
        outcome.message[length] = message[length];
        ++length;
    }
    outcome.message[length] = '\0';
}

}  // namespace detail

void RaiseGuardFailure(const GuardOutcome& outcome) {
    // The message is left unwritten for OutOfMemory, so this case must be taken before the message
    // is read.
    if (outcome.result == GuardResult::OutOfMemory) rb_memerror();
    rb_raise(rb_eRuntimeError, "%s", outcome.message);
}

}  // namespace zor

namespace zor {

VALUE ProtectedEval(const char* source, int& state) { return rb_eval_string_protect(source, &state); }

}  // namespace zor
