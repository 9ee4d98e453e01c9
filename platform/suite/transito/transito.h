// The desktop suite's import and export library (stand-in): so far its
// start, which the expense module calls once. A shared library, so a host
// and its modules read one call log. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/standin/export.h"

namespace orvo::transito {

// The library's start (no arguments, no result): counted when it succeeds;
// a failed one is recorded as "InitImpExp5DLL failed".
ORVO_EXPORT void InitImpExp5DLL();
ORVO_EXPORT int InitCountForTesting();
ORVO_EXPORT void FailNextInitForTesting();

ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();

}  // namespace orvo::transito
