#include "platform/base/graphics/jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::graphics {
namespace {

using namespace testutil;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

struct Variant {
    const char* name;
    JpegEncodeOptions options;
};

std::vector<Variant> Variants() {
    return {
        {"420", {92, 2, 2, false, false}},
        {"422", {90, 2, 1, false, false}},
        {"444", {90, 1, 1, false, false}},
        {"440", {90, 1, 2, false, false}},
        {"gray", {90, 1, 1, false, true}},
        {"progressive420", {85, 2, 2, true, false}},
        // Rare layouts whose rows the library cannot skip exactly.
        {"4x2", {90, 4, 2, false, false}},
        {"1x4", {90, 1, 4, false, false}},
    };
}

Bitmap StretchedByCanvas(const Bitmap& full, int w, int h) {
    Bitmap out(w, h);
    Canvas c(out);
    c.StretchDraw(Rect{0, 0, w, h}, full);
    return out;
}

TEST(JpegDecode, EqualsDjpegByteForByte) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("djpeg", "libjpeg-turbo-progs"));
    ScratchDir d;
    int n = 0;
    for (const auto& v : Variants()) {
        SCOPED_TRACE(v.name);
        // Odd sizes exercise the partial blocks at the right and bottom edges.
        auto data = EncodeJpeg(CameraLike(83, 61, 7), v.options);
        auto path = d / ("p" + std::to_string(n++) + ".jpg");
        WriteAll(path, data);
        Bitmap ours = DecodeJpeg(data);
        std::string out = ToolOutput("djpeg -ppm " + path.string());
        if (v.options.grayscale) {
            // djpeg writes grey pictures as PGM: one byte per pixel.
            ASSERT_EQ(out.substr(0, 2), "P5");
            std::string body = out.substr(out.size() - 83 * 61);
            std::string rgb;
            for (char c : body) rgb.append(3, c);
            EXPECT_TRUE(ours == FromRgb(rgb, 83, 61));
            EXPECT_EQ(ours.format(), PixelFormat::Bit8);
        } else {
            Bitmap theirs = FromPpm(out);
            EXPECT_TRUE(ours == theirs);
            EXPECT_EQ(ours.format(), PixelFormat::Bit24);
        }
    }
}

TEST(JpegSave, IsBaselineAtQuality90) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("identify", "imagemagick"));
    ScratchDir d;
    auto path = (d / "saved.jpg").string();
    SaveJpeg(CameraLike(120, 90), path);
    std::string info = ToolOutput("identify -verbose " + path);
    EXPECT_NE(info.find("Quality: 90"), std::string::npos) << info;
    EXPECT_NE(info.find("Interlace: None"), std::string::npos);
    // The start-of-frame marker is the baseline one (FFC0), not FFC1/FFC2.
    auto bytes = orvo::testing::ReadAll(path);
    bool baseline = false, other = false;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF) continue;
        if (bytes[i + 1] == 0xC0) baseline = true;
        if (bytes[i + 1] >= 0xC1 && bytes[i + 1] <= 0xCF && bytes[i + 1] != 0xC4 && bytes[i + 1] != 0xC8 &&
            bytes[i + 1] != 0xCC)
            other = true;
        if (bytes[i + 1] == 0xDA) break;
    }
    EXPECT_TRUE(baseline);
    EXPECT_FALSE(other);
    EXPECT_NE(info.find("sampling-factor: 2x2,1x1,1x1"), std::string::npos);
}

TEST(JpegSave, RaisesWhenTheFileCannotBeWritten) {
    ScratchDir d;
    auto path = (d / "missing-folder" / "x.jpg").string();
    EXPECT_THROW(SaveJpeg(CameraLike(8, 8), path), PictureError);
}

TEST(JpegStretched, EqualsFullDecodeThenStretch) {
    struct Size {
        int w, h, W, H;
    };
    const Size sizes[] = {{400, 300, 320, 240},
                          {1001, 333, 320, 106},
                          {333, 1001, 133, 400},
                          {700, 600, 280, 240},
                          {1280, 960, 640, 480},
                          {517, 389, 517, 389},
                          {640, 64, 320, 32},
                          {50, 700, 23, 320},
                          {900, 17, 320, 6},
                          // Reductions steeper than a row group (8 or 16 rows) make the
                          // library skip whole groups, not only discard rows inside one.
                          {300, 3000, 30, 20},
                          {97, 2503, 5, 37},
                          {160, 1200, 16, 3}};
    for (const auto& v : Variants()) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::string(v.name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) + " -> " +
                         std::to_string(s.W) + "x" + std::to_string(s.H));
            auto data = EncodeJpeg(CameraLike(s.w, s.h, static_cast<std::uint32_t>(s.w + s.h)), v.options);
            Bitmap expect = StretchedByCanvas(DecodeJpeg(data), s.W, s.H);
            Bitmap got = DecodeJpegStretched(data, s.W, s.H);
            ASSERT_TRUE(got == expect);
        }
    }
}

TEST(JpegDecode, CmykPicturesMatchImageMagickWithinOneStep) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    auto ppm = (d / "src.ppm").string();
    WriteAll(ppm, ToPpm(CameraLike(40, 30, 3)));
    auto jpg = (d / "cmyk.jpg").string();
    ASSERT_NO_FATAL_FAILURE(RunTool("convert " + ppm + " -colorspace CMYK -quality 95 " + jpg));
    ASSERT_NE(ToolOutput("identify -format %[colorspace] " + jpg).find("CMYK"), std::string::npos);
    Bitmap ours = DecodeJpeg(orvo::testing::ReadAll(jpg));
    Bitmap theirs = FromRgb(ToolOutput("convert " + jpg + " -colorspace sRGB -depth 8 rgb:-"), 40, 30);
    ASSERT_EQ(ours.pixels().size(), theirs.pixels().size());
    int worst = 0;
    for (std::size_t i = 0; i < ours.pixels().size(); ++i)
        worst = std::max(worst, std::abs(ours.pixels()[i] - theirs.pixels()[i]));
    EXPECT_LE(worst, 1);
}

// A small valid JPEG with its frame header's size set to w x h.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> data, int w, int h) {
    for (std::size_t i = 2; i + 9 < data.size(); ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xC0) {
            data[i + 5] = static_cast<std::uint8_t>(h >> 8);
            data[i + 6] = static_cast<std::uint8_t>(h);
            data[i + 7] = static_cast<std::uint8_t>(w >> 8);
            data[i + 8] = static_cast<std::uint8_t>(w);
            break;
        }
    }
    return data;
}

TEST(JpegDecode, RefusesDamagedAndHugePictures) {
    auto good = EncodeJpeg(CameraLike(16, 16));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    std::vector<std::uint8_t> truncatedHeader(good.begin(), good.begin() + 20);
    std::vector<std::uint8_t> notJpeg = orvo::testing::PatternBytes(500, 3);
    std::vector<Case> cases = {
        {"empty", {}},
        {"random bytes", notJpeg},
        {"header cut short", truncatedHeader},
        {"zero width", WithFrameSize(good, 0, 16)},
        {"above 100 million pixels", WithFrameSize(good, 20000, 6000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DecodeJpeg(c.data), PictureError);
    }
}

TEST(JpegDecode, TruncatedDataStillGivesThePictureSize) {
    // Like djpeg, a file cut inside its entropy data decodes with the
    // missing part filled; it is not an error.
    auto good = EncodeJpeg(CameraLike(64, 64));
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    Bitmap b = DecodeJpeg(cut);
    EXPECT_EQ(b.width(), 64);
    EXPECT_EQ(b.height(), 64);
}

// Every way of cutting a file short is found, in the headers, inside a
// scan's data and just before the end marker; bytes after the end marker
// are no damage.
TEST(JpegDataComplete, FindsEveryCutAndOnlyCuts) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        JpegEncodeOptions o;
        o.progressive = progressive;
        const auto whole = EncodeJpeg(CameraLike(40, 30, 3), o);
        EXPECT_TRUE(JpegDataComplete(whole));
        for (std::size_t n = 0; n < whole.size(); ++n) {
            std::span<const std::uint8_t> cut(whole.data(), n);
            ASSERT_FALSE(JpegDataComplete(cut)) << "cut to " << n << " of " << whole.size() << " bytes";
        }
        auto trailing = whole;
        trailing.insert(trailing.end(), {0x00, 0x12, 0xFF});
        EXPECT_TRUE(JpegDataComplete(trailing));
    }
    EXPECT_TRUE(JpegDataComplete(UniformGreyJpeg(17, 9)));
}

// Read as a whole file, a cut JPEG is an error wherever it was cut; read
// as before, it still decodes with its missing part filled.
TEST(JpegDecode, WholeFileRefusesWhatTheLibraryWouldFill) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        JpegEncodeOptions o;
        o.progressive = progressive;
        const auto whole = EncodeJpeg(CameraLike(64, 64, 5), o);
        JpegReadOptions strict;
        strict.wholeFile = true;
        EXPECT_TRUE(JpegReader(whole, strict).ReadAll() == DecodeJpeg(whole));
        for (std::size_t n : {whole.size() / 2, whole.size() - 2, whole.size() - 1}) {
            SCOPED_TRACE(n);
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
            EXPECT_THROW(JpegReader(cut, strict).ReadAll(), PictureError);
            EXPECT_EQ(DecodeJpeg(cut).width(), 64);
        }
        // An end marker put where the data stops: complete in form, short in
        // data, which the library meets inside the scan.
        std::vector<std::uint8_t> patched(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
        patched.insert(patched.end(), {0xFF, 0xD9});
        EXPECT_THROW(JpegReader(patched, strict).ReadAll(), PictureError);
    }
}

// The library's n/8 scaling gives what djpeg -scale n/8 gives, for every
// layout, sequential and progressive.
TEST(JpegDecode, ScaledDecodeEqualsDjpegScaled) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("djpeg", "libjpeg-turbo-progs"));
    ScratchDir d;
    int k = 0;
    for (const auto& v : Variants()) {
        if (v.options.grayscale) continue;  // djpeg writes grey as PGM; the colour layouts cover the scaling
        for (int n : {1, 2, 3, 5}) {
            SCOPED_TRACE(std::string(v.name) + " at " + std::to_string(n) + "/8");
            auto data = EncodeJpeg(CameraLike(203, 157, 4), v.options);
            auto path = d / ("s" + std::to_string(k++) + ".jpg");
            WriteAll(path, data);
            JpegReadOptions o;
            o.scaleEighths = n;
            Bitmap ours = JpegReader(data, o).ReadAll();
            Bitmap theirs = FromPpm(ToolOutput("djpeg -scale " + std::to_string(n) + "/8 -ppm " + path.string()));
            EXPECT_EQ(ours.width(), (203 * n + 7) / 8);
            EXPECT_EQ(ours.height(), (157 * n + 7) / 8);
            EXPECT_TRUE(ours == theirs);
        }
    }
    EXPECT_THROW(JpegReader(EncodeJpeg(CameraLike(8, 8)), JpegReadOptions{0, false}), PictureError);
    EXPECT_THROW(JpegReader(EncodeJpeg(CameraLike(8, 8)), JpegReadOptions{9, false}), PictureError);
}

TEST(JpegScaleFor, TakesTheSmallestScaleThatStillCoversTheSize) {
    struct Case {
        int w, h, minW, minH, want;
    } cases[] = {
        {6000, 4000, 320, 213, 1},  // 750 x 500
        {4000, 3000, 640, 480, 2},  // 1000 x 750
        {1281, 963, 320, 240, 2},   // 1/8 gives 161 x 121
        {2560, 1920, 320, 240, 1},  // exactly 320 x 240 at 1/8
        {2561, 1921, 320, 240, 1},  // rounded up: 321 x 241
        {2552, 1900, 320, 240, 2},  // 319 wide at 1/8
        {600, 620, 320, 331, 5},    // 375 x 388 (4/8 gives 300)
        {330, 100, 320, 97, 8},     // only the full size covers 320
        {100, 9000, 4, 400, 1},     // 13 x 1125
    };
    for (const auto& c : cases)
        EXPECT_EQ(JpegScaleFor(c.w, c.h, c.minW, c.minH), c.want)
            << c.w << "x" << c.h << " into " << c.minW << "x" << c.minH;
}

// The pixel limit is on what is decoded: a picture declared beyond it is
// refused at full size and read at a scale that brings it under.
TEST(JpegDecode, PixelLimitAppliesToTheScaledSize) {
    const auto big = UniformGreyJpeg(12000, 9000);  // 108 million pixels
    const JpegInfo info = ReadJpegInfo(big);
    EXPECT_EQ(info.width, 12000);
    EXPECT_EQ(info.height, 9000);
    EXPECT_FALSE(info.progressive);
    EXPECT_TRUE(JpegDataComplete(big));
    EXPECT_THROW(JpegReader{big}, PictureError);
    JpegReadOptions o;
    o.scaleEighths = 1;
    o.wholeFile = true;
    JpegReader r(big, o);
    ASSERT_EQ(r.width(), 1500);
    ASSERT_EQ(r.height(), 1125);
    Bitmap b = r.ReadStretched(320, 240);
    ASSERT_EQ(b.width(), 320);
    ASSERT_EQ(b.height(), 240);
    EXPECT_TRUE(std::all_of(b.pixels().begin(), b.pixels().end(), [](std::uint8_t v) { return v == 128; }));
    EXPECT_TRUE(ReadJpegInfo(EncodeJpeg(CameraLike(16, 16), {90, 2, 2, true, false})).progressive);
}

// The library's own decode at n/8 with nothing of ours in between: rows in
// blue-green-red as the reader gives them; PictureError where it fails.
Bitmap LibraryScaledDecode(const std::vector<std::uint8_t>& data, int eighths) {
    struct Decompressor {
        jpeg_decompress_struct c{};
        jpeg_error_mgr e{};
        ~Decompressor() { jpeg_destroy_decompress(&c); }
    } d;
    d.c.err = jpeg_std_error(&d.e);
    d.e.error_exit = [](j_common_ptr ci) {
        char msg[JMSG_LENGTH_MAX];
        (*ci->err->format_message)(ci, msg);
        throw PictureError(msg);
    };
    d.e.emit_message = [](j_common_ptr, int) {};
    jpeg_create_decompress(&d.c);
    jpeg_mem_src(&d.c, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.c, TRUE);
    d.c.out_color_space = JCS_EXT_BGR;
    d.c.scale_num = static_cast<unsigned>(eighths);
    d.c.scale_denom = 8;
    jpeg_start_decompress(&d.c);
    Bitmap b(static_cast<int>(d.c.output_width), static_cast<int>(d.c.output_height));
    while (d.c.output_scanline < d.c.output_height) {
        JSAMPROW row = b.row(static_cast<int>(d.c.output_scanline));
        jpeg_read_scanlines(&d.c, &row, 1);
    }
    return b;
}

// A camera-like picture saved by cjpeg with the given options.
std::vector<std::uint8_t> CjpegFile(const ScratchDir& d, int w, int h, const std::string& options) {
    static int n = 0;
    const auto ppm = d / ("in" + std::to_string(n) + ".ppm");
    const auto jpg = d / ("out" + std::to_string(n++) + ".jpg");
    WriteAll(ppm, ToPpm(CameraLike(w, h, static_cast<std::uint32_t>(n))));
    RunTool("cjpeg -quality 85 " + options + " -outfile " + jpg.string() + " " + ppm.string());
    return ReadPictureFile(jpg.string());
}

// Scan scripts for cjpeg. The first leaves the brightness component's
// highest bits of AC unrefined, so the library smooths the blocks it
// outputs (from neighbouring DC terms, over coefficients kept only as
// "non-zero"); the second is a sequential picture in one scan per
// component, which the library also holds whole.
constexpr const char* kUnrefinedScans =
    "0,1,2: 0-0, 0, 1;\n0: 1-5, 0, 2;\n2: 1-63, 0, 1;\n1: 1-63, 0, 1;\n0: 6-63, 0, 2;\n0: 1-63, 2, 1;\n"
    "0,1,2: 0-0, 1, 0;\n";
constexpr const char* kSequentialScans = "0;\n1;\n2;\n";

// What a picture in several scans is decoded to at a reduced scale is the
// library's own reduced decode, pixel for pixel, whatever keeps its
// coefficients: every layout, restart intervals, arithmetic coding, partial
// progressions and the blocks at odd edges.
TEST(JpegDecode, ReducedMultiScanDecodeEqualsTheLibrarysOwn) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("cjpeg", "libjpeg-turbo-progs"));
    ScratchDir d;
    const std::string unrefined = (d / "unrefined.txt").string(), sequential = (d / "sequential.txt").string();
    RunTool("printf '" + std::string(kUnrefinedScans) + "' >" + unrefined);
    RunTool("printf '" + std::string(kSequentialScans) + "' >" + sequential);
    struct Case {
        const char* name;
        int w, h;
        std::string options;
    } cases[] = {
        {"420", 203, 157, "-progressive -sample 2x2"},
        {"444", 83, 61, "-progressive -sample 1x1"},
        {"422", 121, 77, "-progressive -sample 2x1"},
        {"4x2", 150, 90, "-progressive -sample 4x2"},
        {"grey", 97, 103, "-progressive -grayscale"},
        {"restart every row 420", 130, 70, "-progressive -sample 2x2 -restart 1"},
        {"restart every 5 blocks 444", 77, 50, "-progressive -sample 1x1 -restart 5B"},
        {"arithmetic 420", 99, 66, "-progressive -arithmetic"},
        {"unrefined, smoothed", 160, 120, "-sample 1x1 -scans " + unrefined},
        {"sequential, one scan per component", 90, 70, "-sample 2x2 -scans " + sequential},
        {"tiny", 5, 3, "-progressive -sample 2x2"},
        {"one row", 301, 1, "-progressive -sample 1x1"},
    };
    for (const auto& c : cases) {
        const auto data = CjpegFile(d, c.w, c.h, c.options);
        ASSERT_TRUE(ReadJpegInfo(data).progressive) << c.name;
        for (int n : {1, 2, 3, 4, 6}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(n) + "/8");
            JpegReadOptions o;
            o.scaleEighths = n;
            o.wholeFile = true;
            const Bitmap ours = JpegReader(data, o).ReadAll();
            const Bitmap theirs = LibraryScaledDecode(data, n);
            ASSERT_EQ(ours.width(), (c.w * n + 7) / 8);
            ASSERT_EQ(ours.height(), (c.h * n + 7) / 8);
            EXPECT_TRUE(ours.pixels() == theirs.pixels());
        }
    }
}

// Damaged scans (bytes changed anywhere, data cut short) give what the
// library's own reduced decode gives, or both fail; a cut file is refused
// where the whole file is required.
TEST(JpegDecode, ReducedDecodeOfDamagedScansFollowsTheLibrary) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("cjpeg", "libjpeg-turbo-progs"));
    ScratchDir d;
    for (const char* options :
         {"-progressive -sample 2x2", "-progressive -sample 1x1 -restart 2", "-progressive -arithmetic -sample 1x1"}) {
        const auto whole = CjpegFile(d, 120, 88, options);
        std::vector<std::vector<std::uint8_t>> damaged;
        for (std::size_t at = whole.size() / 5; at + 2 < whole.size(); at += whole.size() / 23) {
            auto changed = whole;
            changed[at] ^= 0x5A;
            changed[at + 1] = static_cast<std::uint8_t>(changed[at + 1] + 77);
            damaged.push_back(std::move(changed));
            damaged.emplace_back(whole.begin(), whole.begin() + static_cast<long>(at));
        }
        for (std::size_t i = 0; i < damaged.size(); ++i) {
            for (int n : {1, 2, 4}) {
                SCOPED_TRACE(std::string(options) + " damage " + std::to_string(i) + " at " + std::to_string(n) + "/8");
                JpegReadOptions o;
                o.scaleEighths = n;
                std::optional<Bitmap> ours, theirs;
                try {
                    ours = JpegReader(damaged[i], o).ReadAll();
                } catch (const PictureError&) {
                }
                try {
                    theirs = LibraryScaledDecode(damaged[i], n);
                } catch (const PictureError&) {
                }
                ASSERT_EQ(ours.has_value(), theirs.has_value());
                if (ours) {
                    EXPECT_TRUE(ours->pixels() == theirs->pixels());
                }
                if (i % 2 == 1) {
                    o.wholeFile = true;
                    EXPECT_THROW(JpegReader(damaged[i], o).ReadAll(), PictureError);
                }
            }
        }
    }
}

// A progressive picture decoded at 1/8 needs a small part of the work
// memory its full-size decode needs: within a ceiling that refuses the full
// size (and 2/8, which keeps more of each block), the 1/8 decode succeeds.
TEST(JpegDecode, ReducedProgressiveDecodeNeedsLittleWorkMemory) {
    JpegEncodeOptions progressive;
    progressive.lumaH = progressive.lumaV = 1;
    progressive.progressive = true;
    const auto data = EncodeJpeg(CameraLike(1600, 1200, 3), progressive);  // 3 x 30000 blocks of 128 bytes
    JpegReadOptions o;
    o.maxWorkMemory = 4L << 20;
    EXPECT_THROW(JpegReader(data, o).ReadAll(), PictureError);
    o.scaleEighths = 2;
    EXPECT_THROW(JpegReader(data, o).ReadAll(), PictureError);
    o.scaleEighths = 1;
    EXPECT_TRUE(JpegReader(data, o).ReadAll().pixels() == LibraryScaledDecode(data, 1).pixels());
    o.maxWorkMemory = 1L << 19;
    EXPECT_THROW(JpegReader(data, o).ReadAll(), PictureError);
    o.maxWorkMemory = 0;
    EXPECT_THROW(JpegReader(data, o), PictureError);
}

}  // namespace
}  // namespace orvo::graphics
