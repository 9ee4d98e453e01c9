#include "album/ui/album_sets.h"

#include <vector>

#include "album/model/album_records.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/ui/album_edit.h"
#include "album/ui/main_frame.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"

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

// Deletes the picture files of an album's temporary folder. Its
// subfolders stay: an album file named like one of the user's own
// temporary folders ("Backup.dat", "ImageNoFrame.dat") shares that folder
// with the pictures of other albums.
void EmptyAlbumFolder(const AlbumSession& session, const std::string& folder) {
    if (!session.IsAlbumTempFolder(folder)) return;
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
bool EmptyAlbumSide(const AlbumSession& session, bool backupSide, const std::string& caption) {
    const std::string pictures = session.AlbumTempFolderOn(backupSide, caption);
    EmptyAlbumFolder(session, pictures);
    EmptyAlbumFolder(session, session.NoFrameFolderOn(backupSide, caption));
    return !session.store.AlbumPath.empty() && pictures == session.store.AlbumTempFolder;
}

// Deletes an album file when it is there; a file that stays says so.
void DeleteAlbumFile(const std::string& path) {
    if (!files::FileExists(path) || files::DeleteFile(path)) return;
    ErrorBox(WithName("Can not delete file %s", text::Utf8ToAnsi(path)));
}

}  // namespace

// ---- the two sets ---------------------------------------------------------------

AlbumSets::AlbumSets(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      albumList_(f.albumList),
      albumTabs_(f.albumTabs),
      slideSurface_(f.slideSurface),
      slideShowTimer_(f.slideShowTimer),
      splashTimer_(f.splashTimer),
      picturePopup_(f.picturePopup),
      pasteItem_(f.pasteItem),
      sendAlbumItem_(f.sendAlbumItem),
      moveAlbumItem_(f.moveAlbumItem),
      deleteAlbumItem_(f.deleteAlbumItem),
      selectAllAlbumsItem_(f.selectAllAlbumsItem),
      unselectAllAlbumsItem_(f.unselectAllAlbumsItem),
      invertAlbumsItem_(f.invertAlbumsItem),
      pictures_(f.pictures),
      users_(f.users),
      zumlink_(f.zumlink) {}

void AlbumSets::PageControl1Change() {
    // The tab on show.
    session_.IsBackupTab = albumTabs_.activePageIndex() == 1 ? 1 : 0;
    session_.ExtractPictures = false;
    // The backup tab stops the show and the splash animation.
    if (session_.IsBackupTab) {
        slideShowTimer_.setEnabled(false);
        slideSurface_.clear();
        slideSurface_.hide();
        session_.SlideShowRunning = false;
        picturePopup_.autoPopup = true;
        if (session_.IsSplashAlbum) {
            splashTimer_.setEnabled(false);
            session_.ViewMode = 0;
        }
    }
    // The albums of that tab.
    users_.LoadAlbumList();
    // A splash album animates again.
    if (session_.IsSplashAlbum && !splashTimer_.enabled()) splashTimer_.setEnabled(true);
    // Pasting follows the tab.
    pasteItem_.enabled = session_.PasteAllowed();
}

void AlbumSets::PopupMenu3Popup() {
    const bool backup = session_.IsBackupTab != 0;
    sendAlbumItem_.setCaption(backup ? "Send to Active Album" : "Send to Backup Album");
    moveAlbumItem_.setCaption(backup ? "Move to Active Album" : "Move to Backup Album");
    const bool checked = !CheckedLastFirst(albumList_).empty();
    sendAlbumItem_.enabled = checked;
    moveAlbumItem_.enabled = backup && checked;
    deleteAlbumItem_.enabled = backup && checked;
    const bool entries = albumList_.count() > 0;
    for (ui::MenuItem* m : {&selectAllAlbumsItem_, &unselectAllAlbumsItem_, &invertAlbumsItem_}) m->enabled = entries;
}

void AlbumSets::Sendto1Click(ui::MenuItem& item) {
    // Album files do not change while the album conduit may be reading them.
    if (zumlink_.IsSyncRunning()) return;
    const bool move = item.tag == kMoveTag;
    if (!move && item.tag != kSendTag) return;
    // A notice arriving while the replace question waits runs once the
    // albums are handled.
    AlbumStore::AlbumOperation operation(store_);
    const bool fromBackup = session_.IsBackupTab != 0;
    const std::string& sourceFolder = fromBackup ? session_.BackupFolder : session_.WorkFolder;
    const std::string& targetFolder = fromBackup ? session_.WorkFolder : session_.BackupFolder;
    bool moved = false, shownEmptied = false;
    // A moved album leaves the list; an album on show whose pictures were
    // emptied writes them again.
    auto refresh = [&] {
        if (moved)
            users_.LoadAlbumList();
        else if (shownEmptied)
            pictures_.LoadAlbum();
    };
    try {
        for (const std::string& caption : CheckedLastFirst(albumList_)) {
            const std::string source = AlbumFileIn(sourceFolder, caption);
            const std::string target = AlbumFileIn(targetFolder, caption);
            if (files::Exists(target)) {
                if (!AskYesNo("The Album exists,Do you want replace it?")) continue;
                // The replaced album's pictures would otherwise be shown,
                // edited or pasted as the new album's.
                shownEmptied = EmptyAlbumSide(session_, false, caption) || shownEmptied;
                shownEmptied = EmptyAlbumSide(session_, true, caption) || shownEmptied;
            }
            const std::string reinstall = AlbumFileIn(session_.ReinstallFolder, caption);
            if (move) {
                // Copies, not a rename: the album in place keeps its mode,
                // owner and group as every rewrite does. The source goes
                // last, so a run ended before leaves it listed and the move
                // made again finishes both copies.
                if (fromBackup) CopyFileBlocks(source, reinstall);
                CopyFileBlocks(source, target);
                if (!files::DeleteFile(source))
                    throw EFileError(WithName("Can not move file %s", text::Utf8ToAnsi(source)) + ": " +
                                     files::ErrorText(files::GetLastError()));
                moved = true;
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

void AlbumSets::DeleteSelAlbumClick() {
    // Only backup albums are deleted here.
    if (albumList_.count() == 0 || !session_.IsBackupTab) return;
    if (zumlink_.IsSyncRunning()) return;
    AlbumStore::AlbumOperation operation(store_);
    if (!AskYesNo("Do you want delete the selected album?")) return;
    int removed = 0;
    for (const std::string& caption : CheckedLastFirst(albumList_)) {
        DeleteAlbumFile(AlbumFileIn(session_.ReinstallFolder, caption));
        DeleteAlbumFile(AlbumFileIn(session_.BackupFolder, caption));
        // Its own temporary folders, never another album's.
        EmptyAlbumFolder(session_, session_.AlbumTempFolderOf(caption));
        EmptyAlbumFolder(session_, session_.NoFrameFolderOf(caption));
        if (ui::ListItem* entry = albumList_.find(caption)) albumList_.remove(entry->index());
        ++removed;
    }
    if (removed > 0) users_.LoadAlbumList();
}

// ---- checking albums ------------------------------------------------------------

void AlbumSets::SelectAll2Click() { albumList_.checkAll(true); }

void AlbumSets::UnselectAll2Click() { albumList_.checkAll(false); }

void AlbumSets::InvertSelection2Click() {
    for (int i = 0; i < albumList_.count(); ++i) albumList_.item(i)->setChecked(!albumList_.item(i)->checked());
}

// ---- the album list's mouse, keys and colours --------------------------------------

void AlbumSets::ListView2DblClick() {
    if (AlbumCheckBoxPressed) return;
    ShowAlbumInformation();
}

void AlbumSets::ListView2KeyDown(std::uint16_t& key, ui::ShiftState) {
    switch (key) {
        case ui::VK_RETURN: ShowAlbumInformation(); break;
        case ui::VK_MULTIPLY: InvertSelection2Click(); break;
        case ui::VK_ADD: SelectAll2Click(); break;
        case ui::VK_SUBTRACT: UnselectAll2Click(); break;
        default: break;
    }
}

void AlbumSets::ListView2MouseDown(const ui::MouseInfo& m) { AlbumCheckBoxPressed = m.onCheckBox; }

void AlbumSets::ListView2CustomDrawItem(ui::ListItem* item, ui::ListView::ItemDraw& draw) {
    if (IsSplashEntry(item)) draw.brush = kSplashEntry;
}

// ---- the album information ----------------------------------------------------------

namespace {

// Writes the album's title and the changed mark into its header in place.
// False after the error was shown.
bool WriteAlbumTitle(AlbumSession& session, const std::string& title) {
    AlbumStore::AlbumOperation operation(session.store);
    files::File album = files::File::Open(session.store.AlbumPath, files::kReadWrite, files::kShareNone,
                                          files::Disposition::OpenExisting);
    if (!album) {
        SystemReasonBox("Write Header failed !");
        return false;
    }
    session.store.AlbumHeader = TAlbumHeader{};
    if (!ReadAlbumHeader(album, session.store.AlbumHeader)) {
        SystemReasonBox("Read Album Header Failed !");
        return false;
    }
    session.store.AlbumHeader.SetTitle(title);
    session.store.AlbumHeader.SetChangedMark(1024);
    const bool written = WriteAlbumHeader(album, session.store.AlbumHeader);
    const std::uint32_t why = files::GetLastError();
    const bool closed = album.Close();
    if (!closed || !written) {
        if (!written) files::SetLastError(why);
        SystemReasonBox("Write Header failed !");
        return false;
    }
    return true;
}

// The header of the album on show as its file holds it now (a failed load
// leaves AlbumHeader with another album's); false after the error.
bool ReadShownHeader(const AlbumSession& session, TAlbumHeader& header) {
    files::File album =
        files::File::Open(session.store.AlbumPath, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
    if (!album || !ReadAlbumHeader(album, header)) {
        ErrorBox("Read Album Header Failed !\r\n" + files::ErrorText(files::GetLastError()));
        return false;
    }
    return true;
}

}  // namespace

void AlbumSets::ShowAlbumInformation() {
    const ui::ListItem* chosen = albumList_.selected();
    if (!chosen || IsSplashEntry(chosen) || store_.AlbumPath.empty()) return;
    const std::string caption = chosen->caption, album = store_.AlbumPath;
    TAlbumHeader header;
    if (!ReadShownHeader(session_, header)) return;
    // The dialog, filled from the header as the file holds it.
    TAlbumEdit dialog;
    dialog.create();
    dialog.AlbumName.caption = header.AlbumName();
    dialog.Label6.caption = AlbumTimeOfDayText(header.Created());
    dialog.Label7.caption = AlbumTimeOfDayText(header.Modified());
    dialog.AlbumNum.caption = WithCount("%d Picture(s)", store_.PictureCount);
    dialog.AlbumNote.setText(header.Title().empty() ? kNoTitle : header.Title());
    dialog.AlbumNote.setEnabled(!session_.IsBackupTab);
    const ui::Result result = dialog.showModal();
    const std::string note = dialog.AlbumNote.text();
    dialog.destroy();
    // OK on the album tab writes the title. (A notice that arrived meanwhile
    // may have put another album on show; the title belongs to the one the
    // dialog showed.)
    if (result != ui::Result::Ok || session_.IsBackupTab || store_.AlbumPath != album) return;
    // No title is written while a synchronisation runs.
    if (zumlink_.IsSyncRunning()) return;
    const std::string title = note == kNoTitle ? std::string() : note;
    if (!WriteAlbumTitle(session_, title)) return;
    if (ui::ListItem* entry = albumList_.find(caption)) {
        if (entry->subItems.size() < 2) entry->subItems.resize(2);
        entry->subItems[1] = title.empty() ? kNoTitle : title;
    }
}

}  // namespace orvo::album
