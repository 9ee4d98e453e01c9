// The users of the main window: the user change (with its password
// question and the refused start), the user editor command and the
// security switch, and the album list as every user change shows it.
#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>

#include "album/model/album_file.h"
#include "album/model/backup_album.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/model/passwords.h"
#include "album/model/users.h"
#include "album/ui/main_frame.h"
#include "album/ui/user_editor.h"
#include "platform/cabinet/cabinet.h"
#include "platform/files/files.h"
#include "platform/suite/ductmgr/ductmgr.h"
#include "platform/suite/pictoreg/pictoreg.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/text/text.h"

namespace orvo::album {
namespace {




void MakeFolderOrRaise(const std::string& path, const std::string& message) {
    if (!MakeFolder(path)) throw std::runtime_error(message);
}

// A folder or file name from the store or a header (Windows-1252) as a
// native name; empty when it could leave its folder.
std::string NativeName(const std::string& ansi) {
    auto safe = SafeFileName(ansi);
    return safe ? *safe : std::string();
}

// Files of `folder` whose extension matches one of `exts` (ignoring case),
// sorted by name without regard to case.
std::vector<std::string> FilesWithExtensions(const std::string& folder, const std::vector<std::string>& exts,
                                             bool skipHidden) {
    std::vector<std::string> out;
    for (const files::FindData& d : files::FindAll(text::JoinPath(folder, "*"), 0xFF)) {
        std::string path = text::JoinPath(folder, d.name);
        if ((d.attributes & files::kAttrDirectory) || !files::IsRegularFile(path)) continue;
        std::string ext = text::ExtensionOf(path);
        bool match = std::any_of(exts.begin(), exts.end(), [&](const std::string& x) { return text::EqualsNoCase(ext, x); });
        if (!match) continue;
        if (skipHidden && (d.attributes & files::kAttrHidden)) continue;
        out.push_back(path);
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return text::CompareNoCase(text::FileNamePart(a), text::FileNamePart(b)) < 0;
    });
    return out;
}

}  // namespace

namespace {

// The user's temporary folder (TempRoot and the store's folder name through
// the safe mapping) for every user, created when missing.
void MakeUserTempFolders(const TMainConvFrame& f, const std::vector<std::string>& names) {
    MakeFolderOrRaise(f.TempRoot, "Create temp Image dir failed !");
    for (const std::string& name : names) {
        std::string dir = NativeName(GetUserDirectoryName(name));
        if (!dir.empty()) MakeFolderOrRaise(text::JoinPath(f.TempRoot, dir), WithName("Create %s failed !", name));
    }
}

// The combo's users and "Edit User ...".
void FillUserCombo(TMainConvFrame& f, const std::vector<std::string>& names) {
    f.UserList.items = names;
    f.UserList.items.push_back(kEditUserEntry);
}

// Where `name` stands among the users (store names differ in more than
// letter case), -1 when it is not there.
int IndexOfUser(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text::EqualsNoCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

bool IsShownUser(const TMainConvFrame& f, const std::string& name) {
    return !f.ShownUserName.empty() && text::EqualsNoCase(f.ShownUserName, name);
}

// The password question of a user change: only a user other than the one
// on show, with a stored password, is asked for it. Keyed on names: combo
// positions shift when users are added or removed elsewhere, and a
// rebuilt combo would otherwise show another user's albums unasked.
bool PasswordGatePasses(const TMainConvFrame& f, const std::string& name) {
    if (!f.UseSecurity || IsShownUser(f, name) || !UserHasPassword(name)) return true;
    return AskUserPassword(name);
}

// Nothing has been on show yet: start-up's first user change.
bool AtStart(const TMainConvFrame& f) { return f.PreviousUserIndex == -1 && f.ShownUserName.empty(); }

void ChangeUser(TMainConvFrame& f, bool goingBack);

// Step 4: the store's user list differs from the combo's (a user added,
// removed or renamed behind the program's back): the combo is rebuilt and
// the change runs again on its first entry. True when that happened.
bool RebuiltChangedUserList(TMainConvFrame& f) {
    std::vector<std::string> fresh;
    if (!f.UserPasswords) f.UserPasswords = std::make_unique<std::vector<std::string>>();
    if (!f.UserNames) f.UserNames = std::make_unique<std::vector<std::string>>();
    // A store that cannot list its users changes nothing.
    if (!LoadUserList(&fresh, f.UserPasswords.get())) return true;
    if (fresh == *f.UserNames) return false;
    f.showForm();
    f.setFocus();
    ConfirmBox("The User List has been changed!,Please reselect!");
    *f.UserNames = fresh;
    FillUserCombo(f, fresh);
    if (!AtStart(f)) f.PreviousUserIndex = IndexOfUser(fresh, f.ShownUserName);
    MakeUserTempFolders(f, fresh);
    f.UserList.setItemIndex(0);
    f.UserListChange();
    return true;
}

// Steps 5 to 8: the chosen user's folders, made when missing. False when
// the change stops (after its message, if any).
bool FindUserFolders(TMainConvFrame& f, bool goingBack);

void ChangeUser(TMainConvFrame& f, bool goingBack) {
    int index = f.UserList.itemIndex();
    // 1. The last entry opens the user editor.
    if (index >= 0 && index == static_cast<int>(f.UserList.items.size()) - 1) {
        f.UserList.setItemIndex(f.PreviousUserIndex);
        f.User1Click();
        return;
    }
    if (index < 0) return;
    // 2.
    f.CurrentUserName = f.UserList.text();
    // 3. The user's password, when the security switch asks for it.
    if (!PasswordGatePasses(f, f.CurrentUserName)) {
        if (AtStart(f)) {
            f.StartupUserRefused();
        } else {
            // The user on show stays, under its own name.
            f.UserList.setItemIndex(f.PreviousUserIndex);
            f.CurrentUserName = f.ShownUserName;
        }
        return;
    }
    // 4.
    if (RebuiltChangedUserList(f)) return;
    // 5 to 8.
    if (!FindUserFolders(f, goingBack)) return;
    // 9.
    f.IsBackupTab = 0;
    f.PageControl1.setActivePageIndex(0);
    f.LoadAlbumList();
    // 10.
    f.PreviousUserIndex = f.UserList.itemIndex();
    f.ShownUserName = f.CurrentUserName;
}

bool FindUserFolders(TMainConvFrame& f, bool goingBack) {
    // 5.
    userstore::User user;
    if (userstore::FindUserByName(f.CurrentUserName, user) != 0) return false;
    std::string storeRoot = userstore::RootFolder();
    if (storeRoot.empty()) return false;
    // 6. A user whose folder cannot be named: back to the user on show,
    // once; when that one's cannot be named either, the change ends there.
    std::string dir = NativeName(user.folder);
    if (dir.empty()) {
        ErrorBox("Get the User Path Error!");
        f.UserList.setItemIndex(f.PreviousUserIndex);
        if (!goingBack && f.PreviousUserIndex >= 0) ChangeUser(f, true);
        return false;
    }
    f.UserFolder = text::JoinPath(storeRoot, dir);
    MakeFolderOrRaise(f.UserFolder, "Cannot create CurrUserDir directory !");
    // 7.
    char creatorDir[256] = {};
    int len = sizeof creatorDir;
    int st = ductmgr::CmGetCreatorDirectory(kAlbumCreator, creatorDir, &len);
    if (st == ductmgr::kErrUnknownCreator) {
        ErrorBox("Invalid Creator ID !");
        return false;
    }
    std::string work = st == 0 ? NativeName(std::string(creatorDir, strnlen(creatorDir, sizeof creatorDir))) : "";
    if (work.empty()) {
        ErrorBox("Error in CmGetCreatorDirctory !");
        return false;
    }
    f.WorkFolder = text::JoinPath(f.UserFolder, work);
    MakeFolderOrRaise(f.WorkFolder, "Cannot create CurrUserWorkDir directory !");
    f.WorkFolder += "/";
    // 8.
    f.BackupFolder = f.WorkFolder + "Backup/";
    f.ReinstallFolder = f.WorkFolder + "Reinstall";
    f.HandheldBackupFolder = f.UserFolder + "/Backup";
    MakeFolderOrRaise(f.BackupFolder, "Cannot create CurrUserBackDir directory !");
    MakeFolderOrRaise(f.ReinstallFolder, "Cannot create CurrUserReSendDir directory !");
    MakeFolderOrRaise(f.HandheldBackupFolder, "Cannot create FrameBackupDir directory !");
    // What saves killed in an earlier run left beside the albums goes.
    for (const std::string& folder : {f.WorkFolder, f.BackupFolder}) (void)files::RemoveDeadWritersTempsIn(folder);
    return true;
}

}  // namespace

void TMainConvFrame::UserListChange() { ChangeUser(*this, false); }

void TMainConvFrame::StartupUserRefused() {
    UserEditorChoice choice = RunUserEditor(UserList.itemIndex(), TempRoot);
    if (choice.result != ui::Result::Ok) {
        PreviousUserIndex = -2;
        return;
    }
    const int users = static_cast<int>(choice.names.size());
    // An editor left without a selection (its entry was deleted) starts
    // with the first user.
    int pick = std::max(choice.selected, 0);
    if (static_cast<int>(UserList.items.size()) != users + 1) {
        FillUserCombo(*this, choice.names);
        pick = std::min(pick, users - 1);
        LoadUserList(UserNames.get(), UserPasswords.get());
    }
    UserList.setItemIndex(pick);
    UserListChange();
}

void TMainConvFrame::User1Click() {
    // 1.
    if (IsSyncRunning()) return;
    // 2. A running slide show stops.
    Timer1.setEnabled(false);
    SlideShowRunning = false;
    PopupMenu2.autoPopup = true;
    SlideShowRepeat = false;
    // 3. The editor; the user change and the restart of the desktop suite
    // follow however it ends.
    std::exception_ptr raised;
    try {
        RunUserEditor(UserList.itemIndex(), TempRoot);
    } catch (...) {
        raised = std::current_exception();
    }
    // 4.
    UserListChange();
    // 5. The suite reads the user list at start.
    if (pictoreg::IsOrvoDesktoprunning()) {
        int r = pictoreg::ShutDownOrvoDesktop();
        if (r == pictoreg::kShutDownClosed)
            (void)pictoreg::StartOrvoDesktop();  // a suite that stays down is started by the person
        else if (r > pictoreg::kShutDownNotRunning)
            InfoBox("Please shut down the Orvo Desktop\r\nDO NOT OPEN USER EDIT IN ORVO DESKTOP\r\nUNTIL YOU RESTART ORVO "
                    "DESKTOP!");
    }
    if (raised) std::rethrow_exception(raised);
}

void TMainConvFrame::SecuitySetup1Click() {
    SecuitySetup1.checked = !SecuitySetup1.checked;
    if (SecuitySetup1.checked &&
        ui::ShowMessage("If a password has been entered on your handheld,you will be\r\nrequired to enter it in order to "
                        "view your picture in the album",
                        "Warning", ui::Icon::Warning, ui::Buttons::YesNo) == ui::Result::No)
        SecuitySetup1.checked = false;
    UseSecurity = SecuitySetup1.checked;
}

void TMainConvFrame::LoadAlbumList() {
    // 1.
    SelectedFile.clear();
    UserTempFolder = text::JoinPath(TempRoot, NativeName(GetUserDirectoryName(CurrentUserName)));
    std::string listed;
    if (IsBackupTab) {
        UserTempFolder += "/Backup";
        MakeFolderOrRaise(UserTempFolder, "Can not create ImageCurrUser directory !");
        listed = BackupFolder;
    } else {
        listed = WorkFolder;
    }
    // 2.
    SelectedAlbumIndex = -1;
    ClearPreview();
    ListView2.clear();
    if (ViewMode == 0) ListView1.clear();
    else ImgThumbView.clear();
    ExportPicture1.enabled = false;
    // 3.
    MakeFolderOrRaise(UserTempFolder, "Can not create ImageCurrUser directory !");
    NoFrameFolder = UserTempFolder + "/ImageNoFrame";
    MakeFolderOrRaise(NoFrameFolder, "Can not create ImageNoFrameDir directory !");
    ui::Cursor saved = app_.cursor;
    app_.cursor = ui::Cursor::HourGlass;
    // 4.
    PrepareFrames();
    // 5.
    // A backup that does not import stays in place and is tried again at
    // the next listing; the list shows what did import.
    if (IsBackupTab)
        for (const std::string& alm : FilesWithExtensions(listed, {".alm"}, false)) ImportBackupAlbum(alm);
    // 6, 7, 8.
    std::vector<std::string> found = FilesWithExtensions(listed, {".dat", ".dat$"}, false);
    int albums = 0;
    if (found.empty()) {
        if (IsBackupTab) {
            AlbumPath.clear();
        } else {
            TAlbumHeader tpl = TAlbumHeader::Template();
            std::string path = text::JoinPath(listed, "MyPhotos.dat");
            if (!files::WriteWholeFile(path, std::vector<std::uint8_t>(tpl.bytes.begin(), tpl.bytes.end())))
                throw EFileError(WithName("Can not create file %s", text::Utf8ToAnsi(path)));
            ListView2.add("MyPhotos.dat", {tpl.AlbumName(), "No Title"});
            MakeFolderOrRaise(AlbumTempFolderOf("MyPhotos.dat"), "Create Myphotos dir failed !");
            ListView1.clear();
            albums = 1;
        }
    } else {
        for (const std::string& path : found) {
            if (text::EqualsNoCase(text::ExtensionOf(path), ".dat$")) {
                (void)files::DeleteFile(path);  // a rewrite that did not finish; one that stays is skipped again
                continue;
            }
            // Its name in the system's characters would hold "?" in their
            // place, which opens no file: it is left out, and said so.
            if (!text::HasAnsiForm(text::FileNamePart(path))) {
                std::cerr << "Pictorin: " << path << ": the album's name holds characters this program can not use; "
                          << "it is not listed\n";
                continue;
            }
            ++albums;
            files::File f = files::File::Open(path, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
            if (!f.valid()) continue;
            TAlbumHeader header;
            std::size_t done = 0;
            bool ok = f.Read(header.bytes.data(), header.bytes.size(), &done) && done == header.bytes.size();
            (void)f.Close();  // only read
            if (!ok) continue;
            std::string caption = text::Utf8ToAnsi(text::FileNamePart(path));
            std::string name = header.AlbumName();
            if (name.empty()) {
                ui::ShowMessage(WithName("%s is a invalid album file !", caption), "Confirm",
                                ui::Icon::Confirmation);
                continue;
            }
            std::vector<std::string> sub{name};
            if (header.Kind() == "albm") sub.push_back(header.Title().empty() ? "No Title" : header.Title());
            else if (header.Kind() == "spls") sub.push_back("My Splash");
            ListView2.add(caption, sub);
            MakeFolder(AlbumTempFolderOf(caption));
        }
    }
    // 9.
    Label1.caption = WithCount("There are %d album(s) in current user", albums);
    PictureCount = 0;
    Print1.enabled = albums > 0;
    btPrint.setEnabled(albums > 0);
    if (albums == 0) Label2.caption = WithCount("There are %d picture(s) in current album", 0);
    app_.cursor = saved;
    // 10.
    if (ListView2.count() > 0) ListView2.setSelected(ListView2.item(0));
    Timer2.setEnabled(false);
    Image2.show();
    Image1.hide();
    if (PictureCount == 0) ShowAlbumState();
}

void TMainConvFrame::PrepareFrames() {
    // 1. After start and after a Zumlink operation the frame pack is laid
    // out again.
    if (ExtractPictures) RefillFrameFolder();
    // 2. Frame databases of the handheld backup become frame bitmaps through
    // the frame library, which comes with the frame-picture converter.
    ConvertHandheldFrames();
}

}  // namespace orvo::album
