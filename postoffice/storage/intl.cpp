/*
 * Keeps one process-wide IntlSettings and formats dates and times from it. ReadIntlSettings starts
 * from the struct's defaults, overrides each key the lookup returns, and stores the result through
 * SetIntlSettings, which cuts the texts to their limits. FormatDate and FormatTime only read the
 * stored settings through Intl().
 */
#include "postoffice/storage/intl.h"

#include <cstdio>
#include <cstdlib>

#include "platform/desktop/registry/registry.h"

namespace orvo::postoffice {
namespace {

// A function-local static, so it holds the defaults from first use, even before any read.
IntlSettings& Current() {
    static IntlSettings s;
    return s;
}

// Takes a copy and cuts each text to its limit: 1, 4, 4 and 10 characters.
IntlSettings Cut(IntlSettings s) {
    if (s.sTime.size() > 1) s.sTime.resize(1);
    if (s.s1159.size() > 4) s.s1159.resize(4);
    if (s.s2359.size() > 4) s.s2359.resize(4);
    if (s.sShortDate.size() > 10) s.sShortDate.resize(10);
    return s;
}

// The profile integer rule: optional sign and leading digits, else the default.
int ProfileInt(const std::optional<std::string>& v, int def) {
    if (!v) return def;
    const std::string& s = *v;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    // A sign is taken only if a digit follows it: "-x" falls back to the default.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return def;
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        n = n * 10 + (s[i] - '0');
        // Capping at each digit keeps n from overflowing: "99999999999" gives 2147483647, and its
        // negative form gives -2147483647.
        if (n > 0x7FFFFFFF) n = 0x7FFFFFFF;
    }
    return static_cast<int>(neg ? -n : n);
}

std::string Num(int v, bool twoDigits) {
    char buf[16];
    // A two-digit field pads 5 to "05"; values of 100 or more print whole.
    std::snprintf(buf, sizeof buf, twoDigits ? "%02d" : "%d", v);
    return buf;
}

}  // namespace

void ReadIntlSettings(const IntlLookup& lookup) {
    IntlSettings s;
    s.iTime = ProfileInt(lookup("iTime"), s.iTime);
    s.iTLzero = ProfileInt(lookup("iTLzero"), s.iTLzero);
    if (auto v = lookup("sTime")) s.sTime = *v;
    if (auto v = lookup("s1159")) s.s1159 = *v;
    if (auto v = lookup("s2359")) s.s2359 = *v;
    if (auto v = lookup("sShortDate")) s.sShortDate = *v;
    SetIntlSettings(s);
}

void ReadIntlSettings() {
    // The [intl] section of the profile lives in the current user's
    // regional-settings key.
    ReadIntlSettings([](const std::string& key) {
        return registry::GetString(registry::Hive::CurrentUser, "Control Panel\\International", key);
    });
}

const IntlSettings& Intl() { return Current(); }
void SetIntlSettings(const IntlSettings& s) { Current() = Cut(s); }

std::string FormatDate(int day, int month, int yearSince1900) {
    const std::string& pic = Intl().sShortDate;
    int ds = 0, ms = 0, ys = 0;
    std::size_t lastM = std::string::npos;
    for (std::size_t i = 0; i < pic.size(); ++i) {
        if (pic[i] == 'd') ++ds;
        if (pic[i] == 'y') ++ys;
        if (pic[i] == 'M') {
            ++ms;
            lastM = i;
        }
    }
    // The separator follows the last 'M'; at the picture's end that is the
    // terminator, which ends the text after its first part.
    char sep = '/';
    // Example: "MM/dd/yy" has its last 'M' at index 1, so the separator is '/'. "dd.MM.yyyy" gives
    // '.'. An empty picture keeps '/'.
    if (lastM != std::string::npos) sep = lastM + 1 < pic.size() ? pic[lastM + 1] : '\0';
    std::string d = Num(day, ds >= 2), m = Num(month, ms >= 2);
    // Three or more 'y' print the full year. Otherwise the year prints as two digits, and the
    // double modulo keeps a negative year in 0..99, so -1 gives "99".
    std::string y = ys >= 3 ? Num(yearSince1900 + 1900, false) : Num(((yearSince1900 % 100) + 100) % 100, true);
    std::string parts[3];
    // Example: "MM/dd/yy" with day 3, month 7 and year 95 gives "07/03/95". An empty picture falls
    // to month-day-year order.
    char first = pic.empty() ? '\0' : pic[0];
    if (first == 'd') {
        parts[0] = d, parts[1] = m, parts[2] = y;
    } else if (first == 'y') {
        parts[0] = y, parts[1] = m, parts[2] = d;
    } else {
        parts[0] = m, parts[1] = d, parts[2] = y;
    }
    if (sep == '\0') return parts[0];
    return parts[0] + sep + parts[1] + sep + parts[2];
}

std::string FormatTime(int hour, int minute) {
    const IntlSettings& s = Intl();
    bool clock24 = s.iTime != 0;
    int h = hour;
    if (!clock24) {
        // On a 12-hour clock, hour 0 shows as 12 and hour 13 as 1. With the defaults, (13, 5)
        // gives "01:05 PM".
        h = hour % 12;
        if (h == 0) h = 12;
    }
    std::string out = Num(h, s.iTLzero != 0) + s.sTime + Num(minute, true);
    if (!clock24) out += " " + (hour < 12 ? s.s1159 : s.s2359);
    return out;
}

}  // namespace orvo::postoffice
