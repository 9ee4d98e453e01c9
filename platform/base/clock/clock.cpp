#include "platform/base/clock/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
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

LocalTime ToLocal(std::int64_t utc) {
    std::time_t tt = static_cast<std::time_t>(utc);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return FromTm(tm);
}

std::int64_t FromLocal(const LocalTime& t) {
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
