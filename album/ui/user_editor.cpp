/*
 * A modal dialog that lists the store's users and adds, deletes and renames them through
 * userstore, showing the store's message whenever a call returns a non-zero status. Each
 * successful change edits ListBox1 directly and then rereads UserNames and UserPasswords from the
 * store; both lists exist only between FormCreate and FormDestroy. Deleting also empties the
 * user's temporary folder under tempRoot_, and that folder's name is looked up before the store
 * entry is removed. RunUserEditor builds, creates and shows the dialog, then copies its entries
 * and selection out before the dialog is destroyed.
 */
#include "album/ui/user_editor.h"

#include "album/model/album_file.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/model/passwords.h"
#include "album/model/users.h"
#include "album/ui/password_dialog.h"
#include "album/ui/user_name_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {

// The event hooks are bound to member functions here. Button1 has no handler because it carries
// Result::Ok, which ends a modal run. The index is only stored here and is applied in FormShow.
TFUser::TFUser(int index, std::string tempRoot) : Form("TFUser"), index_(index), tempRoot_(std::move(tempRoot)) {
    caption = "User";
    borderStyle = ui::BorderStyle::Dialog;
    position = ui::Position::OwnerFormCenter;
    setBounds(0, 0, 300, 260);
    Label1.setBounds(8, 8, 120, 13);
    ListBox1.setBounds(8, 24, 180, 200);
    Button1.setBounds(200, 24, 88, 25);
    Button2.setBounds(200, 56, 88, 25);
    Button3.setBounds(200, 88, 88, 25);
    Button4.setBounds(200, 120, 88, 25);
    Button1.isDefault = true;
    onCreate = [this] { FormCreate(); };
    onShow = [this] { FormShow(); };
    onDestroy = [this] { FormDestroy(); };
    Button2.onClick = [this] { Button2Click(); };
    Button3.onClick = [this] { Button3Click(); };
    Button4.onClick = [this] { Button4Click(); };
    ListBox1.onDblClick = [this] { ListBox1DblClick(); };
}

// onDestroy must run while the dialog's members still live.
TFUser::~TFUser() { destroy(); }

void TFUser::FormCreate() {
    // LoadUserList fills both vectors at matching indexes, and asks for a first user with
    // AskFirstUserName when the store has none.
    UserNames = std::make_unique<std::vector<std::string>>();
    UserPasswords = std::make_unique<std::vector<std::string>>();
    LoadUserList(UserNames.get(), UserPasswords.get(), AskFirstUserName);
    ListBox1.items = *UserNames;
}

// An index at or past the end falls back to the first entry: 7 with four entries selects 0. A
// negative index passes through unchanged and leaves nothing selected.
void TFUser::FormShow() { ListBox1.setItemIndex(index_ >= static_cast<int>(ListBox1.items.size()) ? 0 : index_); }

void TFUser::FormDestroy() {
    UserNames.reset();
    UserPasswords.reset();
}

void TFUser::ReloadLists() {
    // Skipped once FormDestroy has reset the lists, so a late change never loads into a null
    // vector.
    if (UserNames && UserPasswords) LoadUserList(UserNames.get(), UserPasswords.get(), AskFirstUserName);
}

bool TFUser::SelectedName(std::string* name) {
    int i = ListBox1.itemIndex();
    // Both no selection (-1) and an index past the entries count as nothing selected.
    if (i < 0 || i >= static_cast<int>(ListBox1.items.size())) {
        ConfirmBox("Please select a user!");
        return false;
    }
    *name = ListBox1.items[static_cast<std::size_t>(i)];
    return true;
}

void TFUser::Button2Click() {
    std::string name;
    // Cancel, or a name AskUserName refused, leaves the store and the list untouched.
    if (!AskUserName("New User", "", &name)) return;
    // A non-zero status, such as a name already taken, shows the store's message and adds no
    // entry.
    int st = userstore::AddUser(name);
    if (st != 0) {
        ShowUserStoreError(st);
        return;
    }
    ListBox1.items.push_back(name);
    ReloadLists();
}

void TFUser::Button3Click() {
    std::string name;
    if (!SelectedName(&name)) return;
    // A list of one entry (or none) is refused before the confirmation box is shown, so the last
    // user always stays.
    if (ListBox1.items.size() <= 1) {
        WarningBox("Can not deleted  the last user!");
        return;
    }
    if (ui::ShowMessage(WithName("Do you confirm to delete current user %s and all its information?", name), "Warning",
                        ui::Icon::Warning, ui::Buttons::YesNo) != ui::Result::Yes)
        return;
    // A user with a password must give it first; cancelling the password form ends the deletion
    // with nothing changed.
    if (UserHasPassword(name) && !AskUserPassword(name)) return;
    // The folder name is the store's: it is gone once the user is.
    std::string folder = GetUserDirectoryName(name);
    userstore::User user;
    int st = userstore::FindUserByName(name, user);
    // The lookup and the delete share one status, so a failure of either shows the store's message
    // and leaves the list and the folder as they were.
    if (st == 0) st = userstore::DeleteUser(user.id);
    if (st != 0) {
        ShowUserStoreError(st);
        return;
    }
    // Removes the entry at the selection that SelectedName already checked, then clears the
    // selection.
    ListBox1.items.erase(ListBox1.items.begin() + ListBox1.itemIndex());
    ListBox1.setItemIndex(-1);
    // The folder is emptied only after the store has deleted the user.
    WipeTempFolder(folder);
    ReloadLists();
}

void TFUser::WipeTempFolder(const std::string& folder) {
    if (folder.empty() || tempRoot_.empty()) return;
    // The safe mapping keeps the name one folder inside the temporary root,
    // and a link in its place is never followed.
    std::optional<std::string> native = SafeFileName(folder);
    // A folder name with no mapping leaves every folder in place.
    if (!native) return;
    std::string path = text::JoinPath(tempRoot_, *native);
    // A path that is not a folder of its own, such as a link standing in its place (see the
    // tests), is left alone.
    if (!files::IsOwnFolder(path)) return;
    DeleteFolderContents(path, true);
}

void TFUser::Button4Click() {
    std::string old;
    if (!SelectedName(&old)) return;
    std::string name;
    if (!AskUserName("Rename User", old, &name)) return;
    userstore::User user;
    int st = userstore::FindUserByName(old, user);
    if (st == 0) st = userstore::RenameUser(user.id, name);
    if (st != 0) {
        ShowUserStoreError(st);
        return;
    }
    // The entry is replaced in place, so the selection stays on the renamed user.
    ListBox1.items[static_cast<std::size_t>(ListBox1.itemIndex())] = name;
    ReloadLists();
}

void TFUser::ListBox1DblClick() { Button4Click(); }

UserEditorChoice RunUserEditor(int index, const std::string& tempRoot) {
    // The editor is a local, so it is destroyed and its onDestroy runs even when showModal throws.
    TFUser editor(index, tempRoot);
    editor.create();
    UserEditorChoice choice;
    choice.result = editor.showModal();
    // Entries and selection are copied out while the editor still exists.
    choice.names = editor.ListBox1.items;
    choice.selected = editor.ListBox1.itemIndex();
    return choice;
}

}  // namespace orvo::album
