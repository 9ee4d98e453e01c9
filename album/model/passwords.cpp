/*
 * Checks a typed password for a desktop user against the user store. A stored marker lets a
 * fallback password from the settings key be accepted; otherwise the stored value goes to the
 * verifier with the typed text in lower case. Any store failure means no match in
 * CheckUserPassword, but counts as having a password in UserHasPassword.
 */
#include "album/model/passwords.h"

#include "album/model/settings_file.h"
#include "platform/base/text/text.h"
#include "platform/standins/pwcheck/pwcheck.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {

bool CheckUserPassword(const std::string& userName, const std::string& typed) {
    userstore::User u;
    // An unknown user or any store error rejects the password.
    if (userstore::FindUserByName(userName, u) != 0) return false;
    std::string stored;
    if (userstore::GetPassword(u.id, stored) < 0) return false;
    // The verifier works on at most 64 bytes, as the store's buffer held.
    stored = stored.substr(0, 64);
    // A stored empty password with a non-empty typed text still reaches the verifier below.
    if (stored.empty() && typed.empty()) return true;
    if (stored == std::string(kFallbackMarker, 8)) {
        TSettingsFile settings("Nuvex-Album");
        std::string fallback = settings.ReadString("FallbackPassword", "");
        // The fallback is compared as typed, case and all; if it does not match, the verifier
        // still gets its turn.
        if (!fallback.empty() && text::EqualsConstantTime(typed, fallback)) return true;
    }
    return pwcheck::PwdVerify(stored, text::Lower(typed));
}

bool UserHasPassword(const std::string& userName) {
    userstore::User u;
    int st = userstore::FindUserByName(userName, u);
    if (st == userstore::kNoSuchUser) return false;
    std::string stored;
    // Any status other than no-such-user, or an unreadable password, answers true.
    if (st != 0 || userstore::GetPassword(u.id, stored) < 0) return true;
    return !stored.empty();
}

}  // namespace orvo::album
