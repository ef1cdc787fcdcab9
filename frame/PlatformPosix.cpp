// The platform layer on POSIX (Linux): the only code that calls the operating
// system. Every call retries EINTR where that is safe, loops over short writes
// and takes errno on the very next line.
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Platform.h"

// Start of the program's image, relocated with it (GNU ld's default script).
extern "C" const char __executable_start[];

namespace Platform {
namespace {

// ---- Gathering ----------------------------------------------------------
//
// Blocks drained by a text file on a disk or a pipe are gathered here and
// reach the kernel in large writes. 256 KiB measured steadiest on our virtual
// machines; 64 KiB cost 10-20 % more system time, 1 MiB and up was often
// slower. The buffer is a multiple of the text file's 128-byte block, so a
// block never straddles two kernel writes.
//
// The fault handler may run at any instruction of the main thread and then
// hands the gathered bytes to the kernel itself. So `used` grows only after a
// block is copied in, `sent` only after the kernel took those bytes, and a
// signal sent from outside (Ctrl-C, kill) while a kernel write is in flight
// is only noted here and acted on when the write returns.
constexpr uint32_t GatherCapacity = 256 * 1024;
alignas(64) uint8_t gatherBuffer[GatherCapacity + GatherSlack];
volatile Handle gatherHandle = -1;
volatile uint32_t gatherUsed = 0;  // bytes in the buffer
volatile uint32_t gatherSent = 0;  // of those, bytes the kernel has taken
volatile sig_atomic_t gatherInFlight = 0;

volatile sig_atomic_t deferredStop = 0;
volatile sig_atomic_t ending = 0;  // the run is on its way out: defer nothing
volatile FaultKind deferredKind = FaultKind::Other;
volatile uint32_t deferredLocation = 0;

FaultHandler faultHandler = nullptr;

// A signal sent from outside arrived during a kernel write, and its stop is
// still due.
bool StopIsDeferred() { return deferredStop != 0 && ending == 0 && faultHandler != nullptr; }

void RunDeferredStop() {
    if (StopIsDeferred()) {
        deferredStop = 0;
        faultHandler(deferredKind, deferredLocation);
    }
}

int32_t WriteAll(Handle handle, const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        const ssize_t written = ::write(handle, bytes, count);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            return error;
        }
        bytes += written;
        count -= static_cast<uint32_t>(written);
    }
    return 0;
}

// Hands the gathered bytes to the kernel. On failure the rest is dropped, as
// the waiting bytes of any failed write are.
int32_t FlushGathered() {
    int32_t result = 0;
    gatherInFlight = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    while (gatherSent < gatherUsed) {
        const ssize_t written =
            ::write(gatherHandle, gatherBuffer + gatherSent, gatherUsed - gatherSent);
        if (written < 0) {
            const int error = errno;
            if (error == EINTR) {
                if (StopIsDeferred()) break;
                continue;
            }
            result = error;
            gatherSent = gatherUsed;
            break;
        }
        gatherSent = gatherSent + static_cast<uint32_t>(written);
        if (StopIsDeferred()) break;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gatherInFlight = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // A signal came during the write: end the run now that the buffer's
    // state is whole again; the stop sends what is left.
    RunDeferredStop();
    if (gatherSent == gatherUsed) {
        gatherUsed = 0;
        gatherSent = 0;
    }
    return result;
}

int32_t Gather(Handle handle, const uint8_t* bytes, uint32_t count) {
    if (gatherHandle != handle) {
        if (const int32_t error = FlushGathered(); error != 0) return error;
        gatherHandle = handle;
    }
    while (count > 0) {
        const uint32_t room = GatherCapacity - gatherUsed;
        const uint32_t take = count < room ? count : room;
        std::memcpy(gatherBuffer + gatherUsed, bytes, take);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        gatherUsed = gatherUsed + take;
        bytes += take;
        count -= take;
        if (gatherUsed == GatherCapacity) {
            if (const int32_t error = FlushGathered(); error != 0) return error;
        }
    }
    return 0;
}

// ---- Faults -------------------------------------------------------------

alignas(16) uint8_t alternateStack[64 * 1024];
uintptr_t stackLow = 0;  // lowest address the main thread's stack may reach
constexpr uintptr_t PageSize = 4096;
constexpr uintptr_t GuardReach = 1024 * 1024;  // the kernel's gap below a stack

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,
                                SIGABRT, SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int ConsoleSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The loaded images (the program, the C library, ...), found at start, so
// that a fault's location is relative to the image it lies in and one build
// prints the same location on every run, wherever the images were loaded.
struct Module {
    uintptr_t start;
    uintptr_t end;
    uintptr_t base;
};
constexpr int MostModules = 32;
Module modules[MostModules];
int moduleCount = 0;

int NoteModule(dl_phdr_info* info, size_t, void*) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && moduleCount < MostModules; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        modules[moduleCount++] = {start, start + segment.p_memsz, info->dlpi_addr};
    }
    return 0;
}

uint32_t ModuleLocation(uintptr_t address) {
    for (int i = 0; i < moduleCount; ++i) {
        const Module& module = modules[i];
        if (address >= module.start && address < module.end) {
            const auto location = static_cast<uint32_t>(address - module.base);
            return location == 0 ? 1 : location;
        }
    }
    return CodeLocation(reinterpret_cast<const void*>(address));
}

uintptr_t InstructionAddress(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

uintptr_t StackPointer(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
    return 0;
#endif
}

// A stack overflow touches the guard area just below the stack's lowest
// address, or lands within a page of the stack pointer. Every other address
// is below the stack too, so "below the limit" alone cannot decide.
bool IsStackOverflow(uintptr_t address, uintptr_t sp) {
    if (stackLow != 0 && address + GuardReach >= stackLow && address < stackLow + PageSize)
        return true;
    return sp != 0 && address + PageSize >= sp && address < sp + PageSize;
}

FaultKind Classify(int signal, const siginfo_t* info, const void* context) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            return IsStackOverflow(reinterpret_cast<uintptr_t>(info->si_addr),
                                   StackPointer(context))
                       ? FaultKind::StackOverflow
                       : FaultKind::AccessViolation;
        case SIGFPE:
            switch (info->si_code) {
                case FPE_INTDIV: return FaultKind::IntegerDivideByZero;
                case FPE_FLTDIV: return FaultKind::FloatDivideByZero;
                case FPE_FLTOVF: return FaultKind::FloatOverflow;
                case FPE_FLTUND: return FaultKind::FloatUnderflow;
                case FPE_FLTINV:
                case FPE_FLTRES:
                case FPE_FLTSUB: return FaultKind::FloatInvalid;
                case FPE_INTOVF: return FaultKind::IntegerOverflow;
                default: return FaultKind::Other;
            }
        case SIGILL:
            return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG
                       ? FaultKind::PrivilegedInstruction
                       : FaultKind::Other;
        case SIGINT:
        case SIGTERM:
        case SIGHUP:
        case SIGQUIT: return FaultKind::ConsoleSignal;
        default: return FaultKind::Other;
    }
}

void OnFaultSignal(int signal, siginfo_t* info, void* context) {
    const FaultKind kind = Classify(signal, info, context);
    const uint32_t location = ModuleLocation(InstructionAddress(context));
    if (gatherInFlight != 0) {
        // A kernel write is under way, and how much of it the kernel took is
        // known only when it returns. A signal sent from outside (a console
        // signal, or any signal from kill) waits for that; a fault of this
        // very code cannot wait, and then the gathered bytes are dropped
        // rather than risk writing some twice.
        const bool sent = kind == FaultKind::ConsoleSignal || info->si_code <= 0;
        if (sent) {
            deferredKind = kind;
            deferredLocation = location;
            deferredStop = 1;
            return;
        }
        gatherUsed = gatherSent;
    }
    if (faultHandler != nullptr) faultHandler(kind, location);
    ::_exit(255);
}

void FindMainStack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0)
        stackLow = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attributes);
}

// A closed standard descriptor would be handed to the next open, and the error
// line would then land in that file.
void KeepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int spare = ::open("/dev/null", O_RDWR);
        if (spare >= 0 && spare != fd) ::close(spare);
    }
}

}  // namespace

int32_t OpenForReading(const char* name, Handle& handle) {
    int fd;
    do fd = ::open(name, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    handle = fd;
    return 0;
}

int32_t OpenForWriting(const char* name, Handle& handle) {
    // No O_TRUNC: the file is emptied only once the lock shows that no other
    // run is reading or writing it.
    int fd;
    do fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    int error = 0;
    struct stat status {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
    } else if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size != 0 &&
               ::ftruncate(fd, 0) != 0) {
        // An empty file is not cut: on ext4 a cut to length 0 marks the file
        // for writeback at its close, which then took 0.28 s of a 0.6 s
        // listing (n = 11).
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        return error;
    }
    handle = fd;
    return 0;
}

FileKind KindOf(Handle handle) {
    struct stat status {};
    if (::fstat(handle, &status) != 0) return FileKind::Unknown;
    return S_ISCHR(status.st_mode) ? FileKind::CharacterDevice : FileKind::DiskOrPipe;
}

int32_t Read(Handle handle, uint8_t* bytes, uint32_t capacity, uint32_t& delivered) {
    ssize_t got;
    do got = ::read(handle, bytes, capacity);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        delivered = 0;
        return errno;
    }
    delivered = static_cast<uint32_t>(got);
    return 0;
}

int32_t Write(Handle handle, const uint8_t* bytes, uint32_t count, WriteMode mode) {
    if (mode == WriteMode::Gathered) return Gather(handle, bytes, count);
    if (gatherHandle == handle) {
        if (const int32_t error = FlushGathered(); error != 0) return error;
    }
    return WriteAll(handle, bytes, count);
}

int32_t GatherSpace(Handle handle, uint32_t count, uint8_t*& space, uint32_t& room) {
    int32_t error = 0;
    if (gatherHandle != handle || GatherCapacity - gatherUsed < count) {
        // After a failed flush the buffer is empty too: its bytes are lost.
        error = FlushGathered();
        gatherHandle = handle;
    }
    space = gatherBuffer + gatherUsed;
    room = GatherCapacity - gatherUsed;
    return error;
}

void GatherCommit(Handle handle, uint32_t count) {
    (void)handle;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    gatherUsed = gatherUsed + count;
}

int32_t FlushFile(Handle handle) {
    return gatherHandle == handle ? FlushGathered() : 0;
}

int32_t Release(Handle handle) {
    if (gatherHandle == handle) {
        // Whatever was not flushed before the release is dropped with it.
        gatherUsed = 0;
        gatherSent = 0;
        gatherHandle = -1;
    }
    // Linux releases the descriptor even when close reports EINTR; a retry
    // could close a descriptor opened meanwhile.
    if (::close(handle) != 0 && errno != EINTR) return errno;
    return 0;
}

int32_t NameTooLongError() { return ENAMETOOLONG; }

void WriteStandardOutput(const char* bytes, uint32_t count) {
    (void)WriteAll(STDOUT_FILENO, reinterpret_cast<const uint8_t*>(bytes), count);
}

void InstallFaultHandler(FaultHandler stop) {
    KeepStandardDescriptorsTaken();
    FindMainStack();
    moduleCount = 0;
    dl_iterate_phdr(NoteModule, nullptr);
    faultHandler = stop;

    // A pipe without a reader and the file-size limit end the run as failed
    // writes (EPIPE, EFBIG), not as signals.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);

    stack_t alternate{};
    alternate.ss_sp = alternateStack;
    alternate.ss_size = sizeof alternateStack;
    ::sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFaultSignal;
    // No SA_RESTART: a console signal must interrupt a blocked write.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : FaultSignals) sigaddset(&action.sa_mask, signal);
    for (const int signal : FaultSignals) ::sigaction(signal, &action, nullptr);
}

void RemoveFaultHandler() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : FaultSignals) ::sigaction(signal, &action, nullptr);
    faultHandler = nullptr;
}

void HoldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : ConsoleSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
    ending = 1;
}

void FlushAll() {
    if (gatherHandle != -1) (void)FlushGathered();
}

void ExitProcess(int32_t status) { ::_exit(status); }

uint32_t CodeLocation(const void* address) {
    const auto offset = reinterpret_cast<uintptr_t>(address) -
                        reinterpret_cast<uintptr_t>(__executable_start);
    const auto location = static_cast<uint32_t>(offset);
    return location == 0 ? 1 : location;
}

}  // namespace Platform
