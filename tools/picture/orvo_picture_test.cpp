// orvo-picture against tools no one here wrote: ImageMagick's negate,
// correlation, statistics, roll, grey, rotation and sampling, netpbm's
// pamflip and Pillow's resize, on pictures the test makes; and the
// program's handling of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "album/imaging/picture_filters.h"
#include "platform/base/graphics/picture_test_support.h"

namespace orvo {
namespace {

using graphics::Bitmap;
using namespace graphics::testutil;

// Every test here needs ImageMagick's convert, which SetUp requires; each test also works in its
// own scratch directory.
class PictureTool : public ::testing::Test {
protected:
    void SetUp() override { RequireTool("convert", "imagemagick"); }

    // Writes `b` as a PNG (through ImageMagick) and gives its path.
    std::string Input(const Bitmap& b, const std::string& name = "in") {
        // The test picture is first written as PPM and then converted, so the program reads a PNG.
        // The PPM stays at name.ppm for tools that read PPM.
        std::string ppm = (dir_ / (name + ".ppm")).string(), png = (dir_ / (name + ".png")).string();
        orvo::testing::WriteAll(ppm, ToPpm(b));
        RunTool("convert '" + ppm + "' '" + png + "'");
        return png;
    }

    // Runs the program; its exit code, with its error output in *err.
    int Tool(const std::string& args, std::string* err = nullptr) {
        const std::string errFile = (dir_ / "err.txt").string();
        // Standard error goes to err.txt, which each call overwrites, and is read back only when
        // err is given.
        const int rc =
            orvo::testing::RunCommand(std::string("'") + ORVO_PICTURE_EXE + "' " + args + " 2>'" + errFile + "'");
        if (err) {
            auto bytes = orvo::testing::ReadAll(errFile);
            err->assign(bytes.begin(), bytes.end());
        }
        return rc;
    }

    Bitmap ToolResult(const std::string& in, const std::string& ops) {
        const std::string out = (dir_ / "out.ppm").string();
        std::string err;
        // EXPECT rather than ASSERT, so a failing run still reads whatever out.ppm holds. Every
        // call writes to the same path.
        EXPECT_EQ(Tool("'" + in + "' '" + out + "' " + ops, &err), 0) << ops << ": " << err;
        auto bytes = orvo::testing::ReadAll(out);
        return FromPpm(std::string(bytes.begin(), bytes.end()));
    }

    Bitmap Magick(const std::string& in, const std::string& ops, int w, int h) {
        // ImageMagick writes raw 8-bit RGB to standard output. The caller must give the size the
        // operation produces, since raw RGB carries none.
        return FromRgb(ToolOutput("convert '" + in + "' " + ops + " -depth 8 rgb:-"), w, h);
    }

    orvo::testing::ScratchDir dir_{"picture-tool"};
};

// The pixels more than `r` from every edge.
template <typename Check>
void Inside(const Bitmap& a, const Bitmap& b, int r, Check check) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    // Skips r + 1 rows and columns at each side. For r = 1 on 24 rows, y runs from 2 to 21.
    for (int y = r + 1; y < a.height() - 1 - r; ++y)
        for (int x = r + 1; x < a.width() - 1 - r; ++x)
            for (int c = 0; c < 3; ++c) check(a.row(y)[3 * x + c], b.row(y)[3 * x + c], x, y);
}

std::string Number(double v) {
    char buf[64];
    // %.17g prints enough digits for the double to read back exactly, e.g. 1.0 / 9 as
    // 0.11111111111111110.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

TEST_F(PictureTool, NegativeEqualsImageMagickNegate) {
    const std::string in = Input(CameraLike(40, 30, 3, 80));
    // Exact equality over the whole picture, border included.
    EXPECT_EQ(ToolResult(in, "filter 'Negative (Effects linear)'"), Magick(in, "-negate", 40, 30));
}

// Every linear row in RGB against ImageMagick's correlation with the same
// weights, scale 1 / divisor and bias as a percentage of 255: exact where the
// divisor is 1, within 1 elsewhere (ImageMagick rounds, the filter
// truncates), on the pixels the border rule leaves alone.
TEST_F(PictureTool, EveryLinearRowEqualsImageMagickCorrelationInside) {
    const int w = 36, h = 28;
    const std::string in = Input(CameraLike(w, h, 5, 70));
    for (const album::FilterRow& row : album::FilterRows()) {
        if (row.kind != album::kFilterLinear) continue;
        SCOPED_TRACE(row.name);
        // The kernel array is indexed from 3 - r to 3 + r, so its centre sits at index 3. For r =
        // 1 that means rows and columns 2..4: nine weights, row by row, in a "3x3:" correlation.
        const int r = row.size, n = 2 * r + 1;
        std::string weights;
        for (int i = 3 - r; i <= 3 + r; ++i)
            for (int j = 3 - r; j <= 3 + r; ++j)
                weights += (weights.empty() ? "" : ",") +
                           std::to_string(row.kernel[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
        // The bias becomes a percentage of 255, e.g. a bias of 128 gives about 50.196%.
        const std::string magick = "-define convolve:scale=" + Number(1.0 / row.divisor) + " -bias " +
                                   Number(100.0 * row.bias / 255.0) + "% -morphology Correlate '" + std::to_string(n) +
                                   "x" + std::to_string(n) + ": " + weights + "'";
        const Bitmap ours = ToolResult(in, "filter '" + row.name + "'"), theirs = Magick(in, magick, w, h);
        const int tolerance = row.divisor == 1 ? 0 : 1;
        int off = 0;
        Inside(ours, theirs, r, [&](int a, int b, int x, int y) {
            // off counts only mismatches, because of short-circuiting, so at most five failures
            // are reported per row.
            if (std::abs(a - b) > tolerance && off++ < 5)
                ADD_FAILURE() << a << " against " << b << " at " << x << "," << y;
        });
    }
}

Bitmap Grey(const Bitmap& b) {
    Bitmap g = b;
    // Copies the middle channel into the other two, so every pixel has three equal values.
    for (std::size_t i = 0; i < g.pixels().size(); i += 3) g.pixels()[i] = g.pixels()[i + 2] = g.pixels()[i + 1];
    return g;
}

TEST_F(PictureTool, MaximumAndMinimumOnAGreyPictureEqualImageMagickStatistics) {
    const std::string in = Input(Grey(CameraLike(30, 24, 8, 90)));
    const auto same = [](int a, int b, int x, int y) { ASSERT_EQ(a, b) << x << "," << y; };
    // Both statistics use a 3x3 window, so one pixel of border is left out.
    Inside(ToolResult(in, "filter 'Maximum (Static)'"), Magick(in, "-statistic Maximum 3x3", 30, 24), 1, same);
    Inside(ToolResult(in, "filter 'Minimum (Static)'"), Magick(in, "-statistic Minimum 3x3", 30, 24), 1, same);
}

// Without intensities 0 and 255 the "median" takes the pixel a row down
// and a column right: ImageMagick's roll by -1, -1.
TEST_F(PictureTool, MedianEqualsImageMagickRollInside) {
    Bitmap b = CameraLike(30, 24, 9, 40);
    // Clamping to 1..254 removes intensities 0 and 255, which the comment above says changes the
    // median's choice.
    for (auto& p : b.pixels()) p = static_cast<std::uint8_t>(std::clamp<int>(p, 1, 254));
    const std::string in = Input(b);
    Inside(ToolResult(in, "filter 'Median (Static)' rgb 111"), Magick(in, "-roll -1-1", 30, 24), 1,
           [](int a, int b2, int x, int y) { ASSERT_EQ(a, b2) << x << "," << y; });
}

// ImageMagick's Lightness is (max + min) / 2 rounded; the album's grey
// truncates: equal where max + min is even, within 1 elsewhere.
TEST_F(PictureTool, GrayEqualsImageMagickLightness) {
    const Bitmap b = CameraLike(32, 20, 4, 90);
    const std::string in = Input(b);
    const Bitmap ours = ToolResult(in, "gray"), theirs = Magick(in, "-grayscale Lightness", 32, 20);
    int odd = 0;
    for (std::size_t i = 0; i < b.pixels().size(); i += 3) {
        const std::uint8_t* p = b.pixels().data() + i;
        // max + min of the source pixel decides whether the rounding may differ by one.
        const int sum = std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]});
        for (int c = 0; c < 3; ++c) {
            const int a = ours.pixels()[i + static_cast<std::size_t>(c)],
                      t = theirs.pixels()[i + static_cast<std::size_t>(c)];
            if (sum % 2 == 0)
                ASSERT_EQ(a, t) << i;
            else
                ASSERT_LE(std::abs(a - t), 1) << i;
        }
        odd += sum % 2;
    }
    // Proves that the tolerant branch was exercised at least once.
    EXPECT_GT(odd, 0);
}

// Quarter turns of an even-sized picture about its middle use every pixel
// once, exactly as the two tools turn it.
TEST_F(PictureTool, QuarterTurnsEqualImageMagickRotateAndPamflip) {
    RequireTool("pamflip", "netpbm");
    const Bitmap b = CameraLike(36, 24, 6, 60);
    // ppm is the PPM that Input wrote before converting, which pamflip reads directly.
    const std::string in = Input(b), ppm = (dir_ / "in.ppm").string();
    struct Turn {
        int angle;
        const char *magick, *pamflip;
    } turns[] = {{90, "-rotate 90", "-cw"}, {180, "-rotate 180", "-r180"}, {270, "-rotate 270", "-ccw"}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.angle);
        const Bitmap ours = ToolResult(in, "rotate " + std::to_string(t.angle));
        // Quarter turns swap the 36x24 sides; only 180 keeps them.
        const int w = t.angle == 180 ? 36 : 24, h = t.angle == 180 ? 24 : 36;
        EXPECT_EQ(ours, Magick(in, t.magick, w, h));
        EXPECT_EQ(ours, FromPpm(ToolOutput(std::string("pamflip ") + t.pamflip + " '" + ppm + "'")));
    }
}

// The plain stretch takes the source pixel under each target pixel's
// centre, as ImageMagick's -sample does.
TEST_F(PictureTool, StretchEqualsImageMagickSample) {
    const std::string in = Input(CameraLike(37, 23, 2, 60));
    // The sizes shrink and enlarge a picture of odd size, so centres fall between source pixels.
    EXPECT_EQ(ToolResult(in, "stretch 16 11"), Magick(in, "-sample '16x11!'", 16, 11));
    EXPECT_EQ(ToolResult(in, "stretch 90 50"), Magick(in, "-sample '90x50!'", 90, 50));
}

double Psnr(const Bitmap& a, const Bitmap& b) {
    EXPECT_EQ(a.pixels().size(), b.pixels().size());
    double se = 0;
    for (std::size_t i = 0; i < a.pixels().size() && i < b.pixels().size(); ++i) {
        const double d = static_cast<double>(a.pixels()[i]) - b.pixels()[i];
        se += d * d;
    }
    const double mse = se / static_cast<double>(a.pixels().size());
    // Identical pictures would give infinity, so they are capped at 99. A PSNR of 35 dB
    // corresponds to a mean squared error of about 20.6 (65025 / 10^3.5).
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Each kernel enlarging a smooth picture twice against Pillow's filter of
// the same family. Pillow maps pixel centres, the album first and last
// pixels onto each other, so the bytes differ; the pictures do not.
TEST_F(PictureTool, EveryKernelEnlargingASmoothPictureStaysCloseToPillow) {
    RequireTool("/usr/bin/python3", "python3");
    const int w = 48, h = 36;
    Bitmap smooth(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = smooth.row(y) + 3 * x;
            // The ranges stay within 0..255 (27..227, 37..217 and 40..200), so the casts never
            // wrap.
            p[2] = static_cast<std::uint8_t>(127 + 100 * std::sin(x / 6.0) * std::cos(y / 8.0));
            p[1] = static_cast<std::uint8_t>(127 + 90 * std::cos((x + y) / 9.0));
            p[0] = static_cast<std::uint8_t>(120 + 80 * std::sin((x - 2 * y) / 11.0));
        }
    const std::string in = Input(smooth), ppm = (dir_ / "in.ppm").string();
    const struct {
        const char *kernel, *pillow;
    } pairs[] = {{"SplineFilter", "BICUBIC"},  {"BellFilter", "BICUBIC"},    {"TriangleFilter", "BILINEAR"},
                 {"BoxFilter", "BOX"},         {"HermiteFilter", "BICUBIC"}, {"Lanczos3Filter", "LANCZOS"},
                 {"MitchellFilter", "BICUBIC"}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.kernel);
        const std::string out = (dir_ / "pillow.ppm").string();
        // Pillow reads the same in.ppm and writes pillow.ppm, which each pass overwrites. 2 * w
        // and 2 * h give 96 x 72, matching the program's resample.
        RunTool("/usr/bin/python3 -c \"from PIL import Image; Image.open('" + ppm + "').resize((" +
                std::to_string(2 * w) + ", " + std::to_string(2 * h) + "), Image." + p.pillow + ").save('" + out +
                "')\"");
        const auto bytes = orvo::testing::ReadAll(out);
        const Bitmap theirs = FromPpm(std::string(bytes.begin(), bytes.end()));
        const Bitmap ours = ToolResult(in, std::string("resample 96 72 ") + p.kernel);
        EXPECT_GT(Psnr(ours, theirs), 35.0);
    }
}

TEST_F(PictureTool, SeedPinsTheGeneratorAndEveryOperationRuns) {
    const std::string in = Input(CameraLike(24, 18, 2, 30));
    // Putting the option after the operation's words gives the same result as putting it before.
    EXPECT_EQ(ToolResult(in, "spray 6 --seed 12"), ToolResult(in, "--seed 12 spray 6"));
    EXPECT_EQ(ToolResult(in, "sand 30 --seed 3"), ToolResult(in, "sand 30 --seed 3"));
    const char* ops[] = {"lightness 40",      "contrast -90",
                         "rgb 10 -20 30",     "hsl 90 -10 5",
                         "gamma 2.2",         "oldlook",
                         "halfmirror",        "mosaic 4 4",
                         "sinus 3 2 4 5 0 0", "filter 'Blur Gaussian (Blur linear)' hsl 101"};
    for (const char* op : ops) EXPECT_EQ(ToolResult(in, op).width(), 24) << op;
    // noenlarge keeps the width, while 45 degrees enlarged gives 24·cos45° + 18·sin45° ≈ 29.7,
    // expected here as 30.
    EXPECT_EQ(ToolResult(in, "rotate 30 noenlarge --bg 0,0,255").width(), 24);
    EXPECT_EQ(ToolResult(in, "rotate 45").width(), 30);
    EXPECT_EQ(ToolResult(in, "resample 12 9 Lanczos3Filter").height(), 9);
    const Bitmap box = ToolResult(in, "preview 100 100 centre");
    EXPECT_EQ(box.width(), 100);
    EXPECT_EQ(box.height(), 100);
}

// A file that cannot be read or written exits 1 naming it; a wrong word
// exits 2 naming it.
TEST_F(PictureTool, BadInputNamesTheFileOrWord) {
    const std::string in = Input(CameraLike(8, 6));
    const std::string out = (dir_ / "o.ppm").string();
    struct Case {
        std::string args, named;
        // Word errors exit 2, so only the two file cases give 1.
        int code = 2;
    } cases[] = {
        {"'" + (dir_ / "missing.png").string() + "' '" + out + "' gray", "missing.png: cannot read the picture", 1},
        {"'" + in + "' '" + out + "' blur", "'blur'"},
        {"'" + in + "' '" + out + "' filter 'Blur'", "'Blur'"},
        {"'" + in + "' '" + out + "' filter 'Null (Linear)' lab", "'lab'"},
        {"'" + in + "' '" + out + "' lightness ten", "'ten'"},
        {"'" + in + "' '" + out + "' gamma nan", "'nan'"},
        {"'" + in + "' '" + out + "' gray extra", "'extra'"},
        {"'" + in + "' '" + out + "' mosaic 4", "missing"},
        {"'" + in + "' '" + out + "' gray --seed x", "'x'"},
        {"'" + in + "' '" + out + "' resample 0 10 BoxFilter", "size must be positive"},
        {"'" + in + "' '" + out + "' resample 10 10 Box", "'Box'"},
        {"'" + in + "' '" + out + "' resample 10 10", "kernel name"},
        {"'" + in + "' '" + out + "' stretch 5", "height"},
        {"'" + in + "' '" + out + "' stretch 5 5 5", "'5'"},
        {"'" + in + "' '" + out + "' rotate right", "'right'"},
        {"'" + in + "' '" + out + "' rotate 90 --bg 1,2", "'1,2'"},
        {"'" + in + "' '" + out + "' rotate 90 --bg 1,2,256", "'1,2,256'"},
        {"'" + in + "' '" + out + "' rotate 90 sideways", "'sideways'"},
        {"'" + in + "' '" + (dir_ / "no" / "o.ppm").string() + "' gray", "o.ppm: ", 1},
        {"'" + in + "' '" + out + "' gray --bg 1,2,3", "--bg goes with rotate"},
        {"'" + in + "' '" + out + "' gray --seed 1 --seed 2", "--seed is given twice"},
        {"'" + in + "'", "IN, OUT"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(Tool(c.args, &err), c.code) << c.args;
        EXPECT_NE(err.find(c.named), std::string::npos) << c.args << ": " << err;
    }
    // No case, not even the unwritable-folder one, may leave the output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace orvo
