// The password form, TfPwform, and the question it asks until a desktop
// user's password is typed or the form is cancelled. Interface thread only.
#pragma once

#include <string>

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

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

// Asks until a correct password is typed (true) or the form is cancelled
// (false); a wrong one shows "Invaild password,Enter again!".
bool AskUserPassword(const std::string& userName);

}  // namespace orvo::album
