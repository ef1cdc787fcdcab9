#include "SystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform::Posix {
namespace {

// open is variadic; the table holds a plain function.
int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
// So is fcntl.
int Control(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

}  // namespace

constexpr SystemCalls RealSystemCalls = {
    OpenFile, ::read, ::write, ::flock, ::fstat, ::ftruncate, ::close, ::sigprocmask, Control,
};

// Set before any code runs, so that a call made while other globals are
// being built already finds the real calls.
constinit SystemCalls systemCalls = RealSystemCalls;

}  // namespace Platform::Posix
