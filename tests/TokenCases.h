// The tokens of the number syntax, valid and not, with the value each reads
// as: the reader's unit tests read them from a file, and the Windows tests
// give each to a program under Wine.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct TokenCase {
    std::string token;
    int32_t value;  // unused where code is 106
    int32_t code;   // 0 or 106
};

// Quoted, with every byte outside printable ASCII as \x and two hexadecimal
// digits.
inline void PrintTo(const TokenCase& c, std::ostream* out) {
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
inline std::string TokenName(const ::testing::TestParamInfo<TokenCase>& info) {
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

inline const std::vector<TokenCase> ValidTokens = {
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

inline const std::vector<TokenCase> InvalidTokens = {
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
    {"\x80", 0, 106},
    {"\x80" "5", 0, 106},
    {"1\xFF", 0, 106},
    {"$1\xC3\xA9", 0, 106},
};
