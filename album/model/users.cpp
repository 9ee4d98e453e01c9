#include "album/model/users.h"

#include <memory>

#include "album/model/messages.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/ui/application.h"

namespace orvo::album {

TfCreateNew::TfCreateNew() : Form("TfCreateNew") {
    caption = "New User";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::ScreenCenter;
    setBounds(0, 0, 300, 120);
    Button1.isDefault = true;
    Button2.isCancel = true;
    hide();
}

namespace {

// The form the program created at start, or a new one for this question.
std::unique_ptr<TfCreateNew> ownedForm;

TfCreateNew* CreateNewForm() {
    if (auto* app = ui::Application::current())
        for (ui::Form* f : app->forms())
            if (auto* c = dynamic_cast<TfCreateNew*>(f)) return c;
    if (!ownedForm) {
        ownedForm = std::make_unique<TfCreateNew>();
        ownedForm->create();
    }
    return ownedForm.get();
}

}  // namespace

bool AskUserName(const std::string& caption, const std::string& initial, std::string* name) {
    TfCreateNew* form = CreateNewForm();
    form->caption = caption;
    form->Edit1.setText(initial);
    if (form->showModal() != ui::Result::Ok) return false;
    // Characters the system's code page cannot hold reach the edit as "?",
    // which no name or folder of a user can keep: refused, never changed.
    if (form->Edit1.text().find('?') != std::string::npos) {
        ErrorBox("The user name " + form->Edit1.text() + " holds characters this program can not use !");
        return false;
    }
    *name = form->Edit1.text();
    return true;
}

std::string UserStoreErrorText(int code) {
    switch (code) {
        case -500: return "No users data store was found.";
        case -501: return "The users data store exists, but contains no information.";
        case -503: return "The user index that was passed in is out of range. ";
        case -504: return "The supplied buffer is too small to contain the information requested.";
        case -509: return "The specified user name is invalid.";
        case -511: return "The user directory does not exist.";
        case -512: return "The user does not exist in the users data store.";
        case -514: return "The file passed to the User Data function is not a valid file type.";
        case -515: return "The User Data function cannot access the user data.";
        case -516: return "Saving changes was not successfully completed. ";
        case -518: return "A miscellaneous error occurred while trying to access the users data store.";
        case -519: return "The specified user index is invalid.";
        case -520: return "Creating a new file failed. ";
        case -521: return "A value for the Core\\Path configuration entry does not exist.";
        case -522: return "The specified pointer is invalid.";
        case -523: return "The specified user already exists. ";
        default: return "Unknow Error";
    }
}

void ShowUserStoreError(int code) { ui::ShowMessage(UserStoreErrorText(code), "Error", ui::Icon::Error); }

bool LoadUserList(std::vector<std::string>* names, std::vector<std::string>* passwords) {
    if (!names || !passwords) return false;
    names->clear();
    passwords->clear();
    int n = userstore::UserCount();
    if (n == 0 || n == -500 || n == -501) {
        std::string name;
        if (!AskUserName("New User", "", &name)) return false;
        int st = userstore::AddUser(name);
        if (st != 0) {
            ShowUserStoreError(st);
            return false;
        }
        n = 1;
    } else if (n < 0) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        userstore::User u;
        if (userstore::UserAt(i, u) != 0) return true;
        if (u.name.empty()) {
            ui::ShowMessage("Get the User Name Error!", "Error", ui::Icon::Error);
            return false;
        }
        names->push_back(u.name);
        std::string pw;
        // A password that cannot be read ends the list, but never leaves a
        // name without its password entry: both lists are read by index.
        bool stop = userstore::GetPassword(u.id, pw) < 0;
        passwords->push_back(stop ? std::string() : pw);
        if (stop) return true;
    }
    return true;
}

std::string GetUserDirectoryName(const std::string& userName) {
    userstore::User u;
    if (userstore::FindUserByName(userName, u) != 0) return {};
    if (u.folder.empty()) {
        ui::ShowMessage("Get the User Path Error!", "Error", ui::Icon::Error);
        return {};
    }
    return u.folder;
}

}  // namespace orvo::album
