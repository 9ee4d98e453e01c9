// The picture editor through the real program, as the README shows it: an
// album "Trip.dat" with a 320 x 240 picture "Sea", a frame pack with a
// 160 x 160 "Square.bmp"; the picture is inverted, stretched to 160 x 160,
// turned by 90 degrees and framed, and the album read back from its layout
// alone; the stored picture is compared with Pillow's version of the same
// steps.
#include <gtest/gtest.h>

#include <string>

#include "album/album_fixture.h"
#include "album/album_format_reader_test_util.h"
#include "platform/cabinet/cabinet.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/jpeg.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/picture_test_util.h"
#include "platform/graphics/test_picture.h"
#include "platform/root/root.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/testing/testing.h"

namespace orvo::album {
namespace {

using graphics::testutil::RequireTool;
using orvo::testing::ReadAll;
using orvo::testing::RunCommand;
using orvo::testing::WriteAll;

// A 160 x 160 frame: a 10-pixel coloured border, black (transparent) inside.
graphics::Bitmap SquareFrame() {
    graphics::Bitmap b(160, 160);
    graphics::Canvas c(b);
    c.FillRect({0, 0, 160, 160}, graphics::Color{200, 30, 60});
    c.FillRect({10, 10, 150, 150}, graphics::kBlack);
    return b;
}

TEST(PictorinProgram, EditsAPictureAndWritesItBackIntoTheAlbum) {
    RequireTool("/usr/bin/python3", "python3");
    RequireTool("/usr/bin/djpeg", "libjpeg-turbo-progs");
    std::string out;
    ASSERT_EQ(RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>&1", &out), 0) << out;
    const std::vector<std::uint8_t> source = graphics::EncodeJpeg(graphics::testutil::CameraLike(320, 240, 7, 6));
    const std::string albumPath = userstore::RootFolder() + "/OrvoUser/Album/Trip.dat";
    WriteAll(albumPath, fixture::AlbumBytes("Trip", {fixture::Record("Sea", kTypeJpeg, kFlagNew, source)}));
    WriteAll(root::DesktopFolder() + "/Kadrpack.cab",
             cabinet::WriteStored({{"Square.bmp", graphics::EncodeBmp(SquareFrame())}}));

    const std::string run = std::string("'") + PICTORIN_EXE +
                            "' --select ListView2=Trip.dat --select ListView1=Sea --click 'File/Edit Picture...'"
                            " --fill JvListBox1='Negative (Effects linear)' --answer 'Change Size ...'"
                            " --fill RatioCheckBox=0 --fill ActWidEdit=160 --fill ActHeiEdit=160 --answer OK"
                            " --answer 'Rotate...' --fill ValueGroup=90 --answer OK"
                            " --answer 'Photo Frame Editor...' --fill FrameList=Square.bmp --answer OK"
                            " --answer OK --dump 2>&1";
    out.clear();
    ASSERT_EQ(RunCommand(run, &out), 0) << out;

    albumformat::Album album;
    std::string error;
    ASSERT_TRUE(albumformat::ReadAlbum(ReadAll(albumPath), &album, &error)) << error;
    ASSERT_EQ(album.records.size(), 1u);
    const albumformat::Record& sea = album.records[0];
    EXPECT_EQ(sea.name, "Sea");
    EXPECT_EQ(sea.flags, 1);
    EXPECT_EQ(sea.frame, "Square");

    // The stored picture against Pillow: invert, nearest 160 x 160, a
    // quarter turn clockwise, of the source's own decode.
    orvo::testing::ScratchDir dir;
    WriteAll(dir / "source.jpg", source);
    WriteAll(dir / "stored.jpg", sea.picture);
    WriteAll(dir / "check.py", std::string(R"(
import subprocess, sys, io, math
from PIL import Image, ImageOps
def load(p):
    return Image.open(io.BytesIO(subprocess.run(['djpeg', '-pnm', p], check=True, capture_output=True).stdout)).convert('RGB')
d = sys.argv[1]
want = ImageOps.invert(load(d + '/source.jpg')).resize((160, 160), Image.NEAREST).transpose(Image.ROTATE_270)
got = load(d + '/stored.jpg')
if got.size != (160, 160):
    print('size', got.size); sys.exit(0)
a, b = want.tobytes(), got.tobytes()
mse = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
print('psnr', 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse))
)"));
    std::string psnr;
    ASSERT_EQ(RunCommand("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + dir.str() + "' 2>&1", &psnr), 0)
        << psnr;
    ASSERT_EQ(psnr.rfind("psnr ", 0), 0u) << psnr;
    EXPECT_GE(std::stod(psnr.substr(5)), 30.0) << psnr;
}

}  // namespace
}  // namespace orvo::album
