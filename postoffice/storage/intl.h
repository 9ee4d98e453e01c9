// The engine's regional settings (the [intl] values it reads once when the
// library is loaded, with fixed defaults) and the two text formatters built on
// them, FormatDate and FormatTime.
//
// The settings are process-wide: read them once at load (ReadIntlSettings) or
// set them from a test (SetIntlSettings / ScopedIntl) before any formatting;
// formatting itself only reads them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvo::postoffice {

struct IntlSettings {
    int iTime = 0;                        // 0: 12-hour clock; other: 24-hour clock
    int iTLzero = 1;                      // 0: hours without a leading zero
    std::string sTime = ":";              // time separator, at most 1 character
    std::string s1159 = "AM";             // morning suffix, at most 4 characters
    std::string s2359 = "PM";             // afternoon suffix, at most 4 characters
    std::string sShortDate = "MM/dd/yy";  // date picture, at most 10 characters
};

// Where the [intl] values come from: key name -> text, nothing when absent.
using IntlLookup = std::function<std::optional<std::string>(const std::string& key)>;

// Reads every key through `lookup` (integers by the profile rule: leading
// decimal digits with an optional sign, else the default), cutting texts to
// their sizes, and makes the result the process-wide settings.
void ReadIntlSettings(const IntlLookup& lookup);
// Reads from the machine's regional settings (the registry stand-in's
// "Control Panel\International" key of the current user).
void ReadIntlSettings();
const IntlSettings& Intl();
// Test setter; texts are cut to their sizes as when read.
void SetIntlSettings(const IntlSettings& s);

class ScopedIntl {
public:
    explicit ScopedIntl(const IntlSettings& s) : old_(Intl()) { SetIntlSettings(s); }
    ~ScopedIntl() { SetIntlSettings(old_); }
    ScopedIntl(const ScopedIntl&) = delete;
    ScopedIntl& operator=(const ScopedIntl&) = delete;

private:
    IntlSettings old_;
};

// The date text in the short-date picture's order and widths.
std::string FormatDate(int day, int month, int yearSince1900);
// Hour and minute in the settings' clock; no seconds.
std::string FormatTime(int hour, int minute);

}  // namespace orvo::postoffice
