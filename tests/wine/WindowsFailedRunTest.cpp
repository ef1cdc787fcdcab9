// Runs of a Windows build under Wine that end in an error stop: Windows' own
// error numbers as exit statuses, the one 31-byte line on standard output,
// nothing on standard error, and what is left of "output.txt".
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "WineRun.h"

namespace {

namespace fs = std::filesystem;

const std::string Earlier = "bytes of an earlier run\r\n";

// Every stop before "output.txt" is created leaves an earlier one as it was.
TEST(WindowsFailedRun, StopsBeforeTheOutputLeaveItAlone) {
    const struct {
        const char* what;
        bool ordered;
        std::optional<std::string> input;  // none: no "input.txt"; "": a directory
        int code;
    } cases[] = {
        {"no input.txt (ERROR_FILE_NOT_FOUND)", true, std::nullopt, 2},
        {"input.txt is a directory (ERROR_ACCESS_DENIED)", true, "", 5},
        {"a malformed n", true, "three\r\n", 106},
        {"n above 19", true, "20\r\n", 201},
        {"n above 100", false, "101\r\nnot a number\r\n", 201},
        {"a malformed value", false, "3\r\n1 2x 3\r\n", 106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.input && c.input->empty())
            fs::create_directory(dir.path() / "input.txt");
        else if (c.input)
            dir.Write("input.txt", *c.input);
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
    EXPECT_GT(run.output->size(), 0u);
    EXPECT_EQ(run.output->size() % 128, 0u);
    const std::string expected = OrderedListing(11, run.output->size());
    const auto differ = std::mismatch(run.output->begin(), run.output->end(), expected.begin());
    EXPECT_TRUE(differ.first == run.output->end())
        << "not a prefix of the listing (" << run.output->size()
        << " bytes): first difference at byte " << (differ.first - run.output->begin());
}

TEST(WindowsFailedRun, FileSizeLimit) {
    GTEST_SKIP() << "Windows has no file-size limit; under Wine RLIMIT_FSIZE ends the Wine "
                    "process with SIGXFSZ instead of failing the write";
}

TEST(WindowsFailedRun, ConsoleSignalsOtherThanControlC) {
    GTEST_SKIP() << "Wine gives no console event for SIGTERM, SIGHUP or SIGQUIT, and Ctrl-Break "
                    "and the console's close, logoff and shutdown need a Windows console";
}

}  // namespace
