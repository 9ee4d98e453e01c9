/*
 * Keeps the calendar's selected day and changes it only to a valid date: SetSelection checks and
 * stores, Pick also sends kDatePicked to the owner, and typeText lets the action driver pick from
 * year-month-day text.
 */
#include "platform/standins/orvoui/date_picker.h"

#include <cstdio>

#include "platform/base/clock/locale.h"

namespace orvo::orvoui {

COrvoUIDatePicker::COrvoUIDatePicker(ui::Control* parent, int id, int left, int top, int width, int height)
    : ui::Panel(parent, std::to_string(id)), id_(id) {
    setBounds(left, top, width, height);
    tabStop = true;
}

bool COrvoUIDatePicker::SetSelection(int year, int month, int day, int) {
    locale::TypedDate d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.fields = 3;
    // An invalid day is refused and the previous selection stays.
    if (!d.IsDate()) return false;
    year_ = year;
    month_ = month;
    day_ = day;
    return true;
}

void COrvoUIDatePicker::GetSelection(int& year, int& month, int& day) const {
    year = year_;
    month = month_;
    day = day_;
}

bool COrvoUIDatePicker::Pick(int year, int month, int day) {
    if (!SetSelection(year, month, day, 0)) return false;
    if (notifyOwner)
        notifyOwner(kDatePicked, static_cast<std::uintptr_t>(year & 0xFFFF),
                    static_cast<std::intptr_t>((month & 0xFFFF) << 16 | (day & 0xFFFF)));
    return true;
}

ui::Drive COrvoUIDatePicker::typeText(const std::string& t) {
    int y = 0, m = 0, d = 0;
    char end = 0;
    // %c takes anything after the day, making four fields and a refusal; a hidden picker refuses
    // too.
    if (!showing() || std::sscanf(t.c_str(), "%d-%d-%d%c", &y, &m, &d, &end) != 3) return ui::Drive::Refused;
    return Pick(y, m, d) ? ui::Drive::Done : ui::Drive::Refused;
}

std::string COrvoUIDatePicker::dumpState() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "selected=%04d-%02d-%02d", year_, month_, day_);
    return buf;
}

}  // namespace orvo::orvoui
