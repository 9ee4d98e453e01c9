/*
 * Checks the short date in a fixed New York zone under the default and a swapped locale, with the
 * buffer limits. Checks that profile writes round-trip through the file in the desktop folder and
 * that names match without regard to case. Checks that seeding writes one rate per table entry and
 * keeps a file that already exists.
 */
#include "platform/standins/orvoui/orvoui.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/base/clock/locale.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"

namespace orvo::orvoui {
namespace {

class ShortDate : public ::testing::Test {
protected:
    // Sets TZ for each test in this fixture, so the UTC moment falls on the previous local day.
    testing::ScopedTimeZone zone_{"America/New_York"};
};

TEST_F(ShortDate, LocalDateInTheUsersFormatAndBufferLimits) {
    // 2001-12-10 03:30 UTC is still the 9th in New York.
    const std::int64_t t = 1007955000;
    char buf[32];
    // "12/9/2001" is 9 characters, the returned length.
    EXPECT_EQ(9, GetShortDateString(t, buf, sizeof buf));
    EXPECT_STREQ("12/9/2001", buf);

    locale::Settings s;
    // The "dd" and "MM" parts pad with a zero, giving "09" and "12"; the separator is swapped for
    // '.'.
    s.shortDateFormat = "dd/MM/yyyy";
    s.dateSeparator = '.';
    locale::Scoped scoped(s);
    EXPECT_EQ(10, GetShortDateString(t, buf, sizeof buf));
    EXPECT_STREQ("09.12.2001", buf);

    EXPECT_EQ(0, GetShortDateString(t, buf, 10));  // no room for the zero
    EXPECT_STREQ("", buf);
    // Size 11 is exactly enough: 10 characters plus the zero.
    EXPECT_EQ(10, GetShortDateString(t, buf, 11));
    // A null buffer and a zero size both give 0 without touching memory.
    EXPECT_EQ(0, GetShortDateString(t, nullptr, 11));
    EXPECT_EQ(0, GetShortDateString(t, buf, 0));
}

TEST(Profile, TheDesktopProfileFileHoldsTextsAndNumbers) {
    // "Core"/"DesktopPath" is the suite's folder.
    EXPECT_EQ(OUIGetProfileString("Core", "DesktopPath"), text::Utf8ToAnsi(root::DesktopFolder()));
    EXPECT_EQ(OUIGetProfileInt("Expense", "ShowConversion", 7), 7);
    EXPECT_EQ(OUIGetProfileString("Expense", "Missing", "def"), "def");
    ASSERT_TRUE(OUIWriteProfileInt("Expense", "TotalCurrencyType", -3));
    ASSERT_TRUE(OUIWriteProfileString("Expense", "Card Width", "120x"));
    EXPECT_EQ(OUIGetProfileInt("Expense", "TotalCurrencyType", 0), -3);
    EXPECT_EQ(OUIGetProfileInt("Expense", "Card Width", 0), 120);  // leading digits, as Windows reads them
    // Section and key match without regard to case.
    EXPECT_EQ(OUIGetProfileString("expense", "card width"), "120x");
    // Write refuses an empty section and a value with a line break, as false.
    EXPECT_FALSE(OUIWriteProfileString("", "k", "v"));
    EXPECT_FALSE(OUIWriteProfileString("Expense", "k", "two\nlines"));
    // The values live in the file in the suite's folder.
    registry::Profile file(text::JoinPath(root::DesktopFolder(), kDesktopProfileName));
    // Read straight from the file, so the value cannot have come from the registry fallback.
    EXPECT_EQ(file.GetInt("Expense", "TotalCurrencyType", 0), -3);
}

TEST(Profile, TheDefaultRateFileHasAValuePerCountryAndIsKept) {
    const std::string folder = root::DesktopFolder();
    ASSERT_TRUE(SeedCurrencyFile(folder));
    registry::Profile rates(text::JoinPath(folder, kCurrencyFileName));
    // 34 keys, one per pair in the seeding table.
    EXPECT_EQ(rates.Keys("Exchange Rates").size(), 34u);
    EXPECT_EQ(rates.GetString("Exchange Rates", "United States", ""), "1.0");
    EXPECT_EQ(rates.GetString("Exchange Rates", "P.R.C.", ""), "0.121");
    // A file already there is the user's: kept as it is.
    testing::WriteAll(text::JoinPath(folder, kCurrencyFileName), std::string("[Exchange Rates]\nGermany=2\n"));
    // Seeding again reports success and leaves the one-key file untouched.
    ASSERT_TRUE(SeedCurrencyFile(folder));
    EXPECT_EQ(registry::Profile(text::JoinPath(folder, kCurrencyFileName)).Keys("Exchange Rates").size(), 1u);
}

}  // namespace
}  // namespace orvo::orvoui
