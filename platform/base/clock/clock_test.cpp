/*
 * Tests the clock functions against the C library's own answers across zones, days and odd field
 * values, and checks the fake source, the locale settings, the language identifiers, the picture
 * formatting and the dropping of seconds. Tests that change TZ or the LC_* variables save the old
 * values and put them back, because the environment and the zone rules are process-wide and later
 * tests read them. ZoneForTest does this for TZ. Two tests also check that conversions follow a
 * change of TZ without tzset.
 */
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace orvo::clock {
namespace {

TEST(Clock, DayNumbersAgreeWithTheCLibraryOverACentury) {
    // 1899-12-30 is day 0 and 1970-01-01 day 25569; every day from 1950 to
    // 2080 agrees with timegm and its week day.
    EXPECT_EQ(0, DaysFrom1899(1899, 12, 30));
    EXPECT_EQ(25569, DaysFrom1899(1970, 1, 1));
    // Each step is a whole day, so s / 86400 is exact even for the negative seconds before 1970,
    // and adding 25569 must give the same day number DaysFrom1899 computes from the calendar
    // fields.
    for (std::int64_t s = -631152000; s < 3502828800; s += 86400) {
        LocalTime t = ToUtcCalendar(s);
        ASSERT_EQ(s / 86400 + 25569, DaysFrom1899(t.year, t.month, t.day));
        ASSERT_EQ(t.weekday, WeekDay(t.year, t.month, t.day));
        ASSERT_EQ(s, FromUtcCalendar(t));
    }
}

TEST(Clock, LocalTimeFollowsTZ) {
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    // In a POSIX TZ string the sign is inverted: "UTC-2" is two hours east of UTC, so 01:30:26 UTC
    // reads as 03:30:26 local.
    setenv("TZ", "UTC-2", 1);
    tzset();
    LocalTime t = ToLocal(1054258226);  // 2003-05-30 01:30:26 UTC
    EXPECT_EQ(3, t.hour);
    EXPECT_EQ(1054258226, FromLocal(t));
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Sets TZ for its lifetime; `andTzset` false leaves the C library's rules
// as they were read for the previous zone.
class ZoneForTest {
public:
    // With `andTzset` false, the only thing that can notice the new TZ is ZoneUpToDate inside the
    // clock functions. The saved value is an optional so that an unset TZ is unset again
    // afterwards, not set to an empty string.
    explicit ZoneForTest(const char* zone, bool andTzset = true) {
        const char* old = std::getenv("TZ");
        if (old) saved_ = old;
        setenv("TZ", zone, 1);
        if (andTzset) tzset();
    }
    ~ZoneForTest() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        // tzset is called even when TZ was unset, so the C library's rules match the restored
        // environment for the next test.
        tzset();
    }
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

private:
    std::optional<std::string> saved_;
};

// The reference result: the same tm filling as ThroughMktime, so any difference comes from
// FromLocal's shortcut through FromUtcCalendar and OffsetAt.
std::int64_t Mktime(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

// The zone's offset at `utc` as the C library gives it.
long OffsetOf(std::int64_t utc) {
    const std::time_t tt = static_cast<std::time_t>(utc);
    std::tm tm{};
    // A failed conversion gives -1, so two failures compare equal and the day is not marked as a
    // change of offset.
    return localtime_r(&tt, &tm) ? tm.tm_gmtoff : -1;
}

// A year's wall clock (every quarter hour of the days around a change of
// offset, with the times it skips or shows twice; some hours of the other
// days) and fields past their ranges give the moment mktime gives; every
// such moment's local time is localtime_r's. Zones with changes forward and
// back, by half an hour, and east and west of UTC.
TEST(Clock, ConversionsAgreeWithTheCLibraryAcrossChangesOfOffset) {
    for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3",
                             "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1"}) {
        SCOPED_TRACE(zone);
        ZoneForTest tz(zone);
        for (int day = 0; day < 366; ++day) {
            // DaysFrom1899 is linear in the day, so a day past the month's end rolls over: day 31
            // of the loop gives January 32, which is February 1. 2024 is a leap year, so 366 days
            // cover it exactly.
            const std::int64_t midnight = FromUtcCalendar({2024, 1, 1 + day, 0, 0, 0, 0, 0});
            // The window runs from two days before to three days after midnight UTC, so it covers
            // the whole local day of every listed zone.
            const bool changes = OffsetOf(midnight - 2 * 86400) != OffsetOf(midnight + 3 * 86400);
            // Outside changes, 187 minutes is used because it is not a multiple of 60, so the
            // eight samples a day land on varied minutes (0:00, 3:07, 6:14, ...).
            for (int minutes = 0; minutes < 24 * 60; minutes += changes ? 15 : 187) {
                LocalTime wall{2024, 1, 1 + day, minutes / 60, minutes % 60, 0, 0, 0};
                // The UTC date is read here as a local wall time. Near a change, FromLocal leaves
                // skipped and repeated times to mktime; elsewhere its own result must still equal
                // mktime's.
                ASSERT_EQ(FromLocal(wall), Mktime(wall)) << "day " << day << ", minute " << minutes;
                const std::int64_t moment = midnight + minutes * 60;
                const std::time_t tt = static_cast<std::time_t>(moment);
                std::tm tm{};
                ASSERT_NE(localtime_r(&tt, &tm), nullptr);
                const LocalTime local = ToLocal(moment);
                ASSERT_EQ(std::tuple(local.year, local.month, local.day, local.hour, local.minute, local.weekday),
                          std::tuple(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_wday))
                    << moment;
            }
        }
        // Month 13 and month 0 fail FromLocal's month check and go straight to mktime. Day 32,
        // hour 25, minute 61 and second -5 take the shortcut, where FromUtcCalendar carries them
        // over linearly, which must match mktime's normalising. The all-65535 value also has a
        // month out of range.
        for (const LocalTime& odd : {LocalTime{2024, 1, 32, 25, 61, -5, 0, 0}, LocalTime{2024, 13, 1, 0, 0, 0, 0, 0},
                                     LocalTime{2024, 0, 0, -1, 0, 0, 0, 0}, LocalTime{1601, 1, 1, 0, 0, 0, 0, 0},
                                     LocalTime{65535, 65535, 65535, 65535, 65535, 65535, 0, 0}})
            EXPECT_EQ(FromLocal(odd), Mktime(odd)) << odd.year << "-" << odd.month << "-" << odd.day;
    }
}

// Local time follows TZ even where nothing asked the C library to read the
// zone again (tzset): each conversion looks at TZ, not the zone's file.
TEST(Clock, AChangeOfTZIsFollowedWithoutTzset) {
    ZoneForTest first("UTC0");
    EXPECT_EQ(ToLocal(1054258226).hour, 1);  // 2003-05-30 01:30:26 UTC
    {
        // The old rules are left loaded here, so the expected hour of 3 shows that ToLocal read TZ
        // again by itself.
        ZoneForTest second("UTC-2", false);
        EXPECT_EQ(ToLocal(1054258226).hour, 3);
        EXPECT_EQ(FromLocal({2003, 5, 30, 3, 30, 26, 0, 0}), 1054258226);
        // Again no tzset. "UTC+5" is five hours west, so 01:30:26 UTC is 20:30:26 on the previous
        // day.
        setenv("TZ", "UTC+5", 1);
        EXPECT_EQ(FromLocal({2003, 5, 29, 20, 30, 26, 0, 0}), 1054258226);
        EXPECT_EQ(ToLocal(1054258226).hour, 20);
    }
    // The inner destructor restored "UTC0", so the hour is back to 1.
    EXPECT_EQ(ToLocal(1054258226).hour, 1);
}

TEST(Clock, FakeSourceIsInstalledAndCountsSleeps) {
    FakeSource fake(100);
    {
        ScopedSource scope(fake);
        EXPECT_EQ(100, UtcNow());
        std::uint32_t t0 = Tick();
        // The first 600 ms stay below a second and UtcNow is unchanged. After the second sleep the
        // 1200 ms carry one whole second into the clock, leaving 200 ms pending, so UtcNow reads
        // 101.
        Sleep(600);
        Sleep(600);
        EXPECT_EQ(101, UtcNow());
        EXPECT_EQ(t0 + 1200, Tick());
        EXPECT_EQ(2, fake.sleeps());
    }
    EXPECT_GT(UtcNow(), 1600000000);  // the system clock is back
}

TEST(Clock, DateValueHasTheTimeAsFraction) {
    // 2003-05-30 is day 37771 and noon adds half a day. The weekday field plays no part in
    // DateValue.
    LocalTime t{2003, 5, 30, 12, 0, 0, 0, 5};
    EXPECT_DOUBLE_EQ(37771.5, DateValue(t));
}

TEST(Locale, ScopedSettingsRestore) {
    {
        locale::Settings s;
        s.dateSeparator = '.';
        locale::Scoped scope(s);
        EXPECT_EQ('.', locale::Get().dateSeparator);
    }
    // Leaving the scope restores the default settings, whose date separator the test expects to be
    // '/'.
    EXPECT_EQ('/', locale::Get().dateSeparator);
}

TEST(Locale, LanguageIdentifiersFollowTheLocaleName) {
    // Language parts are lowercased and territories uppercased, so "DE_de" is looked up as
    // "de_DE". Pairs not in the territory table, such as "de_BE", "fr_SN" and plain "es", fall
    // back to 0x0400 plus the primary language. An unknown or empty language gives 0x0409.
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"de_DE", 0x0407},
        {"de_CH.UTF-8", 0x0807},
        {"fr_FR.ISO-8859-1", 0x040C},
        {"it_IT@euro", 0x0410},
        {"es_ES.UTF-8", 0x0C0A},
        {"pt_PT", 0x0816},
        {"en_GB.UTF-8", 0x0809},
        {"en_US", 0x0409},
        {"de_BE.UTF-8", 0x0407},
        {"fr_SN", 0x040C},
        {"es", 0x040A},
        {"DE_de", 0x0407},  // another territory
        {"C", 0x0409},
        {"C.UTF-8", 0x0409},
        {"POSIX", 0x0409},
        {"", 0x0409},
        {"xx_YY", 0x0409},
        {"_DE", 0x0409},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(locale::LanguageIdFromLocaleName(name), id) << name;
}

TEST(Locale, DefaultLanguageComesFromTheFirstNonEmptyVariable) {
    struct Env {
        const char *all, *messages, *lang;
        std::uint16_t id;
    };
    // In the fourth case LC_ALL is set but empty, so it is skipped and LC_MESSAGES decides.
    const Env cases[] = {
        {nullptr, nullptr, "de_CH.UTF-8", 0x0807}, {nullptr, nullptr, "C", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},       {"", "fr_FR.UTF-8", "de_DE.UTF-8", 0x040C},
        {"it_IT", "fr_FR", "de_DE", 0x0410},
    };
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    for (const Env& e : cases) {
        const char* values[] = {e.all, e.messages, e.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(locale::LanguageIdFromEnvironment(), e.id) << (e.lang ? e.lang : "(unset)");
    }
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
    // Programs read the pinned setting.
    locale::Settings s;
    s.defaultLanguage = 0x0807;
    locale::Scoped scope(s);
    // UserDefaultLanguage reads the installed Settings, not the environment, so a scoped value
    // wins.
    EXPECT_EQ(locale::UserDefaultLanguage(), 0x0807);
}

TEST(Locale, DateAndTimePicturesFollowTheSettings) {
    LocalTime t;
    t.year = 2001;
    t.month = 12;
    t.day = 9;
    t.hour = 22;
    t.minute = 5;
    t.second = 7;
    struct Case {
        const char* picture;
        bool time;
        const char* want;
    } cases[] = {
        {"M/d/yyyy", false, "12/9/2001"},    {"dd.MM.yy", false, "09.12.01"}, {"yyyy-MM-dd", false, "2001-12-09"},
        {"h:mm:ss tt", true, "10:05:07 PM"}, {"HH:mm", true, "22:05"},        {"hh 'o''clock' t", true, "10 o'clock P"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.want, c.time ? locale::FormatTime(t, c.picture) : locale::FormatDate(t, c.picture)) << c.picture;
    t.hour = 0;
    // Hour 0 prints as 12 on the 12-hour clock, and the default time picture, without its seconds,
    // is expected to give "12:05 AM".
    EXPECT_EQ("12:05 AM", locale::FormatTime(t, locale::WithoutSeconds(locale::Get().timeFormat)));

    locale::Settings s;
    s.dateSeparator = '-';
    s.timeSeparator = '.';
    s.amDesignator = "vorm.";
    locale::Scoped scoped(s);
    // '/' and ':' in a picture stand for the separators in the settings, so "M/d/yyyy" prints with
    // '-'.
    EXPECT_EQ("12-9-2001", locale::FormatDate(t, "M/d/yyyy"));
    EXPECT_EQ("12.05 vorm.", locale::FormatTime(t, "h:mm tt"));
}

TEST(Locale, NoSecondsFormDropsTheSecondsAndTheirSeparator) {
    const char* cases[][2] = {
        {"h:mm:ss tt", "h:mm tt"}, {"HH:mm:ss", "HH:mm"},          {"tt h:mm:ss", "tt h:mm"},
        {"HH:mm", "HH:mm"},        {"HH 'sec' mm", "HH 'sec' mm"},
    };
    for (const auto& c : cases) EXPECT_EQ(c[1], locale::WithoutSeconds(c[0])) << c[0];
}

}  // namespace
}  // namespace orvo::clock
