#include "album/model/passwords.h"

#include "album/model/settings_file.h"
#include "platform/suite/pwcheck/pwcheck.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/text/text.h"
#include "platform/ui/answerer.h"

namespace orvo::album {

TfPwform::TfPwform() : Form("TfPwform") {
    caption = "Input Password";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::DesktopCenter;
    setBounds(0, 0, 280, 130);
    Edit1.maxLength = 32;
    Edit1.passwordChar = '*';
    Button1.isDefault = true;
    Button2.isCancel = true;
    onCreate = [this] { FormCreate(); };
    onActivate = [this] { FormActivate(); };
}

void TfPwform::FormCreate() { Edit1.setText(""); }
void TfPwform::FormActivate() { Edit1.setFocus(); }

bool CheckUserPassword(const std::string& userName, const std::string& typed) {
    userstore::User u;
    if (userstore::FindUserByName(userName, u) != 0) return false;
    std::string stored;
    if (userstore::GetPassword(u.id, stored) < 0) return false;
    // The verifier works on at most 64 bytes, as the store's buffer held.
    stored = stored.substr(0, 64);
    if (stored.empty() && typed.empty()) return true;
    if (stored == std::string(kFallbackMarker, 8)) {
        TSettingsFile settings("Nuvex-Album");
        std::string fallback = settings.ReadString("FallbackPassword", "");
        if (!fallback.empty() && text::EqualsConstantTime(typed, fallback)) return true;
    }
    return pwcheck::PwdVerify(stored, text::Lower(typed));
}

bool UserHasPassword(const std::string& userName) {
    userstore::User u;
    int st = userstore::FindUserByName(userName, u);
    if (st == userstore::kNoSuchUser) return false;
    std::string stored;
    if (st != 0 || userstore::GetPassword(u.id, stored) < 0) return true;
    return !stored.empty();
}

bool AskUserPassword(const std::string& userName) {
    TfPwform form;
    form.create();
    form.Label1.caption = "User name : " + userName;
    bool ok = false;
    for (;;) {
        form.Edit1.setText("");
        if (form.showModal() != ui::Result::Ok) break;
        if (CheckUserPassword(userName, form.Edit1.text())) {
            ok = true;
            break;
        }
        ui::ShowMessage("Invaild password,Enter again!", "Error", ui::Icon::Error);
    }
    form.destroy();
    return ok;
}

}  // namespace orvo::album
