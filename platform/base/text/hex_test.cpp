/*
 * Tests the hex codec in both directions: digit and byte values, bytes and numbers written in
 * either case, and parsing of byte text and numbers. The parse test plants every byte value at
 * chosen places of a long text. This puts it on both the eight-digit word path and the
 * byte-by-byte tail of ParseHex. The expected bytes are rebuilt from HexDigit each time.
 */
#include "platform/base/text/hex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "platform/base/text/text.h"

namespace orvo::text {
namespace {

TEST(TextHex, DigitsOfEitherCase) {
    const std::string digits = "0123456789abcdefABCDEF";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (std::size_t i = 0; i < digits.size(); ++i) EXPECT_EQ(HexDigit(digits[i]), values[i]) << digits[i];
    for (char c : {'g', 'G', '/', ':', '@', '`', 'x', ' ', '\0', '\xFF'})
        EXPECT_EQ(HexDigit(c), -1) << static_cast<int>(c);
    // HexDigit is constexpr, so it must also work at compile time.
    static_assert(HexDigit('f') == 15);
}

// Two digits make a byte, high first, in either case; one that is no digit
// makes none.
TEST(TextHex, TwoDigitsMakeAByte) {
    const struct {
        char high, low;
        int byte;
    } cases[] = {{'0', '0', 0},   {'0', 'f', 15}, {'F', '0', 240}, {'a', 'B', 171},
                 {'f', 'F', 255}, {'g', '0', -1}, {'0', 'G', -1},  {' ', '1', -1}};
    for (const auto& c : cases) EXPECT_EQ(HexByte(c.high, c.low), c.byte) << c.high << c.low;
    static_assert(HexByte('7', 'e') == 0x7E);
}

TEST(TextHex, BytesAndNumbersInEitherCase) {
    const std::string bytes("\x00\x01\x7F\x80\xAB\xFF", 6);
    EXPECT_EQ(Hex(bytes), "00017f80abff");
    EXPECT_EQ(Hex(bytes, HexCase::kUpper), "00017F80ABFF");
    EXPECT_EQ(Hex(""), "");
    struct Case {
        std::uint64_t value;
        int digits;
        const char* upper;
    } cases[] = {
        {0, 0, "0"},       {0, 8, "00000000"},
        {0xABC, 2, "ABC"}, {0x8007000E, 8, "8007000E"},
        {0x1F, 4, "001F"}, {~0ull, 1, "FFFFFFFFFFFFFFFF"},
    };
    // HexNumber writes upper case by default. {0xABC, 2} gives three digits because the value
    // needs them, and {0, 0} gives "0" from the empty-result fallback.
    for (const auto& c : cases) EXPECT_EQ(HexNumber(c.value, c.digits), c.upper) << c.value;
    EXPECT_EQ(HexNumber(0xBEEF, 8, HexCase::kLower), "0000beef");
}

// Every byte value put at each place of a long text (the eight-digit steps
// and the last few digits) reads as its digit or is refused as none.
TEST(TextHex, ParseTakesEveryHexDigitAndNothingElse) {
    // The text is 38 digits, so ParseHex has n = 19 bytes. The word loop covers i = 0, 4, 8, 12
    // (digits 0 to 31), and the tail covers bytes 16 to 18 (digits 32 to 37). Places 32, 35 and 37
    // test the tail, and 7/8, 15/16 and 31/32 sit on the borders.
    const std::string base = "0123456789abcdefABCDEF0123456789abcdef";  // 19 bytes
    for (std::size_t at : {0u, 1u, 6u, 7u, 8u, 15u, 16u, 24u, 31u, 32u, 35u, 37u}) {
        for (int c = 0; c < 256; ++c) {
            std::string digits = base, out;
            digits[at] = static_cast<char>(c);
            ASSERT_EQ(ParseHex(digits, out), HexDigit(static_cast<char>(c)) >= 0) << at << " " << c;
            if (HexDigit(static_cast<char>(c)) < 0) continue;
            std::string want;
            for (std::size_t i = 0; i < digits.size(); i += 2)
                want += static_cast<char>(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1]));
            ASSERT_EQ(out, want) << at << " " << c;
            // Whatever the case of the input, writing the bytes back gives the lower-case digits.
            ASSERT_EQ(Hex(out), Lower(digits)) << at << " " << c;
        }
    }
    // Starting from "old" shows that an empty text resizes out to nothing.
    std::string out = "old";
    EXPECT_FALSE(ParseHex("abc", out));
    EXPECT_TRUE(ParseHex("", out));
    EXPECT_EQ(out, "");
}

TEST(TextHex, ANumberIsItsDigitsAndNothingElse) {
    const struct {
        const char* digits;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"0", 0},
        {"00000000", 0},
        {"1f", 0x1F},
        {"DEADbeef", 0xDEADBEEF},
        {"FFFFFFFFFFFFFFFF", ~0ull},
        {"10000000000000000", std::nullopt},  // 17 digits
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"0x1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12g4", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseHexNumber(c.digits), c.value) << '"' << c.digits << '"';
    // A NUL inside the view is not an end of text; it is refused as a non-digit.
    const char withNul[] = {'1', '2', '\0', '4'};
    EXPECT_EQ(ParseHexNumber(std::string_view(withNul, sizeof withNul)), std::nullopt);
}

}  // namespace
}  // namespace orvo::text
