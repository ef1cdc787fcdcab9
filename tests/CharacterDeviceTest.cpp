// Both programs with "output.txt" a link to a terminal, a character device:
// they take the plain form there, one statement per number, each drained at
// once, and the terminal receives the very bytes a disk file gets.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ProgramRun.h"
#include "Terminal.h"

namespace fs = std::filesystem;

namespace {

struct DeviceCase {
    const char* name;
    std::string program;
    std::string input;
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class CharacterDevice : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(CharacterDevice, GetsTheBytesOfADiskFile) {
    const DeviceCase& c = GetParam();
    const RunResult disk = RunWithInput(c.program, c.input);
    ASSERT_TRUE(IsCleanRun(disk));
    ASSERT_TRUE(disk.output.has_value());

    Terminal terminal;
    if (!terminal.ok()) GTEST_SKIP() << "no pseudo-terminal";
    TempDir dir;
    dir.Write("input.txt", c.input);
    fs::create_symlink(terminal.name(), dir.path() / "output.txt");
    ChildProcess child(c.program, dir.path());
    // The terminal holds little; read while the program writes.
    const std::string received = terminal.Read(disk.output->size());
    const RunResult run = child.Wait();
    EXPECT_TRUE(IsCleanRun(run));
    EXPECT_EQ(received, *disk.output);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CharacterDevice,
    ::testing::Values(DeviceCase{"Ordered", QUORVANE2_PATH, "6\r\n"},
                      DeviceCase{"Swap", QUORVANE_PATH, "5\r\n-2147483648 7 7 1000 -3\r\n"}),
    CaseName());

}  // namespace
