// The standard descriptors: kept taken from the start, and standard output
// as the error line finds it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "PosixLayer.h"
#include "StandardOutput.h"
#include "SystemCalls.h"

namespace Platform {
namespace Posix {

// A closed standard descriptor would be handed to the next open, and the
// error line would then land in that file. The gap is filled with the ends of
// a pipe: that opens no file, so it works in a root without /dev. When no
// pipe can be had (no descriptor is left to the process or the system), the
// gap stays and the run goes on: start-up has no way to fail.
void KeepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (systemCalls.fcntl(fd, F_GETFD, 0) != -1 || errno != EBADF) continue;
        int ends[2];
        if (systemCalls.pipe(ends) != 0) return;
        // The lowest free numbers came first; an end above 2 is not needed.
        // Closing a pipe end nobody else holds cannot fail in a way that
        // matters here, so its result is not looked at.
        for (const int end : ends)
            if (end > 2) (void)systemCalls.close(end);
    }
}

}  // namespace Posix

Handle StandardOutput() { return STDOUT_FILENO; }

bool StandardOutputCanWait() {
    // Not on the stack: the stop's path keeps its frames small.
    static struct stat status;
    return Posix::systemCalls.fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode);
}

}  // namespace Platform
