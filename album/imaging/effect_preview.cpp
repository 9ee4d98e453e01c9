/*
 * Fits a source bitmap into a box of fixed size on a target bitmap. The target is remade at the
 * box size and optionally filled. The source is then drawn either unscaled near the middle, or
 * stretched so that its width or its height meets the box while its aspect ratio is kept. A square
 * source takes the height. The source snapshot lets the source and the target be the same bitmap.
 */
#include "album/imaging/effect_preview.h"

#include <climits>
#include <cmath>

#include "album/imaging/colour_models.h"

namespace orvo::album {
namespace {

// Sizes and offsets inside the box: whole pixels, never wrapped.
int Round(double x) { return RoundInto(x, INT_MIN, INT_MAX); }

}  // namespace

void DrawEffectPreview(const graphics::Bitmap& source, graphics::Bitmap* target, int boxWidth, int boxHeight,
                       bool centre, std::optional<graphics::Color> fill, bool keepSmall) {
    if (!target) return;
    if (boxWidth <= 0 || boxHeight <= 0) {
        target->reset(0, 0);
        return;
    }
    const int W = boxWidth, H = boxHeight;
    // A copy when the source is the target itself, which is remade below.
    const SourceSnapshot view(source, target);
    const graphics::Bitmap& src = view.get();
    const int w = src.width(), h = src.height();
    target->reset(W, H);
    graphics::Canvas canvas(*target);
    if (fill) canvas.FillRect({0, 0, W, H}, *fill);
    if (src.empty()) return;

    int dw, dh;
    // Only a source strictly smaller than the box in both directions counts as small. For example,
    // 31 x 20 in a 100 x 100 box with keepSmall is drawn at ((100 - 31) / 2, (100 - 20) / 2) =
    // (34, 40).
    if (w < W && h < H) {
        if (keepSmall) {
            canvas.Draw((W - w) / 2, (H - h) / 2, src);
            return;
        }
        if (h < w)
            dw = W, dh = Round(static_cast<double>(h) * W / w);
        else
            dh = H, dw = Round(static_cast<double>(w) * H / h);
    } else {
        // Landscape means strictly wider than tall. For example, 320 x 240 into 100 x 100 gives dw
        // = 100 and dh = round(240 / 3.2) = 75. A portrait 240 x 320 gives dh = 100 and dw = 75.
        if (h < w)
            dw = W, dh = Round(h / (static_cast<double>(w) / W));
        else
            dh = H, dw = Round(w / (static_cast<double>(h) / H));
        // Only this reduce path copies the source's pixel format; the enlarge and keep-small paths
        // leave the format of the freshly reset target.
        target->setFormat(src.format());
    }
    // The offset is half the leftover space after scaling. With a 75-pixel height in a 100 box
    // that is 12.5, which the tests expect to round to 12.
    const int x = centre ? Round((W - dw) / 2.0) : 0;
    const int y = centre ? Round((H - dh) / 2.0) : 0;
    canvas.StretchDraw({x, y, x + dw, y + dh}, src);
}

}  // namespace orvo::album
