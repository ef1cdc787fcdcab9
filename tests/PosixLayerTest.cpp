// The POSIX platform layer in-process, with its raw system calls replaced:
// short writes, interruptions and failures at chosen points of a gathered
// flush, and signals delivered in the middle of a kernel write, each with
// the exact bytes that reach the file and the sizes and offsets of every
// write.
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EndOfRun.h"
#include "GatherBuffer.h"
#include "OrderedPermuteFused.h"
#include "OrderedState.h"
#include "Platform.h"
#include "ProgramRun.h"
#include "SystemCalls.h"
#include "TextFile.h"

namespace {

using Platform::Posix::RealSystemCalls;
using Platform::Posix::systemCalls;

constexpr int OutputFd = 50;
constexpr uint32_t Block = 128;
constexpr uint32_t Capacity = Platform::GatherCapacity;
constexpr uint32_t Page = Platform::GatherPage;

// What the N-th write call does instead of taking everything it is given.
enum class Act { TakeAll, TakeSome, Interrupt, Fail };
struct Behaviour {
    uint32_t nth;
    Act act;
    uint32_t amount = 0;  // TakeSome: bytes taken; Fail: errno
    int signal = 0;       // delivered during the call, before it returns
    int signalCode = SI_TKILL;  // as kill sends it; SI_KERNEL as the kernel does
    int secondSignal = 0;       // delivered right after the first, in the same call
    bool atTheStack = false;    // the signal's fault address lies at the stack pointer
};

struct WriteCall {
    int fd;
    uint64_t offset;  // where in the file the write starts
    size_t asked;
    ssize_t result;
};

// The kernel under the layer, as the replaced calls below play it: what
// reached the file, what each call was asked and did, and the script of
// what the next ones do.
struct FakeKernel {
    std::string file;  // what reached "output.txt"
    bool characterDevice = false;
    bool pipe = false;
    int pipeCapacity = 65536;
    int refusedAbove = INT_MAX;  // sizes above it are refused with `refusal`
    int refusal = 0;
    int capacityQueryError = 0;  // errno of a failed F_GETPIPE_SZ, or 0
    off_t sizeAtOpen = 0;
    int lockResult = 0;  // errno flock fails with, or 0
    std::vector<Behaviour> script;
    std::vector<WriteCall> writes;
    std::vector<std::string> calls;  // names of the calls other than write
    std::vector<Platform::StopCause> stops;
    std::vector<int> maskChanges;  // SIG_BLOCK or SIG_UNBLOCK, each change of the mask
    int signalAtHold = 0;  // delivered inside the next call that blocks signals
    int signalAtHoldCode = SI_TKILL;
    size_t writesBeforeStop = 0;  // write calls that had returned when the stop ran
    bool stopDecided = false;     // a stop has fixed the run's code, as the frame's check does
};
FakeKernel kernel;
sigjmp_buf stopJump;

// A fault's address, when not 0, takes the place of the sender's process.
void Deliver(int signal, int code, const void* address = nullptr) {
    siginfo_t info{};
    info.si_signo = signal;
    info.si_code = code;
    info.si_pid = ::getpid();
    if (address != nullptr) info.si_addr = const_cast<void*>(address);
    ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), signal, &info);
}

ssize_t FakeWrite(int fd, const void* bytes, size_t count) {
    const auto nth = static_cast<uint32_t>(kernel.writes.size() + 1);
    Behaviour behaviour{nth, Act::TakeAll};
    for (Behaviour& b : kernel.script) {
        if (b.nth != nth) continue;
        behaviour = b;
        // A write that a fault cut short is made again by the stop, under
        // the same number: its signals come once.
        b.signal = b.secondSignal = 0;
    }
    const char stackHere = 0;
    if (behaviour.signal != 0) Deliver(behaviour.signal, behaviour.signalCode, behaviour.atTheStack ? &stackHere : nullptr);
    if (behaviour.secondSignal != 0) Deliver(behaviour.secondSignal, SI_TKILL);
    ssize_t result = static_cast<ssize_t>(count);
    if (behaviour.act == Act::TakeSome && behaviour.amount < count) result = behaviour.amount;
    if (behaviour.act == Act::Interrupt || behaviour.act == Act::Fail) result = -1;
    kernel.writes.push_back({fd, kernel.file.size(), count, result});
    if (result < 0) {
        errno = behaviour.act == Act::Interrupt ? EINTR : static_cast<int>(behaviour.amount);
        return -1;
    }
    kernel.file.append(static_cast<const char*>(bytes), static_cast<size_t>(result));
    return result;
}

int FakeOpen(const char*, int, mode_t) {
    kernel.calls.push_back("open");
    return OutputFd;
}
int FakeFlock(int, int operation) {
    kernel.calls.push_back((operation & LOCK_EX) != 0 ? "flock exclusive" : "flock shared");
    if (kernel.lockResult == 0) return 0;
    errno = kernel.lockResult;
    return -1;
}
int FakeFstat(int, struct stat* status) {
    kernel.calls.push_back("fstat");
    *status = {};
    status->st_mode = kernel.characterDevice ? S_IFCHR : kernel.pipe ? S_IFIFO : S_IFREG;
    status->st_size = kernel.sizeAtOpen;
    return 0;
}
int FakeFtruncate(int, off_t) {
    kernel.calls.push_back("ftruncate");
    kernel.file.clear();
    return 0;
}
// The file's size, asked with a seek to its end, and the seek back.
off_t FakeLseek(int, off_t offset, int whence) {
    kernel.calls.push_back(whence == SEEK_END ? "size?" : "rewind");
    return whence == SEEK_END ? kernel.sizeAtOpen : offset;
}
int FakeClose(int) {
    kernel.calls.push_back("close");
    return 0;
}
// The pipe's capacity, asked for or set; any other command is the real one.
int FakeFcntl(int fd, int command, int argument) {
    if (command != F_GETPIPE_SZ && command != F_SETPIPE_SZ) return RealSystemCalls.fcntl(fd, command, argument);
    if (command == F_GETPIPE_SZ) {
        kernel.calls.push_back("capacity?");
        if (kernel.capacityQueryError == 0) return kernel.pipeCapacity;
        errno = kernel.capacityQueryError;
        return -1;
    }
    kernel.calls.push_back("capacity " + std::to_string(argument / 1024) + " KiB");
    if (argument > kernel.refusedAbove) {
        errno = kernel.refusal;
        return -1;
    }
    kernel.pipeCapacity = argument;
    return argument;
}
// The mask stays as the test runner has it.
int FakeSigprocmask(int how, const sigset_t* set, sigset_t*) {
    if (set != nullptr) kernel.maskChanges.push_back(how);
    if (set != nullptr && how == SIG_BLOCK && kernel.signalAtHold != 0) {
        const int signal = kernel.signalAtHold;
        kernel.signalAtHold = 0;
        Deliver(signal, kernel.signalAtHoldCode);
    }
    return 0;
}

// The frame's decision: the first stop fixes the code, and every later one
// loses.
bool TestDecide(Platform::StopCause, uint32_t) { return !std::exchange(kernel.stopDecided, true); }

// What the frame's stop does, on the platform: claim the end, arm the way
// out of a last flush that waits for ever, flush everything gathered; then
// back to the test instead of exiting.
void TestStop(Platform::StopCause cause, uint32_t) {
    kernel.stops.push_back(cause);
    kernel.writesBeforeStop = kernel.writes.size();
    Platform::ClaimEnd();
    Platform::ArmExitAtOnce(217);
    Platform::FlushAll();
    siglongjmp(stopJump, 1);
}

// Byte i of everything handed over: a period of 251, prime, so that a block
// written twice or skipped never looks right.
char PatternAt(uint64_t i) { return static_cast<char>('!' + i % 251 % 90); }
std::string Pattern(uint64_t from, uint64_t count) {
    std::string bytes;
    for (uint64_t i = from; i < from + count; ++i) bytes += PatternAt(i);
    return bytes;
}

class PosixLayer : public ::testing::Test {
protected:
    void SetUp() override {
        kernel = FakeKernel{};
        systemCalls = RealSystemCalls;
        systemCalls.open = FakeOpen;
        systemCalls.write = FakeWrite;
        systemCalls.flock = FakeFlock;
        systemCalls.fstat = FakeFstat;
        systemCalls.ftruncate = FakeFtruncate;
        systemCalls.lseek = FakeLseek;
        systemCalls.close = FakeClose;
        systemCalls.sigprocmask = FakeSigprocmask;
        systemCalls.fcntl = FakeFcntl;
        Platform::InstallStopHandler({TestDecide, TestStop});
        // "output.txt", a regular file unless a test opens it again as
        // something else.
        Platform::Handle handle = -1;
        Platform::FileKind kind{};
        (void)Platform::OpenForWriting("output.txt", handle, kind);
        kernel.calls.clear();
    }
    void TearDown() override {
        (void)Platform::Release(OutputFd);
        Platform::RemoveStopHandler();
        systemCalls = RealSystemCalls;
    }

    // Hands `count` more bytes of the pattern over in 128-byte drains, as a
    // text file on a disk does. Returns the first failure, or 0.
    int32_t HandOver(uint64_t count) {
        while (count > 0) {
            uint8_t block[Block];
            const auto size = static_cast<uint32_t>(count < Block ? count : Block);
            for (uint32_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(PatternAt(handed_ + i));
            handed_ += size;
            count -= size;
            if (const int32_t error = Platform::HandOver(OutputFd, block, size, Platform::WriteMode::Gathered);
                error != 0)
                return error;
        }
        return 0;
    }

    // Runs `body` until it returns or a stop ends it; true for a stop.
    template <typename Body>
    bool StopsWithin(Body&& body) {
        if (sigsetjmp(stopJump, 1) != 0) return true;
        body();
        return false;
    }

    uint64_t handed_ = 0;
};

// Bytes to hand over: three buffers and a bit; the close's flush writes the
// rest.
constexpr uint64_t OverThreeBuffers = 3 * Capacity + 5000;

TEST_F(PosixLayer, WholeBuffersGoOutInPagesAtPageOffsets) {
    ASSERT_EQ(HandOver(OverThreeBuffers), 0);
    ASSERT_EQ(Platform::FlushFile(OutputFd), 0);
    EXPECT_EQ(kernel.file, Pattern(0, OverThreeBuffers));
    ASSERT_EQ(kernel.writes.size(), 4u);
    for (size_t i = 0; i + 1 < kernel.writes.size(); ++i) {
        EXPECT_EQ(kernel.writes[i].offset % Page, 0u) << "write " << i;
        EXPECT_EQ(kernel.writes[i].asked % Page, 0u) << "write " << i;
    }
    EXPECT_EQ(kernel.writes.back().offset, 3u * Capacity);
}

// A short write or an interruption at any write of the flush: the rest is
// written on, and every byte reaches the file once.
TEST_F(PosixLayer, ShortWritesAndInterruptionsLoseNothing) {
    const Behaviour kinds[] = {{0, Act::TakeSome, 1},    {0, Act::TakeSome, Page - Block},
                               {0, Act::TakeSome, Page}, {0, Act::TakeSome, Capacity / 2 + 1},
                               {0, Act::Interrupt},      {0, Act::Interrupt, 0, SIGCHLD}};
    for (uint32_t nth = 1; nth <= 5; ++nth) {
        for (Behaviour kind : kinds) {
            SCOPED_TRACE(testing::Message() << "write " << nth << ", act " << static_cast<int>(kind.act)
                                            << " amount " << kind.amount);
            TearDown();
            SetUp();
            handed_ = 0;
            kind.nth = nth;
            kernel.script = {kind};
            ASSERT_EQ(HandOver(OverThreeBuffers), 0);
            ASSERT_EQ(Platform::FlushFile(OutputFd), 0);
            EXPECT_EQ(kernel.file, Pattern(0, OverThreeBuffers));
            EXPECT_TRUE(kernel.stops.empty());
        }
    }
}

// A failure in the middle of a flush, after a short write: what the kernel
// took stays in the file, the drain that flushed reports the errno, and the
// rest of the buffer is dropped.
TEST_F(PosixLayer, FailureInAFlushKeepsWhatWentAndReportsItsErrno) {
    for (const int error : {ENOSPC, EPIPE, EAGAIN, EFBIG}) {
        SCOPED_TRACE(error);
        TearDown();
        SetUp();
        handed_ = 0;
        kernel.script = {{1, Act::TakeSome, 10000}, {2, Act::Fail, static_cast<uint32_t>(error)}};
        EXPECT_EQ(HandOver(Capacity), error);
        EXPECT_EQ(kernel.file, Pattern(0, 10000));
        // The next drains start again with an empty buffer.
        const uint64_t after = handed_;
        ASSERT_EQ(HandOver(Block), 0);
        ASSERT_EQ(Platform::FlushFile(OutputFd), 0);
        EXPECT_EQ(kernel.file, Pattern(0, 10000) + Pattern(after, Block));
    }
}

// A signal from outside during a kernel write waits for it to return; the
// stop then hands over what is left, each byte once. A fault of the program's
// own cannot wait: what the write took stays, the rest is dropped, nothing is
// written twice; only a stack overflow, which comes on the way into the
// write and so before the kernel took anything of it, keeps the rest.
TEST_F(PosixLayer, SignalDuringAKernelWriteIsActedOnWhenItReturns) {
    if (UnderEmulator())
        GTEST_SKIP() << "qemu-user aborts (cpu_exec: cpu == current_cpu) on a signal sent while a "
                        "thread of the process is in a system call";
    enum class Ends { AfterTheWrite, DroppingTheRest, KeepingTheRest };
    struct Case {
        const char* name;
        Behaviour during;
        Platform::StopCause kind;
        Ends ends;
    };
    const Case cases[] = {
        {"interrupt after part", {2, Act::TakeSome, 12345, SIGINT}, Platform::StopCause::Interrupt, Ends::AfterTheWrite},
        {"interrupt before any", {2, Act::Interrupt, 0, SIGTERM}, Platform::StopCause::Interrupt, Ends::AfterTheWrite},
        {"write completes", {2, Act::TakeAll, 0, SIGHUP}, Platform::StopCause::Interrupt, Ends::AfterTheWrite},
        // Into a regular file the last flush cannot wait for ever: a second
        // signal merges with the first, and nothing handed over is lost.
        {"two signals in one write", {2, Act::TakeSome, 12345, SIGINT, SI_TKILL, SIGTERM},
         Platform::StopCause::Interrupt, Ends::AfterTheWrite},
        {"kernel's cpu limit", {2, Act::TakeSome, 4096, SIGXCPU, SI_KERNEL}, Platform::StopCause::Other,
         Ends::AfterTheWrite},
        {"fault signal from kill", {2, Act::TakeSome, 777, SIGABRT, SI_USER}, Platform::StopCause::Other,
         Ends::AfterTheWrite},
        {"real-time", {2, Act::TakeSome, 1, SIGRTMIN}, Platform::StopCause::Other, Ends::AfterTheWrite},
        {"own fault", {2, Act::TakeSome, 4096, SIGSEGV, SEGV_MAPERR}, Platform::StopCause::AccessViolation,
         Ends::DroppingTheRest},
        {"own stack overflow", {2, Act::TakeSome, 4096, SIGSEGV, SEGV_MAPERR, 0, true},
         Platform::StopCause::StackOverflow, Ends::KeepingTheRest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        handed_ = 0;
        kernel.script = {c.during};
        const bool stopped = StopsWithin([&] {
            (void)HandOver(OverThreeBuffers);
        });
        ASSERT_TRUE(stopped);
        ASSERT_EQ(kernel.stops.size(), 1u);
        EXPECT_EQ(kernel.stops[0], c.kind);
        // The buffer filled twice: everything handed over so far.
        EXPECT_EQ(handed_, 2u * Capacity);
        switch (c.ends) {
            case Ends::AfterTheWrite:
                // The stop came only after the interrupted write had
                // returned, and sent the rest.
                EXPECT_EQ(kernel.writesBeforeStop, 2u);
                EXPECT_EQ(kernel.file, Pattern(0, handed_));
                break;
            case Ends::DroppingTheRest:
                // The write never returned; the stop sent nothing of its bytes.
                EXPECT_EQ(kernel.writesBeforeStop, 1u);
                EXPECT_EQ(kernel.file, Pattern(0, Capacity));
                break;
            case Ends::KeepingTheRest:
                // The write never returned and took nothing; the stop sent it all.
                EXPECT_EQ(kernel.writesBeforeStop, 1u);
                EXPECT_EQ(kernel.file, Pattern(0, handed_));
                break;
        }
    }
}

// Every way into the end claims it (the failed check, the error stop, the
// end itself), but only the first claim holds the signals. A last flush that
// can wait for ever lets them in, so that a second signal ends the process;
// the removal of the handlers then holds them once more.
TEST_F(PosixLayer, AnEndHoldsTheSignalsOnce) {
    struct Case {
        const char* name;
        bool pipe;
        std::vector<int> maskChanges;
    };
    const Case cases[] = {
        {"disk file", false, {SIG_BLOCK}},
        {"pipe", true, {SIG_BLOCK, SIG_UNBLOCK, SIG_BLOCK}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        handed_ = 0;
        kernel.pipe = c.pipe;
        Platform::Handle handle = -1;
        Platform::FileKind kind{};
        ASSERT_EQ(Platform::OpenForWriting("output.txt", handle, kind), 0);
        ASSERT_EQ(HandOver(Block), 0);
        kernel.maskChanges.clear();
        for (int claim = 0; claim < 3; ++claim) Platform::ClaimEnd();
        Platform::ArmExitAtOnce(217);
        Platform::FlushAll();
        Platform::RemoveStopHandler();
        EXPECT_EQ(kernel.maskChanges, c.maskChanges);
        EXPECT_EQ(kernel.file, Pattern(0, Block));
    }
}

// A stop request once the end is claimed never starts a stop of its own,
// whatever the signal: a console one, a fault's sent with kill (which
// cannot be blocked), a real-time one; and wherever it lands: inside the
// call that holds the requests, right after the claim, or in the last
// flush's kernel write. It is counted as a second request, and into a disk
// file the flush goes on: every byte handed over reaches the file.
TEST_F(PosixLayer, RequestDuringTheEndMergesWithIt) {
    struct Signal {
        const char* name;
        int signal;
        int code;
    };
    const Signal signals[] = {{"INT", SIGINT, SI_TKILL},
                              {"ABRT from kill", SIGABRT, SI_USER},
                              {"SEGV from kill", SIGSEGV, SI_USER},
                              {"RTMIN", SIGRTMIN, SI_QUEUE}};
    enum class Where { AtTheHold, InTheLastFlush };
    for (const Signal& sent : signals) {
        for (const Where where : {Where::AtTheHold, Where::InTheLastFlush}) {
            SCOPED_TRACE(testing::Message() << sent.name << (where == Where::AtTheHold ? " at the hold" : " in the flush"));
            TearDown();
            SetUp();
            handed_ = 0;
            ASSERT_EQ(HandOver(Capacity + 5000), 0);
            const size_t writesBefore = kernel.writes.size();
            if (where == Where::AtTheHold) {
                kernel.signalAtHold = sent.signal;
                kernel.signalAtHoldCode = sent.code;
            } else {
                kernel.script = {{static_cast<uint32_t>(writesBefore + 1), Act::TakeSome, 100, sent.signal, sent.code}};
            }
            const bool stopped = StopsWithin([] {
                Platform::ClaimEnd();
                Platform::ArmExitAtOnce(28);
                Platform::FlushAll();
            });
            EXPECT_FALSE(stopped);
            EXPECT_TRUE(kernel.stops.empty());
            EXPECT_TRUE(Platform::EndOfRun::SecondRequestCame());
            EXPECT_EQ(kernel.file, Pattern(0, handed_));
        }
    }
}

// A stop begins before anything else of it runs: a failed check decides the
// code before its stop's first call, and a handler takes its request before
// it classifies it. A signal that comes once a stop has begun never starts
// a stop of its own: a request sent from outside is counted as a second one
// and returns to the stop under way; only a fault of the program's own (of
// the stop's own path) goes on, and finishes the stop begun.
TEST_F(PosixLayer, SignalOnceAStopHasBegunNeverStartsAStopOfItsOwn) {
    enum class Begun { ByAFailedCheck, ByARequestBeingClassified };
    struct Case {
        const char* name;
        Begun begun;
        int signal;
        int code;
        bool finishesTheStop;
    };
    const Case cases[] = {
        {"TERM after a check", Begun::ByAFailedCheck, SIGTERM, SI_TKILL, false},
        {"SEGV from kill after a check", Begun::ByAFailedCheck, SIGSEGV, SI_USER, false},
        {"USR1 after a check", Begun::ByAFailedCheck, SIGUSR1, SI_QUEUE, false},
        {"SEGV from kill inside a request's handler", Begun::ByARequestBeingClassified, SIGSEGV, SI_USER, false},
        {"ABRT from kill inside a request's handler", Begun::ByARequestBeingClassified, SIGABRT, SI_USER, false},
        {"own fault after a check", Begun::ByAFailedCheck, SIGSEGV, SEGV_MAPERR, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // qemu-user aborts (cpu_exec: cpu == current_cpu) on the stop that a
        // signal sent during a system call runs, as above.
        if (UnderEmulator() && c.finishesTheStop) continue;
        TearDown();
        SetUp();
        if (c.begun == Begun::ByAFailedCheck)
            kernel.stopDecided = true;
        else
            ASSERT_TRUE(Platform::EndOfRun::TakeRequest());
        const bool stopped = StopsWithin([&] { Deliver(c.signal, c.code); });
        EXPECT_EQ(stopped, c.finishesTheStop);
        EXPECT_EQ(kernel.stops.size(), c.finishesTheStop ? 1u : 0u);
        EXPECT_EQ(Platform::EndOfRun::SecondRequestCame(), !c.finishesTheStop);
    }
}

// The end's last steps: the handlers of the signals from outside go back to
// the system's, with those signals held; the fault signals cannot be held,
// so their handlers stay, and one sent with kill after the removal still
// merges with the end instead of ending the process by the signal.
TEST_F(PosixLayer, FaultSignalFromKillAfterTheRemovalMergesWithTheEnd) {
    Platform::ClaimEnd();
    Platform::FlushAll();
    Platform::RemoveStopHandler();
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
        SCOPED_TRACE(signal);
        Deliver(signal, SI_USER);
        struct sigaction action {};
        ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
        EXPECT_NE(action.sa_handler, SIG_DFL);
    }
    EXPECT_TRUE(kernel.stops.empty());
    EXPECT_TRUE(Platform::EndOfRun::SecondRequestCame());
}

// The close's last flush fails: the variable stays open for writing with its
// code pending, nothing is released, and the gathered bytes are gone.
TEST_F(PosixLayer, FailedLastFlushOfTheCloseKeepsTheFileOpen) {
    TextFile file{};
    BindFileName(file, "output.txt");
    PendingIoError = 0;
    CreateForWriting(file);
    ASSERT_EQ(PendingIoError, 0);
    for (int line = 0; line < 100; ++line) {
        WriteInteger(file, line);
        WriteLineEnd(file);
    }
    ASSERT_EQ(PendingIoError, 0);
    kernel.script = {{1, Act::Fail, ENOSPC}};
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, ENOSPC);
    EXPECT_EQ(file.mode, FileMode::Writing);
    EXPECT_EQ(std::count(kernel.calls.begin(), kernel.calls.end(), "close"), 0);
    Platform::FlushAll();
    EXPECT_EQ(kernel.writes.size(), 1u);
    EXPECT_EQ(kernel.file, "");
    PendingIoError = 0;
}

// The share rules of an open for writing, call by call: the kind of the
// file is asked once.
TEST_F(PosixLayer, OpenForWritingLocksAndEmptiesOnlyWhatItShould) {
    struct Case {
        const char* name;
        bool device;
        off_t size;
        int lockResult;
        int32_t result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"empty file", false, 0, 0, 0, {"open", "fstat", "flock exclusive", "size?"}},
        {"earlier output", false, 10, 0, 0, {"open", "fstat", "flock exclusive", "size?", "ftruncate", "rewind"}},
        {"locked by another run", false, 10, EWOULDBLOCK, EWOULDBLOCK, {"open", "fstat", "flock exclusive", "close"}},
        {"character device", true, 0, EWOULDBLOCK, 0, {"open", "fstat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kernel.calls.clear();
        kernel.characterDevice = c.device;
        kernel.sizeAtOpen = c.size;
        kernel.lockResult = c.lockResult;
        Platform::Handle handle = -1;
        Platform::FileKind kind{};
        EXPECT_EQ(Platform::OpenForWriting("output.txt", handle, kind), c.result);
        EXPECT_EQ(kernel.calls, c.calls);
        if (c.result == 0) {
            EXPECT_EQ(kind, c.device ? Platform::FileKind::CharacterDevice : Platform::FileKind::DiskOrPipe);
        }
    }
}

// A pipe is raised to the largest capacity granted, trying smaller sizes
// when refused; whatever the system answers, the open succeeds and the
// listing reaches the pipe whole. A pipe opened for reading is left alone.
TEST_F(PosixLayer, OpenForWritingRaisesAPipeAsFarAsTheSystemGrants) {
    constexpr int KiB = 1024;
    struct Case {
        const char* name;
        int capacityBefore;
        int refusedAbove;
        int refusal;
        int queryError;
        std::vector<std::string> capacityCalls;
        int capacityAfter;
    };
    const Case cases[] = {
        {"granted", 64 * KiB, INT_MAX, 0, 0, {"capacity?", "capacity 1024 KiB"}, 1024 * KiB},
        {"above the system's limit", 64 * KiB, 256 * KiB, EPERM, 0,
         {"capacity?", "capacity 1024 KiB", "capacity 512 KiB", "capacity 256 KiB"}, 256 * KiB},
        {"busy", 64 * KiB, 512 * KiB, EBUSY, 0, {"capacity?", "capacity 1024 KiB", "capacity 512 KiB"},
         512 * KiB},
        {"every size refused", 64 * KiB, 0, EPERM, 0,
         {"capacity?", "capacity 1024 KiB", "capacity 512 KiB", "capacity 256 KiB", "capacity 128 KiB"},
         64 * KiB},
        // A failure that no smaller size would mend: asked once only.
        {"not supported", 64 * KiB, 0, EINVAL, 0, {"capacity?", "capacity 1024 KiB"}, 64 * KiB},
        {"already larger", 2048 * KiB, INT_MAX, 0, 0, {"capacity?"}, 2048 * KiB},
        {"capacity unknown", 64 * KiB, INT_MAX, 0, EBADF, {"capacity?"}, 64 * KiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        handed_ = 0;
        kernel.pipe = true;
        kernel.pipeCapacity = c.capacityBefore;
        kernel.refusedAbove = c.refusedAbove;
        kernel.refusal = c.refusal;
        kernel.capacityQueryError = c.queryError;
        Platform::Handle handle = -1;
        Platform::FileKind kind{};
        ASSERT_EQ(Platform::OpenForWriting("output.txt", handle, kind), 0);
        EXPECT_EQ(handle, OutputFd);
        EXPECT_EQ(kind, Platform::FileKind::DiskOrPipe);
        std::vector<std::string> calls = {"open", "fstat", "flock exclusive"};
        calls.insert(calls.end(), c.capacityCalls.begin(), c.capacityCalls.end());
        EXPECT_EQ(kernel.calls, calls);
        EXPECT_EQ(kernel.pipeCapacity, c.capacityAfter);
        ASSERT_EQ(HandOver(OverThreeBuffers), 0);
        ASSERT_EQ(Platform::FlushFile(OutputFd), 0);
        EXPECT_EQ(kernel.file, Pattern(0, OverThreeBuffers));
    }

    kernel.calls.clear();
    kernel.pipeCapacity = 64 * KiB;
    Platform::Handle input = -1;
    ASSERT_EQ(Platform::OpenForReading("input.txt", input), 0);
    EXPECT_EQ(kernel.calls, (std::vector<std::string>{"open", "fstat", "flock shared"}));
    EXPECT_EQ(kernel.pipeCapacity, 64 * KiB);
}

// The listing's fused form writes into the gather buffer in place: every
// kernel write but the last starts and ends on a page.
TEST_F(PosixLayer, FusedListingWritesWholePagesAtPageOffsets) {
    using namespace Ordered;
    PendingIoError = 0;
    BindFileName(OutputFile, "output.txt");
    CreateForWriting(OutputFile);
    ASSERT_EQ(PendingIoError, 0);
    ElementCount = 9;
    PermutationCount = 0;
    OrderedPermuteFused(MakeRangeSet(1, 9, NumberSetBytes), 1);
    WriteInteger(OutputFile, PermutationCount);
    WriteLineEnd(OutputFile);
    CloseTextFile(OutputFile);
    ASSERT_EQ(PendingIoError, 0);
    ASSERT_GT(kernel.writes.size(), 2u);
    for (size_t i = 0; i + 1 < kernel.writes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kernel.writes[i].offset % Page, 0u);
        EXPECT_EQ(kernel.writes[i].asked % Page, 0u);
    }
    EXPECT_TRUE(kernel.file == OrderedListing(9));
}

}  // namespace
