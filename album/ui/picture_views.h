// PictureViews: the pictures of the album on show in the main window.
// Switching between the detail list and the thumbnail view, the preview
// with its size text (a still picture in stillPreview, a GIF in the player),
// the detail list's rows, colours, sorting, keys and mouse, the thumbnail
// view's handlers, the picture pop-up menu and the enabled state of the
// commands. The first status panel's size text and the session's
// PreviewFailed change together here. Holds the session and the controls it
// drives; calls the pictures, selection and editor commands and the slide
// show. Interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "album/model/album_session.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/gif_player.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/menu.h"
#include "platform/desktop/ui/pic_show.h"

namespace orvo::album {

inline constexpr char kSizeText[] = "Image size : %d X %d Pixels";
inline constexpr char kSizeFailed[] = "Read Image width and height failed !";
inline constexpr char kSelectionText[] = "Total seleted %d file(s),total size: %d bytes";

// "Image size : W X H Pixels".
std::string SizeText(int w, int h);
// The file's name ends in ".gif" (any case).
bool IsGifFile(const std::string& file);

class TMainConvFrame;
class AlbumPictures;
class PictureSelection;
class PictureEditorCommand;
class SlideShowRunner;

class PictureViews {
public:
    explicit PictureViews(TMainConvFrame& frame);

    // ---- the preview ----
    // A still picture into stillPreview (made visible; the player and the
    // transition surface hidden) with its size text; a file that cannot be
    // read shows the "Bad Image !" bitmap and the failure text instead
    // (false).
    bool ShowStill(const std::string& file);
    // A GIF into the player, playing, with the size of its first frame
    // (stillPreview emptied and hidden); with `play` false (GIFs not
    // supported) the player is emptied and the size text cleared. A GIF that
    // cannot be read gives the error "Unsupported Gif format !" (false).
    bool ShowGif(const std::string& file, bool play);
    // The first status panel: a picture's size, the failure to read one
    // (PreviewFailed set), or another text (PreviewFailed cleared).
    void ShowPreviewSize(int w, int h);
    void ShowPreviewFailed();
    void ShowStatusText(const std::string& text);
    // The preview emptied, the timers stopped and the view of the current
    // mode shown with the commands it allows.
    void ClearPreview();
    // The thumbnail chosen (the first when none is) in the preview, with
    // the selection and the commands updated.
    void ShowSelectedPicture();
    void RefreshThumbnails();

    // ---- switching views ----
    void ImageIconClick();
    void ImageListClick();

    // ---- command states ----
    // The enabled state of the picture commands and the selection text.
    void UpdateCommands();
    void PopupMenu2Popup();

    // ---- the detail list ----
    void ListView1SelectItem(ui::ListItem* item, bool selected);
    void ListView1Click();
    void ListView1DblClick();
    void ListView1KeyDown(std::uint16_t& key, ui::ShiftState shift);
    void ListView1MouseDown(const ui::MouseInfo& m);
    void ListView1ColumnClick(int column);
    void ListView1CustomDrawItem(ui::ListItem* item, ui::ListView::ItemDraw& draw);
    // The PictureTable entry a detail row stands for (its data); nullptr
    // for a row without one.
    const TPictureEntry* PictureOfRow(const ui::ListItem* row) const;

    // ---- the thumbnail view ----
    void ImgThumbViewDblClick();
    void ImgThumbViewKeyUp(std::uint16_t& key, ui::ShiftState shift);
    void ImgThumbViewMouseDown(const ui::MouseInfo& m);
    void ImgThumbViewStartScanning(int count);
    void ImgThumbViewScanProgress(int position, bool& stop);
    void ImgThumbViewStopScanning();

    // The detail list's sort state: the kind of the last sort and one
    // direction mark per column (set: the next sort by it is reversed).
    std::int32_t SortKind = 0;
    std::array<bool, 4> SortDescending{};
    // The last press in the detail list hit a row's check box.
    bool CheckBoxPressed = false;

private:
    void EmptyPreview();
    void SetEditEnabled(bool on);
    void SetRemoveEnabled(bool on);

    AlbumSession& session_;
    AlbumStore& store_;
    ui::StatusBar& statusBar_;
    ui::Panel& previewPanel_;
    ui::GifPlayer& gifPlayer_;
    ui::Image& stillPreview_;
    ui::PicShow& slideSurface_;
    ui::ListView& pictureList_;
    ui::ThumbView& thumbView_;
    ui::ProgressDialog& progressDialog_;
    ui::Timer& slideShowTimer_;
    ui::Timer& splashTimer_;
    ui::ToolButton& addButton_;
    ui::ToolButton& removeButton_;
    ui::ToolButton& editButton_;
    ui::ToolButton& printButton_;
    ui::ToolButton& viewButton_;
    ui::MenuItem& addPictureItem_;
    ui::MenuItem& deletePictureItem_;
    ui::MenuItem& editPictureItem_;
    ui::MenuItem& exportPictureItem_;
    ui::MenuItem& printItem_;
    ui::MenuItem& copyItem_;
    ui::MenuItem& cutItem_;
    ui::MenuItem& pasteItem_;
    ui::MenuItem& showListItem_;
    ui::MenuItem& showIconItem_;
    ui::MenuItem& markPrivateItem_;
    ui::MenuItem& hidePrivateItem_;
    ui::MenuItem& iconListItem_;
    ui::MenuItem& detailListItem_;
    ui::PopupMenu& picturePopup_;
    ui::MenuItem& popupAddItem_;
    ui::MenuItem& popupRemoveItem_;
    ui::MenuItem& popupEditItem_;
    ui::MenuItem& mailToItem_;
    ui::MenuItem& selectAllItem_;
    ui::MenuItem& selectSpecialItem_;
    ui::MenuItem& unselectAllItem_;
    ui::MenuItem& invertSelectionItem_;
    ui::MenuItem& popupCopyItem_;
    ui::MenuItem& popupCutItem_;
    ui::MenuItem& popupPasteItem_;
    AlbumPictures& pictures_;
    PictureSelection& selection_;
    PictureEditorCommand& editor_;
    SlideShowRunner& slideShow_;
};

}  // namespace orvo::album
