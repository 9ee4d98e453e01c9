// The helpers behind the modules' automation objects: category lookup and
// creation, the record check and the date conversions.
#include <cmath>

#include "platform/base/clock/clock.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/rectables/category.h"
#include "platform/standins/rectables/table.h"

namespace orvo::orvoshare {
namespace {

constexpr std::size_t kMaxCategoryName = 15;

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// A local date and time as a time value.
std::int64_t Local(std::int64_t y, int mon, int day, int h, int mi, int s) {
    clock::LocalTime t;
    t.year = static_cast<int>(y);
    t.month = mon;
    t.day = day;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return clock::FromLocal(t);
}

// Day 0 of automation dates, counted from 1970-01-01.
constexpr std::int64_t kDaysTo1970 = 25569;

}  // namespace

int GetCategoryIndexHelper(rectables::CCategoryMgr& categories, std::string_view name) {
    if (name == "All") return kAllCategoriesIndex;
    if (const rectables::CCategory* c = categories.FindName(name)) return c->GetIndex();
    return -1;
}

long CreateCategoryHelper(rectables::CCategoryMgr& categories, std::string_view name) {
    if (name.empty() || name.size() > kMaxCategoryName || name.front() == ' ' || name.back() == ' ')
        return kCategoryNameInvalid;
    if (categories.FindName(name)) return kCategoryExists;
    if (categories.Add(rectables::kAnyIndex, rectables::kFreshId, name, true) != 0) return kCategoryLimitReached;
    return 0;
}

bool IsRecordValid(const rectables::CBaseRecord& record) {
    return record.IsValid() && !record.IsDeleted() && !record.IsArchived();
}

double C2VbDateHelper(std::uint32_t time) {
    clock::LocalTime t = clock::ToLocal(time);
    t.millisecond = 0;
    return clock::DateValue(t);
}

std::uint32_t OrvoVb2CDate(double date) {
    // Years 100 to 9999, as automation dates go.
    if (!std::isfinite(date) || date < -657434.0 || date >= 2958466.0) return kNoTime;
    const double whole = std::trunc(date);
    std::int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    std::int64_t day = static_cast<std::int64_t>(whole);
    if (seconds >= 86400) {  // rounding reached the next day
        seconds -= 86400;
        day += date < 0 ? -1 : 1;
    }
    std::int64_t y = 0;
    int m = 0, d = 0;
    CivilFromDays(day - kDaysTo1970, y, m, d);
    if (y < 1969 || y > 2107) return kNoTime;
    const std::int64_t t = Local(y, m, d, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                                 static_cast<int>(seconds % 60));
    if (t < 0 || t >= static_cast<std::int64_t>(kNoTime)) return kNoTime;
    return static_cast<std::uint32_t>(t);
}

bool IsDateWithOrvoRange(std::int64_t time) {
    // Read the bounds at each call: TZ may change.
    const std::int64_t lo = Local(1970, 1, 1, 0, 0, 0), hi = Local(2031, 12, 31, 23, 59, 59);
    return time >= 0 && time >= lo && time <= hi;
}

}  // namespace orvo::orvoshare
