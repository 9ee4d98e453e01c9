// PackedDate and PackedTime: the 4-byte calendar date (day, month, year - 1900,
// 0) and time of day (second, minute, hour, 0) that the post-office files
// keep, their 24-bit word form, day numbers counted from 1 January 1978, and
// their texts in the user's regional settings. Plain values, no pointers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvo::postoffice {

class PackedDate {
public:
    PackedDate() = default;  // all zero: no date
    static PackedDate FromBytes(std::span<const std::uint8_t> four);
    void ToBytes(std::span<std::uint8_t> four) const;

    void Set(std::uint32_t value);  // day + month*256 + year*65536
    std::uint32_t Value() const;
    void SetToday();
    // Days since 1 January 1978; a year byte below 78 counts 100 more.
    std::int32_t DayNumber() const;
    std::int32_t DaysBetween(const PackedDate& other) const { return DayNumber() - other.DayNumber(); }
    std::string Format() const;

    std::uint8_t day() const { return b_[0]; }
    std::uint8_t month() const { return b_[1]; }
    std::uint8_t year() const { return b_[2]; }

private:
    std::uint8_t b_[4] = {0, 0, 0, 0};
};

class PackedTime {
public:
    PackedTime() = default;  // all zero: no time
    static PackedTime FromBytes(std::span<const std::uint8_t> four);
    void ToBytes(std::span<std::uint8_t> four) const;

    void Set(std::uint32_t value);  // second + minute*256 + hour*65536
    std::uint32_t Value() const;
    void SetNow();
    std::string Format() const;  // hour and minute only

    std::uint8_t second() const { return b_[0]; }
    std::uint8_t minute() const { return b_[1]; }
    std::uint8_t hour() const { return b_[2]; }

private:
    std::uint8_t b_[4] = {0, 0, 0, 0};
};

// Date text, one blank, time text.
std::string FormatDateTime(const PackedDate& date, const PackedTime& time);

}  // namespace orvo::postoffice
