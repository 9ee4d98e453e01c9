// The address conduit's own texts of its entry points; the records they are
// handed are every conduit's (conduits/framework/conduit_records.h).
#pragma once

#include "conduits/framework/conduit_records.h"

namespace orvo::conduits::address {

// The language library's text shown when the chosen action leaves file
// links alone.
inline constexpr int kTextLinksNotUpdated = 434;
inline constexpr const char* kLanguageLibrary = "RolodyneLang.DLL";

}  // namespace orvo::conduits::address
