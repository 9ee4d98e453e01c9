// The album program's view of the desktop users: the list of users with
// their stored password texts, a user's folder name, the store's error
// texts, and the small "New User" form that asks for a user name. The users
// themselves live in the desktop suite's user-data store
// (platform/suite/userstore). Interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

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

// Fills both lists from the store (names in the store's order, each user's
// stored password text or "" at the same index). An empty store asks for a
// first user with TfCreateNew. False when a list is missing, the first user
// is refused or cannot be added, a name cannot be read, or the store fails.
bool LoadUserList(std::vector<std::string>* names, std::vector<std::string>* passwords);

// The user's folder name within the store's root folder; "" when the user
// is unknown (silently) or the store cannot name the folder (with the error
// "Get the User Path Error!").
std::string GetUserDirectoryName(const std::string& userName);

// The error box for a store status code.
void ShowUserStoreError(int code);
// Its text ("Unknow Error" for a code the table does not hold).
std::string UserStoreErrorText(int code);

}  // namespace orvo::album
