/*
 * Reads a locale short date, giving its year when three fields were read, and success for years
 * 1970..2031.
 */
#include "platform/standins/orvocore/date_text.h"

#include "platform/base/clock/locale.h"

namespace orvo::orvocore {

int GetYearFromDateString(std::string_view text, int& year) {
    const locale::TypedDate d = locale::ReadShortDate(text);
    year = d.fields == 3 ? d.year : 0;
    return d.IsDate() && d.year >= 1970 && d.year <= 2031 ? 1 : 0;
}

}  // namespace orvo::orvocore
