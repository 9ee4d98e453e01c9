/*
 * Shows a magnified square of a snapshot of the picture while the left button is held, and reads
 * out the pixel under the pointer on every move. A press copies the displayed picture into
 * SnapshotBitmap before drawing; each draw marks a fresh copy of that snapshot and hands it to
 * show_, and release shows the snapshot itself again.
 */
#include "album/ui/picture_magnifier.h"

#include <climits>
#include <utility>

#include "album/imaging/colour_models.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/colour_names.h"
#include "platform/desktop/ui/application.h"

namespace orvo::album {

std::string PictureMagnifier::ReadOut(int x, int y) const {
    if (x < 0 || y < 0 || x >= picture_.width() || y >= picture_.height()) return {};
    if (x >= SnapshotBitmap.width() || y >= SnapshotBitmap.height()) return {};
    // Rows hold three bytes per pixel in blue, green, red order, so red is read from p[2].
    const std::uint8_t* p = SnapshotBitmap.row(y) + 3 * static_cast<std::size_t>(x);
    const graphics::Color c{p[2], p[1], p[0]};
    return "(X,Y)=(" + std::to_string(x) + ", " + std::to_string(y) + ") (R,G,B)=(" + std::to_string(c.r) + "," +
           std::to_string(c.g) + "," + std::to_string(c.b) + ")=" + graphics::ColorToString(c);
}

void PictureMagnifier::DrawMagnifier(int x, int y) {
    const int zoom = magnification_.value();
    const int radius = radius_.value();
    if (zoom <= 0) return;
    // Halves round to even, as the class library rounds.
    int b = RoundInto(static_cast<double>(radius) / zoom, 0, INT_MAX);
    // Radius 40 at zoom 4 gives b = 10 and D = 40, so a 20-pixel square around the pointer fills
    // an 80-pixel one.
    const int D = zoom * b;
    if (b < 2) {
        radius_.setValue(D);
        b = 2;
    }
    graphics::Bitmap copy = SnapshotBitmap;
    graphics::Canvas c(copy);
    c.brushColor = graphics::kBlack;
    c.penColor = graphics::Color{255, 0, 0};
    // The red frame sits one pixel outside the magnified square.
    c.Rectangle({x - D - 1, y - D - 1, x + D + 1, y + D + 1});
    c.CopyRect({x - D, y - D, x + D, y + D}, SnapshotBitmap, {x - b, y - b, x + b, y + b});
    show_(std::move(copy));
}

void PictureMagnifier::bImageMouseDown(const ui::MouseInfo& m) {
    if (m.button != ui::MouseButton::Left) return;
    Magnifying = true;
    if (ui::Application* app = ui::Application::current()) app->showCursor(false);
    // Taken before drawing, so every move redraws from the unmarked picture.
    SnapshotBitmap = picture_.picture;
    DrawMagnifier(m.x, m.y);
}

void PictureMagnifier::bImageMouseMove(const ui::MouseInfo& m) {
    statusBar_.panel(0).text = ReadOut(m.x, m.y);
    if (Magnifying) DrawMagnifier(m.x, m.y);
}

void PictureMagnifier::bImageMouseUp(const ui::MouseInfo& m) {
    if (m.button != ui::MouseButton::Left || !Magnifying) return;
    Magnifying = false;
    if (ui::Application* app = ui::Application::current()) app->showCursor(true);
    show_(SnapshotBitmap);
}

}  // namespace orvo::album
