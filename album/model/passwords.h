// A desktop user's password: whether the user has one, and the check of a
// typed text against it (the form that asks for it is
// album/ui/password_dialog.h). Interface thread only.
#pragma once

#include <string>

namespace orvo::album {

// The stored password text that stands for "use the fallback password"
// (eight bytes no handheld password holds).
inline constexpr const char kFallbackMarker[] = "\x01PWMARK\x01";

// True when `typed` is the user's password: no stored password and nothing
// typed; the fallback password (settings value "FallbackPassword" under
// "Nuvex-Album", empty turns it off) for a stored marker; otherwise the
// verifier's answer for the typed text in lower case.
bool CheckUserPassword(const std::string& userName, const std::string& typed);

// Whether the user has a stored password, read from the store at the call.
// A store that cannot tell counts as a password (asking is the safe side);
// a user the store does not know has none.
bool UserHasPassword(const std::string& userName);

}  // namespace orvo::album
