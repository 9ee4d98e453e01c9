/*
 * Tests quoting of byte strings in four styles. Quoted and AppendQuoted write a double-quoted form
 * whose escapes depend on the style. Unquote reads one quoted text from the front of a
 * string_view: on success it moves the view past the closing quote, and on a fault it leaves the
 * view unchanged. ReadQuoted passes each byte it reads to a callback, which can stop the read. As
 * the cases show, the second flag of a style writes \r \n \t instead of hex, and the third also
 * escapes bytes from 0x80.
 */
#include "platform/base/text/quote.h"

#include <gtest/gtest.h>

namespace orvo::text {
namespace {

// The styles the stored and shown formats use.
constexpr QuoteStyle kDumpStyle{HexCase::kUpper, true, false};     // window dumps
constexpr QuoteStyle kLogLineStyle{HexCase::kLower, true, false};  // shown sync-log lines
constexpr QuoteStyle kScriptStyle{HexCase::kLower, false, true};   // the handheld's script
constexpr QuoteStyle kPlainStyle{};                                // version 1 sync logs (read only)

TEST(TextQuote, EachStyleWritesItsEscapes) {
    // The 15 bytes cover the quote, the backslash, the named controls, other controls, DEL, two
    // high bytes and printable ASCII.
    const std::string all("a\"b\\c\r\n\t\x01\x1F\x7F\x80\xE9 ~", 15);
    struct Case {
        const QuoteStyle* style;
        const char* quoted;
    } cases[] = {
        {&kDumpStyle, "\"a\\\"b\\\\c\\r\\n\\t\\x01\\x1F\\x7F\x80\xE9 ~\""},
        {&kLogLineStyle, "\"a\\\"b\\\\c\\r\\n\\t\\x01\\x1f\\x7f\x80\xE9 ~\""},
        {&kScriptStyle, "\"a\\\"b\\\\c\\x0d\\x0a\\x09\\x01\\x1f\\x7f\\x80\\xe9 ~\""},
        {&kPlainStyle, "\"a\\\"b\\\\c\\x0d\\x0a\\x09\\x01\\x1f\\x7f\x80\xE9 ~\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Quoted(all, *c.style), c.quoted);
        // In every style an empty text gives just two quote marks.
        EXPECT_EQ(Quoted("", *c.style), "\"\"");
        std::string appended = "x=";
        AppendQuoted(appended, "q\"", *c.style);
        // AppendQuoted keeps what the string already held and adds the quoted form after it.
        EXPECT_EQ(appended, "x=\"q\\\"\"");
    }
}

// Every byte value, alone and among others, reads back as it was written,
// in each style; the reader stops at the closing quote and moves past it.
TEST(TextQuote, EveryByteRoundTripsInEachStyle) {
    std::string every;
    // All 256 values, including the zero byte.
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
    for (const QuoteStyle* style : {&kDumpStyle, &kLogLineStyle, &kScriptStyle, &kPlainStyle}) {
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            std::string q = Quoted(one, *style), back;
            std::string_view rest = q;
            ASSERT_EQ(Unquote(rest, *style, back), QuoteFault::kNone) << b;
            EXPECT_EQ(back, one) << b;
            EXPECT_TRUE(rest.empty());
        }
        // The trailing text shows that the reader stops at the closing quote.
        std::string q = Quoted(every, *style) + " tail", back;
        std::string_view rest = q;
        ASSERT_EQ(Unquote(rest, *style, back), QuoteFault::kNone);
        EXPECT_EQ(back, every);
        EXPECT_EQ(rest, " tail");
    }
}

// "\x4" ends in kBadHex, but "\x41" with both digits and no closing quote ends in kUnclosed. Hex
// digits are read in either case whatever the style's HexCase, as the first case shows.
TEST(TextQuote, ReaderNamesWhatIsWrong) {
    struct Case {
        const char* in;
        bool named;
        QuoteFault fault;
        const char* text;  // read on kNone
    } cases[] = {
        {"\"\\x4a\\x4A\\\\\\\"\"", false, QuoteFault::kNone, "JJ\\\""},
        {"\"a\\r\"", true, QuoteFault::kNone, "a\r"},
        {"\"a\\r\"", false, QuoteFault::kUnknownEscape, ""},
        {"\"a\\q\"", true, QuoteFault::kUnknownEscape, ""},
        {"", false, QuoteFault::kNotQuoted, ""},
        {"abc\"", false, QuoteFault::kNotQuoted, ""},
        {"\"abc", false, QuoteFault::kUnclosed, ""},
        {"\"abc\\", false, QuoteFault::kUnclosed, ""},
        {"\"abc\\\"", false, QuoteFault::kUnclosed, ""},
        {"\"\\x4\"", false, QuoteFault::kBadHex, ""},
        {"\"\\x4", false, QuoteFault::kBadHex, ""},
        {"\"\\xg0\"", false, QuoteFault::kBadHex, ""},
        {"\"\\x41", false, QuoteFault::kUnclosed, ""},
    };
    const QuoteStyle named{HexCase::kLower, true, false};
    for (const Case& c : cases) {
        std::string_view rest = c.in;
        std::string out;
        // Rows not marked named are read with kPlainStyle, so "\r" is an unknown escape there.
        EXPECT_EQ(Unquote(rest, c.named ? named : kPlainStyle, out), c.fault) << c.in;
        if (c.fault == QuoteFault::kNone) {
            EXPECT_EQ(out, c.text) << c.in;
        } else {
            EXPECT_EQ(rest, c.in) << "moved on a fault: " << c.in;
        }
    }
}

TEST(TextQuote, ReaderTellsEscapedBytesAndStopsWhenAsked) {
    std::string_view s = "\"a\\x41\\\"\"";
    std::string seen;
    EXPECT_EQ(ReadQuoted(s, kPlainStyle,
                         [&](char c, bool fromHex) {
                             // '[' marks a byte written as \x hex and '(' any other byte, so the
                             // escaped quote shows as "(\"".
                             seen += fromHex ? '[' : '(';
                             seen += c;
                             return true;
                         }),
              QuoteFault::kNone);
    EXPECT_EQ(seen, "(a[A(\"");
    s = "\"abc\"";
    int taken = 0;
    // The callback returns false on its second call, which ends the read with kRefused after
    // exactly two bytes.
    EXPECT_EQ(ReadQuoted(s, kPlainStyle, [&](char, bool) { return ++taken < 2; }), QuoteFault::kRefused);
    EXPECT_EQ(taken, 2);
}

}  // namespace
}  // namespace orvo::text
