/*
 * Maps a file name to a picture kind by its lower-cased extension, reads the whole file, and hands
 * the bytes to the decoder for that kind. LoadPicture runs these steps in order. Unknown and
 * metafile extensions are refused from the name alone, so no file is opened for them. A file that
 * cannot be read raises PictureError naming the path and the system's error text.
 */
#include "platform/base/graphics/picture.h"

#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/text/text.h"

namespace orvo::graphics {

PictureKind KindOfFile(const std::string& path) {
    // The comparisons below show that ExtensionOf keeps the dot. Lower gives "A.JPEG" and "a.jpeg"
    // the same kind.
    std::string ext = text::Lower(text::ExtensionOf(path));
    if (ext == ".jpg" || ext == ".jpeg") return PictureKind::Jpeg;
    if (ext == ".gif") return PictureKind::Gif;
    if (ext == ".bmp") return PictureKind::Bmp;
    if (ext == ".png") return PictureKind::Png;
    if (ext == ".ico") return PictureKind::Icon;
    if (ext == ".emf" || ext == ".wmf") return PictureKind::Metafile;
    return PictureKind::Unknown;
}

void CheckPictureSize(std::int64_t width, std::int64_t height) {
    if (width < 0 || height < 0) throw PictureError("Picture size is negative");
    // Both sides are tested before the product, and || stops at the first true test. So width *
    // height is only computed when both sides are at most 100 million, where it fits in 64 bits.
    // For example, 12000 x 9000 passes both side tests and fails on the product of 108 million.
    if (width > kMaxPicturePixels || height > kMaxPicturePixels || width * height > kMaxPicturePixels)
        throw PictureError("Picture is larger than 100 million pixels");
}

std::vector<std::uint8_t> ReadPictureFile(const std::string& path) {
    std::vector<std::uint8_t> data;
    if (!files::ReadWholeFile(path, &data))
        throw PictureError("Cannot read " + path + ": " + files::ErrorText(files::GetLastError()));
    return data;
}

Bitmap DecodePicture(PictureKind kind, std::span<const std::uint8_t> data) {
    switch (kind) {
        case PictureKind::Jpeg: return DecodeJpeg(data);
        case PictureKind::Gif: return DecodeGif(data);
        case PictureKind::Bmp: return DecodeBmp(data);
        case PictureKind::Png: return DecodePng(data);
        case PictureKind::Icon: return DecodeIco(data);
        case PictureKind::Metafile: throw PictureError("Metafiles cannot be drawn here");
        // Unknown lands here, so a direct call refuses it as LoadPicture does.
        default: throw PictureError("Unknown picture file extension");
    }
}

Bitmap LoadPicture(const std::string& path) {
    PictureKind kind = KindOfFile(path);
    if (kind == PictureKind::Unknown) throw PictureError("Unknown picture file extension: " + text::FileNamePart(path));
    if (kind == PictureKind::Metafile) throw PictureError("Metafiles cannot be drawn here");
    return DecodePicture(kind, ReadPictureFile(path));
}

}  // namespace orvo::graphics
