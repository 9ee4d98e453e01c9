/*
 * Sets up the password form's look and limits, and asks in a loop: AskUserPassword shows the form
 * modally, checks the text with CheckUserPassword and shows an error box before asking again,
 * until a match (true) or a close other than OK (false). The field is emptied before each showing.
 */
#include "album/ui/password_dialog.h"

#include "album/model/messages.h"
#include "album/model/passwords.h"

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
        ErrorBox("Invaild password,Enter again!");
    }
    form.destroy();
    return ok;
}

}  // namespace orvo::album
