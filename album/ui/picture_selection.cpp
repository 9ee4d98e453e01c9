#include "album/ui/picture_selection.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/model/passwords.h"
#include "album/ui/main_frame.h"
#include "album/ui/password_dialog.h"
#include "album/ui/select_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/answerer.h"

namespace orvo::album {

namespace {
constexpr char kPictureCount[] = "There are %d picture(s) in current album";
}  // namespace

PictureSelection::PictureSelection(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      pictureList_(f.pictureList),
      thumbView_(f.thumbView),
      gifPlayer_(f.gifPlayer),
      stillPreview_(f.stillPreview),
      pictureCountLabel_(f.pictureCountLabel),
      pasteItem_(f.pasteItem),
      showPrivateItem_(f.showPrivateItem),
      markPrivateItem_(f.markPrivateItem),
      hidePrivateItem_(f.hidePrivateItem),
      pictures_(f.pictures),
      views_(f.views),
      slideShow_(f.slideShow),
      zumlink_(f.zumlink) {}

// A private picture while private pictures are not shown may be used only
// by someone who knows the user's password (when one is stored).
bool PictureSelection::PrivatePictureGranted(const TPictureEntry& e) const {
    if (!e.isPrivate || session_.ShowRecord == 0 || !UserHasPassword(session_.CurrentUserName)) return true;
    return AskUserPassword(session_.CurrentUserName);
}

// Some row of the detail list checked, or (thumbnails) a picture chosen.
bool PictureSelection::HasSelectedPictures() const {
    if (session_.ViewMode != 0) return !store_.SelectedFile.empty() && thumbView_.selectedIndex() >= 0;
    for (int i = 0; i < pictureList_.count(); ++i)
        if (pictureList_.item(i)->checked()) return true;
    return false;
}

// ---- private files ---------------------------------------------------------------

// Gives every file of the album's temporary folder whose attributes hold
// all of `has` the attributes `to`.
void PictureSelection::ChangePrivateFiles(std::uint32_t has, std::uint32_t to) const {
    if (store_.AlbumTempFolder.empty()) return;
    for (const files::FindData& e : files::FindAll(text::JoinPath(store_.AlbumTempFolder, "*"), 0xFF)) {
        if (e.attributes & files::kAttrDirectory) continue;
        // Working copies: a mark that cannot be set changes only their listing.
        if ((e.attributes & has) == has) (void)files::SetAttributes(text::JoinPath(store_.AlbumTempFolder, e.name), to);
    }
}

// The detail list refilled, or the thumbnails read again with the first one
// shown; then the count and the command states.
void PictureSelection::RefreshPictures() {
    if (session_.ViewMode == 0) {
        // The picture shown before may now be left out.
        store_.SelectedFile.clear();
        session_.SelectedIndex = -1;
        pictures_.FillPictureList();
    } else {
        if (store_.PictureCount > 0)
            thumbView_.setDirectory(store_.AlbumTempFolder);
        else
            thumbView_.clear();
        if (!thumbView_.files().empty()) thumbView_.setSelectedIndex(0);
        session_.SelectedIndex = -1;
        views_.ShowSelectedPicture();
    }
    pictureCountLabel_.caption = WithCount(kPictureCount, store_.PictureCount);
    views_.UpdateCommands();
}

void PictureSelection::CheckPrivateMode(int mode) {
    showPrivateItem_.checked = mode == 0;
    markPrivateItem_.checked = mode == 1;
    hidePrivateItem_.checked = mode == 2;
    session_.ShowRecord = mode;
}

// "Mark" (1) or "Hide" (2).
void PictureSelection::SwitchToHiddenMode(int mode) {
    ui::MenuItem& item = mode == 1 ? markPrivateItem_ : hidePrivateItem_;
    if (item.checked) return;
    // Hiding from the shown mode asks first.
    const bool fromOther = session_.ShowRecord != 0;
    if (!fromOther &&
        ui::ShowMessage("All pictures marked private will be hidden from view,If a password has been set\r\nOn your "
                        "handheld,you will be required to enter it to show the pictures again.",
                        "Warning", ui::Icon::Warning, ui::Buttons::YesNo) != ui::Result::Yes)
        return;
    // The mode's check mark.
    CheckPrivateMode(mode);
    // A running show stops; shown private pictures are hidden.
    slideShow_.StopSlideShow();
    if (!(fromOther && session_.ViewMode != 0))
        ChangePrivateFiles(files::kAttrReadOnly, files::kAttrReadOnly | files::kAttrHidden);
    // The view without them.
    RefreshPictures();
}

// ---- checks ----------------------------------------------------------------------

// SelectedCount and SelectedSize from the checked rows.
void PictureSelection::CountCheckedRows() {
    session_.SelectedCount = 0;
    session_.SelectedSize = 0;
    for (int i = 0; i < pictureList_.count(); ++i) {
        const ui::ListItem* row = pictureList_.item(i);
        if (!row->checked()) continue;
        ++session_.SelectedCount;
        if (const TPictureEntry* e = views_.PictureOfRow(row)) session_.SelectedSize += e->size;
    }
}

// ---- private modes ---------------------------------------------------------------

void PictureSelection::ShowPrivateRecords1Click() {
    if (showPrivateItem_.checked) return;
    // A running show stops; showing private pictures needs the password.
    slideShow_.StopSlideShow();
    if (UserHasPassword(session_.CurrentUserName) && !AskUserPassword(session_.CurrentUserName)) return;
    // The mode's check mark.
    CheckPrivateMode(0);
    // Private pictures are read-only and hidden; a GIF hidden only while
    // GIFs are off stays hidden.
    ChangePrivateFiles(files::kAttrReadOnly | files::kAttrHidden, files::kAttrReadOnly);
    // The view with them.
    RefreshPictures();
}

void PictureSelection::MarkPrivateRecords1Click() { SwitchToHiddenMode(1); }

void PictureSelection::HidePrivateRecords1Click() { SwitchToHiddenMode(2); }

// ---- checking rows of the detail list ----------------------------------------------
// The check commands work on the detail list only; its rows are not shown
// with the thumbnails.

void PictureSelection::SelectAll1Click() {
    slideShow_.StopSlideShow();
    if (session_.ViewMode != 0) return;
    pictureList_.checkAll(true);
    CountCheckedRows();
    views_.UpdateCommands();
}

void PictureSelection::UnselectAll1Click() {
    if (session_.ViewMode != 0) return;
    pictureList_.checkAll(false);
    CountCheckedRows();
    views_.UpdateCommands();
}

void PictureSelection::InvertSelection1Click() {
    if (session_.ViewMode != 0) return;
    for (int i = 0; i < pictureList_.count(); ++i) pictureList_.item(i)->setChecked(!pictureList_.item(i)->checked());
    CountCheckedRows();
    views_.UpdateCommands();
}

void PictureSelection::SelectSpeci1Click() {
    slideShow_.StopSlideShow();
    if (session_.ViewMode != 0 || pictureList_.count() == 0) return;
    // Cancel leaves the checks as they are.
    std::optional<std::string> pattern = AskSelectPattern();
    if (!pattern) return;
    if (!pattern->empty() && pattern->find('.') == std::string::npos) *pattern += ".*";
    for (int i = 0; i < pictureList_.count(); ++i) {
        ui::ListItem* row = pictureList_.item(i);
        // The name with its file's extension: a private GIF row has the
        // private icon, so the type comes from its picture.
        const TPictureEntry* e = views_.PictureOfRow(row);
        const std::string name = row->caption + (e && e->type == kTypeGif ? ".gif" : ".jpg");
        row->setChecked(MatchWildcard(name, *pattern));
    }
    CountCheckedRows();
    views_.UpdateCommands();
}

// ---- collecting the selected pictures ------------------------------------------------

void PictureSelection::CollectSelectedPictures(std::vector<std::string>& list,
                                               std::vector<std::uint8_t>* privateMarks) {
    list.clear();
    if (privateMarks) privateMarks->clear();
    // A picture with a frame (or, in the detail list, a time stamp) goes with
    // it, or as its unframed copy.
    auto take = [&](const TPictureEntry& e, bool ask) {
        std::string file = e.file;
        if (ask) {
            const std::string name = text::Utf8ToAnsi(text::FileNamePart(e.file));
            const std::string question =
                "This photo " + name + " has a frame: " + text::Utf8ToAnsi(text::FileNamePart(e.frameFile)) +
                ",\r\nTime Stamp : " + e.stampText + "\r\n" + "Are you want save this photo with frame?";
            if (!AskYesNo(question)) file = text::JoinPath(store_.NoFrameFolder, text::FileNamePart(e.file));
        }
        list.push_back(file);
        if (privateMarks) privateMarks->push_back(e.isPrivate);
    };
    if (session_.ViewMode != 0) {
        if (store_.SelectedFile.empty()) return;
        for (int i = 0; i < store_.PictureCount; ++i) {
            const TPictureEntry& e = store_.PictureTable[static_cast<std::size_t>(i)];
            if (e.file != store_.SelectedFile) continue;
            take(e, !e.frameFile.empty());
            return;
        }
        return;
    }
    for (int i = 0; i < pictureList_.count(); ++i) {
        const ui::ListItem* row = pictureList_.item(i);
        const TPictureEntry* e = row->checked() ? views_.PictureOfRow(row) : nullptr;
        if (!e || !PrivatePictureGranted(*e)) continue;
        take(*e, !e->frameFile.empty() || !e->stampText.empty());
    }
}

// ---- the picture clipboard ---------------------------------------------------------------

void PictureSelection::Copy1Click() {
    slideShow_.StopSlideShow();
    if (zumlink_.IsSyncRunning() || session_.IsSplashAlbum || !HasSelectedPictures()) return;
    session_.ClipboardSourceFolder = store_.AlbumTempFolder;
    store_.ClipboardSourceAlbum = store_.AlbumPath;
    session_.CutPending = false;
    CollectSelectedPictures(*session_.ClipboardFiles, &session_.ClipboardPrivate);
    pasteItem_.enabled = session_.PasteAllowed();
}

void PictureSelection::Cut1Click() {
    // A splash album's pictures are not removed, so they are not cut either.
    if (session_.IsSplashAlbum || !HasSelectedPictures()) return;
    if (session_.CutPending &&
        !AskYesNo("The previous cut action not finished!Do you want cancel the previous action?"))
        return;
    session_.ClipboardSourceFolder = store_.AlbumTempFolder;
    CollectSelectedPictures(*session_.ClipboardFiles, &session_.ClipboardPrivate);
    session_.CutPending = !session_.ClipboardFiles->empty();
    store_.ClipboardSourceAlbum = session_.CutPending ? store_.AlbumPath : std::string();
    pasteItem_.enabled = session_.PasteAllowed();
}

// The cut pictures that arrived in the album on show leave the album they
// came from: flagged deleted there, their files deleted (the shown file too
// when the unframed copy was taken), and they leave the clipboard. Pictures
// that did not arrive stay in both.
void PictureSelection::FinishCut(const std::vector<std::string>& arrived) {
    if (arrived.empty()) return;
    if (store_.MarkCutPicturesDeleted(arrived) == kStoreOpenFailed) {
        // They were copied, not moved; nothing is lost, and a second paste
        // would copy them again.
        SystemReasonBox(WithName("Can not open file %s", text::Utf8ToAnsi(store_.ClipboardSourceAlbum)));
    } else {
        for (const std::string& file : arrived) {
            const std::string shown = text::JoinPath(session_.ClipboardSourceFolder, text::FileNamePart(file));
            if (shown == file || !files::FileExists(shown)) continue;
            // A working copy of the source album's view: one that stays goes
            // when that folder is emptied.
            (void)files::SetAttributes(shown, files::kAttrNormal);
            (void)files::DeleteFile(shown);
        }
    }
    std::vector<std::string> left;
    std::vector<std::uint8_t> leftMarks;
    for (std::size_t i = 0; i < session_.ClipboardFiles->size(); ++i) {
        const std::string& file = (*session_.ClipboardFiles)[i];
        if (std::find(arrived.begin(), arrived.end(), file) != arrived.end()) continue;
        left.push_back(file);
        leftMarks.push_back(i < session_.ClipboardPrivate.size() ? session_.ClipboardPrivate[i] : 0);
    }
    *session_.ClipboardFiles = std::move(left);
    session_.ClipboardPrivate = std::move(leftMarks);
}

void PictureSelection::Paste1Click() {
    slideShow_.StopSlideShow();
    if (zumlink_.IsSyncRunning() || session_.IsSplashAlbum) return;
    if (!session_.ClipboardSourceFolder.empty() && session_.ClipboardSourceFolder == store_.AlbumTempFolder) {
        WarningBox("Can not paste pictures in the same album!");
        return;
    }
    if (session_.ClipboardFiles->empty()) return;
    // The add batch and the cut marking are one operation: a notice comes
    // after both.
    AlbumStore::AlbumOperation operation(store_);
    // The batch works on its own copy: the clipboard changes behind it.
    const std::vector<std::string> files = *session_.ClipboardFiles;
    const std::vector<std::uint8_t> marks = session_.ClipboardPrivate;
    const std::vector<std::string> arrived = pictures_.AddPictureFiles(files, true, marks);
    if (session_.CutPending) {
        FinishCut(arrived);
        session_.CutPending = !session_.ClipboardFiles->empty();
    }
    views_.UpdateCommands();
}

// ---- removing pictures ----------------------------------------------------------------------

void PictureSelection::RemoveImageClick() {
    // Not while a synchronisation runs.
    if (zumlink_.IsSyncRunning()) {
        ConfirmBox("Can not remove pictures from the Album in the Zumlink is running!");
        return;
    }
    // A running show stops; a splash album's pictures stay.
    slideShow_.StopSlideShow();
    if (session_.IsSplashAlbum) {
        ConfirmBox("Can not delete a splash picture !");
        return;
    }
    // The selection, confirmed.
    if (!HasSelectedPictures()) return;
    AlbumStore::AlbumOperation operation(store_);
    if (!AskYesNo("Ensure delete selected pictures ?")) return;
    // The files to remove: the thumbnail chosen, or the checked rows granted.
    session_.RemoveList->clear();
    if (session_.ViewMode != 0) {
        session_.RemoveList->push_back(store_.SelectedFile);
    } else {
        for (int i = 0; i < pictureList_.count(); ++i) {
            const ui::ListItem* row = pictureList_.item(i);
            const TPictureEntry* e = row->checked() ? views_.PictureOfRow(row) : nullptr;
            if (e && PrivatePictureGranted(*e)) session_.RemoveList->push_back(e->file);
        }
    }
    if (session_.RemoveList->empty()) return;
    // The files go only once the album no longer holds their pictures;
    // after a failure the views keep showing what the album holds.
    (void)session_.PictureFile.Close();  // only read while showing
    const int result = store_.RewriteAlbum(kRewriteDelete, *session_.RemoveList);
    if (result != kStoreOk) {
        if (result == kStoreOpenFailed)
            SystemReasonBox(WithName("Can not open file %s", text::Utf8ToAnsi(store_.AlbumPath)));
        return;
    }
    // Their files deleted.
    for (const std::string& file : *session_.RemoveList) {
        if (!files::FileExists(file)) continue;
        if (!files::SetAttributes(file, files::kAttrNormal)) ShowSystemError("E0025:");
        if (!files::DeleteFile(file)) {
            ShowSystemError("E0026:");
            break;
        }
    }
    // The view without them.
    RefreshPictures();
    if (store_.PictureCount == 0) {
        gifPlayer_.clear();
        stillPreview_.clear();
        // No picture is selected: the size of the last one shown goes too.
        pictures_.ShowAlbumState();
    }
}

}  // namespace orvo::album
