// The common library's reading of typed date texts. It lives with the
// module that calls it, so it reads the locale that module's clock layer
// holds. Thread-safe.
#pragma once

#include <string_view>

namespace orvo::orvocore {

// The year of a date text as the user types it (the fields in the order
// of the locale's short date picture: day, month and year, any run of
// non-digits between them). Non-zero when the text is a whole date whose
// year lies in 1970..2031; `year` gets the year read (two-digit years: 70
// to 99 are 19xx, the others 20xx), 0 when no year could be read. A
// date-changed handler keeps a good date and can still use the year of a
// refused one.
int GetYearFromDateString(std::string_view text, int& year);

}  // namespace orvo::orvocore
