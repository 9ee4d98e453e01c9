// The desktop suite's UI library (stand-in): the helpers the modules call
// besides the controls, starting with the short date text. Everything here
// follows the regional settings of platform/clock/locale; the functions keep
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
// InitInstance. Counts the calls (UILibraryInitCount), nothing else.
void UILibraryInit();
int UILibraryInitCount();

// The folder the suite's language libraries lie in: the install folder's
// "Lang" subfolder (a native path as Windows-1252 text).
std::string GetOrvoLangDllDirectory();

// The suite's profile: values under the current user's
// "Software\Orvo\OrvoUI\<section>"; ("Core", "DesktopPath") falls back to
// the install folder the suite registered. `def` when neither has one.
std::string OUIGetProfileString(const std::string& section, const std::string& key, const std::string& def = "");

}  // namespace orvo::orvoui
