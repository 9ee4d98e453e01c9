/*
 * Tests the packed date and time values and the settings they format with. It covers date and time
 * pictures, reading regional settings with defaults and length limits, byte and word forms, day
 * numbers, and the local-clock setters. It also runs a century of days against std::chrono and a
 * python3 run, and checks the small text helpers. Regional settings are global, so each case sets
 * them through ScopedIntl or restores the saved ones.
 */
#include "postoffice/storage/packed_date.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/intl.h"
#include "postoffice/storage/text_helpers.h"

namespace orvo::postoffice {
namespace {

// The year is stored as year - 1900, wrapped into one byte; month and day go into bytes 1 and 0.
PackedDate Date(int y, int m, int d) {
    PackedDate p;
    p.Set(static_cast<std::uint32_t>((y - 1900) % 256 * 65536 + m * 256 + d));
    return p;
}

// ---- date and time texts ------------------------------------------------------

TEST(FormatDateTest, PicturesOrderWidthsAndSeparators) {
    struct Case {
        const char* picture;
        int y, m, d;
        const char* want;
    };
    // The dd/MM and yy cases pin the output for pictures with fewer than three parts.
    const Case cases[] = {
        {"MM/dd/yy", 1996, 3, 5, "03/05/96"}, {"d/M/yyyy", 2004, 3, 5, "5/3/2004"},
        {"dd.MM.yy", 2004, 3, 5, "05.03.04"}, {"yyyy-MM-dd", 2004, 3, 5, "2004-03-05"},
        {"d/MM/yy", 2004, 3, 5, "5/03/04"},   {"dd/MM", 2004, 3, 5, "05"},
        {"yy", 2004, 3, 5, "04/3/5"},         {"M/d/yyy", 1999, 12, 31, "12/31/1999"},
        {"MM/dd/yy", 2000, 1, 9, "01/09/00"},
    };
    for (const auto& c : cases) {
        IntlSettings s;
        s.sShortDate = c.picture;
        ScopedIntl scope(s);
        EXPECT_EQ(FormatDate(c.d, c.m, c.y - 1900), c.want) << c.picture;
    }
}

TEST(FormatTimeTest, ClocksZerosAndSuffixes) {
    struct Case {
        int iTime, iTLzero;
        int h, m;
        const char* want;
    };
    // iTime 0 is the 12-hour clock with a suffix, where hour 0 shows as 12; iTLzero 1 pads the
    // hour to two digits.
    const Case cases[] = {
        {0, 1, 14, 7, "02:07 PM"}, {1, 0, 9, 5, "9:05"},       {0, 1, 0, 0, "12:00 AM"},
        {0, 1, 12, 0, "12:00 PM"}, {0, 0, 23, 59, "11:59 PM"}, {1, 1, 0, 3, "00:03"},
    };
    for (const auto& c : cases) {
        IntlSettings s;
        s.iTime = c.iTime;
        s.iTLzero = c.iTLzero;
        ScopedIntl scope(s);
        EXPECT_EQ(FormatTime(c.h, c.m), c.want) << c.h << ":" << c.m;
    }
    // With every other setting at its default, only the separator and the morning suffix change:
    // 8:30 gives 08.30 vorm.
    IntlSettings dot;
    dot.sTime = ".";
    dot.s1159 = "vorm";
    ScopedIntl scope(dot);
    EXPECT_EQ(FormatTime(8, 30), "08.30 vorm");
}

TEST(IntlSettingsTest, ReadsValuesWithDefaultsAndSizeLimits) {
    IntlSettings saved = Intl();
    // iTime keeps its leading digit and a non-number falls back to the default. sTime keeps one
    // character, s1159 four and sShortDate ten, and keys the reader lacks take their defaults.
    ReadIntlSettings([](const std::string& key) -> std::optional<std::string> {
        if (key == "iTime") return "1x";
        if (key == "iTLzero") return "abc";  // not a number: the default
        if (key == "sTime") return ".:";
        if (key == "s1159") return "morning";
        if (key == "sShortDate") return "dd.MM.yyyy-extra";
        return std::nullopt;
    });
    EXPECT_EQ(Intl().iTime, 1);
    EXPECT_EQ(Intl().iTLzero, 1);
    EXPECT_EQ(Intl().sTime, ".");
    EXPECT_EQ(Intl().s1159, "morn");
    EXPECT_EQ(Intl().s2359, "PM");
    EXPECT_EQ(Intl().sShortDate, "dd.MM.yyyy");
    // A reader with no values at all resets every setting to its default.
    ReadIntlSettings([](const std::string&) { return std::optional<std::string>{}; });
    EXPECT_EQ(Intl().sShortDate, "MM/dd/yy");
    EXPECT_EQ(Intl().iTime, 0);
    SetIntlSettings(saved);
}

// ---- packed values ------------------------------------------------------------

TEST(PackedDateTest, BytesWordsAndZero) {
    PackedDate zero;
    EXPECT_EQ(zero.Value(), 0u);
    PackedDate d = Date(1996, 3, 5);
    std::uint8_t raw[4] = {9, 9, 9, 9};
    // raw starts as 9s, so the zero written to byte 3 shows.
    d.ToBytes(raw);
    EXPECT_EQ(raw[0], 5);
    EXPECT_EQ(raw[1], 3);
    EXPECT_EQ(raw[2], 96);
    EXPECT_EQ(raw[3], 0);
    EXPECT_EQ(d.Value(), 96u * 65536 + 3 * 256 + 5);
    const std::uint8_t stored[4] = {0xFF, 0xFF, 0xFF, 0x00};
    EXPECT_EQ(PackedDate::FromBytes(stored).Value(), 0xFFFFFFu);
    d.Set(0xAB030105);  // the top byte is dropped
    d.ToBytes(raw);
    EXPECT_EQ(raw[3], 0);
    PackedTime t;
    t.Set(14 * 65536 + 7 * 256 + 30);
    EXPECT_EQ(t.hour(), 14);
    EXPECT_EQ(t.minute(), 7);
    EXPECT_EQ(t.second(), 30);
}

TEST(PackedDateTest, DayNumbersAndDifferences) {
    EXPECT_EQ(Date(1978, 1, 1).DayNumber(), 0);
    // Year byte 100: 22 years of 365 days plus 5 leap days gives 8035.
    EXPECT_EQ(Date(2000, 1, 1).DayNumber(), 8035);
    EXPECT_EQ(Date(1999, 2, 1).DayNumber() - Date(1999, 1, 31).DayNumber(), 1);
    // Year byte 100 is a leap year, so a 29 February lies in between; year byte 99 is not a leap
    // year.
    EXPECT_EQ(Date(2000, 3, 1).DaysBetween(Date(2000, 2, 28)), 2);
    EXPECT_EQ(Date(1999, 3, 1).DaysBetween(Date(1999, 2, 28)), 1);
    EXPECT_EQ(Date(2000, 1, 1).DaysBetween(Date(2001, 1, 1)), -366);
    EXPECT_EQ(Date(2001, 1, 1).DaysBetween(Date(2000, 1, 1)), 366);
    EXPECT_EQ(Date(2001, 5, 5).DaysBetween(Date(2001, 5, 5)), 0);
    PackedDate y5, y77, y78;
    // Year bytes below 78 count 100 more: 5 is read as 105 and 77 as 177, which falls after 78.
    y5.Set(5 * 65536 + 1 * 256 + 1);
    y77.Set(77 * 65536 + 1 * 256 + 1);
    y78.Set(78 * 65536 + 1 * 256 + 1);
    EXPECT_EQ(y5.DayNumber(), Date(2005, 1, 1).DayNumber());
    EXPECT_EQ(y77.DaysBetween(y78), 99 * 365 + 25);  // 2077 after 1978, leap years 1980..2076
    EXPECT_EQ(y78.DayNumber(), 0);
    // Months outside the table read nothing outside it.
    PackedDate odd;
    // This is day 32, month 15, year byte 255; together with the all-zero date (month 0), both
    // must run without indexing outside kDaysBefore.
    odd.Set(0x00FF0F20);
    (void)odd.DayNumber();
    (void)PackedDate().DayNumber();
}

TEST(PackedDateTest, TodayAndNowFollowTheLocalClock) {
    // With TZ set to UTC, the local clock equals the fake source's seconds.
    setenv("TZ", "UTC", 1);
    tzset();
    clock::FakeSource fake(1054258226);  // 2003-05-30 01:30:26 UTC
    clock::ScopedSource scope(fake);
    PackedDate d;
    d.SetToday();
    PackedTime t;
    t.SetNow();
    EXPECT_EQ(d.Value(), 103u * 65536 + 5 * 256 + 30);
    EXPECT_EQ(t.Value(), 1u * 65536 + 30 * 256 + 26);
    ScopedIntl intl(IntlSettings{});
    EXPECT_EQ(FormatDateTime(d, t), "05/30/03 01:30 AM");
}

// Every day from 1978 to 2077: day numbers against the standard library's
// calendar, texts under three injected pictures against Python's own
// formatting.
TEST(PackedDateTest, EveryDayFrom1978To2077AgreesWithIndependentCalendars) {
    using namespace std::chrono;
    std::string out;
    // The script prints, for each day from the epoch, its day count and its text in the three
    // pictures used below; ASSERT_EQ stops at the first disagreement.
    int rc = testing::RunCommand(
        "python3 -c \"import datetime as t\n"
        "d=t.date(1978,1,1)\n"
        "while d.year<2078:\n"
        "  print((d-t.date(1978,1,1)).days, d.strftime('%m/%d/%y'), '%d.%d.%d' % (d.day, d.month, d.year), "
        "d.strftime('%Y-%m-%d'))\n"
        "  d+=t.timedelta(days=1)\"",
        &out);
    ASSERT_EQ(rc, 0) << "python3 is needed for this cross-check";
    std::istringstream in(out);
    const sys_days epoch{year{1978} / January / 1};
    int checked = 0;
    IntlSettings us, de, iso;
    de.sShortDate = "d.M.yyyy";
    iso.sShortDate = "yyyy-MM-dd";
    for (sys_days day = epoch; day < sys_days{year{2078} / January / 1}; day += days{1}) {
        year_month_day ymd{day};
        int y = int(ymd.year()), m = int(unsigned(ymd.month())), dd = int(unsigned(ymd.day()));
        PackedDate p = Date(y, m, dd);
        long pyDays = 0;
        std::string pyUs, pyDe, pyIso;
        ASSERT_TRUE(in >> pyDays >> pyUs >> pyDe >> pyIso) << "python output ended early";
        ASSERT_EQ(p.DayNumber(), (day - epoch).count()) << y << "-" << m << "-" << dd;
        ASSERT_EQ(p.DayNumber(), pyDays);
        {
            ScopedIntl s(us);
            ASSERT_EQ(p.Format(), pyUs);
        }
        {
            ScopedIntl s(de);
            ASSERT_EQ(p.Format(), pyDe);
        }
        {
            ScopedIntl s(iso);
            ASSERT_EQ(p.Format(), pyIso);
        }
        ++checked;
    }
    // 100 years of 365 days plus 25 leap days.
    EXPECT_EQ(checked, 36525);
}

// ---- text helpers -------------------------------------------------------------

TEST(TextHelpers, StripSqueezeFindUpper) {
    char a[] = "   one   two  three  ";
    // Each run of spaces becomes one space, including the leading and trailing runs.
    SqueezeRuns(a, ' ');
    EXPECT_STREQ(a, " one two three ");
    char b[] = "  keep  inner  ";
    StripBoth(b, ' ');
    EXPECT_STREQ(b, "keep  inner");
    char c[] = "xxabcxx";
    EXPECT_STREQ(StripLeading(c, 'x'), "abcxx");
    EXPECT_STREQ(StripTrailing(c, 'x'), "abc");
    char all[] = "xxxx";
    EXPECT_STREQ(StripBoth(all, 'x'), "");
    const char* text = "Reed, Alma fax#12345";
    // FindNoCase returns a pointer into text at the match, compared without case; it gives null
    // when the pattern is absent or longer than the text.
    EXPECT_EQ(FindNoCase(text, "FAX#"), text + 11);
    EXPECT_EQ(FindNoCase(text, "fax#9"), nullptr);
    EXPECT_EQ(FindNoCase("ab", "abc"), nullptr);
    char u[] = "mixed \xE9t\xE9 z";
    // UpperCaseText works in place, leaves the 0xE9 bytes as they are, and returns a pointer to
    // the terminating zero.
    char* end = UpperCaseText(u);
    EXPECT_STREQ(u, "MIXED \xE9T\xE9 Z");
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(end, u + sizeof u - 1);
}

}  // namespace
}  // namespace orvo::postoffice
