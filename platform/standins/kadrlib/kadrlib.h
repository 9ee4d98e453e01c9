// The frame library (stand-in of the desktop suite's outside library): turns
// a frame bitmap into a raw frame file and that into a handheld frame
// database, and a frame database back into a bitmap. The frame-picture
// converter and the album program link this one library.
//
// Frame sizes: 320 x 240, 160 x 200, 160 x 160 and 80 x 60 pixels.
//
// Bitmaps read: Windows bitmap files with an info header of 40, 52, 56, 108
// or 124 bytes, uncompressed or with bit fields, top-down or bottom-up, of a
// frame size, with 24 bits a pixel or 16 bits (5-5-5 without bit fields;
// with bit fields the masks of 5-6-5 (F800 07E0 001F) or 5-5-5 (7C00 03E0
// 001F); an alpha mask is ignored). Pixels become RGB 5-6-5: each channel of
// the 24-bit value (a 16-bit pixel widened by repeating its high bits)
// keeps its top 5, 6 and 5 bits, so a 5-6-5 source keeps every bit.
//
// Raw frame file: width x height pixels, rows from the top, each pixel a
// big-endian 16-bit RGB 5-6-5 value, nothing else. The value passed from
// GetRecordDataFromBmpFile to ConvertDatToPdb is width << 16 | height.
//
// Frame database: a handheld database file (platform/base/pdb) with
//   name     the title, Windows-1252, at most 31 bytes, never half a
//            character;
//   type     "Fram", creator "BXAB"; times seconds since 1970 (UTC), all
//            three the same; attributes, version and seed 0; no
//            application-info or sort-info block;
//   record 0 the header chunk, 12 bytes:
//            "FHDR", u16 width, u16 height, u16 pixel format (1: RGB 5-6-5
//            big-endian), u16 rows per chunk;
//   record 1 .. n  the pixel chunks, in order, 8 + rows x width x 2 bytes:
//            "FPIX", u16 first row, u16 row count, the rows top-down.
//   Rows per chunk is the most rows whose chunk stays within 61440 bytes
//   (95 for a width of 320); every chunk but the last carries that many, the
//   last the rest; record i has unique id i and attributes 0.
//
// Bitmaps written: 24 bits a pixel, a 40-byte info header, rows bottom-up
// padded to 4 bytes, no palette, 72 dpi; each 5-6-5 channel widened to 8 bits
// by repeating its high bits (31 gives 255). Every file is written through a
// temporary file beside it and renamed into place when complete, so a
// failure leaves an existing file as it was.
//
// Paths are native (UTF-8) paths; "\" is taken as a separator. Results are
// the codes below; nothing throws. A process-wide call log and fault
// injection serve tests. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"

namespace orvo::kadrlib {

// Result codes (0 success). The positive ones come from the bitmap and raw
// side, the negative ones from ConvertPdbToBmp.
enum KadrlibResult : int {
    kOk = 0,
    kOpenFileError = 1,       // bitmap or raw file not readable
    kCreateFileError = 2,     // raw file or database not written
    kFileFormatError = 3,     // not a bitmap, damaged header, pixels cut short; raw size wrong
    kColorDepthError = 4,     // bit count other than 16 or 24, or other masks
    kCompressionError = 5,    // compression other than none or bit fields
    kTooLargeError = 6,       // wider than 320 or higher than 240
    kFrameSizeError = 7,      // not a frame size
    kPdbUnreadable = -1,      // database missing or unreadable
    kPdbPixelFormat = -4,     // pixel format or size not the library's
    kPdbNotFrame = -9,        // creator or type not a frame database's
    kPdbChunkError = -10,     // a chunk id wrong, a chunk missing, cut short or of the wrong length
    kBitmapNotWritten = -11,  // the bitmap could not be written
};

inline constexpr const char* kFrameCreator = "BXAB";
inline constexpr const char* kFrameType = "Fram";
inline constexpr std::uint16_t kPixelFormat565 = 1;
inline constexpr std::size_t kMaxChunkBytes = 61440;
inline constexpr int kMaxFrameWidth = 320;
inline constexpr int kMaxFrameHeight = 240;

bool IsFrameSize(int width, int height);

// Reads the bitmap and writes its frame pixels to the raw file; `value` gets
// width << 16 | height. 0, or 1, 2, 3, 4, 5, 6, 7 (see KadrlibResult; the
// compression is checked before the bit count, the sizes after both).
[[nodiscard]] int GetRecordDataFromBmpFile(const std::string& bitmap, const std::string& rawFile, int& value);
// Writes the frame database of a raw file, named `title` (a Windows-1252
// text). 0, or 7 (the value is no frame size), 1, 3 (the raw file is not
// width x height x 2 bytes), 2.
[[nodiscard]] int ConvertDatToPdb(const std::string& rawFile, const std::string& database, const std::string& title,
                                  int value);
// Writes the bitmap of a frame database. 0, or -1, -9, -10, -4, -11.
[[nodiscard]] int ConvertPdbToBmp(const char* database, const char* bitmap);

// ---- the formats in memory (the functions above, tests and fuzzing) ----------
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;  // RGB 5-6-5, rows from the top
};

// A bitmap file's frame pixels: 0, or 3, 4, 5, 6, 7.
[[nodiscard]] int DecodeFrameBitmap(bytes::ConstSpan file, FrameImage* out);
// The bitmap file of a frame image (any size).
bytes::Bytes EncodeFrameBitmap(const FrameImage& image);
// The raw frame file of an image, and an image from raw bytes (0, 3 or 7).
bytes::Bytes EncodeRaw(const FrameImage& image);
[[nodiscard]] int DecodeRaw(bytes::ConstSpan raw, int value, FrameImage* out);
// The frame database of an image (a frame size) with its name and time.
bytes::Bytes EncodeFrameDatabase(const FrameImage& image, const std::string& title, std::uint32_t time);
// A frame database's image: 0, or -9, -10, -4.
[[nodiscard]] int DecodeFrameDatabase(bytes::ConstSpan file, FrameImage* out);
// Rows the chunks of a frame of this width carry.
int RowsPerChunk(int width);

// ---- for tests ----------------------------------------------------------------
// One line per call: "GetRecordDataFromBmpFile <bitmap> <raw>",
// "ConvertDatToPdb <raw> <database> <title> <value>",
// "ConvertPdbToBmp <database> <bitmap>".
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The call after `skip` more calls does nothing and gives `code`.
void FailNextCallForTesting(int code, int skip = 0);

}  // namespace orvo::kadrlib
