// The user editor "User": the desktop users in a list, with adding,
// deleting and renaming them in the desktop suite's user-data store. The
// dialog keeps lists of its own, read from the store when it is created and
// again after every change; the main window's lists follow at its next user
// change. The caller reads the list's entries and selection when it closes.
// Interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

class TFUser : public ui::Form {
public:
    // `index`: the entry selected when the dialog shows (the first when it
    // lies beyond the list); `tempRoot`: the folder holding every user's
    // temporary folder (native path).
    TFUser(int index, std::string tempRoot);
    ~TFUser() override;

    ui::Label Label1{this, "Label1", "Choose User :"};
    ui::ListBox ListBox1{this, "ListBox1"};
    ui::Button Button1{this, "Button1", "OK", ui::Result::Ok};
    ui::Button Button2{this, "Button2", "&New..."};
    ui::Button Button3{this, "Button3", "&Delete User..."};
    ui::Button Button4{this, "Button4", "&Rename..."};

    // The dialog's own lists (names, and each stored password at the same
    // index), between FormCreate and FormDestroy.
    std::unique_ptr<std::vector<std::string>> UserNames, UserPasswords;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void Button2Click();  // "&New..."
    void Button3Click();  // "&Delete User..."
    void Button4Click();  // "&Rename..."
    void ListBox1DblClick();

private:
    // The selected entry's name; false after "Please select a user!" when
    // no entry is selected.
    bool SelectedName(std::string* name);
    void ReloadLists();
    // Empties the temporary folder of a deleted user whose store folder
    // name is `folder` (Windows-1252).
    void WipeTempFolder(const std::string& folder);

    int index_;
    std::string tempRoot_;
};

// What the caller of the editor reads when it has closed.
struct UserEditorChoice {
    ui::Result result = ui::Result::Cancel;
    std::vector<std::string> names;  // ListBox1's entries
    int selected = -1;               // ListBox1's selection
};

// Creates the editor, runs it as a modal dialog and frees it, also when
// something in it raises (the error then passes on).
UserEditorChoice RunUserEditor(int index, const std::string& tempRoot);

}  // namespace orvo::album
