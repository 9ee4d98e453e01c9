// The desktop suite's shared-services library (stand-in): its start and
// the path helper the modules use for dialog folders. A shared library, so
// a host and its modules read one call log. Thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/standin/export.h"

namespace orvo::orvoshare {

// The library's start (ordinal 201; no arguments, no result): counted when
// it succeeds; a failed one is recorded as "ShareLibraryInit failed".
ORVO_EXPORT void ShareLibraryInit();
ORVO_EXPORT int InitCountForTesting();
ORVO_EXPORT void FailNextInitForTesting();

// `path` without one final "\" or "/" (a drive root such as "C:\" keeps
// its separator, as it names the root).
ORVO_EXPORT std::string DeleteBackslashOrSlash(std::string_view path);

ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();

}  // namespace orvo::orvoshare
