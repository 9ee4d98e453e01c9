// Inside the library: the process-wide call log and fault switches that the
// table calls report to (rectables.cpp). Thread-safe.
#pragma once

#include <optional>
#include <string>

#include "platform/standins/rectables/rectables.h"

namespace orvo::rectables::detail {

// Records one call line and hands back the failure set for `op`, if any
// (then cleared).
std::optional<int> EnterCall(std::string line, std::optional<FaultOp> op = std::nullopt);
// The failure set for `op`, if any (then cleared), without a call line.
std::optional<int> TakeFault(FaultOp op);

// The native file name of a system path text.
std::string NativePath(std::string_view path);

}  // namespace orvo::rectables::detail
