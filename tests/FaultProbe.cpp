// A test-only program on the frame: starts like Quorvane2 does, then fails in
// the one way its argument names, so that a test can watch the frame end the
// run.
// divide, stack, null and code N as ProbeFaults.h says, and
//   abort     std::abort
//   guard     a store into the guard area below the stack's limit, far from
//             the stack pointer, as a function with a huge frame makes
// Before any of them, "noproc" first hides /proc behind an empty file system
// (in a mount namespace of the probe's own); exit status 77 when the system
// does not allow that.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ProbeFaults.h"
#include "ProgramFrame.h"

namespace {

using namespace ProbeFaults;

// 64 KiB below the lowest address the stack limit allows, counted from a
// local of main's: the arguments and environment above it are small.
void StoreBelowTheStackLimit(const char* top) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0) return;
    auto* target = reinterpret_cast<volatile char*>(reinterpret_cast<uintptr_t>(top) -
                                                    limit.rlim_cur - 64 * 1024);
    *target = 1;
}

// Returns false when the system does not let the probe hide /proc.
bool HideProc() {
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // Private first, so that nothing of this reaches the system's mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

// With no stack limit the recursion would eat all memory before it faults;
// the usual 8 MB stands in. Set before StartProgram, which reads the limit.
void BoundTheStack() {
    constexpr rlim_t Usual = 8u << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur <= Usual) return;
    limit.rlim_cur = Usual;
    ::setrlimit(RLIMIT_STACK, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    const char top = 0;
    if (argc >= 2 && std::strcmp(argv[1], "noproc") == 0) {
        if (!HideProc()) return 77;
        --argc;
        ++argv;
    }
    if (argc >= 2 && (std::strcmp(argv[1], "stack") == 0 || std::strcmp(argv[1], "guard") == 0))
        BoundTheStack();
    ConsoleMode = true;
    StartProgram();
    if (argc >= 2 && std::strcmp(argv[1], "abort") == 0) std::abort();
    if (argc >= 2 && std::strcmp(argv[1], "guard") == 0) {
        StoreBelowTheStackLimit(&top);
        return 3;  // the store did not fault
    }
    return RaiseNamedFault(argc, argv);
}
