/*
 * Drives the main window's picture display: the detail list, the thumbnail view, the preview
 * beside them and the enabled state of the picture commands. Choosing a row or a thumbnail sets
 * store_.SelectedFile and session_.SelectedIndex, then sends the file to ShowGif or ShowStill.
 * Those hide the other surfaces and write the size or failure text to status panel 0 through
 * ShowPreviewSize, ShowPreviewFailed or ShowStatusText, which keep session_.PreviewFailed in step
 * with that text. UpdateCommands and PopupMenu2Popup recompute the enabled flags from
 * PictureCount, SelectedCount, ViewMode, IsBackupTab and IsSplashAlbum. A view switch runs
 * ClearPreview first, then RefreshThumbnails or pictures_.LoadAlbum.
 */
#include "album/ui/picture_views.h"

#include <exception>

#include "album/model/album_file.h"
#include "album/model/messages.h"
#include "album/ui/list_view_sort.h"
#include "album/ui/main_frame.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/text/text.h"

namespace orvo::album {
namespace {

// Background of the detail list, set by ClearPreview each time it empties the list in detail mode.
constexpr graphics::Color kListBackground{201, 247, 254};
// Brush for rows at even indexes (0, 2, 4, ...). Odd rows keep the list background.
constexpr graphics::Color kEvenRow{185, 220, 255};
// Replaces the even-row brush on any row holding a private picture, but only while ShowRecord is
// 1.
constexpr graphics::Color kMarkedPrivateRow{137, 200, 197};

// The picture the preview shows for a file it cannot read: "Bad Image !"
// in bold red in the middle of a bitmap of the preview's size less 2 pixels
// each way.
graphics::Bitmap BadImageBitmap(int panelWidth, int panelHeight) {
    // std::max keeps each side at least 1, so a panel of 2 pixels or less still gives a usable
    // bitmap. A 300x200 panel gives 298x198.
    graphics::Bitmap b(std::max(1, panelWidth - 2), std::max(1, panelHeight - 2));
    graphics::Canvas c(b);
    c.fontBold = true;
    c.fontSize = 12;
    c.fontColor = graphics::Color{255, 0, 0};
    // The text starts 64 pixels left of and 16 above the centre. For 298x198 that is (149-64,
    // 99-16) = (85, 83).
    c.TextOut(b.width() / 2 - 64, b.height() / 2 - 16, "Bad Image !");
    return b;
}

}  // namespace

// Two WithCount calls in turn, width first and then height, fill the two counts of kSizeText.
std::string SizeText(int w, int h) {
    std::string s = WithCount(kSizeText, w);
    return WithCount(s, h);
}

// Only the name's extension is compared, ignoring case, so "Sky.GIF" counts. The file's contents
// are never looked at.
bool IsGifFile(const std::string& file) { return text::EqualsNoCase(text::ExtensionOf(file), ".gif"); }

// Every member is a reference into the frame, so the frame and its session must outlive this
// object. Nothing here is owned.
PictureViews::PictureViews(TMainConvFrame& f)
    : session_(f.session),
      store_(f.session.store),
      statusBar_(f.statusBar),
      previewPanel_(f.previewPanel),
      gifPlayer_(f.gifPlayer),
      stillPreview_(f.stillPreview),
      slideSurface_(f.slideSurface),
      pictureList_(f.pictureList),
      thumbView_(f.thumbView),
      progressDialog_(f.progressDialog),
      slideShowTimer_(f.slideShowTimer),
      splashTimer_(f.splashTimer),
      addButton_(f.addButton),
      removeButton_(f.removeButton),
      editButton_(f.editButton),
      printButton_(f.printButton),
      viewButton_(f.viewButton),
      addPictureItem_(f.addPictureItem),
      deletePictureItem_(f.deletePictureItem),
      editPictureItem_(f.editPictureItem),
      exportPictureItem_(f.exportPictureItem),
      printItem_(f.printItem),
      copyItem_(f.copyItem),
      cutItem_(f.cutItem),
      pasteItem_(f.pasteItem),
      showListItem_(f.showListItem),
      showIconItem_(f.showIconItem),
      markPrivateItem_(f.markPrivateItem),
      hidePrivateItem_(f.hidePrivateItem),
      iconListItem_(f.iconListItem),
      detailListItem_(f.detailListItem),
      picturePopup_(f.picturePopup),
      popupAddItem_(f.popupAddItem),
      popupRemoveItem_(f.popupRemoveItem),
      popupEditItem_(f.popupEditItem),
      mailToItem_(f.mailToItem),
      selectAllItem_(f.selectAllItem),
      selectSpecialItem_(f.selectSpecialItem),
      unselectAllItem_(f.unselectAllItem),
      invertSelectionItem_(f.invertSelectionItem),
      popupCopyItem_(f.popupCopyItem),
      popupCutItem_(f.popupCutItem),
      popupPasteItem_(f.popupPasteItem),
      pictures_(f.pictures),
      selection_(f.selection),
      editor_(f.editor),
      slideShow_(f.slideShow) {}

// ---- the preview -------------------------------------------------------------------

void PictureViews::ShowPreviewSize(int w, int h) { ShowStatusText(SizeText(w, h)); }

// PreviewFailed set here makes ShowSelectedPicture reload the same thumbnail on the next choice
// instead of treating it as already shown.
void PictureViews::ShowPreviewFailed() {
    statusBar_.panel(0).text = kSizeFailed;
    session_.PreviewFailed = true;
}

// Any other text, including the empty one, clears PreviewFailed. ShowPreviewSize comes through
// here, so a successful load also clears it.
void PictureViews::ShowStatusText(const std::string& text) {
    statusBar_.panel(0).text = text;
    session_.PreviewFailed = false;
}

bool PictureViews::ShowStill(const std::string& file) {
    // The player is stopped before it is hidden, so a GIF does not keep animating behind the still
    // preview.
    gifPlayer_.stop();
    gifPlayer_.hide();
    slideSurface_.hide();
    stillPreview_.show();
    try {
        // A failed load surfaces as an exception. Anything derived from std::exception lands in
        // the catch below.
        stillPreview_.loadFromFile(file);
        ShowPreviewSize(stillPreview_.pictureWidth(), stillPreview_.pictureHeight());
        return true;
    } catch (const std::exception&) {
        // The replacement bitmap is sized from the preview panel, not from the still preview
        // control.
        stillPreview_.setBitmap(BadImageBitmap(previewPanel_.width(), previewPanel_.height()));
        ShowPreviewFailed();
        return false;
    }
}

bool PictureViews::ShowGif(const std::string& file, bool play) {
    slideSurface_.hide();
    // The still preview is emptied as well as hidden, so only the player holds content for
    // ShowSelectedPicture's "already shown" test.
    stillPreview_.clear();
    stillPreview_.hide();
    gifPlayer_.show();
    // GIFs switched off is not a failure. The call returns true, the text is empty and
    // PreviewFailed is cleared.
    if (!play) {
        gifPlayer_.clear();
        ShowStatusText("");
        return true;
    }
    // Unlike a still picture, an unreadable GIF raises an error box as well as the failure text.
    if (!gifPlayer_.loadFromFile(file)) {
        ErrorBox("Unsupported Gif format !");
        ShowPreviewFailed();
        return false;
    }
    gifPlayer_.play();
    ShowPreviewSize(gifPlayer_.pictureWidth(), gifPlayer_.pictureHeight());
    return true;
}

// Empties both preview surfaces.
void PictureViews::EmptyPreview() {
    // Neither surface is hidden or stopped here. This is used for a hidden private picture and for
    // an empty thumbnail view.
    gifPlayer_.clear();
    stillPreview_.clear();
}

// Keeps the three edit controls in step. PopupMenu2Popup later derives the pop-up's edit item from
// the edit button again.
void PictureViews::SetEditEnabled(bool on) {
    popupEditItem_.enabled = on;
    editPictureItem_.enabled = on;
    editButton_.setEnabled(on);
}

// The pop-up's remove item is not touched here. PopupMenu2Popup sets it when the menu opens.
void PictureViews::SetRemoveEnabled(bool on) {
    removeButton_.setEnabled(on);
    deletePictureItem_.enabled = on;
}

// The row's data goes to session_.PictureAt. A null row gives nullptr without any lookup.
const TPictureEntry* PictureViews::PictureOfRow(const ui::ListItem* row) const {
    return row ? session_.PictureAt(row->data) : nullptr;
}

void PictureViews::ClearPreview() {
    session_.AlbumOpenFailure.clear();  // told by the album opened next, if any
    // Both timers stop first, so neither the slide show nor the splash animation draws into
    // surfaces that are being cleared.
    slideShowTimer_.setEnabled(false);
    splashTimer_.setEnabled(false);
    // Only one branch runs. A visible transition surface is cleared and hidden, leaving the still
    // preview as it was. Otherwise the player is stopped and hidden, and the still preview is
    // shown empty.
    if (slideSurface_.visible()) {
        slideSurface_.clear();
        slideSurface_.hide();
    } else {
        gifPlayer_.stop();
        gifPlayer_.hide();
        stillPreview_.show();
        stillPreview_.clear();
    }
    // Mode 0 shows the detail list. Modes 1 and 2 both show the thumbnail view.
    pictureList_.setVisible(session_.ViewMode == 0);
    thumbView_.setVisible(session_.ViewMode != 0);
    // Mode 2 (splash) disables the controls that switch views.
    const bool notSplash = session_.ViewMode != 2;
    showIconItem_.enabled = notSplash;
    showListItem_.enabled = notSplash;
    viewButton_.setEnabled(notSplash);
    // The icon item is checked only in mode 1. The detail item is checked in modes 0 and 2.
    iconListItem_.checked = session_.ViewMode == 1;
    detailListItem_.checked = session_.ViewMode != 1;
    // This reads IsSplashAlbum as it stands on entry. The assignment below then resets the flag
    // from ViewMode, so its new value counts only from the next call.
    const bool editable = !session_.IsSplashAlbum && !session_.IsBackupTab;
    for (ui::MenuItem* m : {&editPictureItem_, &addPictureItem_, &deletePictureItem_}) m->enabled = editable;
    for (ui::ToolButton* b : {&editButton_, &addButton_, &removeButton_}) b->setEnabled(editable);
    session_.IsSplashAlbum = session_.ViewMode == 2 ? 1 : 0;
    // Only detail mode empties the rows and resets the background; the thumbnail view is left as
    // it is.
    if (session_.ViewMode == 0) {
        pictureList_.clear();
        pictureList_.color = kListBackground;
    }
}

void PictureViews::ShowSelectedPicture() {
    // No thumbnails: nothing is selected.
    if (store_.PictureCount == 0 || thumbView_.files().empty()) {
        // With no pictures or no thumbnails, clearing the file and zeroing the counts makes
        // UpdateCommands turn edit, remove, export, copy and cut off.
        store_.SelectedFile.clear();
        session_.SelectedIndex = -1;
        EmptyPreview();
        SetRemoveEnabled(false);
        session_.SelectedCount = 0;
        session_.SelectedSize = 0;
        UpdateCommands();
        return;
    }
    // With thumbnails but none chosen, the first one is.
    slideShow_.StopSlideShow();
    // When no thumbnail is chosen, index 0 is picked, so a non-empty view always has a selection
    // after this.
    if (thumbView_.selectedIndex() < 0) thumbView_.setSelectedIndex(0);
    store_.SelectedFile = thumbView_.selectedFile();
    // A thumbnail choice always counts as one file; check-box counting exists only in the detail
    // list.
    session_.SelectedCount = 1;
    // In a splash album the index is the thumbnail's position and the size comes from the file on
    // disk, clamped at 0 and narrowed to 32 bits. No preview is loaded on this path.
    if (session_.ViewMode == 2) {
        // A splash album's picture: its position and its file's size.
        session_.SelectedIndex = thumbView_.selectedIndex();
        session_.SelectedSize =
            static_cast<std::int32_t>(std::max<std::int64_t>(0, files::GetFileSize(store_.SelectedFile)));
    } else {
        // A picture not on show yet goes into the preview.
        const bool shown =
            session_.SelectedIndex >= 0 && session_.SelectedIndex < store_.PictureCount &&
            store_.PictureTable[static_cast<std::size_t>(session_.SelectedIndex)].file == store_.SelectedFile &&
            !(stillPreview_.empty() && gifPlayer_.empty()) && !session_.PreviewFailed;
        // The preview reloads unless the same table entry is already on show without failure. That
        // needs an index in range, a file that matches, some surface with content and
        // PreviewFailed false. Pressing the thumbnail already previewed only refreshes the
        // commands.
        if (!shown) {
            // EntryOfFile's result may be negative; the size computation below handles that.
            session_.SelectedIndex = session_.EntryOfFile(store_.SelectedFile);
            const std::string file = store_.SelectedFile;
            // With SupportGIF false, ShowGif only empties the player.
            if (IsGifFile(file)) {
                ShowGif(file, session_.SupportGIF);
            } else if (!ShowStill(file)) {
                // A still picture that fails clears SelectedFile so that UpdateCommands turns edit
                // off. A failed GIF leaves SelectedFile set.
                store_.SelectedFile.clear();
            }
            // The size comes from the picture table, and is 0 for a file with no entry.
            session_.SelectedSize = session_.SelectedIndex >= 0
                                        ? store_.PictureTable[static_cast<std::size_t>(session_.SelectedIndex)].size
                                        : 0;
        }
    }
    // The command states.
    UpdateCommands();
}

void PictureViews::RefreshThumbnails() {
    if (store_.PictureCount == 0) {
        thumbView_.clear();
        store_.SelectedFile.clear();
    } else {
        // The view lists the files in the album's temp folder, so thumbnails depend on what has
        // been extracted there.
        thumbView_.setDirectory(store_.AlbumTempFolder);
        if (!thumbView_.files().empty()) {
            // The first thumbnail is chosen every time. SelectedFile is filled only when empty,
            // and ShowSelectedPicture replaces it with the chosen thumbnail's file anyway, so here
            // it mainly gates the block below.
            thumbView_.setSelectedIndex(0);
            if (store_.SelectedFile.empty()) store_.SelectedFile = thumbView_.selectedFile();
        }
    }
    // With no file, the view is neither enabled nor focused and the preview stays as ClearPreview
    // left it.
    if (!store_.SelectedFile.empty()) {
        thumbView_.setEnabled(true);
        thumbView_.setFocus();
        // -1 makes ShowSelectedPicture's "already shown" test fail, so the preview always reloads
        // after a refresh.
        session_.SelectedIndex = -1;
        ShowSelectedPicture();
    }
}

// ---- switching views -------------------------------------------------------------

void PictureViews::ImageIconClick() {
    // Already in thumbnail mode: nothing to do.
    if (session_.ViewMode == 1) return;
    session_.ViewMode = 1;
    // SavedViewMode keeps the choice, so a later return from a splash album can come back to this
    // view.
    session_.SavedViewMode = 1;
    ClearPreview();
    // The pending flag is cleared before the refresh, which does the work it stood for.
    session_.ThumbRefreshPending = false;
    RefreshThumbnails();
    // The remove, delete and edit commands follow the thumbnails, but a
    // backup or splash album stays unchangeable.
    const bool changeable = !thumbView_.files().empty() && !session_.IsBackupTab && !session_.IsSplashAlbum;
    // These overwrite the states UpdateCommands set during the refresh.
    SetRemoveEnabled(changeable);
    SetEditEnabled(changeable);
    // Thumbnail mode does not offer the mark option. A checked mark moves to the hide item, and
    // the mark item stays disabled until ImageListClick enables it again.
    if (markPrivateItem_.checked) {
        markPrivateItem_.checked = false;
        hidePrivateItem_.checked = true;
    }
    markPrivateItem_.enabled = false;
}

void PictureViews::ImageListClick() {
    // Already in detail mode: nothing to do.
    if (session_.ViewMode == 0) return;
    session_.ViewMode = 0;
    session_.SavedViewMode = 0;
    ClearPreview();
    // ClearPreview has already stopped the slide-show timer; this clears the matching running
    // flag.
    session_.SlideShowRunning = false;
    stillPreview_.show();
    // ClearPreview emptied the list, so the album's rows are rebuilt here.
    pictures_.LoadAlbum();
    markPrivateItem_.enabled = true;
    pictureList_.setFocus();
}

// ---- command states -----------------------------------------------------------------

void PictureViews::UpdateCommands() {
    // Edit needs a selected file, while remove, export, copy and cut need a counted selection, so
    // each depends on different state.
    const bool pictures = store_.PictureCount > 0;
    const bool changeable = !session_.IsBackupTab && !session_.IsSplashAlbum;
    SetEditEnabled(pictures && !store_.SelectedFile.empty() && changeable);
    printItem_.enabled = pictures;
    printButton_.setEnabled(pictures);
    SetRemoveEnabled(session_.SelectedCount > 0 && changeable);
    const bool selection = session_.SelectedCount > 0;
    exportPictureItem_.enabled = selection;
    copyItem_.enabled = selection;
    cutItem_.enabled = selection;
    pasteItem_.enabled = session_.PasteAllowed();
    // Panel 1 gets the count and then the size. Two checked rows of 700 and 900 bytes give 2 and
    // 1600.
    statusBar_.panel(1).text = WithCount(WithCount(kSelectionText, session_.SelectedCount), session_.SelectedSize);
}

void PictureViews::PopupMenu2Popup() {
    const bool thumbnails = session_.ViewMode != 0;
    // The backup tab turns add off in every mode. A splash album turns it off only in the
    // thumbnail modes.
    popupAddItem_.enabled = !session_.IsBackupTab && !(thumbnails && session_.IsSplashAlbum);
    bool copyCut = false;
    if (thumbnails) {
        const bool chosen = thumbView_.selectedIndex() >= 0;
        popupRemoveItem_.enabled = !thumbView_.files().empty();
        mailToItem_.enabled = chosen;
        // This relies on the edit button's state, as last set by UpdateCommands or a selection
        // handler.
        popupEditItem_.enabled = editButton_.enabled() && !session_.IsBackupTab && !session_.IsSplashAlbum;
        // The check-selection items act on detail rows, so they are always off in the thumbnail
        // modes.
        for (ui::MenuItem* m : {&selectAllItem_, &selectSpecialItem_, &unselectAllItem_, &invertSelectionItem_})
            m->enabled = false;
        copyCut = chosen && !session_.IsSplashAlbum && !session_.IsBackupTab;
    } else {
        // In the detail list they are on whenever the album has pictures, even with nothing
        // checked.
        for (ui::MenuItem* m : {&selectAllItem_, &selectSpecialItem_, &unselectAllItem_, &invertSelectionItem_})
            m->enabled = store_.PictureCount > 0;
        popupEditItem_.enabled = pictureList_.selected() != nullptr && editButton_.enabled();
        int checked = 0;
        // Counts checked boxes, not the highlighted row.
        for (int i = 0; i < pictureList_.count(); ++i) checked += pictureList_.item(i)->checked() ? 1 : 0;
        popupRemoveItem_.enabled = checked > 0 && !session_.IsSplashAlbum && !session_.IsBackupTab;
        // Mail ignores the backup tab, unlike remove, so a backup album's checked rows can still
        // be mailed.
        mailToItem_.enabled = checked > 0 && !session_.IsSplashAlbum;
        // Copy and cut follow the remove item exactly.
        copyCut = popupRemoveItem_.enabled;
    }
    popupCopyItem_.enabled = copyCut;
    popupCutItem_.enabled = copyCut;
    popupPasteItem_.enabled = session_.PasteAllowed();
}

// ---- the detail list ---------------------------------------------------------------------

void PictureViews::ListView1SelectItem(ui::ListItem* item, bool selected) {
    // Deselection events and null items are ignored.
    if (!item || !selected) return;
    // While a show runs, the rows it moves through do not become the selection. Only reaching its
    // start row without repeat ends it and restores the pop-up.
    if (session_.SlideShowRunning) {
        // The show came back to where it started.
        if (item->index() == session_.SlideShowStartIndex && !session_.SlideShowRepeat) {
            slideShowTimer_.setEnabled(false);
            session_.SlideShowRunning = false;
            picturePopup_.autoPopup = true;
        }
        return;
    }
    const TPictureEntry* e = PictureOfRow(item);
    if (!e) return;
    store_.SelectedFile = e->file;
    session_.SelectedIndex = e->index;
    // Edit is switched on before loading; a failed still picture switches it off again below.
    SetEditEnabled(!session_.IsBackupTab);
    // With ShowRecord 1 a private picture stays selected (SelectedFile set) but its preview is
    // emptied.
    const bool hiddenPrivate = e->isPrivate && session_.ShowRecord == 1;
    if (hiddenPrivate) {
        EmptyPreview();
    } else if (IsGifFile(e->file)) {
        ShowGif(e->file, session_.SupportGIF);
    } else if (!ShowStill(e->file)) {
        // A picture that cannot be shown cannot be edited: no file is
        // selected, so the command update after the press keeps edit off.
        store_.SelectedFile.clear();
        SetEditEnabled(false);
    }
    // Export follows the highlighted row, not the checked count.
    exportPictureItem_.enabled = pictureList_.selected() != nullptr;
}

void PictureViews::ListView1Click() {
    // Only acts while the slide-show timer runs; ordinary clicks are handled by
    // ListView1SelectItem.
    if (!slideShowTimer_.enabled()) return;
    // With no highlighted row, the row at SlideListIndex is taken instead.
    ui::ListItem* row = pictureList_.selected() ? pictureList_.selected() : pictureList_.item(session_.SlideListIndex);
    if (const TPictureEntry* e = PictureOfRow(row)) {
        store_.SelectedFile = e->file;
        session_.SelectedIndex = e->index;
    }
    SetEditEnabled(!session_.IsBackupTab);
    slideShow_.StopSlideShow();
    exportPictureItem_.enabled = pictureList_.selected() != nullptr;
}

void PictureViews::ListView1DblClick() {
    // CheckBoxPressed comes from the mouse-down before the double-click, so a double-click on a
    // box opens no editor.
    if (CheckBoxPressed) return;
    if (pictureList_.selected()) editor_.EditImageClick();
}

void PictureViews::ListView1MouseDown(const ui::MouseInfo& m) {
    // Recorded on every press, so it always describes the latest one.
    CheckBoxPressed = m.onCheckBox;
    if (m.onCheckBox) {
        ui::ListItem* row = pictureList_.item(m.item);
        const TPictureEntry* e = PictureOfRow(row);
        if (row && e) {
            // A row that reads as checked adds one and its size; one that reads unchecked takes
            // them away. Checking rows of 700 and 900 bytes gives 2 and 1600, and unchecking the
            // first leaves 1 and 900.
            const int sign = row->checked() ? 1 : -1;
            session_.SelectedCount += sign;
            session_.SelectedSize += sign * e->size;
        }
    }
    // Runs after every press, so the commands and panel 1 follow the new count.
    UpdateCommands();
}

void PictureViews::ListView1KeyDown(std::uint16_t& key, ui::ShiftState) {
    // key is in and out. The selection keys return after acting, while the keys below are
    // rewritten for the list's own handling.
    switch (key) {
        case ui::VK_RETURN:
            if (!session_.IsBackupTab && !session_.IsSplashAlbum) editor_.EditImageClick();
            return;
        case ui::VK_MULTIPLY: selection_.InvertSelection1Click(); return;
        case ui::VK_ADD: selection_.SelectSpeci1Click(); return;
        case ui::VK_SUBTRACT: selection_.UnselectAll1Click(); return;
        default: break;
    }
    // Space becomes Down, so it moves to the next row instead of toggling a check box.
    if (key == ui::VK_SPACE) key = ui::VK_DOWN;
    const int count = pictureList_.count();
    // An empty list has no ends to wrap round.
    if (count == 0) return;
    const int at = pictureList_.selectedIndex();
    // The selection wraps round at either end.
    if (key == ui::VK_DOWN && at == count - 1)
        key = ui::VK_HOME;
    else if (key == ui::VK_UP && at == 0)
        key = ui::VK_END;
}

void PictureViews::ListView1ColumnClick(int column) {
    // The entries are indexed by column: 0 sorts as text, 1 as date and time, 2 as an integer.
    static constexpr ColumnSort kKinds[] = {kSortText, kSortDateTime, kSortInteger};
    if (column < 0 || column > 2) return;  // the description does not sort
    const ColumnSort kind = kKinds[column];
    SortKind = kind;
    // The direction is read before sorting and flipped after it, so repeated clicks on one column
    // alternate. Each column keeps its own direction.
    const bool descending = SortDescending[static_cast<std::size_t>(column)];
    // The comparator captures locals by reference and is only valid during this customSort call.
    pictureList_.customSort([&](const ui::ListItem& a, const ui::ListItem& b) {
        return ListViewSortProc(a, b, column - 1, kind, descending);
    });
    SortDescending[static_cast<std::size_t>(column)] = !descending;
}

void PictureViews::ListView1CustomDrawItem(ui::ListItem* item, ui::ListView::ItemDraw& draw) {
    // Odd rows keep the list background. A private row under ShowRecord 1 gets the marked brush
    // whatever its index.
    if (item->index() % 2 == 0) draw.brush = kEvenRow;
    const TPictureEntry* e = PictureOfRow(item);
    if (e && e->isPrivate && session_.ShowRecord == 1) draw.brush = kMarkedPrivateRow;
}

// ---- the thumbnail view ----------------------------------------------------------------

void PictureViews::ImgThumbViewDblClick() {
    // The view takes focus first, whatever the outcome.
    thumbView_.setFocus();
    if (session_.IsSplashAlbum) {
        ConfirmBox("Can not edit a splash picture!");
    } else if (editButton_.enabled()) {
        // An exception from the editor becomes an error box instead of leaving the handler.
        try {
            editor_.EditImageClick();
        } catch (const std::exception&) {
            ErrorBox("Edit Image Failed !");
        }
    } else {
        // Reached whenever the edit button is off outside a splash album.
        ConfirmBox("Can not edit a backup album!");
    }
}

void PictureViews::ImgThumbViewKeyUp(std::uint16_t& key, ui::ShiftState) {
    const int count = static_cast<int>(thumbView_.files().size());
    // Home and End are applied on key up, before the preview follows the selection.
    if (key == ui::VK_HOME && count > 0) thumbView_.setSelectedIndex(0);
    if (key == ui::VK_END && count > 0) thumbView_.setSelectedIndex(count - 1);
    if (key == ui::VK_RETURN && !session_.IsBackupTab && !session_.IsSplashAlbum) editor_.EditImageClick();
    // Runs for any key, so arrow keys also move the preview.
    if (thumbView_.selectedIndex() >= 0) ShowSelectedPicture();
}

void PictureViews::ImgThumbViewMouseDown(const ui::MouseInfo&) {
    if (thumbView_.selectedIndex() >= 0) ShowSelectedPicture();
}

void PictureViews::ImgThumbViewStartScanning(int) {
    // Albums of 3 pictures or fewer show no dialog. The count argument is not used; the range
    // comes from PictureCount.
    if (store_.PictureCount <= 3) return;
    progressDialog_.text = "Creating Pictures Thumb View...";
    progressDialog_.min = 1;
    progressDialog_.max = store_.PictureCount;
    progressDialog_.setPosition(1);
    progressDialog_.show();
}

void PictureViews::ImgThumbViewScanProgress(int position, bool&) {
    // The dialog is only updated while it is showing, so scans of small albums leave it alone. The
    // stop flag is never set.
    if (progressDialog_.showing()) progressDialog_.setPosition(position);
}

// Closes the dialog even when the scan never showed it.
void PictureViews::ImgThumbViewStopScanning() { progressDialog_.close(); }

}  // namespace orvo::album
