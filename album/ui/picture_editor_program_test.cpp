// The picture editor through the real program, as the README shows it: an
// album "Trip.dat" with a 320 x 240 picture "Sea", a frame pack with a
// 160 x 160 "Square.bmp"; the picture is inverted, stretched to 160 x 160,
// turned by 90 degrees and framed, and the album read back from its layout
// alone; the stored picture is compared with Pillow's version of the same
// steps.
#include <gtest/gtest.h>

#include <string>

#include "album/model/album_format_reader_test_support.h"
#include "album/model/album_test_support.h"
#include "platform/base/cabinet/cabinet.h"
#include "platform/base/graphics/canvas.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/userstore/userstore.h"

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

// An album "Trip.dat" holding the 320 x 240 picture "Sea", and a frame
// pack with "Square.bmp", on the fresh data root; the album's path.
std::string TripWithSea() {
    std::string out;
    EXPECT_EQ(RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>&1", &out), 0) << out;
    std::string albumPath = userstore::RootFolder() + "/OrvoUser/Album/Trip.dat";
    WriteAll(albumPath,
             fixture::AlbumBytes(
                 "Trip", {fixture::Record("Sea", kTypeJpeg, kFlagNew,
                                          graphics::EncodeJpeg(graphics::testutil::CameraLike(320, 240, 7, 6)))}));
    WriteAll(root::DesktopFolder() + "/Kadrpack.cab",
             cabinet::WriteStored({{"Square.bmp", graphics::EncodeBmp(SquareFrame())}}));
    return albumPath;
}

struct EditorRun {
    int code = -1;
    std::string out;
};

// Pictorin opening the editor on "Sea", then `actions`.
EditorRun EditSea(const std::string& actions) {
    EditorRun r;
    r.code = RunCommand(std::string("'") + PICTORIN_EXE +
                            "' --select ListView2=Trip.dat --select ListView1=Sea --click 'File/Edit Picture...' " +
                            actions + " 2>&1",
                        &r.out);
    return r;
}

// An answer that cannot be given inside a dialog the editor opened ends the
// run there: nothing more is pressed (not the editor's OK either), the
// album keeps its bytes and the exit code is 2.
TEST(PictorinProgram, AFailedAnswerInANestedDialogStopsTheRunAndChangesNothing) {
    const std::string album = TripWithSea();
    const auto before = ReadAll(album);
    const struct {
        const char* name;
        std::string actions, error;
    } cases[] = {
        {"resize dialog",
         "--fill JvListBox1='Negative (Effects linear)' --answer 'Change Size ...' --fill ActWidEdit=abc --answer OK "
         "--answer OK --dump",
         "error: cannot fill \"ActWidEdit\" of TResizeForm with \"abc\""},
        {"frame picker",
         "--fill JvListBox1='Negative (Effects linear)' --answer 'Photo Frame Editor...' --fill FrameList=Round.bmp "
         "--answer OK --answer OK --dump",
         "error: cannot fill \"FrameList\""},
        {"a button the nested dialog lacks",
         "--fill JvListBox1='Negative (Effects linear)' --answer 'Rotate...' --answer Sideways --answer OK --dump",
         "error: TRotCtrlForm has no button Sideways"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorRun r = EditSea(c.actions);
        EXPECT_EQ(r.code, 2) << r.out;
        const auto at = r.out.find(c.error);
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string after = r.out.substr(at);
        EXPECT_EQ(after.find("presses"), std::string::npos) << "pressed after the error:\n" << after;
        EXPECT_EQ(after.find("> --dump"), std::string::npos) << "the run went on:\n" << after;
        EXPECT_NE(after.find("Cancel (the run has stopped)"), std::string::npos) << after;
        EXPECT_EQ(ReadAll(album), before);
    }
}

// The picture stored for "Sea".
std::vector<std::uint8_t> StoredPicture(const std::string& album) {
    albumformat::Album a;
    std::string error;
    EXPECT_TRUE(albumformat::ReadAlbum(ReadAll(album), &a, &error)) << error;
    return a.records.size() == 1 ? a.records[0].picture : std::vector<std::uint8_t>();
}

std::pair<int, int> StoredSize(const std::string& album) {
    graphics::JpegInfo info = graphics::ReadJpegInfo(StoredPicture(album));
    return {info.width, info.height};
}

// The ratio field keeps the height it gives within the size fields' 1..320
// (for the width 320 in force: ratios 1 to 320); 0 and text are refused and
// the editor's OK stores the picture as it does without a resize.
TEST(PictorinProgram, TheResizeRatioKeepsThePictureInTheBox) {
    const std::string album = TripWithSea();
    const auto before = ReadAll(album);
    ASSERT_EQ(EditSea("--answer OK").code, 0);
    const auto unresized = StoredPicture(album);
    ASSERT_EQ(StoredSize(album), (std::pair<int, int>{320, 240}));
    const struct {
        const char* ratio;
        std::pair<int, int> size;  // {0, 0}: refused
    } cases[] = {
        {"0.5", {320, 320}}, {"1e-9", {320, 320}}, {"2", {320, 160}}, {"1e9", {320, 1}},
        {"0", {0, 0}},       {"-3", {0, 0}},       {"abc", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        WriteAll(album, before);
        EditorRun r =
            EditSea(std::string("--answer 'Change Size ...' --fill RatioEdit=") + c.ratio + " --answer OK --answer OK");
        EXPECT_EQ(r.code, 0) << r.out;
        if (c.size.first == 0) {
            EXPECT_EQ(StoredPicture(album), unresized) << r.out;
        } else {
            EXPECT_EQ(StoredSize(album), c.size) << r.out;
        }
    }
    // A small width with a locked ratio never gives a height past 320.
    WriteAll(album, before);
    EditorRun r = EditSea(
        "--answer 'Change Size ...' --fill ActWidEdit=32 --fill RatioEdit=0.1 --fill ActWidEdit=100 "
        "--answer OK --answer OK");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(StoredSize(album), (std::pair<int, int>{32, 320})) << r.out;
}

// A typed gamma beyond the bar's range is the bar's end, not a wrapped-around
// value: 1e9 and 1e300 give the picture gamma 5 gives, -1e9 the one of 0.1.
TEST(PictorinProgram, TypedGammaBeyondTheRangeTakesTheRangesEnd) {
    const std::string album = TripWithSea();
    const auto before = ReadAll(album);
    auto stored = [&](const std::string& gamma) {
        WriteAll(album, before);
        EditorRun r = EditSea("--fill Edit1=" + gamma + " --press Edit1=Enter --answer OK");
        EXPECT_EQ(r.code, 0) << r.out;
        albumformat::Album a;
        std::string error;
        EXPECT_TRUE(albumformat::ReadAlbum(ReadAll(album), &a, &error)) << error;
        return a.records.empty() ? std::vector<std::uint8_t>() : a.records[0].picture;
    };
    const auto five = stored("5"), tenth = stored("0.1");
    EXPECT_NE(five, tenth);
    EXPECT_EQ(stored("1e9"), five);
    EXPECT_EQ(stored("1e300"), five);
    EXPECT_EQ(stored("-1e9"), tenth);
}

}  // namespace
}  // namespace orvo::album
