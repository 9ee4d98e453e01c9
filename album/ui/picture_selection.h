// PictureSelection: what the main window does with the pictures of the
// album on show beyond showing them. The private modes (private pictures
// shown, marked or hidden), checking rows of the detail list, collecting the
// selected pictures, the program's own picture clipboard (copy, cut and
// paste between albums) and removing pictures. Holds the session and the
// controls it drives; calls the pictures commands, the picture views, the
// slide show and the Zumlink commands. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "album/model/album_session.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/gif_player.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/menu.h"

namespace orvo::album {

class TMainConvFrame;
class AlbumPictures;
class PictureViews;
class SlideShowRunner;
class ZumlinkCommands;

class PictureSelection {
public:
    explicit PictureSelection(TMainConvFrame& frame);

    // ---- private modes ----
    void ShowPrivateRecords1Click();
    void MarkPrivateRecords1Click();
    void HidePrivateRecords1Click();

    // ---- checking rows of the detail list (the detail list only; its rows
    // are not shown with the thumbnails) ----
    void SelectAll1Click();
    void UnselectAll1Click();
    void InvertSelection1Click();
    void SelectSpeci1Click();

    // Fills `list` with the files of the selected pictures: the thumbnail
    // chosen, or the checked rows (a private one only after its password
    // when private pictures are not shown); a framed or stamped picture asks
    // whether it goes with its frame (else its unframed copy). With
    // `privateMarks`, each file's private mark at the same index.
    void CollectSelectedPictures(std::vector<std::string>& list, std::vector<std::uint8_t>* privateMarks = nullptr);

    // ---- the picture clipboard ----
    void Copy1Click();
    void Cut1Click();
    void Paste1Click();

    // ---- removing pictures ----
    void RemoveImageClick();

private:
    // A private picture while private pictures are not shown may be used
    // only by someone who knows the user's password (when one is stored).
    bool PrivatePictureGranted(const TPictureEntry& e) const;
    // Some row of the detail list checked, or (thumbnails) a picture chosen.
    bool HasSelectedPictures() const;
    // Gives every file of the album's temporary folder whose attributes
    // hold all of `has` the attributes `to`.
    void ChangePrivateFiles(std::uint32_t has, std::uint32_t to) const;
    // The detail list refilled, or the thumbnails read again with the first
    // one shown; then the count and the command states.
    void RefreshPictures();
    void CheckPrivateMode(int mode);
    // "Mark" (1) or "Hide" (2).
    void SwitchToHiddenMode(int mode);
    // SelectedCount and SelectedSize from the checked rows.
    void CountCheckedRows();
    // The cut pictures that arrived in the album on show leave the album
    // they came from: flagged deleted there, their files deleted (the shown
    // file too when the unframed copy was taken), and they leave the
    // clipboard. Pictures that did not arrive stay in both.
    void FinishCut(const std::vector<std::string>& arrived);

    AlbumSession& session_;
    AlbumStore& store_;
    ui::ListView& pictureList_;
    ui::ThumbView& thumbView_;
    ui::GifPlayer& gifPlayer_;
    ui::Image& stillPreview_;
    ui::Label& pictureCountLabel_;
    ui::MenuItem& pasteItem_;
    ui::MenuItem& showPrivateItem_;
    ui::MenuItem& markPrivateItem_;
    ui::MenuItem& hidePrivateItem_;
    AlbumPictures& pictures_;
    PictureViews& views_;
    SlideShowRunner& slideShow_;
    ZumlinkCommands& zumlink_;
};

}  // namespace orvo::album
