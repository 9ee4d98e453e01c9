// The desktop suite's UI library (stand-in): the helpers the modules call
// besides the controls, starting with the short date text. Everything here
// follows the regional settings of platform/base/clock/locale; the functions keep
// no state of their own and are thread-safe as far as those settings are.
#pragma once

#include <cstdint>
#include <string>

namespace orvo::orvoui {

// The local date of `time` (seconds since 1970, shown in the zone of TZ) in
// the user's short date format, into `buffer` of `size` bytes with its
// terminating zero. Gives the text's length; 0 with an empty buffer (when
// there is room for the zero) when the buffer is missing or too small.
int GetShortDateString(std::int64_t time, char* buffer, int size);

// The library's start (ordinal 117): a module calls it once from its
// InitInstance. Counts the calls (UILibraryInitCount) and notes them in
// the suite's call journal (platform/base/standin/journal.h), as does
// GetOrvoLangDllDirectory.
void UILibraryInit();
int UILibraryInitCount();

// The folder the suite's language libraries lie in: the install folder's
// "Lang" subfolder (a native path as Windows-1252 text).
std::string GetOrvoLangDllDirectory();

// The suite's profile: the profile file kDesktopProfileName in the install
// folder, then the values under the current user's
// "Software\Orvo\OrvoUI\<section>"; ("Core", "DesktopPath") falls back to
// the install folder itself (a native path as Windows-1252 text, no
// final separator). `def` when none has one.
std::string OUIGetProfileString(const std::string& section, const std::string& key, const std::string& def = "");
// A whole number from the profile file (Windows rules: leading digits with
// an optional sign), `def` when missing or not a number.
int OUIGetProfileInt(const std::string& section, const std::string& key, int def);
// Writes into the profile file (made when missing; left alone when it
// holds the value already); false when it cannot be written or a name is
// empty. A value that cannot be written is reported as a loss
// (platform/base/report) with the file and the system's reason.
bool OUIWriteProfileString(const std::string& section, const std::string& key, const std::string& value);
bool OUIWriteProfileInt(const std::string& section, const std::string& key, int value);

inline constexpr const char* kDesktopProfileName = "OrvoDesktop.ini";
// The default exchange rates beside the profile: section "Exchange Rates",
// one value per country text of the record-table library's currencies (the
// worth of one unit of that country's currency in one common reference).
inline constexpr const char* kCurrencyFileName = "Currency.ini";
// Writes the default rate file into `desktopFolder` (a native path) unless
// one is there; false when it cannot be written.
bool SeedCurrencyFile(const std::string& desktopFolder);
// A new data root's part of this library (platform/standins/install): the
// default rate file in the suite's install folder. Throws
// std::runtime_error when it cannot be written.
void SeedDefaults(const std::string& root);

}  // namespace orvo::orvoui
