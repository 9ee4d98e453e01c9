// Stand-in declarations of the shared file utilities until their header
// reaches this branch; replaced by album/file_utils.h on merge.
#pragma once

#include <string>

namespace orvo::album {

// Shows the error box: `code`, ":" and the system's text for the last error.
void ShowSystemError(const std::string& code);
// Renames or copies `source` to `target`; raises on failure.
void MoveFileSafe(const std::string& source, const std::string& target);

}  // namespace orvo::album
