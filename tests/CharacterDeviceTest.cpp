// Both programs with "output.txt" a link to a terminal, a character device:
// they take the plain form there, one statement per number, each drained at
// once, and the terminal receives the very bytes a disk file gets.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ProgramRun.h"

namespace fs = std::filesystem;

namespace {

// A pseudo-terminal in raw mode, so that the line discipline passes bytes
// through unchanged.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        // Held open, so that the terminal outlives the program's close.
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0) return;
        ::cfmakeraw(&mode);
        ::tcsetattr(slave_, TCSANOW, &mode);
    }
    ~Terminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool ok() const { return slave_ >= 0; }
    const std::string& name() const { return name_; }

    // Reads what arrives until `bytes` bytes came or nothing more comes.
    std::string Read(size_t bytes) const {
        std::string received;
        char chunk[4096];
        while (received.size() < bytes) {
            pollfd ready{master_, POLLIN, 0};
            if (::poll(&ready, 1, 2000) <= 0) break;
            const ssize_t got = ::read(master_, chunk, sizeof chunk);
            if (got <= 0) break;
            received.append(chunk, static_cast<size_t>(got));
        }
        return received;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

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
