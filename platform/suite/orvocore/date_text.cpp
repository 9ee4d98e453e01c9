/*
 * Reads the year from a short date text, taking the day, month and year fields in the order of the
 * locale's short date picture. It gives 1 when the text holds exactly three numbers forming a real
 * date from 1970 to 2031, else 0. The year is set as soon as its field is read, even when the call
 * then gives 0.
 */
#include "platform/suite/orvocore/date_text.h"

#include <string>
#include <vector>

#include "platform/clock/locale.h"

namespace orvo::orvocore {

int GetYearFromDateString(std::string_view text, int& year) {
    year = 0;
    // The order of the fields: the picture's d, M and y runs as they come.
    std::string order;
    // For example, "dd.MM.yyyy" gives the order "dMy"; repeated letters count once.
    for (char c : locale::Get().shortDateFormat) {
        const char f = c == 'd' ? 'd' : c == 'M' ? 'M' : c == 'y' ? 'y' : 0;
        if (f && order.find(f) == std::string::npos) order += f;
    }
    // A picture that lacks one of the three fields falls back to month, day, year.
    if (order.size() != 3) order = "Mdy";
    // The numbers of the text; a field longer than a year is no date.
    std::vector<int> numbers;
    std::vector<std::size_t> widths;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t j = i;
        int n = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            // Only the first four digits are added up; a longer run is refused just below.
            if (j - i < 4) n = n * 10 + (text[j] - '0');
            ++j;
        }
        if (j - i > 4 || numbers.size() == 3) return 0;
        numbers.push_back(n);
        widths.push_back(j - i);
        i = j;
    }
    int day = 0, month = 0;
    bool yearRead = false;
    for (std::size_t f = 0; f < numbers.size(); ++f) {
        if (order[f] == 'd') day = numbers[f];
        if (order[f] == 'M') month = numbers[f];
        if (order[f] == 'y') {
            year = numbers[f];
            // Two-digit years pivot at 70: "69" becomes 2069 (refused by the range check), "70"
            // becomes 1970 and "05" becomes 2005. A three-digit year is kept as written and so
            // falls out of range.
            if (widths[f] <= 2) year += year >= 70 ? 1900 : 2000;
            yearRead = true;
        }
    }
    if (!yearRead || numbers.size() != 3) return 0;
    if (year < 1970 || year > 2031 || month < 1 || month > 12 || day < 1) return 0;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // For example, 29 February passes in 2024 but not in 2023.
    const int most = month == 2 && leap ? 29 : kDays[month - 1];
    return day <= most ? 1 : 0;
}

}  // namespace orvo::orvocore
