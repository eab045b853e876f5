// What the plug-in needs of the interpreter beyond its public C API and its documented Ruby
// behaviour: every such use is here, each marked with the Ruby versions it was checked
// against, and CheckInternals tells at start-up whether what can be checked holds. A Ruby
// version that none of them was checked against is refused when this header is compiled (and
// before that, when the build is configured). Where the versions differ, the choice is made
// here by the interpreter's version macros, nowhere else.
//
// Checked against: Ruby 3.1.2 (Debian 12's packages and our Windows builds of its source) and
// Ruby 3.3.8 (our builds of Debian 13's source, for x86-64 Linux and Windows).
#pragma once

// Only ruby.h: the encoding headers clash with the C library's regex.h, which test programs use.
#include <ruby.h>
#include <ruby/version.h>

#include <string>
#include <vector>

#include "platform/Signals.h"

#if !(RUBY_API_VERSION_MAJOR == 3 && (RUBY_API_VERSION_MINOR == 1 || RUBY_API_VERSION_MINOR == 3))
#error "the interpreter's internals are checked against Ruby 3.1 and Ruby 3.3 only"
#endif

namespace zor::internals {

// The elements of an Array as it holds them now, read without allocating or raising; valid
// until the next collection. Ruby 3.1: read in place on the transient heap, since the plain
// read would move them off it, which allocates. Ruby 3.3: there is no transient heap, and the
// plain read is only a read.
inline const VALUE* ArrayElementsInPlace(VALUE array) {
#if RUBY_API_VERSION_MINOR == 1
    return RARRAY_CONST_PTR_TRANSIENT(array);
#else
    return RARRAY_CONST_PTR(array);
#endif
}

// The descriptor of an IO object; -1 while it is closed or was never opened. Ruby 3.1 and 3.3:
// rb_io_t's fd, read without IO's check for a closed stream, which raises (3.3's public
// rb_io_descriptor makes that check).
int StreamDescriptor(VALUE io) noexcept;

// Gives an IO object another IO class: the console's, for the interpreter's own standard output
// object when it becomes the console's, and again after IO#reopen made it the class of the
// stream it was reopened on (File, say), as reopen does itself. Ruby 3.1 and 3.3: RBasic's klass,
// written with the collector told, as the interpreter's own RBASIC_SET_CLASS does.
void SetStreamClass(VALUE io, VALUE klass) noexcept;

// The index of the encoding that a write to the stream converts text into, as IO's own write
// does: its external encoding when one is set, else -1. Ruby 3.1 and 3.3: rb_io_t's encs
// (in 3.3 a struct rb_io_encoding with the same members).
int StreamWriteEncodingIndex(VALUE io) noexcept;

// Whether a new String takes the encoding of `index` by its flags alone: an encoding of
// one-byte units whose index fits in them. Ruby 3.1 and 3.3: the inline encoding bits of the
// flags.
bool EncodingFitsFlags(int index) noexcept;
// Gives a new String, still unknown to any other object, the encoding of such an index.
void SetEncodingByFlags(VALUE string, int index) noexcept;

// The signals whose handlers the interpreter installs at start-up and needs to keep: SIGCHLD,
// through which it reaps child processes, and the wake signal below. Ruby 3.1 and 3.3 on POSIX;
// none on Windows.
std::vector<int> KeptSignals();

// The interpreter's own signal to a thread that makes a blocking system call return (its
// handler does nothing else and restarts no call); 0 on Windows, which has none and where
// BlockedThread cancels the call instead. Ruby 3.1 and 3.3: SIGVTALRM.
int WakeSignal() noexcept;

// What the system initialisation of the interpreter needs before ruby_setup: on Windows its
// locks, sockets, standard handles and environment (without it the first file it reads waits
// forever on the lock of its socket list; it replaces the vector it is given with the
// process's command line); nothing elsewhere. Ruby 3.1 and 3.3.
void PrepareSystem(int& count, char**& vector);

// What turns a stack overflow into SystemStackError where no signal reports one (Windows): the
// interpreter's own vectored exception handler, which marks the overflow and raises SIGSEGV,
// whose handler then raises the error. Exported by the Windows library, declared in no public
// header, installed by nothing of the interpreter's. Ruby 3.3; null elsewhere.
FaultHandlers::OverflowHandler StackOverflowHandler() noexcept;

// The plug-in's one postponed job: PrepareJob names it, on the interpreter's thread after its
// start; TriggerJob has it run there at the interpreter's next check for interrupts, and may be
// called from any thread and from signal and exception handlers. Ruby 3.1:
// rb_postponed_job_register_one at the trigger; Ruby 3.3: rb_postponed_job_preregister, then
// rb_postponed_job_trigger (the older function is deprecated there).
void PrepareJob(void (*job)(void*)) noexcept;
void TriggerJob() noexcept;

// The status rb_protect answers for an error raised, learned at start-up by raising one.
int RaiseStatus() noexcept;

// A jump other than an error raised that reached a protection: a return, break, next, retry or
// redo whose frame lies beyond it, or a throw whose catch does. The pending error info is then
// not an error but the interpreter's record of the jump. Ruby 3.1 and 3.3: an internal memo
// object of the throw-data kind (struct vm_throw_data), whose throw_state is the jump's tag
// (enum ruby_tag_type: 1 return, 2 break, 3 next, 4 retry, 5 redo, 7 throw), whose throw_obj
// is a throw's tag and whose catch_frame is the frame the jump is for.
enum class JumpKind { None, Return, Break, Next, Retry, Redo, Throw };
struct JumpRecord {
    JumpKind kind = JumpKind::None;
    VALUE thrown = Qnil;
    const void* target = nullptr;
};
// The jump that `info` records; kind None when it is no record of one (an error, nil).
JumpRecord RecordedJump(VALUE info) noexcept;
// Whether a return is one from the top level of evaluated code, which ends the evaluation as
// it ends a program. Ruby 3.3: such a return reaches the evaluation's protection for the
// frame of the top-level program, the same for every evaluation, which the start-up learns by
// evaluating one. Ruby 3.1 raises LocalJumpError for it instead (no jump is a top-level one).
bool IsTopLevelReturn(const JumpRecord& jump) noexcept;

// A signal handed to the interpreter from any thread the way the system would deliver it: its
// own C signal handler is called, which queues the signal and wakes the interpreter's thread,
// without any signal being sent or any disposition being touched; then, where the trap's
// thread is blocked in a system call, the call is made to return. Ruby 3.1 and 3.3: the handler that
// Signal.trap installs queues and wakes (on POSIX); on Windows, where the interpreter's timer
// thread looks for queued signals only every tenth of a second, rb_threadptr_check_signal
// does that at once.
class SignalDelivery {
public:
    // The handler that a trap of `signal` installed, taken on the interpreter's thread (which
    // the delivery wakes) right after the trap. May raise.
    static SignalDelivery Prepare(int signal);
    bool Ready() const noexcept { return !handler_.Empty(); }
    void Deliver() const noexcept;

private:
    int signal_ = 0;
    SignalHandlerCall handler_;
    BlockedThread thread_;
    void* mainThread_ = nullptr;
};

// The interpreter library's exported variable by name, as the interpreter itself uses it.
// Throws Exception naming the item when the library or the item is missing.
VALUE* DataItemAddress(const char* name);

// Whether the interpreter gives the plug-in what this file relies on; "" when it does, else
// why not. For the trap's delivery, after it is prepared; `eval` runs a top-level return
// through the evaluator's own path (see IsTopLevelReturn).
std::string CheckInternals(const SignalDelivery& stop, VALUE (*eval)(const char* source));

}  // namespace zor::internals
