#include "platform/base/clock/clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orvo::clock {
namespace {

class SystemSource : public Source {
public:
    std::int64_t UtcSeconds() override {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    std::uint32_t TickMs() override {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    LocalTime Local() override {
        auto now = std::chrono::system_clock::now();
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
        LocalTime t = ToLocal(secs);
        t.millisecond = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
        return t;
    }
};

SystemSource g_system;
std::atomic<Source*> g_source{&g_system};

LocalTime FromTm(const std::tm& tm) {
    LocalTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.weekday = tm.tm_wday;
    return t;
}

}  // namespace

LocalTime Source::Local() { return ToLocal(UtcSeconds()); }

Source& Get() { return *g_source.load(); }
void Install(Source* s) { g_source = s ? s : &g_system; }

namespace {

// The zone's rules are read again when TZ names another zone than they were
// read for, not at every conversion: mktime reads them each time (with TZ
// unset, a look at /etc/localtime per call), which a list of thousands of
// dates pays for thousands of times.
std::mutex g_zoneMutex;
bool g_zoneRead = false;
std::optional<std::string> g_zoneTz;  // TZ when the rules were read

void ZoneUpToDate() {
    const char* tz = std::getenv("TZ");
    std::lock_guard<std::mutex> lock(g_zoneMutex);
    if (g_zoneRead && g_zoneTz.has_value() == (tz != nullptr) && (tz == nullptr || *g_zoneTz == tz)) return;
    tzset();
    g_zoneRead = true;
    g_zoneTz = tz ? std::optional<std::string>(tz) : std::nullopt;
}

// The zone's offset from UTC at `utc`, in seconds east; nothing where the
// C library cannot say.
std::optional<std::int64_t> OffsetAt(std::int64_t utc) {
    std::time_t tt = static_cast<std::time_t>(utc);
    std::tm tm{};
    if (localtime_r(&tt, &tm) == nullptr) return std::nullopt;
    return static_cast<std::int64_t>(tm.tm_gmtoff);
}

std::int64_t ThroughMktime(const LocalTime& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&tm));
}

}  // namespace

LocalTime ToLocal(std::int64_t utc) {
    ZoneUpToDate();
    std::time_t tt = static_cast<std::time_t>(utc);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return FromTm(tm);
}

std::int64_t FromLocal(const LocalTime& t) {
    ZoneUpToDate();
    // The wall time read as UTC, less the zone's offset there, is the moment
    // when the offset is the same at that moment and for two days either
    // side (no zone moves by more than a day): then no other moment shows
    // this wall time, and mktime would give the same. Near a change of
    // offset (a time skipped or shown twice) mktime decides, as before.
    if (t.month >= 1 && t.month <= 12) {
        constexpr std::int64_t kTwoDays = 2 * 86400;
        const std::int64_t wall = FromUtcCalendar(t);
        const std::optional<std::int64_t> offset = OffsetAt(wall);
        if (offset) {
            const std::int64_t moment = wall - *offset;
            if (OffsetAt(moment) == offset && OffsetAt(moment - kTwoDays) == offset &&
                OffsetAt(moment + kTwoDays) == offset)
                return moment;
        }
    }
    return ThroughMktime(t);
}

LocalTime ToUtcCalendar(std::int64_t utc) {
    std::time_t tt = static_cast<std::time_t>(utc);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    return FromTm(tm);
}

std::int64_t FromUtcCalendar(const LocalTime& t) {
    std::int64_t days = DaysFrom1899(t.year, t.month, t.day) - DaysFrom1899(1970, 1, 1);
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::int64_t DaysFrom1899(int y, int m, int d) {
    // Days from civil (H. Hinnant's algorithm), shifted to 1899-12-30.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t fromEpoch = era * 146097 + static_cast<std::int64_t>(doe) - 719468;
    return fromEpoch + 25569;  // 1970-01-01 is day 25569
}

double DateValue(const LocalTime& t) {
    double frac = (t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0) / 86400.0;
    return static_cast<double>(DaysFrom1899(t.year, t.month, t.day)) + frac;
}

int WeekDay(int year, int month, int day) {
    // 1899-12-30 was a Saturday.
    std::int64_t d = DaysFrom1899(year, month, day);
    return static_cast<int>(((d % 7) + 7 + 6) % 7);
}

void FakeSource::SleepMs(std::uint32_t ms) {
    ++sleeps_;
    slept_ += ms;
    tick_ += ms;
    subMs_ += ms;
    utc_ += subMs_ / 1000;
    subMs_ %= 1000;
}

}  // namespace orvo::clock
