/*
 * Turns locale names and the LC_ALL, LC_MESSAGES and LANG variables into language identifiers, and
 * keeps the process-wide locale Settings behind a mutex. It formats dates and times from pictures
 * of runs of letters, where quoted text is copied and '/' and ':' become the configured
 * separators. It also reads a typed short date in the field order of the short date picture. The
 * language read from the environment is fixed once per process and becomes the default language of
 * every fresh Settings.
 */
#include "platform/base/clock/locale.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace orvo::locale {
namespace {

constexpr std::uint16_t kEnglishUs = 0x0409;

struct LanguageEntry {
    const char* language;
    std::uint16_t primary;
};
// Primary language identifiers of the languages the table knows.
constexpr LanguageEntry kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D},
    {"th", 0x1E}, {"tr", 0x1F}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26}, {"lt", 0x27},
};

struct LocaleEntry {
    const char* name;  // language_TERRITORY
    std::uint16_t id;
};
// Territories whose identifier is not 0x0400 + the primary language.
constexpr LocaleEntry kLocales[] = {
    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"en_US", 0x0409},
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en_ZA", 0x1C09},
    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C}, {"it_IT", 0x0410},
    {"it_CH", 0x0810}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_AR", 0x2C0A}, {"pt_PT", 0x0816}, {"pt_BR", 0x0416},
    {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"sv_SE", 0x041D}, {"sv_FI", 0x081D}, {"zh_CN", 0x0804}, {"zh_TW", 0x0404},
    {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404},
};

// call_once reads the environment on the first call only, so later changes to the LC_* variables
// or LANG do not reach Defaults or Reset.
std::uint16_t g_environmentLanguage = 0;
std::once_flag g_readEnvironment;

std::uint16_t EnvironmentLanguageOnce() {
    std::call_once(g_readEnvironment, [] { g_environmentLanguage = LanguageIdFromEnvironment(); });
    return g_environmentLanguage;
}

Settings Defaults() {
    Settings s;
    s.defaultLanguage = EnvironmentLanguageOnce();
    return s;
}

std::mutex g_mu;
Settings& Current() {
    // Built on the first call, which is also when the environment is first read; Get and Set hold
    // g_mu around every access.
    static Settings s = Defaults();
    return s;
}

// Negative values print as 0. Padding never truncates, so Number(7, 2) is "07" and Number(2001, 2)
// is "2001".
std::string Number(int value, std::size_t digits) {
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
            // A quote with no closing quote copies the rest of the picture; j then equals the
            // size, and i = j + 1 ends the outer loop.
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
            // The whole run goes to `field` at once, so "yyyy" arrives as ('y', 4).
            out += field(c, j - i);
            i = j;
            continue;
        }
        if (c == '/')
            out += loc.dateSeparator;
        else if (c == ':')
            out += loc.timeSeparator;
        else
            out += c;
        ++i;
    }
    return out;
}

}  // namespace

std::string FormatDate(const clock::LocalTime& t, std::string_view picture) {
    // Day and month runs longer than two still print two digits. A year run of up to two letters
    // prints the year modulo 100 padded to the run length ("yy" of 2001 gives "01"), and a longer
    // one prints four digits.
    return Walk(picture, "dMy", [&](char c, std::size_t n) -> std::string {
        switch (c) {
            case 'd': return Number(t.day, n >= 2 ? 2 : 1);
            case 'M': return Number(t.month, n >= 2 ? 2 : 1);
            default: return n <= 2 ? Number(t.year % 100, n) : Number(t.year, 4);
        }
    });
}

std::string FormatTime(const clock::LocalTime& t, std::string_view picture) {
    const Settings loc = Get();
    return Walk(picture, "hHmst", [&](char c, std::size_t n) -> std::string {
        const std::size_t width = n >= 2 ? 2 : 1;
        switch (c) {
            // 0 and 12 both print as 12, and 13 prints as 1.
            case 'h': return Number(t.hour % 12 == 0 ? 12 : t.hour % 12, width);
            case 'H': return Number(t.hour, width);
            case 'm': return Number(t.minute, width);
            case 's': return Number(t.second, width);
            default: {
                const std::string& marker = t.hour < 12 ? loc.amDesignator : loc.pmDesignator;
                // "tt" prints the whole designator and a single "t" its first character. An empty
                // designator prints nothing.
                return n >= 2 ? marker : marker.substr(0, 1);
            }
        }
    });
}

std::string WithoutSeconds(std::string_view picture) {
    std::string p(picture);
    std::size_t s = 0;
    // Quoted text is skipped, so an 's' inside quotes is never treated as seconds.
    for (bool quoted = false; s < p.size(); ++s) {
        if (p[s] == '\'')
            quoted = !quoted;
        else if (!quoted && p[s] == 's')
            break;
    }
    if (s == p.size()) return p;
    std::size_t end = s;
    while (end < p.size() && p[end] == 's') ++end;
    // Back to just after the minutes (or the hours when there are none).
    std::size_t from = p.find_last_of("mhH", s);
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
void Reset() { Set(Defaults()); }

std::uint16_t UserDefaultLanguage() { return Get().defaultLanguage; }

std::uint16_t SystemDefaultLanguage() {
    const Settings& s = Get();
    // A system language of 0 means none is set, so the user's default is used.
    return s.systemLanguage != 0 ? s.systemLanguage : s.defaultLanguage;
}

std::uint16_t LanguageIdFromLocaleName(std::string_view name) {
    // The codeset after '.' and the modifier after '@' play no part. For example, "de_CH.UTF-8" is
    // looked up as "de_CH".
    name = name.substr(0, name.find_first_of(".@"));
    std::string_view language = name.substr(0, name.find('_'));
    std::string lower;
    for (char c : language) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const LanguageEntry* known = nullptr;
    for (const auto& l : kLanguages)
        if (lower == l.language) known = &l;
    if (!known) return kEnglishUs;  // also "C" and "POSIX"
    if (name.size() > language.size()) {
        std::string full = lower + "_";
        for (char c : name.substr(language.size() + 1))
            full += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const auto& e : kLocales)
            if (full == e.name) return e.id;
    }
    // A known language whose territory is absent or not in kLocales gets 0x0400 plus its primary
    // identifier. For example, "de_BE" gives 0x0407.
    return static_cast<std::uint16_t>(0x0400 + known->primary);
}

std::uint16_t LanguageIdFromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // An unset or empty variable passes the choice on to the next one.
        if (v && *v) return LanguageIdFromLocaleName(v);
    }
    return kEnglishUs;
}

bool TypedDate::IsDate() const {
    // Only a date with exactly three fields can pass. February takes 29 days in years divisible by
    // 4 but not by 100, or divisible by 400, so 2000-02-29 passes and 1900-02-29 does not.
    if (fields != 3 || year < 1 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

TypedDate ReadShortDate(std::string_view text) {
    // The order of the fields: the picture's d, M and y runs as they come.
    std::string order;
    for (char c : Get().shortDateFormat)
        if ((c == 'd' || c == 'M' || c == 'y') && order.find(c) == std::string::npos) order += c;
    // If the picture lacks one of d, M or y, the fields are read month, day, year.
    if (order.size() != 3) order = "Mdy";
    TypedDate out;
    int numbers[3] = {0, 0, 0};
    std::size_t widths[3] = {0, 0, 0};
    int count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::size_t j = i;
        int n = 0;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            // Only the first four digits are added up, which keeps n small; longer runs are
            // rejected just below anyway.
            if (j - i < 4) n = n * 10 + (text[j] - '0');
            ++j;
        }
        // A run of more than four digits or a fourth number gives an empty TypedDate.
        if (j - i > 4 || count == 3) return {};
        numbers[count] = n;
        widths[count++] = j - i;
        i = j;
    }
    for (int f = 0; f < count; ++f) {
        const char field = order[static_cast<std::size_t>(f)];
        if (field == 'd') out.day = numbers[f];
        if (field == 'M') out.month = numbers[f];
        // A year of one or two digits is placed in a century: 70 to 99 become 1970 to 1999, and 0
        // to 69 become 2000 to 2069 (so "5" is 2005). Three or four digits are taken as they
        // stand.
        if (field == 'y') out.year = widths[f] <= 2 ? numbers[f] + (numbers[f] >= 70 ? 1900 : 2000) : numbers[f];
    }
    // Fewer than three numbers still fill the fields in picture order, and the count tells IsDate
    // to reject them.
    out.fields = count;
    return out;
}

}  // namespace orvo::locale
