// Any bytes as a date a person types into the expense date field, under
// one of several short date pictures (chosen by the first byte): the year
// reader stays in bounds and accepts only whole dates of 1970-2031; the
// date field takes exactly the whole dates, and the date it took, shown
// again, reads back as the same day.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/standins/orvocore/date_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo;
    if (size == 0) return 0;
    static const char* const kPictures[] = {"M/d/yyyy", "dd.MM.yyyy", "yyyy-MM-dd", "d/M/yy", "yy"};
    locale::Settings s;
    s.shortDateFormat = kPictures[data[0] % 5];
    locale::Set(s);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    int year = -1;
    const int good = orvocore::GetYearFromDateString(text, year);
    const locale::TypedDate d = locale::ReadShortDate(text);
    if (good && (year < 1970 || year > 2031 || !d.IsDate())) std::abort();
    if (year != 0 && year != d.year) std::abort();
    mfc::CDateTimeCtrl field(nullptr, 18348);
    field.SetTime(86400 * 365);
    const std::int64_t before = field.GetTime();
    (void)field.typeText(text);
    if (!d.IsDate() && field.GetTime() != before) std::abort();
    if (d.IsDate() && d.year >= 1970 && d.year <= 2031) {
        const clock::LocalTime t = clock::ToLocal(field.GetTime());
        if (t.year != d.year || t.month != d.month || t.day != d.day) std::abort();
        // Shown again, the date reads back only under a picture that shows
        // day, month and year ("yy" shows the year alone, and a text is read
        // as month, day, year where the picture lacks a field).
        const std::string picture = s.shortDateFormat;
        if (picture.find('d') == std::string::npos || picture.find('M') == std::string::npos) return 0;
        field.SetTime(field.GetTime());
        const locale::TypedDate again = locale::ReadShortDate(field.GetWindowText());
        if (again.month != d.month || again.day != d.day || (again.year % 100) != (d.year % 100)) std::abort();
    }
    return 0;
}
