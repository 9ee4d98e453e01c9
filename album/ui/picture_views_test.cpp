// The pictures of an album in the main window: detail rows with their icons
// and colours, the thumbnail view, the preview and its texts (cross-checked
// against ImageMagick), sorting, keys, the enabled state of the commands and
// the splash animation; and the real program showing an album end to end.
#include <gtest/gtest.h>

#include <filesystem>

#include "album/ui/main_frame_test_support.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/text/text.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using fixture::ConvertedGif;
using fixture::Record;
using fixture::TestJpeg;
using graphics::testutil::RequireTool;
using graphics::testutil::ToolOutput;
using orvo::testing::ReadAll;
using orvo::testing::WriteAll;

// Row captions in list order, for comparing whole orders at once.
std::vector<std::string> Captions(const ui::ListView& lv) {
    std::vector<std::string> out;
    for (int i = 0; i < lv.count(); ++i) out.push_back(lv.item(i)->caption);
    return out;
}

// The suite reuses the class's name. The fixture supplies frame, app, answers, Open, Temp and
// BoxTexts.
class PictureViews : public fixture::MainFrameTest {};

// Each ShowRecord value reopens the same album. Value 2 drops the private row, so the bitmap row
// moves to index 2 and becomes even.
TEST_F(PictureViews, DetailRowsCarryIconsAndColoursByPrivateMode) {
    const auto jpeg = TestJpeg(40, 30);
    const std::vector<Record> album = {Record("one", kTypeJpeg, kFlagNew, jpeg, "First"),
                                       Record("anim", kTypeGif, kFlagNew, ConvertedGif("-size 4x4 xc:red")),
                                       Record("secret", kTypeJpeg, kFlagNew | kFlagPrivate, jpeg),
                                       Record("bitmap", kTypeBmp, kFlagNew, jpeg)};
    // These match the three colour constants in picture_views.cpp.
    const graphics::Color list{201, 247, 254}, even{185, 220, 255}, marked{137, 200, 197};
    struct Case {
        int showRecord;
        std::vector<std::string> rows;
        std::vector<int> icons;
        std::vector<graphics::Color> colours;
    } cases[] = {
        {0, {"one", "anim", "secret", "bitmap"}, {28, 27, 26, 28}, {even, list, even, list}},
        {1, {"one", "anim", "secret", "bitmap"}, {28, 27, 26, 28}, {even, list, marked, list}},
        {2, {"one", "anim", "bitmap"}, {28, 27, 28}, {even, list, even}},
    };
    // The album is reopened per case, so rows, colours and icons come from a fresh load under that
    // ShowRecord.
    for (const Case& c : cases) {
        SCOPED_TRACE("ShowRecord " + std::to_string(c.showRecord));
        frame->session.ShowRecord = c.showRecord;
        Open(album);
        ui::ListView& lv = frame->pictureList;
        EXPECT_EQ(Captions(lv), c.rows);
        // ClearPreview resets the background on every detail load.
        EXPECT_EQ(lv.color, list);
        for (int i = 0; i < lv.count(); ++i) {
            EXPECT_EQ(lv.item(i)->imageIndex, c.icons[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(lv.rowBackground(i), c.colours[static_cast<std::size_t>(i)]) << i;
        }
        // The three subitems hold the date and time, the picture's byte size and the description.
        EXPECT_EQ(lv.item(0)->subItems,
                  (std::vector<std::string>{"2004/3/7 9:5:1", std::to_string(jpeg.size()), "First"}));
        // A record without a description shows "No Title" in its third subitem.
        EXPECT_EQ(lv.item(1)->subItems.at(2), "No Title");
    }
    // Marked: a private picture's row shows no preview.
    frame->session.ShowRecord = 1;
    Open(album);
    // ListView1SelectItem empties the preview for a private row under ShowRecord 1.
    ASSERT_TRUE(frame->pictureList.select("secret"));
    EXPECT_TRUE(frame->stillPreview.empty());
    // An ordinary row fills the preview again.
    ASSERT_TRUE(frame->pictureList.select("one"));
    EXPECT_FALSE(frame->stillPreview.empty());
}

TEST_F(PictureViews, PreviewShowsThePicturesSizeOrBadImageForADamagedOne) {
    // Requires ImageMagick's identify, which reads the picture independently of the program.
    ASSERT_NO_FATAL_FAILURE(RequireTool("identify", "imagemagick"));
    auto damaged = TestJpeg(64, 48);
    // Keeping only 40 bytes makes the still preview's load fail.
    damaged.resize(40);  // the header is cut
    Open({Record("good", kTypeJpeg, kFlagNew, TestJpeg(123, 77)), Record("broken", kTypeJpeg, kFlagNew, damaged)});
    TMainConvFrame& f = *frame;
    ASSERT_EQ(f.pictureList.selectedIndex(), 0) << "the first row is shown after a load";
    // identify's format string builds the same text as kSizeText, so the status is checked against
    // another reader's width and height.
    EXPECT_EQ(f.statusBar.panel(0).text,
              ToolOutput("identify -format 'Image size : %w X %h Pixels' '" + Temp("good.jpg") + "'"));
    EXPECT_EQ(f.stillPreview.pictureFile(), Temp("good.jpg"));
    EXPECT_TRUE(f.stillPreview.picture == graphics::LoadPicture(Temp("good.jpg")));
    EXPECT_TRUE(f.editButton.enabled());

    ASSERT_TRUE(f.pictureList.select("broken"));
    // The failure text replaces the size and sets PreviewFailed.
    EXPECT_EQ(f.statusBar.panel(0).text, "Read Image width and height failed !");
    EXPECT_TRUE(f.session.PreviewFailed);
    EXPECT_FALSE(f.editButton.enabled());
    EXPECT_FALSE(f.editPictureItem.enabled);
    // A still picture fails silently; only an unreadable GIF raises a box.
    EXPECT_TRUE(answers.boxes.empty()) << "no box for a still picture";
    const graphics::Bitmap& bad = f.stillPreview.picture;
    // BadImageBitmap's size is the panel's size less 2 each way.
    EXPECT_EQ(bad.width(), f.previewPanel.width() - 2);
    EXPECT_EQ(bad.height(), f.previewPanel.height() - 2);
    // Red text in its cell, nothing red elsewhere.
    int red = 0, stray = 0;
    // Pixels are read as three bytes with red last. The cell runs 64 pixels each side of the
    // centre and from 16 above to 8 below it.
    for (int y = 0; y < bad.height(); ++y)
        for (int x = 0; x < bad.width(); ++x) {
            const std::uint8_t* p = bad.row(y) + 3 * x;
            const bool isRed = p[2] > 200 && p[1] < 80 && p[0] < 80;
            const bool inCell = x >= bad.width() / 2 - 64 && x < bad.width() / 2 + 64 && y >= bad.height() / 2 - 16 &&
                                y < bad.height() / 2 + 8;
            red += isRed;
            stray += isRed && !inCell;
        }
    // More than 100 red pixels show that the text was drawn, and none outside the cell show where.
    EXPECT_GT(red, 100);
    EXPECT_EQ(stray, 0);

    // The thumbnail view's preview says the same and forgets the file.
    ASSERT_TRUE(f.iconListItem.click());
    ASSERT_TRUE(f.thumbView.select("broken.jpg"));
    EXPECT_EQ(f.statusBar.panel(0).text, "Read Image width and height failed !");
    EXPECT_EQ(f.session.store.SelectedFile, "");
    EXPECT_FALSE(f.editButton.enabled());
    // A good picture clears PreviewFailed through ShowStatusText and turns edit back on.
    ASSERT_TRUE(f.thumbView.select("good.jpg"));
    EXPECT_EQ(f.statusBar.panel(0).text, "Image size : 123 X 77 Pixels");
    EXPECT_FALSE(f.session.PreviewFailed);
    EXPECT_TRUE(f.editButton.enabled());
}

TEST_F(PictureViews, GifPlaysAtItsFirstFramesSizeUnlessGifsAreOff) {
    ASSERT_NO_FATAL_FAILURE(RequireTool("identify", "imagemagick"));
    // Two 30x20 frames with delays of 20 and 40 hundredths of a second, looping.
    const auto anim = ConvertedGif("-delay 20 -size 30x20 xc:red -delay 40 -size 30x20 xc:blue -loop 0");
    Open({Record("anim", kTypeGif, kFlagNew, anim), Record("still", kTypeJpeg, kFlagNew, TestJpeg(16, 16))});
    TMainConvFrame& f = *frame;
    // The still row is chosen first, so choosing the GIF row afterwards is a real change of
    // selection.
    ASSERT_TRUE(f.pictureList.select("still"));
    ASSERT_TRUE(f.pictureList.select("anim"));
    EXPECT_TRUE(f.gifPlayer.visible());
    EXPECT_FALSE(f.stillPreview.visible());
    EXPECT_TRUE(f.gifPlayer.playing());
    // "[0]" makes identify read only the first frame, which is the size ShowGif reports.
    EXPECT_EQ(std::to_string(f.gifPlayer.pictureWidth()) + "x" + std::to_string(f.gifPlayer.pictureHeight()),
              ToolOutput("identify -format '%wx%h' '" + Temp("anim.gif") + "[0]'"));
    EXPECT_EQ(f.statusBar.panel(0).text, "Image size : 30 X 20 Pixels");
    // 200 ms of program time is the first frame's delay, so the player moves to frame 1.
    app->advance(200);
    EXPECT_EQ(f.gifPlayer.frameIndex(), 1) << "frames change in program time";
    // ShowStill stops and hides the player.
    ASSERT_TRUE(f.pictureList.select("still"));
    EXPECT_FALSE(f.gifPlayer.visible());
    EXPECT_FALSE(f.gifPlayer.playing());
    EXPECT_TRUE(f.stillPreview.visible());

    // A damaged GIF says so.
    WriteAll(Temp("anim.gif"), std::string("GIF89a broken"));
    ASSERT_TRUE(f.pictureList.select("anim"));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unsupported Gif format !"});
    EXPECT_EQ(f.statusBar.panel(0).text, "Read Image width and height failed !");

    // GIFs off: the player is emptied and the size text cleared.
    f.session.SupportGIF = false;
    // Going through the still row first makes the GIF row a new selection again.
    ASSERT_TRUE(f.pictureList.select("still"));
    ASSERT_TRUE(f.pictureList.select("anim"));
    EXPECT_TRUE(f.gifPlayer.empty());
    EXPECT_EQ(f.statusBar.panel(0).text, "");
}

TEST_F(PictureViews, ThumbnailViewListsTheFolderWithoutHiddenPicturesAndShowsProgress) {
    const auto jpeg = TestJpeg(20, 20);
    // The record order is d, b (private), a, c; the thumbnails follow file names instead.
    Open({Record("d", kTypeJpeg, kFlagNew, jpeg), Record("b", kTypeJpeg, kFlagNew | kFlagPrivate, jpeg),
          Record("a", kTypeJpeg, kFlagNew, jpeg), Record("c", kTypeJpeg, kFlagNew, jpeg)});
    TMainConvFrame& f = *frame;
    // A non-picture file in the temp folder must not become a thumbnail.
    WriteAll(Temp("notes.txt"), std::string("not a picture"));
    // The count before the switch, so exactly one new showing can be checked.
    const int shown = f.progressDialog.timesShown();
    ASSERT_TRUE(f.showIconItem.click());
    EXPECT_EQ(f.session.ViewMode, 1);
    EXPECT_FALSE(f.pictureList.visible());
    EXPECT_TRUE(f.thumbView.visible());
    EXPECT_TRUE(f.iconListItem.checked);
    std::vector<std::string> names;
    for (const auto& p : f.thumbView.files()) names.push_back(text::FileNamePart(p));
    // Under the default ShowRecord the private picture's file is present and listed.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"})) << "private pictures show";
    // Four pictures exceed the threshold of 3, so the dialog shows once, ends at position 4 and is
    // closed.
    EXPECT_EQ(f.progressDialog.timesShown(), shown + 1);
    EXPECT_EQ(f.progressDialog.text, "Creating Pictures Thumb View...");
    EXPECT_EQ(f.progressDialog.position(), 4);
    EXPECT_FALSE(f.progressDialog.showing());
    // RefreshThumbnails picks the first thumbnail, and panel 1 counts that one file with its size.
    EXPECT_EQ(f.session.store.SelectedFile, Temp("a.jpg"));
    EXPECT_EQ(f.statusBar.panel(1).text,
              "Total seleted 1 file(s),total size: " + std::to_string(jpeg.size()) + " bytes");

    // Hiding private pictures hides their files, so they have no thumbnail.
    f.session.ShowRecord = 2;
    f.session.ExtractPictures = true;
    f.pictures.LoadAlbum();
    names.clear();
    for (const auto& p : f.thumbView.files()) names.push_back(text::FileNamePart(p));
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "c.jpg", "d.jpg"}));
    EXPECT_TRUE(files::GetAttributes(Temp("b.jpg")) & files::kAttrHidden);

    // Keys and mouse pick the preview.
    ASSERT_TRUE(f.thumbView.keyDown(ui::VK_END) && f.thumbView.keyUp(ui::VK_END));
    EXPECT_EQ(f.session.store.SelectedFile, Temp("d.jpg"));
    EXPECT_EQ(f.stillPreview.pictureFile(), Temp("d.jpg"));
    // With b.jpg hidden, index 1 is c.jpg.
    ASSERT_TRUE(f.thumbView.select(1));
    EXPECT_EQ(f.stillPreview.pictureFile(), Temp("c.jpg"));

    // Back to the detail list: the album is read again.
    ASSERT_TRUE(f.detailListItem.click());
    EXPECT_EQ(f.session.ViewMode, 0);
    EXPECT_TRUE(f.pictureList.visible());
    EXPECT_EQ(Captions(f.pictureList), (std::vector<std::string>{"d", "a", "c"}));
}

TEST_F(PictureViews, ColumnClicksSortBySizeNameAndDateButNotByDescription) {
    // Names differ in case, and sizes grow with picture dimensions, so each column gives a
    // different order.
    Record small("Beta", kTypeJpeg, kFlagNew, TestJpeg(8, 8), "zzz"),
        big("alpha", kTypeJpeg, kFlagNew, TestJpeg(60, 60), "aaa"),
        middle("Gamma", kTypeJpeg, kFlagNew, TestJpeg(30, 30), "mmm");
    Open({small, big, middle});
    TMainConvFrame& f = *frame;
    // Dates: each file's record gets its own day.
    auto setDay = [&](int row, int day) {
        f.pictureList.item(row)->subItems[0] = "2004/3/" + std::to_string(day) + " 9:5:1";
    };
    setDay(0, 12);  // Beta
    setDay(1, 3);   // alpha
    setDay(2, 25);  // Gamma
    struct Step {
        std::string column;
        std::vector<std::string> order;
    } steps[] = {
        {"Size", {"alpha", "Gamma", "Beta"}},  // the first size click: largest first
        {"Size", {"Beta", "Gamma", "alpha"}},  // a second click reverses
        {"Name", {"alpha", "Beta", "Gamma"}},  // smallest first, without case
        {"Name", {"Gamma", "Beta", "alpha"}},        {"Date/Time", {"alpha", "Beta", "Gamma"}},  // earliest first
        {"Description", {"alpha", "Beta", "Gamma"}},                                             // no sort
    };
    // Each step clicks the column found by its caption. The Description click leaves the previous
    // order in place.
    for (const Step& s : steps) {
        ASSERT_TRUE(f.pictureList.clickColumn(f.pictureList.findColumn(s.column))) << s.column;
        EXPECT_EQ(Captions(f.pictureList), s.order) << s.column;
    }
    // The selected row keeps standing for its own picture.
    ASSERT_TRUE(f.pictureList.select("Gamma"));
    EXPECT_EQ(f.session.store.SelectedFile, Temp("Gamma.jpg"));
    EXPECT_EQ(f.session.SelectedIndex, 2);
}

TEST_F(PictureViews, KeysWrapTheSelectionAndCheckBoxesCountTheSelection) {
    // The third argument gives each picture distinct bytes, so the three sizes differ.
    const auto a = TestJpeg(10, 10, 1), b = TestJpeg(20, 20, 2), c = TestJpeg(30, 30, 3);
    Open({Record("a", kTypeJpeg, kFlagNew, a), Record("b", kTypeJpeg, kFlagNew, b),
          Record("c", kTypeJpeg, kFlagNew, c)});
    ui::ListView& lv = frame->pictureList;
    ASSERT_TRUE(lv.setFocus());
    struct Key {
        std::uint16_t key;
        int selected;
    } keys[] = {{ui::VK_DOWN, 1}, {ui::VK_DOWN, 2},  {ui::VK_DOWN, 0}, {ui::VK_UP, 2},
                {ui::VK_UP, 1},   {ui::VK_SPACE, 2}, {ui::VK_SPACE, 0}};
    // Each key passes through ListView1KeyDown. Down at the last row wraps to 0, Up at 0 wraps to
    // 2, and Space acts as Down.
    for (const Key& k : keys) {
        ASSERT_TRUE(lv.keyDown(k.key));
        EXPECT_EQ(lv.selectedIndex(), k.selected) << "after key " << k.key;
    }
    EXPECT_FALSE(lv.item(0)->checked()) << "Space moves; it does not check";
    // The last key left row 0 selected, so its file is the selection.
    EXPECT_EQ(frame->session.store.SelectedFile, Temp("a.jpg"));

    // Check boxes carry the selection's count and size.
    EXPECT_FALSE(frame->removeButton.enabled());
    // Checking rows 1 and 2 adds both counts and sizes through ListView1MouseDown.
    ASSERT_TRUE(lv.toggleCheck(1));
    ASSERT_TRUE(lv.toggleCheck(2));
    EXPECT_EQ(frame->session.SelectedCount, 2);
    EXPECT_EQ(frame->statusBar.panel(1).text,
              "Total seleted 2 file(s),total size: " + std::to_string(b.size() + c.size()) + " bytes");
    EXPECT_TRUE(frame->removeButton.enabled());
    EXPECT_TRUE(frame->copyItem.enabled);
    // Unchecking row 1 takes away its count and size, leaving only c.
    ASSERT_TRUE(lv.toggleCheck(1));
    EXPECT_EQ(frame->statusBar.panel(1).text,
              "Total seleted 1 file(s),total size: " + std::to_string(c.size()) + " bytes");
    // A double-click on a check box opens nothing; the editor is the
    // editor's own command.
    EXPECT_TRUE(frame->views.CheckBoxPressed);
}

// One row of the enable matrix: the situation and what is enabled.
struct Situation {
    // One situation of the enable matrix, described by the fields below.
    const char* what;
    int viewMode;  // 0 detail, 1 thumbnails, 2 splash
    bool backupTab;
    bool selection;  // a checked row (detail) or a chosen thumbnail
    bool clipboard;
};
// The expected enabled state of each menu command and pop-up item for one situation.
struct Enabled {
    bool edit, print, remove, exportCopyCut, paste;                             // the commands
    bool popAdd, popRemove, popEdit, popMail, popChecks, popCopyCut, popPaste;  // the picture pop-up
};

// Each row writes an album into the work or backup folder and loads it through the album list. The
// splash rows change the header's kind bytes first.
TEST_F(PictureViews, CommandStatesFollowModeTabSplashSelectionAndClipboard) {
    const auto jpeg = TestJpeg(12, 12);
    struct Row {
        Situation s;
        Enabled e;
    } rows[] = {
        {{"detail, nothing checked", 0, false, false, false},
         {true, true, false, false, false, true, false, true, false, true, false, false}},
        {{"detail, checked, clipboard", 0, false, true, true},
         {true, true, true, true, true, true, true, true, true, true, true, true}},
        {{"detail on the backup tab", 0, true, true, true},
         {false, true, false, true, false, false, false, false, true, true, false, false}},
        {{"thumbnails, chosen", 1, false, true, false},
         {true, true, true, true, false, true, true, true, true, false, true, false}},
        {{"thumbnails on the backup tab", 1, true, true, true},
         {false, true, false, true, false, false, true, false, true, false, false, false}},
        {{"splash album", 2, false, true, true},
         {false, true, false, true, false, false, true, false, true, false, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.s.what);
        TMainConvFrame& f = *frame;
        const std::string file =
            r.s.backupTab ? f.session.BackupFolder + "MyPhotos.dat" : f.session.WorkFolder + "MyPhotos.dat";
        auto bytes = fixture::AlbumBytes(
            "MyPhotos", {Record("a", kTypeJpeg, kFlagNew, jpeg), Record("b", kTypeJpeg, kFlagNew, jpeg)});
        // A splash album: the kind "spls" stands reversed in the header.
        if (r.s.viewMode == 2) bytes[46] = 's', bytes[47] = 'l', bytes[48] = 'p', bytes[49] = 's';
        WriteAll(file, bytes);
        // The clipboard is reset per row, so paste depends only on that row's clipboard flag
        // through PasteAllowed.
        f.session.ClipboardFiles->clear();
        if (r.s.clipboard) f.session.ClipboardFiles->push_back("/elsewhere/x.jpg");
        // Splash rows start in mode 0; loading the splash album itself switches to mode 2, as
        // asserted below.
        f.session.ViewMode = f.session.SavedViewMode = static_cast<std::uint8_t>(r.s.viewMode == 2 ? 0 : r.s.viewMode);
        // The active tab and IsBackupTab are set together, so the load and the command checks see
        // the same tab.
        f.albumTabs.setActivePageIndex(r.s.backupTab ? 1 : 0);
        f.session.IsBackupTab = r.s.backupTab;
        f.users.LoadAlbumList();
        ASSERT_EQ(f.session.store.PictureCount, 2);
        ASSERT_EQ(f.session.ViewMode, r.s.viewMode);
        // In detail mode, checking row 0 makes the selection. In the thumbnail modes the first
        // thumbnail is chosen by the load.
        if (r.s.viewMode == 0) {
            if (r.s.selection) {
                ASSERT_TRUE(f.pictureList.toggleCheck(0));
            }
        } else {
            ASSERT_EQ(f.thumbView.selectedIndex(), 0) << "the first thumbnail is chosen after a load";
        }
        // UpdateCommands runs, then the pop-up opens and runs PopupMenu2Popup. On the backup tab
        // in detail mode, mail stays on while remove, copy and cut are off.
        f.views.UpdateCommands();
        f.picturePopup.popup();
        const Enabled& e = r.e;
        EXPECT_EQ(f.editButton.enabled(), e.edit);
        EXPECT_EQ(f.editPictureItem.enabled, e.edit);
        EXPECT_EQ(f.printButton.enabled(), e.print);
        EXPECT_EQ(f.removeButton.enabled(), e.remove);
        EXPECT_EQ(f.deletePictureItem.enabled, e.remove);
        EXPECT_EQ(f.exportPictureItem.enabled, e.exportCopyCut);
        EXPECT_EQ(f.copyItem.enabled, e.exportCopyCut);
        EXPECT_EQ(f.cutItem.enabled, e.exportCopyCut);
        EXPECT_EQ(f.pasteItem.enabled, e.paste);
        EXPECT_EQ(f.popupAddItem.enabled, e.popAdd);
        EXPECT_EQ(f.popupRemoveItem.enabled, e.popRemove);
        EXPECT_EQ(f.popupEditItem.enabled, e.popEdit);
        EXPECT_EQ(f.mailToItem.enabled, e.popMail);
        for (ui::MenuItem* m : {&f.selectAllItem, &f.selectSpecialItem, &f.unselectAllItem, &f.invertSelectionItem})
            EXPECT_EQ(m->enabled, e.popChecks) << m->caption();
        EXPECT_EQ(f.popupCopyItem.enabled, e.popCopyCut);
        EXPECT_EQ(f.popupCutItem.enabled, e.popCopyCut);
        EXPECT_EQ(f.popupPasteItem.enabled, e.popPaste);
        // Reset, so the next row's load does not return to a view kept from this one.
        f.session.SavedViewMode = 0;
    }
}

TEST_F(PictureViews, SplashAlbumCyclesItsPicturesThreeTimesASecondAndRefusesEditing) {
    TMainConvFrame& f = *frame;
    std::vector<Record> frames;
    // Widths 16 to 19 tell the four frames apart.
    for (int i = 0; i < 4; ++i)
        frames.emplace_back("f" + std::to_string(i), kTypeJpeg, kFlagNew, TestJpeg(16 + i, 16, i));
    auto bytes = fixture::AlbumBytes("Intro", frames);
    bytes[46] = 's', bytes[47] = 'l', bytes[48] = 'p', bytes[49] = 's';
    WriteAll(f.session.WorkFolder + "Splash.dat", bytes);
    f.users.LoadAlbumList();
    // The album list starts on MyPhotos.dat, so selecting Splash.dat is a real change.
    ASSERT_EQ(f.albumList.selectedIndex(), 0) << "MyPhotos.dat comes first";
    ASSERT_TRUE(f.albumList.select("Splash.dat"));
    EXPECT_EQ(f.session.ViewMode, 2);
    EXPECT_TRUE(f.session.IsSplashAlbum);
    EXPECT_EQ(f.statusBar.panel(0).text, "Play current splash album");
    ASSERT_EQ(f.session.SplashFrames->size(), 4u);
    EXPECT_TRUE(f.splashTimer.enabled());
    std::vector<int> widths;
    // Six ticks of 333 ms show the frames in load order, starting again after the fourth.
    for (int tick = 0; tick < 6; ++tick) {
        app->advance(333);
        widths.push_back(f.stillPreview.pictureWidth());
    }
    EXPECT_EQ(widths, (std::vector<int>{16, 17, 18, 19, 16, 17})) << "frames in load order, round and round";
    // The count returned for one more second must be 3.
    EXPECT_EQ(app->advance(1000), 3) << "three frames a second";
    // No editing: the commands are off and a double-click refuses.
    EXPECT_FALSE(f.editButton.enabled());
    EXPECT_FALSE(f.showIconItem.enabled);
    EXPECT_FALSE(f.addPictureItem.enabled);
    answers.boxes.clear();
    // ImgThumbViewDblClick takes its splash branch and shows that message.
    ASSERT_TRUE(f.thumbView.dblClick());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can not edit a splash picture!"});
    // Back to an ordinary album: the view it had.
    ASSERT_TRUE(f.albumList.select("MyPhotos.dat"));
    EXPECT_EQ(f.session.ViewMode, 0);
    EXPECT_FALSE(f.splashTimer.enabled());
}

TEST_F(PictureViews, ARunningShowStopsAtItsFirstRowOrWhenARowIsClicked) {
    Open({Record("a", kTypeJpeg, kFlagNew, TestJpeg(10, 10, 1)), Record("b", kTypeJpeg, kFlagNew, TestJpeg(10, 10, 2)),
          Record("c", kTypeJpeg, kFlagNew, TestJpeg(10, 10, 3))});
    TMainConvFrame& f = *frame;
    // Sets the session and the timer as a running show would, with the pop-up's automatic opening
    // off.
    auto start = [&](int at, bool repeat) {
        f.session.SlideShowStartIndex = at;
        f.session.SlideShowRepeat = repeat;
        f.session.SlideShowRunning = true;
        f.slideShowTimer.setEnabled(true);
        f.picturePopup.autoPopup = false;
    };
    // The show moving the selection through the rows: only its own start row
    // ends it, and only without repeat.
    start(1, false);
    // Row 2 is not the start row, so the selection stays on the file from the load.
    f.pictureList.setSelected(f.pictureList.item(2));
    EXPECT_TRUE(f.session.SlideShowRunning);
    EXPECT_EQ(f.session.store.SelectedFile, Temp("a.jpg"))
        << "while the show runs the row does not become the selection";
    // Reaching start row 1 without repeat ends the show and restores the pop-up.
    f.pictureList.setSelected(f.pictureList.item(1));
    EXPECT_FALSE(f.session.SlideShowRunning);
    EXPECT_FALSE(f.slideShowTimer.enabled());
    EXPECT_TRUE(f.picturePopup.autoPopup);
    // With repeat on, reaching the start row does not end the show.
    start(0, true);
    f.pictureList.setSelected(f.pictureList.item(0));
    EXPECT_TRUE(f.session.SlideShowRunning) << "a repeating show goes on";
    // A click during the show takes the clicked row and stops it.
    f.session.SlideListIndex = 0;
    // A click while the timer runs takes the highlighted row, c, and stops the show.
    ASSERT_TRUE(f.pictureList.select("c"));
    EXPECT_FALSE(f.slideShowTimer.enabled());
    EXPECT_FALSE(f.session.SlideShowRunning);
    EXPECT_EQ(f.session.store.SelectedFile, Temp("c.jpg"));
    EXPECT_EQ(f.session.SelectedIndex, 2);
}

TEST_F(PictureViews, ThumbnailDoubleClickRefusesABackupAlbum) {
    TMainConvFrame& f = *frame;
    WriteAll(f.session.BackupFolder + "Old.dat",
             fixture::AlbumBytes("Old", {Record("a", kTypeJpeg, kFlagNew, TestJpeg(10, 10))}));
    // The backup album opens straight into thumbnail mode.
    f.session.ViewMode = f.session.SavedViewMode = 1;
    f.albumTabs.setActivePageIndex(1);
    f.session.IsBackupTab = 1;
    f.users.LoadAlbumList();
    ASSERT_EQ(f.session.store.PictureCount, 1);
    // The backup tab puts the album's temp folder under the user's backup temp folder.
    EXPECT_EQ(f.session.store.AlbumTempFolder, f.session.UserTempFolder + "/Old");
    EXPECT_EQ(f.session.UserTempFolder, f.session.TempRoot + "/OrvoUser/Backup");
    answers.boxes.clear();
    // Edit is off on the backup tab, so the double-click reaches the backup message and still
    // focuses the view.
    ASSERT_TRUE(f.thumbView.dblClick());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can not edit a backup album!"});
    EXPECT_TRUE(f.thumbView.focused());
}

TEST(PictorinProgram, ShowsAnAlbumWithPicturesOfOneNameRenamingTheSecond) {
    // Requires ImageMagick's convert for the GIF picture.
    ASSERT_NO_FATAL_FAILURE(RequireTool("convert", "imagemagick"));
    // A first run makes the user's folders and the template album.
    std::string out;
    // The first run with --dump creates the user's folders and the template album.
    ASSERT_EQ(orvo::testing::RunCommand(std::string("'") + PICTORIN_EXE + "' --dump 2>&1", &out), 0) << out;
    const std::string albumPath = userstore::RootFolder() + "/OrvoUser/Album/MyPhotos.dat";
    const auto framedPicture = TestJpeg(320, 240, 7), stampedPicture = TestJpeg(320, 240, 8);
    // Two records share the name "Sea". The second carries a stamp mark of 1 and no frame.
    const auto original =
        fixture::AlbumBytes("MyPhotos", {Record("Sea", kTypeJpeg, kFlagNew, framedPicture, "Framed", "Frame01"),
                                         Record("Sea", kTypeJpeg, kFlagNew, stampedPicture, "Stamped", "", 1),
                                         Record("Sky", kTypeGif, kFlagNew, ConvertedGif("-size 8x8 xc:navy"))});
    WriteAll(albumPath, original);

    // The run answers the rename dialog with "Sea2", clicks OK and then switches to the icon view.
    const std::string cmd =
        std::string("'") + PICTORIN_EXE + "' --fill Edit1=Sea2 --answer OK --click 'View/Show Icon' --dump 2>&1";
    ASSERT_EQ(orvo::testing::RunCommand(cmd, &out), 0) << out;
    // The duplicate name brings up the rename dialog.
    EXPECT_NE(out.find("Dialog TRename \"Rename\""), std::string::npos) << out;
    // The dump must show three thumbnails with the first one selected, the renamed file, the GIF
    // and the picture count.
    for (const char* shown : {"ThumbView ImgThumbView count=3", "\"Sea.jpg\" selected", "\"Sea2.jpg\"", "\"Sky.gif\"",
                              "Label Label2 \"There are 3 picture(s) in current album\""})
        EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
    // Any message box in the dump fails the test.
    EXPECT_EQ(out.find("MessageBox"), std::string::npos) << "no warning: the frame and the stamp applied\n" << out;

    albumformat::Album a;
    std::string error;
    // The album file is read back, so the checks apply to what was written.
    ASSERT_TRUE(albumformat::ReadAlbum(ReadAll(albumPath), &a, &error)) << error;
    ASSERT_EQ(a.records.size(), 3u);
    // The second record is renamed while keeping its flags, stamp mark and picture bytes.
    EXPECT_EQ(a.records[1].name, "Sea2");
    EXPECT_EQ(a.records[1].flags, 1);
    EXPECT_EQ(a.records[1].stampMark, 1);
    EXPECT_EQ(a.records[1].picture, stampedPicture);
    EXPECT_EQ(a.records[0].name, "Sea");
    EXPECT_EQ(a.records[0].frame, "Frame01");
    // Everything else is as it was: only the name and the flags changed.
    const std::size_t second =
        albumformat::kHeaderBytes + albumformat::kRecordHeaderBytes + a.records[0].picture.size();
    // Every offset where the written file differs from the original.
    std::vector<std::size_t> changed = fixture::ByteDiff(ReadAll(albumPath), original);
    for (std::size_t at : changed) {
        // Differences are allowed only at bytes 24 and 25 and bytes 46 to 77 of the second record.
        const bool flags = at == second + 24 || at == second + 25;
        const bool name = at >= second + 46 && at < second + 78;
        EXPECT_TRUE(flags || name) << "byte " << at;
    }
    // At least one byte must have changed, so the rename was written.
    EXPECT_FALSE(changed.empty());
}

}  // namespace
}  // namespace orvo::album
