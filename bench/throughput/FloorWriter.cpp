/*
 * Writes a requested number of bytes to output.txt from one static buffer, with the result as an
 * exit status.
 */
#include "FloorWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Throughput {

int WriteFloor(const char* bytes) {
    char* end = nullptr;
    uint64_t left = std::strtoull(bytes, &end, 10);
    // An empty string needs its own test, since strtoull then leaves end at its terminator.
    if (*bytes == '\0' || *end != '\0') return 2;
    alignas(4096) static uint8_t buffer[FloorChunk];
    // Filling the buffer before the loop also touches its pages, so no write meets them for the
    // first time.
    std::memset(buffer, '7', sizeof buffer);
    const int fd = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return 1;
    while (left > 0) {
        const size_t count = left < FloorChunk ? static_cast<size_t>(left) : FloorChunk;
        for (size_t done = 0; done < count;) {
            const ssize_t written = write(fd, buffer + done, count - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return 1;
            done += static_cast<size_t>(written);
        }
        left -= count;
    }
    return close(fd) == 0 ? 0 : 1;
}

}  // namespace Throughput
