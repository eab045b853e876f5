// The process's standard output and error led somewhere else for a while.
#pragma once

namespace zor {

// While it lives, descriptors 1 and 2 (on Windows instead the standard output and error
// handles that started programs inherit) lead to `fd`. Before and afterwards C's buffered standard
// streams are flushed, so what native code printed lands where it was meant to; afterwards
// both are what they were, a closed one closed again.
class StandardStreamsRedirected {
public:
    explicit StandardStreamsRedirected(int fd) noexcept;
    ~StandardStreamsRedirected();
    // Leads standard output (1) or error (2) to `fd` instead, until this ends, so that programs
    // started from now on inherit that.
    void Lead(int stream, int fd) noexcept;
    StandardStreamsRedirected(const StandardStreamsRedirected&) = delete;
    StandardStreamsRedirected& operator=(const StandardStreamsRedirected&) = delete;

private:
    bool redirected_[2] = {false, false};
#if defined(_WIN32)
    void* savedHandles_[2] = {nullptr, nullptr};
    void* capture_ = nullptr;
    void* led_[2] = {nullptr, nullptr};
#else
    int saved_[2] = {-1, -1};
#endif
};

}  // namespace zor
