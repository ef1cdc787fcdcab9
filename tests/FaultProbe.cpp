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
//   spent K   a block handed over for "output.txt", then a failed check (28)
//             with only K bytes of the stack left below it; every fault that
//             reaches the stop handler is told on standard error
//   linefault a block handed over for "output.txt", then a failed check
//             (28) whose error line's first write faults (a null store)
//   handedover  a block handed over for "output.txt", then a failed check
//             (28)
//   twice WHEN  a block handed over for "output.txt", then a stop request
//             of the probe's own (SIGUSR1, 255); a second one (SIGTERM, 217)
//             comes WHEN: "held" (sent before the first, and held behind
//             it), "flush" (sent during the flush of the gathered bytes), or
//             "test" (sent by the test; held until the first comes)
// Before any of them, "noproc" first hides /proc behind an empty file system
// (in a mount namespace of the probe's own); exit status 77 when the system
// does not allow that.
#include <sys/auxv.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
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
#include "SystemCalls.h"
#include "TextFile.h"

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

// The stack the spent-stack stop runs on: small, so that the probe reaches
// its end quickly. The limit counts only from the start of a program (the
// kernel maps up to 128 KiB of stack at once then), so the probe sets it and
// starts itself again.
constexpr rlim_t SpentStackLimit = 64 * 1024;

void RunOnASmallStack(char** argv) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == SpentStackLimit) return;
    limit.rlim_cur = SpentStackLimit;
    if (::setrlimit(RLIMIT_STACK, &limit) != 0) return;
    ::execv(argv[0], argv);
}

// The lowest address the main stack may reach: the kernel lets it grow from
// its top, where the program's file name lies, as far as the limit allows.
uintptr_t StackFloor() {
    const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    const uintptr_t top = (reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1 + 4095) & ~uintptr_t{4095};
    return top - SpentStackLimit;
}

// Descends in small frames until `left` bytes of the stack are left below
// the deepest one, and fails a check there. The frames go without the stack
// protector, which the build gives every function with an array: its canary
// would move the array up in the frame, away from the stack pointer, and
// `left` would then count bytes that the frame itself takes.
[[gnu::noinline, gnu::no_stack_protector]] int StopWithStackLeft(uintptr_t floor, uintptr_t left) {
    volatile char frame[32];
    frame[0] = 1;
    if (reinterpret_cast<uintptr_t>(&frame[0]) > floor + left) return StopWithStackLeft(floor, left) + frame[0];
    SetPendingIoError(28);
    CheckIo();
    return frame[0];
}

TextFile output;

// One block handed over, which the stop's last flush must write.
void HandOverABlock() {
    BindFileName(output, "output.txt");
    CreateForWriting(output);
    CheckIo();
    for (int i = 0; i < 200; ++i) WriteCharacter(output, static_cast<uint8_t>('a' + i % 26));
    CheckIo();
}

// What a fault of the stop's own path leaves on standard error: the frame
// finishes the first stop all the same, so only this tells that one came.
constexpr char FaultTold[] = "fault\n";

[[noreturn]] void TellTheFault(Platform::StopCause cause, uint32_t location) {
    // Nothing to do should it fail: the test then sees no fault told.
    if (::write(STDERR_FILENO, FaultTold, sizeof FaultTold - 1) < 0) {}
    FaultStop(cause, location);
}

// Sends the second request at the first write to "output.txt": the flush
// of the gathered bytes that the stop makes.
ssize_t RequestingWrite(int fd, const void* bytes, size_t count) {
    static bool sent = false;
    if (fd == output.handle && !sent) {
        sent = true;
        ::kill(::getpid(), SIGTERM);
    }
    return Platform::Posix::RealSystemCalls.write(fd, bytes, count);
}

// The first request comes once the block is handed over, and the second as
// `when` says. Both are held until then: a second that came first would
// stop the run before the block is there.
int StopTwice(const char* when) {
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGUSR1);
    sigaddset(&both, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &both, nullptr);
    HandOverABlock();
    if (std::strcmp(when, "held") == 0) ::kill(::getpid(), SIGTERM);
    if (std::strcmp(when, "flush") == 0) Platform::Posix::systemCalls.write = RequestingWrite;
    ::kill(::getpid(), SIGUSR1);
    // The lower number is delivered first, SIGUSR1; its stop holds SIGTERM.
    ::sigprocmask(SIG_UNBLOCK, &both, nullptr);
    return 3;
}

ssize_t FaultingStandardOutput(int fd, const void* bytes, size_t count) {
    static bool faulted = false;
    if (fd == STDOUT_FILENO && !faulted) {
        faulted = true;
        ProbeFaults::StoreThroughNull();
    }
    return Platform::Posix::RealSystemCalls.write(fd, bytes, count);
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
    const bool spent = argc >= 3 && std::strcmp(argv[1], "spent") == 0;
    if (spent) RunOnASmallStack(argv);
    ConsoleMode = true;
    // On a spent stack StartProgram's one step, with a stop handler that
    // tells each fault before the frame's takes it.
    if (spent)
        Platform::InstallStopHandler({DecideFaultStop, TellTheFault});
    else
        StartProgram();
    if (spent) {
        HandOverABlock();
        return StopWithStackLeft(StackFloor(), std::strtoul(argv[2], nullptr, 10)) == 0 ? 3 : 4;
    }
    if (argc >= 2 && std::strcmp(argv[1], "linefault") == 0) {
        HandOverABlock();
        Platform::Posix::systemCalls.write = FaultingStandardOutput;
        SetPendingIoError(28);
        CheckIo();
        return 3;
    }
    if (argc >= 2 && std::strcmp(argv[1], "handedover") == 0) {
        HandOverABlock();
        SetPendingIoError(28);
        CheckIo();
        return 3;
    }
    if (argc >= 3 && std::strcmp(argv[1], "twice") == 0) return StopTwice(argv[2]);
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
