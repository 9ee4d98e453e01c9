/*
 * Converts the 4-byte packed date and time to and from bytes and 24-bit words, fills them from the
 * local clock, counts day numbers and formats them through FormatDate and FormatTime. Both types
 * share the same helpers: byte 0 is the low byte of the word, and byte 3 is kept zero.
 */
#include "postoffice/storage/packed_date.h"

#include "platform/base/bytes/bytes.h"
#include "platform/base/clock/clock.h"
#include "postoffice/storage/intl.h"

namespace orvo::postoffice {
namespace {
constexpr std::int32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

void Load(std::uint8_t* b, std::span<const std::uint8_t> four) {
    for (std::size_t i = 0; i < 4; ++i) b[i] = bytes::Get8(four, i);
}
void Store(const std::uint8_t* b, std::span<std::uint8_t> four) {
    for (std::size_t i = 0; i < 4; ++i) bytes::Put8(four, i, b[i]);
}
// Byte 3 is cleared, so any bits of v above 24 are dropped.
void Set24(std::uint8_t* b, std::uint32_t v) {
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
    b[2] = static_cast<std::uint8_t>(v >> 16);
    b[3] = 0;
}
std::uint32_t Get24(const std::uint8_t* b) { return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16); }
}  // namespace

PackedDate PackedDate::FromBytes(std::span<const std::uint8_t> four) {
    PackedDate d;
    Load(d.b_, four);
    return d;
}
void PackedDate::ToBytes(std::span<std::uint8_t> four) const { Store(b_, four); }
void PackedDate::Set(std::uint32_t value) { Set24(b_, value); }
std::uint32_t PackedDate::Value() const { return Get24(b_); }

void PackedDate::SetToday() {
    clock::LocalTime t = clock::LocalNow();
    Set(static_cast<std::uint32_t>((t.year - 1900) * 65536 + t.month * 256 + t.day));
}

std::int32_t PackedDate::DayNumber() const {
    std::int32_t y = b_[2];
    if (y < 78) y += 100;
    std::int32_t m = b_[1], d = b_[0];
    // A month outside 1..12 adds nothing from the table.
    std::int32_t before = (m >= 1 && m <= 12) ? kDaysBefore[m - 1] : 0;
    // Year byte 100, month 1, day 1: before is 0, and days = 1 + 0 + 22*365 + 23/4 = 8036; there
    // is no leap day because the month is not above 2, so the result is 8035. (y - 77) / 4 counts
    // the leap years from 1980 up to the year before; the next line adds the current year's leap
    // day from March on.
    std::int32_t days = d + before + (y - 78) * 365 + (y - 77) / 4;
    if ((y - 76) % 4 == 0 && m > 2) ++days;
    return days - 1;
}

std::string PackedDate::Format() const { return FormatDate(b_[0], b_[1], b_[2]); }

PackedTime PackedTime::FromBytes(std::span<const std::uint8_t> four) {
    PackedTime t;
    Load(t.b_, four);
    return t;
}
void PackedTime::ToBytes(std::span<std::uint8_t> four) const { Store(b_, four); }
void PackedTime::Set(std::uint32_t value) { Set24(b_, value); }
std::uint32_t PackedTime::Value() const { return Get24(b_); }

void PackedTime::SetNow() {
    clock::LocalTime t = clock::LocalNow();
    Set(static_cast<std::uint32_t>(t.hour * 65536 + t.minute * 256 + t.second));
}

std::string PackedTime::Format() const { return FormatTime(b_[2], b_[1]); }

std::string FormatDateTime(const PackedDate& date, const PackedTime& time) {
    return date.Format() + " " + time.Format();
}

}  // namespace orvo::postoffice
