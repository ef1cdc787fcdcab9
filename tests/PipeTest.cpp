// "output.txt" or "input.txt" a FIFO, for Quorvane2: the output pipe is
// raised to the largest the system grants and the input pipe left as it is,
// and a reader of "output.txt" that goes away stops the run with 32.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "ProgramRun.h"
#include "StalledPipe.h"
#include "Watchdog.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = QUORVANE2_PATH;

// What a raised pipe holds: 1 MiB, or less where the system's limit is
// lower for a process without the privilege to pass it.
int RaisedCapacity() {
    constexpr int Wanted = 1 << 20;
    if (::geteuid() == 0) return Wanted;
    int limit = Wanted;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> limit;
    return std::min(limit, Wanted);
}

// What a pipe holds when nobody asks for more.
int DefaultCapacity() {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    ::close(ends[0]);
    ::close(ends[1]);
    return capacity;
}

// "output.txt" a FIFO: the run raises its pipe, as its reader sees, and the
// reader gets the listing whole. "input.txt" a FIFO too: that pipe is read
// as it is. The test holds both pipes, so that neither open waits.
TEST(Pipe, OutputPipeIsRaisedAndInputPipeLeftAlone) {
    TempDir dir;
    StalledPipe output(dir.path() / "output.txt");
    const fs::path input = dir.path() / "input.txt";
    ASSERT_EQ(::mkfifo(input.c_str(), 0666), 0);
    const int inputEnds = ::open(input.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(inputEnds, 0);
    // 0x1A ends the input, so the run never waits for more.
    ASSERT_EQ(::write(inputEnds, "3\x1a", 2), 2);
    const int before = output.capacity();
    const RunResult run = RunProgram(Program, dir.path());
    EXPECT_TRUE(IsCleanRun(run));
    EXPECT_EQ(before, DefaultCapacity());
    EXPECT_EQ(output.capacity(), RaisedCapacity());
    EXPECT_EQ(::fcntl(inputEnds, F_GETPIPE_SZ), DefaultCapacity());
    EXPECT_EQ(output.ReadToEnd(), OrderedListing(3));
    ::close(inputEnds);
}

// The reader of "output.txt" goes away while the run waits on the full
// pipe, at once or after reading part of it: the write fails with EPIPE,
// and the run ends in an error stop with 32. What it read is the start of
// the listing.
TEST(Pipe, ReaderThatGoesAwayStopsTheRunWithThirtyTwo) {
    for (const size_t read : {size_t{0}, size_t{3} << 20}) {
        SCOPED_TRACE(testing::Message() << "read " << read << " bytes");
        TempDir dir;
        dir.Write("input.txt", "11\r\n");
        StalledPipe pipe(dir.path() / "output.txt");
        ChildProcess child(Program, dir.path());
        ASSERT_TRUE(pipe.WaitUntilFull(0, 5));
        const std::string received = pipe.Read(read);
        pipe.Close();
        Watchdog watchdog(child.pid(), std::chrono::seconds(10));
        const RunResult run = child.Wait();
        EXPECT_FALSE(watchdog.fired()) << "the run did not see its reader go";
        EXPECT_TRUE(IsStop(run, 32));
        EXPECT_EQ(received.size(), read);
        EXPECT_TRUE(received == OrderedListing(11, read)) << "not the start of the listing";
    }
}

}  // namespace
