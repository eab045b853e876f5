// Descriptors 1 and 2 led to another file with dup2, and back.
#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace zor {

StandardStreamsRedirected::StandardStreamsRedirected(int fd) noexcept {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int stream = 0; stream < 2; ++stream) {
        const int target = stream + 1;
        // A stream the process has closed has nothing to keep: it is closed again afterwards.
        saved_[stream] = fcntl(target, F_DUPFD_CLOEXEC, 3);
        redirected_[stream] = dup2(fd, target) == target;
    }
}

void StandardStreamsRedirected::Lead(int stream, int fd) noexcept {
    if (stream < 1 || stream > 2 || !redirected_[stream - 1]) return;
    std::fflush(stream == 1 ? stdout : stderr);
    dup2(fd, stream);
}

StandardStreamsRedirected::~StandardStreamsRedirected() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int stream = 0; stream < 2; ++stream) {
        if (!redirected_[stream]) continue;
        const int target = stream + 1;
        if (saved_[stream] >= 0) {
            dup2(saved_[stream], target);
            close(saved_[stream]);
        } else {
            close(target);
        }
    }
}

}  // namespace zor
