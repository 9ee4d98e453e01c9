// PictureEditorCommand: the Edit command. The picture editor opened on the
// selected picture and, after OK, its pixels, frame, name, title and private
// mark written back into the album's files and the album itself. Holds the
// session and the controls it reads; calls the pictures commands, the
// picture views, the slide show and the Zumlink commands. Interface thread
// only.
#pragma once

#include "album/model/album_session.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/listview.h"

namespace orvo::album {

class TMainConvFrame;
class TImageConv;
class AlbumPictures;
class PictureViews;
class SlideShowRunner;
class ZumlinkCommands;

class PictureEditorCommand {
public:
    explicit PictureEditorCommand(TMainConvFrame& frame);

    // The editor from the picture pop-up menu: as a double click in the view
    // on show.
    void Edit1Click();
    void EditImageClick();
    // The editor's write-back after OK for PictureTable entry `index`.
    // False when the album rewrite failed (the album as it was, the error
    // shown); raises when a copy or a save fails (the album as it was).
    bool WriteBackEdit(TImageConv& editor, int index);

private:
    AlbumSession& session_;
    AlbumStore& store_;
    ui::ListView& pictureList_;
    ui::ThumbView& thumbView_;
    ui::Panel& previewPanel_;
    AlbumPictures& pictures_;
    PictureViews& views_;
    SlideShowRunner& slideShow_;
    ZumlinkCommands& zumlink_;
};

}  // namespace orvo::album
