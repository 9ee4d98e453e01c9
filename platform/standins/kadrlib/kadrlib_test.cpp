/*
 * Drives the frame library end to end and checks each result code. ImageMagick makes plasma
 * bitmaps of each frame size in 5-6-5, 5-5-5 and 24-bit form. Each bitmap goes to a raw file, then
 * to a database, then back to a bitmap, and the result must equal the source cut to 5-6-5.
 * ReadLayout reads the database with its own shifts, so a wrong layout cannot hide behind a
 * matching encoder and decoder. Crafted bitmaps and databases give each code, and file fault
 * injection shows that a failed write leaves the old file. Each test gets a fresh scratch folder
 * and fault scope from the fixture.
 */
#include "platform/standins/kadrlib/kadrlib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::kadrlib {
namespace {

using Bytes = std::vector<std::uint8_t>;
using graphics::testutil::FromPpm;
using graphics::testutil::RunTool;
using graphics::testutil::ToolOutput;
namespace fault = files::fault;

struct Size {
    int w, h;
};
// The four sizes IsFrameSize accepts; the round-trip test visits every one.
constexpr Size kSizes[] = {{320, 240}, {160, 200}, {160, 160}, {80, 60}};

// Reads big-endian through at(), so a cut file throws inside the test instead of reading past the
// buffer.
std::uint32_t Be32(const Bytes& b, std::size_t o) {
    return std::uint32_t{b.at(o)} << 24 | std::uint32_t{b.at(o + 1)} << 16 | std::uint32_t{b.at(o + 2)} << 8 |
           b.at(o + 3);
}
std::uint16_t Be16(const Bytes& b, std::size_t o) { return static_cast<std::uint16_t>(b.at(o) << 8 | b.at(o + 1)); }
// Little-endian writers patch bitmap header fields in place; the buffer must already be long
// enough, or at() throws.
void PutLe32(Bytes& b, std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(o + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutLe16(Bytes& b, std::size_t o, std::uint16_t v) {
    b.at(o) = static_cast<std::uint8_t>(v);
    b.at(o + 1) = static_cast<std::uint8_t>(v >> 8);
}
// Database fields are big-endian, so patches to records and the record count use this writer.
void PutBe16(Bytes& b, std::size_t o, std::uint16_t v) {
    b.at(o) = static_cast<std::uint8_t>(v >> 8);
    b.at(o + 1) = static_cast<std::uint8_t>(v);
}

// A frame database read from the documented layout with plain shifts, not
// with the library's code.
struct Chunk {
    std::string id;
    std::uint16_t first = 0, count = 0;
    // Size of the whole record, 8-byte chunk header included.
    std::size_t size = 0;
};
struct LayoutRead {
    std::string nameField;  // all 32 bytes
    std::string type, creator;
    // Creation, modification and backup times, read from offsets 36, 40 and 44.
    std::uint32_t times[3] = {};
    std::uint16_t width = 0, height = 0, format = 0, rowsPerChunk = 0;
    std::vector<Chunk> chunks;
    std::vector<std::uint16_t> pixels;
};

// Walks the database header and entry list by fixed offsets. Offset 76 holds the record count and
// 78 starts the 8-byte entries. Each record ends where the next begins, and the last ends at the
// file's end. A file under 78 bytes returns an empty result, so later expectations fail instead of
// reading past the end.
LayoutRead ReadLayout(const Bytes& f) {
    LayoutRead r;
    EXPECT_GE(f.size(), 78u);
    if (f.size() < 78) return r;
    r.nameField.assign(f.begin(), f.begin() + 32);
    for (int i = 0; i < 3; ++i) r.times[i] = Be32(f, 36 + 4 * static_cast<std::size_t>(i));
    r.type.assign(f.begin() + 60, f.begin() + 64);
    r.creator.assign(f.begin() + 64, f.begin() + 68);
    EXPECT_EQ(Be32(f, 52), 0u) << "no application-info block";
    const std::size_t n = Be16(f, 76);
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < n; ++i) offsets.push_back(Be32(f, 78 + 8 * i));
    // With four records the first one must start at 78 + 32 = 110.
    EXPECT_EQ(offsets.at(0), 78 + 8 * n) << "no gap behind the entries";
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = offsets[i], to = i + 1 < n ? offsets[i + 1] : f.size();
        const Bytes rec(f.begin() + static_cast<std::ptrdiff_t>(from), f.begin() + static_cast<std::ptrdiff_t>(to));
        EXPECT_LE(rec.size(), 61440u) << "record " << i;
        if (i == 0) {
            EXPECT_EQ(std::string(rec.begin(), rec.begin() + 4), "FHDR");
            EXPECT_EQ(rec.size(), 12u);
            r.width = Be16(rec, 4);
            r.height = Be16(rec, 6);
            r.format = Be16(rec, 8);
            r.rowsPerChunk = Be16(rec, 10);
            continue;
        }
        Chunk c{std::string(rec.begin(), rec.begin() + 4), Be16(rec, 4), Be16(rec, 6), rec.size()};
        // For example, a full 320-wide chunk of 95 rows must be 8 + 2 x 95 x 320 = 60808 bytes.
        EXPECT_EQ(c.size, 8u + 2u * c.count * r.width);
        // Pixels are appended in record order, so with chunks in order this is the whole frame
        // top-down.
        for (std::size_t k = 8; k + 1 < rec.size(); k += 2) r.pixels.push_back(Be16(rec, k));
        r.chunks.push_back(c);
    }
    return r;
}

// The source's pixels as the library keeps them: each channel's top 5, 6, 5
// bits, widened again by repeating high bits.
graphics::Bitmap Through565(graphics::Bitmap b) {
    // Steps over RGB triplets. widen puts the kept bits at the top and repeats their high bits
    // below. For 5 bits, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. For 6 bits, 63 gives
    // 252 | 3 = 255. This is the rule the library writes by.
    for (std::size_t i = 0; i < b.pixels().size(); i += 3) {
        std::uint8_t* p = &b.pixels()[i];
        auto widen = [](unsigned v, int bits) {
            return static_cast<std::uint8_t>(v << (8 - bits) | v >> (2 * bits - 8));
        };
        p[0] = widen(p[0] >> 3, 5);
        p[1] = widen(p[1] >> 2, 6);
        p[2] = widen(p[2] >> 3, 5);
    }
    return b;
}

graphics::Bitmap ReadWithImageMagick(const std::string& file) {
    // Decodes through ImageMagick's own reader to 8-bit PPM, so the comparison does not rely on
    // the library's bitmap decoder.
    return FromPpm(ToolOutput("convert '" + file + "' -depth 8 ppm:-"));
}

class Kadrlib : public ::testing::Test {
protected:
    // Clearing the log keeps calls from earlier tests out of the log test's expected list.
    void SetUp() override {
        graphics::testutil::RequireTool("convert", "imagemagick");
        ClearCallLogForTesting();
    }
    std::string P(const std::string& name) const { return (dir_ / name).string(); }
    // A picture made by ImageMagick; `format` is what goes before the file
    // name ("BMP3:" or a define and "BMP:").
    std::string Make(const std::string& name, Size s, const std::string& format) {
        // The fixed seed makes the plasma repeat, so each run sees the same pixels.
        std::string path = P(name);
        RunTool("convert -seed 3 -size " + std::to_string(s.w) + "x" + std::to_string(s.h) + " plasma:fractal " +
                format + "'" + path + "'");
        return path;
    }
    Bytes Read(const std::string& name) { return testing::ReadAll(P(name)); }
    fault::Scope faults_;
    testing::ScratchDir dir_;
};

TEST_F(Kadrlib, ImageMagickBitmapsOfEveryFrameSizeGoToDatabasesAndBack) {
    const struct {
        const char* what;
        const char* format;
    } formats[] = {
        {"5-6-5", "-define bmp:subtype=RGB565 BMP:"},
        {"5-5-5", "-define bmp:subtype=RGB555 BMP:"},
        {"24-bit", "BMP3:"},
    };
    // Twelve round trips share the same file names, each overwriting the last.
    for (Size s : kSizes) {
        for (const auto& f : formats) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " " + f.what);
            const std::string src = Make("src.bmp", s, f.format);
            int value = 0;
            ASSERT_EQ(GetRecordDataFromBmpFile(src, P("tmp.rgb"), value), kOk);
            // For 320 x 240 that is 0x014000F0.
            EXPECT_EQ(value, s.w << 16 | s.h);
            EXPECT_EQ(Read("tmp.rgb").size(), static_cast<std::size_t>(s.w * s.h * 2));
            ASSERT_EQ(ConvertDatToPdb(P("tmp.rgb"), P("frame.pdb"), "Sea", value), kOk);
            ASSERT_EQ(ConvertPdbToBmp(P("frame.pdb").c_str(), P("back.bmp").c_str()), kOk);

            const graphics::Bitmap source = ReadWithImageMagick(src);
            const graphics::Bitmap back = ReadWithImageMagick(P("back.bmp"));
            ASSERT_EQ(back.width(), s.w);
            ASSERT_EQ(back.height(), s.h);
            // For a 5-5-5 source the green channel was already widened from 5 bits, so taking its
            // top 6 bits and widening them gives the same value again.
            EXPECT_TRUE(back == Through565(source));
            // Checks that the written file is a plain 24-bit, 8-bit-per-channel bitmap.
            EXPECT_EQ(ToolOutput("identify -format '%m %z %[channels]' '" + P("back.bmp") + "'"), "BMP3 8 srgb")
                << "a plain 24-bit bitmap";

            // The layout, read without the library.
            const LayoutRead r = ReadLayout(Read("frame.pdb"));
            // The title is padded with zero bytes to the full 32.
            EXPECT_EQ(r.nameField, std::string("Sea") + std::string(29, '\0'));
            EXPECT_EQ(r.type, "Fram");
            EXPECT_EQ(r.creator, "BXAB");
            EXPECT_EQ(r.times[0], r.times[1]);
            EXPECT_EQ(r.times[1], r.times[2]);
            EXPECT_EQ(r.width, s.w);
            EXPECT_EQ(r.height, s.h);
            EXPECT_EQ(r.format, 1);
            // 61432 is 61440 less the 8-byte chunk header. A width of 320 gives 95 rows, so 240
            // rows split 95, 95, 50. A width of 160 gives 191, so 160 x 200 splits 191 and 9. A
            // width of 80 gives 383, capped to 60.
            EXPECT_EQ(r.rowsPerChunk, std::min(s.h, 61432 / (2 * s.w)));
            int row = 0;
            for (const Chunk& c : r.chunks) {
                EXPECT_EQ(c.id, "FPIX");
                EXPECT_EQ(c.first, row);
                // Every chunk holds rowsPerChunk rows except the last, which holds what remains.
                EXPECT_EQ(c.count, std::min<int>(r.rowsPerChunk, s.h - row));
                row += c.count;
            }
            EXPECT_EQ(row, s.h);
            ASSERT_EQ(r.pixels.size(), static_cast<std::size_t>(s.w * s.h));
            // The raw file and the chunks carry the same pixels, rows from the top.
            const Bytes raw = Read("tmp.rgb");
            // The raw file is the same big-endian 5-6-5 values in the same order as the chunks,
            // with no header.
            for (std::size_t i = 0; i < r.pixels.size(); ++i) ASSERT_EQ(r.pixels[i], Be16(raw, 2 * i)) << i;
        }
    }
}

TEST_F(Kadrlib, FiveSixFiveSourcesKeepEveryBit) {
    // Every 16-bit value appears once in a 320 x 240 picture (the rest
    // repeat), written bottom-up with 5-6-5 bit fields and a 40-byte header.
    Bytes bmp(14 + 40 + 12 + 320 * 240 * 2, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    PutLe32(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
    PutLe32(bmp, 10, 66);
    PutLe32(bmp, 14, 40);
    PutLe32(bmp, 18, 320);
    PutLe32(bmp, 22, 240);
    PutLe16(bmp, 26, 1);
    PutLe16(bmp, 28, 16);
    // Compression 3 is bit fields; the masks follow the 40-byte header at 54, 58 and 62.
    PutLe32(bmp, 30, 3);
    PutLe32(bmp, 54, 0xF800);
    PutLe32(bmp, 58, 0x07E0);
    PutLe32(bmp, 62, 0x001F);
    // 7919 is odd, so i * 7919 mod 65536 hits every 16-bit value once in the first 65536 pixels.
    for (std::size_t i = 0; i < 320 * 240; ++i) PutLe16(bmp, 66 + 2 * i, static_cast<std::uint16_t>(i * 7919));
    FrameImage img;
    ASSERT_EQ(DecodeFrameBitmap(bmp, &img), kOk);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            // A positive height means bottom-up, so image row y is file row 239 - y.
            const std::size_t fileIndex = static_cast<std::size_t>(239 - y) * 320 + static_cast<std::size_t>(x);
            ASSERT_EQ(img.pixels[static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)],
                      static_cast<std::uint16_t>(fileIndex * 7919));
        }
    }
    // Top-down: the same pixels with the rows in file order.
    Bytes topDown = bmp;
    // A negative height marks the rows as top-down.
    PutLe32(topDown, 22, static_cast<std::uint32_t>(-240));
    for (int y = 0; y < 240; ++y) std::copy_n(bmp.begin() + 66 + (239 - y) * 640, 640, topDown.begin() + 66 + y * 640);
    FrameImage img2;
    ASSERT_EQ(DecodeFrameBitmap(topDown, &img2), kOk);
    EXPECT_EQ(img2.pixels, img.pixels);
}

// Each result code from a crafted input.
TEST_F(Kadrlib, CraftedBitmapsGiveTheirCodes) {
    // 80 x 60 at 24 bits gives 240-byte rows, so no padding; each case below patches one field of
    // this file.
    const std::string good = Make("good.bmp", {80, 60}, "BMP3:");
    const Bytes g = Read("good.bmp");
    auto patched = [&](std::function<void(Bytes&)> change) {
        Bytes b = g;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        int code;
    };
    std::vector<Case> cases = {
        {"not a bitmap", Bytes{'h', 'e', 'l', 'l', 'o'}, kFileFormatError},
        {"header cut", Bytes(g.begin(), g.begin() + 40), kFileFormatError},
        {"pixels cut short", Bytes(g.begin(), g.end() - 10), kFileFormatError},
        {"two planes", patched([](Bytes& b) { PutLe16(b, 26, 2); }), kFileFormatError},
        {"unknown header size", patched([](Bytes& b) { PutLe32(b, 14, 64); }), kFileFormatError},
        {"pixels before the header's end", patched([](Bytes& b) { PutLe32(b, 10, 20); }), kFileFormatError},
        {"RLE8", patched([](Bytes& b) { PutLe16(b, 28, 8), PutLe32(b, 30, 1); }), kCompressionError},
        {"JPEG inside", patched([](Bytes& b) { PutLe32(b, 30, 4); }), kCompressionError},
        {"RLE8 of a wrong size", patched([](Bytes& b) { PutLe16(b, 28, 8), PutLe32(b, 30, 1), PutLe32(b, 18, 640); }),
         kCompressionError},
        {"8 bits", patched([](Bytes& b) { PutLe16(b, 28, 8); }), kColorDepthError},
        {"32 bits", patched([](Bytes& b) { PutLe16(b, 28, 32); }), kColorDepthError},
        {"24 bits with bit fields", patched([](Bytes& b) { PutLe32(b, 30, 3); }), kColorDepthError},
        {"640 x 480", patched([](Bytes& b) { PutLe32(b, 18, 640), PutLe32(b, 22, 480); }), kTooLargeError},
        {"321 wide", patched([](Bytes& b) { PutLe32(b, 18, 321); }), kTooLargeError},
        {"241 high top-down", patched([](Bytes& b) { PutLe32(b, 22, static_cast<std::uint32_t>(-241)); }),
         kTooLargeError},
        {"100 x 100", patched([](Bytes& b) { PutLe32(b, 18, 100), PutLe32(b, 22, 100); }), kFrameSizeError},
        {"160 x 240", patched([](Bytes& b) { PutLe32(b, 18, 160), PutLe32(b, 22, 240); }), kFrameSizeError},
    };
    // 16 bits with masks of neither layout, and with the masks cut off.
    const std::string s16 = Make("s16.bmp", {80, 60}, "-define bmp:subtype=RGB565 BMP:");
    const Bytes b16 = Read("s16.bmp");
    Bytes otherMasks = b16;
    PutLe32(otherMasks, 54, 0x0F00);
    PutLe32(otherMasks, 58, 0x00F0);
    PutLe32(otherMasks, 62, 0x000F);
    cases.push_back({"4-4-4 masks", otherMasks, kColorDepthError});
    cases.push_back({"16 bits, BI_RGB is 5-5-5",
                     [&] {
                         Bytes b = b16;
                         // With compression 0 the masks left in the file are not read, and the
                         // 16-bit pixels are taken as 5-5-5.
                         PutLe32(b, 30, 0);
                         return b;
                     }(),
                     kOk});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteAll(P("in.bmp"), c.file);
        (void)files::DeleteFile(P("out.rgb"));  // left by the case before, if any
        // A value no success could give, so a failed call that touched it would show.
        int value = -5;
        EXPECT_EQ(GetRecordDataFromBmpFile(P("in.bmp"), P("out.rgb"), value), c.code);
        // A failed call leaves no raw file behind.
        EXPECT_EQ(files::FileExists(P("out.rgb")), c.code == kOk);
        if (c.code != kOk) {
            EXPECT_EQ(value, -5) << "the value is left alone";
        }
    }

    int value = 0;
    EXPECT_EQ(GetRecordDataFromBmpFile(P("missing.bmp"), P("out.rgb"), value), kOpenFileError);
    EXPECT_EQ(GetRecordDataFromBmpFile(good, P("no/such/folder/out.rgb"), value), kCreateFileError);
    // The first write fails with a full disk. The file is never renamed into place, so no full.rgb
    // appears.
    fault::FailNth(fault::Op::Write, 1, files::kErrorDiskFull);
    EXPECT_EQ(GetRecordDataFromBmpFile(good, P("full.rgb"), value), kCreateFileError);
    EXPECT_FALSE(files::FileExists(P("full.rgb")));
    // "\" separates folders too.
    std::string back = P("back.rgb");
    for (char& ch : back)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(GetRecordDataFromBmpFile(good, back, value), kOk);
    EXPECT_TRUE(files::FileExists(P("back.rgb")));
}

TEST_F(Kadrlib, RawFilesAndDatabaseWritesGiveTheirCodes) {
    const std::string good = Make("good.bmp", {160, 160}, "BMP3:");
    int value = 0;
    ASSERT_EQ(GetRecordDataFromBmpFile(good, P("tmp.rgb"), value), kOk);
    const int v = value;
    EXPECT_EQ(ConvertDatToPdb(P("missing.rgb"), P("a.pdb"), "a", v), kOpenFileError);
    // 100 x 100 is no frame size, so the value is rejected before the missing file is opened.
    EXPECT_EQ(ConvertDatToPdb(P("missing.rgb"), P("a.pdb"), "a", 100 << 16 | 100), kFrameSizeError)
        << "the value is checked first";
    // 160 x 200 needs 64000 bytes, but the raw file holds 160 x 160 x 2 = 51200.
    EXPECT_EQ(ConvertDatToPdb(P("tmp.rgb"), P("a.pdb"), "a", 160 << 16 | 200), kFileFormatError);
    testing::WriteAll(P("short.rgb"), Bytes(160 * 160 * 2 - 1, 0));
    EXPECT_EQ(ConvertDatToPdb(P("short.rgb"), P("a.pdb"), "a", v), kFileFormatError);
    EXPECT_EQ(ConvertDatToPdb(P("tmp.rgb"), P("no/folder/a.pdb"), "a", v), kCreateFileError);
    EXPECT_FALSE(files::FileExists(P("a.pdb")));
    // A failed write keeps the database that was there.
    ASSERT_EQ(ConvertDatToPdb(P("tmp.rgb"), P("a.pdb"), "first", v), kOk);
    const Bytes before = Read("a.pdb");
    fault::FailNth(fault::Op::Write, 1, files::kErrorDiskFull);
    EXPECT_EQ(ConvertDatToPdb(P("tmp.rgb"), P("a.pdb"), "second", v), kCreateFileError);
    EXPECT_EQ(Read("a.pdb"), before);
}

TEST_F(Kadrlib, TitlesKeepThirtyOneBytesNeverHalfACharacter) {
    FrameImage img{80, 60, std::vector<std::uint16_t>(80 * 60, 0x1234)};
    const Bytes raw = EncodeRaw(img);
    testing::WriteAll(P("tmp.rgb"), raw);
    ASSERT_EQ(ConvertDatToPdb(P("tmp.rgb"), P("long.pdb"), std::string(40, 'T'), 80 << 16 | 60), kOk);
    // Forty bytes cut to 31, and the 32nd byte stays zero.
    EXPECT_EQ(ReadLayout(Read("long.pdb")).nameField, std::string(31, 'T') + '\0');
    // Windows-1252 bytes stay as they are.
    ASSERT_EQ(ConvertDatToPdb(P("tmp.rgb"), P("w.pdb"), "Caf\xE9", 80 << 16 | 60), kOk);
    EXPECT_EQ(ReadLayout(Read("w.pdb")).nameField.substr(0, 5), std::string("Caf\xE9\0", 5));
    // On a double-byte code page a character across byte 31 is left out whole.
    text::SetSystemCodePage(932);
    const std::string dbcs = std::string(30, 'a') + "\x82\xA0" + "zz";
    const int r = ConvertDatToPdb(P("tmp.rgb"), P("d.pdb"), dbcs, 80 << 16 | 60);
    text::SetSystemCodePage(1252);
    ASSERT_EQ(r, kOk);
    EXPECT_EQ(ReadLayout(Read("d.pdb")).nameField, std::string(30, 'a') + std::string(2, '\0'));
}

TEST_F(Kadrlib, CraftedDatabasesGiveTheirCodes) {
    FrameImage img{320, 240, {}};
    // A varying pattern, so a misplaced chunk or row changes the decoded pixels.
    for (int i = 0; i < 320 * 240; ++i) img.pixels.push_back(static_cast<std::uint16_t>(i * 31));
    const Bytes good = EncodeFrameDatabase(img, "Frame", 5);
    // Offsets of the records in the good file.
    const std::size_t n = Be16(good, 76);
    ASSERT_EQ(n, 4u);  // the header chunk and 95 + 95 + 50 rows
    auto recordAt = [&](std::size_t i) { return static_cast<std::size_t>(Be32(good, 78 + 8 * i)); };
    auto patched = [&](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    // The database without its last chunk.
    Bytes lastGone(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(recordAt(3)));
    PutBe16(lastGone, 76, 3);
    lastGone.erase(lastGone.begin() + 78 + 24, lastGone.begin() + 78 + 32);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t e = 78 + 8 * i;
        const std::uint32_t off = Be32(lastGone, e) - 8;
        for (int k = 0; k < 4; ++k)
            lastGone[e + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(off >> (24 - 8 * k));
    }
    struct Case {
        const char* what;
        Bytes file;
        int code;
    } cases[] = {
        {"good", good, kOk},
        {"re-typed", patched([](Bytes& b) { b[63] = 'x'; }), kPdbNotFrame},
        {"another creator", patched([](Bytes& b) { b[64] = 'T'; }), kPdbNotFrame},
        {"cut in the header", Bytes(good.begin(), good.begin() + 50), kPdbChunkError},
        {"cut in the pixels", Bytes(good.begin(), good.end() - 1000), kPdbChunkError},
        {"cut in the entries", Bytes(good.begin(), good.begin() + 90), kPdbChunkError},
        {"header chunk id", patched([&](Bytes& b) { b[recordAt(0)] = 'X'; }), kPdbChunkError},
        {"pixel chunk id", patched([&](Bytes& b) { b[recordAt(2) + 1] = 'X'; }), kPdbChunkError},
        {"first row wrong", patched([&](Bytes& b) { PutBe16(b, recordAt(2) + 4, 94); }), kPdbChunkError},
        {"row count wrong", patched([&](Bytes& b) { PutBe16(b, recordAt(3) + 6, 49); }), kPdbChunkError},
        {"no rows per chunk", patched([&](Bytes& b) { PutBe16(b, recordAt(0) + 10, 0); }), kPdbChunkError},
        {"chunks above 61440 bytes", patched([&](Bytes& b) { PutBe16(b, recordAt(0) + 10, 96); }), kPdbChunkError},
        {"a chunk missing", lastGone, kPdbChunkError},
        {"no records", patched([](Bytes& b) { PutBe16(b, 76, 0); }), kPdbChunkError},
        {"pixel format 2", patched([&](Bytes& b) { PutBe16(b, recordAt(0) + 8, 2); }), kPdbPixelFormat},
        {"100 x 100", patched([&](Bytes& b) { PutBe16(b, recordAt(0) + 4, 100), PutBe16(b, recordAt(0) + 6, 100); }),
         kPdbPixelFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteAll(P("in.pdb"), c.file);
        (void)files::DeleteFile(P("out.bmp"));  // left by the case before, if any
        EXPECT_EQ(ConvertPdbToBmp(P("in.pdb").c_str(), P("out.bmp").c_str()), c.code);
        // No bitmap is created unless the call succeeds.
        EXPECT_EQ(files::FileExists(P("out.bmp")), c.code == kOk);
    }
    // Restores the good database for the path cases, so their codes come only from the paths.
    testing::WriteAll(P("in.pdb"), good);
    EXPECT_EQ(ConvertPdbToBmp(P("missing.pdb").c_str(), P("out.bmp").c_str()), kPdbUnreadable);
    EXPECT_EQ(ConvertPdbToBmp(nullptr, P("out.bmp").c_str()), kPdbUnreadable);
    EXPECT_EQ(ConvertPdbToBmp(dir_.str().c_str(), P("out.bmp").c_str()), kPdbUnreadable) << "a folder";
    EXPECT_EQ(ConvertPdbToBmp(P("in.pdb").c_str(), P("no/folder/out.bmp").c_str()), kBitmapNotWritten);
    // A folder stands where the bitmap should go, so the finished temporary file cannot take its
    // place.
    std::filesystem::create_directory(P("dir.bmp"));
    EXPECT_EQ(ConvertPdbToBmp(P("in.pdb").c_str(), P("dir.bmp").c_str()), kBitmapNotWritten);
    EXPECT_EQ(ConvertPdbToBmp(P("in.pdb").c_str(), nullptr), kBitmapNotWritten);
    // A failed write keeps the bitmap that was there.
    testing::WriteAll(P("old.bmp"), std::string("old"));
    fault::FailNth(fault::Op::Write, 1, files::kErrorDiskFull);
    EXPECT_EQ(ConvertPdbToBmp(P("in.pdb").c_str(), P("old.bmp").c_str()), kBitmapNotWritten);
    EXPECT_EQ(Read("old.bmp"), (Bytes{'o', 'l', 'd'}));
}

TEST_F(Kadrlib, CallsAreLoggedAndFailOnRequest) {
    testing::WriteAll(P("x.pdb"), EncodeFrameDatabase(FrameImage{80, 60, std::vector<std::uint16_t>(4800, 0)}, "x", 0));
    // With skip 1 the first call runs for real and fails on the missing a.bmp. The second call is
    // the one that does nothing and gives kPdbNotFrame.
    FailNextCallForTesting(kPdbNotFrame, 1);
    int value = 0;
    EXPECT_EQ(GetRecordDataFromBmpFile("a.bmp", "b.rgb", value), kOpenFileError);
    EXPECT_EQ(ConvertPdbToBmp(P("x.pdb").c_str(), P("x.bmp").c_str()), kPdbNotFrame);
    EXPECT_FALSE(files::FileExists(P("x.bmp"))) << "a failed call does nothing";
    EXPECT_EQ(ConvertPdbToBmp(P("x.pdb").c_str(), P("x.bmp").c_str()), kOk);
    FailNextCallForTesting(kCreateFileError);
    // Value 5 is no frame size and would give kFrameSizeError, so kCreateFileError proves the
    // injected code came first.
    EXPECT_EQ(ConvertDatToPdb("r", "d", "t", 5), kCreateFileError);
    // Failed and injected calls are logged too, with the value in decimal.
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{
                  "GetRecordDataFromBmpFile a.bmp b.rgb", "ConvertPdbToBmp " + P("x.pdb") + " " + P("x.bmp"),
                  "ConvertPdbToBmp " + P("x.pdb") + " " + P("x.bmp"), "ConvertDatToPdb r d t 5"}));
}

}  // namespace
}  // namespace orvo::kadrlib
