// Files on POSIX: opening with the share rules and the kind of the file, a
// pipe's capacity, reading, and the raw write and close under the gathering
// (which releases the file: GatherBuffer.cpp).
// Every call retries EINTR where that is safe and takes errno on the very
// next line.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "DiskFiles.h"
#include "GatherBuffer.h"
#include "SystemCalls.h"

namespace Platform {
namespace {

using Posix::systemCalls;

int OpenRetrying(const char* name, int flags) {
    int fd;
    do fd = systemCalls.open(name, flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// A pipe holds 64 KiB unless asked for more, so each gathered flush waited
// eight times for the reader to make room: with cat as the reader, a
// listing of 11 took 0.74-0.83 s into 64 KiB and 0.47-0.49 s into 1 MiB.
// 1 MiB holds two whole flushes, so the reader drains one while the next is
// built; it is the most an unprivileged process is granted by default. The
// limit is found by asking: reading it from /proc would open a file at
// every open. Asked for too much (EPERM) or for less than the pipe already
// holds (EBUSY), the next smaller size is tried. A pipe that stays as it
// was only costs time, so nothing here fails the open, and a pipe already
// larger is left alone.
void RaisePipeCapacity(int fd) {
    const int current = systemCalls.fcntl(fd, F_GETPIPE_SZ, 0);
    if (current < 0) return;
    for (int size = 1 << 20; size > current; size /= 2) {
        if (systemCalls.fcntl(fd, F_SETPIPE_SZ, size) >= 0) return;
        if (errno != EPERM && errno != EBUSY) return;
    }
}

// Its size is asked only now that the lock shows no other run writing it
// (asked before, a run that ended in between could leave its listing under
// a shorter one). An empty file is not cut: on ext4 a cut to length 0 marks
// the file for writeback at its close, which then took 0.28 s of a 0.6 s
// listing (n = 11). The size is where the end is; the kind was asked already.
int EmptyLockedFile(int fd) {
    const off_t size = systemCalls.lseek(fd, 0, SEEK_END);
    if (size < 0) return errno;
    if (size == 0) return 0;
    if (systemCalls.ftruncate(fd, 0) != 0 || systemCalls.lseek(fd, 0, SEEK_SET) != 0) return errno;
    return 0;
}

// Closes the descriptor of a failed open and gives the failure's errno; the
// open has failed already, so what the close says is not looked at.
int32_t Abandon(int fd, int error) {
    (void)systemCalls.close(fd);
    return error;
}

}  // namespace

// A lock on a device would be seen by every process of the system: two
// unrelated runs writing /dev/null would refuse each other. A device is a
// shared sink by nature, so it is not locked. A file whose kind cannot be
// told is locked like any other.
int32_t OpenForReading(const char* name, Handle& handle) {
    const int fd = OpenRetrying(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat status {};
    const bool device = systemCalls.fstat(fd, &status) == 0 && S_ISCHR(status.st_mode);
    if (!device && systemCalls.flock(fd, LOCK_SH | LOCK_NB) != 0) return Abandon(fd, errno);
    handle = fd;
    return 0;
}

int32_t OpenForWriting(const char* name, Handle& handle, FileKind& kind) {
    // No O_TRUNC: the file is emptied only once the lock shows that no other
    // run is reading or writing it.
    const int fd = OpenRetrying(name, O_WRONLY | O_CREAT | O_CLOEXEC);
    if (fd < 0) return errno;
    // The one question asked of the file: what it is, which no other run
    // can change.
    struct stat status {};
    const bool known = systemCalls.fstat(fd, &status) == 0;
    kind = !known ? FileKind::Unknown
                  : S_ISCHR(status.st_mode) ? FileKind::CharacterDevice : FileKind::DiskOrPipe;
    if (kind != FileKind::CharacterDevice) {
        if (systemCalls.flock(fd, LOCK_EX | LOCK_NB) != 0) return Abandon(fd, errno);
        if (known && S_ISREG(status.st_mode)) {
            if (const int error = EmptyLockedFile(fd); error != 0) return Abandon(fd, error);
        }
        // Only now that the lock is held: a run that the lock refuses leaves
        // the pipe of the run that holds it as it was.
        if (known && S_ISFIFO(status.st_mode)) RaisePipeCapacity(fd);
    }
    NoteOpenedForWriting(fd, known && S_ISREG(status.st_mode));
    handle = fd;
    return 0;
}

int32_t Read(Handle handle, uint8_t* bytes, uint32_t capacity, uint32_t& delivered) {
    ssize_t got;
    do got = systemCalls.read(handle, bytes, capacity);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        delivered = 0;
        return errno;
    }
    delivered = static_cast<uint32_t>(got);
    return 0;
}

KernelWriteResult KernelWrite(Handle handle, const uint8_t* bytes, uint32_t count) {
    const ssize_t written = systemCalls.write(handle, bytes, count);
    if (written >= 0) return {static_cast<uint32_t>(written), 0};
    const int error = errno;
    return {0, error == EINTR ? 0 : error};
}

int32_t KernelClose(Handle handle, bool) {
    // Linux releases the descriptor even when close reports EINTR; a retry
    // could close a descriptor opened meanwhile.
    if (systemCalls.close(handle) != 0 && errno != EINTR) return errno;
    return 0;
}

int32_t NameTooLongError() { return ENAMETOOLONG; }

}  // namespace Platform
