// Frames: the pixel rule against ImageMagick's composition, and burning a
// frame file into a JPEG file without losing a picture on any failure.
#include "album/imaging/photo_frames.h"

#include <gtest/gtest.h>

#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::album {
namespace {

using graphics::Bitmap;
using graphics::testutil::CameraLike;
using graphics::testutil::FromPpm;
using graphics::testutil::RequireTool;
using graphics::testutil::ToolOutput;
using orvo::testing::ReadAll;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

// Writes the bytes in blue, green, red order, so the colour arguments land reversed in memory.
void Put(Bitmap& b, int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t bl) {
    std::uint8_t* p = b.row(y) + 3 * x;
    p[0] = bl, p[1] = g, p[2] = r;
}

// A frame: a noisy border, a black inside, and a few pixels next to black.
Bitmap TestFrame(int w, int h) {
    // Starts from a noisy, camera-like picture. Every pixel at least 8 in from each edge is then
    // made black, the part the photo should show through.
    Bitmap f = CameraLike(w, h, 9, 30);
    for (int y = 8; y < h - 8; ++y)
        for (int x = 8; x < w - 8; ++x) Put(f, x, y, 0, 0, 0);
    // Three pixels just off black, each with a single channel at 1, check that only an exact (0,
    // 0, 0) lets the photo through.
    Put(f, 20, 20, 0, 0, 1);
    Put(f, 21, 20, 1, 0, 0);
    Put(f, 22, 20, 0, 1, 0);
    return f;
}

// The bitmap goes through a PPM and ImageMagick, so the BMP file is written by another tool as a
// 24-bit BMP. The path of the .bmp is returned; the .ppm stays in the folder.
std::string Bmp(const ScratchDir& d, const std::string& name, const Bitmap& b) {
    std::string ppm = (d / (name + ".ppm")).string(), bmp = (d / name).string();
    WriteAll(ppm, graphics::testutil::ToPpm(b));
    graphics::testutil::RunTool("convert '" + ppm + "' -type TrueColor BMP3:'" + bmp + "'");
    return bmp;
}

TEST(CombineFrameBitmap, EqualsImageMagicksCompositionWithBlackTransparent) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    ScratchDir d;
    const Bitmap photo = CameraLike(64, 48, 3, 40), frame = TestFrame(64, 48);
    const std::string photoBmp = Bmp(d, "photo.bmp", photo), frameBmp = Bmp(d, "frame.bmp", frame);
    Bitmap ours;
    ASSERT_TRUE(CombineFrameBitmap(&photo, &frame, &ours));
    // ImageMagick makes black transparent in the frame, composites the frame over the photo and
    // writes an 8-bit PPM, which is compared with our result byte for byte.
    const Bitmap theirs = FromPpm(ToolOutput("convert '" + photoBmp + "' \\( '" + frameBmp +
                                             "' -transparent black \\) -composite -depth 8 ppm:-"));
    EXPECT_TRUE(ours == theirs) << "byte for byte";
    EXPECT_EQ(ours.format(), graphics::PixelFormat::Bit24);
    // Only exact black lets the photo through.
    auto at = [](const Bitmap& b, int x, int y) { return std::vector<int>(b.row(y) + 3 * x, b.row(y) + 3 * x + 3); };
    // at() reads raw memory order. The pixel set through Put as (0, 0, 1) therefore reads back as
    // {1, 0, 0}, blue byte first.
    EXPECT_EQ(at(ours, 20, 20), (std::vector<int>{1, 0, 0})) << "(0, 0, 1) is opaque";
    EXPECT_EQ(at(ours, 21, 20), (std::vector<int>{0, 0, 1}));
    // (30, 30) lies in the black inside, so the photo shows there; (2, 2) lies in the noisy
    // border, so the frame shows.
    EXPECT_EQ(at(ours, 30, 30), at(photo, 30, 30));
    EXPECT_EQ(at(ours, 2, 2), at(frame, 2, 2));
    // The result may be the photo itself.
    Bitmap inPlace = photo;
    ASSERT_TRUE(CombineFrameBitmap(&inPlace, &frame, &inPlace));
    EXPECT_TRUE(inPlace == ours);
}

TEST(CombineFrameBitmap, MissingBitmapsOrDifferentSizesGiveFalse) {
    const Bitmap photo = CameraLike(32, 24), frame = TestFrame(32, 24);
    // One frame is narrower by two columns and one taller by one row, so each size mismatch is
    // refused on its own.
    const Bitmap wider = TestFrame(30, 24), taller = TestFrame(32, 25);
    // A 3 x 3 result with a copy kept, so the test can see that no refused call wrote into it.
    Bitmap out(3, 3);
    const Bitmap before = out;
    EXPECT_FALSE(CombineFrameBitmap(nullptr, &frame, &out));
    EXPECT_FALSE(CombineFrameBitmap(&photo, nullptr, &out));
    EXPECT_FALSE(CombineFrameBitmap(&photo, &frame, nullptr));
    EXPECT_FALSE(CombineFrameBitmap(&photo, &wider, &out));
    EXPECT_FALSE(CombineFrameBitmap(&photo, &taller, &out));
    EXPECT_TRUE(out == before) << "the result is untouched";
}

class CombineFrameFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture = (d / "Sea.jpg").string();
        frameFile = (d / "Frame01.bmp").string();
        // The picture file is an encoded JPEG of a noisy 320 x 240 image, and the frame is made at
        // the same size.
        WriteAll(picture, graphics::EncodeJpeg(CameraLike(320, 240, 5)));
        frameBitmap = TestFrame(320, 240);
        frameFile = Bmp(d, "Frame01.bmp", frameBitmap);
    }
    // What the file must hold: the decoded picture framed, saved as the
    // album saves pictures.
    std::vector<std::uint8_t> Expected(const std::vector<std::uint8_t>& jpeg) const {
        // The expectation decodes the same bytes the file held and re-encodes with EncodeJpeg. A
        // byte-for-byte match therefore needs EncodeJpeg and SaveJpeg to encode alike.
        Bitmap photo = graphics::DecodeJpeg(jpeg), out;
        EXPECT_TRUE(CombineFrameBitmap(&photo, &frameBitmap, &out));
        return graphics::EncodeJpeg(out);
    }
    ScratchDir d;
    std::string picture, frameFile;
    Bitmap frameBitmap;
};

TEST_F(CombineFrameFileTest, FramesThePictureInPlaceOrIntoATargetKeepingTheSource) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    const auto original = ReadAll(picture);
    const std::string target = (d / "framed.jpg").string();
    // The existing target is read-only and hidden. This shows that the save replaces it anyway and
    // puts those attributes back afterwards.
    WriteAll(target, std::string("old"));
    ASSERT_TRUE(files::SetAttributes(target, files::kAttrReadOnly | files::kAttrHidden));
    ASSERT_TRUE(CombineFrameFile(picture, frameFile, target));
    EXPECT_EQ(ReadAll(target), Expected(original));
    EXPECT_EQ(ReadAll(picture), original) << "a source that is not the target stays";
    EXPECT_EQ(files::GetAttributes(target), files::kAttrReadOnly | files::kAttrHidden) << "attributes come back";
    // identify prints the JPEG quality and the size; 90 is the album's save setting.
    EXPECT_EQ(ToolOutput("identify -format '%Q %wx%h' '" + target + "'"), "90 320x240");

    // With an empty target the result goes into the picture itself, which at this point still
    // holds the unframed original.
    ASSERT_TRUE(CombineFrameFile(picture, frameFile, ""));
    EXPECT_EQ(ReadAll(picture), Expected(original)) << "no target: the picture itself";
}

TEST_F(CombineFrameFileTest, FailuresGiveFalseAndLeaveEveryFileAsItWas) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    const std::string gif = (d / "anim.gif").string(), small = (d / "small.bmp").string();
    // A red GIF of the right size: it exists, but it is not a JPEG.
    graphics::testutil::RunTool("convert -size 320x240 xc:red '" + gif + "'");
    // A frame 300 wide. It reads fine but does not match the 320 x 240 picture; its path equals
    // `small`, so the return value is not needed.
    Bmp(d, "small.bmp", TestFrame(300, 240));
    // A short file that cannot be decoded. It serves both as a damaged picture and as a frame that
    // is no bitmap.
    WriteAll(d / "damaged.jpg", std::string("\xFF\xD8\xFF\xE0 broken"));
    const std::string target = (d / "target.jpg").string();
    struct Case {
        const char* what;
        std::string picture, frame;
    } cases[] = {
        {"missing picture", (d / "none.jpg").string(), frameFile},
        {"missing frame", picture, (d / "none.bmp").string()},
        {"picture not a JPEG", gif, frameFile},
        {"damaged JPEG", (d / "damaged.jpg").string(), frameFile},
        {"frame of another size", picture, small},
        {"frame that is no bitmap", picture, (d / "damaged.jpg").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is rewritten every round, so each case starts from the same contents.
        WriteAll(target, std::string("kept"));
        // A missing picture gives an empty "before" and is not compared afterwards.
        const auto before = files::Exists(c.picture) ? ReadAll(c.picture) : std::vector<std::uint8_t>{};
        EXPECT_FALSE(CombineFrameFile(c.picture, c.frame, target));
        EXPECT_EQ(ReadAll(target), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
        if (files::Exists(c.picture)) {
            EXPECT_EQ(ReadAll(c.picture), before);
        }
    }
    // A save that fails (the rename over the target) keeps the target.
    const auto original = ReadAll(picture);
    {
        // The Scope limits injected faults to this block. FailNth makes the first rename inside it
        // fail with an access-denied error.
        files::fault::Scope faults;
        files::fault::FailNth(files::fault::Op::Rename, 1, files::kErrorAccessDenied);
        EXPECT_FALSE(CombineFrameFile(picture, frameFile, ""));
    }
    EXPECT_EQ(ReadAll(picture), original);
    // A leftover temporary file is taken to carry '~' in its name. grep -c prints 0 and exits
    // non-zero when nothing matches, so "|| true" keeps the output at exactly "0\n".
    EXPECT_EQ(ToolOutput("ls -A '" + d.str() + "' | grep -c '~' || true"), "0\n") << "no temporary file is left";
}

}  // namespace
}  // namespace orvo::album
