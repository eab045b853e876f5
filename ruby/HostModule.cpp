// ZorRuby.[], ZorRuby.[]= and ZorRuby.play. Names and texts go to the host in its encoding;
// a value is written as the text a result of that value would get.
#include "ruby/HostModule.h"

#include <ruby.h>

#include <charconv>
#include <cstdint>
#include <cstring>

#include "ruby/Console.h"
#include "ruby/HostEncoding.h"
#include "ruby/HostValueText.h"
#include "ruby/Interpreter.h"
#include "ruby/Protect.h"
#include "ruby/uConv.h"

namespace zor {

namespace {

// Handed over at every connect; kept for the rest of the process.
HostDoor Door;

// The longest name that is bracketed without allocating, and the longest text that is copied
// on the stack.
constexpr long ShortName = 256;
constexpr size_t ShortText = 256;

// The variable's full name as the host receives it: in the host's encoding, without zero
// bytes, in brackets unless it has them already. A short name is bracketed in `text`; any
// other is handed over from a String held in `held`, which the caller keeps alive.
struct FullName {
    char text[ShortName + 3];
    VALUE held;

    ZORRUBY_JUMPED_OVER const char* Of(VALUE name) {
        Check_Type(name, T_STRING);
        held = ToHostText(name);
        const char* bytes = RSTRING_PTR(held);
        const long length = RSTRING_LEN(held);
        const bool bracketed = length >= 2 && bytes[0] == '[' && bytes[length - 1] == ']';
        if (bracketed || length > ShortName) {
            StringValueCStr(held);
            if (!bracketed) held = rb_str_plus(rb_str_plus(rb_str_new_cstr("["), held), rb_str_new_cstr("]"));
            return RSTRING_PTR(held);
        }
        text[0] = '[';
        for (long i = 0; i < length; ++i) {
            if (bytes[i] == '\0') rb_raise(rb_eArgError, "string contains null byte");
            text[i + 1] = bytes[i];
        }
        text[length + 1] = ']';
        text[length + 2] = '\0';
        return text;
    }
};

// The host is called on its own thread only, the one that evaluates, and a script it plays may
// evaluate again, which must end before the evaluation that played it goes on: never from
// another Ruby thread, and a script never from a Fiber, which could leave the evaluation it
// starts unfinished.
void RequireHostsThread(bool evaluationMayStart) {
    RequireStackRoom();
    if (rb_thread_current() != rb_thread_main())
        rb_raise(rb_eThreadError, "the host can only be called from the thread that runs the evaluation");
    if (evaluationMayStart && rb_fiber_current() != TheInterpreter().RootFiber())
        rb_raise(rb_path2class("FiberError"), "the host cannot play a script from inside a Fiber");
}

[[noreturn]] void RaiseNotHandedOver(const char* callback) {
    rb_raise(rb_eRuntimeError, "The host has not handed over %s", callback);
}

// ZorRuby[name]
ZORRUBY_JUMPED_OVER VALUE GetVariable(VALUE, VALUE name) {
    RequireHostsThread(false);
    FullName full;
    const char* fullName = full.Of(name);
    bool handedOver = false;
    char* block = nullptr;
    const GuardOutcome guard = Guard([fullName, &handedOver, &block] {
        handedOver = Door.getVariable != nullptr && Door.getVariable(fullName, &block);
    });
    RB_GC_GUARD(full.held);
    if (!guard.Completed()) RaiseGuardFailure(guard);
    if (!handedOver) RaiseNotHandedOver("HostGetVariable");
    // A short text is copied and the host's block given back at once; a longer one is given
    // back before an error of making the String is raised.
    const char* given = block != nullptr ? block : "";
    const size_t length = std::strlen(given);
    if (length <= ShortText) {
        char copy[ShortText];
        std::memcpy(copy, given, length);
        Door.releaseText(block);
        return NewHostText(copy, static_cast<long>(length));
    }
    struct Made {
        const char* text;
        long length;
        VALUE operator()() const noexcept { return NewHostText(text, length); }
    } make{given, static_cast<long>(length)};
    VALUE text = Qnil;
    const int state = Protect(make, text);
    Door.releaseText(block);
    if (state != 0) rb_jump_tag(state);
    return text;
}

// The text of the simple values without the general conversion: integers, floats, nil, true,
// false and Strings without zero bytes. Null for the others.
const char* SimpleText(VALUE value, char (&buffer)[DoubleTextCapacity]) {
    if (RB_FIXNUM_P(value)) {
        const long n = FIX2LONG(value);
        if (n < INT32_MIN || n > INT32_MAX) return nullptr;
        *std::to_chars(buffer, buffer + sizeof buffer - 1, n).ptr = '\0';
        return buffer;
    }
    if (NIL_P(value)) return "";
    if (value == Qtrue) return "True";
    if (value == Qfalse) return "False";
    if (RB_FLOAT_TYPE_P(value)) {
        buffer[FormatDouble(RFLOAT_VALUE(value), DecimalSeparator(), buffer)] = '\0';
        return buffer;
    }
    if (RB_TYPE_P(value, T_STRING) && std::memchr(RSTRING_PTR(value), 0, RSTRING_LEN(value)) == nullptr)
        return StringValueCStr(value);
    return nullptr;
}

// ZorRuby[name] = value
ZORRUBY_JUMPED_OVER VALUE SetVariable(VALUE, VALUE name, VALUE value) {
    RequireHostsThread(false);
    FullName full;
    const char* fullName = full.Of(name);
    VALUE forHost = ResultForHost(value);
    char buffer[DoubleTextCapacity];
    const char* simple = SimpleText(forHost, buffer);
    bool handedOver = false;
    const GuardOutcome guard = Guard([fullName, forHost, simple, &handedOver] {
        if (simple != nullptr) {
            handedOver = Door.setVariable != nullptr && Door.setVariable(fullName, simple);
            return;
        }
        HostValue converted;
        ValueToHostValue(forHost, converted);
        const std::string text = HostValueToText(converted);
        handedOver = Door.setVariable != nullptr && Door.setVariable(fullName, text.c_str());
    });
    RB_GC_GUARD(full.held);
    RB_GC_GUARD(forHost);
    if (!guard.Completed()) RaiseGuardFailure(guard);
    if (!handedOver) RaiseNotHandedOver("HostSetVariable");
    return value;
}

// ZorRuby.play(script)
ZORRUBY_JUMPED_OVER VALUE PlayScript(VALUE, VALUE script) {
    RequireHostsThread(true);
    Check_Type(script, T_STRING);
    script = ToHostText(script);
    const char* text = StringValueCStr(script);
    bool handedOver = false;
    // The host's script runs with the host's own standard streams.
    const GuardOutcome guard = Guard([text, &handedOver] {
        const HostCallScope host;
        handedOver = Door.playScript != nullptr && Door.playScript(text);
    });
    RB_GC_GUARD(script);
    if (!guard.Completed()) RaiseGuardFailure(guard);
    if (!handedOver) RaiseNotHandedOver("HostPlayScript");
    return Qnil;
}

}  // namespace

void OpenHostDoor(const HostDoor& door) noexcept { Door = door; }

void DefineHostModule() {
    const VALUE module = rb_const_get(rb_cObject, rb_intern("ZorRuby"));
    rb_define_singleton_method(module, "[]", GetVariable, 1);
    rb_define_singleton_method(module, "[]=", SetVariable, 2);
    rb_define_singleton_method(module, "play", PlayScript, 1);
}

}  // namespace zor
