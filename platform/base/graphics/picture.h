// Picture files into bitmaps (and bitmaps into 24-bit BMP files). The decoder is chosen by the extension of the
// file's name part, without regard to case: "jpg"/"jpeg" (libjpeg), "gif"
// (giflib: the first frame, or every frame as composed on the screen), "bmp"
// (our own reader: 1/4/8/16/24/32 bits, RLE4/RLE8, bit fields, top-down),
// "png" (libpng), "ico" (icons: the largest image, transparent parts white).
// Metafiles ("emf", "wmf") cannot be drawn here and raise,
// like any other extension.
//
// Every decoder checks each size, count and offset it reads, refuses
// pictures above kMaxPicturePixels, and raises PictureError for anything it
// cannot read; no file content can make it read out of bounds. Results are
// 24-bit bitmaps whose format tag tells the file's own pixel format.
// The functions keep no state and may run on several threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/graphics/bitmap.h"

namespace orvo::graphics {

class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::int64_t kMaxPicturePixels = 100'000'000;

enum class PictureKind { Unknown, Jpeg, Gif, Bmp, Png, Icon, Metafile };

// The decoder for a file name (by the extension of its name part).
PictureKind KindOfFile(const std::string& path);

// Raises PictureError unless 0 <= width, height and width * height is at
// most kMaxPicturePixels.
void CheckPictureSize(std::int64_t width, std::int64_t height);

// Reads the file (sharing it for reading) and decodes it by its extension.
Bitmap LoadPicture(const std::string& path);
// Reads a whole picture file; PictureError when it cannot be read.
std::vector<std::uint8_t> ReadPictureFile(const std::string& path);
Bitmap DecodePicture(PictureKind kind, std::span<const std::uint8_t> data);

Bitmap DecodeBmp(std::span<const std::uint8_t> data);
// A bitmap file of 24 bits a pixel: the 40-byte info header, rows bottom-up
// padded to 4 bytes, no palette, 72 dpi.
std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap);
Bitmap DecodePng(std::span<const std::uint8_t> data);
Bitmap DecodeIco(std::span<const std::uint8_t> data);
// The first frame on the GIF's logical screen (white where it leaves holes).
Bitmap DecodeGif(std::span<const std::uint8_t> data);
// Every frame as shown: each drawn over the previous ones (transparent pixels
// keep what was there) after the previous frame's disposal. The frames
// together are held to kMaxPicturePixels.
std::vector<Bitmap> DecodeGifFrames(std::span<const std::uint8_t> data);
std::vector<Bitmap> LoadGifFrames(const std::string& path);

// An animated GIF as a player shows it: the frames as DecodeGifFrames gives
// them and, for each, the delay before the next one in milliseconds as the
// file states it (0 when it states none).
struct GifAnimation {
    std::vector<Bitmap> frames;
    std::vector<int> delays;
};
GifAnimation DecodeGifAnimation(std::span<const std::uint8_t> data);
GifAnimation LoadGifAnimation(const std::string& path);

}  // namespace orvo::graphics
