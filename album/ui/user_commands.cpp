#include "album/ui/user_commands.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "album/model/album_file.h"
#include "album/model/backup_album.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/model/passwords.h"
#include "album/model/users.h"
#include "album/ui/main_frame.h"
#include "album/ui/password_dialog.h"
#include "album/ui/user_editor.h"
#include "album/ui/user_name_dialog.h"
#include "platform/base/cabinet/cabinet.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/userstore/userstore.h"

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

// Why a name is no file an album can be read from: a link that loops or
// leads nowhere, or something other than a file.
std::string WhyNoFile(const std::string& path) {
    std::string end;
    if (!files::FollowLinks(path, &end)) return "it is a symbolic link that loops";
    if (end != path && !files::Exists(end)) return "it is a symbolic link to " + end + ", which does not exist";
    return "it is not a file";
}

// Files of `folder` whose extension matches one of `exts` (ignoring case),
// sorted by name without regard to case. Names of that extension that are
// no file (a folder excepted) go to `unusable` when given.
std::vector<std::string> FilesWithExtensions(const std::string& folder, const std::vector<std::string>& exts,
                                             bool skipHidden, std::vector<std::string>* unusable = nullptr) {
    std::vector<std::string> out;
    for (const files::FindData& d : files::FindAll(text::JoinPath(folder, "*"), 0xFF)) {
        std::string path = text::JoinPath(folder, d.name);
        if (d.attributes & files::kAttrDirectory) continue;
        std::string ext = text::ExtensionOf(path);
        bool match =
            std::any_of(exts.begin(), exts.end(), [&](const std::string& x) { return text::EqualsNoCase(ext, x); });
        if (!match) continue;
        if (skipHidden && (d.attributes & files::kAttrHidden)) continue;
        if (!files::IsRegularFile(path)) {
            if (unusable && !files::DirectoryExists(path)) unusable->push_back(path);
            continue;
        }
        out.push_back(path);
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return text::CompareNoCase(text::FileNamePart(a), text::FileNamePart(b)) < 0;
    });
    return out;
}

// The user's temporary folder (TempRoot and the store's folder name through
// the safe mapping) for every user, created when missing.
void MakeUserTempFolders(const AlbumSession& session, const std::vector<std::string>& names) {
    MakeFolderOrRaise(session.TempRoot, "Create temp Image dir failed !");
    for (const std::string& name : names) {
        std::string dir = NativeName(GetUserDirectoryName(name));
        if (!dir.empty())
            MakeFolderOrRaise(text::JoinPath(session.TempRoot, dir), WithName("Create %s failed !", name));
    }
}

// Where `name` stands among the users (store names differ in more than
// letter case), -1 when it is not there.
int IndexOfUser(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text::EqualsNoCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

bool IsShownUser(const AlbumSession& session, const std::string& name) {
    return !session.ShownUserName.empty() && text::EqualsNoCase(session.ShownUserName, name);
}

// The password question of a user change: only a user other than the one
// on show, with a stored password, is asked for it. Keyed on names: combo
// positions shift when users are added or removed elsewhere, and a
// rebuilt combo would otherwise show another user's albums unasked.
bool PasswordGatePasses(const AlbumSession& session, const std::string& name) {
    if (!session.UseSecurity || IsShownUser(session, name) || !UserHasPassword(name)) return true;
    return AskUserPassword(name);
}

// Nothing has been on show yet: start-up's first user change.
bool AtStart(const AlbumSession& session) { return session.PreviousUserIndex == -1 && session.ShownUserName.empty(); }

}  // namespace

UserCommands::UserCommands(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      app_(f.application()),
      window_(f),
      userCombo_(f.userCombo),
      albumTabs_(f.albumTabs),
      albumList_(f.albumList),
      pictureList_(f.pictureList),
      thumbView_(f.thumbView),
      albumCountLabel_(f.albumCountLabel),
      pictureCountLabel_(f.pictureCountLabel),
      stillPreview_(f.stillPreview),
      slideSurface_(f.slideSurface),
      slideShowTimer_(f.slideShowTimer),
      splashTimer_(f.splashTimer),
      picturePopup_(f.picturePopup),
      printButton_(f.printButton),
      printItem_(f.printItem),
      exportPictureItem_(f.exportPictureItem),
      securityItem_(f.securityItem),
      pictures_(f.pictures),
      views_(f.views),
      zumlink_(f.zumlink) {}

// The combo's users and "Edit User ...".
void UserCommands::FillUserCombo(const std::vector<std::string>& names) {
    userCombo_.items = names;
    userCombo_.items.push_back(kEditUserEntry);
}

// The store's user list differs from the combo's (a user added,
// removed or renamed behind the program's back): the combo is rebuilt and
// the change runs again on its first entry. True when that happened.
bool UserCommands::RebuiltChangedUserList() {
    std::vector<std::string> fresh;
    if (!session_.UserPasswords) session_.UserPasswords = std::make_unique<std::vector<std::string>>();
    if (!session_.UserNames) session_.UserNames = std::make_unique<std::vector<std::string>>();
    // A store that cannot list its users changes nothing.
    if (!LoadUserList(&fresh, session_.UserPasswords.get(), AskFirstUserName)) return true;
    if (fresh == *session_.UserNames) return false;
    window_.showForm();
    window_.setFocus();
    ConfirmBox("The User List has been changed!,Please reselect!");
    *session_.UserNames = fresh;
    FillUserCombo(fresh);
    if (!AtStart(session_)) session_.PreviousUserIndex = IndexOfUser(fresh, session_.ShownUserName);
    MakeUserTempFolders(session_, fresh);
    userCombo_.setItemIndex(0);
    UserListChange();
    return true;
}

void UserCommands::ChangeUser(bool goingBack) {
    int index = userCombo_.itemIndex();
    // The last entry opens the user editor.
    if (index >= 0 && index == static_cast<int>(userCombo_.items.size()) - 1) {
        userCombo_.setItemIndex(session_.PreviousUserIndex);
        User1Click();
        return;
    }
    if (index < 0) return;
    // The user chosen.
    session_.CurrentUserName = userCombo_.text();
    // The user's password, when the security switch asks for it.
    if (!PasswordGatePasses(session_, session_.CurrentUserName)) {
        if (AtStart(session_)) {
            StartupUserRefused();
        } else {
            // The user on show stays, under its own name.
            userCombo_.setItemIndex(session_.PreviousUserIndex);
            session_.CurrentUserName = session_.ShownUserName;
        }
        return;
    }
    // A user list changed behind the program's back starts the change again.
    if (RebuiltChangedUserList()) return;
    // The user's folders.
    if (!FindUserFolders(goingBack)) return;
    // The user's albums, on the album tab.
    session_.IsBackupTab = 0;
    albumTabs_.setActivePageIndex(0);
    LoadAlbumList();
    // The user on show.
    session_.PreviousUserIndex = userCombo_.itemIndex();
    session_.ShownUserName = session_.CurrentUserName;
}

bool UserCommands::FindUserFolders(bool goingBack) {
    // The user and the store's root folder.
    userstore::User user;
    if (userstore::FindUserByName(session_.CurrentUserName, user) != 0) return false;
    std::string storeRoot = userstore::RootFolder();
    if (storeRoot.empty()) return false;
    // A user whose folder cannot be named: back to the user on show,
    // once; when that one's cannot be named either, the change ends there.
    std::string dir = NativeName(user.folder);
    if (dir.empty()) {
        ErrorBox("Get the User Path Error!");
        userCombo_.setItemIndex(session_.PreviousUserIndex);
        if (!goingBack && session_.PreviousUserIndex >= 0) ChangeUser(true);
        return false;
    }
    session_.UserFolder = text::JoinPath(storeRoot, dir);
    MakeFolderOrRaise(session_.UserFolder, "Cannot create CurrUserDir directory !");
    // The album conduit's folder in the user's folder.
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
    session_.WorkFolder = text::JoinPath(session_.UserFolder, work);
    MakeFolderOrRaise(session_.WorkFolder, "Cannot create CurrUserWorkDir directory !");
    session_.WorkFolder = text::JoinPath(session_.WorkFolder, "");
    // The backup, reinstall and handheld backup folders.
    session_.BackupFolder = session_.WorkFolder + "Backup/";
    session_.ReinstallFolder = session_.WorkFolder + "Reinstall";
    session_.HandheldBackupFolder = text::JoinPath(session_.UserFolder, "Backup");
    MakeFolderOrRaise(session_.BackupFolder, "Cannot create CurrUserBackDir directory !");
    MakeFolderOrRaise(session_.ReinstallFolder, "Cannot create CurrUserReSendDir directory !");
    MakeFolderOrRaise(session_.HandheldBackupFolder, "Cannot create FrameBackupDir directory !");
    // What saves killed in an earlier run left beside the albums goes.
    for (const std::string& folder : {session_.WorkFolder, session_.BackupFolder, session_.ReinstallFolder})
        (void)files::RemoveDeadWritersTempsIn(folder);
    return true;
}

void UserCommands::UserListChange() { ChangeUser(false); }

void UserCommands::StartupUserRefused() {
    UserEditorChoice choice = RunUserEditor(userCombo_.itemIndex(), session_.TempRoot);
    if (choice.result != ui::Result::Ok) {
        session_.PreviousUserIndex = -2;
        return;
    }
    const int users = static_cast<int>(choice.names.size());
    // An editor left without a selection (its entry was deleted) starts
    // with the first user.
    int pick = std::max(choice.selected, 0);
    if (static_cast<int>(userCombo_.items.size()) != users + 1) {
        FillUserCombo(choice.names);
        pick = std::min(pick, users - 1);
        LoadUserList(session_.UserNames.get(), session_.UserPasswords.get(), AskFirstUserName);
    }
    userCombo_.setItemIndex(pick);
    UserListChange();
}

void UserCommands::User1Click() {
    // Not while a synchronisation runs.
    if (zumlink_.IsSyncRunning()) return;
    // A running slide show stops.
    slideShowTimer_.setEnabled(false);
    session_.SlideShowRunning = false;
    picturePopup_.autoPopup = true;
    session_.SlideShowRepeat = false;
    // The editor; the user change and the restart of the desktop suite
    // follow however it ends.
    std::exception_ptr raised;
    try {
        RunUserEditor(userCombo_.itemIndex(), session_.TempRoot);
    } catch (...) {
        raised = std::current_exception();
    }
    // The user change.
    UserListChange();
    // The suite reads the user list at start.
    if (pictoreg::IsOrvoDesktoprunning()) {
        int r = pictoreg::ShutDownOrvoDesktop();
        if (r == pictoreg::kShutDownClosed)
            (void)pictoreg::StartOrvoDesktop();  // a suite that stays down is started by the person
        else if (r > pictoreg::kShutDownNotRunning)
            InfoBox(
                "Please shut down the Orvo Desktop\r\nDO NOT OPEN USER EDIT IN ORVO DESKTOP\r\nUNTIL YOU RESTART ORVO "
                "DESKTOP!");
    }
    if (raised) std::rethrow_exception(raised);
}

void UserCommands::SecuitySetup1Click() {
    securityItem_.checked = !securityItem_.checked;
    if (securityItem_.checked &&
        ui::ShowMessage(
            "If a password has been entered on your handheld,you will be\r\nrequired to enter it in order to "
            "view your picture in the album",
            "Warning", ui::Icon::Warning, ui::Buttons::YesNo) == ui::Result::No)
        securityItem_.checked = false;
    session_.UseSecurity = securityItem_.checked;
}

void UserCommands::LoadAlbumList() {
    // The user's temporary folder and the folder listed, by tab.
    store_.SelectedFile.clear();
    session_.UserTempFolder =
        text::JoinPath(session_.TempRoot, NativeName(GetUserDirectoryName(session_.CurrentUserName)));
    std::string listed;
    if (session_.IsBackupTab) {
        session_.UserTempFolder = text::JoinPath(session_.UserTempFolder, "Backup");
        MakeFolderOrRaise(session_.UserTempFolder, "Can not create ImageCurrUser directory !");
        listed = session_.BackupFolder;
    } else {
        listed = session_.WorkFolder;
    }
    // The lists emptied.
    session_.SelectedAlbumIndex = -1;
    views_.ClearPreview();
    albumList_.clear();
    if (session_.ViewMode == 0)
        pictureList_.clear();
    else
        thumbView_.clear();
    exportPictureItem_.enabled = false;
    // The temporary folders made, under the hour glass.
    MakeFolderOrRaise(session_.UserTempFolder, "Can not create ImageCurrUser directory !");
    store_.NoFrameFolder = text::JoinPath(session_.UserTempFolder, "ImageNoFrame");
    MakeFolderOrRaise(store_.NoFrameFolder, "Can not create ImageNoFrameDir directory !");
    ui::Cursor saved = app_.cursor;
    app_.cursor = ui::Cursor::HourGlass;
    // The frames.
    PrepareFrames();
    // Backups of the handheld imported on the backup tab.
    // A backup that does not import stays in place and is tried again at
    // the next listing; the list shows what did import.
    if (session_.IsBackupTab)
        for (const std::string& alm : FilesWithExtensions(listed, {".alm"}, false)) ImportBackupAlbum(alm);
    // The albums listed; an empty album tab gets "MyPhotos.dat".
    std::vector<std::string> unusable;
    std::vector<std::string> found = FilesWithExtensions(listed, {".dat", ".dat$"}, false, &unusable);
    // An album that cannot be read is said so, never left out unseen.
    for (const std::string& path : unusable)
        report::Report("Pictorin: " + path + ": the album can not be read: " + WhyNoFile(path) + "; it is not listed");
    int albums = 0;
    if (found.empty()) {
        if (session_.IsBackupTab) {
            store_.AlbumPath.clear();
        } else {
            TAlbumHeader tpl = TAlbumHeader::Template();
            std::string path = text::JoinPath(listed, "MyPhotos.dat");
            if (!files::WriteWholeFile(path, std::vector<std::uint8_t>(tpl.bytes.begin(), tpl.bytes.end()))) {
                const std::uint32_t why = files::GetLastError();
                const std::string reason = files::IsSymbolicLink(path) ? WhyNoFile(path) : files::ErrorText(why);
                throw EFileError(WithName("Can not create file %s", text::Utf8ToAnsi(path)) + ": " + reason);
            }
            albumList_.add("MyPhotos.dat", {tpl.AlbumName(), "No Title"});
            MakeFolderOrRaise(session_.AlbumTempFolderOf("MyPhotos.dat"), "Create Myphotos dir failed !");
            pictureList_.clear();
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
                report::Report("Pictorin: " + path +
                               ": the album's name holds characters this program can not use; it is not listed");
                continue;
            }
            ++albums;  // counted as the album tab always counted its files, read or not
            files::File f = files::File::Open(path, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
            TAlbumHeader header;
            std::size_t done = 0;
            bool ok = f.valid() && f.Read(header.bytes.data(), header.bytes.size(), &done);
            const std::string why =
                !ok ? files::ErrorText(files::GetLastError()) : "it is shorter than an album's header";
            ok = ok && done == header.bytes.size();
            if (f.valid()) (void)f.Close();  // only read
            if (!ok) {
                report::Report("Pictorin: " + path + ": the album can not be read: " + why + "; it is not listed");
                continue;
            }
            std::string caption = text::Utf8ToAnsi(text::FileNamePart(path));
            std::string name = header.AlbumName();
            if (name.empty()) {
                ui::ShowMessage(WithName("%s is a invalid album file !", caption), "Confirm", ui::Icon::Confirmation);
                continue;
            }
            std::vector<std::string> sub{name};
            if (header.Kind() == "albm")
                sub.push_back(header.Title().empty() ? "No Title" : header.Title());
            else if (header.Kind() == "spls")
                sub.push_back("My Splash");
            albumList_.add(caption, sub);
            MakeFolder(session_.AlbumTempFolderOf(caption));
        }
    }
    // The counts and the print commands.
    albumCountLabel_.caption = WithCount("There are %d album(s) in current user", albums);
    store_.PictureCount = 0;
    printItem_.enabled = albums > 0;
    printButton_.setEnabled(albums > 0);
    if (albums == 0) pictureCountLabel_.caption = WithCount("There are %d picture(s) in current album", 0);
    app_.cursor = saved;
    // The first album opened.
    if (albumList_.count() > 0) albumList_.setSelected(albumList_.item(0));
    splashTimer_.setEnabled(false);
    stillPreview_.show();
    slideSurface_.hide();
    if (store_.PictureCount == 0) pictures_.ShowAlbumState();
}

void UserCommands::PrepareFrames() {
    // After start and after a Zumlink operation the frame pack is laid
    // out again.
    if (session_.ExtractPictures) zumlink_.RefillFrameFolder();
    // Frame databases of the handheld backup become frame bitmaps through
    // the frame library, which comes with the frame-picture converter.
    zumlink_.ConvertHandheldFrames();
}

}  // namespace orvo::album
