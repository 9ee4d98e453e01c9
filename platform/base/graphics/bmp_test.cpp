/*
 * Round-trips noise bitmaps of every size from 1 x 1 to 5 x 3 through EncodeBmp and DecodeBmp,
 * checking the file size against padded rows, the pixels and the Bit24 tag, then checks that
 * ImageMagick's convert reads an encoded 7 x 5 file back to the same pixels.
 */
#include <gtest/gtest.h>

#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::graphics {
namespace {

// Fills a bitmap with seeded pattern bytes, so each size gets different but repeatable pixels.
Bitmap Noise(int w, int h, std::uint32_t seed) {
    Bitmap b(w, h);
    auto bytes = testing::PatternBytes(b.pixels().size(), seed);
    std::copy(bytes.begin(), bytes.end(), b.pixels().begin());
    return b;
}

TEST(EncodeBmp, PaddedRowsReadBackHereAndInImageMagick) {
    for (int w = 1; w <= 5; ++w) {
        for (int h = 1; h <= 3; ++h) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            const Bitmap b = Noise(w, h, static_cast<std::uint32_t>(w * 10 + h));
            const auto file = EncodeBmp(b);
            // Expected row length in the file: 3 bytes per pixel rounded up to 4.
            const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
            ASSERT_EQ(file.size(), 54 + stride * static_cast<std::size_t>(h));
            EXPECT_TRUE(DecodeBmp(file) == b);
            EXPECT_EQ(DecodeBmp(file).format(), PixelFormat::Bit24);
        }
    }
    testutil::RequireTool("convert", "imagemagick");
    testing::ScratchDir dir;
    const Bitmap b = Noise(7, 5, 3);
    testing::WriteAll(dir / "n.bmp", EncodeBmp(b));
    EXPECT_TRUE(testutil::FromPpm(testutil::ToolOutput("convert '" + (dir / "n.bmp").string() + "' ppm:-")) == b);
}

}  // namespace
}  // namespace orvo::graphics
