// GIF through giflib, read record by record so that each frame's size is
// checked before anything is allocated for it.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/graphics/picture.h"

namespace orvo::graphics {
namespace {

// Read position over the whole file held in memory, passed to giflib as its user data.
struct MemSource {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
};

// Copies up to n bytes from the current position and returns how many were copied, so at the end
// of the data giflib gets a short read or 0.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<MemSource*>(gif->UserData);
    if (n <= 0) return 0;
    std::size_t k = std::min(static_cast<std::size_t>(n), src->data.size() - src->pos);
    if (k == 0) return 0;
    std::memcpy(out, src->data.data() + src->pos, k);
    src->pos += k;
    return static_cast<int>(k);
}

// Turns a giflib error code into a PictureError, with fallback text when the library has no string
// for the code.
[[noreturn]] void Fail(int code) {
    const char* s = GifErrorString(code);
    throw PictureError(std::string("GIF: ") + (s ? s : "damaged file"));
}

// Walks the file's records in order, drawing each image onto one screen bitmap and storing a copy
// of the screen after each image. With firstOnly it stops after the first image.
GifAnimation Decode(std::span<const std::uint8_t> data, bool firstOnly) {
    MemSource src{data, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&src, ReadFromMemory, &err);
    if (!gif) Fail(err);
    // Closes the giflib handle on every way out of Decode, including the throws from Fail.
    struct Closer {
        GifFileType* g;
        ~Closer() {
            int e = 0;
            DGifCloseFile(g, &e);
        }
    } closer{gif};

    std::vector<Bitmap> frames;
    std::vector<int> delays;
    Bitmap screen;
    bool haveScreen = false;
    // Graphics control for the next image only; it is reset after each image.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    std::vector<GifPixelType> line;
    std::int64_t framePixels = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) Fail(gif->Error);
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) Fail(gif->Error);
            // A graphics control extension is read into gcb only when it has at least 4 data
            // bytes; other extensions are read and dropped.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            // Every remaining sub-block must be consumed before the next record can be read.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) Fail(gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) Fail(gif->Error);
        const GifImageDesc& d = gif->Image;
        // Negative positions and empty frames are refused before the size check.
        if (d.Left < 0 || d.Top < 0 || d.Width <= 0 || d.Height <= 0) throw PictureError("GIF: bad frame size");
        CheckPictureSize(d.Width, d.Height);
        // The screen is set up once, at the first image, and its size is checked like a picture's
        // before it is allocated.
        if (!haveScreen) {
            std::int64_t sw = gif->SWidth, sh = gif->SHeight;
            // A screen of 0 (some writers leave it) takes the first frame's extent.
            if (sw <= 0 || sh <= 0) {
                // 64-bit sums, so that Left plus Width cannot overflow; Left 100 with Width 50
                // gives a screen 150 wide.
                sw = static_cast<std::int64_t>(d.Left) + d.Width;
                sh = static_cast<std::int64_t>(d.Top) + d.Height;
            }
            CheckPictureSize(sw, sh);
            screen.reset(static_cast<int>(sw), static_cast<int>(sh));
            screen.setFormat(PixelFormat::Bit8);
            haveScreen = true;
        }
        // A frame's own colour table takes precedence over the global one.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || !map->Colors || map->ColorCount <= 0) throw PictureError("GIF: no colour table");

        // Rows come in interlaced order when the frame says so.
        std::vector<int> order;
        if (d.Interlace) {
            // Interlaced rows arrive in four passes; a frame 5 rows high comes in the order 0, 4,
            // 2, 1, 3.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = start[pass]; y < d.Height; y += step[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < d.Height; ++y) order.push_back(y);
        }
        Bitmap previous;
        // Copied before drawing so that this frame can be undone once it has been stored.
        if (gcb.DisposalMode == DISPOSE_PREVIOUS) previous = screen;
        line.resize(static_cast<std::size_t>(d.Width));
        for (int fy : order) {
            // Every row is read, even one that falls off the screen, because giflib hands out the
            // data in sequence.
            if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) Fail(gif->Error);
            std::int64_t y = static_cast<std::int64_t>(d.Top) + fy;
            // Parts of a frame past the screen's bottom or right edge are dropped.
            if (y >= screen.height()) continue;
            std::uint8_t* row = screen.row(static_cast<int>(y));
            for (int fx = 0; fx < d.Width; ++fx) {
                std::int64_t x = static_cast<std::int64_t>(d.Left) + fx;
                if (x >= screen.width()) break;
                int idx = line[static_cast<std::size_t>(fx)];
                // A transparent pixel leaves what earlier frames put on the screen.
                if (idx == gcb.TransparentColor) continue;
                std::uint8_t* p = row + 3 * x;
                // An index past the end of the colour table paints black.
                if (idx < map->ColorCount) {
                    p[0] = map->Colors[idx].Blue;
                    p[1] = map->Colors[idx].Green;
                    p[2] = map->Colors[idx].Red;
                } else {
                    p[0] = p[1] = p[2] = 0;
                }
            }
        }
        // The frame list as a whole is held to the same pixel limit as one picture.
        framePixels += static_cast<std::int64_t>(screen.width()) * screen.height();
        // Each stored frame is a whole screen, so ten frames of a 1000 x 1000 screen count 10
        // million pixels.
        if (framePixels > kMaxPicturePixels) throw PictureError("GIF: frames larger than 100 million pixels in all");
        frames.push_back(screen);
        // A file value of 5 becomes a delay of 50.
        delays.push_back(gcb.DelayTime * 10);  // hundredths of a second in the file
        // With firstOnly there is no later frame, so no disposal is done.
        if (firstOnly) break;
        // Background disposal fills the frame's rectangle, clipped to the screen, with white
        // before the next image is drawn.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = d.Top;
                 y < std::min<std::int64_t>(screen.height(), static_cast<std::int64_t>(d.Top) + d.Height); ++y)
                for (int x = d.Left;
                     x < std::min<std::int64_t>(screen.width(), static_cast<std::int64_t>(d.Left) + d.Width); ++x)
                    std::memset(screen.row(y) + 3 * static_cast<std::size_t>(x), 0xFF, 3);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            // Puts back the screen as it was before this frame.
            screen = previous;
        }
        gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    // A file without any image record is an error, even if it ends properly.
    if (frames.empty()) throw PictureError("GIF: no frame");
    return GifAnimation{std::move(frames), std::move(delays)};
}

}  // namespace

// Decodes only as far as the first image and returns the screen composed from it.
Bitmap DecodeGif(std::span<const std::uint8_t> data) { return std::move(Decode(data, true).frames.front()); }

std::vector<Bitmap> DecodeGifFrames(std::span<const std::uint8_t> data) { return Decode(data, false).frames; }

std::vector<Bitmap> LoadGifFrames(const std::string& path) { return DecodeGifFrames(ReadPictureFile(path)); }

GifAnimation DecodeGifAnimation(std::span<const std::uint8_t> data) { return Decode(data, false); }

GifAnimation LoadGifAnimation(const std::string& path) { return DecodeGifAnimation(ReadPictureFile(path)); }

}  // namespace orvo::graphics
