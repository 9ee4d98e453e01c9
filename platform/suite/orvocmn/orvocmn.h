// The desktop suite's common library (stand-in): loading a module's
// language library, whose resources then serve the module's strings and
// dialogs. The library is loaded through the loader (platform/loader), so
// its table registers itself, keyed by its file. Interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/loader/loader.h"

namespace orvo::orvocmn {

// Loads the language library at `path` (a Windows-1252 path); `instance`
// is the calling module, `flags` gets 0 (modules do not read it). Gives the
// library's handle, kNoModule when it cannot be loaded.
[[nodiscard]] loader::Module LoadLanguageModule(const std::string& path, const std::string& instance,
                                                std::uint32_t* flags);
// Frees what LoadLanguageModule gave (nothing for kNoModule); `current` is
// the caller's resource handle at that moment, kept for the call's shape.
void FreeLanguageModule(loader::Module language, loader::Module current);

}  // namespace orvo::orvocmn
