// PictureMagnifier: the picture editor's magnifier and pixel read-out. A
// left press on the picture shows, on a snapshot of it, a square around the
// pointer magnified by the two spin edits' magnification and radius; it
// follows the pointer until the button is let go, when the snapshot comes
// back. Every move reads the pixel under the pointer into the first status
// panel. Owned by the editor (TImageConv). Interface thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/ui/controls.h"

namespace orvo::album {

class PictureMagnifier {
public:
    // `show` makes a bitmap the editor's displayed picture.
    PictureMagnifier(ui::Image& picture, ui::StatusBar& statusBar, ui::SpinEdit& magnification, ui::SpinEdit& radius,
                     std::function<void(graphics::Bitmap)> show)
        : picture_(picture),
          statusBar_(statusBar),
          magnification_(magnification),
          radius_(radius),
          show_(std::move(show)) {}

    void bImageMouseDown(const ui::MouseInfo& m);
    void bImageMouseMove(const ui::MouseInfo& m);
    void bImageMouseUp(const ui::MouseInfo& m);
    void DrawMagnifier(int x, int y);
    // The pixel read-out of panel 0 for (x, y): empty outside the picture.
    std::string ReadOut(int x, int y) const;

    // The picture the magnifier draws on (the displayed one when pressed).
    graphics::Bitmap SnapshotBitmap;
    bool Magnifying = false;

private:
    ui::Image& picture_;
    ui::StatusBar& statusBar_;
    ui::SpinEdit& magnification_;
    ui::SpinEdit& radius_;
    std::function<void(graphics::Bitmap)> show_;
};

}  // namespace orvo::album
