// The address conduit's English texts: the log table of the conduit
// framework and the warning of the action dialog. The module registers them
// as its own strings; its language library holds the same numbers.
#pragma once

#include "platform/desktop/mfc/module_state.h"

namespace orvo::conduits::address {

const mfc::StringTable& RolodyneStrings();

}  // namespace orvo::conduits::address
