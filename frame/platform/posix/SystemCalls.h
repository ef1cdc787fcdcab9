// The raw system calls of the POSIX layer, in one table, so that a test can
// make the N-th call return short, fail with a chosen errno, or deliver a
// signal in the middle. The defaults are the real calls; a call that fails
// sets errno and returns -1, as the real ones do.
//
// Three system calls go around the table, each for a reason of its own:
// _exit, the last thing a process does, which a test in-process cannot let
// happen; raise, which hands a signal back to the system once the frame is
// gone, and ends the process too; and getrlimit at start, whose one use (the
// main stack's bounds) the black-box runs test under real limits. dl_iterate_phdr and getauxval
// are no system calls: they read what the loader and the kernel left in
// memory.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace Platform::Posix {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* bytes, size_t count);
    ssize_t (*write)(int fd, const void* bytes, size_t count);
    int (*flock)(int fd, int operation);
    int (*fstat)(int fd, struct stat* status);
    int (*ftruncate)(int fd, off_t length);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*close)(int fd);
    int (*sigprocmask)(int how, const sigset_t* set, sigset_t* previous);
    // fcntl with one integer argument, the only form the layer uses.
    int (*fcntl)(int fd, int command, int argument);
    int (*pipe)(int ends[2]);
    int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* previous);
    int (*sigaltstack)(const stack_t* stack, stack_t* previous);
};

extern SystemCalls systemCalls;
// The real calls, for a test to restore or to pass through to.
extern const SystemCalls RealSystemCalls;

}  // namespace Platform::Posix
