/*
 * Formats dates and times from pictures made of pattern letters, quoted text and separator
 * characters, using process-wide regional settings kept behind a mutex. Walk does the scanning for
 * both formatters, which only turn each letter run into a number or a day-part marker.
 * WithoutSeconds edits a picture before formatting.
 */
#include "platform/clock/locale.h"

#include <mutex>

namespace orvo::locale {
namespace {
// Guards only the copy or reference taken in Get and the assignment in Set; Get's reference is
// read after the lock is released.
std::mutex g_mu;
Settings& Current() {
    static Settings s;
    return s;
}

std::string Number(int value, std::size_t digits) {
    // Negatives print as 0, and padding only widens: Number(5, 2) is "05", while Number(2024, 2)
    // stays "2024".
    std::string s = std::to_string(value < 0 ? 0 : value);
    if (s.size() < digits) s.insert(0, digits - s.size(), '0');
    return s;
}

// Walks a picture: runs of one pattern letter go to `field` (letter, run
// length), quoted text and every other character to the output as text.
template <typename Field>
std::string Walk(std::string_view picture, std::string_view letters, Field field) {
    const Settings& loc = Get();
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '\'') {
            std::size_t j = i + 1;
            for (; j < picture.size(); ++j) {
                if (picture[j] != '\'') {
                    out += picture[j];
                } else if (j + 1 < picture.size() && picture[j + 1] == '\'') {
                    out += '\'';
                    ++j;
                } else {
                    break;
                }
            }
            i = j + 1;
            continue;
        }
        if (letters.find(c) != std::string_view::npos) {
            std::size_t j = i;
            while (j < picture.size() && picture[j] == c) ++j;
            // A run is counted whole, so "dd" reaches field as ('d', 2).
            out += field(c, j - i);
            i = j;
            continue;
        }
        // "/" and ":" stand for the locale's separators rather than themselves.
        if (c == '/') out += loc.dateSeparator;
        else if (c == ':') out += loc.timeSeparator;
        else out += c;
        ++i;
    }
    return out;
}

}  // namespace

std::string FormatDate(const clock::LocalTime& t, std::string_view picture) {
    return Walk(picture, "dMy", [&](char c, std::size_t n) -> std::string {
        switch (c) {
            case 'd': return Number(t.day, n >= 2 ? 2 : 1);
            case 'M': return Number(t.month, n >= 2 ? 2 : 1);
            // One or two y letters give the year modulo 100 padded to the run (2005 gives "5" or
            // "05"); three or more give the full year padded to four digits.
            default: return n <= 2 ? Number(t.year % 100, n) : Number(t.year, 4);
        }
    });
}

std::string FormatTime(const clock::LocalTime& t, std::string_view picture) {
    const Settings loc = Get();
    return Walk(picture, "hHmst", [&](char c, std::size_t n) -> std::string {
        const std::size_t width = n >= 2 ? 2 : 1;
        switch (c) {
            // Twelve-hour clock: hour 0 shows 12 and hour 13 shows 1.
            case 'h': return Number(t.hour % 12 == 0 ? 12 : t.hour % 12, width);
            case 'H': return Number(t.hour, width);
            case 'm': return Number(t.minute, width);
            case 's': return Number(t.second, width);
            default: {
                const std::string& marker = t.hour < 12 ? loc.amDesignator : loc.pmDesignator;
                // "tt" gives the whole designator and "t" only its first character.
                return n >= 2 ? marker : marker.substr(0, 1);
            }
        }
    });
}

std::string WithoutSeconds(std::string_view picture) {
    std::string p(picture);
    std::size_t s = 0;
    for (bool quoted = false; s < p.size(); ++s) {
        // Quoted text is skipped, so an s inside quotes is not a seconds field.
        if (p[s] == '\'') quoted = !quoted;
        else if (!quoted && p[s] == 's') break;
    }
    if (s == p.size()) return p;
    std::size_t end = s;
    while (end < p.size() && p[end] == 's') ++end;
    // Back to just after the minutes (or the hours when there are none).
    std::size_t from = p.find_last_of("mhH", s);
    // For "h:mm:ss tt" the seconds run is 5 to 7 and the last m before it is at 3, so 4 to 7 is
    // erased, giving "h:mm tt"; without an hour or minute letter only the s run goes.
    from = from == std::string::npos ? s : from + 1;
    p.erase(from, end - from);
    return p;
}

const Settings& Get() {
    std::lock_guard<std::mutex> l(g_mu);
    return Current();
}
void Set(const Settings& s) {
    std::lock_guard<std::mutex> l(g_mu);
    Current() = s;
}
// Assigns a default-constructed Settings through Set.
void Reset() { Set(Settings{}); }

}  // namespace orvo::locale
