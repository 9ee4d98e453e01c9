// The user's regional settings as the suite reads them: date and time
// separators, the short date order and the default interface language.
// Process-wide and replaceable so tests can pin them; set from one thread.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::locale {

struct Settings {
    char dateSeparator = '/';
    char timeSeparator = ':';
    std::string shortDateFormat = "M/d/yyyy";
    std::uint16_t defaultLanguage = 0x0409;  // Windows language id (English, US)
};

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
