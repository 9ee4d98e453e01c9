// Asking for a desktop user's password: the password form and the check of
// a typed text against the user's stored password. Interface thread only.
#pragma once

#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace orvo::album {

// The stored password text that stands for "use the fallback password"
// (eight bytes no handheld password holds).
inline constexpr const char kFallbackMarker[] = "\x01PWMARK\x01";

class TfPwform : public ui::Form {
public:
    TfPwform();
    ui::Label Label1{this, "Label1"};
    ui::Label Label2{this, "Label2", "&Password :"};
    ui::Edit Edit1{this, "Edit1"};
    ui::Button Button1{this, "Button1", "OK", ui::Result::Ok};
    ui::Button Button2{this, "Button2", "Cancel", ui::Result::Cancel};
    void FormCreate();
    void FormActivate();
};

// True when `typed` is the user's password: no stored password and nothing
// typed; the fallback password (settings value "FallbackPassword" under
// "Nuvex-Album", empty turns it off) for a stored marker; otherwise the
// verifier's answer for the typed text in lower case.
bool CheckUserPassword(const std::string& userName, const std::string& typed);

// Whether the user has a stored password, read from the store at the call.
// A store that cannot tell counts as a password (asking is the safe side);
// a user the store does not know has none.
bool UserHasPassword(const std::string& userName);

// Asks until a correct password is typed (true) or the form is cancelled
// (false); a wrong one shows "Invaild password,Enter again!".
bool AskUserPassword(const std::string& userName);

}  // namespace orvo::album
