// Opening an album: pictures of one name asking for a new name, frames and
// time stamps applied to the pictures shown, the album file checked byte
// for byte afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "album/model/time_stamp.h"
#include "album/ui/main_frame_test_support.h"
#include "album/ui/rename_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using fixture::Record;
using fixture::TestJpeg;
using orvo::testing::ReadAll;
using orvo::testing::WriteAll;

// An answer for the rename dialog: type a name and press OK, or Cancel.
struct Typed {
    // An empty name makes the scripted answer press Cancel instead of typing.
    std::string name;  // empty: Cancel
};

// Each test opens albums in the fixture's main frame, scripting the rename dialogs and checking
// the album file, the temporary folder and the message boxes afterwards.
class AlbumLoad : public fixture::MainFrameTest {
protected:
    // Scripts the rename dialog's answers, noting the name each one showed.
    void Answer(const std::vector<Typed>& typed) {
        for (const Typed& t : typed) {
            // t is captured by value, so each queued answer keeps its own name after the loop
            // moves on.
            answers.modalAnswers.push_back([this, t](ui::Form& d) {
                auto& r = dynamic_cast<TRename&>(d);
                // Records the dialog's two edits as "Edit2|Edit1", so a case can check which
                // clashing name each dialog offered.
                shownNames.push_back(r.Edit2.text() + "|" + r.Edit1.text());
                if (t.name.empty()) return ui::Result::Cancel;
                // Typing and clicking OK goes through the dialog's own checks, so its modalResult,
                // not a fixed Ok, is returned.
                r.Edit1.type(t.name);
                r.Button1.click();
                return r.modalResult;
            });
        }
    }
    std::vector<std::string> shownNames;
};

TEST_F(AlbumLoad, PicturesOfOneNameAskForANewOneAndTheAnswerGoesBackInPlace) {
    const auto sea1 = TestJpeg(40, 30, 1), sea2 = TestJpeg(40, 30, 2), other = TestJpeg(40, 30, 3);
    // A private picture that is also new, used to check that the rename keeps the private flag and
    // swaps new for changed.
    constexpr std::uint16_t kPrivateNew = kFlagNew | kFlagPrivate;
    struct Case {
        const char* what;
        std::vector<Record> records;
        std::vector<Typed> typed;
        std::vector<Record> stored;      // the album afterwards, byte for byte
        std::vector<std::string> shown;  // what each dialog showed
        std::vector<std::string> files;  // AlbumTempFolder afterwards
        std::vector<std::string> boxes;
        // How many pictures the store should hold afterwards; a negative value marks the damaged
        // case, where LoadAlbum must return -1.
        int loaded;
    } cases[] = {
        {"OK renames",
         {Record("Sea", kTypeJpeg, kFlagNew, sea1), Record("Sea", kTypeJpeg, kFlagNew, sea2)},
         {{"Sea2"}},
         {Record("Sea", kTypeJpeg, kFlagNew, sea1), Record("Sea2", kTypeJpeg, kFlagChanged, sea2)},
         {"Sea|Sea"},
         {"Sea.jpg", "Sea2.jpg"},
         {},
         2},
        {"a private picture gets 17; names clash ignoring case and type",
         {Record("Sea", kTypeJpeg, kFlagNew, sea1), Record("sea", kTypeJpeg, kPrivateNew, sea2),
          Record("Sea", kTypeGif, kFlagNew, other)},
         {{"Deep"}},
         {Record("Sea", kTypeJpeg, kFlagNew, sea1), Record("Deep", kTypeJpeg, kFlagPrivate | kFlagChanged, sea2),
          Record("Sea", kTypeGif, kFlagNew, other)},
         {"sea|sea"},
         {"Deep.jpg", "Sea.gif", "Sea.jpg"},
         {},
         3},
        {"Cancel flags the picture deleted",
         {Record("Sea", kTypeJpeg, kFlagNew, sea1), Record("Sea", kTypeJpeg, kPrivateNew, sea2),
          Record("Sky", kTypeJpeg, kFlagNew, other)},
         {{""}},
         {Record("Sea", kTypeJpeg, kFlagNew, sea1), Record("Sea", kTypeJpeg, kFlagDeleted, sea2),
          Record("Sky", kTypeJpeg, kFlagNew, other)},
         {"Sea|Sea"},
         {"Sea.jpg", "Sky.jpg"},
         {},
         2},
        {"taken, mapped-onto-taken and refused names ask again; a typed path stays in the folder",
         {Record("a_b", kTypeBmp, kFlagNew, other), Record("Sea", kTypeBmp, kFlagNew, sea1),
          Record("Sea", kTypeBmp, kFlagNew, sea2)},
         {{"SEA"}, {"a/b"}, {"../x"}},
         {Record("a_b", kTypeBmp, kFlagNew, other), Record("Sea", kTypeBmp, kFlagNew, sea1),
          Record(".._x", kTypeBmp, kFlagChanged, sea2)},
         {"Sea|Sea", "Sea|Sea", "Sea|Sea"},
         {".._x.bmp", "Sea.bmp", "a_b.bmp"},
         {},
         3},
        {"a name the mapping refuses asks again",
         {Record("N", 2, kFlagNew, sea1), Record("N", 2, kFlagNew, sea2)},
         {{".."}, {"M"}},
         {Record("N", 2, kFlagNew, sea1), Record("M", 2, kFlagChanged, sea2)},
         {"N|N", "N|N"},
         {"M", "N"},
         {},
         2},
        {"a damaged record behind still gives its message",
         {Record("Sea", kTypeJpeg, kFlagNew, sea1), Record("Sea", kTypeJpeg, kFlagNew, sea2),
          Record("Cut", kTypeJpeg, kFlagNew, other)},
         {{"Sea2"}},
         {Record("Sea", kTypeJpeg, kFlagNew, sea1), Record("Sea2", kTypeJpeg, kFlagChanged, sea2),
          Record("Cut", kTypeJpeg, kFlagNew, other)},
         {"Sea|Sea"},
         {"Sea.jpg", "Sea2.jpg"},
         {"Read Picture Cut failed !"},
         -1},
    };
    // Every case reuses one frame, so the answers, the recorded dialogs and names, and the
    // temporary folder are cleared first. Without this, one case's files or dialogs would leak
    // into the next case's checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.modalAnswers.clear();
        answers.modalDialogs.clear();
        shownNames.clear();
        fs::remove_all(frame->session.store.AlbumTempFolder);
        const bool damaged = c.loaded < 0;
        auto bytes = fixture::AlbumBytes("MyPhotos", c.records);
        // Dropping the final byte leaves the last record incomplete. The expected bytes are cut
        // the same way, so the earlier records are still compared in full.
        if (damaged) bytes.resize(bytes.size() - 1);  // the last record runs past the end
        WriteAll(frame->session.store.AlbumPath, bytes);
        Answer(c.typed);
        // This is set before every load so each case writes its pictures out and meets the name
        // clashes.
        frame->session.ExtractPictures = true;
        answers.boxes.clear();
        const int result = frame->pictures.LoadAlbum();
        EXPECT_EQ(result, damaged ? -1 : 0);
        auto want = fixture::AlbumBytes("MyPhotos", c.stored);
        if (damaged) want.resize(want.size() - 1);
        const auto got = ReadAll(frame->session.store.AlbumPath);
        // ByteDiff lists the offsets where the two differ, so an empty list means the album was
        // rewritten exactly as the case expects.
        EXPECT_EQ(fixture::ByteDiff(got, want), std::vector<std::size_t>{}) << "the album differs at these offsets";
        EXPECT_EQ(shownNames, c.shown);
        // One modal dialog per shown name proves no rename dialog ran without being answered.
        EXPECT_EQ(answers.modalDialogs.size(), c.shown.size());
        EXPECT_EQ(BoxTexts(), c.boxes);
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(frame->session.store.AlbumTempFolder))
            files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        // In the damaged case only the file, the dialogs and the message are checked, not the
        // picture table.
        if (!damaged) {
            EXPECT_EQ(frame->session.store.PictureCount, c.loaded);
            // Every picture shown has its own file holding its own bytes.
            std::size_t live = 0;
            // PictureTable holds only the records not flagged deleted, in album order. So live
            // advances past shown records only; in the Cancel case the table is Sea then Sky.
            for (const Record& r : c.stored) {
                if (r.flags & kFlagDeleted) continue;
                const TPictureEntry& e = frame->session.store.PictureTable[live++];
                EXPECT_EQ(e.name, r.name);
                EXPECT_EQ(ReadAll(e.file), r.picture) << e.file;
            }
        }
    }
}

// A picture missing from disk must be rewritten without asking again about names that a previous
// load already settled.
TEST_F(AlbumLoad, PicturesLeftByAnEarlierLoadAskNothing) {
    Open({Record("A", kTypeJpeg, kFlagNew, TestJpeg(20, 20, 1)), Record("B", kTypeJpeg, kFlagNew, TestJpeg(20, 20, 2)),
          Record("C", kTypeJpeg, kFlagNew, TestJpeg(20, 20, 3))});
    ASSERT_EQ(frame->session.store.PictureCount, 3);
    const auto before = ReadAll(frame->session.store.AlbumPath);
    // A missing picture turns writing on in the middle of the album; the
    // pictures behind it are still on disk from the last load.
    fs::remove(Temp("B.jpg"));
    // Overwriting C.jpg checks that files behind the missing one are written again from the album,
    // not kept.
    WriteAll(Temp("C.jpg"), std::string("stale"));
    EXPECT_EQ(frame->pictures.LoadAlbum(), 0);
    EXPECT_TRUE(answers.modalDialogs.empty());
    // The album itself is not touched when only the files are rewritten.
    EXPECT_EQ(ReadAll(frame->session.store.AlbumPath), before);
    EXPECT_EQ(ReadAll(Temp("B.jpg")), Stored().records[1].picture);
    EXPECT_EQ(ReadAll(Temp("C.jpg")), Stored().records[2].picture) << "written again from the record";
    EXPECT_EQ(frame->session.store.PictureCount, 3);
}

// A framed picture's shown file gets the frame drawn over it; the unframed copy and the album
// record keep the bare photo.
TEST_F(AlbumLoad, FramedPictureShowsItsFrameAndKeepsTheRecordsPictureUnframed) {
    const auto photo = TestJpeg(320, 240, 4);
    const std::string frameFile = frame->session.store.FrameFolder + "/Frame01.bmp";
    ASSERT_TRUE(files::FileExists(frameFile)) << "the default frame pack holds Frame01";
    Open({Record("Sea", kTypeJpeg, kFlagNew, photo, "", "Frame01"),
          Record("Sky", kTypeJpeg, kFlagNew, photo, "", "Gone")});
    // A frame file that does not exist gives one warning naming the frame and the picture, and the
    // load goes on.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Frame File Gone \r\nAssociate with Sky is Lost!"});
    EXPECT_EQ(answers.boxes.at(0).icon, ui::Icon::Warning);
    EXPECT_EQ(ReadAll(Unframed("Sea.jpg")), photo) << "the unframed copy is the record's picture";
    EXPECT_EQ(ReadAll(Temp("Sky.jpg")), photo) << "a lost frame leaves the picture as it is";
    // The unframed copies live under ImageNoFrame, in a folder named for the album file.
    EXPECT_EQ(frame->session.store.NoFrameFolder, frame->session.UserTempFolder + "/ImageNoFrame/MyPhotos");

    // The shown picture: the default frame's border over the photo, whose
    // middle shows through the frame's black inside.
    const graphics::Bitmap shown = graphics::DecodeJpeg(ReadAll(Temp("Sea.jpg")));
    const graphics::Bitmap original = graphics::DecodeJpeg(photo);
    // Each channel must lie within 24 of the wanted value, allowing for JPEG loss in the decoded
    // pixels.
    auto near = [](const std::uint8_t* a, std::vector<int> b) {
        return std::abs(a[0] - b[0]) < 24 && std::abs(a[1] - b[1]) < 24 && std::abs(a[2] - b[2]) < 24;
    };
    // Row 3, pixel 3 (three bytes per pixel) lies in the frame's border, as does pixel 300 of row
    // 236 checked next.
    EXPECT_TRUE(near(shown.row(3) + 3 * 3, {0x30, 0x30, 0xA0})) << "the frame's border";
    EXPECT_TRUE(near(shown.row(236) + 3 * 300, {0x30, 0x30, 0xA0}));
    const std::uint8_t* mid = original.row(120) + 3 * 160;
    // The middle pixel of the shown picture must still match the photo, since the frame's inside
    // lets it through.
    EXPECT_TRUE(near(shown.row(120) + 3 * 160, {mid[0], mid[1], mid[2]})) << "the photo inside";
    const auto framed = ReadAll(Temp("Sea.jpg"));
    EXPECT_NE(framed, photo);
    EXPECT_EQ(Stored().records[0].picture, photo) << "the album keeps the unframed picture";

    // Loading again frames nothing twice; writing the pictures out again
    // frames the fresh copy the same way.
    answers.boxes.clear();
    // A load without writing out leaves the framed file alone, so the frame is not drawn a second
    // time.
    frame->pictures.LoadAlbum();
    EXPECT_EQ(ReadAll(Temp("Sea.jpg")), framed);
    // Writing out again starts from the record's unframed picture and frames it once, giving the
    // same bytes as before.
    frame->session.ExtractPictures = true;
    frame->pictures.LoadAlbum();
    EXPECT_EQ(ReadAll(Temp("Sea.jpg")), framed);
    EXPECT_EQ(ReadAll(Unframed("Sea.jpg")), photo);
}

TEST_F(AlbumLoad, StampedPictureShowsItsDateOnceAndFailuresWarn) {
    // Both tools are needed below to read the JPEG quality and the raw pixels.
    ASSERT_NO_FATAL_FAILURE(graphics::testutil::RequireTool("djpeg", "libjpeg-turbo-progs"));
    ASSERT_NO_FATAL_FAILURE(graphics::testutil::RequireTool("identify", "imagemagick"));
    graphics::Bitmap dark(200, 150);
    for (auto& v : dark.pixels()) v = 30;
    const auto photo = graphics::EncodeJpeg(dark);
    const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
    // The trailing 1 on both records asks for a time stamp, which the GIF cannot take.
    Open({Record("Sea", kTypeJpeg, kFlagNew, photo, "", "", 1), Record("Anim", kTypeGif, kFlagNew, gif, "", "", 1)});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Add TimeStamp failed !"}) << "a GIF cannot be stamped";
    // The stamp text is kept in the picture's table entry.
    EXPECT_EQ(frame->session.store.PictureTable[0].stampText, "2004-03-07");
    EXPECT_EQ(ReadAll(Unframed("Sea.jpg")), photo);
    const std::string file = Temp("Sea.jpg");
    // The stamped file is saved at JPEG quality 90.
    EXPECT_EQ(graphics::testutil::ToolOutput("identify -format '%Q' '" + file + "'"), "90");
    const graphics::Bitmap shown =
        graphics::testutil::FromPpm(graphics::testutil::ToolOutput("djpeg -pnm '" + file + "'"));
    int yellow = 0;
    // Only the bottom-right corner, kStampRight by kStampBottom pixels, is scanned for the stamp.
    for (int y = 150 - kStampBottom; y < 150; ++y)
        for (int x = 200 - kStampRight; x < 200; ++x) {
            const std::uint8_t* p = shown.row(y) + 3 * x;
            // The dark photo's value of 30 fails this channel test, so every pixel counted comes
            // from the stamp's colour.
            yellow += p[2] > 200 && p[1] > 200 && p[0] < 90;
        }
    EXPECT_GT(yellow, 30);
    const auto stamped = ReadAll(file);
    // A load that does not write out leaves the stamped file as it is, with no second stamp over
    // the first.
    frame->pictures.LoadAlbum();
    EXPECT_EQ(ReadAll(file), stamped) << "no second stamp over the first";

    // A stamp that cannot be saved leaves the picture unstamped, and says so.
    answers.boxes.clear();
    frame->session.ExtractPictures = true;
    {
        files::fault::Scope faults;
        // Within this scope, renames fail with access denied from the first call on, so saving the
        // stamp fails. The scope ends the faults before the checks.
        files::fault::FailFrom(files::fault::Op::Rename, 1, files::kErrorAccessDenied);
        frame->pictures.LoadAlbum();
    }
    // The boxes were cleared before this load, so both messages come from it: one for the GIF and
    // one for Sea's failed save.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Add TimeStamp failed !", "Add TimeStamp failed !"}));
    EXPECT_EQ(ReadAll(file), photo);
}

// A photo that cannot be combined with its frame gets one message, and both copies keep the plain
// photo.
TEST_F(AlbumLoad, FrameThatCannotBeCombinedWarnsAndTheAlbumLoads) {
    const auto small = TestJpeg(160, 120, 5);
    Open({Record("Sea", kTypeJpeg, kFlagNew, small, "", "Frame01"), Record("Sky", kTypeJpeg, kFlagNew, small)});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Combination of Frame and Photo failed !"});
    // The failure does not stop the load, so both pictures are counted.
    EXPECT_EQ(frame->session.store.PictureCount, 2);
    EXPECT_EQ(ReadAll(Temp("Sea.jpg")), small);
    EXPECT_EQ(ReadAll(Unframed("Sea.jpg")), small);
}

// The temporary folder's name comes from the album file name, not from the name in its header.
TEST_F(AlbumLoad, EveryAlbumFileHasItsOwnTemporaryFolders) {
    // Two album files whose headers carry one name: their pictures of one
    // name must not share a file.
    const auto first = TestJpeg(30, 20, 1), second = TestJpeg(30, 20, 2);
    WriteAll(frame->session.WorkFolder + "Beach.dat",
             fixture::AlbumBytes("Holiday", {Record("Sea", kTypeJpeg, kFlagNew, first)}));
    WriteAll(frame->session.WorkFolder + "Coast.dat",
             fixture::AlbumBytes("Holiday", {Record("Sea", kTypeJpeg, kFlagNew, second)}));
    // Selecting an album in the list switches the store's folders and writes that album's pictures
    // out.
    frame->users.LoadAlbumList();
    ASSERT_TRUE(frame->albumList.select("Beach.dat"));
    EXPECT_EQ(frame->session.store.AlbumTempFolder, frame->session.UserTempFolder + "/Beach");
    ASSERT_TRUE(frame->albumList.select("Coast.dat"));
    EXPECT_EQ(frame->session.store.AlbumTempFolder, frame->session.UserTempFolder + "/Coast");
    EXPECT_EQ(frame->session.store.NoFrameFolder, frame->session.UserTempFolder + "/ImageNoFrame/Coast");
    EXPECT_EQ(ReadAll(frame->session.UserTempFolder + "/Beach/Sea.jpg"), first);
    EXPECT_EQ(ReadAll(frame->session.UserTempFolder + "/Coast/Sea.jpg"), second);
    // The extension is stripped regardless of case.
    EXPECT_EQ(frame->session.AlbumTempFolderOf("Beach.DAT"), frame->session.UserTempFolder + "/Beach");
    // Only the last extension is stripped, so "My.Trip.dat" keeps "My.Trip".
    EXPECT_EQ(frame->session.AlbumTempFolderOf("My.Trip.dat"), frame->session.UserTempFolder + "/My.Trip");
}

}  // namespace
}  // namespace orvo::album
