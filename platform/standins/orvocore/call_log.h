// The library's one call log, for its source files (not exported).
#pragma once

#include <string>

namespace orvo::orvocore {

// Adds a line to the call log.
void LogLine(const std::string& line);

}  // namespace orvo::orvocore
