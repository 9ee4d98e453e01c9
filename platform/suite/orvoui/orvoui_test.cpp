/*
 * Checks GetShortDateString against the time zone, the user's format and its buffer rules.
 */
#include "platform/suite/orvoui/orvoui.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/clock/locale.h"
#include "platform/testing/testing.h"

namespace orvo::orvoui {
namespace {

class ShortDate : public ::testing::Test {
protected:
    // Fixes the zone for each test, so the UTC instant falls on the previous local day.
    testing::ScopedTimeZone zone_{"America/New_York"};
};

TEST_F(ShortDate, LocalDateInTheUsersFormatAndBufferLimits) {
    // 2001-12-10 03:30 UTC is still the 9th in New York.
    const std::int64_t t = 1007955000;
    char buf[32];
    EXPECT_EQ(9, GetShortDateString(t, buf, sizeof buf));
    EXPECT_STREQ("12/9/2001", buf);

    locale::Settings s;
    s.shortDateFormat = "dd/MM/yyyy";
    s.dateSeparator = '.';
    // The format's slashes print as the configured separator, and dd and MM pad to two digits.
    locale::Scoped scoped(s);
    EXPECT_EQ(10, GetShortDateString(t, buf, sizeof buf));
    EXPECT_STREQ("09.12.2001", buf);

    EXPECT_EQ(0, GetShortDateString(t, buf, 10));  // no room for the zero
    EXPECT_STREQ("", buf);
    EXPECT_EQ(10, GetShortDateString(t, buf, 11));
    // A missing buffer or a zero size gives 0 without writing anything.
    EXPECT_EQ(0, GetShortDateString(t, nullptr, 11));
    EXPECT_EQ(0, GetShortDateString(t, buf, 0));
}

}  // namespace
}  // namespace orvo::orvoui
