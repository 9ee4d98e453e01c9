// The user's regional settings as the suite reads them: date and time
// separators, the short date and time formats with the morning and
// afternoon markers, and the default interface language; and the formatting
// of a local time through those pictures. Process-wide and replaceable so
// tests can pin them; set from one thread.
//
// The default language is a Windows language identifier (primary language in
// the low ten bits, territory above). It is read once, at the first Get(),
// from the first non-empty of LC_ALL, LC_MESSAGES and LANG ("de_CH.UTF-8"
// gives 0x0807); "C", "POSIX", nothing set or a language the table does not
// know give 0x0409, English (United States).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/clock/clock.h"

namespace orvo::locale {

struct Settings {
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "M/d/yyyy";
    std::string timeFormat = "h:mm:ss tt";
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";
    std::uint16_t defaultLanguage = 0x0409;  // Windows language id (English, US)
    // The system's default language identifier; 0 means the user's
    // (defaultLanguage), as on a machine whose user kept the system's.
    std::uint16_t systemLanguage = 0;
    // The user's number and money decimal separators (Windows-1252 texts).
    std::string decimalSeparator = ".";
    std::string monetaryDecimalSeparator = ".";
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

// A date typed by the user, read by the short date picture: its day,
// month and year fields in the picture's order, any run of non-digits
// between them (two-digit years: 70 to 99 are 19xx, the others 20xx).
// `fields` counts the numbers read (more than three, or one longer than
// four digits, gives 0 fields); a field the text lacks stays 0.
struct TypedDate {
    int year = 0, month = 0, day = 0;
    int fields = 0;
    // Three fields naming a day of the calendar.
    bool IsDate() const;
};
TypedDate ReadShortDate(std::string_view text);

const Settings& Get();
void Set(const Settings& s);
// Back to the defaults, with the default language read from the environment
// at the first Get().
void Reset();

// The user's default language identifier (Get().defaultLanguage).
std::uint16_t UserDefaultLanguage();
// The system's default language identifier (Get().systemLanguage, else the
// user's).
std::uint16_t SystemDefaultLanguage();

// The identifier for a locale name "language[_TERRITORY][.codeset][@modifier]":
// a pair the table holds gives its own identifier, a known language with
// another or no territory 0x0400 + its primary language, anything else
// 0x0409.
std::uint16_t LanguageIdFromLocaleName(std::string_view name);
// LanguageIdFromLocaleName of the first non-empty of LC_ALL, LC_MESSAGES and
// LANG, read now.
std::uint16_t LanguageIdFromEnvironment();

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
