// A test-only program on the frame: starts like Quorvane2 does, then fails in
// the one way its argument names, so that a test can watch the frame end the
// run.
// divide, stack, null and code N as ProbeFaults.h says, and
//   abort     std::abort
//   guard     a store into the guard area below the stack's limit, far from
//             the stack pointer, as a function with a huge frame makes
//   bus       a read of a mapped page past the end of its (empty) file
//   illegal   an undefined instruction
//   trap      a breakpoint instruction
//   syscall   a system call that a filter of the probe's own refuses with
//             SIGSYS (exit status 77 when the system allows no filter)
// Before any of them, "noproc" first hides /proc behind an empty file system
// (in a mount namespace of the probe's own); exit status 77 when the system
// does not allow that.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// A shared mapping of an empty file: its page has nothing behind it.
int ReadPastTheEndOfAFile() {
    const int fd = ::memfd_create("empty", 0);
    if (fd < 0) return 4;
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) return 4;
    return *static_cast<volatile char*>(page) == 0 ? 3 : 4;
}

// The processor's own illegal instruction and breakpoint, and the
// architecture a system-call filter names.
#if defined(__aarch64__)
#define ILLEGAL_INSTRUCTION "udf #0"
#define BREAKPOINT "brk #0"
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_AARCH64;
#else
#define ILLEGAL_INSTRUCTION "ud2"
#define BREAKPOINT "int3"
constexpr uint32_t ThisArchitecture = AUDIT_ARCH_X86_64;
#endif

// getppid, which neither the frame nor the C library calls on the way to the
// stop, is refused with SIGSYS; every other call goes through.
bool TrapGetppid() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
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
    if (argc >= 2 && std::strcmp(argv[1], "bus") == 0) return ReadPastTheEndOfAFile();
    if (argc >= 2 && std::strcmp(argv[1], "illegal") == 0) {
        asm volatile(ILLEGAL_INSTRUCTION);
        return 3;
    }
    if (argc >= 2 && std::strcmp(argv[1], "trap") == 0) {
        asm volatile(BREAKPOINT);
        return 3;
    }
    if (argc >= 2 && std::strcmp(argv[1], "syscall") == 0) {
        if (!TrapGetppid()) return 77;
        return ::syscall(SYS_getppid) >= 0 ? 3 : 4;
    }
    if (argc >= 2 && std::strcmp(argv[1], "guard") == 0) {
        StoreBelowTheStackLimit(&top);
        return 3;  // the store did not fault
    }
    return RaiseNamedFault(argc, argv);
}
