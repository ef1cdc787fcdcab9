// Reading whole numbers from a text file: the token syntax, the separators,
// the end of input and read failures, over the fake platform.
#include <cctype>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "TextFile.h"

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

struct TokenCase {
    std::string token;
    int32_t value;  // unused where code is 106
    int32_t code;   // 0 or 106
};

// Quoted, with every byte outside printable ASCII as \x and two hexadecimal
// digits.
void PrintTo(const TokenCase& c, std::ostream* out) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    *out << '"';
    for (const char byte : c.token) {
        const auto u = static_cast<unsigned char>(byte);
        if (u >= 0x20 && u < 0x7F)
            *out << byte;
        else
            *out << "\\x" << HexDigits[u >> 4] << HexDigits[u & 0xF];
    }
    *out << '"';
}

// The token spelled in letters and digits: signs by name, other bytes as Byte
// and two hexadecimal digits, and a run of ten or more of one byte by its
// count, so "-$10" is MinusDollar10, "\x80" "5" is Byte80_5, and 31 zeros and
// a 5 are 31Times0_5.
std::string TokenName(const ::testing::TestParamInfo<TokenCase>& info) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    const std::string& token = info.param.token;
    std::string name;
    for (size_t at = 0; at < token.size();) {
        const auto c = static_cast<unsigned char>(token[at]);
        size_t run = 1;
        while (at + run < token.size() && token[at + run] == token[at]) ++run;
        std::string spelled;
        if (c < 0x80 && std::isalnum(c))
            spelled = std::string(1, static_cast<char>(c));
        else if (c == '+')
            spelled = "Plus";
        else if (c == '-')
            spelled = "Minus";
        else if (c == '$')
            spelled = "Dollar";
        else if (c == '.')
            spelled = "Dot";
        else if (c == ',')
            spelled = "Comma";
        else
            spelled = std::string("Byte") + HexDigits[c >> 4] + HexDigits[c & 0xF] + "_";
        if (run >= 10) {
            if (!name.empty() && name.back() != '_') name += '_';
            name += std::to_string(run) + "Times" + spelled;
            if (name.back() != '_') name += '_';
            at += run;
        } else {
            name += spelled;
            ++at;
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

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

const TokenCase Valid[] = {
    {"5", 5, 0},
    {"+5", 5, 0},
    {"007", 7, 0},
    {std::string(31, '0') + "5", 5, 0},
    {"-5", -5, 0},
    {"0", 0, 0},
    {"-0", 0, 0},
    {"+0", 0, 0},
    {"$1F", 31, 0},
    {"$1f", 31, 0},
    {"0x1F", 31, 0},
    {"0X1f", 31, 0},
    {"x1F", 31, 0},
    {"+$1F", 31, 0},
    {"X10", 16, 0},
    {"-$10", -16, 0},
    {"-0x10", -16, 0},
    {"$FFFFFFFF", -1, 0},
    {"$0FFFFFFFF", -1, 0},
    {"-$FFFFFFFF", 1, 0},
    {"$80000000", INT32_MIN, 0},
    {"-$80000000", INT32_MIN, 0},
    {"$7FFFFFFF", INT32_MAX, 0},
    {"$" + std::string(29, '0') + "1F", 31, 0},
    {"0x0", 0, 0},
    {"2147483647", INT32_MAX, 0},
    {"+2147483647", INT32_MAX, 0},
    {"-2147483648", INT32_MIN, 0},
    {"214748364", 214748364, 0},
    {"-" + std::string(30, '0') + "7", -7, 0},
};
INSTANTIATE_TEST_SUITE_P(Valid, TokenTest, ::testing::ValuesIn(Valid), TokenName);

const TokenCase Invalid[] = {
    // Out of range.
    {"$100000000", 0, 106},
    {"$FFFFFFFF0", 0, 106},
    {"2147483648", 0, 106},
    {"-2147483649", 0, 106},
    {"21474836470", 0, 106},
    {"2147483650", 0, 106},
    {"99999999999999999999", 0, 106},
    // Not a number.
    {"12a", 0, 106},
    {"1.5", 0, 106},
    {"1e3", 0, 106},
    {"5,", 0, 106},
    {"1,2,3", 0, 106},
    {"--5", 0, 106},
    {"+-5", 0, 106},
    {"-", 0, 106},
    {"+", 0, 106},
    {"$", 0, 106},
    {"x", 0, 106},
    {"X", 0, 106},
    {"0x", 0, 106},
    {"-0x", 0, 106},
    {"+$", 0, 106},
    {"$G", 0, 106},
    {"00x10", 0, 106},
    {"$-5", 0, 106},
    {"0x-5", 0, 106},
    {"5-", 0, 106},
    {"\x7F", 0, 106},
    {"5\x7F", 0, 106},
    {"\x80" "5", 0, 106},
    {"1\xFF", 0, 106},
    {"$1\xC3\xA9", 0, 106},
};
INSTANTIATE_TEST_SUITE_P(Invalid, TokenTest, ::testing::ValuesIn(Invalid), TokenName);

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

TEST_P(ChunkTest, SkipToNextLineDropsTheRestOfTheLine) {
    OpenInput("7 8 9\r\n10");
    EXPECT_EQ(ReadInteger(file), 7);
    SkipToNextLine(file);
    EXPECT_EQ(ReadInteger(file), 10);
    EXPECT_EQ(PendingIoError, 0);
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

TEST_F(ReadIntegerTest, EndOfInputByteEndsATokenAndALine) {
    OpenInput("7 8\x1A\n9");
    EXPECT_EQ(ReadInteger(file), 7);
    SkipToNextLine(file);
    EXPECT_EQ(ReadInteger(file), 0);
    EXPECT_EQ(PendingIoError, 0);
}

TEST_F(ReadIntegerTest, ReopeningStartsAfreshAfterTheEnd) {
    OpenInput("5\x1A");
    EXPECT_EQ(ReadNumbers(2), (std::vector<int32_t>{5, 0}));
    OpenForReading(file);
    EXPECT_EQ(ReadNumbers(2), (std::vector<int32_t>{5, 0}));
}

// ---- Line skipping --------------------------------------------------------------

TEST_F(ReadIntegerTest, CarriageReturnAloneEndsNoLine) {
    OpenInput("7 8 9\r10\r11");
    EXPECT_EQ(ReadInteger(file), 7);
    SkipToNextLine(file);
    EXPECT_EQ(ReadInteger(file), 0);
    EXPECT_EQ(PendingIoError, 0);
}

TEST_F(ReadIntegerTest, LineFeedAloneEndsALineAndSkipDropsWholeLines) {
    OpenInput("1\n2 3\n\n4");
    SkipToNextLine(file);  // drops "1\n", tokens included
    EXPECT_EQ(ReadInteger(file), 2);
    SkipToNextLine(file);  // the rest of "2 3\n"
    SkipToNextLine(file);  // the empty line
    EXPECT_EQ(ReadInteger(file), 4);
    EXPECT_EQ(PendingIoError, 0);
}

TEST_F(ReadIntegerTest, TheBlankAfterATokenIsLeftForTheSkip) {
    // The LF right after 5 ends the token and then the line: the skip must not
    // run on into the next line.
    OpenInput("5\n6\n7");
    EXPECT_EQ(ReadInteger(file), 5);
    SkipToNextLine(file);
    EXPECT_EQ(ReadInteger(file), 6);
}

TEST_F(ReadIntegerTest, SplitTokenCanBeDroppedBySkip) {
    OpenInput(std::string(32, '0') + "1 2\r\n3");
    EXPECT_EQ(ReadInteger(file), 0);
    SkipToNextLine(file);
    EXPECT_EQ(ReadInteger(file), 3);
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

TEST_F(ReadIntegerTest, FailedReadDuringSkipLeavesTheErrno) {
    Fake::SetReadChunk(2);
    Fake::FailCall(Fake::Call::Read, 2, EISDIR);
    OpenInput("1 2 3\n4");
    EXPECT_EQ(ReadInteger(file), 1);
    EXPECT_EQ(PendingIoError, 0);
    SkipToNextLine(file);
    EXPECT_EQ(PendingIoError, EISDIR);
}

}  // namespace
