#include "SystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform::Posix {
namespace {

// open and fcntl are variadic; the table holds plain functions.
int OpenFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int ControlFile(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

}  // namespace

constexpr SystemCalls RealSystemCalls = {
    OpenFile,       ::read,      ::write, ::flock,      ::fstat,       ::ftruncate, ::lseek,
    ::close,        ::sigprocmask, ControlFile, ::pipe, ::sigaction, ::sigaltstack,
};

// Set before any code runs, so that a call made while other globals are
// being built already finds the real calls.
constinit SystemCalls systemCalls = RealSystemCalls;

}  // namespace Platform::Posix
