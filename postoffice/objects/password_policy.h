// The post office's password policy as it lies in the directory database:
// the profile record of kind 2, 18 bytes, little-endian. Logins read it
// (minimum length, lifetime, failed-login limit); the settings list reads
// and changes it. A missing record reads as all zeros.
//
// Pure reading through the database's block cache; used under the engine
// lock.
#pragma once

#include <cstdint>

#include "postoffice/storage/db_file.h"

namespace orvo::postoffice {

inline constexpr std::uint32_t kPolicyKind = 2;
inline constexpr std::uint32_t kPolicyRecordSize = 18;
// Offsets inside the record's data.
enum : std::uint32_t {
    kPolicyFlags = 2,        // u16
    kPolicyThreshold = 4,    // i16: the minimum length minus 1 (-1: passwords are optional)
    kPolicyLifetime = 6,     // i16: days, 0 for none
    kPolicyFailedLimit = 8,  // i16: failed logins that disable a user, 0 for none
};
// Policy flags.
enum : std::uint16_t {
    kPolicyFlag2 = 0x0002,              // read by nothing else in the engine
    kPolicyChangeAtNextLogin = 0x0004,  // a password the administration sets must be changed at the next login
};

// A password must be longer than `threshold` (-1: passwords are optional);
// `lifetime` days (0: none); `failedLimit` failed logins disable the user
// (0: never).
struct PasswordPolicy {
    std::uint16_t flags = 0;
    std::int16_t threshold = 0;
    std::int16_t lifetime = 0;
    std::int16_t failedLimit = 0;
};

// The policy as the directory database holds it now.
PasswordPolicy ReadPasswordPolicy(CDbFile& directory);

}  // namespace orvo::postoffice
