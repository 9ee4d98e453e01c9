// The date conversions of the automation helpers: any automation date
// gives a time value or 0xFFFFFFFF, and a time value in the range comes
// back unchanged through an automation date.
#include <cstdint>
#include <cstring>

#include "platform/suite/orvoshare/orvoshare.h"
#include "platform/testing/testing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orvo::testing::ScopedTimeZone zone("Europe/Paris");
    if (size < 8) return 0;
    double date = 0;
    std::memcpy(&date, data, 8);
    const std::uint32_t t = orvo::orvoshare::OrvoVb2CDate(date);
    if (t != orvo::orvoshare::kNoTime && orvo::orvoshare::IsDateWithOrvoRange(t)) {
        const std::uint32_t again = orvo::orvoshare::OrvoVb2CDate(orvo::orvoshare::C2VbDateHelper(t));
        if (again != t) __builtin_trap();
    }
    std::uint32_t time = 0;
    std::memcpy(&time, data, 4);
    if (orvo::orvoshare::IsDateWithOrvoRange(time) &&
        orvo::orvoshare::OrvoVb2CDate(orvo::orvoshare::C2VbDateHelper(time)) != time)
        __builtin_trap();
    return 0;
}
