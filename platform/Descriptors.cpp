// Console descriptors on POSIX systems: a memory file where the kernel has them, otherwise a
// temporary file unlinked at once.
#include "platform/Descriptors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zor {

namespace {

// On Linux a memory file is used, created with sealing allowed so that RetireCaptureFile can seal
// it later. Elsewhere, or if that fails, a temporary file is made under TMPDIR or /tmp.
int AnonymousFile() noexcept {
#if defined(__linux__) && defined(MFD_CLOEXEC)
    const int memory = memfd_create("zorRuby console", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory >= 0) return memory;
#endif
    const char* folder = std::getenv("TMPDIR");
    std::string path =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/zorRuby-XXXXXX";
    // mkostemp replaces the X's in path itself; the name is unlinked at once, so the file
    // disappears when its last descriptor is closed.
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) unlink(path.c_str());
    return fd;
}

}  // namespace

int OpenCaptureFile() noexcept {
    const int fd = AnonymousFile();
    if (fd < 0) return -1;
    const int flags = fcntl(fd, F_GETFL);
    // With O_APPEND every writer's write goes to the end of the file, whatever offset that writer
    // holds, so output from several writers does not overwrite itself.
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_APPEND) == -1) {
        close(fd);
        return -1;
    }
    return fd;
}

long ReadCaptureFile(int fd, char* buffer, size_t size, uint64_t offset) noexcept {
    for (;;) {
        // pread reads at the given offset without moving the descriptor's own position, so the
        // appending writers are not disturbed; only an interrupted read is retried.
        const ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

bool EmptyCaptureFile(int fd) noexcept { return ftruncate(fd, 0) == 0; }

long CaptureFileSize(int fd) noexcept {
    struct stat status {};
    return fstat(fd, &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

void RetireCaptureFile(int fd) noexcept {
#if defined(__linux__) && defined(F_ADD_SEALS)
    // The file is emptied first, then sealed so its size can no longer change. On a temporary file
    // that cannot be sealed, the seal call fails and the file is only closed.
    if (ftruncate(fd, 0) == 0) fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK);
#endif
    close(fd);
}

// The new number is 3 or higher, so a duplicate never takes a standard descriptor's number.
int DuplicateDescriptor(int fd) noexcept { return fcntl(fd, F_DUPFD_CLOEXEC, 3); }

bool MoveDescriptor(int from, int to) noexcept {
#if defined(__linux__)
    // dup3 sets the close-on-exec flag in the same step; the other path sets it separately
    // afterwards.
    return dup3(from, to, O_CLOEXEC) == to;
#else
    return dup2(from, to) == to && fcntl(to, F_SETFD, FD_CLOEXEC) != -1;
#endif
}

void CloseDescriptor(int fd) noexcept { close(fd); }

bool DescriptorIsOpen(int fd) noexcept { return fcntl(fd, F_GETFD) != -1; }

int OpenNullDevice() noexcept { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Unlike OpenNullDevice, these are opened without close-on-exec, so started programs inherit them
// as their standard descriptors.
void FillStandardDescriptors() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (DescriptorIsOpen(fd)) continue;
        // The lowest free number is the one closed.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Since lower numbers have already been filled, open usually returns fd itself; otherwise
        // the descriptor is moved onto fd.
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace zor
