/*
 * Converts list cells to integers or date values and compares them for the picture list's column
 * sort. CompareCells picks the conversion by the column kind and negates the result for a
 * descending sort. Integer cells go through TryStrToIntValue and the inverted CompareInts. Date
 * cells go through TryStrToDateValue and CompareDoubles, and text cells go through CompareTexts.
 * The date parser reads the locale's separators at every call.
 */
#include "album/model/list_sort.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/text/text.h"

namespace orvo::album {
namespace {

// Reads an unsigned decimal number at `pos` (at least one digit).
bool ReadNumber(const std::string& s, std::size_t& pos, int* out) {
    const std::size_t start = pos;
    long long v = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        v = v * 10 + (s[pos] - '0');
        // Capping at 99999 while reading keeps the long long from overflowing, and the result
        // always fits an int.
        if (v > 99999) return false;
        ++pos;
    }
    // No digit at pos fails, so an empty field such as "2004//7" is refused.
    if (pos == start) return false;
    *out = static_cast<int>(v);
    return true;
}

bool Expect(const std::string& s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

// Digits and punctuation map to themselves both ways, so they count as not lower.
bool IsLowerLetter(char c) { return text::LowerChar(c) == c && text::UpperChar(c) != c; }

int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 and 2004 are leap years, and 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be 1 to 12; TryStrToDateValue tests the month range first in its short-circuit
    // condition.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string Trim(const std::string& s) {
    // Only the space character is trimmed, not tabs; all spaces gives "".
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

bool TryStrToIntValue(const std::string& text, std::int32_t* value) {
    std::string t = Trim(text);
    // std::from_chars takes a minus but not a plus, so "+3" has its plus removed and reads as 3.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    std::int32_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The parse must reach the end, so "12a" and "1 2" fail; "2147483648" gives an out-of-range
    // error rather than wrapping.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    *value = v;
    return true;
}

bool TryStrToDateValue(const std::string& text, double* value) {
    const auto& loc = locale::Get();
    const std::string t = Trim(text);
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (!ReadNumber(t, pos, &y) || !Expect(t, pos, loc.dateSeparator) || !ReadNumber(t, pos, &mo) ||
        !Expect(t, pos, loc.dateSeparator) || !ReadNumber(t, pos, &d))
        return false;
    // After the date there must be a space (more may follow), then hours, minutes and seconds,
    // ending the text; "2004/3/7 9:5" fails.
    if (pos < t.size()) {
        if (!Expect(t, pos, ' ')) return false;
        while (pos < t.size() && t[pos] == ' ') ++pos;
        if (!ReadNumber(t, pos, &h) || !Expect(t, pos, loc.timeSeparator) || !ReadNumber(t, pos, &mi) ||
            !Expect(t, pos, loc.timeSeparator) || !ReadNumber(t, pos, &sec) || pos != t.size())
            return false;
    }
    // Ranges are checked only after parsing, so "2004/2/30" parses and is then refused.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo)) return false;
    // Parts are never negative, since ReadNumber takes digits only. For "9:5:1" the fraction is
    // 32701 / 86400, about 0.3785 of a day.
    if (h > 23 || mi > 59 || sec > 59) return false;
    *value = static_cast<double>(clock::DaysFrom1899(y, mo, d)) + (h * 3600 + mi * 60 + sec) / 86400.0;
    return true;
}

// CompareInts(1, 2) is 1, so an ascending integer column puts the largest first, unlike
// CompareDoubles.
int CompareInts(std::int32_t a, std::int32_t b) { return a < b ? 1 : a == b ? 0 : -1; }

int CompareDoubles(double a, double b) { return a > b ? 1 : a == b ? 0 : -1; }

int CompareTexts(const std::string& a, const std::string& b) {
    if (int c = text::CompareNoCase(a, b)) return c;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i]) continue;
        // Only texts equal apart from case get here; the side with the lower-case letter at the
        // first differing byte sorts first, so "sea" comes before "Sea".
        return IsLowerLetter(a[i]) ? -1 : 1;
    }
    return 0;
}

int CompareCells(const std::string& a, const std::string& b, ColumnSort kind, bool descending) {
    // Stays 0 for a kind the switch does not name, and for integer or date cells where neither
    // text converts.
    int result = 0;
    switch (kind) {
        case kSortInteger: {
            std::int32_t x = 0, y = 0;
            const bool ok1 = TryStrToIntValue(a, &x), ok2 = TryStrToIntValue(b, &y);
            // A text that fails counts as 0: "12" against "No Title" is CompareInts(12, 0), which
            // is -1.
            if (ok1 || ok2) result = CompareInts(ok1 ? x : 0, ok2 ? y : 0);
            break;
        }
        case kSortDateTime: {
            double x = 0, y = 0;
            const bool ok1 = TryStrToDateValue(a, &x), ok2 = TryStrToDateValue(b, &y);
            if (ok1 || ok2) result = CompareDoubles(ok1 ? x : 0, ok2 ? y : 0);
            break;
        }
        case kSortText: result = CompareTexts(a, b); break;
    }
    // Negating also flips the inverted integer order, so a descending integer column puts the
    // smallest first.
    return descending ? -result : result;
}

}  // namespace orvo::album
