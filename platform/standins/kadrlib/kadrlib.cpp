/*
 * Converts frame images between three forms: BMP files, raw files of big-endian 5-6-5 pixels, and
 * PDB databases split into row chunks. GetRecordDataFromBmpFile turns a bitmap into a raw file and
 * returns its size packed into an int; ConvertDatToPdb needs that packed value to turn the raw
 * file into a database; ConvertPdbToBmp turns a database back into a bitmap. Every conversion
 * accepts only the fixed frame sizes in kFrameSizes, and each error has its own result code.
 * gCalls logs each call and can return an injected code in its place.
 */
#include "platform/standins/kadrlib/kadrlib.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/pdb/pdb.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"

namespace orvo::kadrlib {
namespace {

// An armed code is returned by the next matching call instead of doing the work.
standin::CallLog<int> gCalls;

constexpr std::uint32_t kBiRgb = 0, kBiBitFields = 3;
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kChunkHeadSize = 8;
// A four-character tag plus four 16-bit fields: width, height, pixel format and rows per chunk.
constexpr std::size_t kFrameHeaderChunkSize = 12;

struct FrameSize {
    int width, height;
};
// The only accepted sizes, matched on width and height together.
constexpr FrameSize kFrameSizes[] = {{320, 240}, {160, 200}, {160, 160}, {80, 60}};

// The sizes of the standard BMP info header versions; any other size is reported as a format
// error.
bool KnownInfoHeader(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The header facts the result codes depend on, read before any decoding.
struct BmpFacts {
    std::uint32_t pixelOffset = 0, headerSize = 0, compression = 0;
    std::int64_t width = 0, height = 0;
    std::uint16_t planes = 0, bits = 0;
    std::array<std::uint32_t, 3> masks{0, 0, 0};
    std::size_t headerEnd = 0;  // where the pixels may start at the earliest
};

// Accepts only the 5-6-5 and 5-5-5 bit-field layouts.
bool MasksKnown(const std::array<std::uint32_t, 3>& m) {
    return m == std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F} ||
           m == std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F};
}

// Reads the headers in the order the codes are decided: a damaged header
// first (3), then the compression (5), the bit count and masks (4), the size
// (6, 7), then whether the pixels are all there (3).
int CheckBitmap(bytes::ConstSpan f, BmpFacts* b) {
    using namespace orvo::bytes;
    // At least the file header plus the 4-byte info header size, starting with "BM".
    if (f.size() < kFileHeaderSize + 4 || f[0] != 'B' || f[1] != 'M') return kFileFormatError;
    b->pixelOffset = GetLE32(f, 10);
    b->headerSize = GetLE32(f, 14);
    // The whole info header must be present before any of its fields are read.
    if (!KnownInfoHeader(b->headerSize) || f.size() < kFileHeaderSize + b->headerSize) return kFileFormatError;
    b->width = static_cast<std::int32_t>(GetLE32(f, 18));
    b->height = static_cast<std::int32_t>(GetLE32(f, 22));
    b->planes = GetLE16(f, 26);
    b->bits = GetLE16(f, 28);
    b->compression = GetLE32(f, 30);
    // A negative height marks a top-down bitmap and is allowed; zero is not.
    if (b->planes != 1 || b->width <= 0 || b->height == 0) return kFileFormatError;
    if (b->compression != kBiRgb && b->compression != kBiBitFields) return kCompressionError;
    if (b->bits != 16 && b->bits != 24) return kColorDepthError;
    b->headerEnd = kFileHeaderSize + b->headerSize;
    if (b->compression == kBiBitFields) {
        if (b->bits != 16) return kColorDepthError;
        // Masks start at 54 either way. With a 40-byte header they follow it, so headerEnd moves
        // from 54 to 66 and pixels cannot overlap them; with a 108-byte header they lie inside it
        // and headerEnd stays at 122.
        std::size_t at = b->headerSize >= 52 ? kFileHeaderSize + 40 : b->headerEnd;
        if (b->headerSize == 40) b->headerEnd += 12;
        if (f.size() < at + 12) return kFileFormatError;
        b->masks = {GetLE32(f, at), GetLE32(f, at + 4), GetLE32(f, at + 8)};
        if (!MasksKnown(b->masks)) return kColorDepthError;
    }
    const std::int64_t height = b->height < 0 ? -b->height : b->height;
    if (b->width > kMaxFrameWidth || height > kMaxFrameHeight) return kTooLargeError;
    // Checked after the size limits, so an oversized frame gets kTooLargeError rather than
    // kFrameSizeError.
    if (!IsFrameSize(static_cast<int>(b->width), static_cast<int>(height))) return kFrameSizeError;
    // Rows are padded to 4 bytes. For example, 160 pixels at 16 bits gives (2560+31)/32*4 = 320
    // bytes, and 80 pixels at 24 bits gives 240 bytes.
    const std::size_t stride = (static_cast<std::size_t>(b->width) * b->bits + 31) / 32 * 4;
    // The offset is compared with the file size before the subtraction, so the subtraction cannot
    // wrap.
    if (b->pixelOffset < b->headerEnd || b->pixelOffset > f.size() ||
        f.size() - b->pixelOffset < stride * static_cast<std::size_t>(height))
        return kFileFormatError;
    return kOk;
}

// Keeps the top 5, 6 and 5 bits; for example, (255,255,255) gives 0xFFFF.
std::uint16_t To565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// A channel of `bits` bits widened to 8 by repeating its high bits.
std::uint8_t Widen(unsigned v, int bits) { return static_cast<std::uint8_t>(v << (8 - bits) | v >> (2 * bits - 8)); }

std::string Native(const std::string& path) { return text::ToNative(path); }

bool ReadFile(const std::string& path, bytes::Bytes* out) { return files::ReadWholeFile(Native(path), out); }
bool WriteFile(const std::string& path, const bytes::Bytes& data) { return files::WriteWholeFile(Native(path), data); }

}  // namespace

bool IsFrameSize(int width, int height) {
    return std::any_of(std::begin(kFrameSizes), std::end(kFrameSizes),
                       [&](const FrameSize& s) { return s.width == width && s.height == height; });
}

// How many rows of width*2 bytes fit in a chunk after its 8-byte head; for example, width 320
// needs 640 bytes per row. Zero for a width of zero or less.
int RowsPerChunk(int width) {
    if (width <= 0) return 0;
    return static_cast<int>((kMaxChunkBytes - kChunkHeadSize) / (static_cast<std::size_t>(width) * 2));
}

// ---- bitmaps --------------------------------------------------------------------

int DecodeFrameBitmap(bytes::ConstSpan file, FrameImage* out) {
    BmpFacts facts;
    // The header check runs first so each failure gets its specific code; DecodeBmp failing
    // afterwards only ever yields kFileFormatError.
    if (int r = CheckBitmap(file, &facts); r != kOk) return r;
    graphics::Bitmap bmp;
    try {
        bmp = graphics::DecodeBmp(file);
    } catch (const graphics::PictureError&) {
        return kFileFormatError;
    }
    FrameImage img;
    img.width = bmp.width();
    img.height = bmp.height();
    img.pixels.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
    for (int y = 0; y < img.height; ++y) {
        const std::uint8_t* p = bmp.row(y);
        // Each row has three bytes per pixel, and p[2] is passed as red, so the bytes run blue,
        // green, red.
        for (int x = 0; x < img.width; ++x, p += 3)
            img.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                       static_cast<std::size_t>(x)] = To565(p[2], p[1], p[0]);
    }
    *out = std::move(img);
    return kOk;
}

bytes::Bytes EncodeFrameBitmap(const FrameImage& image) {
    graphics::Bitmap bmp(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* p = bmp.row(y);
        for (int x = 0; x < image.width; ++x, p += 3) {
            const std::uint16_t v = image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                                 static_cast<std::size_t>(x)];
            // Widen repeats the top bits: the 5-bit value 31 gives 248|7 = 255, and the 6-bit
            // value 63 gives 252|3 = 255, so white round-trips exactly.
            p[0] = Widen(v & 0x1F, 5);
            p[1] = Widen((v >> 5) & 0x3F, 6);
            p[2] = Widen(v >> 11, 5);
        }
    }
    return graphics::EncodeBmp(bmp);
}

// ---- raw frame files -------------------------------------------------------------

bytes::Bytes EncodeRaw(const FrameImage& image) {
    bytes::Writer w(image.pixels.size() * 2);
    // The raw file holds only the pixels, row by row; its size comes back through the packed
    // value.
    for (std::uint16_t v : image.pixels) w.BE16(v);
    return w.take();
}

int DecodeRaw(bytes::ConstSpan raw, int value, FrameImage* out) {
    // The width is in the high 16 bits and the height in the low 16; for example, 320<<16|240 =
    // 20971760 unpacks to 320 by 240.
    const int width = static_cast<int>(static_cast<std::uint32_t>(value) >> 16);
    const int height = value & 0xFFFF;
    if (!IsFrameSize(width, height)) return kFrameSizeError;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The byte count must match exactly: n pixels at 2 bytes each.
    if (raw.size() != n * 2) return kFileFormatError;
    FrameImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(n);
    for (std::size_t i = 0; i < n; ++i) img.pixels[i] = bytes::GetBE16(raw, 2 * i);
    *out = std::move(img);
    return kOk;
}

// ---- frame databases --------------------------------------------------------------

bytes::Bytes EncodeFrameDatabase(const FrameImage& image, const std::string& title, std::uint32_t time) {
    pdb::PdbBuilder b;
    pdb::PdbHeader& h = b.header();
    h.name = text::CutBytes(title, pdb::kPdbNameSize - 1);
    h.created = h.modified = h.backedUp = time;
    h.type = bytes::FourCC(kFrameType);
    h.creator = bytes::FourCC(kFrameCreator);
    // Capped at the height, so a small frame fits in a single chunk.
    const int rows = std::min(RowsPerChunk(image.width), image.height);
    bytes::Writer head(kFrameHeaderChunkSize);
    head.BE32(bytes::FourCC("FHDR"));
    head.BE16(static_cast<std::uint16_t>(image.width));
    head.BE16(static_cast<std::uint16_t>(image.height));
    head.BE16(kPixelFormat565);
    head.BE16(static_cast<std::uint16_t>(rows));
    b.AddRecord(head.take(), 0, 0);
    std::uint32_t id = 1;
    // Each chunk names its first row and row count. For example, a height of 200 with 64 rows per
    // chunk gives chunks at 0, 64 and 128, and a last one of 8 rows at 192.
    for (int first = 0; first < image.height; first += rows) {
        const int count = std::min(rows, image.height - first);
        const std::size_t from = static_cast<std::size_t>(first) * static_cast<std::size_t>(image.width);
        const std::size_t n = static_cast<std::size_t>(count) * static_cast<std::size_t>(image.width);
        bytes::Writer chunk(kChunkHeadSize + n * 2);
        chunk.BE32(bytes::FourCC("FPIX"));
        chunk.BE16(static_cast<std::uint16_t>(first));
        chunk.BE16(static_cast<std::uint16_t>(count));
        for (std::size_t i = from; i < from + n; ++i) chunk.BE16(image.pixels[i]);
        // Record 0 is the header; pixel chunks get ids 1, 2 and so on.
        b.AddRecord(chunk.take(), 0, id++);
    }
    return b.Build();
}

int DecodeFrameDatabase(bytes::ConstSpan file, FrameImage* out) {
    if (file.size() < pdb::kPdbHeaderSize) return kPdbChunkError;
    // Type and creator are read at fixed offsets before parsing, so another kind of database gets
    // kPdbNotFrame rather than a chunk error.
    if (bytes::GetBE32(file, pdb::kPdbTypeOffset) != bytes::FourCC(kFrameType) ||
        bytes::GetBE32(file, pdb::kPdbCreatorOffset) != bytes::FourCC(kFrameCreator))
        return kPdbNotFrame;
    pdb::PdbHeader header;
    std::vector<pdb::PdbRecord> records;
    if (pdb::ParsePdb(file, &header, &records) != pdb::PdbParse::kOk || records.empty()) return kPdbChunkError;
    const bytes::ConstSpan head = records[0].data;
    if (head.size() != kFrameHeaderChunkSize || bytes::GetBE32(head, 0) != bytes::FourCC("FHDR")) return kPdbChunkError;
    const int width = bytes::GetBE16(head, 4);
    const int height = bytes::GetBE16(head, 6);
    const int format = bytes::GetBE16(head, 8);
    const int rows = bytes::GetBE16(head, 10);
    if (format != kPixelFormat565 || !IsFrameSize(width, height)) return kPdbPixelFormat;
    // A row count over the chunk limit could not come from EncodeFrameDatabase; zero would make
    // the chunk count below divide by zero.
    if (rows == 0 || rows > RowsPerChunk(width)) return kPdbChunkError;
    // Rounded up: a height of 200 with 64 rows gives 4 chunks, so there must be exactly 5 records.
    const std::size_t chunks =
        (static_cast<std::size_t>(height) + static_cast<std::size_t>(rows) - 1) / static_cast<std::size_t>(rows);
    if (records.size() != chunks + 1) return kPdbChunkError;
    FrameImage img;
    img.width = width;
    img.height = height;
    img.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t c = 0; c < chunks; ++c) {
        const bytes::ConstSpan chunk = records[c + 1].data;
        const int first = static_cast<int>(c) * rows;
        const int count = std::min(rows, height - first);
        const std::size_t n = static_cast<std::size_t>(count) * static_cast<std::size_t>(width);
        // Each chunk's size, tag, first row and row count must match what EncodeFrameDatabase
        // writes for that position.
        if (chunk.size() != kChunkHeadSize + n * 2 || bytes::GetBE32(chunk, 0) != bytes::FourCC("FPIX") ||
            bytes::GetBE16(chunk, 4) != first || bytes::GetBE16(chunk, 6) != count)
            return kPdbChunkError;
        for (std::size_t i = 0; i < n; ++i) img.pixels.push_back(bytes::GetBE16(chunk, kChunkHeadSize + 2 * i));
    }
    *out = std::move(img);
    return kOk;
}

// ---- the library's calls -----------------------------------------------------------

int GetRecordDataFromBmpFile(const std::string& bitmap, const std::string& rawFile, int& value) {
    // The call is logged with its arguments before any file is touched.
    if (auto f = gCalls.Enter("GetRecordDataFromBmpFile " + bitmap + " " + rawFile)) return *f;
    bytes::Bytes file;
    if (!ReadFile(bitmap, &file)) return kOpenFileError;
    FrameImage image;
    if (int r = DecodeFrameBitmap(file, &image); r != kOk) return r;
    if (!WriteFile(rawFile, EncodeRaw(image))) return kCreateFileError;
    // Packs the size as DecodeRaw and ConvertDatToPdb unpack it.
    value = image.width << 16 | image.height;
    return kOk;
}

int ConvertDatToPdb(const std::string& rawFile, const std::string& database, const std::string& title, int value) {
    if (auto f =
            gCalls.Enter("ConvertDatToPdb " + rawFile + " " + database + " " + title + " " + std::to_string(value)))
        return *f;
    const int width = static_cast<int>(static_cast<std::uint32_t>(value) >> 16);
    // The packed size is checked before the raw file is read, so a bad value wins over a missing
    // file.
    if (!IsFrameSize(width, value & 0xFFFF)) return kFrameSizeError;
    bytes::Bytes raw;
    if (!ReadFile(rawFile, &raw)) return kOpenFileError;
    FrameImage image;
    if (int r = DecodeRaw(raw, value, &image); r != kOk) return r;
    // The same time is stored as the database's created, modified and backed-up times.
    const auto now = static_cast<std::uint32_t>(clock::UtcNow());
    if (!WriteFile(database, EncodeFrameDatabase(image, title, now))) return kCreateFileError;
    return kOk;
}

int ConvertPdbToBmp(const char* database, const char* bitmap) {
    // Null paths become empty strings so they can be logged; an empty database path is reported as
    // unreadable.
    const std::string db = database ? database : "";
    const std::string bmp = bitmap ? bitmap : "";
    if (auto f = gCalls.Enter("ConvertPdbToBmp " + db + " " + bmp)) return *f;
    bytes::Bytes file;
    if (db.empty() || !ReadFile(db, &file)) return kPdbUnreadable;
    FrameImage image;
    if (int r = DecodeFrameDatabase(file, &image); r != kOk) return r;
    // An empty bitmap path is only rejected after the database has been decoded.
    if (bmp.empty() || !WriteFile(bmp, EncodeFrameBitmap(image))) return kBitmapNotWritten;
    return kOk;
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }

void ClearCallLogForTesting() { gCalls.Clear(); }

// skip counts further calls before the code is returned.
void FailNextCallForTesting(int code, int skip) { gCalls.FailNext(code, skip); }

}  // namespace orvo::kadrlib
