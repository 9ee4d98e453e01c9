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

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/picture.h"

namespace orvo::graphics {

// What the header of a JPEG says, read without decoding anything.
struct JpegInfo {
    int width = 0, height = 0;
    bool progressive = false;  // several scans: the library holds every coefficient
};
// PictureError when the header is damaged.
JpegInfo ReadJpegInfo(std::span<const std::uint8_t> data);

// The smallest n (1 to 8) for which the library's n/8 scaling of a w x h
// picture still gives at least minWidth x minHeight (a side scales to the
// whole number at or above w * n / 8).
int JpegScaleFor(int w, int h, int minWidth, int minHeight);

// True when the data holds a whole JPEG stream: every marker segment and
// every scan complete, up to the end-of-image marker (bytes after it are
// ignored). A file cut short fails, wherever it was cut.
bool JpegDataComplete(std::span<const std::uint8_t> data);

struct JpegReadOptions {
    // Decode at scaleEighths / 8 of the picture's size (the library's DCT
    // scaling, 1 to 8): each output pixel comes from the coefficients of its
    // block, not from a full-size decode.
    int scaleEighths = 8;
    // A file cut short (JpegDataComplete false, or the library running out
    // of data) raises PictureError instead of having its missing part filled.
    bool wholeFile = false;
    // Ceiling in bytes for the library's work memory: above all the
    // coefficients a picture in several scans (a progressive one) is held
    // in until its last scan. Decoded reduced, only what the reduced inverse
    // DCT reads is kept in full, so the need shrinks with the scale (about
    // 10 bytes a block at 1/8 instead of 128). A picture that needs more is
    // refused with PictureError.
    long maxWorkMemory = 1L << 30;
};

// Reads a JPEG row by row from the top, in blue-green-red order; rows that
// are not wanted can be skipped without their colour work, and whole groups
// of rows without any but the entropy decoding (when no sampling factor
// exceeds 2; rarer layouts decode the rows they drop).
class JpegReader {
public:
    // Reads the header and starts the decoding; PictureError when it is
    // damaged or what it decodes to (the size after scaling) is too large.
    explicit JpegReader(std::span<const std::uint8_t> data, const JpegReadOptions& options = {});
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
