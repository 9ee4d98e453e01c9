// AlbumPictures: the main window's pictures commands. Adding pictures to the
// album on show (the add command, dropped files and the batch that prepares
// and appends them), opening the album chosen in the album list (its
// pictures written into the album's temporary folder, pictures of one name
// renamed, frames and time stamps applied), and the detail list's rows.
// Holds the session and the controls it drives; calls the picture views,
// the slide show and the Zumlink commands. Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "album/model/album_session.h"
#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/gif_player.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/menu.h"

namespace orvo::album {

class TMainConvFrame;
class TImageConv;
class PictureViews;
class SlideShowRunner;
class ZumlinkCommands;

class AlbumPictures {
public:
    explicit AlbumPictures(TMainConvFrame& frame);

    // The add command ("&Add Picture...", "&New", "A&dd..."): the guards,
    // then the picture-open dialog at DefaultPictureFolder.
    void btAddFileClick();
    // Dropped files: the same guards and the batch.
    void AddDroppedFiles(const std::vector<std::string>& files);
    // The batch: each file (native path) is prepared in AlbumTempFolder (a
    // GIF up to 65,536 bytes, or any file with `copyAsIs`, copied as it is;
    // any other picture fitted and saved as JPEG), a taken name asks TRename
    // for another, and the prepared files are appended at once. Prepared
    // files that do not end in the album are deleted again.
    void AddPictureFiles(const std::vector<std::string>& files, bool copyAsIs);
    // The same with a private mark per file (pasting): a marked picture is
    // appended private. Gives the inputs that were appended to the album.
    std::vector<std::string> AddPictureFiles(const std::vector<std::string>& files, bool copyAsIs,
                                             const std::vector<std::uint8_t>& privateMarks);
    // Saves the hidden editor's fitted picture as a JPEG file (quality 90,
    // baseline), replacing `target`. Raises when it cannot be written.
    void SaveEditedAsJpeg(const std::string& target);
    // Saves `bitmap` as a JPEG file (quality 90, baseline) beside `target`
    // and renames it over the target once complete. Raises when it cannot
    // be written, with the target as it was.
    void SaveEditedAsJpeg(const graphics::Bitmap& bitmap, const std::string& target);
    // True when AlbumTempFolder is an absolute folder of this user that
    // exists or could be made; otherwise false after the error box naming
    // it (the batch then touches no file).
    bool AlbumTempFolderUsable();
    // The store's append, then the new pictures shown in the current view
    // and the picture count label; with a private mark per file, a private
    // picture's file gets the attributes of the private mode.
    [[nodiscard]] int AppendPicturesToAlbum(const std::vector<std::string>& files);
    [[nodiscard]] int AppendPicturesToAlbum(const std::vector<std::string>& files,
                                            const std::vector<std::uint8_t>& privateMarks);

    // The album chosen in the album list goes on show.
    void ListView2SelectItem(ui::ListItem* item, bool selected);
    // Reads AlbumPath into PictureTable and, when ExtractPictures is set or
    // a picture's file is missing, writes the pictures into the album's
    // temporary folder, asking for a new name for a picture whose file an
    // earlier picture of the load took, and framing and stamping the
    // pictures that carry a frame or a time stamp. Then the view shows them.
    // 0, or -1 when the album or a record cannot be read.
    int LoadAlbum();
    // The first status panel while no picture is on show: empty, or why the
    // album on show could not be opened (AlbumOpenFailure), so an album that
    // cannot be read does not look like an empty one.
    void ShowAlbumState();
    // The loaded pictures in the current view: the detail list filled, or
    // the thumbnail view pointed at AlbumTempFolder with its first picture
    // shown (and the splash animation started).
    void ShowLoadedPictures();
    // The detail list filled from PictureTable; gives PictureCount.
    int FillPictureList();
    void AddPictureRow(const TPictureEntry& e);

    // The hidden editor of the batch running; nullptr between batches.
    TImageConv* ImageConv = nullptr;

private:
    // The splash-album and picture-limit guards of adding; false after the
    // refusal was shown.
    bool MayAddPictures();

    AlbumSession& session_;
    AlbumStore& store_;
    ui::Application& app_;
    ui::ProgressDialog& progressDialog_;
    ui::Label& pictureCountLabel_;
    ui::ListView& pictureList_;
    ui::ThumbView& thumbView_;
    ui::GifPlayer& gifPlayer_;
    ui::Image& stillPreview_;
    ui::Timer& splashTimer_;
    ui::PopupMenu& picturePopup_;
    ui::ToolButton& addButton_;
    ui::ToolButton& removeButton_;
    ui::MenuItem& addPictureItem_;
    ui::MenuItem& deletePictureItem_;
    ui::MenuItem& iconListItem_;
    ui::MenuItem& slideShowItem_;
    PictureViews& views_;
    SlideShowRunner& slideShow_;
    ZumlinkCommands& zumlink_;
};

}  // namespace orvo::album
