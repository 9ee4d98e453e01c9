// The user change and the album list as start-up and every user change use
// them.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "album/messages.h"
#include "album/album_file.h"
#include "album/backup_album.h"
#include "album/file_utils.h"
#include "album/main_frame.h"
#include "album/passwords.h"
#include "album/users.h"
#include "platform/cabinet/cabinet.h"
#include "platform/suite/ductmgr/ductmgr.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/text/text.h"

namespace orvo::album {
namespace {




// A folder that cannot be created ends the current step: the message travels as a
// std::runtime_error to whatever catches it above the handler.
void MakeFolderOrRaise(const std::string& path, const std::string& message) {
    if (!MakeFolder(path)) throw std::runtime_error(message);
}

// A folder or file name from the store or a header (Windows-1252) as a
// native name; empty when it could leave its folder.
std::string NativeName(const std::string& ansi) {
    // Callers treat an empty result as refusal and skip the folder, since an empty name would
    // otherwise join onto its root unchanged.
    auto safe = SafeFileName(ansi);
    return safe ? *safe : std::string();
}

// Files of `folder` whose extension matches one of `exts` (ignoring case),
// sorted by name without regard to case.
std::vector<std::string> FilesWithExtensions(const std::string& folder, const std::vector<std::string>& exts,
                                             bool skipHidden) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error-code overload, a missing or unreadable folder yields an empty list instead of
    // throwing, and entries whose type cannot be read are skipped.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code ec2;
        if (!e.is_regular_file(ec2)) continue;
        std::string path = e.path().string();
        std::string ext = text::ExtensionOf(path);
        bool match = std::any_of(exts.begin(), exts.end(), [&](const std::string& x) { return text::EqualsNoCase(ext, x); });
        if (!match) continue;
        if (skipHidden) {
            // Hidden files are dropped only when their attributes can be read; a file whose
            // attribute read fails is kept.
            std::uint32_t a = files::GetAttributes(path);
            if (a != files::kInvalidAttributes && (a & files::kAttrHidden)) continue;
        }
        out.push_back(path);
    }
    // The comparison uses the name part alone, so the order depends neither on the folder path nor
    // on letter case.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return text::CompareNoCase(text::FileNamePart(a), text::FileNamePart(b)) < 0;
    });
    return out;
}

}  // namespace

void TMainConvFrame::UserListChange() {
    int index = UserList.itemIndex();
    // 1. The last entry opens the user editor.
    if (index >= 0 && index == static_cast<int>(UserList.items.size()) - 1) {
        // The last item is the edit-user entry appended after the names. The list goes back to the
        // previous user before the editor opens, so the pseudo-entry does not stay selected.
        UserList.setItemIndex(PreviousUserIndex);
        User1Click();
        return;
    }
    if (index < 0) return;
    // 2.
    CurrentUserName = UserList.text();
    // 3. The user's password, when the security switch asks for it.
    if (UseSecurity && UserPasswords && static_cast<std::size_t>(index) < UserPasswords->size() &&
        !(*UserPasswords)[static_cast<std::size_t>(index)].empty() && index != PreviousUserIndex) {
        // The prompt appears only when security is on, the selected index has a stored non-empty
        // password, and the user differs from the previous one; reselecting the same user skips
        // it.
        if (!AskUserPassword(CurrentUserName)) {
            // At start-up there is no previous user to fall back to (index -1), so a refusal there
            // is handled separately.
            if (PreviousUserIndex == -1) {
                StartupUserRefused();
            } else {
                UserList.setItemIndex(PreviousUserIndex);
            }
            return;
        }
    }
    // 4. A user list changed behind the program's back.
    std::vector<std::string> fresh;
    // Both lists are created on first use. The load below replaces the stored passwords on every
    // selection, even when the names match.
    if (!UserPasswords) UserPasswords = std::make_unique<std::vector<std::string>>();
    if (!UserNames) UserNames = std::make_unique<std::vector<std::string>>();
    LoadUserList(&fresh, UserPasswords.get());
    // Every selection rereads the user list and compares it with the cached names. Any difference
    // rebuilds the list box, recreates the per-user temporary folders, selects the first user and
    // runs this handler again. The second run sees matching lists and continues.
    if (fresh != *UserNames) {
        showForm();
        setFocus();
        ui::ShowMessage("The User List has been changed!,Please reselect!", "Confirm", ui::Icon::Confirmation);
        *UserNames = fresh;
        UserList.items = fresh;
        UserList.items.push_back(kEditUserEntry);
        MakeFolderOrRaise(TempRoot, "Create temp Image dir failed !");
        for (const std::string& name : fresh) {
            // Users whose folder name is refused get no temporary folder. For the others, a
            // failure to create one throws.
            std::string dir = NativeName(GetUserDirectoryName(name));
            if (!dir.empty()) MakeFolderOrRaise(text::JoinPath(TempRoot, dir), WithName("Create %s failed !", name));
        }
        UserList.setItemIndex(0);
        UserListChange();
        return;
    }
    // 5.
    userstore::User user;
    // If the user is missing from the store, or the store has no root, the handler returns without
    // touching the folders or PreviousUserIndex.
    if (userstore::FindUserByName(CurrentUserName, user) != 0) return;
    std::string storeRoot = userstore::RootFolder();
    if (storeRoot.empty()) return;
    // 6.
    std::string dir = NativeName(user.folder);
    // The selection reverts to the previous user. When there was one, the handler runs again so
    // that user's folders are set up once more.
    if (dir.empty()) {
        ui::ShowMessage("Get the User Path Error!", "Error", ui::Icon::Error);
        UserList.setItemIndex(PreviousUserIndex);
        if (PreviousUserIndex >= 0) UserListChange();
        return;
    }
    UserFolder = text::JoinPath(storeRoot, dir);
    MakeFolderOrRaise(UserFolder, "Cannot create CurrUserDir directory !");
    // 7.
    char creatorDir[256] = {};
    // len carries the buffer size into the call.
    int len = sizeof creatorDir;
    int st = ductmgr::CmGetCreatorDirectory(kAlbumCreator, creatorDir, &len);
    if (st == ductmgr::kErrUnknownCreator) {
        ui::ShowMessage("Invalid Creator ID !", "Error", ui::Icon::Error);
        return;
    }
    if (st != 0) {
        ui::ShowMessage("Error in CmGetCreatorDirctory !", "Error", ui::Icon::Error);
        return;
    }
    // strnlen bounds the length to the buffer, so a result without a terminating NUL is still cut
    // at 256 bytes.
    std::string work = NativeName(std::string(creatorDir, strnlen(creatorDir, sizeof creatorDir)));
    if (work.empty()) {
        ui::ShowMessage("Error in CmGetCreatorDirctory !", "Error", ui::Icon::Error);
        return;
    }
    WorkFolder = text::JoinPath(UserFolder, work);
    MakeFolderOrRaise(WorkFolder, "Cannot create CurrUserWorkDir directory !");
    // WorkFolder ends with a slash so the names below can be appended directly. UserFolder has
    // none, hence the explicit "/Backup".
    WorkFolder += "/";
    // 8.
    BackupFolder = WorkFolder + "Backup/";
    ReinstallFolder = WorkFolder + "Reinstall";
    HandheldBackupFolder = UserFolder + "/Backup";
    MakeFolderOrRaise(BackupFolder, "Cannot create CurrUserBackDir directory !");
    MakeFolderOrRaise(ReinstallFolder, "Cannot create CurrUserReSendDir directory !");
    MakeFolderOrRaise(HandheldBackupFolder, "Cannot create FrameBackupDir directory !");
    // 9.
    IsBackupTab = 0;
    // A newly selected user always starts on the first page, with the work folder's album list.
    PageControl1.setActivePageIndex(0);
    // PreviousUserIndex is updated only after every earlier step has succeeded. Any early return
    // therefore keeps the last fully set-up user as the fallback and as the reference for the
    // password check.
    LoadAlbumList();
    // 10.
    PreviousUserIndex = UserList.itemIndex();
}

void TMainConvFrame::LoadAlbumList() {
    // 1.
    SelectedFile.clear();
    // The temporary folder is derived again from CurrentUserName on each call. The backup page
    // adds a Backup subfolder and lists BackupFolder; the work page lists WorkFolder.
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
    // Every view and selection is cleared before any folder work, so nothing from the previous
    // listing remains even when a later step throws.
    ClearPreview();
    ListView2.clear();
    if (ViewMode == 0) ListView1.clear();
    else ImgThumbView.clear();
    ExportPicture1.enabled = false;
    // 3.
    MakeFolderOrRaise(UserTempFolder, "Can not create ImageCurrUser directory !");
    NoFrameFolder = UserTempFolder + "/ImageNoFrame";
    MakeFolderOrRaise(NoFrameFolder, "Can not create ImageNoFrameDir directory !");
    // The cursor is saved here and put back once the list is built.
    ui::Cursor saved = app_.cursor;
    app_.cursor = ui::Cursor::HourGlass;
    // 4.
    PrepareFrames();
    // 5.
    if (IsBackupTab)
        for (const std::string& alm : FilesWithExtensions(listed, {".alm"}, false)) ImportBackupAlbum(alm);
    // 6, 7, 8.
    std::vector<std::string> found = FilesWithExtensions(listed, {".dat", ".dat$"}, false);
    // Finished albums and leftover ".dat$" files are gathered together, and the loop deletes the
    // latter. albums counts every ".dat" file, including ones later skipped as unreadable or
    // invalid, so the label can exceed the list.
    int albums = 0;
    // An empty work folder receives the built-in template as MyPhotos.dat, listed with the
    // template's album name and "No Title". An empty backup folder just clears AlbumPath and
    // reports zero albums.
    if (found.empty()) {
        if (IsBackupTab) {
            AlbumPath.clear();
        } else {
            TAlbumHeader tpl = TAlbumHeader::Template();
            std::string path = text::JoinPath(listed, "MyPhotos.dat");
            // A failed write throws EFileError, with the path converted to the system code page
            // for the message.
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
                files::DeleteFile(path);  // a rewrite that did not finish
                continue;
            }
            // The count is taken before the open and read, so files that fail below still add to
            // albums.
            ++albums;
            files::File f = files::File::Open(path, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
            if (!f.valid()) continue;
            TAlbumHeader header;
            std::size_t done = 0;
            // Only a complete header counts; a shorter file is skipped without a message.
            bool ok = f.Read(header.bytes.data(), header.bytes.size(), &done) && done == header.bytes.size();
            f.Close();
            if (!ok) continue;
            std::string caption = text::Utf8ToAnsi(text::FileNamePart(path));
            std::string name = header.AlbumName();
            // An empty album name marks the file as invalid: the user is told, and the album is
            // not listed.
            if (name.empty()) {
                ui::ShowMessage(WithName("%s is a invalid album file !", caption), "Confirm",
                                ui::Icon::Confirmation);
                continue;
            }
            std::vector<std::string> sub{name};
            // The second column depends on the kind. Ordinary albums show their title or "No
            // Title", splash albums show "My Splash", and any other kind shows the name alone.
            if (header.Kind() == "albm") sub.push_back(header.Title().empty() ? "No Title" : header.Title());
            else if (header.Kind() == "spls") sub.push_back("My Splash");
            ListView2.add(caption, sub);
            // Unlike the other folders, a failure to create this one is ignored.
            MakeFolder(AlbumTempFolderOf(caption));
        }
    }
    // 9.
    Label1.caption = WithCount("There are %d album(s) in current user", albums);
    PictureCount = 0;
    // Printing is offered only when at least one album was counted.
    Print1.enabled = albums > 0;
    btPrint.setEnabled(albums > 0);
    if (albums == 0) Label2.caption = WithCount("There are %d picture(s) in current album", 0);
    app_.cursor = saved;
    // 10.
    if (ListView2.count() > 0) ListView2.setSelected(ListView2.item(0));
    Timer2.setEnabled(false);
    Image2.show();
    Image1.hide();
    if (PictureCount == 0) StatusBar1.panel(0).text.clear();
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
