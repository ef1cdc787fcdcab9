// Runs of a Windows build under Wine that end in an error stop: Windows' own
// error numbers as exit statuses, the one 31-byte line on standard output,
// nothing on standard error, and what is left of "output.txt".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "StalledPipe.h"
#include "WineRun.h"

namespace {

namespace fs = std::filesystem;

const std::string Earlier = "bytes of an earlier run\r\n";

constexpr int PipeCapacity = 65536;

// Every stop before "output.txt" is created leaves an earlier one as it was.
TEST(WindowsFailedRun, StopsBeforeTheOutputLeaveItAlone) {
    const struct {
        const char* what;
        bool ordered;
        Entry input;
        int code;
    } cases[] = {
        {"no input.txt (ERROR_FILE_NOT_FOUND)", true, Missing, 2},
        {"input.txt is a directory (ERROR_ACCESS_DENIED)", true, ADirectory, 5},
        {"a malformed n", true, "three\r\n", 106},
        {"n above 19", true, "20\r\n", 201},
        {"n above 100", false, "101\r\nnot a number\r\n", 201},
        {"a malformed value", false, "3\r\n1 2x 3\r\n", 106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Put("input.txt", c.input);
        dir.Write("output.txt", Earlier);
        const RunResult run = RunExe(c.ordered ? Quorvane2Exe() : QuorvaneExe(), dir.path());
        EXPECT_TRUE(IsStop(run, c.code));
        EXPECT_EQ(run.output, Earlier);
    }
}

TEST(WindowsFailedRun, OutputThatIsADirectoryStopsWithFive) {
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    fs::create_directory(dir.path() / "output.txt");
    EXPECT_TRUE(IsStop(RunExe(Quorvane2Exe(), dir.path()), 5));
}

// Wine hands the device's ENOSPC on as ERROR_DISK_FULL. A character device
// takes every write statement at once, so the first number already fails.
TEST(WindowsFailedRun, OutputOnAFullDeviceStopsWith112) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    fs::create_symlink("/dev/full", dir.path() / "output.txt");
    EXPECT_TRUE(IsStop(RunExe(Quorvane2Exe(), dir.path()), 112));
}

// The share rules are the system's own: while another process holds
// "output.txt" open for writing, a run can neither create it nor empty it.
TEST(WindowsFailedRun, OutputHeldByAnotherProcessStopsWith32AndIsLeftAlone) {
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    ChildProcess holder(WineLoader(), dir.path(), {}, WineArguments(FaultProbeExe(), {"hold"}));
    ASSERT_TRUE(WaitForSize(dir.path() / "output.txt", 4, 30.0));
    const RunResult run = RunExe(Quorvane2Exe(), dir.path());
    EXPECT_TRUE(IsStop(run, 32));
    EXPECT_EQ(run.output, "held");
}

// Wine turns SIGINT into the console's control-C event, which the system
// delivers on a thread of its own while the main thread writes.
TEST(WindowsFailedRun, ControlCStopsALongRunWith217AndKeepsTheDrainedBlocks) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    ChildProcess child(WineLoader(), dir.path(), {}, WineArguments(Quorvane2Exe()));
    ASSERT_TRUE(WaitForSize(dir.path() / "output.txt", 1, 30.0, 0.0002));
    child.Signal(SIGINT);
    const RunResult run = child.Wait();
    EXPECT_TRUE(IsStop(run, 217));
    ASSERT_TRUE(run.output.has_value());
    EXPECT_TRUE(IsBlockPrefixOfListing(*run.output, 11));
}

// The event comes while the main thread's write waits on a full pipe: the
// console thread waits for that write, then sends what is left, so the reader
// gets every byte handed over, each once.
TEST(WindowsFailedRun, ControlCDuringAWaitingWriteSendsEveryByteOnce) {
    TempDir dir;
    dir.Write("input.txt", "11\r\n");
    const StalledPipe pipe(dir.path() / "output.txt");
    ChildProcess child(WineLoader(), dir.path(), {}, WineArguments(Quorvane2Exe()));
    ASSERT_TRUE(pipe.WaitUntilFull(PipeCapacity));
    child.Signal(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string received = pipe.ReadToEnd();
    const RunResult run = child.Wait();
    EXPECT_TRUE(IsStop(run, 217));
    EXPECT_GT(received.size(), static_cast<size_t>(PipeCapacity));
    EXPECT_TRUE(IsBlockPrefixOfListing(received, 11));
}

// The location is the point right after the failed check, relative to the
// image base: with the base added back, addr2line names that check's line.
TEST(WindowsFailedRun, LocationAndImageBaseNameTheFailedCheck) {
    const uint64_t base = std::stoull(FromEnvironment("QUORVANE_IMAGE_BASE"), nullptr, 16);
    for (const CheckLocationCase& c : OrderedCheckLocations) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Put("input.txt", c.input);
        dir.Put("output.txt", c.output);
        const RunResult run = RunExe(Quorvane2Exe(), dir.path());
        ASSERT_EQ(run.out.size(), 31u);
        const uint64_t location = std::stoull(run.out.substr(21, 8), nullptr, 16);
        std::ostringstream address;
        address << std::hex << base + location;
        EXPECT_EQ(SourceLineOf(FromEnvironment("QUORVANE_ADDR2LINE"), Quorvane2Exe(), address.str(),
                               "Quorvane2.cpp"),
                  CheckLineAfter(FromEnvironment("QUORVANE2_SOURCE"), c.marker))
            << "location " << run.out.substr(21, 8);
    }
}

}  // namespace
