// Console descriptors on Windows: the C run-time's descriptors over a temporary file that is
// deleted when its last handle closes.
#include "platform/Descriptors.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace zor {

int OpenCaptureFile() noexcept {
    char folder[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    // GetTempPathA answers the length without the terminating zero, or the size it needs when the
    // buffer is too small, so a length above MAX_PATH means the path did not fit.
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // With a unique number of 0, GetTempFileNameA creates the empty file itself. CREATE_ALWAYS
    // below reopens it with delete-on-close.
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "zor", 0, path) == 0) return -1;
    const HANDLE file = CreateFileA(
        path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    // On success the descriptor owns the handle. On failure the handle is closed here, because
    // nothing else refers to it.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_APPEND | _O_BINARY);
    if (fd < 0) CloseHandle(file);
    return fd;
}

long ReadCaptureFile(int fd, char* buffer, size_t size, uint64_t offset) noexcept {
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) return -1;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    // The 64-bit offset is split into two 32-bit halves. For example, 0x100000010 gives Offset
    // 0x10 and OffsetHigh 1.
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(file, buffer, static_cast<DWORD>(size), &got, &at)) return static_cast<long>(got);
    // A read at or past the end reports ERROR_HANDLE_EOF, which is answered as 0 bytes. Any other
    // failure answers -1.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool EmptyCaptureFile(int fd) noexcept { return _chsize(fd, 0) == 0; }

long CaptureFileSize(int fd) noexcept { return _filelength(fd); }

int DuplicateDescriptor(int fd) noexcept {
    // The copy is made not inheritable, so processes started later do not receive it.
    const int copy = _dup(fd);
    if (copy >= 0)
        SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(copy)), HANDLE_FLAG_INHERIT, 0);
    return copy;
}

bool MoveDescriptor(int from, int to) noexcept {
    // _dup2 answers 0 on success. The descriptor `to` then refers to the handle behind `from`,
    // which is also marked not inheritable.
    if (_dup2(from, to) != 0) return false;
    SetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(to)), HANDLE_FLAG_INHERIT, 0);
    return true;
}

void CloseDescriptor(int fd) noexcept { _close(fd); }

// _get_osfhandle answers -1 for a descriptor that is not open.
bool DescriptorIsOpen(int fd) noexcept { return _get_osfhandle(fd) != -1; }

int OpenNullDevice() noexcept { return _open("NUL", _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

// A writer that outlived its evaluation keeps writing into the temporary file, which goes once
// the last writer closes it.
void RetireCaptureFile(int fd) noexcept { CloseDescriptor(fd); }

void FillStandardDescriptors() noexcept {}

}  // namespace zor
