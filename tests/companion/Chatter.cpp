// A child process for the console's tests: writes to its standard output and error.
//   chatter LINES [DELAY_MS]   after the delay, LINES pairs "out<i>" (output) and "err<i>" (error)
//   chatter --bytes COUNT      COUNT bytes "x" to its standard output, then one LF
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--bytes") == 0) {
        static char block[1 << 16];
        std::memset(block, 'x', sizeof block);
        for (long left = std::atol(argv[2]); left > 0; left -= static_cast<long>(sizeof block))
            std::fwrite(block, 1, left < static_cast<long>(sizeof block) ? left : sizeof block, stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    if (argc < 2) return 2;
    if (argc >= 3) std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
    for (int i = 0; i < std::atoi(argv[1]); ++i) {
        std::printf("out%d\n", i);
        std::fflush(stdout);
        std::fprintf(stderr, "err%d\n", i);
        std::fflush(stderr);
    }
    return 0;
}
