// The end of a run over the fake platform: the error line, the reported code
// and exit status, the fault table, and what a stop leaves of the files.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ErrorLine.h"
#include "FakePlatform.h"
#include "TextFile.h"

namespace {

using Fake::Event;
using Platform::StopCause;

// Fixture for runs that end inside the test process: a test drives the runtime to its end through
// ExitStatusOf, then judges it by the fake's records and the runtime's own variables.
class ErrorStopTest : public FrameTest {
protected:
    // Copies the log in the order recorded and keeps just the kind of each event, so that tests
    // can count kinds and compare positions. It is a snapshot: take it after the run has ended.
    static std::vector<Event> EventKinds() {
        std::vector<Event> events;
        for (const Fake::EventRecord& record : Fake::Events()) events.push_back(record.event);
        return events;
    }
};

// ---- The line ------------------------------------------------------------------

TEST(ErrorLine, IsThirtyOneBytesWithTheCodeRightAlignedEightHexDigitsAndCrLf) {
    struct Case {
        int32_t code;
        uint32_t location;
        const char* line;
    };
    const Case cases[] = {
        {2, 0x1234ABCD, "Runtime error   2 at 1234ABCD\r\n"},
        {44, 0x00000ABC, "Runtime error  44 at 00000ABC\r\n"},
        {106, 0xFFFFFFFF, "Runtime error 106 at FFFFFFFF\r\n"},
        {0, 0x00000001, "Runtime error   0 at 00000001\r\n"},
        {255, 0x0BEEF000, "Runtime error 255 at 0BEEF000\r\n"},
        {10, 0xFEDCBA98, "Runtime error  10 at FEDCBA98\r\n"},
        {100, 0x10, "Runtime error 100 at 00000010\r\n"},
    };
    for (const Case& c : cases) {
        // The buffer is 9 bytes longer than the line and filled with '#', so a terminating zero or
        // a longer field shows up as a changed byte. The 31 bytes are 14 of text, 3 of code, 4 of
        // " at ", 8 hex digits and 2 for CR LF.
        char line[40];
        std::fill(std::begin(line), std::end(line), '#');
        FormatErrorLine(line, c.code, c.location);
        EXPECT_EQ(std::string(line, 31), c.line);
        EXPECT_EQ(std::string(line + 31, 9), std::string(9, '#')) << "wrote past the 31 bytes";
    }
}

TEST(ErrorLine, ReportedCodeIsTheLowEightBitsButNeverZero) {
    struct Case {
        int32_t pending;
        int32_t reported;
    };
    // 300 is 0x12C, whose low byte 0x2C gives 44. 256 and 512 have a low byte of zero, which would
    // read as success, so they become 255. 257 keeps its low byte 1.
    const Case cases[] = {{2, 2},     {1, 1},     {106, 106}, {255, 255}, {300, 44},
                          {256, 255}, {512, 255}, {257, 1},   {0x7FFFFFFF, 255}};
    for (const Case& c : cases) EXPECT_EQ(ReportedCode(c.pending), c.reported) << "pending " << c.pending;
}

// ---- The check -------------------------------------------------------------------

TEST_F(ErrorStopTest, CheckWithNothingPendingReturnsAndChangesNothing) {
    // Console mode is on so that the empty event log shows that the check itself stayed quiet, not
    // that output was switched off.
    ConsoleMode = true;
    CheckIo();
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(ExitStatus, 0);
    EXPECT_EQ(ErrorLocation, 0u);
    EXPECT_TRUE(Fake::Events().empty());
}

struct StopCase {
    int32_t pending;
    const char* line;
};

// GoogleTest finds this overload by argument type and shows the pending code in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* out) { *out << c.pending; }

class CheckStopTest : public ErrorStopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(CheckStopTest, EndsTheRunWithTheLineAndTheReportedCode) {
    const StopCase& c = GetParam();
    ConsoleMode = true;
    Fake::SetCodeLocation(0x0040BEEF);
    SetPendingIoError(c.pending);
    const int32_t status = ExitStatusOf([] { CheckIo(); });

    EXPECT_EQ(status, ReportedCode(c.pending));
    EXPECT_EQ(Fake::StandardOutput(), std::string(c.line) + "\r\n");
    // One write: a reader through a pipe gets the line whole.
    EXPECT_EQ(Fake::StandardOutputWrites(), 1u);
    EXPECT_EQ(Fake::ErrorLineStatus(), status);
    EXPECT_EQ(ExitStatus, status);
    EXPECT_EQ(PendingIoError, c.pending);
    ASSERT_EQ(Fake::CodeAddresses().size(), 1u);
    EXPECT_NE(Fake::CodeAddresses()[0], nullptr);
    // The line first, then the shutdown; the handler is gone before the exit.
    const std::vector<Event> events = EventKinds();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Event::ExitProcess);
    EXPECT_EQ(std::count(events.begin(), events.end(), Event::RemoveStopHandler), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), Event::FlushAll), 1);
    const auto line = std::find(events.begin(), events.end(), Event::StandardOutput);
    const auto remove = std::find(events.begin(), events.end(), Event::RemoveStopHandler);
    EXPECT_LT(line, remove);
    // A disk file's gathered bytes go before the line, which may wait for
    // ever, once the end is claimed.
    const auto claim = std::find(events.begin(), events.end(), Event::ClaimEnd);
    const auto diskFlush = std::find(events.begin(), events.end(), Event::FlushDiskFile);
    EXPECT_LT(claim, diskFlush);
    EXPECT_LT(diskFlush, line);
    // A second signal may end the process at once only after the line, and
    // with the same status; the last flush comes after that.
    const auto prompt = std::find(events.begin(), events.end(), Event::ArmExitAtOnce);
    const auto flush = std::find(events.begin(), events.end(), Event::FlushAll);
    EXPECT_LT(line, prompt);
    EXPECT_LT(prompt, flush);
    EXPECT_EQ(Fake::ExitAtOnceStatus(), status);
}

INSTANTIATE_TEST_SUITE_P(Codes, CheckStopTest,
                         ::testing::Values(StopCase{2, "Runtime error   2 at 0040BEEF"},
                                           StopCase{44, "Runtime error  44 at 0040BEEF"},
                                           StopCase{106, "Runtime error 106 at 0040BEEF"},
                                           StopCase{300, "Runtime error  44 at 0040BEEF"},
                                           StopCase{256, "Runtime error 255 at 0040BEEF"},
                                           StopCase{36, "Runtime error  36 at 0040BEEF"}),
                         [](const ::testing::TestParamInfo<StopCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them distinct, so pending codes in the list must be
                             // non-negative and must not repeat.
                             std::string name = "Pending";
                             name += std::to_string(param.param.pending);
                             return name;
                         });

TEST_F(ErrorStopTest, WithoutConsoleModeNothingIsWrittenAndTheStatusIsTheCode) {
    ConsoleMode = false;
    SetPendingIoError(106);
    EXPECT_EQ(ExitStatusOf([] { CheckIo(); }), 106);
    EXPECT_EQ(Fake::StandardOutput(), "");
    EXPECT_EQ(Fake::StandardOutputWrites(), 0u);
}

// Kept out of line so that both runs go through one body. Inlined into the two lambdas, each run
// could have its own copy of the code, and differing addresses would no longer show that the two
// checks within one function are told apart.
[[gnu::noinline]] void FailAtOneOfTwoChecks(bool first) {
    if (first) {
        SetPendingIoError(5);
        // The run ends here when first is true, so code 6 is never stored on that path and the
        // status is 5.
        CheckIo();
    }
    SetPendingIoError(6);
    CheckIo();
}

TEST_F(ErrorStopTest, EachCheckReportsItsOwnPoint) {
    EXPECT_EQ(ExitStatusOf([] { FailAtOneOfTwoChecks(true); }), 5);
    ExitStatus = 0;  // a second run
    ErrorLinePassed = false;
    EXPECT_EQ(ExitStatusOf([] { FailAtOneOfTwoChecks(false); }), 6);
    ASSERT_EQ(Fake::CodeAddresses().size(), 2u);
    EXPECT_NE(Fake::CodeAddresses()[0], Fake::CodeAddresses()[1]);
}

TEST_F(ErrorStopTest, TheLineIsWrittenAtMostOnce) {
    ConsoleMode = true;
    SetPendingIoError(2);
    EXPECT_EQ(ExitStatusOf([] { CheckIo(); }), 2);
    // The location is back at zero once the line is out, while ExitStatus stays. That is the state
    // in which a repeated end has a status to exit with but no line to write.
    EXPECT_EQ(ErrorLocation, 0u);
    // Were the end ever run again, it would exit with the same status, silently.
    EXPECT_EQ(ExitStatusOf([] { EndProgram(); }), 2);
    // The size covers both ends together: a second line would make it 62.
    EXPECT_EQ(Fake::StandardOutput().size(), 31u);
}

TEST_F(ErrorStopTest, StopThatTheProgramDecidesOn) {
    ConsoleMode = true;
    Fake::SetCodeLocation(0x1F);
    // The code is passed directly, with no pending code set, yet it takes the same route to the
    // line and the status as a failed check.
    EXPECT_EQ(ExitStatusOf([] { StopHere(201); }), 201);
    EXPECT_EQ(Fake::StandardOutput(), "Runtime error 201 at 0000001F\r\n");
}

TEST_F(ErrorStopTest, PendingCodeIsPerThread) {
    SetPendingIoError(5);
    int32_t seenByNewThread = -1;
    std::thread([&] { seenByNewThread = PendingIoError; }).join();
    EXPECT_EQ(seenByNewThread, 0);

    // Clears this thread's 5, so that the zero expected after the join shows that the other
    // thread's 9 did not cross over. The CheckIo at the end must then return, since it looks at
    // this thread's code.
    PendingIoError = 0;
    std::thread([] {
        SetPendingIoError(7);
        SetPendingIoError(9);  // the last store wins
        EXPECT_EQ(PendingIoError, 9);
    }).join();
    EXPECT_EQ(PendingIoError, 0);
    CheckIo();
}

// ---- The normal end -------------------------------------------------------------

TEST_F(ErrorStopTest, NormalEndWritesNothingAndExitsWithZero) {
    ConsoleMode = true;
    StartProgram();
    EXPECT_EQ(ExitStatusOf([] { EndProgram(); }), 0);
    EXPECT_EQ(Fake::StandardOutput(), "");
    EXPECT_EQ(Fake::InstalledStopHandler().run, nullptr);
    EXPECT_EQ(EventKinds().back(), Event::ExitProcess);
}

// ---- Faults -----------------------------------------------------------------------

TEST(FaultCodes, EveryKindOfFaultHasItsCode) {
    struct Case {
        StopCause kind;
        int32_t code;
    };
    const Case cases[] = {
        {StopCause::IntegerDivideByZero, 200}, {StopCause::FloatDivideByZero, 200},
        {StopCause::BoundTrap, 201},           {StopCause::StackOverflow, 202},
        {StopCause::FloatOverflow, 205},       {StopCause::FloatUnderflow, 206},
        {StopCause::FloatInvalid, 207},        {StopCause::IntegerOverflow, 215},
        {StopCause::AccessViolation, 216},     {StopCause::Interrupt, 217},
        {StopCause::PrivilegedInstruction, 218}, {StopCause::Other, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(FaultCode(c.kind), c.code) << static_cast<int>(c.kind);
}

TEST_F(ErrorStopTest, FaultReachesTheInstalledHandlerAndEndsLikeAFailedCheck) {
    ConsoleMode = true;
    StartProgram();
    const Platform::StopHandler handler = Fake::InstalledStopHandler();
    ASSERT_NE(handler.run, nullptr);
    EXPECT_EQ(ExitStatusOf([&] { handler.run(StopCause::AccessViolation, 0x4A2B); }), 216);
    EXPECT_EQ(Fake::StandardOutput(), "Runtime error 216 at 00004A2B\r\n");
    EXPECT_EQ(Fake::InstalledStopHandler().run, nullptr);

    Fake::Reset();
    ExitStatus = 0;  // a second run
    ErrorLinePassed = false;
    EXPECT_EQ(ExitStatusOf([] { FaultStop(StopCause::StackOverflow, 0x10); }), 202);
    EXPECT_EQ(Fake::StandardOutput(), "Runtime error 202 at 00000010\r\n");
}

// A fault of the end's own path (its stack all but spent, say) comes once
// the first stop has decided the code: the run ends with that code and its
// one line, and the flush still comes. A fault of a good run's end is a
// stop of its own.
TEST_F(ErrorStopTest, FaultDuringTheEndKeepsTheFirstStopsCode) {
    struct Case {
        const char* name;
        int32_t pending;  // 0: the normal end
        Event faultAt;
        int32_t status;
        const char* line;
    };
    const Case cases[] = {
        {"at the disk flush", 28, Event::FlushDiskFile, 28, "Runtime error  28 at 0040BEEF\r\n"},
        {"at the line", 28, Event::StandardOutput, 28, "Runtime error  28 at 0040BEEF\r\n"},
        {"at the flush", 28, Event::FlushAll, 28, "Runtime error  28 at 0040BEEF\r\n"},
        {"good run's flush", 0, Event::FlushAll, 202, "Runtime error 202 at 0000FA17\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ConsoleMode = true;
        Fake::SetCodeLocation(0x0040BEEF);
        StartProgram();
        Fake::FaultAt(c.faultAt, StopCause::StackOverflow);
        const int32_t status = ExitStatusOf([&] {
            if (c.pending == 0) EndProgram();
            SetPendingIoError(c.pending);
            CheckIo();
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(Fake::StandardOutput(), c.line);
        const std::vector<Event> events = EventKinds();
        EXPECT_GE(std::count(events.begin(), events.end(), Event::FlushAll), 1);
        EXPECT_EQ(events.back(), Event::ExitProcess);
    }
}

// A stop request that comes inside a failed check's stop, at its first call
// into the platform, before the check's location is known: the check fixed
// its code before that call, so the request loses and merges with it, and
// the run ends with the check's code and line. So does the program's own
// range stop.
TEST_F(ErrorStopTest, RequestInsideAFailedChecksStopKeepsTheChecksCode) {
    struct Case {
        const char* name;
        void (*stop)();
        int32_t code;
    };
    const Case cases[] = {
        {"failed check", [] {
             SetPendingIoError(106);
             CheckIo();
         }, 106},
        {"range stop", [] { StopHere(201); }, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ConsoleMode = true;
        Fake::SetCodeLocation(0x0040BEEF);
        StartProgram();
        Fake::RequestAt(Event::CodeLocation, StopCause::Interrupt);
        EXPECT_EQ(ExitStatusOf(c.stop), c.code);
        EXPECT_EQ(Fake::LostRequests(), 1u);
        char line[32];
        FormatErrorLine(line, c.code, 0x0040BEEF);
        EXPECT_EQ(Fake::StandardOutput(), std::string(line, 29) + "\r\n");
    }
}

// A fault that cuts a failed check's stop short before it knows where the
// run stopped (the stack spent at the check itself): the check's code
// stands, and the fault lends the line its own location.
TEST_F(ErrorStopTest, FaultBeforeTheChecksLocationKeepsItsCodeAndGivesTheLine) {
    ConsoleMode = true;
    StartProgram();
    Fake::FaultAt(Event::CodeLocation, StopCause::StackOverflow);
    SetPendingIoError(28);
    EXPECT_EQ(ExitStatusOf([] { CheckIo(); }), 28);
    EXPECT_EQ(Fake::StandardOutput(), "Runtime error  28 at 0000FA17\r\n");
}

// ---- What a stop leaves of the files ----------------------------------------------

enum class WayOut { ErrorStop, NormalEnd };

// Serves both the failure messages and the names of the test instances, so the results must stay
// valid as test names.
const char* NameOf(WayOut way) { return way == WayOut::ErrorStop ? "ErrorStop" : "NormalEnd"; }
void PrintTo(WayOut way, std::ostream* out) { *out << NameOf(way); }

class WayOutTest : public ErrorStopTest, public ::testing::WithParamInterface<WayOut> {};

// Neither end drains or closes the program's files: the output keeps only the
// blocks already drained, and the platform is asked only to hand over what it
// had taken.
TEST_P(WayOutTest, LeavesOnlyTheDrainedBlocksAndClosesNothing) {
    static TextFile input;
    static TextFile output;
    input = TextFile{};
    output = TextFile{};
    ConsoleMode = true;
    StartProgram();
    Fake::AddFile("input.txt", "3 1 2");
    BindFileName(input, "input.txt");
    OpenForReading(input);
    EXPECT_EQ(ReadInteger(input), 3);
    BindFileName(output, "output.txt");
    CreateForWriting(output);
    std::string written;
    for (int32_t line = 0; line < 40; ++line) {
        WriteInteger(output, line * 1000);
        WriteCharacter(output, ' ');
        EndWriteStatement(output);
        WriteLineEnd(output);
        written += std::to_string(line * 1000) + " \r\n";
    }
    CheckIo();
    ASSERT_EQ(written.size(), 2 * 128 + output.position);
    ASSERT_GT(output.position, 0u);

    const size_t mark = Fake::Events().size();
    int32_t status;
    if (GetParam() == WayOut::ErrorStop) {
        SetPendingIoError(28);
        status = ExitStatusOf([] { CheckIo(); });
        EXPECT_EQ(status, 28);
    } else {
        status = ExitStatusOf([] { EndProgram(); });
        EXPECT_EQ(status, 0);
    }
    for (size_t i = mark; i < Fake::Events().size(); ++i) {
        const Event event = Fake::Events()[i].event;
        EXPECT_NE(event, Event::HandOver);
        EXPECT_NE(event, Event::FlushFile);
        EXPECT_NE(event, Event::Release);
    }
    const std::vector<Event> events = EventKinds();
    EXPECT_EQ(std::count(events.begin(), events.end(), Event::FlushAll), 1);
    EXPECT_EQ(Fake::FileContents("output.txt"), written.substr(0, 256));
    EXPECT_EQ(output.mode, FileMode::Writing);
    EXPECT_EQ(input.mode, FileMode::Reading);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, WayOutTest, ::testing::Values(WayOut::ErrorStop, WayOut::NormalEnd),
                         [](const ::testing::TestParamInfo<WayOut>& param) {
                             return std::string(NameOf(param.param));
                         });

}  // namespace
