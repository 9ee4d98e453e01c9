// A user's two sets of albums in the main window: switching between the
// "Album" and "Backup Album" tabs, sending (copying) or moving checked
// albums to the other set (albums coming back from the backup set also go to
// the reinstall folder), deleting backup albums, checking entries of the
// album list, and the album information dialog that edits an album's title.
#include <vector>

#include "album/model/album_records.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/ui/album_edit.h"
#include "album/ui/main_frame.h"
#include "platform/files/files.h"
#include "platform/graphics/canvas.h"
#include "platform/text/text.h"
#include "platform/ui/answerer.h"

namespace orvo::album {
namespace {

constexpr char kNoTitle[] = "No Title";
constexpr char kSplashNote[] = "My Splash";
constexpr graphics::Color kSplashEntry{175, 215, 250};
constexpr int kSendTag = 1;
constexpr int kMoveTag = 2;

bool IsSplashEntry(const ui::ListItem* entry) { return entry && entry->column(2) == kSplashNote; }

// The captions of the checked entries of a list, from the last to the
// first. Captions, not entries: a synchronisation notice arriving while a
// question waits may fill the list anew.
std::vector<std::string> CheckedLastFirst(const ui::ListView& list) {
    std::vector<std::string> out;
    for (int i = list.count() - 1; i >= 0; --i)
        if (list.item(i)->checked()) out.push_back(list.item(i)->caption);
    return out;
}

// An album file of an entry (its caption, Windows-1252) in a native folder,
// found ignoring case as the system finds files.
std::string AlbumFileIn(const std::string& folder, const std::string& caption) {
    return files::ResolveCase(text::JoinPath(folder, text::AnsiToUtf8(caption)));
}

// True for a folder of this user strictly below the temporary root: the
// only folders an album command empties.
bool IsAlbumTempFolder(const TMainConvFrame& f, const std::string& folder) {
    if (f.TempRoot.empty() || folder.size() <= f.TempRoot.size() + 1) return false;
    if (folder.compare(0, f.TempRoot.size(), f.TempRoot) != 0 || folder[f.TempRoot.size()] != '/') return false;
    return folder.find("/../") == std::string::npos && files::IsOwnFolder(folder);
}

// Deletes the picture files of an album's temporary folder. Its
// subfolders stay: an album file named like one of the user's own
// temporary folders ("Backup.dat", "ImageNoFrame.dat") shares that folder
// with the pictures of other albums.
void EmptyAlbumFolder(const TMainConvFrame& f, const std::string& folder) {
    if (!IsAlbumTempFolder(f, folder)) return;
    for (const files::FindData& e : files::FindAll(text::JoinPath(folder, "*"), 0xFF)) {
        if (e.name == "." || e.name == ".." || (e.attributes & files::kAttrDirectory)) continue;
        const std::string file = text::JoinPath(folder, e.name);
        // Working copies only: one that stays is emptied with the folder
        // another time, and nothing of the album is lost.
        if (e.attributes & (files::kAttrReadOnly | files::kAttrHidden))
            (void)files::SetAttributes(file, files::kAttrNormal);
        (void)files::DeleteFile(file);
    }
}

// Empties an album's pictures and unframed copies on one side; true when
// that was the album on show's folder.
bool EmptyAlbumSide(const TMainConvFrame& f, bool backupSide, const std::string& caption) {
    const std::string pictures = f.AlbumTempFolderOn(backupSide, caption);
    EmptyAlbumFolder(f, pictures);
    EmptyAlbumFolder(f, f.NoFrameFolderOn(backupSide, caption));
    return !f.AlbumPath.empty() && pictures == f.AlbumTempFolder;
}

// Deletes an album file when it is there; a file that stays says so.
void DeleteAlbumFile(const std::string& path) {
    if (!files::FileExists(path) || files::DeleteFile(path)) return;
    ErrorBox(WithName("Can not delete file %s", text::Utf8ToAnsi(path)));
}

}  // namespace

// ---- the two sets ---------------------------------------------------------------

std::string TMainConvFrame::AlbumTempFolderOn(bool backupSide, const std::string& albumFile) const {
    // UserTempFolder is the side on show; the backup side lies in the album
    // side's "Backup" folder.
    const std::string albumSide = IsBackupTab ? text::FolderPart(UserTempFolder) : UserTempFolder;
    const std::string side = backupSide ? text::JoinPath(albumSide, "Backup") : albumSide;
    return text::JoinPath(side, text::FileNamePart(AlbumTempFolderOf(albumFile)));
}

std::string TMainConvFrame::NoFrameFolderOn(bool backupSide, const std::string& albumFile) const {
    const std::string pictures = AlbumTempFolderOn(backupSide, albumFile);
    return text::JoinPath(text::FolderPart(pictures), "ImageNoFrame", text::FileNamePart(pictures));
}

void TMainConvFrame::PageControl1Change() {
    // 1.
    IsBackupTab = PageControl1.activePageIndex() == 1 ? 1 : 0;
    ExtractPictures = false;
    // 2.
    if (IsBackupTab) {
        Timer1.setEnabled(false);
        Image1.clear();
        Image1.hide();
        SlideShowRunning = false;
        PopupMenu2.autoPopup = true;
        if (IsSplashAlbum) {
            Timer2.setEnabled(false);
            ViewMode = 0;
        }
    }
    // 3.
    LoadAlbumList();
    // 4.
    if (IsSplashAlbum && !Timer2.enabled()) Timer2.setEnabled(true);
    // 5.
    Paste1.enabled = PasteAllowed();
}

void TMainConvFrame::PopupMenu3Popup() {
    const bool backup = IsBackupTab != 0;
    Sendto1.setCaption(backup ? "Send to Active Album" : "Send to Backup Album");
    Moveto1.setCaption(backup ? "Move to Active Album" : "Move to Backup Album");
    const bool checked = !CheckedLastFirst(ListView2).empty();
    Sendto1.enabled = checked;
    Moveto1.enabled = backup && checked;
    DeleteSelAlbum.enabled = backup && checked;
    const bool entries = ListView2.count() > 0;
    for (ui::MenuItem* m : {&SelectAll2, &UnselectAll2, &InvertSelection2}) m->enabled = entries;
}

void TMainConvFrame::Sendto1Click(ui::MenuItem& item) {
    // Album files do not change while the album conduit may be reading them.
    if (IsSyncRunning()) return;
    const bool move = item.tag == kMoveTag;
    if (!move && item.tag != kSendTag) return;
    // A notice arriving while the replace question waits runs once the
    // albums are handled.
    AlbumOperation operation(*this);
    const bool fromBackup = IsBackupTab != 0;
    const std::string& sourceFolder = fromBackup ? BackupFolder : WorkFolder;
    const std::string& targetFolder = fromBackup ? WorkFolder : BackupFolder;
    bool moved = false, shownEmptied = false;
    // A moved album leaves the list; an album on show whose pictures were
    // emptied writes them again.
    auto refresh = [&] {
        if (moved) LoadAlbumList();
        else if (shownEmptied) LoadAlbum();
    };
    try {
        for (const std::string& caption : CheckedLastFirst(ListView2)) {
            const std::string source = AlbumFileIn(sourceFolder, caption);
            const std::string target = AlbumFileIn(targetFolder, caption);
            if (files::Exists(target)) {
                if (!AskYesNo("The Album exists,Do you want replace it?")) continue;
                // The replaced album's pictures would otherwise be shown,
                // edited or pasted as the new album's.
                shownEmptied = EmptyAlbumSide(*this, false, caption) || shownEmptied;
                shownEmptied = EmptyAlbumSide(*this, true, caption) || shownEmptied;
            }
            const std::string reinstall = AlbumFileIn(ReinstallFolder, caption);
            if (move) {
                MoveFileSafe(source, target);
                moved = true;
                if (fromBackup) CopyFileBlocks(target, reinstall);
            } else {
                CopyFileBlocks(source, target);
                if (fromBackup) CopyFileBlocks(source, reinstall);
            }
        }
    } catch (...) {
        // The albums handled before stay handled, and the window shows them.
        refresh();
        throw;
    }
    refresh();
}

void TMainConvFrame::DeleteSelAlbumClick() {
    // Only backup albums are deleted here.
    if (ListView2.count() == 0 || !IsBackupTab) return;
    if (IsSyncRunning()) return;
    AlbumOperation operation(*this);
    if (!AskYesNo("Do you want delete the selected album?")) return;
    int removed = 0;
    for (const std::string& caption : CheckedLastFirst(ListView2)) {
        DeleteAlbumFile(AlbumFileIn(ReinstallFolder, caption));
        DeleteAlbumFile(AlbumFileIn(BackupFolder, caption));
        // Its own temporary folders, never another album's.
        EmptyAlbumFolder(*this, AlbumTempFolderOf(caption));
        EmptyAlbumFolder(*this, NoFrameFolderOf(caption));
        if (ui::ListItem* entry = ListView2.find(caption)) ListView2.remove(entry->index());
        ++removed;
    }
    if (removed > 0) LoadAlbumList();
}

// ---- checking albums ------------------------------------------------------------

void TMainConvFrame::SelectAll2Click() { ListView2.checkAll(true); }

void TMainConvFrame::UnselectAll2Click() { ListView2.checkAll(false); }

void TMainConvFrame::InvertSelection2Click() {
    for (int i = 0; i < ListView2.count(); ++i) ListView2.item(i)->setChecked(!ListView2.item(i)->checked());
}

// ---- the album list's mouse, keys and colours --------------------------------------

void TMainConvFrame::ListView2DblClick() {
    if (AlbumCheckBoxPressed) return;
    ShowAlbumInformation();
}

void TMainConvFrame::ListView2KeyDown(std::uint16_t& key, ui::ShiftState) {
    switch (key) {
        case ui::VK_RETURN: ShowAlbumInformation(); break;
        case ui::VK_MULTIPLY: InvertSelection2Click(); break;
        case ui::VK_ADD: SelectAll2Click(); break;
        case ui::VK_SUBTRACT: UnselectAll2Click(); break;
        default: break;
    }
}

void TMainConvFrame::ListView2MouseDown(const ui::MouseInfo& m) { AlbumCheckBoxPressed = m.onCheckBox; }

void TMainConvFrame::ListView2CustomDrawItem(ui::ListItem* item, ui::ListView::ItemDraw& draw) {
    if (IsSplashEntry(item)) draw.brush = kSplashEntry;
}

// ---- the album information ----------------------------------------------------------

namespace {

// Writes the album's title and the changed mark into its header in place.
// False after the error was shown.
bool WriteAlbumTitle(TMainConvFrame& f, const std::string& title) {
    TMainConvFrame::AlbumOperation operation(f);
    files::File album =
        files::File::Open(f.AlbumPath, files::kReadWrite, files::kShareNone, files::Disposition::OpenExisting);
    if (!album) {
        ErrorBox("Write Header failed !");
        return false;
    }
    f.AlbumHeader = TAlbumHeader{};
    if (!ReadAlbumHeader(album, f.AlbumHeader)) {
        ErrorBox("Read Album Header Failed !");
        return false;
    }
    f.AlbumHeader.SetTitle(title);
    f.AlbumHeader.SetChangedMark(1024);
    const bool written = WriteAlbumHeader(album, f.AlbumHeader);
    if (!album.Close() || !written) {
        ErrorBox("Write Header failed !");
        return false;
    }
    return true;
}

// The header of the album on show as its file holds it now (a failed load
// leaves AlbumHeader with another album's); false after the error.
bool ReadShownHeader(const TMainConvFrame& f, TAlbumHeader& header) {
    files::File album = files::File::Open(f.AlbumPath, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
    if (!album || !ReadAlbumHeader(album, header)) {
        ErrorBox("Read Album Header Failed !");
        return false;
    }
    return true;
}

}  // namespace

void TMainConvFrame::ShowAlbumInformation() {
    const ui::ListItem* chosen = ListView2.selected();
    if (!chosen || IsSplashEntry(chosen) || AlbumPath.empty()) return;
    const std::string caption = chosen->caption, album = AlbumPath;
    TAlbumHeader header;
    if (!ReadShownHeader(*this, header)) return;
    // 1.
    TAlbumEdit dialog;
    dialog.create();
    dialog.AlbumName.caption = header.AlbumName();
    dialog.Label6.caption = AlbumTimeOfDayText(header.Created());
    dialog.Label7.caption = AlbumTimeOfDayText(header.Modified());
    dialog.AlbumNum.caption = WithCount("%d Picture(s)", PictureCount);
    dialog.AlbumNote.setText(header.Title().empty() ? kNoTitle : header.Title());
    dialog.AlbumNote.setEnabled(!IsBackupTab);
    const ui::Result result = dialog.showModal();
    const std::string note = dialog.AlbumNote.text();
    dialog.destroy();
    // 2. (A notice that arrived meanwhile may have put another album on
    // show; the title belongs to the one the dialog showed.)
    if (result != ui::Result::Ok || IsBackupTab || AlbumPath != album) return;
    // 3.
    if (IsSyncRunning()) return;
    const std::string title = note == kNoTitle ? std::string() : note;
    if (!WriteAlbumTitle(*this, title)) return;
    if (ui::ListItem* entry = ListView2.find(caption)) {
        if (entry->subItems.size() < 2) entry->subItems.resize(2);
        entry->subItems[1] = title.empty() ? kNoTitle : title;
    }
}

}  // namespace orvo::album
