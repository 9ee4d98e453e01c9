#include "platform/graphics/jpeg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/graphics/canvas.h"
#include "platform/graphics/picture_test_util.h"
#include "platform/testing/testing.h"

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
    const Size sizes[] = {{400, 300, 320, 240}, {1001, 333, 320, 106}, {333, 1001, 133, 400},
                          {700, 600, 280, 240}, {1280, 960, 640, 480}, {517, 389, 517, 389},
                          {640, 64, 320, 32},   {50, 700, 23, 320},    {900, 17, 320, 6},
                          // Reductions steeper than a row group (8 or 16 rows) make the
                          // library skip whole groups, not only discard rows inside one.
                          {300, 3000, 30, 20},  {97, 2503, 5, 37},     {160, 1200, 16, 3}};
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
        EXPECT_EQ(JpegScaleFor(c.w, c.h, c.minW, c.minH), c.want) << c.w << "x" << c.h << " into " << c.minW << "x" << c.minH;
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

}  // namespace
}  // namespace orvo::graphics
