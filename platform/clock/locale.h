// The user's regional settings as the suite reads them: date and time
// separators, the short date and time formats with the morning and
// afternoon markers, and the default interface language; and the formatting
// of a local time through those pictures. Process-wide and replaceable so
// tests can pin them; set from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"

namespace orvo::locale {

struct Settings {
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "M/d/yyyy";
    std::string timeFormat = "h:mm:ss tt";
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    std::uint16_t defaultLanguage = 0x0409;  // Windows language id (English, US)
};

// A date or time through a picture of the user's settings. Date pictures:
// d dd (day), M MM (month), y yy (two-digit year), yyy yyyy (full year).
// Time pictures: h hh (12-hour), H HH (24-hour), m mm, s ss, t (first
// letter of the marker), tt (the marker). In both, "/" stands for the date
// separator and ":" for the time separator, text in single quotes is copied
// ('' is a quote), and any other character is copied as it is.
std::string FormatDate(const clock::LocalTime& t, std::string_view picture);
std::string FormatTime(const clock::LocalTime& t, std::string_view picture);
// The time picture without its seconds: the seconds and whatever stands
// between them and the minutes before them go ("h:mm:ss tt" -> "h:mm tt").
std::string WithoutSeconds(std::string_view picture);

const Settings& Get();
void Set(const Settings& s);
void Reset();

class Scoped {
public:
    explicit Scoped(const Settings& s) : old_(Get()) { Set(s); }
    ~Scoped() { Set(old_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    Settings old_;
};

}  // namespace orvo::locale
