// The import and export library's result codes and bounds. Constants only.
#pragma once

#include <cstddef>

namespace orvo::transito {

inline constexpr int kOk = 0;
// Our own codes for what the library refuses.
inline constexpr int kErrNoSuchFile = 16901;
inline constexpr int kErrReadFailure = 16902;
inline constexpr int kErrTooLarge = 16903;
inline constexpr int kErrBadArgument = 16904;
inline constexpr int kErrNoFields = 16905;  // no known field (an unknown application, a header naming none)

// The largest file LoadImportData and the expense import read.
inline constexpr std::size_t kMaxImportBytes = std::size_t{16} << 20;

}  // namespace orvo::transito
