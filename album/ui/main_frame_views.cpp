// The pictures of the album on show in the main window: switching between
// the detail list and the thumbnail view, the preview with its size text
// (a still picture in Image2, a GIF in the player), the detail list's rows,
// colours, sorting, keys and mouse, the thumbnail view's handlers, the
// picture pop-up menu, the enabled state of the commands and the splash
// album's animation.
#include <exception>

#include "album/model/album_file.h"
#include "album/model/list_sort.h"
#include "album/model/messages.h"
#include "album/ui/main_frame.h"
#include "album/ui/main_frame_preview.h"
#include "platform/graphics/canvas.h"
#include "platform/text/text.h"

namespace orvo::album {
namespace {

constexpr graphics::Color kListBackground{201, 247, 254};
// Even-indexed rows (0, 2, 4, ...) get this brush; odd rows keep the list background.
constexpr graphics::Color kEvenRow{185, 220, 255};
// Set after the even-row brush, so a private entry under ShowRecord 1 takes this colour on any
// row.
constexpr graphics::Color kMarkedPrivateRow{137, 200, 197};

// The picture the preview shows for a file it cannot read: "Bad Image !"
// in bold red in the middle of a bitmap of the preview's size less 2 pixels
// each way.
graphics::Bitmap BadImageBitmap(int panelWidth, int panelHeight) {
    // At least 1x1: a panel of 2x2 or less still gives a 1x1 bitmap.
    graphics::Bitmap b(std::max(1, panelWidth - 2), std::max(1, panelHeight - 2));
    graphics::Canvas c(b);
    c.fontBold = true;
    c.fontSize = 12;
    c.fontColor = graphics::Color{255, 0, 0};
    // Placed by fixed offsets from the centre, not by the text's measured size: on a 200x100
    // bitmap it starts at (36, 34).
    c.TextOut(b.width() / 2 - 64, b.height() / 2 - 16, "Bad Image !");
    return b;
}

}  // namespace

std::string SizeText(int w, int h) {
    std::string s = WithCount(kSizeText, w);
    return WithCount(s, h);
}

// Judged by the extension alone, ignoring case: "a.GIF" counts, a GIF file named "a.bin" does not.
bool IsGifFile(const std::string& file) { return text::EqualsNoCase(text::ExtensionOf(file), ".gif"); }

// ---- temporary folders ----------------------------------------------------------

namespace {
// An album file's name without ".dat" (any case), as a native folder name.
std::string AlbumFolderName(const std::string& albumFile) {
    std::string name = albumFile;
    // Only a ".dat" ending is cut: "Trip.DAT" gives "Trip", while "Trip.jpg" stays whole.
    if (text::EqualsNoCase(text::ExtensionOf(name), ".dat")) name.resize(name.size() - 4);
    auto safe = SafeFileName(name);
    // A name SafeFileName gives nothing for becomes "_", so all such albums share that folder.
    return safe ? *safe : std::string("_");
}
}  // namespace

std::string TMainConvFrame::AlbumTempFolderOf(const std::string& albumFile) const {
    return text::JoinPath(UserTempFolder, AlbumFolderName(albumFile));
}

std::string TMainConvFrame::NoFrameFolderOf(const std::string& albumFile) const {
    return text::JoinPath(UserTempFolder, "ImageNoFrame", AlbumFolderName(albumFile));
}

// ---- the preview -------------------------------------------------------------------

// A still picture into Image2 with its size text; a file that cannot be read
// shows the "Bad Image !" bitmap and its text instead (false).
bool ShowStill(TMainConvFrame& f, const std::string& file) {
    f.ShowGIF.stop();
    f.ShowGIF.hide();
    f.Image1.hide();
    f.Image2.show();
    try {
        // A read failure arrives as an exception; the catch shows the bad-image bitmap sized from
        // Panel5 instead.
        f.Image2.loadFromFile(file);
        f.StatusBar1.panel(0).text = SizeText(f.Image2.pictureWidth(), f.Image2.pictureHeight());
        return true;
    } catch (const std::exception&) {
        f.Image2.setBitmap(BadImageBitmap(f.Panel5.width(), f.Panel5.height()));
        // ShowSelectedPicture treats this text as a preview not yet shown, so the same file is
        // tried again on its next selection.
        f.StatusBar1.panel(0).text = kSizeFailed;
        return false;
    }
}

// A GIF into the player, playing, with the size of its first frame; with
// `play` false (GIFs not supported) the player is emptied and the size text
// cleared. A GIF that cannot be read gives its error (false).
bool ShowGif(TMainConvFrame& f, const std::string& file, bool play) {
    f.Image1.hide();
    // Emptied, not just hidden, so ShowSelectedPicture's test of both surfaces for emptiness
    // depends on the player alone.
    f.Image2.clear();
    f.Image2.hide();
    f.ShowGIF.show();
    // With GIFs unsupported the empty player stays visible with a blank size panel, and this still
    // returns true.
    if (!play) {
        f.ShowGIF.clear();
        f.StatusBar1.panel(0).text.clear();
        return true;
    }
    // A GIF that fails to load shows an error box and, unlike a still picture, no substitute
    // picture.
    if (!f.ShowGIF.loadFromFile(file)) {
        ErrorBox("Unsupported Gif format !");
        f.StatusBar1.panel(0).text = kSizeFailed;
        return false;
    }
    f.ShowGIF.play();
    f.StatusBar1.panel(0).text = SizeText(f.ShowGIF.pictureWidth(), f.ShowGIF.pictureHeight());
    return true;
}

namespace {
// Empties both preview surfaces.
void EmptyPreview(TMainConvFrame& f) {
    f.ShowGIF.clear();
    f.Image2.clear();
}
}  // namespace

// The entry whose temporary file is `file`; -1 none.
int EntryOfFile(const TMainConvFrame& f, const std::string& file) {
    for (int i = 0; i < f.PictureCount; ++i)
        if (f.PictureTable[static_cast<std::size_t>(i)].file == file) return i;
    return -1;
}

namespace {

// The three edit commands are switched as one; other handlers read btEdit.enabled() as the result.
void SetEditEnabled(TMainConvFrame& f, bool on) {
    f.Edit1.enabled = on;
    f.EditPicture1.enabled = on;
    f.btEdit.setEnabled(on);
}

void SetRemoveEnabled(TMainConvFrame& f, bool on) {
    f.btRemove.setEnabled(on);
    f.DeletePicture1.enabled = on;
}

}  // namespace

const TPictureEntry* TMainConvFrame::PictureOfRow(const ui::ListItem* row) const {
    // row->data indexes PictureTable; a null row or data outside 0..PictureCount-1, e.g. 5 with
    // PictureCount 5, gives nullptr.
    if (!row || row->data < 0 || row->data >= PictureCount) return nullptr;
    return &PictureTable[static_cast<std::size_t>(row->data)];
}

void TMainConvFrame::ClearPreview() {
    AlbumOpenFailure.clear();  // told by the album opened next, if any
    // ListView1Click treats an enabled Timer1 as a running slide show, and Timer2 drives the
    // splash frames; both stop here.
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    // Only the visible surface is emptied; the Image1 branch leaves Image2 hidden, which
    // ImageListClick makes up for by showing it.
    if (Image1.visible()) {
        Image1.clear();
        Image1.hide();
    } else {
        ShowGIF.stop();
        ShowGIF.hide();
        Image2.show();
        Image2.clear();
    }
    // Mode 0 is the detail list; modes 1 and 2 use the thumbnails, 2 being the splash album where
    // view switching is off.
    ListView1.setVisible(ViewMode == 0);
    ImgThumbView.setVisible(ViewMode != 0);
    const bool notSplash = ViewMode != 2;
    ShowIcon1.enabled = notSplash;
    ShowList1.enabled = notSplash;
    btView.setEnabled(notSplash);
    IconList1.checked = ViewMode == 1;
    DetailList1.checked = ViewMode != 1;
    // Uses IsSplashAlbum as the previous album left it; it is set from the new ViewMode only
    // below.
    const bool editable = !IsSplashAlbum && !IsBackupTab;
    for (ui::MenuItem* m : {&EditPicture1, &AddPicture1, &DeletePicture1}) m->enabled = editable;
    for (ui::ToolButton* b : {&btEdit, &btAddFile, &btRemove}) b->setEnabled(editable);
    IsSplashAlbum = ViewMode == 2 ? 1 : 0;
    if (ViewMode == 0) {
        ListView1.clear();
        ListView1.color = kListBackground;
    }
}

void TMainConvFrame::ShowSelectedPicture() {
    // 1.
    if (PictureCount == 0 || ImgThumbView.files().empty()) {
        // No pictures or no thumbnails: the choice, the preview and both counts are reset before
        // the command states are refreshed.
        SelectedFile.clear();
        SelectedIndex = -1;
        EmptyPreview(*this);
        SetRemoveEnabled(*this, false);
        SelectedCount = 0;
        SelectedSize = 0;
        UpdateCommands();
        return;
    }
    // 2. With thumbnails but none chosen, the first one is.
    StopSlideShow();
    if (ImgThumbView.selectedIndex() < 0) ImgThumbView.setSelectedIndex(0);
    SelectedFile = ImgThumbView.selectedFile();
    SelectedCount = 1;
    if (ViewMode == 2) {
        // 3.
        SelectedIndex = ImgThumbView.selectedIndex();
        // Splash sizes come from the file on disk; a negative GetFileSize result becomes 0 before
        // narrowing to 32 bits.
        SelectedSize = static_cast<std::int32_t>(std::max<std::int64_t>(0, files::GetFileSize(SelectedFile)));
    } else {
        // 4.
        const bool shown = SelectedIndex >= 0 && SelectedIndex < PictureCount &&
                           PictureTable[static_cast<std::size_t>(SelectedIndex)].file == SelectedFile &&
                           !(Image2.empty() && ShowGIF.empty()) && StatusBar1.panel(0).text != kSizeFailed;
        // Reloads only when SelectedIndex no longer names SelectedFile, both surfaces are empty or
        // the last load failed; reselecting the same thumbnail leaves a playing GIF running.
        if (!shown) {
            SelectedIndex = EntryOfFile(*this, SelectedFile);
            const std::string file = SelectedFile;
            if (IsGifFile(file)) {
                ShowGif(*this, file, SupportGIF);
            } else if (!ShowStill(*this, file)) {
                // With no file selected, UpdateCommands below keeps editing off.
                SelectedFile.clear();
            }
            // A file without a table entry counts size 0.
            SelectedSize = SelectedIndex >= 0 ? PictureTable[static_cast<std::size_t>(SelectedIndex)].size : 0;
        }
    }
    // 5.
    UpdateCommands();
}

void TMainConvFrame::RefreshThumbnails() {
    if (PictureCount == 0) {
        ImgThumbView.clear();
        SelectedFile.clear();
    } else {
        ImgThumbView.setDirectory(AlbumTempFolder);
        if (!ImgThumbView.files().empty()) {
            ImgThumbView.setSelectedIndex(0);
            // Filled only when empty; ShowSelectedPicture below shows the selected thumbnail,
            // index 0, either way.
            if (SelectedFile.empty()) SelectedFile = ImgThumbView.selectedFile();
        }
    }
    if (!SelectedFile.empty()) {
        ImgThumbView.setEnabled(true);
        ImgThumbView.setFocus();
        // -1 fails ShowSelectedPicture's shown-check, so the preview is loaded afresh.
        SelectedIndex = -1;
        ShowSelectedPicture();
    }
}

// ---- switching views -------------------------------------------------------------

void TMainConvFrame::ImageIconClick() {
    if (ViewMode == 1) return;
    ViewMode = 1;
    SavedViewMode = 1;
    ClearPreview();
    ThumbRefreshPending = false;
    RefreshThumbnails();
    // The remove, delete and edit commands follow the thumbnails, but a
    // backup or splash album stays unchangeable.
    const bool changeable = !ImgThumbView.files().empty() && !IsBackupTab && !IsSplashAlbum;
    SetRemoveEnabled(*this, changeable);
    SetEditEnabled(*this, changeable);
    // Marking private records is unavailable in thumbnails: a checked mark becomes hiding, and the
    // item stays off until ImageListClick enables it.
    if (MarkPrivateRecords1.checked) {
        MarkPrivateRecords1.checked = false;
        HidePrivateRecords1.checked = true;
    }
    MarkPrivateRecords1.enabled = false;
}

void TMainConvFrame::ImageListClick() {
    if (ViewMode == 0) return;
    ViewMode = 0;
    SavedViewMode = 0;
    ClearPreview();
    // So that ListView1SelectItem takes later row selections as choices, not slide-show steps.
    SlideShowRunning = false;
    Image2.show();
    LoadAlbum();
    MarkPrivateRecords1.enabled = true;
    ListView1.setFocus();
}

// ---- command states -----------------------------------------------------------------

void TMainConvFrame::UpdateCommands() {
    const bool pictures = PictureCount > 0;
    const bool changeable = !IsBackupTab && !IsSplashAlbum;
    // Editing needs a picture, a selected file and an album that is neither backup nor splash;
    // removing needs only a positive SelectedCount and such an album.
    SetEditEnabled(*this, pictures && !SelectedFile.empty() && changeable);
    Print1.enabled = pictures;
    btPrint.setEnabled(pictures);
    SetRemoveEnabled(*this, SelectedCount > 0 && changeable);
    const bool selection = SelectedCount > 0;
    ExportPicture1.enabled = selection;
    Copy1.enabled = selection;
    Cut1.enabled = selection;
    Paste1.enabled = PasteAllowed();
    StatusBar1.panel(1).text = WithCount(WithCount(kSelectionText, SelectedCount), SelectedSize);
}

void TMainConvFrame::PopupMenu2Popup() {
    const bool thumbnails = ViewMode != 0;
    // Adding is barred in the backup tab, and in the thumbnail view of a splash album.
    Add1.enabled = !IsBackupTab && !(thumbnails && IsSplashAlbum);
    bool copyCut = false;
    if (thumbnails) {
        const bool chosen = ImgThumbView.selectedIndex() >= 0;
        Remove1.enabled = !ImgThumbView.files().empty();
        Mailto1.enabled = chosen;
        Edit1.enabled = btEdit.enabled() && !IsBackupTab && !IsSplashAlbum;
        // The selection commands are off in thumbnails; in the list they follow whether there are
        // pictures.
        for (ui::MenuItem* m : {&SelectAll1, &SelectSpeci1, &UnselectAll1, &InvertSelection1}) m->enabled = false;
        copyCut = chosen && !IsSplashAlbum && !IsBackupTab;
    } else {
        for (ui::MenuItem* m : {&SelectAll1, &SelectSpeci1, &UnselectAll1, &InvertSelection1})
            m->enabled = PictureCount > 0;
        Edit1.enabled = ListView1.selected() != nullptr && btEdit.enabled();
        int checked = 0;
        // In the list, Remove, Mailto, Copy and Cut follow the checked rows: with 2 checked in the
        // backup tab only Mailto is on, and in a splash album none is.
        for (int i = 0; i < ListView1.count(); ++i) checked += ListView1.item(i)->checked() ? 1 : 0;
        Remove1.enabled = checked > 0 && !IsSplashAlbum && !IsBackupTab;
        Mailto1.enabled = checked > 0 && !IsSplashAlbum;
        copyCut = Remove1.enabled;
    }
    Copy2.enabled = copyCut;
    Cut2.enabled = copyCut;
    Paste2.enabled = PasteAllowed();
}

// ---- the detail list ---------------------------------------------------------------------

void TMainConvFrame::ListView1SelectItem(ui::ListItem* item, bool selected) {
    if (!item || !selected) return;
    if (SlideShowRunning) {
        // The show came back to where it started.
        if (item->index() == SlideShowStartIndex && !SlideShowRepeat) {
            Timer1.setEnabled(false);
            SlideShowRunning = false;
            PopupMenu2.autoPopup = true;
        }
        return;
    }
    const TPictureEntry* e = PictureOfRow(item);
    if (!e) return;
    SelectedFile = e->file;
    SelectedIndex = e->index;
    // Switched on before loading; a failed load below turns it off again.
    SetEditEnabled(*this, !IsBackupTab);
    // With ShowRecord 1 a private picture is not shown; the preview is emptied instead.
    const bool hiddenPrivate = e->isPrivate && ShowRecord == 1;
    if (hiddenPrivate) {
        EmptyPreview(*this);
    } else if (IsGifFile(e->file)) {
        ShowGif(*this, e->file, SupportGIF);
    } else if (!ShowStill(*this, e->file)) {
        // A picture that cannot be shown cannot be edited: no file is
        // selected, so the command update after the press keeps edit off.
        SelectedFile.clear();
        SetEditEnabled(*this, false);
    }
    ExportPicture1.enabled = ListView1.selected() != nullptr;
}

void TMainConvFrame::ListView1Click() {
    // Acts only while Timer1 runs: the click stops the slide show and takes the current row as the
    // choice.
    if (!Timer1.enabled()) return;
    // Without a selected row the row at SlideListIndex is used; if that yields no entry,
    // SelectedFile keeps its value.
    ui::ListItem* row = ListView1.selected() ? ListView1.selected() : ListView1.item(SlideListIndex);
    if (const TPictureEntry* e = PictureOfRow(row)) {
        SelectedFile = e->file;
        SelectedIndex = e->index;
    }
    SetEditEnabled(*this, !IsBackupTab);
    StopSlideShow();
    ExportPicture1.enabled = ListView1.selected() != nullptr;
}

void TMainConvFrame::ListView1DblClick() {
    // A double click that began on a check box does not open the editor.
    if (CheckBoxPressed) return;
    if (ListView1.selected()) EditImageClick();
}

void TMainConvFrame::ListView1MouseDown(const ui::MouseInfo& m) {
    CheckBoxPressed = m.onCheckBox;
    if (m.onCheckBox) {
        ui::ListItem* row = ListView1.item(m.item);
        const TPictureEntry* e = PictureOfRow(row);
        if (row && e) {
            // A row read as checked adds one and its entry's size, unchecked takes them off: with
            // 2 selected totalling 300, a checked entry of 100 gives 3 and 400.
            const int sign = row->checked() ? 1 : -1;
            SelectedCount += sign;
            SelectedSize += sign * e->size;
        }
    }
    UpdateCommands();
}

void TMainConvFrame::ListView1KeyDown(std::uint16_t& key, ui::ShiftState) {
    switch (key) {
        // Enter edits only outside backup and splash albums; the numeric-pad *, + and - run
        // InvertSelection1Click, SelectSpeci1Click and UnselectAll1Click.
        case ui::VK_RETURN:
            if (!IsBackupTab && !IsSplashAlbum) EditImageClick();
            return;
        case ui::VK_MULTIPLY: InvertSelection1Click(); return;
        case ui::VK_ADD: SelectSpeci1Click(); return;
        case ui::VK_SUBTRACT: UnselectAll1Click(); return;
        default: break;
    }
    // key is rewritten in place: Space becomes Down, and the checks below wrap the selection, e.g.
    // with 5 rows Down on index 4 becomes Home and Up on index 0 becomes End.
    if (key == ui::VK_SPACE) key = ui::VK_DOWN;
    const int count = ListView1.count();
    if (count == 0) return;
    const int at = ListView1.selectedIndex();
    // The selection wraps round at either end.
    if (key == ui::VK_DOWN && at == count - 1) key = ui::VK_HOME;
    else if (key == ui::VK_UP && at == 0) key = ui::VK_END;
}

void TMainConvFrame::ListView1ColumnClick(int column) {
    // Column 0 sorts as text, 1 as date and time, 2 as integers; ListViewSortProc receives column
    // - 1, e.g. -1 for column 0.
    static constexpr ColumnSort kKinds[] = {kSortText, kSortDateTime, kSortInteger};
    if (column < 0 || column > 2) return;  // the description does not sort
    const ColumnSort kind = kKinds[column];
    SortKind = kind;
    // Each column keeps its own direction, flipped after each sort, so two clicks on one column
    // sort it both ways.
    const bool descending = SortDescending[static_cast<std::size_t>(column)];
    ListView1.customSort([&](const ui::ListItem& a, const ui::ListItem& b) {
        return ListViewSortProc(a, b, column - 1, kind, descending);
    });
    SortDescending[static_cast<std::size_t>(column)] = !descending;
}

void TMainConvFrame::ListView1CustomDrawItem(ui::ListItem* item, ui::ListView::ItemDraw& draw) {
    if (item->index() % 2 == 0) draw.brush = kEvenRow;
    const TPictureEntry* e = PictureOfRow(item);
    if (e && e->isPrivate && ShowRecord == 1) draw.brush = kMarkedPrivateRow;
}

// ---- the thumbnail view ----------------------------------------------------------------

void TMainConvFrame::ImgThumbViewDblClick() {
    ImgThumbView.setFocus();
    // A splash picture is refused first; otherwise btEdit's state decides, and when it is off the
    // message names a backup album.
    if (IsSplashAlbum) {
        ConfirmBox("Can not edit a splash picture!");
    } else if (btEdit.enabled()) {
        // An exception from the editor becomes an error box instead of leaving the handler.
        try {
            EditImageClick();
        } catch (const std::exception&) {
            ErrorBox("Edit Image Failed !");
        }
    } else {
        ConfirmBox("Can not edit a backup album!");
    }
}

void TMainConvFrame::ImgThumbViewKeyUp(std::uint16_t& key, ui::ShiftState) {
    const int count = static_cast<int>(ImgThumbView.files().size());
    // Home and End select the first or last thumbnail on release; every release then shows the
    // selected thumbnail, if any.
    if (key == ui::VK_HOME && count > 0) ImgThumbView.setSelectedIndex(0);
    if (key == ui::VK_END && count > 0) ImgThumbView.setSelectedIndex(count - 1);
    if (key == ui::VK_RETURN && !IsBackupTab && !IsSplashAlbum) EditImageClick();
    if (ImgThumbView.selectedIndex() >= 0) ShowSelectedPicture();
}

void TMainConvFrame::ImgThumbViewMouseDown(const ui::MouseInfo&) {
    if (ImgThumbView.selectedIndex() >= 0) ShowSelectedPicture();
}

void TMainConvFrame::ImgThumbViewStartScanning(int) {
    // Albums of three pictures or fewer get no progress dialog.
    if (PictureCount <= 3) return;
    JvProgressDlg1.text = "Creating Pictures Thumb View...";
    JvProgressDlg1.min = 1;
    JvProgressDlg1.max = PictureCount;
    JvProgressDlg1.setPosition(1);
    JvProgressDlg1.show();
}

void TMainConvFrame::ImgThumbViewScanProgress(int position, bool&) {
    // Moved only while shown, so a small album's scan leaves the unopened dialog alone.
    if (JvProgressDlg1.showing()) JvProgressDlg1.setPosition(position);
}

void TMainConvFrame::ImgThumbViewStopScanning() { JvProgressDlg1.close(); }

// ---- the splash album -------------------------------------------------------------------

void TMainConvFrame::Timer2Timer() {
    Image2.show();
    if (!SplashFrames || SplashFrames->empty()) return;
    // An index outside the frame list, e.g. 7 with 5 frames, restarts at frame 0.
    if (SplashFrameIndex < 0 || SplashFrameIndex >= static_cast<int>(SplashFrames->size())) SplashFrameIndex = 0;
    try {
        Image2.loadFromFile((*SplashFrames)[static_cast<std::size_t>(SplashFrameIndex)]);
    } catch (const std::exception&) {
        // A frame that cannot be read is passed over; the animation goes on.
        Image2.clear();
    }
    // With 5 frames, index 4 wraps to 0.
    SplashFrameIndex = (SplashFrameIndex + 1) % static_cast<int>(SplashFrames->size());
}

}  // namespace orvo::album
