// What the main window does with the pictures of the album on show beyond
// showing them: the private modes (private pictures shown, marked or
// hidden), checking rows of the detail list, collecting the selected
// pictures, the program's own picture clipboard (copy, cut and paste
// between albums) and removing pictures.
#include <algorithm>
#include <optional>
#include <vector>

#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "album/model/passwords.h"
#include "album/ui/main_frame.h"
#include "album/ui/select_dialog.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/ui/answerer.h"

namespace orvo::album {

std::uint32_t PrivatePictureAttributes(std::int32_t showRecord) {
    return showRecord != 0 ? files::kAttrReadOnly | files::kAttrHidden : files::kAttrReadOnly;
}

namespace {

constexpr char kPictureCount[] = "There are %d picture(s) in current album";

// A private picture while private pictures are not shown may be used only
// by someone who knows the user's password (when one is stored).
bool PrivatePictureGranted(const TMainConvFrame& f, const TPictureEntry& e) {
    if (!e.isPrivate || f.ShowRecord == 0 || !UserHasPassword(f.CurrentUserName)) return true;
    return AskUserPassword(f.CurrentUserName);
}

// Some row of the detail list checked, or (thumbnails) a picture chosen.
bool HasSelectedPictures(const TMainConvFrame& f) {
    if (f.ViewMode != 0) return !f.SelectedFile.empty() && f.ImgThumbView.selectedIndex() >= 0;
    for (int i = 0; i < f.ListView1.count(); ++i)
        if (f.ListView1.item(i)->checked()) return true;
    return false;
}

// ---- private files ---------------------------------------------------------------

// Gives every file of the album's temporary folder whose attributes hold
// all of `has` the attributes `to`.
void ChangePrivateFiles(const TMainConvFrame& f, std::uint32_t has, std::uint32_t to) {
    if (f.AlbumTempFolder.empty()) return;
    for (const files::FindData& e : files::FindAll(text::JoinPath(f.AlbumTempFolder, "*"), 0xFF)) {
        if (e.attributes & files::kAttrDirectory) continue;
        // Working copies: a mark that cannot be set changes only their listing.
        if ((e.attributes & has) == has) (void)files::SetAttributes(text::JoinPath(f.AlbumTempFolder, e.name), to);
    }
}

// The detail list refilled, or the thumbnails read again with the first one
// shown; then the count and the command states.
void RefreshPictures(TMainConvFrame& f) {
    if (f.ViewMode == 0) {
        // The picture shown before may now be left out.
        f.SelectedFile.clear();
        f.SelectedIndex = -1;
        f.FillPictureList();
    } else {
        if (f.PictureCount > 0) f.ImgThumbView.setDirectory(f.AlbumTempFolder);
        else f.ImgThumbView.clear();
        if (!f.ImgThumbView.files().empty()) f.ImgThumbView.setSelectedIndex(0);
        f.SelectedIndex = -1;
        f.ShowSelectedPicture();
    }
    f.Label2.caption = WithCount(kPictureCount, f.PictureCount);
    f.UpdateCommands();
}

void CheckPrivateMode(TMainConvFrame& f, int mode) {
    f.ShowPrivateRecords1.checked = mode == 0;
    f.MarkPrivateRecords1.checked = mode == 1;
    f.HidePrivateRecords1.checked = mode == 2;
    f.ShowRecord = mode;
}

// "Mark" (1) or "Hide" (2).
void SwitchToHiddenMode(TMainConvFrame& f, int mode) {
    ui::MenuItem& item = mode == 1 ? f.MarkPrivateRecords1 : f.HidePrivateRecords1;
    if (item.checked) return;
    // 1.
    const bool fromOther = f.ShowRecord != 0;
    if (!fromOther &&
        ui::ShowMessage("All pictures marked private will be hidden from view,If a password has been set\r\nOn your "
                        "handheld,you will be required to enter it to show the pictures again.",
                        "Warning", ui::Icon::Warning, ui::Buttons::YesNo) != ui::Result::Yes)
        return;
    // 2.
    CheckPrivateMode(f, mode);
    // 3.
    f.StopSlideShow();
    if (!(fromOther && f.ViewMode != 0))
        ChangePrivateFiles(f, files::kAttrReadOnly, files::kAttrReadOnly | files::kAttrHidden);
    // 4.
    RefreshPictures(f);
}

// ---- checks ----------------------------------------------------------------------

// SelectedCount and SelectedSize from the checked rows.
void CountCheckedRows(TMainConvFrame& f) {
    f.SelectedCount = 0;
    f.SelectedSize = 0;
    for (int i = 0; i < f.ListView1.count(); ++i) {
        const ui::ListItem* row = f.ListView1.item(i);
        if (!row->checked()) continue;
        ++f.SelectedCount;
        if (const TPictureEntry* e = f.PictureOfRow(row)) f.SelectedSize += e->size;
    }
}

}  // namespace

// ---- private modes ---------------------------------------------------------------

void TMainConvFrame::ShowPrivateRecords1Click() {
    if (ShowPrivateRecords1.checked) return;
    // 1.
    StopSlideShow();
    if (UserHasPassword(CurrentUserName) && !AskUserPassword(CurrentUserName)) return;
    // 2.
    CheckPrivateMode(*this, 0);
    // 3. Private pictures are read-only and hidden; a GIF hidden only while
    // GIFs are off stays hidden.
    ChangePrivateFiles(*this, files::kAttrReadOnly | files::kAttrHidden, files::kAttrReadOnly);
    // 4.
    RefreshPictures(*this);
}

void TMainConvFrame::MarkPrivateRecords1Click() { SwitchToHiddenMode(*this, 1); }

void TMainConvFrame::HidePrivateRecords1Click() { SwitchToHiddenMode(*this, 2); }

// ---- checking rows of the detail list ----------------------------------------------
// The check commands work on the detail list only; its rows are not shown
// with the thumbnails.

void TMainConvFrame::SelectAll1Click() {
    StopSlideShow();
    if (ViewMode != 0) return;
    ListView1.checkAll(true);
    CountCheckedRows(*this);
    UpdateCommands();
}

void TMainConvFrame::UnselectAll1Click() {
    if (ViewMode != 0) return;
    ListView1.checkAll(false);
    CountCheckedRows(*this);
    UpdateCommands();
}

void TMainConvFrame::InvertSelection1Click() {
    if (ViewMode != 0) return;
    for (int i = 0; i < ListView1.count(); ++i) ListView1.item(i)->setChecked(!ListView1.item(i)->checked());
    CountCheckedRows(*this);
    UpdateCommands();
}

void TMainConvFrame::SelectSpeci1Click() {
    StopSlideShow();
    if (ViewMode != 0 || ListView1.count() == 0) return;
    // Cancel leaves the checks as they are.
    std::optional<std::string> pattern = AskSelectPattern();
    if (!pattern) return;
    if (!pattern->empty() && pattern->find('.') == std::string::npos) *pattern += ".*";
    for (int i = 0; i < ListView1.count(); ++i) {
        ui::ListItem* row = ListView1.item(i);
        // The name with its file's extension: a private GIF row has the
        // private icon, so the type comes from its picture.
        const TPictureEntry* e = PictureOfRow(row);
        const std::string name = row->caption + (e && e->type == kTypeGif ? ".gif" : ".jpg");
        row->setChecked(MatchWildcard(name, *pattern));
    }
    CountCheckedRows(*this);
    UpdateCommands();
}

// ---- collecting the selected pictures ------------------------------------------------

void TMainConvFrame::CollectSelectedPictures(std::vector<std::string>& list, std::vector<std::uint8_t>* privateMarks) {
    list.clear();
    if (privateMarks) privateMarks->clear();
    // A picture with a frame (or, in the detail list, a time stamp) goes with
    // it, or as its unframed copy.
    auto take = [&](const TPictureEntry& e, bool ask) {
        std::string file = e.file;
        if (ask) {
            const std::string name = text::Utf8ToAnsi(text::FileNamePart(e.file));
            const std::string question = "This photo " + name + " has a frame: " +
                                         text::Utf8ToAnsi(text::FileNamePart(e.frameFile)) +
                                         ",\r\nTime Stamp : " + e.stampText + "\r\n" +
                                         "Are you want save this photo with frame?";
            if (!AskYesNo(question)) file = text::JoinPath(NoFrameFolder, text::FileNamePart(e.file));
        }
        list.push_back(file);
        if (privateMarks) privateMarks->push_back(e.isPrivate);
    };
    if (ViewMode != 0) {
        if (SelectedFile.empty()) return;
        for (int i = 0; i < PictureCount; ++i) {
            const TPictureEntry& e = PictureTable[static_cast<std::size_t>(i)];
            if (e.file != SelectedFile) continue;
            take(e, !e.frameFile.empty());
            return;
        }
        return;
    }
    for (int i = 0; i < ListView1.count(); ++i) {
        const ui::ListItem* row = ListView1.item(i);
        const TPictureEntry* e = row->checked() ? PictureOfRow(row) : nullptr;
        if (!e || !PrivatePictureGranted(*this, *e)) continue;
        take(*e, !e->frameFile.empty() || !e->stampText.empty());
    }
}

// ---- the picture clipboard ---------------------------------------------------------------

bool TMainConvFrame::PasteAllowed() const {
    return !IsSplashAlbum && ClipboardFiles && !ClipboardFiles->empty() && !IsBackupTab;
}

void TMainConvFrame::Copy1Click() {
    StopSlideShow();
    if (IsSyncRunning() || IsSplashAlbum || !HasSelectedPictures(*this)) return;
    ClipboardSourceFolder = AlbumTempFolder;
    ClipboardSourceAlbum = AlbumPath;
    CutPending = false;
    CollectSelectedPictures(*ClipboardFiles, &ClipboardPrivate);
    Paste1.enabled = PasteAllowed();
}

void TMainConvFrame::Cut1Click() {
    // A splash album's pictures are not removed, so they are not cut either.
    if (IsSplashAlbum || !HasSelectedPictures(*this)) return;
    if (CutPending && !AskYesNo("The previous cut action not finished!Do you want cancel the previous action?")) return;
    ClipboardSourceFolder = AlbumTempFolder;
    CollectSelectedPictures(*ClipboardFiles, &ClipboardPrivate);
    CutPending = !ClipboardFiles->empty();
    ClipboardSourceAlbum = CutPending ? AlbumPath : std::string();
    Paste1.enabled = PasteAllowed();
}

namespace {

// The cut pictures that arrived in the album on show leave the album they
// came from: flagged deleted there, their files deleted (the shown file too
// when the unframed copy was taken), and they leave the clipboard. Pictures
// that did not arrive stay in both.
void FinishCut(TMainConvFrame& f, const std::vector<std::string>& arrived) {
    if (arrived.empty()) return;
    if (f.MarkCutPicturesDeleted(arrived) == kStoreOpenFailed) {
        // They were copied, not moved; nothing is lost, and a second paste
        // would copy them again.
        ErrorBox(WithName("Can not open file %s", text::Utf8ToAnsi(f.ClipboardSourceAlbum)));
    } else {
        for (const std::string& file : arrived) {
            const std::string shown = text::JoinPath(f.ClipboardSourceFolder, text::FileNamePart(file));
            if (shown == file || !files::FileExists(shown)) continue;
            // A working copy of the source album's view: one that stays goes
            // when that folder is emptied.
            (void)files::SetAttributes(shown, files::kAttrNormal);
            (void)files::DeleteFile(shown);
        }
    }
    std::vector<std::string> left;
    std::vector<std::uint8_t> leftMarks;
    for (std::size_t i = 0; i < f.ClipboardFiles->size(); ++i) {
        const std::string& file = (*f.ClipboardFiles)[i];
        if (std::find(arrived.begin(), arrived.end(), file) != arrived.end()) continue;
        left.push_back(file);
        leftMarks.push_back(i < f.ClipboardPrivate.size() ? f.ClipboardPrivate[i] : 0);
    }
    *f.ClipboardFiles = std::move(left);
    f.ClipboardPrivate = std::move(leftMarks);
}

}  // namespace

void TMainConvFrame::Paste1Click() {
    StopSlideShow();
    if (IsSyncRunning() || IsSplashAlbum) return;
    if (!ClipboardSourceFolder.empty() && ClipboardSourceFolder == AlbumTempFolder) {
        WarningBox("Can not paste pictures in the same album!");
        return;
    }
    if (ClipboardFiles->empty()) return;
    // The add batch and the cut marking are one operation: a notice comes
    // after both.
    AlbumOperation operation(*this);
    // The batch works on its own copy: the clipboard changes behind it.
    const std::vector<std::string> files = *ClipboardFiles;
    const std::vector<std::uint8_t> marks = ClipboardPrivate;
    const std::vector<std::string> arrived = AddPictureFiles(files, true, marks);
    if (CutPending) {
        FinishCut(*this, arrived);
        CutPending = !ClipboardFiles->empty();
    }
    UpdateCommands();
}

// ---- removing pictures ----------------------------------------------------------------------

void TMainConvFrame::RemoveImageClick() {
    // 1.
    if (IsSyncRunning()) {
        ConfirmBox("Can not remove pictures from the Album in the Zumlink is running!");
        return;
    }
    // 2.
    StopSlideShow();
    if (IsSplashAlbum) {
        ConfirmBox("Can not delete a splash picture !");
        return;
    }
    // 3.
    if (!HasSelectedPictures(*this)) return;
    AlbumOperation operation(*this);
    if (!AskYesNo("Ensure delete selected pictures ?")) return;
    // 4.
    RemoveList->clear();
    if (ViewMode != 0) {
        RemoveList->push_back(SelectedFile);
    } else {
        for (int i = 0; i < ListView1.count(); ++i) {
            const ui::ListItem* row = ListView1.item(i);
            const TPictureEntry* e = row->checked() ? PictureOfRow(row) : nullptr;
            if (e && PrivatePictureGranted(*this, *e)) RemoveList->push_back(e->file);
        }
    }
    if (RemoveList->empty()) return;
    // 5. The files go only once the album no longer holds their pictures;
    // after a failure the views keep showing what the album holds.
    (void)PictureFile.Close();  // only read while showing
    const int result = RewriteAlbum(kRewriteDelete, *RemoveList);
    if (result != kStoreOk) {
        if (result == kStoreOpenFailed) ErrorBox(WithName("Can not open file %s", text::Utf8ToAnsi(AlbumPath)));
        return;
    }
    // 6.
    for (const std::string& file : *RemoveList) {
        if (!files::FileExists(file)) continue;
        if (!files::SetAttributes(file, files::kAttrNormal)) ShowSystemError("E0025:");
        if (!files::DeleteFile(file)) {
            ShowSystemError("E0026:");
            break;
        }
    }
    // 7.
    RefreshPictures(*this);
    if (PictureCount == 0) {
        ShowGIF.clear();
        Image2.clear();
        // No picture is selected: the size of the last one shown goes too.
        ShowAlbumState();
    }
}

}  // namespace orvo::album
