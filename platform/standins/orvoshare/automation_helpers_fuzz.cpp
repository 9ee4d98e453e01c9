// The date conversions of the automation helpers: any automation date
// gives a time value or 0xFFFFFFFF, and a time value in the range comes
// back unchanged through an automation date, except in the hour a change
// back from summer time repeats, which a local date cannot tell apart: there
// it may come back as the other instant of the same wall time.
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/base/testing/testing.h"
#include "platform/standins/orvoshare/orvoshare.h"

namespace {

bool SameWallTime(std::uint32_t a, std::uint32_t b) {
    const std::time_t ta = a, tb = b;
    std::tm la{}, lb{};
    localtime_r(&ta, &la);
    localtime_r(&tb, &lb);
    return la.tm_year == lb.tm_year && la.tm_yday == lb.tm_yday && la.tm_hour == lb.tm_hour && la.tm_min == lb.tm_min &&
           la.tm_sec == lb.tm_sec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orvo::testing::ScopedTimeZone zone("Europe/Paris");
    if (size < 8) return 0;
    double date = 0;
    std::memcpy(&date, data, 8);
    const std::uint32_t t = orvo::orvoshare::OrvoVb2CDate(date);
    if (t != orvo::orvoshare::kNoTime && orvo::orvoshare::IsDateWithOrvoRange(t)) {
        const std::uint32_t again = orvo::orvoshare::OrvoVb2CDate(orvo::orvoshare::C2VbDateHelper(t));
        // A date in the repeated hour may come back as the other instant.
        if (again != t && !SameWallTime(again, t)) __builtin_trap();
    }
    std::uint32_t time = 0;
    std::memcpy(&time, data, 4);
    if (orvo::orvoshare::IsDateWithOrvoRange(time)) {
        const std::uint32_t back = orvo::orvoshare::OrvoVb2CDate(orvo::orvoshare::C2VbDateHelper(time));
        if (back != time && !SameWallTime(back, time)) __builtin_trap();
    }
    return 0;
}
