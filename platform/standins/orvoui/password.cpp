/*
 * Stores the desktop's current user name in the current user's registry and asks for that user's
 * password through a modal dialog. Prompt looks up the stored password: a known user with an empty
 * password passes without a dialog. A stored password loops the dialog until the typed text,
 * lower-cased, verifies or the person cancels. When the state is unknown, the dialog shows once
 * and then refuses.
 */
#include "platform/standins/orvoui/password.h"

#include "platform/base/text/text.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/pwcheck/pwcheck.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::orvoui {

namespace {

// Where the desktop records its current user.
constexpr const char* kCurrentUserKey = "Software\\Orvo\\OrvoUI\\Core";
constexpr const char* kCurrentUserValue = "CurrentUser";

class PasswordDialog : public ui::Form {
public:
    explicit PasswordDialog(const std::string& prompt) : Form("PasswordDialog") {
        caption = "Password";
        borderStyle = ui::BorderStyle::Dialog;
        position = ui::Position::MainFormCenter;
        setBounds(0, 0, 300, 130);
        Prompt.caption = prompt;
        Password.passwordChar = '*';
        Password.maxLength = 31;
        OK.isDefault = true;
        Cancel.isCancel = true;
    }
    ui::Label Prompt{this, "Prompt"};
    ui::Edit Password{this, "Password"};
    ui::Button OK{this, "OK", "OK", ui::Result::Ok};
    ui::Button Cancel{this, "Cancel", "Cancel", ui::Result::Cancel};
};

// None is a known user with an empty password, Some is a stored text, and Unknown is no user, a
// user not found or a failed read.
enum class Stored { None, Some, Unknown };

// What the store says of the user's password; `stored` is the text when
// there is one.
Stored StoredPassword(const std::string& user, std::string& stored) {
    userstore::User u;
    if (user.empty() || userstore::FindUserByName(user, u) != userstore::kOk) return Stored::Unknown;
    // A negative result from GetPassword is a read failure.
    if (userstore::GetPassword(u.id, stored) < 0) return Stored::Unknown;
    return stored.empty() ? Stored::None : Stored::Some;
}

bool Prompt(const std::string& why) {
    std::string stored;
    const std::string user = OUIGetCurrentUser();
    const Stored state = StoredPassword(user, stored);
    // Only None skips the dialog; Unknown still shows it.
    if (state == Stored::None) return true;
    for (;;) {
        // A user name is appended in parentheses, e.g. "Enter your password: (name)"; without one,
        // the prompt stands alone.
        PasswordDialog dialog(why + (user.empty() ? "" : " (" + user + ")"));
        dialog.create();
        const bool ok = dialog.showModal() == ui::Result::Ok;
        // Read before destroy, while the dialog's edit still exists.
        const std::string typed = dialog.Password.text();
        dialog.destroy();
        if (!ok) return false;
        // Unknown never reaches the verifier, so no typed text can pass it.
        if (state == Stored::Some && pwcheck::PwdVerify(stored, text::Lower(typed))) return true;
        ui::ShowMessage(state == Stored::Some ? "The password is not correct." : "The password cannot be checked.",
                        "Password", ui::Icon::Error);
        // Unknown ends after its message; Some loops to a fresh dialog.
        if (state == Stored::Unknown) return false;
    }
}

}  // namespace

std::string OUIGetCurrentUser() {
    // A missing value reads as "".
    return registry::GetString(registry::Hive::CurrentUser, kCurrentUserKey, kCurrentUserValue).value_or("");
}

bool OUISetCurrentUser(const std::string& name) {
    // An empty name deletes the value; the deletion's result is ignored, so this branch always
    // gives true.
    if (name.empty()) {
        (void)registry::DeleteValue(registry::Hive::CurrentUser, kCurrentUserKey, kCurrentUserValue);
        return true;
    }
    return registry::SetString(registry::Hive::CurrentUser, kCurrentUserKey, kCurrentUserValue, name);
}

bool PromptForPassword() { return Prompt("Enter your password:"); }

bool PromptForPasswordWhileMasking() { return Prompt("Private records are masked. Enter your password to use them:"); }

// `typed` is passed as given; Prompt lower-cases before its own check.
bool VerifyUserPassword(const std::string& stored, const std::string& typed) {
    return pwcheck::PwdVerify(stored, typed);
}

}  // namespace orvo::orvoui
