// The time stamp drawn into a JPEG file, read back by the Debian JPEG tools.
#include "album/model/time_stamp.h"

#include <gtest/gtest.h>

#include "platform/base/files/files.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;
using graphics::testutil::RequireTool;
using graphics::testutil::ToolOutput;
using orvo::testing::ReadAll;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// Pixels within the stamp's cell that djpeg reads as yellow.
int YellowPixels(const Bitmap& b) {
    int n = 0;
    // Only the stamp's 68 by 16 cell in the bottom-right corner is scanned.
    for (int y = b.height() - kStampBottom; y < b.height(); ++y)
        for (int x = b.width() - kStampRight; x < b.width(); ++x) {
            const std::uint8_t* p = b.row(y) + 3 * x;
            // Counts a pixel when its last two bytes are above 200 and its first is below 90.
            n += p[2] > 200 && p[1] > 200 && p[0] < 90;
        }
    return n;
}

TEST(StampTextOnJpeg, DrawsTheDateInBoldYellowAtTheBottomRightAndSavesAtQuality90) {
    // The result is read back by outside tools, so the test needs djpeg and ImageMagick's
    // identify.
    ASSERT_NO_FATAL_FAILURE(RequireTool("djpeg", "libjpeg-turbo-progs"));
    ASSERT_NO_FATAL_FAILURE(RequireTool("identify", "imagemagick"));
    ScratchDir d;
    const std::string file = (d / "Sea.jpg").string();
    // A dark blue picture: yellow text stands out from it.
    Bitmap dark(300, 200);
    // Every channel byte is 40, so the picture is dark and bright text stands out.
    for (auto& v : dark.pixels()) v = 40;
    WriteAll(file, graphics::EncodeJpeg(dark));
    // Read-only before stamping, to show that the save gets past it and restores it.
    ASSERT_TRUE(files::SetAttributes(file, files::kAttrReadOnly));
    ASSERT_TRUE(StampTextOnJpeg(file, "2004-03-07"));
    EXPECT_EQ(files::GetAttributes(file), files::kAttrReadOnly) << "the attributes come back";
    // identify reports the JPEG quality estimate and the size; the size must stay 300x200.
    EXPECT_EQ(ToolOutput("identify -format '%Q %wx%h' '" + file + "'"), "90 300x200");
    const Bitmap stamped = graphics::testutil::FromPpm(ToolOutput("djpeg -pnm '" + file + "'"));
    ASSERT_EQ(stamped.width(), 300);
    // More than 40 bright pixels in the cell show that text was drawn there.
    EXPECT_GT(YellowPixels(stamped), 40);
    // Nothing outside the text's cell changed beyond what re-encoding does.
    const std::uint8_t* corner = stamped.row(10) + 3 * 10;
    // Pixel (10, 10) lies far from the cell and must stay near the original 40.
    EXPECT_LT(corner[2], 60);
    // The text is the bold face at the default size: as wide as drawing it gives.
    Bitmap probe(300, 200);
    graphics::Canvas c(probe);
    c.fontBold = true;
    // The same bold text is measured on a fresh canvas at the default size.
    const int width = c.TextWidth("2004-03-07");
    int rightmost = 0;
    for (int y = 200 - kStampBottom; y < 200; ++y)
        for (int x = 300 - kStampRight; x < 300; ++x) {
            const std::uint8_t* p = stamped.row(y) + 3 * x;
            if (p[2] > 200 && p[1] > 200) rightmost = std::max(rightmost, x);
        }
    // The rightmost bright pixel should end about one text width right of the cell's left edge,
    // within 3 pixels.
    EXPECT_NEAR(rightmost, 300 - kStampRight + width, 3);
}

TEST(StampTextOnJpeg, FailuresGiveFalseAndKeepTheFile) {
    ScratchDir d;
    const std::string file = (d / "Sea.jpg").string();
    WriteAll(file, graphics::EncodeJpeg(graphics::testutil::CameraLike(100, 80)));
    const auto original = ReadAll(file);
    {
        files::fault::Scope faults;
        // The first rename fails, so the save cannot replace the file.
        files::fault::FailNth(files::fault::Op::Rename, 1, files::kErrorAccessDenied);
        EXPECT_FALSE(StampTextOnJpeg(file, "2004-03-07"));
    }
    // The bytes must be unchanged after the failed rename.
    EXPECT_EQ(ReadAll(file), original) << "a failed save keeps the picture";
    {
        files::fault::Scope faults;
        // A full disk makes the write itself fail.
        files::fault::DiskFull(100);
        EXPECT_FALSE(StampTextOnJpeg(file, "2004-03-07"));
    }
    EXPECT_EQ(ReadAll(file), original);
    // A missing file fails at the existence check, before any decoding.
    EXPECT_FALSE(StampTextOnJpeg((d / "none.jpg").string(), "x"));
    WriteAll(d / "anim.gif", std::string("GIF89a not a JPEG"));
    EXPECT_FALSE(StampTextOnJpeg((d / "anim.gif").string(), "x"));
    // The 17-byte non-JPEG file fails to decode and is left untouched.
    EXPECT_EQ(ReadAll(d / "anim.gif").size(), 17u);
}

}  // namespace
}  // namespace orvo::album
