// The GIF player and the image's picture in memory, cross-checked against
// ImageMagick's reading of the same files.
#include "platform/desktop/ui/gif_player.h"

#include <gtest/gtest.h>

#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"

namespace orvo::ui {
namespace {

using graphics::testutil::RequireTool;
using graphics::testutil::RunTool;
using graphics::testutil::ToolOutput;

// A form holding a player and an Image, so the dumps show both under their names.
class PlayerForm : public Form {
public:
    PlayerForm() : Form("PlayerForm") {}
    GifPlayer ShowGIF{this, "ShowGIF"};
    Image Image2{this, "Image2"};
};

// A three-frame GIF whose frames show for 0.3 s, 0.05 s and (none given) the
// player's default.
std::string MakeAnimation(const testing::ScratchDir& d) {
    std::string out = (d / "anim.gif").string();
    // ImageMagick's -delay is in hundredths of a second. 30 and 5 load as 300 and 50 ms; 0 is
    // below kShortestDelayMs, so the player uses its default.
    RunTool("convert -size 40x30 -delay 30 xc:red -delay 5 xc:blue -delay 0 xc:lime -loop 0 " + out);
    return out;
}

TEST(GifPlayer, PlaysEachFrameForItsOwnDelayInProgramTime) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    testing::ScratchDir d;
    const std::string file = MakeAnimation(d);
    // The Application supplies program time, so app.advance moves the player's timer without real
    // waiting.
    Application app;
    PlayerForm& f = *app.createForm<PlayerForm>();
    f.showForm();
    ASSERT_TRUE(f.ShowGIF.loadFromFile(file)) << f.ShowGIF.lastError();
    EXPECT_EQ(f.ShowGIF.frameCount(), 3);
    EXPECT_EQ(std::to_string(f.ShowGIF.pictureWidth()) + "x" + std::to_string(f.ShowGIF.pictureHeight()),
              ToolOutput("identify -format '%wx%h' '" + file + "[0]'"));
    // The delays identify reports (hundredths), a frame without one at the default.
    EXPECT_EQ(ToolOutput("identify -format '%T ' '" + file + "'"), "30 5 0 ");
    // The delays identify reports, times ten, except the zero one, which took the default.
    EXPECT_EQ(f.ShowGIF.delays(), (std::vector<int>{300, 50, GifPlayer::kDefaultDelayMs}));
    EXPECT_FALSE(f.ShowGIF.playing());
    EXPECT_EQ(f.ShowGIF.frameIndex(), 0);
    // Right after a load the first frame is on show and the player is stopped.
    EXPECT_TRUE(f.ShowGIF.currentFrame() == graphics::LoadGifFrames(file)[0]);

    f.ShowGIF.play();
    struct Step {
        int ms, frame;
    } steps[] = {{299, 0}, {1, 1}, {49, 1}, {1, 2}, {99, 2}, {1, 0}, {300, 1}};
    for (const Step& s : steps) {
        app.advance(static_cast<std::uint64_t>(s.ms));
        EXPECT_EQ(f.ShowGIF.frameIndex(), s.frame) << "at " << app.now() << " ms";
    }
    // The index is 1 at this point, which the dump prints 1-based as frame 2 of 3.
    EXPECT_NE(DumpText(f).find("GifPlayer ShowGIF picture=\"anim.gif\" 40x30 frame=2/3 playing"), std::string::npos)
        << DumpText(f);
    f.ShowGIF.stop();
    // A long advance after stop() shows that the timer really is disabled.
    app.advance(5000);
    EXPECT_EQ(f.ShowGIF.frameIndex(), 1) << "a stopped player keeps its frame";
    EXPECT_FALSE(f.ShowGIF.playing());

    f.ShowGIF.clear();
    EXPECT_TRUE(f.ShowGIF.empty());
    EXPECT_EQ(f.ShowGIF.pictureWidth(), 0);
    EXPECT_NE(DumpText(f).find("GifPlayer ShowGIF empty"), std::string::npos);
}

TEST(GifPlayer, AFileThatIsNoGifIsReportedAndLeavesThePlayerEmpty) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    testing::ScratchDir d;
    const std::string good = MakeAnimation(d);
    auto bytes = testing::ReadAll(good);
    // Keeps only the first 20 bytes, a GIF that starts right but breaks off.
    bytes.resize(20);
    testing::WriteAll(d / "cut.gif", bytes);
    testing::WriteAll(d / "text.gif", std::string("GIF? no"));
    Application app;
    PlayerForm& f = *app.createForm<PlayerForm>();
    for (const char* name : {"cut.gif", "text.gif", "missing.gif"}) {
        SCOPED_TRACE(name);
        // A good file is loaded and played each time, so every failure is seen to stop a running
        // player as well as empty it.
        ASSERT_TRUE(f.ShowGIF.loadFromFile(good));
        f.ShowGIF.play();
        EXPECT_FALSE(f.ShowGIF.loadFromFile((d / name).string()));
        EXPECT_FALSE(f.ShowGIF.lastError().empty());
        EXPECT_TRUE(f.ShowGIF.empty());
        EXPECT_FALSE(f.ShowGIF.playing());
        f.ShowGIF.play();
        EXPECT_FALSE(f.ShowGIF.playing()) << "nothing to play";
    }
    // A single frame shows without a timer.
    RunTool("convert -size 7x5 xc:navy " + (d / "one.gif").string());
    ASSERT_TRUE(f.ShowGIF.loadFromFile((d / "one.gif").string()));
    f.ShowGIF.play();
    app.advance(1000);
    EXPECT_EQ(f.ShowGIF.frameIndex(), 0);
    EXPECT_EQ(f.ShowGIF.pictureWidth(), 7);
}

TEST(Image, HoldsItsPictureInMemory) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    testing::ScratchDir d;
    const std::string png = (d / "p.png").string();
    RunTool("convert -size 9x4 gradient:white-black " + png);
    Application app;
    PlayerForm& f = *app.createForm<PlayerForm>();
    f.showForm();
    f.Image2.loadFromFile(png);
    // The Image keeps the decoded bitmap, equal to what the graphics layer decodes from the file.
    EXPECT_TRUE(f.Image2.picture == graphics::LoadPicture(png));
    EXPECT_EQ(f.Image2.pictureWidth(), 9);
    EXPECT_EQ(f.Image2.pictureFile(), png);
    EXPECT_NE(DumpText(f).find("Image Image2 picture=\"p.png\" 9x4"), std::string::npos);
    // A file that cannot be read raises and keeps what was shown.
    testing::WriteAll(d / "bad.jpg", std::string("\xFF\xD8 nothing"));
    // Image::loadFromFile decodes before it assigns anything, so the exception leaves picture,
    // file and size as they were.
    EXPECT_THROW(f.Image2.loadFromFile((d / "bad.jpg").string()), graphics::PictureError);
    EXPECT_EQ(f.Image2.pictureFile(), png);
    EXPECT_EQ(f.Image2.picture.width(), 9);
    // A bitmap made in memory.
    f.Image2.setBitmap(graphics::Bitmap(5, 3));
    EXPECT_EQ(f.Image2.pictureFile(), "");
    EXPECT_FALSE(f.Image2.empty());
    EXPECT_NE(DumpText(f).find("Image Image2 bitmap 5x3"), std::string::npos);
    f.Image2.clear();
    EXPECT_TRUE(f.Image2.empty());
    EXPECT_TRUE(f.Image2.picture.empty());
}

}  // namespace
}  // namespace orvo::ui
