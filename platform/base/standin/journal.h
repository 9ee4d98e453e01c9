// One process-wide journal of calls into the desktop suite's outside
// libraries, in the order they were made. Each stand-in keeps its own call
// log and fault switch; this journal only adds the order across stand-ins
// (a module's start calls several libraries, and a test reads which came
// first). Built as a shared library, so a host and the modules it loads
// write one journal. Off until a test turns it on, so a long-running
// program keeps nothing. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::standin {

// Appends "<library>: <call>" while the journal is on.
ORVO_EXPORT void Journal(const std::string& library, const std::string& call);
ORVO_EXPORT std::vector<std::string> JournalLines();
// Turns recording on or off; either way what was kept is dropped.
ORVO_EXPORT void SetJournalForTesting(bool on);

}  // namespace orvo::standin
