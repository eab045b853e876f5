// The interpreter's internals the plug-in relies on, for the Ruby versions named in the header.
#include "ruby/Internals.h"

#include <ruby/debug.h>
#include <ruby/encoding.h>
#include <ruby/io.h>

#include <csignal>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/Exception.h"
#include "ruby/Protect.h"

#if defined(_WIN32)
// Sets the trap interrupt of the interpreter's main thread and wakes it: what the interpreter's
// own timer thread does for a queued signal. Exported by the Windows library, declared in no
// public header. Ruby 3.1 and 3.3.
extern "C" void rb_threadptr_check_signal(void* mainThread);
#endif

namespace zor::internals {

namespace {

int RaiseStatusSeen = 0;
const void* TopLevelFrame = nullptr;

}  // namespace

// Ruby 3.3 marks the members of rb_io_t as deprecated (the structure is to become private); these
// two reads are what the header says they are, with no public replacement that does not raise.
#if RUBY_API_VERSION_MINOR >= 3
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

int StreamDescriptor(VALUE io) noexcept {
    const rb_io_t* stream = RFILE(io)->fptr;
    return stream != nullptr ? stream->fd : -1;
}

void SetStreamClass(VALUE io, VALUE klass) noexcept {
    if (RBASIC_CLASS(io) == klass) return;
    *const_cast<VALUE*>(&RBASIC(io)->klass) = klass;
    RB_OBJ_WRITTEN(io, Qundef, klass);
}

int StreamWriteEncodingIndex(VALUE io) noexcept {
    const rb_io_t* stream = RFILE(io)->fptr;
    if (stream == nullptr) return -1;
    rb_encoding* const encoding = stream->encs.enc2 != nullptr ? stream->encs.enc2 : stream->encs.enc;
    return encoding != nullptr ? rb_enc_to_index(encoding) : -1;
}

#if RUBY_API_VERSION_MINOR >= 3
#pragma GCC diagnostic pop
#endif

bool EncodingFitsFlags(int index) noexcept {
    return index < RUBY_ENCODING_INLINE_MAX && rb_enc_mbminlen(rb_enc_from_index(index)) == 1;
}

void SetEncodingByFlags(VALUE string, int index) noexcept {
    RB_ENCODING_CODERANGE_SET(string, index, RUBY_ENC_CODERANGE_UNKNOWN);
}

std::vector<int> KeptSignals() {
#if defined(_WIN32)
    return {};
#else
    return {SIGCHLD, SIGVTALRM};
#endif
}

int WakeSignal() noexcept {
#if defined(_WIN32)
    return 0;
#else
    return SIGVTALRM;
#endif
}

void PrepareSystem([[maybe_unused]] int& count, [[maybe_unused]] char**& vector) {
#if defined(_WIN32)
    ruby_sysinit(&count, &vector);
#endif
}

int RaiseStatus() noexcept { return RaiseStatusSeen; }

namespace {
void (*Job)(void*) = nullptr;
#if RUBY_API_VERSION_MINOR >= 3
rb_postponed_job_handle_t JobHandle = POSTPONED_JOB_HANDLE_INVALID;
#endif
}  // namespace

void PrepareJob(void (*job)(void*)) noexcept {
    Job = job;
#if RUBY_API_VERSION_MINOR >= 3
    JobHandle = rb_postponed_job_preregister(0, job, nullptr);
#endif
}

void TriggerJob() noexcept {
    if (Job == nullptr) return;
#if RUBY_API_VERSION_MINOR >= 3
    if (JobHandle != POSTPONED_JOB_HANDLE_INVALID) rb_postponed_job_trigger(JobHandle);
#else
    rb_postponed_job_register_one(0, Job, nullptr);
#endif
}

FaultHandlers::OverflowHandler StackOverflowHandler() noexcept {
#if defined(_WIN32)
    // Looked up rather than linked: a library without it leaves overflows as they were.
    const std::string file = LibraryFileOf(static_cast<const void*>(&rb_cObject));
    void* library = file.empty() ? nullptr : OpenLoadedLibrary(file);
    if (library == nullptr) return nullptr;
    // A 32-bit library exports the name decorated with its argument bytes, as __stdcall's are.
    void* handler = LibrarySymbol(library, "rb_w32_stack_overflow_handler");
    if (handler == nullptr) handler = LibrarySymbol(library, "rb_w32_stack_overflow_handler@4");
    ReleaseLibrary(library);
    return reinterpret_cast<FaultHandlers::OverflowHandler>(handler);
#else
    return nullptr;
#endif
}

namespace {
// The interpreter's record of a jump, as its internal header declares it.
struct ThrowData {
    VALUE flags;
    VALUE reserved;
    VALUE thrownObject;
    const void* catchFrame;
    int throwState;
};
constexpr VALUE MemoKindMask = 0x0f;
constexpr VALUE ThrowDataKind = 3;
constexpr int TagMask = 0x0f;
}  // namespace

bool IsTopLevelReturn(const JumpRecord& jump) noexcept {
    return jump.kind == JumpKind::Return && TopLevelFrame != nullptr && jump.target == TopLevelFrame;
}

JumpRecord RecordedJump(VALUE info) noexcept {
    if (RB_SPECIAL_CONST_P(info) || RB_BUILTIN_TYPE(info) != RUBY_T_IMEMO) return {};
    if (((RBASIC(info)->flags >> RUBY_FL_USHIFT) & MemoKindMask) != ThrowDataKind) return {};
    const ThrowData* data = reinterpret_cast<const ThrowData*>(info);
    switch (data->throwState & TagMask) {
        case 1: return {JumpKind::Return, Qnil, data->catchFrame};
        case 2: return {JumpKind::Break, Qnil};
        case 3: return {JumpKind::Next, Qnil};
        case 4: return {JumpKind::Retry, Qnil};
        case 5: return {JumpKind::Redo, Qnil};
        case 7: return {JumpKind::Throw, data->thrownObject};
        default: return {};
    }
}

SignalDelivery SignalDelivery::Prepare(int signal) {
    SignalDelivery delivery;
    delivery.signal_ = signal;
    delivery.handler_ = SignalHandlerCall::Current(signal);
    delivery.thread_ = BlockedThread::Current();
#if defined(_WIN32)
    delivery.mainThread_ = RTYPEDDATA_DATA(rb_thread_main());
#endif
    return delivery;
}

void SignalDelivery::Deliver() const noexcept {
    handler_(signal_);
#if defined(_WIN32)
    rb_threadptr_check_signal(mainThread_);
#endif
    // On Windows the thread's input and output are cancelled instead of a signal sent.
    if (InterruptsBlockingCalls(WakeSignal())) thread_.Interrupt(WakeSignal());
}

VALUE* DataItemAddress(const char* name) {
    // The interpreter library is already loaded: found again by the file that holds one of its
    // items. Opening it only adds to its load count, and releasing leaves it. On Windows an
    // item's address leads into the library itself, a function's only to the caller's import
    // stub; elsewhere a program may keep a copy of an item, but never of a function.
#if defined(_WIN32)
    const std::string file = LibraryFileOf(static_cast<const void*>(&rb_cObject));
#else
    const std::string file = LibraryFileOf(reinterpret_cast<const void*>(&ruby_setup));
#endif
    void* library = file.empty() ? nullptr : OpenLoadedLibrary(file);
    if (library == nullptr) throw Exception("The Ruby interpreter library is not loaded in this process");
    // The item is the variable the interpreter itself uses, which a copy in the program may
    // have taken the place of; without one, it is the library's own.
    void* address = BoundSymbol(name);
    if (address == nullptr) address = LibrarySymbol(library, name);
    ReleaseLibrary(library);
    if (address == nullptr)
        throw Exception("The Ruby interpreter library exports no data item named \"" + std::string(name) +
                        "\"");
    return static_cast<VALUE*>(address);
}

std::string CheckInternals(const SignalDelivery& stop, VALUE (*eval)(const char* source)) {
    // A protected raise tells the status that stands for one.
    auto raise = []() noexcept -> VALUE { rb_raise(rb_eRuntimeError, "status"); };
    const int state = Protect(raise);
    rb_set_errinfo(Qnil);
    if (state == 0) return "The Ruby interpreter does not report a raised error as this plug-in expects";
    RaiseStatusSeen = state;
    // A top-level return tells the frame such returns are for.
    auto topLevelReturn = [eval]() noexcept { return eval("return"); };
    if (Protect(topLevelReturn) != 0) {
        const JumpRecord jump = RecordedJump(rb_errinfo());
        if (jump.kind == JumpKind::Return) TopLevelFrame = jump.target;
    }
    rb_set_errinfo(Qnil);
    if (!stop.Ready())
        return "The Ruby interpreter installed no handler for the signal that stops evaluations, so the "
               "time limit could not work";
    if (!InterruptsBlockingCalls(WakeSignal()))
        return "The Ruby interpreter's wake signal does not interrupt blocking calls, so the time limit "
               "could "
               "not stop a read";
    return {};
}

}  // namespace zor::internals
