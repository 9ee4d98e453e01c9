// The VIM library stand-in's default session information (what ordinal 3
// gives): the file "<data root>/vim/defaults", the version line
// "ORVO-VIM-DEFAULTS 1", then two lines "path=<folder>" and "user=<name>" in
// UTF-8 (the folder a native path); files written before the version line
// read the same. Read and written under the lock file of "<data root>/vim".
// Without the file the default post office's folder and no user. `vimpo
// create` writes it. Thread-safe.
#pragma once

#include <string>

#include "platform/base/standin/export.h"

namespace orvo::vim {

struct SessionDefaults {
    std::string path;  // native
    std::string user;  // UTF-8
};

// Throws store::Damaged for a file that is not of this form.
ORVO_EXPORT SessionDefaults ReadSessionDefaults();
// Throws std::runtime_error when the file cannot be written,
// std::invalid_argument for a text with a line break.
ORVO_EXPORT void WriteSessionDefaults(const SessionDefaults& d);
ORVO_EXPORT std::string SessionDefaultsFile();

}  // namespace orvo::vim
