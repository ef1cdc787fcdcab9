// The text file variable over the fake platform: its states, the codes its
// operations leave, and exactly when written bytes go to the system.
#include <cerrno>
#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "CaseName.h"
#include "FakePlatform.h"
#include "TextFile.h"

namespace {

using Fake::Event;
using Platform::FileKind;
using Platform::WriteMode;

// Shared base of the tests below. It drives the inherited `file` through open, write and close
// calls, then checks three things: the variable's own fields, the code in PendingIoError, and what
// the fake platform recorded. PendingIoError keeps its code until something overwrites it, so a
// test that expects a second code, or none, sets it to 0 first.
class TextFileTest : public TextFileFixture {
protected:
    // Creates "output.txt", which held some old bytes, as a file of `kind`.
    void OpenOutput(FileKind kind = FileKind::DiskOrPipe) {
        // The old contents are there so that a create that failed to empty the file would show up
        // in the later comparisons of its whole contents.
        Fake::AddFile("output.txt", "old contents", kind);
        BindFileName(file, "output.txt");
        CreateForWriting(file);
        // A failed ASSERT in a helper returns from the helper alone; the calling test would still
        // run on with a file that is not open.
        ASSERT_EQ(PendingIoError, 0);
        ASSERT_EQ(file.mode, FileMode::Writing);
    }

    // Sends the text byte by byte and does not end the statement, so even on a character device
    // these bytes wait until the buffer overflows, a statement ends or the file is closed.
    void WriteText(const std::string& text) {
        for (const char c : text) WriteCharacter(file, static_cast<uint8_t>(c));
    }

    // The events from `from` on, without their handles.
    static std::vector<Event> EventsFrom(size_t from) {
        // Tests note Fake::Events().size() as a mark before a step and pass it here, so the
        // comparison covers that step and not the setup before it.
        std::vector<Event> events;
        for (size_t i = from; i < Fake::Events().size(); ++i) events.push_back(Fake::Events()[i].event);
        return events;
    }

    // One string per hand-over, in order, so a comparison checks where the output was split as
    // well as its bytes. A hand-over made to fail is recorded too, although its bytes never reach
    // the file's contents.
    static std::vector<std::string> WrittenRuns() {
        std::vector<std::string> runs;
        for (const Fake::HandOverRecord& write : Fake::HandOvers()) runs.push_back(write.bytes);
        return runs;
    }
};

// ---- States -------------------------------------------------------------------

TEST_F(TextFileTest, BindingFromAnyStateLeavesItClosedAndAbandonsTheHandle) {
    BindFileName(file, "input.txt");
    EXPECT_EQ(file.mode, FileMode::Closed);
    EXPECT_STREQ(file.name, "input.txt");
    BindFileName(file, "other.txt");
    EXPECT_EQ(file.mode, FileMode::Closed);
    EXPECT_STREQ(file.name, "other.txt");

    OpenInput("1 2");
    EXPECT_EQ(ReadInteger(file), 1);
    // Taken while the variable is open for reading. Both rebinds below fall after it, so a release
    // or a hand-over by either would appear beside the one expected open.
    const size_t mark = Fake::Events().size();
    BindFileName(file, "input.txt");
    EXPECT_EQ(file.mode, FileMode::Closed);
    // Position and limit go back to 0, so the unread rest of "1 2" cannot be taken for data of the
    // next file.
    EXPECT_EQ(file.position, 0u);
    EXPECT_EQ(file.limit, 0u);

    OpenOutput();
    WriteText("waiting");
    BindFileName(file, "output.txt");
    EXPECT_EQ(file.mode, FileMode::Closed);
    EXPECT_EQ(file.position, 0u);
    // Binding an open variable neither writes its waiting bytes nor closes it.
    EXPECT_EQ(EventsFrom(mark), (std::vector<Event>{Event::OpenForWriting}));
    EXPECT_EQ(PendingIoError, 0);
}

TEST_F(TextFileTest, OpeningANeverBoundVariableStores102AndChangesNothing) {
    // Both open functions have the same signature, so one loop can run the same checks on each,
    // with a fresh variable every time.
    for (const auto open : {&OpenForReading, &CreateForWriting}) {
        PendingIoError = 0;
        TextFile fresh{};
        open(fresh);
        EXPECT_EQ(PendingIoError, 102);
        const TextFile zero{};
        // Compares the whole object with a zeroed one, so a change to a field that has no check of
        // its own is caught as well.
        EXPECT_EQ(std::memcmp(&fresh, &zero, sizeof fresh), 0);
    }
    EXPECT_TRUE(Fake::Events().empty());
}

TEST_F(TextFileTest, FailedOpensLeaveTheVariableClosed) {
    BindFileName(file, "input.txt");
    OpenForReading(file);  // no such file
    EXPECT_EQ(PendingIoError, ENOENT);
    EXPECT_EQ(file.mode, FileMode::Closed);

    Fake::AddFile("input.txt", "5");
    // The number counts calls of that kind since the test began. The open that ended in ENOENT was
    // the first, so the next one is the second.
    Fake::FailCall(Fake::Call::OpenForReading, 2, EWOULDBLOCK);
    PendingIoError = 0;
    OpenForReading(file);
    EXPECT_EQ(PendingIoError, EWOULDBLOCK);
    EXPECT_EQ(file.mode, FileMode::Closed);

    Fake::FailCall(Fake::Call::OpenForWriting, 1, EACCES);
    PendingIoError = 0;
    BindFileName(file, "output.txt");
    CreateForWriting(file);
    EXPECT_EQ(PendingIoError, EACCES);
    EXPECT_EQ(file.mode, FileMode::Closed);

    // A failed open spoils nothing for the next one.
    PendingIoError = 0;
    // The failure was set for call 1 alone, so this second call goes through. The name is still
    // bound from before, and no new BindFileName is needed.
    CreateForWriting(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(file.mode, FileMode::Writing);
}

TEST_F(TextFileTest, KindThatCannotBeToldStores105AndReleasesTheHandle) {
    Fake::AddFile("output.txt", "", FileKind::Unknown);
    BindFileName(file, "output.txt");
    CreateForWriting(file);
    EXPECT_EQ(PendingIoError, 105);
    EXPECT_EQ(file.mode, FileMode::Closed);
    // The open itself succeeded and the failure came afterwards, when the kind was asked. The
    // handle must therefore be given back, or it would leak with the variable already marked
    // closed.
    EXPECT_EQ(Fake::Releases(), (std::vector<Platform::Handle>{Fake::HandleOf("output.txt")}));
}

TEST_F(TextFileTest, CharacterDeviceIsToldFromADiskFile) {
    OpenOutput(FileKind::CharacterDevice);
    EXPECT_TRUE(file.isCharDevice);
    // Reopening clears the flag before the kind is asked anew.
    Fake::AddFile("output.txt", "");
    // There is no CloseTextFile before this: creating over an open variable closes it first.
    CreateForWriting(file);
    EXPECT_FALSE(file.isCharDevice);
}

TEST_F(TextFileTest, ReopeningClosesFirst) {
    OpenOutput();
    WriteText("5");
    Fake::AddFile("input.txt", "7");
    BindFileName(file, "input.txt");  // abandons "5" unwritten
    OpenForReading(file);
    // Saved now because the next open puts another handle into the variable, and the test must
    // show that this one was released.
    const Platform::Handle reading = file.handle;
    EXPECT_EQ(ReadInteger(file), 7);

    const size_t mark = Fake::Events().size();
    CreateForWriting(file);  // same name: "input.txt"
    // Closing a variable that was reading involves no hand-over and no flush, just the release.
    EXPECT_EQ(EventsFrom(mark), (std::vector<Event>{Event::Release, Event::OpenForWriting}));
    EXPECT_EQ(Fake::Releases(), (std::vector<Platform::Handle>{reading}));
    EXPECT_EQ(file.mode, FileMode::Writing);

    // These two bytes still wait in the buffer. If the open below did not drain them before
    // opening, ReadInteger would find an empty file instead of 9.
    WriteText("9 ");
    const size_t second = Fake::Events().size();
    OpenForReading(file);
    // The close drains, hands over and releases before the new open.
    EXPECT_EQ(EventsFrom(second), (std::vector<Event>{Event::HandOver, Event::FlushFile, Event::Release,
                                                      Event::OpenForReading}));
    EXPECT_EQ(Fake::FileContents("input.txt"), "9 ");
    EXPECT_EQ(ReadInteger(file), 9);
    EXPECT_EQ(PendingIoError, 0);
}

TEST_F(TextFileTest, CodeOfTheCloseInsideAnOpenStaysPendingAndTheOpenGoesOn) {
    OpenOutput();
    WriteText("12");
    // The two bytes are too few to have gone out before, so the first hand-over is the one made by
    // the close inside OpenForReading.
    Fake::FailCall(Fake::Call::HandOver, 1, ENOSPC);
    OpenForReading(file);  // "output.txt" holds nothing now
    EXPECT_EQ(PendingIoError, ENOSPC);
    EXPECT_EQ(file.mode, FileMode::Reading);
    // The create emptied the file and "12" was lost with the failed drain, so the read meets the
    // end of the file at once and yields 0.
    EXPECT_EQ(ReadInteger(file), 0);
}

TEST_F(TextFileTest, ClosingAReadingVariableReleasesIt) {
    OpenInput("1");
    const Platform::Handle handle = file.handle;
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(file.mode, FileMode::Closed);
    EXPECT_EQ(Fake::Releases(), (std::vector<Platform::Handle>{handle}));
    // Hand-overs and flushes belong to closing a written file; a reading close must cause neither.
    EXPECT_TRUE(Fake::HandOvers().empty());
    EXPECT_TRUE(Fake::Flushes().empty());
}

// A close that fails at one of its three steps: the last drain of the
// buffer, the flush of what the platform gathered, the release of the
// handle. Each stores its code. One that fails before the release keeps
// the file open and its buffer empty, so that a second close writes no
// byte again and closes; a failed release closes all the same.
struct CloseFailureCase {
    const char* name;
    Fake::Call call;
    int32_t error;
    FileMode mode;         // after the failed close
    std::string contents;  // what reached the file by then
};

void PrintTo(const CloseFailureCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds the parameter to the existing fixture, so the plain TEST_F cases can go
// on using TextFileTest without one.
class CloseFailureTest : public TextFileTest, public ::testing::WithParamInterface<CloseFailureCase> {};

TEST_P(CloseFailureTest, StoresItsCodeAndLosesOrRepeatsNoByte) {
    const CloseFailureCase& c = GetParam();
    OpenOutput();
    WriteText("1 2 3\r\n");
    // The text is 7 bytes, far below the 128 of the buffer, so nothing has gone out yet and call 1
    // of each kind happens inside the close.
    Fake::FailCall(c.call, 1, c.error);
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, c.error);
    EXPECT_EQ(file.mode, c.mode);
    // The fake records a release even when it is made to fail, so the Release row counts one and
    // the two rows that stop earlier count none.
    EXPECT_EQ(Fake::Releases().size(), c.mode == FileMode::Closed ? 1u : 0u);
    EXPECT_EQ(Fake::FileContents("output.txt"), c.contents);
    // The Release row ends here: its variable is already closed, and another close would store
    // 103.
    if (c.mode == FileMode::Closed) return;

    PendingIoError = 0;
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(file.mode, FileMode::Closed);
    EXPECT_EQ(Fake::Releases().size(), 1u);
    // The contents are the same as after the failed close, which shows that the retry neither
    // wrote the bytes twice nor brought back the lost ones.
    EXPECT_EQ(Fake::FileContents("output.txt"), c.contents);
}

INSTANTIATE_TEST_SUITE_P(
    Close, CloseFailureTest,
    ::testing::Values(
        // The waiting bytes are lost with the failed drain.
        CloseFailureCase{"LastDrain", Fake::Call::HandOver, EIO, FileMode::Writing, ""},
        CloseFailureCase{"Flush", Fake::Call::FlushFile, EFBIG, FileMode::Writing, "1 2 3\r\n"},
        CloseFailureCase{"Release", Fake::Call::Release, EIO, FileMode::Closed, "1 2 3\r\n"}),
    CaseName());

TEST_F(TextFileTest, ClosingAVariableThatIsNotOpenStores103AndChangesNothing) {
    TextFile never{};
    CloseTextFile(never);
    EXPECT_EQ(PendingIoError, 103);
    EXPECT_EQ(never.mode, FileMode::NeverBound);

    PendingIoError = 0;
    OpenInput("1");
    CloseTextFile(file);
    // The copy is taken after the first, successful close, so it holds the closed state that the
    // second close must leave byte for byte.
    unsigned char before[sizeof file];
    std::memcpy(before, &file, sizeof file);
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 103);
    EXPECT_EQ(std::memcmp(&file, before, sizeof file), 0);
    // Still one release: the second close did not hand the old handle to the platform again, where
    // it might by then belong to another file.
    EXPECT_EQ(Fake::Releases().size(), 1u);
}

TEST_F(TextFileTest, NameOfMoreThan259BytesIsRefusedAtTheOpen) {
    // 259 bytes is the longest name accepted and 260 the shortest refused, so the two halves of
    // this test pin the limit from both sides.
    const std::string longest(259, 'n');
    Fake::AddFile(longest, "8");
    BindFileName(file, longest.c_str());
    OpenForReading(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(ReadInteger(file), 8);

    const std::string tooLong(260, 'n');
    Fake::AddFile(tooLong, "8");
    for (const auto open : {&OpenForReading, &CreateForWriting}) {
        PendingIoError = 0;
        BindFileName(file, tooLong.c_str());
        // Binding the long name stores no code that this test looks at; the refusal comes from the
        // open, before any call reaches the platform.
        const size_t mark = Fake::Events().size();
        open(file);
        EXPECT_EQ(PendingIoError, Platform::NameTooLongError());
        EXPECT_EQ(file.mode, FileMode::Closed);
        EXPECT_EQ(Fake::Events().size(), mark) << "the name was not cut and handed on";
    }
    // The contents are intact, so the refused CreateForWriting did not empty the file.
    EXPECT_EQ(Fake::FileContents(tooLong), "8");
}

// ---- Codes of the wrong mode, and which code a statement leaves ---------------

TEST_F(TextFileTest, ReadingAVariableNotOpenForReadingStores104) {
    TextFile never{};
    EXPECT_EQ(ReadInteger(never), 0);
    EXPECT_EQ(PendingIoError, 104);

    PendingIoError = 0;
    BindFileName(file, "input.txt");
    SkipToNextLine(file);
    EXPECT_EQ(PendingIoError, 104);

    PendingIoError = 0;
    OpenOutput();
    // Leaves two bytes in the buffer, which a reader that ignored the mode could take for input or
    // throw away.
    WriteText("ab");
    EXPECT_EQ(ReadInteger(file), 0);
    EXPECT_EQ(PendingIoError, 104);
    PendingIoError = 0;
    SkipToNextLine(file);
    EXPECT_EQ(PendingIoError, 104);
    // The waiting bytes are untouched.
    CloseTextFile(file);
    EXPECT_EQ(Fake::FileContents("output.txt"), "ab");
    // The mode is checked before any input is fetched, so none of the refused calls asked the
    // platform for data.
    EXPECT_TRUE(Fake::Reads().empty());
}

TEST_F(TextFileTest, WritingAVariableOpenForReadingStores105AndLeavesTheReading) {
    OpenInput("1 2");
    EXPECT_EQ(ReadInteger(file), 1);
    WriteInteger(file, 7);
    EXPECT_EQ(PendingIoError, 105);
    PendingIoError = 0;
    WriteCharacter(file, 'x');
    EXPECT_EQ(PendingIoError, 105);
    PendingIoError = 0;
    WriteLineEnd(file);
    EXPECT_EQ(PendingIoError, 105);
    PendingIoError = 0;
    // Ending a statement stores nothing while the variable is open for reading. The 105 comes from
    // the writes, and 103 is kept for a variable that is not open.
    EndWriteStatement(file);
    EXPECT_EQ(PendingIoError, 0);
    // Reading goes on at the 2, so the refused writes did not move the position, a field that
    // reading and writing share.
    EXPECT_EQ(ReadInteger(file), 2);
    EXPECT_TRUE(Fake::HandOvers().empty());
}

// How the tested statement ends. LineEndAlone calls WriteLineEnd with no number or blank before
// it, so the code can come from that call alone.
enum class StatementEnd { EndWriteStatement, WriteLineEnd, LineEndAlone };

struct StatementCase {
    const char* name;
    FileMode mode;
    StatementEnd end;
    int32_t code;
};

void PrintTo(const StatementCase& c, std::ostream* out) { *out << c.name; }

class WriteStatementTest : public TextFileTest, public ::testing::WithParamInterface<StatementCase> {};

// The last failure of a statement is the one its check sees: the statement end
// stores 103 over the writes' 105 where the variable is not open at all.
TEST_P(WriteStatementTest, LeavesTheCodeOfItsLastFailure) {
    const StatementCase& c = GetParam();
    // NeverBound needs no setup, because the fixture's variable starts in that state. Closed is
    // reached by binding a name without opening it.
    if (c.mode == FileMode::Closed) BindFileName(file, "output.txt");
    if (c.mode == FileMode::Reading) OpenInput("1");
    if (c.end != StatementEnd::LineEndAlone) {
        WriteInteger(file, 5);
        WriteCharacter(file, ' ');
    }
    if (c.end == StatementEnd::EndWriteStatement)
        EndWriteStatement(file);
    else
        WriteLineEnd(file);
    EXPECT_EQ(PendingIoError, c.code);
    EXPECT_EQ(file.mode, c.mode);
}

// The six rows where the variable is not open end in 103, whatever was written before. The three
// Reading rows end in 105: from the number and the blank where EndWriteStatement follows, and from
// WriteLineEnd itself where it stands alone.
INSTANTIATE_TEST_SUITE_P(
    Modes, WriteStatementTest,
    ::testing::Values(
        StatementCase{"NeverBoundEndWriteStatement", FileMode::NeverBound, StatementEnd::EndWriteStatement, 103},
        StatementCase{"NeverBoundWriteLineEnd", FileMode::NeverBound, StatementEnd::WriteLineEnd, 103},
        StatementCase{"NeverBoundLineEndAlone", FileMode::NeverBound, StatementEnd::LineEndAlone, 103},
        StatementCase{"ClosedEndWriteStatement", FileMode::Closed, StatementEnd::EndWriteStatement, 103},
        StatementCase{"ClosedWriteLineEnd", FileMode::Closed, StatementEnd::WriteLineEnd, 103},
        StatementCase{"ClosedLineEndAlone", FileMode::Closed, StatementEnd::LineEndAlone, 103},
        StatementCase{"ReadingEndWriteStatement", FileMode::Reading, StatementEnd::EndWriteStatement, 105},
        StatementCase{"ReadingWriteLineEnd", FileMode::Reading, StatementEnd::WriteLineEnd, 105},
        StatementCase{"ReadingLineEndAlone", FileMode::Reading, StatementEnd::LineEndAlone, 105}),
    [](const ::testing::TestParamInfo<StatementCase>& param) { return std::string(param.param.name); });

TEST_F(TextFileTest, SkipAfter106InTheSameStatementStillDropsTheLine) {
    // "12a" is one bad token and gives 0 with code 106. The skip must still drop " 5" although
    // that code is pending, otherwise the next read would yield 5 instead of 7.
    OpenInput("12a 5\r\n7");
    EXPECT_EQ(ReadInteger(file), 0);
    SkipToNextLine(file);
    EXPECT_EQ(PendingIoError, 106);
    PendingIoError = 0;
    EXPECT_EQ(ReadInteger(file), 7);
    EXPECT_EQ(PendingIoError, 0);
}

// ---- What is written, and when it goes out -------------------------------------

TEST_F(TextFileTest, NumbersBlankAndLineEndAreTheseBytes) {
    OpenOutput();
    WriteInteger(file, -5);
    WriteCharacter(file, ' ');
    WriteLineEnd(file);
    WriteInteger(file, 0);
    EndWriteStatement(file);
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 0);
    // In order: minus, 5, blank, carriage return, line feed, 0. Spelled as bytes so that the
    // two-byte line end is checked on every platform.
    EXPECT_EQ(Fake::FileContents("output.txt"), "\x2D\x35\x20\x0D\x0A\x30");
}

TEST_F(TextFileTest, NumbersAreWrittenInTheirShortestDecimalForm) {
    struct Case {
        int32_t value;
        const char* text;
    };
    // The values sit at the changes of length (9 and 10, 99 and 100, 999 and 1000) and at the ends
    // of the range. INT32_MIN is the hard one, since its magnitude does not fit in int32_t and a
    // plain negation would overflow.
    const Case cases[] = {
        {0, "0"},          {7, "7"},           {-7, "-7"},       {9, "9"},
        {10, "10"},        {99, "99"},         {100, "100"},     {-100, "-100"},
        {101, "101"},      {999, "999"},       {1000, "1000"},   {12345, "12345"},
        {1000000, "1000000"}, {2147483647, "2147483647"}, {-2147483647, "-2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    std::string expected;
    OpenOutput();
    for (const Case& c : cases) {
        WriteInteger(file, c.value);
        // The bar keeps neighbouring numbers apart, so a digit lost from one and gained by the
        // next could not cancel out.
        WriteCharacter(file, '|');
        expected += c.text;
        expected += '|';
    }
    EndWriteStatement(file);
    CloseTextFile(file);
    EXPECT_EQ(Fake::FileContents("output.txt"), expected);
}

TEST_F(TextFileTest, SmallestNumberTakesElevenBytes) {
    OpenOutput();
    WriteInteger(file, INT32_MIN);
    // A sign and ten digits. On a disk file nothing has gone out yet, so the position equals the
    // bytes written so far.
    EXPECT_EQ(file.position, 11u);
}

TEST_F(TextFileTest, CountLineTakesSixtyFourBitNumbers) {
    OpenOutput();
    // Every element is spelled as a 64-bit value because a braced list in a range-for needs one
    // common type. 6227020800 is 13!, the first factorial here that no 32-bit number can hold.
    for (const int64_t value : {int64_t{0}, int64_t{1}, int64_t{6227020800}, INT64_MAX, INT64_MIN}) {
        WriteInteger(file, value);
        WriteLineEnd(file);
    }
    CloseTextFile(file);
    EXPECT_EQ(Fake::FileContents("output.txt"),
              "0\r\n1\r\n6227020800\r\n9223372036854775807\r\n-9223372036854775808\r\n");
}

TEST_F(TextFileTest, OutputOfExactly128BytesGoesOutWhenItsLineEndIsWritten) {
    OpenOutput();
    std::string expected;
    // Twelve numbers of 10 digits make 120 bytes, 123456 brings them to 126, and the line end's
    // two bytes to exactly 128.
    for (int i = 0; i < 12; ++i) {
        WriteInteger(file, 1234567890);
        EndWriteStatement(file);
        expected += "1234567890";
    }
    WriteInteger(file, 123456);
    EndWriteStatement(file);
    expected += "123456\r\n";
    EXPECT_TRUE(Fake::HandOvers().empty());
    // WriteLineEnd hands over a buffer that it has just filled, without waiting for another byte.
    // The statement end before it, at 126 bytes, wrote nothing because this is a disk file.
    WriteLineEnd(file);
    ASSERT_EQ(Fake::HandOvers().size(), 1u);
    EXPECT_EQ(Fake::HandOvers()[0].bytes, expected);
    EXPECT_EQ(file.position, 0u);

    const size_t mark = Fake::Events().size();
    CloseTextFile(file);
    // The buffer is already empty, so the close makes no hand-over of zero bytes and goes straight
    // to the flush.
    EXPECT_EQ(EventsFrom(mark), (std::vector<Event>{Event::FlushFile, Event::Release}));
    EXPECT_EQ(Fake::FileContents("output.txt"), expected);
}

TEST_F(TextFileTest, BufferThatWriteCharacterFillsGoesOutOnlyWithTheNextByte) {
    OpenOutput();
    WriteText(std::string(128, 'a'));
    // Unlike WriteLineEnd, neither WriteCharacter nor this statement end sends out a buffer that
    // is exactly full on a disk file. Byte 129 needs room, and that forces the drain.
    EndWriteStatement(file);
    EXPECT_TRUE(Fake::HandOvers().empty());
    WriteCharacter(file, 'b');
    EXPECT_EQ(WrittenRuns(), (std::vector<std::string>{std::string(128, 'a')}));
    CloseTextFile(file);
    EXPECT_EQ(WrittenRuns(), (std::vector<std::string>{std::string(128, 'a'), "b"}));
}

TEST_F(TextFileTest, RunAcrossTheBufferEndFillsItFirst) {
    OpenOutput();
    WriteText(std::string(125, 'a'));
    WriteInteger(file, INT32_MIN);
    // 125 bytes leave room for 3 of the 11 in "-2147483648": "-21" completes the block, and the
    // other 8 start the next one. A number may thus be split across two hand-overs.
    EXPECT_EQ(WrittenRuns(), (std::vector<std::string>{std::string(125, 'a') + "-21"}));
    EXPECT_EQ(file.position, 8u);
    CloseTextFile(file);
    EXPECT_EQ(Fake::HandOvers().back().bytes, "47483648");
}

TEST_F(TextFileTest, DiskFileGetsWhole128ByteBlocksGatheredAndTheRestAtTheClose) {
    OpenOutput();
    std::string expected;
    for (int32_t line = 1; line <= 500; ++line) {
        WriteInteger(file, line);
        WriteCharacter(file, ' ');
        EndWriteStatement(file);
        WriteLineEnd(file);
        expected += std::to_string(line) + " \r\n";
    }
    WriteInteger(file, int64_t{500});
    WriteLineEnd(file);
    expected += "500\r\n";
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(Fake::FileContents("output.txt"), expected);
    const auto& writes = Fake::HandOvers();
    ASSERT_EQ(writes.size(), expected.size() / 128 + 1);
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].mode, WriteMode::Gathered);
        EXPECT_EQ(writes[i].handle, Fake::HandleOf("output.txt"));
        if (i + 1 < writes.size()) {
            EXPECT_EQ(writes[i].bytes.size(), 128u) << "write " << i;
        }
    }
    EXPECT_EQ(writes.back().bytes.size(), expected.size() % 128);
}

TEST_F(TextFileTest, CharacterDeviceDrainsAtEveryStatementEnd) {
    OpenOutput(FileKind::CharacterDevice);
    WriteInteger(file, 5);
    EndWriteStatement(file);
    WriteInteger(file, 1);
    WriteCharacter(file, ' ');
    WriteLineEnd(file);
    EndWriteStatement(file);  // nothing waits: no write
    WriteLineEnd(file);
    WriteText(std::string(130, 'c'));  // the buffer fills within the statement
    EndWriteStatement(file);
    const size_t mark = Fake::Events().size();
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 0);
    // WriteLineEnd ends the statement too, so "1 \r\n" goes out as one run. The 130 characters
    // split into 128, sent when the next one finds the buffer full, and 2 at the statement end.
    EXPECT_EQ(WrittenRuns(), (std::vector<std::string>{"5", "1 \r\n", "\r\n", std::string(128, 'c'), "cc"}));
    for (const Fake::HandOverRecord& write : Fake::HandOvers()) EXPECT_EQ(write.mode, WriteMode::Direct);
    EXPECT_EQ(EventsFrom(mark), (std::vector<Event>{Event::FlushFile, Event::Release}));
}

TEST_F(TextFileTest, FailedDrainAtAStatementEndOnACharacterDevice) {
    OpenOutput(FileKind::CharacterDevice);
    Fake::FailCall(Fake::Call::HandOver, 1, EIO);
    WriteInteger(file, 5);
    EndWriteStatement(file);
    EXPECT_EQ(PendingIoError, EIO);
    // The buffer is emptied even though the drain failed, so the 5 is lost and is not sent again
    // in front of the 6.
    EXPECT_EQ(file.position, 0u);
    PendingIoError = 0;
    WriteInteger(file, 6);
    WriteLineEnd(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(Fake::FileContents("output.txt"), "6\r\n");
}

TEST_F(TextFileTest, FailedDrainLosesTheWaitingBytesAndDropsTheRestOfTheRun) {
    OpenOutput();
    WriteText(std::string(120, 'a'));
    Fake::FailCall(Fake::Call::HandOver, 1, ENOSPC);
    WriteInteger(file, 1234567890);  // 8 bytes fill the buffer, "90" is dropped
    EXPECT_EQ(PendingIoError, ENOSPC);
    // Had the number's last two digits been stored after the failed drain, the position would be 2
    // and "90" would turn up at the start of the next block.
    EXPECT_EQ(file.position, 0u);
    ASSERT_EQ(Fake::HandOvers().size(), 1u);
    EXPECT_EQ(Fake::HandOvers()[0].bytes, std::string(120, 'a') + "12345678");

    PendingIoError = 0;
    WriteInteger(file, 7);
    WriteLineEnd(file);
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 0);
    // The variable stays usable after the failure: the file holds what was written later and
    // nothing of the lost block.
    EXPECT_EQ(Fake::FileContents("output.txt"), "7\r\n");
}

TEST_F(TextFileTest, FailedDrainFromWriteCharacterDropsTheCharacter) {
    OpenOutput();
    WriteText(std::string(128, 'a'));
    Fake::FailCall(Fake::Call::HandOver, 1, ENOSPC);
    WriteCharacter(file, 'b');
    EXPECT_EQ(PendingIoError, ENOSPC);
    // The drain comes before the new byte is stored, so when it fails the 'b' is dropped together
    // with the 128 bytes that were waiting.
    EXPECT_EQ(file.position, 0u);
    PendingIoError = 0;
    WriteCharacter(file, 'c');
    CloseTextFile(file);
    EXPECT_EQ(Fake::FileContents("output.txt"), "c");
}

TEST_F(TextFileTest, CreatingEmptiesTheFileAndAnImmediateCloseWritesNothing) {
    OpenOutput();
    EXPECT_EQ(Fake::FileContents("output.txt"), "");
    CloseTextFile(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(file.mode, FileMode::Closed);
    // With no bytes waiting, the close makes no hand-over at all, and the file stays as empty as
    // the create left it.
    EXPECT_TRUE(Fake::HandOvers().empty());
    EXPECT_EQ(Fake::FileContents("output.txt"), "");
}

}  // namespace
