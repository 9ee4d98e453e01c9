// The frame picker, TFrameCombo ("Photo Frame Picker"): lists the frame
// bitmaps of the frame folder whose height fits the photo's size class,
// shows the photo with the chosen frame burned in and a thumbnail of the
// frame, and lets the person choose a frame or "Without the frame".
//
// The editor fills PhotoBitmap, FrameFolder and CurrentFrame, runs the
// dialog modally and reads WithoutFrame and the selected entry after OK
// (FrameChoice). The form owns its three bitmaps. Interface thread only.
#pragma once

#include <string>

#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::album {

inline constexpr const char* kReadFrameFailed = "Read Frame file %s failed !";

// The frame height of a photo's size class: width 320 gives 240, width 160
// with height 200 gives 200, width 160 otherwise 160, any other width 60.
int FrameClassHeight(int photoWidth, int photoHeight);

class TFrameCombo : public ui::Form {
public:
    TFrameCombo();

    ui::Panel Panel1{this, "Panel1"};
    ui::Image Image1{&Panel1, "Image1"};
    ui::Label Label1{this, "Label1", "Current valid frame list :"};
    ui::ListBox FrameList{this, "FrameList"};
    ui::Panel Panel2{this, "Panel2"};
    ui::Image Image2{&Panel2, "Image2"};
    ui::Button btDelete{this, "btDelete", "Without the frame"};
    ui::Button btSave{this, "btSave", "&OK", ui::Result::Ok};
    ui::Button btCancel{this, "btCancel", "&Cancel", ui::Result::Cancel};

    graphics::Bitmap PhotoBitmap;
    graphics::Bitmap FrameBitmap;
    graphics::Bitmap CombinedBitmap;
    std::string FrameFileName;  // the chosen frame's full path
    std::string CurrentFrame;   // the picture's frame path; empty for none
    bool WithoutFrame = false;
    // Where the frames are listed from (the main window's FrameFolder).
    std::string FrameFolder;

    void FormCreate();
    void FormShow();
    void FrameListClick();
    void btDeleteClick();
    void btSaveClick();
    void btCancelClick();
    void FormDestroy();

    // The frame path the editor takes after OK: empty with WithoutFrame;
    // the selected entry in the folder of `oldFrameFile` when the picture
    // had a frame, else in FrameFolder; `current` itself when nothing is
    // selected (the current frame was not listed and "Without the frame"
    // was not pressed).
    std::string FrameChoice(const std::string& oldFrameFile, const std::string& current) const;

private:
    void ShowPhoto();
};

}  // namespace orvo::album
