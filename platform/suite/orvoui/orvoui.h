// The desktop suite's UI library (stand-in): the helpers the modules call
// besides the controls, starting with the short date text. Everything here
// follows the regional settings of platform/clock/locale; the functions keep
// no state of their own and are thread-safe as far as those settings are.
#pragma once

#include <cstdint>

namespace orvo::orvoui {

// The local date of `time` (seconds since 1970, shown in the zone of TZ) in
// the user's short date format, into `buffer` of `size` bytes with its
// terminating zero. Gives the text's length; 0 with an empty buffer (when
// there is room for the zero) when the buffer is missing or too small.
int GetShortDateString(std::int64_t time, char* buffer, int size);

}  // namespace orvo::orvoui
