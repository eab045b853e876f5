// The one crossing between C++ and the interpreter's error handling, in both directions.
//
// The interpreter reports errors by longjmp. Into Ruby: Protect runs a body under the
// interpreter's protection, so a raised error lands there as a status instead of unwinding
// C++ frames. Out of Ruby: Guard runs C++ work for a function the interpreter calls and
// turns any C++ exception into a status, which the caller raises as an interpreter error
// once no C++ object is alive. Bodies given to Protect must hold no C++ object with a
// destructor while they call the interpreter.
#pragma once

#include <ruby.h>

#include <exception>
#include <new>
#include <string>
#include <type_traits>

#include "platform/Exception.h"

// The interpreter's jumps are not the C library's longjmp, so AddressSanitizer does not see
// them: the guard zones of the frames a jump skips stay marked, and a later frame at the same
// depth would be taken for an overflow. Functions the interpreter calls, and may leave by a
// jump, keep no such zones; and where a jump lands in Protect, the stack below is cleared.
#if defined(__SANITIZE_ADDRESS__)
#define ZORRUBY_JUMPED_OVER __attribute__((no_sanitize("address")))
extern "C" void __asan_handle_no_return(void);
#else
#define ZORRUBY_JUMPED_OVER
#endif

namespace zor {

inline void ForgetSkippedFrames() noexcept {
#if defined(__SANITIZE_ADDRESS__)
    __asan_handle_no_return();
#endif
}

namespace detail {
template <class Body>
VALUE ProtectTrampoline(VALUE body) {
    return (*reinterpret_cast<Body*>(body))();
}
}  // namespace detail

// Runs body() under protection; answers the interpreter's status (0: completed) and stores
// the body's value in `result` when it completed. After a nonzero status the error is
// pending: take it with TakePendingErrorText.
template <class Body>
int Protect(Body& body, VALUE& result) {
    static_assert(std::is_trivially_destructible_v<Body>, "a jump would skip its destructor");
    static_assert(noexcept(body()), "no C++ exception may cross an interpreter frame");
    int state = 0;
    const VALUE value = rb_protect(&detail::ProtectTrampoline<Body>, reinterpret_cast<VALUE>(&body), &state);
    if (state == 0)
        result = value;
    else
        ForgetSkippedFrames();
    return state;
}

template <class Body>
int Protect(Body& body) {
    VALUE ignored = Qnil;
    return Protect(body, ignored);
}

// A nonzero status of Protect may stand for a jump rather than an error raised: a return,
// break, next, retry or redo whose frame, or a throw whose catch, lies beyond the protection
// (beyond the host's frames, say), so that it cannot go on. SettlePendingJump makes such a jump
// the error Ruby raises for one with nowhere to go (LocalJumpError, UncaughtThrowError), pending
// as a raised one, and answers its kind; None when an error is pending.
enum class PendingJump { None, Return, Other };
PendingJump SettlePendingJump() noexcept;

// The text of the pending interpreter error, which is cleared. When the error's own
// conversion to text fails, its class name; failing that, the empty text.
std::string TakePendingErrorText();

// Runs body() under protection and throws Exception with the text of an error it raised.
template <class Body>
void ProtectOrThrow(Body& body) {
    if (Protect(body) != 0) throw Exception(TakePendingErrorText());
}

enum class GuardResult { Completed, OutOfMemory, Failed };

// What a guarded body came to: its result and, for a failure, the exception's text, held in
// the outcome itself (cut to fit) so that raising it needs no C++ object with a destructor.
struct GuardOutcome {
    GuardResult result = GuardResult::Completed;
    char message[256];  // written only for a failure

    bool Completed() const noexcept { return result == GuardResult::Completed; }
};

namespace detail {
void KeepGuardMessage(GuardOutcome& outcome, const char* message) noexcept;
}  // namespace detail

template <class Body>
GuardOutcome Guard(Body&& body) noexcept {
    GuardOutcome outcome;
    try {
        body();
    } catch (const std::bad_alloc&) {
        outcome.result = GuardResult::OutOfMemory;
    } catch (const std::exception& error) {
        outcome.result = GuardResult::Failed;
        detail::KeepGuardMessage(outcome, error.what());
    } catch (...) {
        outcome.result = GuardResult::Failed;
        detail::KeepGuardMessage(outcome, nullptr);
    }
    return outcome;
}

static_assert(std::is_trivially_destructible_v<GuardOutcome>, "it lives in frames a jump can cross");

// Raises the interpreter error for a guard that did not complete: NoMemoryError, or a
// RuntimeError with the exception's text. Call it only from a frame that holds no C++ object
// with a destructor.
[[noreturn]] void RaiseGuardFailure(const GuardOutcome& outcome);

}  // namespace zor

namespace zor {

// rb_eval_string_protect: runs the source under the interpreter's own protection and stores
// its status (0: completed) in `state`.
VALUE ProtectedEval(const char* source, int& state);

}  // namespace zor
