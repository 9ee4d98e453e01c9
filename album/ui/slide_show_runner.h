// SlideShowRunner: the slide show of the main window and its two timers.
// The options dialog opened from "Slide Show Options..." starts the show,
// slideShowTimer moves it on (in the detail list or among the thumbnails;
// forward, reverse or at random), each picture is shown in stillPreview or,
// with transitions, on the transition surface slideSurface with the next
// chosen effect, and StopSlideShow ends it and puts the selected picture
// back into the plain preview. splashTimer animates a splash album. The
// show runs on the application's program time. Holds the session and the
// controls it drives; calls the picture views and the Zumlink commands.
// Interface thread only.
#pragma once

#include <string>

#include "album/model/album_session.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/gif_player.h"
#include "platform/desktop/ui/listview.h"
#include "platform/desktop/ui/menu.h"
#include "platform/desktop/ui/pic_show.h"

namespace orvo::album {

class TMainConvFrame;
class PictureViews;
class ZumlinkCommands;

class SlideShowRunner {
public:
    explicit SlideShowRunner(TMainConvFrame& frame);

    // "Slide Show Options...": the options dialog, which starts the show.
    void ShowPhotoOptions1Click();
    // One step of the show.
    void Timer1Timer();
    // Shows the picture loaded into slideSurface with the current effect
    // (slideShowTimer off meanwhile), then picks the next chosen effect;
    // outside a running show effect 0 and a transition delay of 0.
    void ShowNextSlide();
    void StopSlideShow();
    // One frame of a splash album's animation.
    void Timer2Timer();

private:
    int EntryCount() const;
    int SelectedPosition() const;
    // The entries a show would go through: the thumbnails, or the detail
    // rows whose picture is not private (every row while private pictures
    // show). The check marks of the detail list are cleared with the
    // selection they made.
    int PrepareEntries();
    // A show starts on the picture chosen; with none chosen, on the first
    // entry of the view (the selection handler of the detail list shows
    // it).
    void ChooseStartPicture();
    // The surface of the show's style in the preview: slideSurface for
    // transitions, else stillPreview (they fill the same panel).
    void ShowSurface();
    void EndSlideShow();
    // The picture loaded into slideSurface, with the current effect, on the
    // cleared surface, and its size in the status bar.
    void ShowLoadedSlide();
    // A picture that cannot be read keeps the previous one on show; the
    // show goes on without a box.
    bool LoadSlide(const std::string& file);
    void ShowStillSlide(bool hiddenPrivate);
    void ShowGifSlide(bool hiddenPrivate);

    AlbumSession& session_;
    AlbumStore& store_;
    ui::StatusBar& statusBar_;
    ui::Timer& slideShowTimer_;
    ui::PicShow& slideSurface_;
    ui::Image& stillPreview_;
    ui::GifPlayer& gifPlayer_;
    ui::ListView& pictureList_;
    ui::ThumbView& thumbView_;
    ui::PopupMenu& picturePopup_;
    ui::ToolButton& removeButton_;
    ui::MenuItem& deletePictureItem_;
    PictureViews& views_;
    ZumlinkCommands& zumlink_;
};

}  // namespace orvo::album
