// File descriptors for the console: the anonymous file that captures what other writers put
// on it, and the descriptors of the standard streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zor {

// A file without a name, open for reading and appending and not inherited by programs that
// are started: the console's writers (child processes among them) append to it and the
// plug-in reads it back. -1 when none can be made.
int OpenCaptureFile() noexcept;
// Up to `size` bytes from `offset`: the count read, 0 at the end, -1 when it cannot be read.
long ReadCaptureFile(int fd, char* buffer, size_t size, uint64_t offset) noexcept;
// Cuts the file back to nothing.
bool EmptyCaptureFile(int fd) noexcept;
// The file's size in bytes; -1 when it cannot be told.
long CaptureFileSize(int fd) noexcept;
// Closes a capture file that writers may still hold (processes that outlived the evaluation
// that gave it to them): where the system allows, what it holds goes and nothing can be added
// to it any more, so that such a writer gets an error for every write instead of filling memory
// or disk; elsewhere it is only closed.
void RetireCaptureFile(int fd) noexcept;

// A new descriptor for what `fd` refers to, not inherited by started programs; -1 on failure.
int DuplicateDescriptor(int fd) noexcept;
// Makes `to` refer to what `from` refers to, not inherited by started programs.
bool MoveDescriptor(int from, int to) noexcept;
void CloseDescriptor(int fd) noexcept;
// Whether `fd` is open.
bool DescriptorIsOpen(int fd) noexcept;
// The null device, open for reading and not inherited; -1 on failure.
int OpenNullDevice() noexcept;
// Opens the null device on whichever of the standard descriptors (0, 1, 2) is closed, as the
// ruby command does at start, so that no descriptor the interpreter opens takes their numbers.
// Nothing on Windows.
void FillStandardDescriptors() noexcept;

}  // namespace zor
