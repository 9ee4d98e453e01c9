/*
 * Checks the fitting code three ways: MulDiv and FittedSize against worked numbers, FitPicture's
 * output against a reference decode followed by the same canvas stretch, and FitPicture's refusals
 * on bad input. The size table kTable serves both FittedSize and the JPEG file tests, so a change
 * to the box rules must update one table. Pictures come from the CameraLike generator, and
 * non-JPEG files are made with ImageMagick's convert; tests that need it stop early when
 * RequireTool fails.
 */
#include "album/imaging/picture_fit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;
using namespace graphics::testutil;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// Halves round away from zero: 3/2 gives 2 and -5/2 gives -3, while 1/3 gives 0 and 2/3 gives 1.
// The case 2000000000*3/4 overflows 32 bits in the product and only passes through the 64-bit
// intermediate.
TEST(MulDiv, RoundsHalvesAwayFromZero) {
    struct Case {
        int a, b, c, want;
    } cases[] = {
        {1, 1, 2, 1},
        {3, 1, 2, 2},
        {5, 1, 2, 3},
        {-1, 1, 2, -1},
        {-5, 1, 2, -3},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {320, 1200, 1600, 240},
        {5, 1, -2, -3},
        {7, 3, 0, -1},
        {2000000000, 3, 4, 1500000000},
    };
    for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

// s0 and s1 are the expected sizes for settings 0 and 1.
struct SizeRow {
    int w, h;
    FitSize s0, s1;
};

// Worked rows: 700x600 in setting 0 first gets 320 x MulDiv(320,600,700)=274, which is over 240,
// so it becomes MulDiv(240,700,600)=280 x 240. 1000x1100 takes the portrait branch: 364 x 400 is
// over 320 wide, so it becomes 320 x MulDiv(320,1100,1000)=352. 318x300 stays as it is because
// neither limit is exceeded.
const SizeRow kTable[] = {
    {1600, 1200, {320, 240}, {640, 480}}, {2000, 1000, {320, 160}, {640, 320}}, {700, 600, {280, 240}, {560, 480}},
    {318, 300, {318, 300}, {318, 300}},   {1200, 1600, {300, 400}, {480, 640}}, {1000, 1100, {320, 352}, {480, 528}},
    {600, 620, {320, 331}, {600, 620}},   {500, 500, {320, 320}, {500, 500}},
};

TEST(FittedSize, FollowsTheBoxTableForBothSettings) {
    for (const auto& r : kTable) {
        EXPECT_EQ(FittedSize(r.w, r.h, 0), r.s0) << r.w << "x" << r.h;
        EXPECT_EQ(FittedSize(r.w, r.h, 1), r.s1) << r.w << "x" << r.h;
    }
}

// 10000x1 gives MulDiv(320,1,10000)=0 for the height, and the clamp raises it to 1. The same
// happens to the width of 1x10000.
TEST(FittedSize, NeverReachesZeroAndOnlyKnowsTwoSettings) {
    EXPECT_EQ(FittedSize(10000, 1, 0), (FitSize{320, 1}));
    EXPECT_EQ(FittedSize(1, 10000, 0), (FitSize{1, 400}));
    EXPECT_EQ(FittedSize(1, 10000, 1), (FitSize{1, 640}));
    EXPECT_EQ(FittedSize(100000, 3, 1), (FitSize{640, 1}));
    for (int s : {-1, 2, 3}) EXPECT_FALSE(FittedSize(1600, 1200, s).has_value()) << s;
}

// Builds the reference with the same Canvas::StretchDraw that FitPicture uses, so the comparisons
// below must be exact, pixel for pixel.
Bitmap Stretched(const Bitmap& full, FitSize s) {
    Bitmap out(s.width, s.height);
    graphics::Canvas(out).StretchDraw(graphics::Rect{0, 0, s.width, s.height}, full);
    return out;
}

TEST(FitPicture, JpegFilesGiveTheTableSizesAndTheirOwnSize) {
    ScratchDir d;
    for (const auto& r : kTable) {
        SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
        auto path = (d / "p.jpg").string();
        // The options are an aggregate; judging by the cases in the next test, the fourth field
        // turns on progressive mode and the fifth gives grey.
        WriteAll(path, graphics::EncodeJpeg(CameraLike(r.w, r.h, 1, 4), {50, 2, 2, false, false}));
        for (int setting : {0, 1}) {
            auto fit = FitPicture(path, setting);
            ASSERT_TRUE(fit.has_value());
            FitSize want = setting == 0 ? r.s0 : r.s1;
            EXPECT_EQ(fit->bitmap.width(), want.width);
            EXPECT_EQ(fit->bitmap.height(), want.height);
            EXPECT_EQ(fit->bitmap.format(), graphics::PixelFormat::Bit24);
            EXPECT_EQ(fit->sourceWidth, r.w);
            EXPECT_EQ(fit->sourceHeight, r.h);
        }
    }
}

// A sequential file fits to the pixels of a full decode and the plain
// stretch; a progressive one to those of the library's decode at the
// smallest n/8 scale that covers the fitted size, then the stretch.
TEST(FitPicture, JpegFitEqualsDecodeThenPlainStretch) {
    ScratchDir d;
    struct Case {
        const char* name;
        graphics::JpegEncodeOptions o;
        int w, h, setting;
    } cases[] = {
        {"420 landscape", {92, 2, 2, false, false}, 1603, 1201, 0},
        {"420 into the large box", {92, 2, 2, false, false}, 1603, 1201, 1},
        {"422 portrait", {90, 2, 1, false, false}, 777, 1234, 0},
        {"444 nearly square", {90, 1, 1, false, false}, 1000, 1100, 1},
        {"grey", {90, 1, 1, false, true}, 999, 401, 0},
        {"progressive", {80, 2, 2, true, false}, 1281, 963, 0},
        {"progressive large box", {80, 2, 2, true, false}, 1281, 963, 1},
        {"one side just over 320", {90, 2, 2, false, false}, 321, 200, 0},
        {"kept size but tall", {90, 2, 2, false, false}, 300, 390, 0},
        // 9000 rows into 400 skips whole row groups between sampled rows.
        {"very tall 420", {90, 2, 2, false, false}, 100, 9000, 0},
        {"very tall progressive", {90, 2, 2, true, false}, 100, 9000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = (d / "p.jpg").string();
        auto data = graphics::EncodeJpeg(CameraLike(c.w, c.h, 9), c.o);
        WriteAll(path, data);
        auto fit = FitPicture(path, c.setting);
        ASSERT_TRUE(fit.has_value());
        const FitSize size = *FittedSize(c.w, c.h, c.setting);
        graphics::JpegReadOptions scaled;
        // The reference copies FitPicture's split. Progressive files are decoded at the n/8 scale
        // from JpegScaleFor, and sequential files are decoded at full size. Equality in the
        // sequential case shows that the row-sampled decode matches a full decode followed by the
        // stretch.
        if (c.o.progressive) scaled.scaleEighths = graphics::JpegScaleFor(c.w, c.h, size.width, size.height);
        Bitmap expect = Stretched(graphics::JpegReader(data, scaled).ReadAll(), size);
        EXPECT_TRUE(fit->bitmap == expect);
        EXPECT_EQ(fit->sourceWidth, c.w);
        EXPECT_EQ(fit->sourceHeight, c.h);
    }
}

TEST(FitPicture, OtherFormatsFitLikeJpegAndComeOut24Bit) {
    // Needs ImageMagick's convert to write BMP, PNG and GIF files.
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    auto ppm = (d / "src.ppm").string();
    WriteAll(ppm, ToPpm(CameraLike(700, 600, 4)));
    for (const char* target : {"BMP3:p.bmp", "PNG24:p.png", "p.gif"}) {
        SCOPED_TRACE(target);
        std::string t = target;
        // A prefix before the colon picks convert's output format. "PNG24:p.png" gives the file
        // d/p.png and the destination "PNG24:" plus that path; "p.gif" has no colon and is used
        // for both.
        std::string file = (d / t.substr(t.find(':') == std::string::npos ? 0 : t.find(':') + 1)).string();
        std::string destination = t.find(':') == std::string::npos ? file : t.substr(0, t.find(':') + 1) + file;
        ASSERT_NO_FATAL_FAILURE(RunTool("convert " + ppm + " " + destination));
        auto fit = FitPicture(file, 0);
        ASSERT_TRUE(fit.has_value());
        EXPECT_EQ(fit->bitmap.format(), graphics::PixelFormat::Bit24);
        // 700x600 in setting 0 fits to 280x240, as in kTable.
        EXPECT_TRUE(fit->bitmap == Stretched(graphics::LoadPicture(file), FitSize{280, 240}));
    }
}

// 200x100 exceeds 320 on neither side, so it is copied unstretched. The 50-colour palette BMP
// shows that setFormat still turns a kept bitmap into 24 bits with unchanged pixels.
TEST(FitPicture, APictureInsideTheBoxKeepsItsPixels) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    Bitmap src = CameraLike(200, 100, 6);
    auto ppm = (d / "src.ppm").string();
    WriteAll(ppm, ToPpm(src));
    auto png = (d / "small.png").string();
    ASSERT_NO_FATAL_FAILURE(RunTool("convert " + ppm + " PNG24:" + png));
    auto bmp8 = (d / "small8.bmp").string();
    ASSERT_NO_FATAL_FAILURE(RunTool("convert " + ppm + " -colors 50 -type Palette BMP3:" + bmp8));
    for (int setting : {0, 1}) {
        auto fit = FitPicture(png, setting);
        ASSERT_TRUE(fit.has_value());
        EXPECT_TRUE(fit->bitmap == src);
        auto fit8 = FitPicture(bmp8, setting);
        ASSERT_TRUE(fit8.has_value());
        EXPECT_EQ(fit8->bitmap.format(), graphics::PixelFormat::Bit24);
        EXPECT_TRUE(fit8->bitmap == graphics::LoadPicture(bmp8));
    }
}

TEST(FitPicture, FailsWithoutRaising) {
    ScratchDir d;
    auto good = graphics::EncodeJpeg(CameraLike(400, 300));
    auto write = [&](const std::string& name, const std::vector<std::uint8_t>& data) {
        WriteAll(d / name, data);
        return (d / name).string();
    };
    auto zeroWidth = good;
    // Finds the first FF C0 start-of-frame marker. The width sits at marker+7 and marker+8, and
    // the bound i+9 keeps the writes inside the buffer.
    for (std::size_t i = 2; i + 9 < zeroWidth.size(); ++i)
        if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {
            zeroWidth[i + 7] = zeroWidth[i + 8] = 0;
            break;
        }
    auto huge = good;
    // Rewrites the frame so it declares 12000 rows of 9000 pixels, while the scan data still holds
    // only 400x300.
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            bytes::PutBE16(huge, i + 5, 12000);
            bytes::PutBE16(huge, i + 7, 9000);
            break;
        }
    std::vector<std::uint8_t> damaged = good;
    // Overwrites the segments that follow the start-of-image marker, so no header can be parsed.
    for (std::size_t i = 2; i < 40; ++i) damaged[i] = 0x11;
    // A 54-byte BMP header: data offset 54, info-header size 40, 1 plane and 24 bits. Width and
    // height stay 0 from Zeros.
    bytes::Writer zeroBmp;
    zeroBmp.Raw(std::string_view("BM"));
    zeroBmp.Zeros(52);
    bytes::PutLE32(zeroBmp.data(), 10, 54);
    bytes::PutLE32(zeroBmp.data(), 14, 40);
    bytes::PutLE16(zeroBmp.data(), 26, 1);
    bytes::PutLE16(zeroBmp.data(), 28, 24);
    struct Case {
        const char* name;
        std::string file;
        int setting;
    } cases[] = {
        {"setting 2", write("ok.jpg", good), 2},
        {"setting -1", write("ok.jpg", good), -1},
        {"missing file", (d / "nothing.jpg").string(), 0},
        {"a folder", d.str(), 0},
        {"unknown extension", write("ok.tif", good), 0},
        {"metafile", write("ok.emf", good), 0},
        {"damaged header", write("bad.jpg", damaged), 0},
        {"zero width", write("zero.jpg", zeroWidth), 0},
        {"zero-sized bitmap", write("zero.bmp", zeroBmp.take()), 0},
        {"declared far larger than its data", write("huge.jpg", huge), 1},
        {"a JPEG named .png", write("ok.png", good), 0},
    };
    // Each case must return none rather than throw. Decoder exceptions, such as the PNG decoder
    // meeting JPEG bytes, are caught inside FitPicture.
    for (const auto& c : cases) EXPECT_FALSE(FitPicture(c.file, c.setting).has_value()) << c.name;
    // The unchanged bytes under a JPEG name fit, so every refusal above comes from the change each
    // case makes.
    EXPECT_TRUE(FitPicture(write("ok.jpg", good), 0).has_value());
}

// A JPEG cut short is damaged, not a picture with a grey end, wherever it
// was cut: even where the stretch samples no row of the missing part.
TEST(FitPicture, RefusesAJpegCutShort) {
    ScratchDir d;
    for (bool progressive : {false, true}) {
        graphics::JpegEncodeOptions o;
        o.progressive = progressive;
        const auto whole = graphics::EncodeJpeg(CameraLike(1600, 1200, 6), o);
        const auto path = (d / "cut.jpg").string();
        WriteAll(path, whole);
        // The whole file must fit first, so that each later refusal is caused by the cut alone.
        ASSERT_TRUE(FitPicture(path, 0).has_value());
        for (double part : {0.3, 0.7, 0.999}) {
            SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") + " cut to " + std::to_string(part));
            WriteAll(path,
                     std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() * part)));
            EXPECT_FALSE(FitPicture(path, 0).has_value());
        }
        // Dropping the last two bytes removes the end-of-image marker FF D9 and leaves all the
        // scan data in place.
        WriteAll(path, std::vector<std::uint8_t>(whole.begin(), whole.end() - 2));  // only the end marker missing
        EXPECT_FALSE(FitPicture(path, 0).has_value());
    }
}

// The pixel limit is on what is decoded: a valid picture declared beyond it
// is decoded already reduced and fits.
TEST(FitPicture, APictureBeyondThePixelLimitFitsThroughTheScaledDecode) {
    ScratchDir d;
    const auto path = (d / "big.jpg").string();
    // A uniform grey of 128 looks the same at any decode scale and stretch, so every output byte
    // must be 128. In setting 0, 12000x9000 fits to 320 x MulDiv(320,9000,12000)=240.
    WriteAll(path, UniformGreyJpeg(12000, 9000));
    for (int setting : {0, 1}) {
        auto fit = FitPicture(path, setting);
        ASSERT_TRUE(fit.has_value()) << setting;
        EXPECT_EQ(fit->sourceWidth, 12000);
        EXPECT_EQ(fit->sourceHeight, 9000);
        EXPECT_EQ(fit->bitmap.width(), setting == 0 ? 320 : 640);
        EXPECT_EQ(fit->bitmap.height(), setting == 0 ? 240 : 480);
        EXPECT_TRUE(std::all_of(fit->bitmap.pixels().begin(), fit->bitmap.pixels().end(),
                                [](std::uint8_t v) { return v == 128; }));
    }
}

TEST(FitPicture, ReadsReadOnlyAndUpperCaseNamedFiles) {
    ScratchDir d;
    // The upper-case JPG extension must still select the JPEG decoder. 640x480 then fits to
    // 320x240.
    auto path = (d / "SHOT.JPG").string();
    WriteAll(path, graphics::EncodeJpeg(CameraLike(640, 480)));
    ASSERT_TRUE(files::SetAttributes(path, files::kAttrReadOnly));
    auto fit = FitPicture(path, 0);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->bitmap.width(), 320);
    // Clears the read-only attribute so that no read-only file is left in the scratch folder.
    ASSERT_TRUE(files::SetAttributes(path, files::kAttrNormal));
}

}  // namespace
}  // namespace orvo::album
