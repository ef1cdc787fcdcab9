// The standard descriptors: kept taken from the start, and the raw writes of
// the error line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "GatherBuffer.h"
#include "PosixLayer.h"

namespace Platform {
namespace Posix {

// A closed standard descriptor would be handed to the next open, and the
// error line would then land in that file. The gap is filled with the ends of
// a pipe: that opens no file, so it works in a root without /dev.
void KeepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int ends[2];
        if (::pipe(ends) != 0) return;
        // The lowest free numbers came first; an end above 2 is not needed.
        for (const int end : ends)
            if (end > 2) ::close(end);
    }
}

}  // namespace Posix

void WriteStandardOutput(const char* bytes, uint32_t count) {
    (void)WriteAll(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(bytes), count);
}

}  // namespace Platform
