// JPEG through libjpeg (the IJG 6b interface of libjpeg-turbo). Decoding
// gives 24-bit pixels exactly as the library's default decompression gives
// them (accurate integer inverse DCT, fancy upsampling), so they equal what
// `djpeg` writes for the same file. The library's fatal errors raise
// PictureError instead of ending the process; its warnings (such as a
// truncated file, whose missing part it fills) are not errors.
//
// Encoding by default is the library's own defaults at quality 90: baseline,
// standard Huffman tables, 2x2 chroma subsampling.
//
// JpegReader is a plain value for one thread; the free functions keep no
// state.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"

namespace orvo::graphics {

// Reads a JPEG row by row from the top, in blue-green-red order; rows that
// are not wanted can be skipped without their colour work, and whole groups
// of rows without any but the entropy decoding (when no sampling factor
// exceeds 2; rarer layouts decode the rows they drop).
class JpegReader {
public:
    // Reads the header; PictureError when it is damaged or too large.
    explicit JpegReader(std::span<const std::uint8_t> data);
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    int width() const;
    int height() const;
    bool grayscale() const;
    int nextRow() const;  // index of the row the next ReadRow gives
    // Fills width() * 3 bytes.
    void ReadRow(std::uint8_t* bgr);
    // Skips n rows (no further than the last row).
    void SkipRows(int n);

    // Every row from the next one on (normally all of them): the picture.
    Bitmap ReadAll();
    // What ReadAll followed by Canvas::StretchDraw onto a width x height
    // bitmap gives, reading only the rows the stretch samples (the reader
    // must be at its first row).
    Bitmap ReadStretched(int width, int height);

private:
    struct State;
    std::unique_ptr<State> s_;
};

Bitmap DecodeJpeg(std::span<const std::uint8_t> data);

// The same pixels as DecodeJpeg followed by Canvas::StretchDraw onto a
// width x height bitmap, decoding only the rows the stretch samples.
Bitmap DecodeJpegStretched(std::span<const std::uint8_t> data, int width, int height);

struct JpegEncodeOptions {
    int quality = 90;
    // Sampling factors of the brightness component (chroma stays 1x1):
    // 2x2 is 4:2:0, 2x1 is 4:2:2, 1x1 is 4:4:4.
    int lumaH = 2, lumaV = 2;
    bool progressive = false;
    bool grayscale = false;
};

std::vector<std::uint8_t> EncodeJpeg(const Bitmap& bitmap, const JpegEncodeOptions& options = {});
// Saves baseline at quality 90; the file is replaced only when complete.
// PictureError when it cannot be written.
void SaveJpeg(const Bitmap& bitmap, const std::string& path);

}  // namespace orvo::graphics
