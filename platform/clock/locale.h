// The user's regional settings as the suite reads them: date and time
// separators, the short date order and the default interface language.
// Process-wide and replaceable so tests can pin them; set from one thread.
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

namespace orvo::locale {

struct Settings {
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "M/d/yyyy";
    std::uint16_t defaultLanguage = 0x0409;  // Windows language id (English, US)
};

const Settings& Get();
void Set(const Settings& s);
// Back to the defaults, with the default language read from the environment
// at the first Get().
void Reset();

// The user's default language identifier (Get().defaultLanguage).
std::uint16_t UserDefaultLanguage();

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
