#include "album/imaging/picture_fit.h"

#include <cstdlib>

#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"

namespace orvo::album {
namespace {

struct Box {
    int longSide, shortSide, portraitHeight, portraitWidth;
};

std::optional<Box> BoxOf(int setting) {
    if (setting == 0) return Box{320, 240, 400, 320};
    if (setting == 1) return Box{640, 480, 640, 480};
    return std::nullopt;
}

// Pictures up to this size on both sides are taken as they are.
constexpr int kUnscaledLimit = 320;

}  // namespace

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    std::int64_t num = static_cast<std::int64_t>(a) * b;
    std::int64_t den = c;
    bool negative = (num < 0) != (den < 0);
    std::int64_t q = (std::llabs(num) * 2 + std::llabs(den)) / (2 * std::llabs(den));
    return static_cast<int>(negative ? -q : q);
}

std::optional<FitSize> FittedSize(int w, int h, int sizeSetting) {
    auto box = BoxOf(sizeSetting);
    if (!box) return std::nullopt;
    int W = w, H = h;
    if (h < w) {
        if (w > box->longSide) {
            W = box->longSide;
            H = MulDiv(box->longSide, h, w);
            if (H > box->shortSide) {
                H = box->shortSide;
                W = MulDiv(box->shortSide, w, h);
            }
        }
    } else {
        if (h > box->portraitHeight) {
            H = box->portraitHeight;
            W = MulDiv(box->portraitHeight, w, h);
            if (W > box->portraitWidth) {
                W = box->portraitWidth;
                H = MulDiv(box->portraitWidth, h, w);
            }
        }
    }
    // A very thin picture would otherwise lose its short side entirely.
    if (W < 1) W = 1;
    if (H < 1) H = 1;
    return FitSize{W, H};
}

std::optional<FittedPicture> FitPicture(const std::string& file, int sizeSetting, std::string* why) {
    auto none = [why](const std::string& reason) -> std::optional<FittedPicture> {
        if (why) *why = reason;
        return std::nullopt;
    };
    try {
        if (!files::FileExists(file)) return none("the file does not exist");
        graphics::PictureKind kind = graphics::KindOfFile(file);
        if (kind == graphics::PictureKind::Unknown || kind == graphics::PictureKind::Metafile)
            return none("its name's extension is not of a picture this program reads");
        if (!BoxOf(sizeSetting)) return none("no such size setting");
        std::vector<std::uint8_t> data = graphics::ReadPictureFile(file);
        FittedPicture out;
        if (kind == graphics::PictureKind::Jpeg) {
            const graphics::JpegInfo info = graphics::ReadJpegInfo(data);
            const int w = info.width, h = info.height;
            if (w == 0 || h == 0) return none("the picture has no pixels");
            FitSize size = *FittedSize(w, h, sizeSetting);
            out.sourceWidth = w;
            out.sourceHeight = h;
            const bool reduced = w > kUnscaledLimit || h > kUnscaledLimit;
            // A cut file is a damaged one, not a picture with a grey end.
            graphics::JpegReadOptions options;
            options.wholeFile = true;
            // Reduced while decoding where a full-size decode would cost the
            // whole picture: a progressive file (its scans refine the whole
            // picture, so rows cannot be read one by one) and one beyond the
            // pixel limit. Other files are sampled row by row at full size.
            if (reduced && (info.progressive || static_cast<std::int64_t>(w) * h > graphics::kMaxPicturePixels))
                options.scaleEighths = graphics::JpegScaleFor(w, h, size.width, size.height);
            graphics::JpegReader reader(data, options);
            if (reduced)
                out.bitmap = reader.ReadStretched(size.width, size.height);
            else
                out.bitmap = reader.ReadAll();
        } else {
            graphics::Bitmap picture = graphics::DecodePicture(kind, data);
            int w = picture.width(), h = picture.height();
            if (w == 0 || h == 0) return none("the picture has no pixels");
            FitSize size = *FittedSize(w, h, sizeSetting);
            out.sourceWidth = w;
            out.sourceHeight = h;
            if (w > kUnscaledLimit || h > kUnscaledLimit) {
                out.bitmap.reset(size.width, size.height);
                graphics::Canvas canvas(out.bitmap);
                canvas.StretchDraw(graphics::Rect{0, 0, size.width, size.height}, picture);
            } else {
                out.bitmap = std::move(picture);
            }
        }
        out.bitmap.setFormat(graphics::PixelFormat::Bit24);
        return out;
    } catch (const std::exception& e) {
        // Any load failure (damaged file, too large, out of memory) is "not fitted".
        return none(e.what());
    }
}

}  // namespace orvo::album
