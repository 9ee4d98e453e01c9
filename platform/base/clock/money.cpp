/*
 * Formats amount texts as money for the locale identifiers of a fixed table. MoneyFormatOf finds a
 * row by linear scan, and FormatMoney uses that row's digits and separators. Rounding, grouping
 * and the sign are all done on the digit characters, so the amount never passes through a
 * floating-point value.
 */
#include "platform/base/clock/money.h"

#include <array>
#include <string>

namespace orvo::locale {
namespace {

// Grouping spaces are the no-break space (0xA0); the Swiss grouping mark is
// the right single quote (0x92), as the locales write them.
constexpr std::array<MoneyFormat, 33> kTable{{
    {3081, "AUD", 2, ".", ","},    {3079, "EUR", 2, ",", "."},    {2067, "EUR", 2, ",", "."},
    {1046, "BRL", 2, ",", "."},    {4105, "CAD", 2, ".", ","},    {1030, "DKK", 2, ",", "."},
    {1035, "EUR", 2, ",", "\xA0"}, {1036, "EUR", 2, ",", "\xA0"}, {1031, "EUR", 2, ",", "."},
    {3076, "HKD", 2, ".", ","},    {1039, "ISK", 0, ",", "."},    {6153, "EUR", 2, ".", ","},
    {1040, "EUR", 2, ",", "."},    {1041, "JPY", 0, ".", ","},    {5132, "EUR", 2, ",", "."},
    {2058, "MXN", 2, ".", ","},    {1043, "EUR", 2, ",", "."},    {5129, "NZD", 2, ".", ","},
    {1044, "NOK", 2, ",", "\xA0"}, {1034, "EUR", 2, ",", "."},    {1053, "SEK", 2, ",", "\xA0"},
    {2055, "CHF", 2, ".", "\x92"}, {2057, "GBP", 2, ".", ","},    {1033, "USD", 2, ".", ","},
    {1081, "INR", 2, ".", ","},    {1057, "IDR", 2, ",", "."},    {1042, "KRW", 0, ".", ","},
    {1086, "MYR", 2, ".", ","},    {2052, "CNY", 2, ".", ","},    {13321, "PHP", 2, ".", ","},
    {4100, "SGD", 2, ".", ","},    {1054, "THB", 2, ".", ","},    {1028, "TWD", 2, ".", ","},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<MoneyFormat> MoneyFormatOf(std::uint32_t lcid) {
    for (const MoneyFormat& f : kTable)
        if (f.lcid == lcid) return f;
    return std::nullopt;
}

std::size_t MoneyFormatCount() { return kTable.size(); }
// std::array::at, so an index at or past MoneyFormatCount() throws std::out_of_range.
MoneyFormat MoneyFormatAt(std::size_t i) { return kTable.at(i); }

std::optional<std::string> FormatMoney(std::uint32_t lcid, std::string_view amount, int digits, bool grouped) {
    auto format = MoneyFormatOf(lcid);
    if (!format) return std::nullopt;
    // Any negative count, not only -1, takes the locale's own.
    if (digits < 0) digits = format->digits;
    if (digits > 9) return std::nullopt;
    bool negative = !amount.empty() && amount[0] == '-';
    if (negative) amount.remove_prefix(1);
    std::size_t dot = amount.find('.');
    std::string whole(amount.substr(0, dot));
    std::string fraction(dot == std::string_view::npos ? std::string_view{} : amount.substr(dot + 1));
    // Refuses "", "-" and "."; one side of the dot may be empty, as in ".5" or "7.".
    if (whole.empty() && fraction.empty()) return std::nullopt;
    for (char c : whole + fraction)
        if (!IsDigit(c)) return std::nullopt;
    // Round on the digit text itself: no precision is lost however long it is.
    bool up = fraction.size() > static_cast<std::size_t>(digits) && fraction[static_cast<std::size_t>(digits)] >= '5';
    fraction.resize(static_cast<std::size_t>(digits), '0');
    std::string all = (whole.empty() ? "0" : whole) + fraction;
    // The carry runs through trailing nines: "9.999" gives "999", then "000", then a leading '1'
    // makes "1000", which the split below cuts into "10" and "00".
    if (up) {
        std::size_t i = all.size();
        while (i > 0 && all[i - 1] == '9') all[--i] = '0';
        if (i == 0)
            all.insert(all.begin(), '1');
        else
            ++all[i - 1];
    }
    whole = all.substr(0, all.size() - fraction.size());
    fraction = all.substr(whole.size());
    std::size_t lead = whole.find_first_not_of('0');
    whole = lead == std::string::npos ? "0" : whole.substr(lead);
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A mark goes before each digit that has a multiple of three digits after it: "1234567"
        // gets one before indexes 1 and 4.
        if (grouped && i > 0 && (whole.size() - i) % 3 == 0) out += format->grouping;
        out += whole[i];
    }
    if (digits > 0) out += format->decimal + fraction;
    // A value that rounds to zero, as "-0.004" to "0.00", drops its minus.
    bool zero = all.find_first_not_of('0') == std::string::npos;
    return (negative && !zero ? "-" : "") + out;
}

}  // namespace orvo::locale
