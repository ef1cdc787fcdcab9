// Quorvane2 and the locks that another process holds on its files, as a run
// of these programs holds them while it reads or writes.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ProgramRun.h"
#include "StalledPipe.h"
#include "Terminal.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = QUORVANE2_PATH;
const std::string Earlier = "bytes of an earlier run\r\n";

// Another process holds a lock on the file the run would open, as a run of
// these programs does while it reads or writes it. A character device is
// never locked, so the run goes on; a regular file and a pipe keep their
// lock, and the run is refused with 11 before it changes anything.
TEST(Lock, OutputOnALockedTerminalIsWritten) {
    Terminal terminal;
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_EQ(::flock(terminal.slave(), LOCK_EX | LOCK_NB), 0);
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    fs::create_symlink(terminal.name(), dir.path() / "output.txt");
    EXPECT_TRUE(IsCleanRun(RunProgram(Program, dir.path())));
    EXPECT_EQ(terminal.Read(51), OrderedListing(3));
}

TEST(Lock, InputFromALockedTerminalIsRead) {
    Terminal terminal;
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
    ASSERT_EQ(::flock(terminal.slave(), LOCK_EX | LOCK_NB), 0);
    // 0x1A ends the input, so the run never waits for more.
    ASSERT_EQ(::write(terminal.master(), "2\x1a", 2), 2);
    TempDir dir;
    fs::create_symlink(terminal.name(), dir.path() / "input.txt");
    const RunResult run = RunProgram(Program, dir.path());
    EXPECT_TRUE(IsCleanRun(run));
    EXPECT_EQ(run.output, OrderedListing(2));
}

// Holds a lock on a file for as long as it lives.
class HeldLock {
public:
    HeldLock(const fs::path& file, int operation) : fd_(::open(file.c_str(), O_RDONLY | O_NONBLOCK)) {
        if (fd_ < 0 || ::flock(fd_, operation | LOCK_NB) != 0) throw std::runtime_error("cannot lock");
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

// A reader holds "output.txt": the run is refused, and the file not emptied.
TEST(Lock, OutputThatAnotherRunReadsIsRefused) {
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    dir.Write("output.txt", Earlier);
    const HeldLock reader(dir.path() / "output.txt", LOCK_SH);
    const RunResult run = RunProgram(Program, dir.path());
    EXPECT_TRUE(IsStop(run, 11));
    EXPECT_EQ(run.output, Earlier);
}

// A writer holds "input.txt": the run is refused before "output.txt" exists.
TEST(Lock, InputThatAnotherRunWritesIsRefused) {
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    const HeldLock writer(dir.path() / "input.txt", LOCK_EX);
    EXPECT_TRUE(IsStop(RunProgram(Program, dir.path()), 11));
    EXPECT_FALSE(dir.Exists("output.txt"));
}

// Two runs writing one FIFO would interleave their blocks in what its reader
// gets.
TEST(Lock, OutputOnALockedPipeIsRefused) {
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    StalledPipe pipe(dir.path() / "output.txt");
    ASSERT_EQ(::flock(pipe.reader(), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(IsStop(RunProgram(Program, dir.path()), 11));
}

}  // namespace
