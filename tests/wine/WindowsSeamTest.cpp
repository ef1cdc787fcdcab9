// Quorvane2 on Windows when a system call fails, as Wine cannot make it
// fail: each file error a user of Windows can meet, through the layer's
// table of system calls (the seam probe), with the exit code, the error
// line and the bytes left in output.txt.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "CaseName.h"
#include "ProgramRun.h"
#include "WineRun.h"

namespace {

struct SeamCase {
    const char* name;
    // The probe's arguments: which call fails, with which error number.
    const char* step;
    int error;
    int code;  // the exit code and the error line's
    // What output.txt holds afterwards: "earlier" is the file the run found.
    std::optional<std::string> output;
};

const std::string Listing = "1 2 3 \r\n1 3 2 \r\n2 1 3 \r\n2 3 1 \r\n3 1 2 \r\n3 2 1 \r\n6\r\n";
const std::string Earlier = "earlier\r\n";

const SeamCase SeamCases[] = {
    {"InputMissing", "open", 2, 2, Earlier},
    {"InputFolderMissing", "open", 3, 3, Earlier},
    {"InputDenied", "open", 5, 5, Earlier},
    {"InputWrittenByAnotherProcess", "open", 32, 32, Earlier},
    {"InputUnreadable", "read", 5, 5, Earlier},
    // Only a closed pipe ends the input; ERROR_HANDLE_EOF is a failure.
    {"InputAtTheEndOfAFile", "read", 38, 38, Earlier},
    // Denied, hidden, system, or a directory.
    {"OutputDenied", "create", 5, 5, Earlier},
    {"OutputHeldByAnotherProcess", "create", 32, 32, Earlier},
    {"NoRoomForTheOutputsEntry", "create", 112, 112, Earlier},
    // Created and emptied, then released unwritten.
    {"OutputsKindCannotBeTold", "kind", 6, 105, ""},
    {"DiskFullInTheFirstWrite", "write", 112, 112, Listing.substr(0, 20)},
    {"CloseFails", "close", 112, 112, Listing},
    // Reported as 255, never as 0.
    {"CodeWhoseLowByteIsZero", "write", 1280, 255, Listing.substr(0, 20)},
};

class WindowsSeam : public ::testing::TestWithParam<SeamCase> {};

TEST_P(WindowsSeam, FailedCallEndsWithItsCodeLineAndBytes) {
    const SeamCase& c = GetParam();
    TempDir dir;
    dir.Write("input.txt", "3\r\n");
    dir.Write("output.txt", Earlier);
    const RunResult run = RunExe(FromEnvironment("SEAM_PROBE_EXE"), dir.path(), {c.step, std::to_string(c.error)});
    EXPECT_EQ(run.exitCode, c.code);
    char line[16];
    std::snprintf(line, sizeof line, "%3d at ", c.code);
    ASSERT_EQ(run.out.size(), 31u) << run.out;
    EXPECT_EQ(run.out.substr(0, 21), "Runtime error " + std::string(line));
    EXPECT_EQ(run.out.substr(29), "\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(Errors, WindowsSeam, ::testing::ValuesIn(SeamCases), CaseName());

}  // namespace
