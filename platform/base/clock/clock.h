// Time for the whole suite: UTC seconds, local calendar time (following TZ),
// a millisecond tick and sleeping, all through one replaceable source so
// tests can pin them. Also the class library's date value (days since
// 1899-12-30 with the time as the fraction).
//
// The installed source is process-wide; install and remove it from one
// thread (tests do it in their set-up). The default source is thread-safe.
#pragma once

#include <cstdint>
#include <memory>

namespace orvo::clock {

struct LocalTime {
    int year = 1970, month = 1, day = 1;  // month 1..12
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int weekday = 4;  // 0 Sunday .. 6 Saturday
};

class Source {
public:
    virtual ~Source() = default;
    virtual std::int64_t UtcSeconds() = 0;
    virtual std::uint32_t TickMs() = 0;
    virtual void SleepMs(std::uint32_t ms) = 0;
    // Local time of the current moment; the default converts UtcSeconds
    // through TZ.
    virtual LocalTime Local();
};

Source& Get();
// Installs a source (not owned) or, with nullptr, the system's again.
void Install(Source* s);

// Convenience calls on the installed source.
inline std::int64_t UtcNow() { return Get().UtcSeconds(); }
inline LocalTime LocalNow() { return Get().Local(); }
inline std::uint32_t Tick() { return Get().TickMs(); }
inline void Sleep(std::uint32_t ms) { Get().SleepMs(ms); }

// Conversions through TZ, as localtime_r and mktime (tm_isdst -1) give
// them. The zone's rules are read once for each value TZ takes (not again
// at every call), so a change of TZ is followed at the next call.
LocalTime ToLocal(std::int64_t utcSeconds);
std::int64_t FromLocal(const LocalTime& t);
// UTC calendar conversions (no zone).
LocalTime ToUtcCalendar(std::int64_t utcSeconds);
std::int64_t FromUtcCalendar(const LocalTime& t);

// Days since 1899-12-30 for a calendar date (proleptic Gregorian).
std::int64_t DaysFrom1899(int year, int month, int day);
// The date value of a local time: days since 1899-12-30 plus the fraction of
// the day.
double DateValue(const LocalTime& t);
// Day of week, 0 Sunday.
int WeekDay(int year, int month, int day);

// A manually driven source for tests: time stands still unless advanced;
// SleepMs advances the tick and the clock and counts the calls.
class FakeSource : public Source {
public:
    explicit FakeSource(std::int64_t utc = 1054258226 /* 2003-05-30 01:30:26 UTC */) : utc_(utc) {}
    std::int64_t UtcSeconds() override { return utc_; }
    std::uint32_t TickMs() override { return tick_; }
    void SleepMs(std::uint32_t ms) override;
    void Advance(std::uint32_t ms) {
        SleepMs(ms);
        --sleeps_;
    }
    void SetUtc(std::int64_t utc) { utc_ = utc; }
    int sleeps() const { return sleeps_; }
    std::uint64_t sleptMs() const { return slept_; }

private:
    std::int64_t utc_;
    std::uint32_t tick_ = 1000;
    std::uint32_t subMs_ = 0;
    int sleeps_ = 0;
    std::uint64_t slept_ = 0;
};

// Installs a source for a scope.
class ScopedSource {
public:
    explicit ScopedSource(Source& s) { Install(&s); }
    ~ScopedSource() { Install(nullptr); }
    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;
};

}  // namespace orvo::clock
