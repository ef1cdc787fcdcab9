#include "SystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform::Posix {
namespace {

// open and fcntl are variadic; the table holds plain functions.
int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int ControlFile(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

// The system call itself, not the C library's sigprocmask: that one keeps a
// copy of the set on its stack (128 bytes, to clear the library's own
// signals from it, which the layer never blocks), and a stop may run with
// its stack all but spent. The kernel's set is 64 bits.
int MaskSignals(int how, const sigset_t* set, sigset_t* previous) {
    return static_cast<int>(::syscall(SYS_rt_sigprocmask, how, set, previous, _NSIG / 8));
}

}  // namespace

constexpr SystemCalls RealSystemCalls = {
    OpenFile,       ::read,      ::write, ::flock,      ::fstat,       ::ftruncate, ::lseek,
    ::close,        MaskSignals, ControlFile, ::pipe, ::sigaction, ::sigaltstack,
};

// Set before any code runs, so that a call made while other globals are
// being built already finds the real calls.
constinit SystemCalls systemCalls = RealSystemCalls;

}  // namespace Platform::Posix
