// The library's own call log and injected faults, for its parts. Internal.
#pragma once

#include <string>
#include <string_view>

namespace orvo::transito {

// Records "op args" in the call log; true when a failure of `op` was asked
// for (it is then used up).
bool EnterCall(std::string_view op, const std::string& args);

}  // namespace orvo::transito
