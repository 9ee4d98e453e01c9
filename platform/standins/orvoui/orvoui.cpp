/*
 * Gives the suite's modules their UI helpers: the short date text, written into a caller's buffer;
 * an init counter; the language folder; and the profile. Profile reads try the profile file in the
 * desktop folder, then the current user's registry. For ("Core", "DesktopPath") they go on to the
 * machine registry and then the desktop folder itself. Writes go only to the file, and a failed
 * save is reported as a loss. Seeding writes the default exchange-rate file once and leaves a file
 * that is already there as it is.
 */
#include "platform/standins/orvoui/orvoui.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/root/root.h"
#include "platform/base/standin/journal.h"
#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/pictoreg/pictoreg.h"

namespace orvo::orvoui {

// The text is built in a temporary string first, so the buffer gets characters only when the whole
// text and its zero fit.
int GetShortDateString(std::int64_t time, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Cleared up front, so every later early return leaves an empty string; e.g. size 10 with the
    // 10-character "09.12.2001" gives 0 and "".
    buffer[0] = 0;
    const std::string text = locale::FormatDate(clock::ToLocal(time), locale::Get().shortDateFormat);
    // The zero needs one more byte: a text of 10 characters needs a size of at least 11.
    if (static_cast<int>(text.size()) >= size) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

namespace {
// Counts UILibraryInit calls for the whole process; a plain int with no locking.
int g_initCount = 0;
}

void UILibraryInit() {
    standin::Journal("OrvoUI", "UILibraryInit");
    ++g_initCount;
}
int UILibraryInitCount() { return g_initCount; }

// root::DesktopFolder throws when there is no data root; that case gives "" rather than an
// exception, and a found path is converted to ANSI text.
std::string GetOrvoLangDllDirectory() {
    standin::Journal("OrvoUI", "GetOrvoLangDllDirectory");
    try {
        return text::Utf8ToAnsi(text::JoinPath(root::DesktopFolder(), "Lang"));
    } catch (const std::exception&) {
        return {};  // no data root: no suite
    }
}

namespace {

// The profile file's native path; empty without a data root.
std::string ProfilePath() {
    try {
        return text::JoinPath(root::DesktopFolder(), kDesktopProfileName);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// The first source with a value wins, so an entry in the file hides the same key in the registry.
std::string OUIGetProfileString(const std::string& section, const std::string& key, const std::string& def) {
    // An empty path means there is no data root, and the file step is skipped.
    if (std::string path = ProfilePath(); !path.empty())
        if (auto v = registry::Profile(path).Get(section, key)) return *v;
    if (auto v =
            registry::GetString(registry::Hive::CurrentUser, registry::JoinKey("Software\\Orvo\\OrvoUI", section), key))
        return *v;
    // Matched without regard to case, like the profile's own lookups.
    if (text::EqualsNoCase(section, "Core") && text::EqualsNoCase(key, "DesktopPath")) {
        // The machine registry's desktop path comes before the computed folder.
        if (auto v =
                registry::GetString(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue))
            return *v;
        // The last resort; if it throws as well, the call falls through to `def`.
        try {
            return text::Utf8ToAnsi(root::DesktopFolder());
        } catch (const std::exception&) {
        }
    }
    return def;
}

// Unlike the string read, there is no registry fallback: only the file, or `def` without a data
// root.
int OUIGetProfileInt(const std::string& section, const std::string& key, int def) {
    std::string path = ProfilePath();
    return path.empty() ? def : registry::Profile(path).GetInt(section, key, def);
}

// A value that Set refuses (the tests show an empty section and a value with a line break) gives
// false without a report; only a failed Save is reported.
bool OUIWriteProfileString(const std::string& section, const std::string& key, const std::string& value) {
    std::string path = ProfilePath();
    if (path.empty()) return false;
    registry::Profile profile(path);
    if (!profile.Set(section, key, value)) return false;
    if (profile.Save()) return true;
    // The modules write their settings as they close and cannot say it
    // themselves; a setting lost without a word would come back changed.
    report::ReportLoss("OrvoUI: cannot save [" + text::AnsiToUtf8(section) + "] " + text::AnsiToUtf8(key) + "=" +
                       text::AnsiToUtf8(value) + " in " + path + ": " + files::ErrorText(files::GetLastError()));
    return false;
}

// The number is stored as decimal text, e.g. -3 as "-3", which OUIGetProfileInt reads back as -3.
bool OUIWriteProfileInt(const std::string& section, const std::string& key, int value) {
    return OUIWriteProfileString(section, key, std::to_string(value));
}

bool SeedCurrencyFile(const std::string& desktopFolder) {
    // Worth of one unit in US dollars, for every country text the record
    // tables name (standard currencies and the euro).
    static const std::pair<const char*, const char*> kRates[] = {
        {"Australia", "0.52"},   {"Austria", "0.0654"},      {"Belgium", "0.0223"},
        {"Brazil", "0.42"},      {"Canada", "0.65"},         {"Denmark", "0.12"},
        {"Finland", "0.151"},    {"France", "0.137"},        {"Germany", "0.46"},
        {"Hong Kong", "0.128"},  {"Iceland", "0.0098"},      {"Ireland", "1.14"},
        {"Italy", "0.000464"},   {"Japan", "0.0082"},        {"Luxembourg", "0.0223"},
        {"Mexico", "0.105"},     {"Netherlands", "0.408"},   {"New Zealand", "0.42"},
        {"Norway", "0.111"},     {"Spain", "0.0054"},        {"Sweden", "0.097"},
        {"Switzerland", "0.59"}, {"United Kingdom", "1.44"}, {"United States", "1.0"},
        {"EU", "0.9"},           {"India", "0.021"},         {"Indonesia", "0.0001"},
        {"Korea", "0.00077"},    {"Malaysia", "0.263"},      {"P.R.C.", "0.121"},
        {"Philippines", "0.02"}, {"Singapore", "0.55"},      {"Thailand", "0.023"},
        {"Taiwan", "0.029"},
    };
    std::string path = text::JoinPath(desktopFolder, kCurrencyFileName);
    // A file that is already there counts as success and is not read or changed.
    if (files::FileExists(path)) return true;
    registry::Profile profile(path);
    // Any refused pair stops the loop before Save, so no partial file is written.
    for (const auto& [country, value] : kRates)
        if (!profile.Set("Exchange Rates", country, value)) return false;
    return profile.Save();
}

// `root` is a data root; the rate file goes into root/suite/<desktop folder name>.
void SeedDefaults(const std::string& root) {
    const std::string folder = text::JoinPath(root, "suite", root::kDesktopFolderName);
    // Turns the false result into an exception that names the file.
    if (!SeedCurrencyFile(folder))
        throw std::runtime_error("cannot write " + text::JoinPath(folder, kCurrencyFileName));
}

}  // namespace orvo::orvoui
