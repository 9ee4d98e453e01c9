// The user-name form, TfCreateNew, and the question it asks: a new user's
// name, or a user's new name. Interface thread only.
#pragma once

#include <string>

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

// The user-name form, created once at start and reused with the captions
// "New User" and "Rename User".
class TfCreateNew : public ui::Form {
public:
    TfCreateNew();
    ui::Label Label1{this, "Label1", "Input the new user name:"};
    ui::Edit Edit1{this, "Edit1"};
    ui::Button Button1{this, "Button1", "&OK", ui::Result::Ok};
    ui::Button Button2{this, "Button2", "&Cancel", ui::Result::Cancel};
};

// Asks for a user name with the user-name form: `caption` ("New User" or
// "Rename User") and the edit preset to `initial`. False on Cancel, and
// after an error box for a name holding "?" (what stands in for characters
// Windows-1252 cannot hold).
bool AskUserName(const std::string& caption, const std::string& initial, std::string* name);
// The first user's name, asked when the store has none (the "New User"
// form with an empty edit): LoadUserList's question.
bool AskFirstUserName(std::string* name);

}  // namespace orvo::album
