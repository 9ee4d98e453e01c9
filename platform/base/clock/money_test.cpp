// The money table against ICU's locale data, and amounts through it.
#include "platform/base/clock/money.h"

#include <gtest/gtest.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/ucurr.h>
#include <unicode/uloc.h>

#include <string>

namespace orvo::locale {
namespace {

// ICU's text of a symbol in Windows-1252; the narrow no-break space that
// newer locale data uses for grouping is written as the no-break space.
std::string Ansi(const icu::UnicodeString& s) {
    // Each UTF-16 code unit is mapped separately; any non-ASCII unit other than the two spaces and
    // the quote becomes '?', which no table separator contains.
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) {
        char16_t c = s.charAt(i);
        if (c == 0x202F || c == 0x00A0)
            out += '\xA0';
        else if (c == 0x2019)
            out += '\x92';
        else if (c < 0x80)
            out += static_cast<char>(c);
        else
            out += '?';
    }
    return out;
}

TEST(MoneyFormat, EveryLocaleAgreesWithIcu) {
    // Keeps the loop from passing with no checks when the table is empty or has shrunk.
    ASSERT_GT(MoneyFormatCount(), 30u);
    for (std::size_t i = 0; i < MoneyFormatCount(); ++i) {
        MoneyFormat f = MoneyFormatAt(i);
        SCOPED_TRACE(f.lcid);
        char name[64] = {};
        UErrorCode err = U_ZERO_ERROR;
        // ICU's locale name for the Windows identifier. err is shared by every ICU call below, and
        // each ASSERT ends the test before a failed status can reach the next call.
        uloc_getLocaleForLCID(f.lcid, name, sizeof name, &err);
        ASSERT_TRUE(U_SUCCESS(err));
        icu::DecimalFormatSymbols symbols(icu::Locale(name), err);
        ASSERT_TRUE(U_SUCCESS(err));
        EXPECT_EQ(Ansi(symbols.getSymbol(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol)), f.decimal);
        EXPECT_EQ(Ansi(symbols.getSymbol(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol)), f.grouping);
        UChar code[4] = {};
        // Three letters plus the terminator fill the buffer of four; n is the code's length
        // without the terminator.
        int32_t n = ucurr_forLocale(name, code, 4, &err);
        ASSERT_TRUE(U_SUCCESS(err));
        std::string codeText;
        icu::UnicodeString(code, n).toUTF8String(codeText);
        EXPECT_EQ(codeText, f.currencyCode);
        // The table's digits are checked against the currency's default fraction digits, not a
        // per-locale setting.
        EXPECT_EQ(ucurr_getDefaultFractionDigits(code, &err), f.digits);
    }
    EXPECT_FALSE(MoneyFormatOf(9999));
}

// Each row traces one rule of FormatMoney: -1 takes the locale's digits (the 1041 row has none, so
// 1234.5 rounds to "1,235"), a carry lengthens the whole part, a negative that rounds to zero
// loses its sign, and malformed texts or an unknown identifier give nullopt.
TEST(MoneyFormat, Amounts) {
    struct Case {
        std::uint32_t lcid;
        const char* amount;
        int digits;
        bool grouped;
        const char* want;  // nullptr: refused
    } cases[] = {
        {1033, "12.5", -1, false, "12.50"},
        {1033, "1234567.891", -1, true, "1,234,567.89"},
        {1033, "1234567.891", -1, false, "1234567.89"},
        {1031, "1234.5", -1, true, "1.234,50"},
        {1036, "1234.5", -1, true,
         "1\xA0"
         "234,50"},
        {1041, "1234.5", -1, true, "1,235"},
        {1033, "-0.004", -1, false, "0.00"},
        {1033, "-2.005", -1, false, "-2.01"},
        {1033, "9.999", -1, false, "10.00"},
        {1033, ".5", 0, false, "1"},
        {1033, "7", 3, false, "7.000"},
        {1033, "", -1, false, nullptr},
        {1033, "1e3", -1, false, nullptr},
        {1033, "1.2.3", -1, false, nullptr},
        {1033, "abc", -1, false, nullptr},
        {9999, "1", -1, false, nullptr},
    };
    for (const Case& c : cases) {
        auto got = FormatMoney(c.lcid, c.amount, c.digits, c.grouped);
        // Declared after the call, the trace still labels every expectation below with the amount.
        SCOPED_TRACE(c.amount);
        if (!c.want) {
            EXPECT_FALSE(got);
        } else {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, c.want);
        }
    }
}

}  // namespace
}  // namespace orvo::locale
