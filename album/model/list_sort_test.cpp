// The detail list's cell conversions and comparisons.
#include "album/model/list_sort.h"

#include <gtest/gtest.h>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"

namespace orvo::album {
namespace {

// Whole decimal texts only, with one sign and surrounding spaces allowed; anything partial, empty
// or beyond 32 bits is refused.
TEST(ListSort, IntegerCellsConvertOnlyWhenWhole) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    } cases[] = {{"65536", true, 65536},   {" 12 ", true, 12}, {"-7", true, -7},
                 {"+3", true, 3},          {"", false, 0},     {"12a", false, 0},
                 {"2147483648", false, 0}, {"1 2", false, 0},  {"No Title", false, 0}};
    for (const Case& c : cases) {
        // The sentinel shows any value written, but the value is checked only for texts that
        // convert.
        std::int32_t v = -99;
        EXPECT_EQ(TryStrToIntValue(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Relies on the default locale using '/' and ':'; both the full form and the date alone must give
// the same day count as clock::DaysFrom1899.
TEST(ListSort, DateCellsParseTheAlbumsDateTextWithTheLocaleSeparators) {
    double v = 0;
    ASSERT_TRUE(TryStrToDateValue("2004/3/7 9:5:1", &v));
    EXPECT_DOUBLE_EQ(v, static_cast<double>(clock::DaysFrom1899(2004, 3, 7)) + (9 * 3600 + 5 * 60 + 1) / 86400.0);
    ASSERT_TRUE(TryStrToDateValue("2004/03/07", &v));
    EXPECT_DOUBLE_EQ(v, static_cast<double>(clock::DaysFrom1899(2004, 3, 7)));
    // In order, these fail on: February 30 of a leap year, month 13, hour 24, the wrong date
    // separator, a time without seconds, no digits, an empty text, and trailing text.
    for (const char* bad : {"2004/2/30 1:1:1", "2004/13/1", "2004/3/7 24:0:0", "2004.3.7 9:5:1", "2004/3/7 9:5",
                            "No Title", "", "2004/3/7x"}) {
        EXPECT_FALSE(TryStrToDateValue(bad, &v)) << bad;
    }
    // 2000 divides by 400, so it is a leap year and February 29 is accepted.
    EXPECT_TRUE(TryStrToDateValue("2000/2/29 0:0:0", &v)) << "a leap day";
    locale::Settings german;
    german.dateSeparator = '.';
    german.timeSeparator = ':';
    // With '.' as the date separator, the dotted text parses and the slashed one no longer does.
    locale::Scoped pin(german);
    EXPECT_TRUE(TryStrToDateValue("2004.3.7 9:5:1", &v));
    EXPECT_FALSE(TryStrToDateValue("2004/3/7 9:5:1", &v));
}

TEST(ListSort, ComparisonsAndTheirDirections) {
    // Integer comparison runs backwards, unlike CompareDoubles just below.
    EXPECT_EQ(CompareInts(1, 2), 1) << "inverted: the larger sorts first";
    EXPECT_EQ(CompareInts(2, 2), 0);
    EXPECT_EQ(CompareInts(3, 2), -1);
    EXPECT_GT(CompareDoubles(2.5, 1.0), 0);
    EXPECT_LT(CompareDoubles(1.0, 2.5), 0);
    EXPECT_EQ(CompareDoubles(1.0, 1.0), 0);
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } texts[] = {{"apple", "Banana", -1},        {"Zebra", "apple", 1}, {"sea", "Sea", -1}, {"Sea", "sea", 1},
                 {"\xE9t\xE9", "\xC9T\xC9", -1}, {"Sea", "Sea2", -1},   {"same", "same", 0}};
    for (const Case& c : texts) {
        const int r = CompareTexts(c.a, c.b);
        // CompareTexts may return any magnitude, so only its sign is compared.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

}  // namespace
}  // namespace orvo::album
