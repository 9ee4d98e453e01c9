// Money formats of the Windows locale identifiers the suite's currencies
// name: for each, its currency's code, its number of decimal digits and its
// money decimal and grouping separators (Windows-1252 texts), and the
// formatting of an amount text through them. A fixed table; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::locale {

struct MoneyFormat {
    std::uint32_t lcid = 0;
    const char* currencyCode = "";  // ISO 4217
    int digits = 2;
    const char* decimal = ".";
    const char* grouping = ",";
};

// The locale's money format; nullopt for an identifier the table lacks.
std::optional<MoneyFormat> MoneyFormatOf(std::uint32_t lcid);
// Every identifier of the table, in table order (for tests and tools).
std::size_t MoneyFormatCount();
MoneyFormat MoneyFormatAt(std::size_t i);

// `amount` (an optional "-", digits, optionally "." and digits) written
// with the locale's separators: rounded to `digits` decimals (halves away
// from zero; -1 = the locale's own count), grouped by threes when
// `grouped`, "-" in front of a negative value. nullopt when `amount` is not
// such a number or the locale is unknown.
std::optional<std::string> FormatMoney(std::uint32_t lcid, std::string_view amount, int digits, bool grouped);

}  // namespace orvo::locale
