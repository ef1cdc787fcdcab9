// Reading whole numbers from a text file: the token syntax, the separators,
// the end of input and read failures, over the fake platform.
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "CaseName.h"
#include "FakePlatform.h"
#include "TextFile.h"
#include "TokenCases.h"

namespace {

using namespace std::string_literals;

class ReadIntegerTest : public TextFileFixture {
protected:
    // Reads `count` numbers; each must leave no code.
    std::vector<int32_t> ReadNumbers(int count) {
        std::vector<int32_t> values;
        for (int i = 0; i < count; ++i) {
            values.push_back(ReadInteger(file));
            EXPECT_EQ(PendingIoError, 0) << "after read " << i + 1;
        }
        return values;
    }
};

// ---- Tokens ------------------------------------------------------------------

class TokenTest : public ReadIntegerTest, public ::testing::WithParamInterface<TokenCase> {};

// Each token is followed by a blank and 9, so the read must also stop at the
// token's end and leave the rest for the next read.
TEST_P(TokenTest, ReadsAsTheTokenRulesSay) {
    const TokenCase& c = GetParam();
    OpenInput(c.token + " 9");
    const int32_t value = ReadInteger(file);
    EXPECT_EQ(PendingIoError, c.code);
    // With 106 the value has no meaning to the callers; this frame gives 0.
    EXPECT_EQ(value, c.code == 0 ? c.value : 0);
    PendingIoError = 0;
    EXPECT_EQ(ReadInteger(file), 9);
    EXPECT_EQ(PendingIoError, 0);
}

INSTANTIATE_TEST_SUITE_P(Valid, TokenTest, ::testing::ValuesIn(ValidTokens), TokenName);
INSTANTIATE_TEST_SUITE_P(Invalid, TokenTest, ::testing::ValuesIn(InvalidTokens), TokenName);

// ---- Separators and buffer refills --------------------------------------------

// The same reads must come out whatever the system delivers per read: the
// whole file, three bytes, or one byte at a time.
class ChunkTest : public ReadIntegerTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        ReadIntegerTest::SetUp();
        Fake::SetReadChunk(GetParam());
    }
};

TEST_P(ChunkTest, EveryControlByteSeparatesAndRunsOfThemAreOne) {
    OpenInput("1\t2\r\n3\n4\0"s + "5    6\x01" "7\x1F" "8 \t\r\n\r\n 9");
    EXPECT_EQ(ReadNumbers(10), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
}

TEST_P(ChunkTest, LongTokensAcrossRefills) {
    OpenInput("  2147483647 -2147483648\r\n$7fffffff");
    EXPECT_EQ(ReadNumbers(4), (std::vector<int32_t>{INT32_MAX, INT32_MIN, INT32_MAX, 0}));
}

TEST_P(ChunkTest, ThirtyThreeTokenBytesAreTwoTokens) {
    OpenInput(std::string(32, '0') + "1");
    EXPECT_EQ(ReadNumbers(3), (std::vector<int32_t>{0, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkTest, ::testing::Values(0u, 3u, 1u),
                         [](const ::testing::TestParamInfo<uint32_t>& param) {
                             return std::string(param.param == 0 ? "AsManyAsAsked"
                                                : param.param == 1 ? "OneByte"
                                                                   : "ThreeBytes");
                         });

TEST_F(ReadIntegerTest, AsksTheSystemForWholeBuffers) {
    OpenInput(std::string(300, ' ') + "5");
    EXPECT_EQ(ReadInteger(file), 5);
    // 128 + 128 + 45 bytes, then the read that finds the end after the 5.
    ASSERT_EQ(Fake::Reads().size(), 4u);
    for (const Fake::ReadRecord& read : Fake::Reads()) EXPECT_EQ(read.capacity, 128u);
}

// ---- End of input -------------------------------------------------------------

TEST_F(ReadIntegerTest, EmptyOrBlankInputReadsAsZeroWithNoCode) {
    for (const std::string& contents : {""s, " \r\n\t \r\n"s}) {
        SCOPED_TRACE(testing::PrintToString(contents));
        Fake::Reset();
        OpenInput(contents);
        EXPECT_EQ(ReadNumbers(2), (std::vector<int32_t>{0, 0}));
        SkipToNextLine(file);
        EXPECT_EQ(PendingIoError, 0);
    }
}

TEST_F(ReadIntegerTest, FewerNumbersThanReadGiveZeros) {
    OpenInput("3\r\n1 2");
    EXPECT_EQ(ReadNumbers(6), (std::vector<int32_t>{3, 1, 2, 0, 0, 0}));
}

TEST_F(ReadIntegerTest, NumberAtTheVeryEndOfTheFile) {
    OpenInput("4 -17");
    EXPECT_EQ(ReadNumbers(3), (std::vector<int32_t>{4, -17, 0}));
}

TEST_F(ReadIntegerTest, TheEndOfTheFileIsLastingAndNotAskedAgain) {
    OpenInput("5");
    EXPECT_EQ(ReadNumbers(4), (std::vector<int32_t>{5, 0, 0, 0}));
    SkipToNextLine(file);
    // One read delivered the byte, one found the end; no more after that.
    EXPECT_EQ(Fake::CallCount(Fake::Call::Read), 2u);
}

TEST_F(ReadIntegerTest, EndOfInputByteEndsTheInputAndNothingAfterItIsRead) {
    // The first read delivers exactly "12" and the 0x1A.
    Fake::SetReadChunk(3);
    OpenInput("12\x1A" "34\r\n56");
    EXPECT_EQ(ReadNumbers(3), (std::vector<int32_t>{12, 0, 0}));
    SkipToNextLine(file);
    EXPECT_EQ(ReadInteger(file), 0);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(Fake::CallCount(Fake::Call::Read), 1u);
    EXPECT_EQ(Fake::ReadOffset("input.txt"), 3u);
}

TEST_F(ReadIntegerTest, EndOfInputByteAtTheStartOfALaterBuffer) {
    OpenInput(std::string(126, ' ') + "42" + "\x1A" + "7 8");
    EXPECT_EQ(ReadNumbers(3), (std::vector<int32_t>{42, 0, 0}));
    EXPECT_EQ(Fake::CallCount(Fake::Call::Read), 2u);
}

TEST_F(ReadIntegerTest, ReopeningStartsAfreshAfterTheEnd) {
    OpenInput("5\x1A");
    EXPECT_EQ(ReadNumbers(2), (std::vector<int32_t>{5, 0}));
    OpenForReading(file);
    EXPECT_EQ(ReadNumbers(2), (std::vector<int32_t>{5, 0}));
}

// ---- Line skipping --------------------------------------------------------------

// One number read, the rest of its line skipped, the next number read, for
// each way the system may deliver the bytes.
struct LineSkipCase {
    const char* name;
    std::string input;
    int32_t before;  // the number read before the skip
    int32_t after;   // and the one after it
};

void PrintTo(const LineSkipCase& c, std::ostream* out) { *out << c.name; }

class LineSkipTest : public ReadIntegerTest, public ::testing::WithParamInterface<LineSkipCase> {};

TEST_P(LineSkipTest, ReadsOnAfterTheLine) {
    const LineSkipCase& c = GetParam();
    for (const uint32_t chunk : {0u, 3u, 1u}) {
        SCOPED_TRACE(testing::Message() << "bytes per read: " << chunk << " (0: as many as asked)");
        Fake::Reset();
        Fake::SetReadChunk(chunk);
        OpenInput(c.input);
        EXPECT_EQ(ReadInteger(file), c.before);
        SkipToNextLine(file);
        EXPECT_EQ(ReadInteger(file), c.after);
        EXPECT_EQ(PendingIoError, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Skips, LineSkipTest,
    ::testing::Values(
        LineSkipCase{"TheRestOfTheLineIsDropped", "7 8 9\r\n10", 7, 10},
        // 0x1A ends the input, and with it the token and the line.
        LineSkipCase{"EndOfInputByteEndsATokenAndALine", "7 8\x1A\n9", 7, 0},
        LineSkipCase{"CarriageReturnAloneEndsNoLine", "7 8 9\r10\r11", 7, 0},
        // The LF right after 5 ends the token and then the line: the skip
        // must not run on into the next line.
        LineSkipCase{"TheBlankAfterATokenIsLeftForTheSkip", "5\n6\n7", 5, 6},
        LineSkipCase{"SplitTokenCanBeDroppedBySkip", std::string(32, '0') + "1 2\r\n3", 0, 3}),
    CaseName());

TEST_F(ReadIntegerTest, LineFeedAloneEndsALineAndSkipDropsWholeLines) {
    OpenInput("1\n2 3\n\n4");
    SkipToNextLine(file);  // drops "1\n", tokens included
    EXPECT_EQ(ReadInteger(file), 2);
    SkipToNextLine(file);  // the rest of "2 3\n"
    SkipToNextLine(file);  // the empty line
    EXPECT_EQ(ReadInteger(file), 4);
    EXPECT_EQ(PendingIoError, 0);
}

// ---- Read failures --------------------------------------------------------------

TEST_F(ReadIntegerTest, FailedReadBeforeAnyTokenGivesZeroAndLeavesTheErrno) {
    Fake::FailCall(Fake::Call::Read, 1, EIO);
    OpenInput("5");
    EXPECT_EQ(ReadInteger(file), 0);
    EXPECT_EQ(PendingIoError, EIO);
}

TEST_F(ReadIntegerTest, FailedReadInsideATokenConvertsWhatWasCollected) {
    Fake::SetReadChunk(2);
    Fake::FailCall(Fake::Call::Read, 2, EIO);
    OpenInput("1234 5");
    EXPECT_EQ(ReadInteger(file), 12);
    EXPECT_EQ(PendingIoError, EIO);
    // Nothing was delivered by the failed read, so the system is asked again
    // and the file goes on where it was.
    EXPECT_EQ(ReadInteger(file), 34);
    EXPECT_EQ(ReadInteger(file), 5);
    EXPECT_EQ(PendingIoError, EIO);
}

// A read that fails while the rest of a line is skipped: its errno is what
// the statement leaves, also where the read before the skip left 106.
struct SkipFailureCase {
    const char* name;
    std::string input;
    int32_t read;      // what the read before the skip gives
    int32_t readCode;  // and the code it leaves
    int32_t error;     // of the system's read during the skip
};

void PrintTo(const SkipFailureCase& c, std::ostream* out) { *out << c.name; }

class SkipFailureTest : public ReadIntegerTest, public ::testing::WithParamInterface<SkipFailureCase> {};

TEST_P(SkipFailureTest, LeavesTheErrnoOfTheFailedRead) {
    const SkipFailureCase& c = GetParam();
    // The first read delivers the token and a blank; the skip needs the
    // second, which fails.
    Fake::SetReadChunk(4);
    Fake::FailCall(Fake::Call::Read, 2, c.error);
    OpenInput(c.input);
    EXPECT_EQ(ReadInteger(file), c.read);
    EXPECT_EQ(PendingIoError, c.readCode);
    SkipToNextLine(file);
    EXPECT_EQ(PendingIoError, c.error);
}

INSTANTIATE_TEST_SUITE_P(ReadFailures, SkipFailureTest,
                         ::testing::Values(SkipFailureCase{"AfterAGoodNumber", "1 2 3\n4", 1, 0, EISDIR},
                                           SkipFailureCase{"Replaces106", "12a 5\r\n7", 0, 106, EIO}),
                         CaseName());

}  // namespace
