// A scripted stand-in for the platform layer, so that the frame can be tested
// without the operating system: files live in memory, every call that would
// reach the system is logged, and the N-th call of an operation can be made to
// fail with a chosen error number. ExitProcess throws Fake::ProcessExit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform.h"
#include "ProgramFrame.h"
#include "TextFile.h"

namespace Fake {

// The operations whose N-th call a test can make fail.
enum class Call : uint8_t { OpenForReading, OpenForWriting, Read, HandOver, FlushFile, Release, GatherSpace };

// Every platform call, in the order the frame made them.
enum class Event : uint8_t {
    OpenForReading,
    OpenForWriting,
    Read,
    HandOver,
    GatherSpace,
    HandOverInPlace,
    FlushFile,
    Release,
    StandardOutput,
    InstallStopHandler,
    RemoveStopHandler,
    CodeLocation,
    ClaimEnd,
    FlushDiskFile,
    ArmExitAtOnce,
    FlushAll,
    ExitProcess,
};

struct EventRecord {
    Event event;
    Platform::Handle handle;  // -1 where the call has none
};

// A HandOver call, or bytes handed over with HandOverInPlace (mode Gathered).
struct HandOverRecord {
    Platform::Handle handle;
    std::string bytes;
    Platform::WriteMode mode;
    int32_t result;
};

struct ReadRecord {
    Platform::Handle handle;
    uint32_t capacity;
    uint32_t delivered;
    int32_t result;
};

// Thrown by Platform::ExitProcess: the run has ended with `status`.
struct ProcessExit {
    int32_t status;
};

// Forgets every file, log, scripted failure and setting.
void Reset();

// A file that exists before the run. Opening it for writing empties it and
// gives its kind.
void AddFile(const std::string& name, const std::string& contents,
             Platform::FileKind kind = Platform::FileKind::DiskOrPipe);
bool FileExists(const std::string& name);
// What reached the file: its contents when added, or, once opened for
// writing, the bytes of every successful Write since.
std::string FileContents(const std::string& name);
// Bytes handed out by reads of the file's latest open for reading.
uint32_t ReadOffset(const std::string& name);
// The handle that the latest successful open of `name` gave, or -1.
Platform::Handle HandleOf(const std::string& name);

// The `nth` call (from 1, counted since Reset) of `call` fails with `error`.
// GatherSpace counts only the calls that must flush the buffer first.
void FailCall(Call call, uint32_t nth, int32_t error);
// The most bytes one read delivers, as a pipe or a slow device would; 0 (the
// default) delivers as many as asked and left.
void SetReadChunk(uint32_t bytes);
// The free space GatherSpace can give at most (4096 bytes by default).
void SetGatherCapacity(uint32_t bytes);
// The next call of `event` (StandardOutput: the error line's write;
// FlushDiskFile; FlushAll) is cut short by a fault before it does anything:
// the installed stop handler decides and runs with `cause`, as a fault of
// the end's own path reaches it.
void FaultAt(Event event, Platform::StopCause cause);
// The next call of `event` meets a stop request from outside with `cause`:
// the installed handler decides, as the layer's signal handler does, and
// runs the stop only if the request won; one that lost merges with the
// stop under way, counted by LostRequests.
void RequestAt(Event event, Platform::StopCause cause);
uint32_t LostRequests();
// The value CodeLocation gives for any address.
void SetCodeLocation(uint32_t location);

uint32_t CallCount(Call call);
const std::vector<EventRecord>& Events();
const std::vector<HandOverRecord>& HandOvers();
const std::vector<ReadRecord>& Reads();
// Handles given to FlushFile and to Release, in order.
std::vector<Platform::Handle> Flushes();
std::vector<Platform::Handle> Releases();
const std::string& StandardOutput();
uint32_t StandardOutputWrites();
// The status WriteErrorLine was given last, or -1.
int32_t ErrorLineStatus();
// The handler the frame installed, or one of null functions.
Platform::StopHandler InstalledStopHandler();
// The status ArmExitAtOnce was given last, or -1.
int32_t ExitAtOnceStatus();
// Addresses handed to CodeLocation, in order.
const std::vector<const void*>& CodeAddresses();
// Calls a real system would refuse: a read of a handle not open for reading,
// a write of one not open for writing, a release of a handle not open.
const std::vector<std::string>& Misuses();

}  // namespace Fake

// Each test starts from a fresh fake and the frame's load-time state, and ends
// with no misuse of the platform seen.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake::Reset();
        PendingIoError = 0;
        ExitStatus = 0;
        ErrorLocation = 0;
        ErrorLinePassed = false;
        ConsoleMode = false;
    }
    void TearDown() override {
        for (const std::string& misuse : Fake::Misuses()) ADD_FAILURE() << "platform misuse: " << misuse;
    }
};

// A frame test with one text file variable, and a way to open it on an
// "input.txt" of given contents.
class TextFileFixture : public FrameTest {
protected:
    void OpenInput(const std::string& contents) {
        Fake::AddFile("input.txt", contents);
        BindFileName(file, "input.txt");
        OpenForReading(file);
        ASSERT_EQ(PendingIoError, 0);
        ASSERT_EQ(file.mode, FileMode::Reading);
    }

    TextFile file{};
};

// Runs `body`, which must end the run, and gives the exit status; -1 (and a
// failure) when it returns instead.
template <typename Body>
int32_t ExitStatusOf(Body&& body) {
    try {
        body();
    } catch (const Fake::ProcessExit& exit) {
        return exit.status;
    }
    ADD_FAILURE() << "the run did not end";
    return -1;
}
