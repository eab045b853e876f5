// On Windows the process's standard output and error handles, which started programs
// inherit, lead to an inheritable handle of the file for a while. The C run-time's
// descriptors 1 and 2 are left alone: moving them would close the host's own handles, which
// it may have kept, and a windowed host has none to write to anyway.
#include "platform/StandardStreams.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace zor {

namespace {
constexpr DWORD StandardHandles[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
}  // namespace

StandardStreamsRedirected::StandardStreamsRedirected(int fd) noexcept {
    std::fflush(stdout);
    std::fflush(stderr);
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    HANDLE inheritable = nullptr;
    if (file == INVALID_HANDLE_VALUE || !DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(),
                                                         &inheritable, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return;
    capture_ = inheritable;
    for (int stream = 0; stream < 2; ++stream) {
        savedHandles_[stream] = GetStdHandle(StandardHandles[stream]);
        redirected_[stream] = SetStdHandle(StandardHandles[stream], inheritable) != 0;
    }
}

void StandardStreamsRedirected::Lead(int stream, int fd) noexcept {
    if (stream < 1 || stream > 2 || !redirected_[stream - 1]) return;
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    HANDLE inheritable = nullptr;
    if (file == INVALID_HANDLE_VALUE || !DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(),
                                                         &inheritable, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return;
    if (!SetStdHandle(StandardHandles[stream - 1], inheritable)) {
        CloseHandle(inheritable);
        return;
    }
    if (led_[stream - 1] != nullptr) CloseHandle(led_[stream - 1]);
    led_[stream - 1] = inheritable;
}

StandardStreamsRedirected::~StandardStreamsRedirected() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int stream = 0; stream < 2; ++stream)
        if (redirected_[stream]) SetStdHandle(StandardHandles[stream], savedHandles_[stream]);
    if (capture_ != nullptr) CloseHandle(capture_);
    for (void* handle : led_)
        if (handle != nullptr) CloseHandle(handle);
}

}  // namespace zor
