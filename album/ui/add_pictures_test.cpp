// Adding pictures through the main window: the batch, the rename dialog, the
// guards of the add command and of dropped files, and the real program
// adding a folder of pictures through the action driver.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

#include "album/model/album_test_support.h"
#include "album/ui/image_conv.h"
#include "album/ui/main_frame.h"
#include "album/ui/rename_dialog.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/cmdline/interrupt.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/graphics/picture_sample_test_support.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ReadAll;
using orvo::testing::ScratchDir;
using orvo::testing::WriteAll;

constexpr char kAlbumFull[] = "The number of Image records has reached the maximum number allowed in an album !";

// Must match the program's full-album message exactly, because the limit test and the guard test
// compare box texts against it.
class AddPictures : public ::testing::Test {
public:
    // Each test starts from a freshly created main window showing the template album; the
    // installation is ensured first, since the assertion below expects that album to be open
    // already.
    void SetUp() override {
        install::Ensure();
        frame = app->createForm<TMainConvFrame>(*app);
        frame->showForm();
        ASSERT_EQ(frame->session.store.AlbumPath, frame->session.WorkFolder + "MyPhotos.dat")
            << "the template album is open";
        // Boxes raised while the window opened are dropped, so every test sees only the boxes its
        // own actions cause.
        answers.boxes.clear();
    }

    // The same name in a second scratch folder gives a file with a different path but the same
    // record name, which is how the rename and interrupt tests make clashes; a high noise gives a
    // large encoded file, which the oversize test relies on.
    std::string Jpeg(const std::string& name, int w, int h, int noise = 4, const ScratchDir* in = nullptr) {
        std::string path = ((in ? *in : pics) / name).string();
        WriteAll(path, graphics::EncodeJpeg(graphics::testutil::CameraLike(w, h, 7, noise)));
        return path;
    }
    // A GIF of exactly `size` bytes: a real 1 x 1 picture, padded behind its trailer.
    std::string Gif(const std::string& name, std::size_t size) {
        // The fixed bytes form a complete small GIF; the padding makes the file exactly `size`
        // bytes, which lets the 64K test hit the limit on 65536 and pass it on 65537.
        std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0, 0, 255, 255,
                                         255, ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, ';'};
        std::vector<std::uint8_t> pad = testing::PatternBytes(size - gif.size(), 9);
        gif.insert(gif.end(), pad.begin(), pad.end());
        std::string path = (pics / name).string();
        WriteAll(path, gif);
        return path;
    }
    // Texts of every box the scripted answerer has recorded since it was last cleared, in the
    // order they were shown.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : answers.boxes) out.push_back(b.text);
        return out;
    }
    // Parses the album file on disk rather than the in-memory store, so tests check what was
    // really written; a parse failure is only a non-fatal expectation, and the test goes on with
    // the records returned.
    std::vector<fixture::Parsed> Records(TAlbumHeader* header = nullptr) const {
        TAlbumHeader h;
        std::vector<fixture::Parsed> records;
        EXPECT_TRUE(fixture::ParseAlbum(ReadAll(frame->session.store.AlbumPath), &h, &records));
        if (header) *header = h;
        return records;
    }
    std::vector<std::string> RecordNames() const {
        std::vector<std::string> out;
        for (const auto& r : Records()) out.push_back(r.header.Name());
        return out;
    }
    // Sorted so comparisons do not depend on directory order; the sort is by bytes, so capitals
    // come first ("Holiday.jpg" before "anim.gif").
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(frame->session.store.AlbumTempFolder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Puts an album of `n` small pictures in place of the template and opens it.
    void OpenAlbumOf(int n) {
        // Each record holds three placeholder bytes, enough to count toward the album's limit
        // without being a real picture; the template file is overwritten and then reopened through
        // the album list.
        std::vector<fixture::Record> recs;
        for (int i = 0; i < n; ++i)
            recs.emplace_back("p" + std::to_string(i), kTypeJpeg, kFlagNew, std::vector<std::uint8_t>{1, 2, 3});
        WriteAll(frame->session.store.AlbumPath, fixture::AlbumBytes("MyPhotos", recs));
        frame->users.LoadAlbumList();
        ASSERT_EQ(frame->session.store.PictureCount, n);
        answers.boxes.clear();
    }
    // The drop goes through the posted-message path of the picture list, and processMessages runs
    // it to the end, so its effects are visible as soon as Drop returns.
    void Drop(const std::vector<std::string>& files) {
        ui::Message m;
        m.msg = ui::WM_DROPFILES;
        m.target = &frame->pictureList;
        m.files = files;
        app->postMessage(m);
        app->processMessages();
    }

    // Queued answers here stand in for the user: fileAnswers feed file dialogs one entry per
    // dialog, modalAnswers feed modal forms in order, and boxes, fileDialogs and modalDialogs
    // record what was shown.
    ui::ScriptedAnswerer answers;
    std::unique_ptr<ui::Application> app = std::make_unique<ui::Application>();
    TMainConvFrame* frame = nullptr;
    ScratchDir pics{"pics"};
};

// Five files in one dialog answer: a landscape JPEG, a PNG, a portrait JPEG with an upper-case
// extension, a small GIF and a JPEG with a 40-character name.
TEST_F(AddPictures, AddCommandFitsEachPictureCopiesSmallGifsAndAppendsThemAsNewRecords) {
    // The PNG below is made with ImageMagick's convert, so this test needs that tool.
    graphics::testutil::RequireTool("convert", "imagemagick");
    std::string big = Jpeg("big.jpg", 1600, 1200);
    std::string tall = Jpeg("Tall.JPEG", 1200, 1600);
    graphics::testutil::RunTool("convert -size 700x600 gradient:red-blue '" + (pics / "Holiday.png").string() + "'");
    std::string gif = Gif("anim.gif", 5000);
    std::string longName = Jpeg(std::string(40, 'n') + ".jpg", 100, 80);
    // One push is one dialog's answer holding all five files; their order is the order the records
    // are appended.
    answers.fileAnswers.push_back({big, (pics / "Holiday.png").string(), tall, gif, longName});
    ASSERT_TRUE(frame->addPictureItem.click());

    // The whole batch comes from one multi-select dialog opened in the default picture folder,
    // with PNG among its filters.
    ASSERT_EQ(answers.fileDialogs.size(), 1u);
    EXPECT_EQ(answers.fileDialogs[0].initialFolder, frame->session.DefaultPictureFolder);
    EXPECT_TRUE(answers.fileDialogs[0].multiSelect);
    EXPECT_NE(answers.fileDialogs[0].filter.find("*.png"), std::string::npos);
    // No box at all: none of the five files is refused.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});

    // The 40-character name is cut to 31 characters both in the record and in the prepared file's
    // name.
    const std::string name31(31, 'n');
    TAlbumHeader header;
    auto records = Records(&header);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(header.RecordCount(), 5);
    // With the default size setting, landscape pictures fit 320 x 240 and portrait ones 320 x 400,
    // keeping the aspect: 700 x 600 scales by min(320/700, 240/600) = 0.4 to 280 x 240, 1200 x
    // 1600 by 0.25 to 300 x 400, and 100 x 80 already fits and is not enlarged.
    struct Want {
        std::string name;
        std::uint8_t type;
        int w, h;
    } want[] = {{"big", kTypeJpeg, 320, 240},
                {"Holiday", kTypeJpeg, 280, 240},
                {"Tall", kTypeJpeg, 300, 400},
                {"anim", kTypeGif, 0, 0},
                {name31, kTypeJpeg, 100, 80}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        const auto& r = records[i];
        EXPECT_EQ(r.header.Name(), want[i].name);
        // The PNG becomes a JPEG record; only the GIF keeps its own type.
        EXPECT_EQ(r.header.Type(), want[i].type);
        EXPECT_EQ(r.header.Flags(), kFlagNew);
        EXPECT_EQ(r.header.Title(), "");
        // The GIF has no size to check here, since it is stored undecoded.
        if (want[i].type == kTypeGif) {
            EXPECT_EQ(r.picture, ReadAll(gif)) << "a small GIF is copied as it is";
            continue;
        }
        graphics::Bitmap b = graphics::DecodeJpeg(r.picture);
        EXPECT_EQ(b.width(), want[i].w);
        EXPECT_EQ(b.height(), want[i].h);
    }
    // One prepared file per record, named after the record; every fitted picture gets a lower-case
    // ".jpg" whatever its source extension, and the copied GIF keeps ".gif".
    EXPECT_EQ(TempFiles(),
              (std::vector<std::string>{"Holiday.jpg", "Tall.jpg", "anim.gif", "big.jpg", name31 + ".jpg"}));
    // The window shows them.
    EXPECT_EQ(frame->session.store.PictureCount, 5);
    EXPECT_EQ(frame->pictureList.count(), 5);
    EXPECT_EQ(frame->pictureList.item(3)->imageIndex, 27);
    // A picture without a title shows "No Title" in the third column.
    EXPECT_EQ(frame->pictureList.item(0)->subItems.at(2), "No Title");
    // After the batch the last appended picture is selected.
    EXPECT_EQ(frame->pictureList.selectedIndex(), 4);
    EXPECT_EQ(frame->pictureCountLabel.caption, "There are 5 picture(s) in current album");
    EXPECT_TRUE(frame->slideShowItem.enabled);
    EXPECT_EQ(frame->progressDialog.text, "Add New Pictures and Adjust size...");
    // The progress maximum is the number of files in the batch; the dialog is shown once for the
    // batch and hidden again at its end.
    EXPECT_EQ(frame->progressDialog.max, 5);
    EXPECT_EQ(frame->progressDialog.timesShown(), 1);
    EXPECT_FALSE(frame->progressDialog.showing());
    EXPECT_EQ(app->cursor, ui::Cursor::Default);
    // The hidden converter is created for the batch and released after it, so a later batch starts
    // with a fresh one.
    EXPECT_EQ(frame->pictures.ImageConv, nullptr) << "the hidden editor lives for one batch";

    // The large setting fits into 640 x 480; the tool bar button and the
    // pop-up item run the same command.
    frame->session.ImageSizeType = 1;
    std::string second = Jpeg("second.jpg", 1600, 1200);
    answers.fileAnswers.push_back({second});
    ASSERT_TRUE(frame->addButton.click());
    ASSERT_EQ(Records().size(), 6u);
    graphics::Bitmap b = graphics::DecodeJpeg(Records().back().picture);
    EXPECT_EQ(b.width(), 640);
    EXPECT_EQ(b.height(), 480);
    // An empty answer is a cancelled dialog; the dialog count still rises to three, but no record
    // is added.
    answers.fileAnswers.push_back({});  // cancelled
    ASSERT_TRUE(frame->popupAddItem.click());
    EXPECT_EQ(answers.fileDialogs.size(), 3u);
    EXPECT_EQ(Records().size(), 6u);
}

// Order matters: the refused GIF comes first, so the batch must go on past a refusal to reach the
// accepted one.
TEST_F(AddPictures, GifUpTo64KIsCopiedByteForByteEvenReadOnlyAndALargerOneIsRefused) {
    std::string exact = Gif("exact.gif", 65536);
    std::string over = Gif("over.gif", 65537);
    // The source is made read-only to show that adding only reads it.
    ASSERT_TRUE(files::SetAttributes(exact, files::kAttrReadOnly));
    // The second argument is the copy-as-is choice, as the error test's cases name it; false means
    // pictures are fitted.
    frame->pictures.AddPictureFiles({over, exact}, false);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"The size of picture large than 64K bytes!\rso this picture can not add in!"});
    // A refused GIF is a warning, not an error, and the batch goes on.
    EXPECT_EQ(answers.boxes.at(0).icon, ui::Icon::Warning);
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].header.Name(), "exact");
    EXPECT_EQ(records[0].header.Type(), kTypeGif);
    EXPECT_EQ(records[0].picture, ReadAll(exact));
    // The refused GIF leaves no file in the temporary folder.
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"exact.gif"});
    EXPECT_EQ(frame->progressDialog.position(), 2) << "the refused GIF does not advance the progress";
}

TEST_F(AddPictures, PictureLimitStopsTheBatchAndTheAppendAtOneHundred) {
    // With 97 pictures there is room for three of the five: x0, x1 and x2 go in, and x3 and x4 are
    // not.
    OpenAlbumOf(97);
    std::vector<std::string> five;
    for (int i = 0; i < 5; ++i) five.push_back(Jpeg("x" + std::to_string(i) + ".jpg", 60, 40));
    frame->pictures.AddPictureFiles(five, false);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAlbumFull, kAlbumFull}))
        << "once when the batch stops, once when the 100th picture is appended";
    EXPECT_EQ(frame->progressDialog.max, 100);
    EXPECT_EQ(frame->progressDialog.position(), 4) << "three prepared, the batch stopped before the fourth";
    TAlbumHeader header;
    auto records = Records(&header);
    EXPECT_EQ(header.RecordCount(), 100);
    ASSERT_EQ(records.size(), 100u);
    // New records are appended after the 97 existing ones, in batch order.
    EXPECT_EQ(records[97].header.Name(), "x0");
    EXPECT_EQ(records[99].header.Name(), "x2");
    EXPECT_EQ(frame->session.store.PictureCount, 100);
    // The fourth file is never prepared, so no stray file lies in the temporary folder.
    EXPECT_FALSE(fs::exists(frame->session.store.AlbumTempFolder + "/x3.jpg"));
}

TEST_F(AddPictures, TakenNameAsksForANewOneThroughTheRenameDialog) {
    ScratchDir other("other");
    // Records "a" and "b" already exist before the clashing batch.
    frame->pictures.AddPictureFiles({Jpeg("a.jpg", 60, 40), Jpeg("b.jpg", 60, 40)}, false);
    ASSERT_EQ(RecordNames(), (std::vector<std::string>{"a", "b"}));
    answers.boxes.clear();

    // First clash: an empty name is refused, then a long one is cut to 16.
    answers.modalAnswers.push_back([&](ui::Form& d) {
        auto& r = dynamic_cast<TRename&>(d);
        EXPECT_EQ(r.caption, "Rename");
        EXPECT_EQ(r.Label1.caption, "Please rename for the common filename used in the  Album !");
        EXPECT_EQ(r.Label2.caption, "Source file name :");
        EXPECT_EQ(r.Label3.caption, "New name :");
        // Edit2 shows the clashing source name and cannot be edited; Edit1 starts with the same
        // name for the user to change.
        EXPECT_EQ(r.Edit2.text(), "a");
        EXPECT_EQ(r.Edit1.text(), "a");
        EXPECT_FALSE(r.Edit2.enabled());
        EXPECT_EQ(r.Edit1.maxLength, 16);
        EXPECT_EQ(r.Edit2.maxLength, 16);
        // An empty name raises the "can not be null" box and leaves the dialog open, so the answer
        // can try again.
        r.Edit1.type("");
        r.Button1.click();
        EXPECT_EQ(r.modalResult, ui::Result::None) << "the dialog stays open";
        // Both edits are limited to 16 characters, so this name is kept as "a name longer th",
        // exactly 16.
        r.Edit1.type("a name longer than sixteen");
        r.Button1.click();
        return r.modalResult;
    });
    // Second clash: cancelled, the file is skipped.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    // Third: a typed name with separators becomes a file name only through
    // the album's safe mapping.
    answers.modalAnswers.push_back([](ui::Form& d) {
        auto& r = dynamic_cast<TRename&>(d);
        r.Edit1.type("../up");
        r.Button1.click();
        return r.modalResult;
    });
    // other/a.jpg clashes with "a", other/B.jpg with "b" (case is ignored), c.jpg is new, and
    // a.gif.jpg loses only its last extension, giving "a.gif".
    frame->pictures.AddPictureFiles({Jpeg("a.jpg", 60, 40, 4, &other), Jpeg("c.jpg", 60, 40),
                                     Jpeg("B.jpg", 60, 40, 4, &other), Jpeg("a.gif.jpg", 60, 40)},
                                    false);
    // a.jpg and B.jpg (other) clash, ignoring case; a.gif.jpg is "a.gif", no clash.
    EXPECT_EQ(answers.modalDialogs, (std::vector<std::string>{"TRename", "TRename"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The Name can not be null!"});
    // B.jpg was cancelled and is missing; the renamed picture takes the place of its source in
    // batch order.
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"a", "b", "a name longer th", "c", "a.gif"}));
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"a name longer th.jpg", "a.gif.jpg", "a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(frame->progressDialog.position(), 4) << "the cancelled file advances the progress";

    // The mapped name.
    answers.modalAnswers.clear();
    answers.modalAnswers.push_back([](ui::Form& d) {
        auto& r = dynamic_cast<TRename&>(d);
        r.Edit1.type("../up");
        r.Button1.click();
        return r.modalResult;
    });
    // other/c.jpg clashes with the "c" added above, so the rename dialog opens for it.
    frame->pictures.AddPictureFiles({Jpeg("c.jpg", 60, 40, 4, &other)}, false);
    // The separator in "../up" becomes an underscore in the record name.
    EXPECT_EQ(RecordNames().back(), ".._up");
    EXPECT_TRUE(fs::exists(frame->session.store.AlbumTempFolder + "/.._up.jpg"));
    // Nothing is written beside the temporary folder, so the "../" did not lead out of it.
    EXPECT_FALSE(fs::exists(fs::path(frame->session.store.AlbumTempFolder).parent_path() / "up.jpg"));
}

// Ctrl-C while a batch runs (here while the rename dialog asks) ends it
// between two pictures: the picture under way and those before it go in
// whole, the rest is not read, and the temporary folder holds only the
// album's pictures.
TEST_F(AddPictures, AnInterruptEndsTheBatchBetweenTwoPicturesAndKeepsThoseBefore) {
    ScratchDir other("other");
    // b has the same name as a in another folder, so it raises the rename dialog, inside which the
    // interrupt is noted.
    const std::string a = Jpeg("a.jpg", 60, 40), b = Jpeg("a.jpg", 60, 40, 4, &other), c = Jpeg("c.jpg", 60, 40);
    // A leftover interrupt from earlier code would end the batch before its first picture, so it
    // is forgotten first; it is forgotten again afterwards so later tests are not ended.
    cmdline::ForgetInterruptForTesting();
    answers.modalAnswers.push_back([](ui::Form& d) {
        cmdline::NoteInterruptForTesting(SIGINT);
        auto& r = dynamic_cast<TRename&>(d);
        r.Edit1.type("b");
        r.Button1.click();
        return r.modalResult;
    });
    // The returned list holds the files that went in: b, renamed while the interrupt was noted,
    // still goes in whole, and c is never read.
    const std::vector<std::string> arrived = frame->pictures.AddPictureFiles({a, b, c}, false, {});
    cmdline::ForgetInterruptForTesting();
    EXPECT_EQ(arrived, (std::vector<std::string>{a, b}));
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // The in-memory count matches the two records on disk.
    EXPECT_EQ(frame->session.store.PictureCount, 2);
}

TEST_F(AddPictures, PictureThatCannotBeFittedIsSkippedWithItsError) {
    // Starts like a JPEG but holds no picture; the text file is no picture either.
    WriteAll(pics / "broken.jpg", std::string("\xFF\xD8\xFF not a picture at all"));
    WriteAll(pics / "notes.txt", std::string("text"));
    // A bitmap header claiming 10,001 x 10,001 pixels: above the decoding limit.
    std::vector<std::uint8_t> huge(54 + 64, 0);
    bytes::PutLE16(huge, 0, 0x4D42);
    bytes::PutLE32(huge, 2, static_cast<std::uint32_t>(huge.size()));
    bytes::PutLE32(huge, 10, 54);
    bytes::PutLE32(huge, 14, 40);
    bytes::PutLE32(huge, 18, 10001);
    bytes::PutLE32(huge, 22, 10001);
    bytes::PutLE16(huge, 26, 1);
    bytes::PutLE16(huge, 28, 24);
    WriteAll(pics / "huge.bmp", huge);
    frame->pictures.AddPictureFiles({(pics / "broken.jpg").string(), Jpeg("good.jpg", 60, 40),
                                     (pics / "notes.txt").string(), (pics / "huge.bmp").string()},
                                    false);
    // All three bad files get the same error text with an error icon, each in its own box, and the
    // batch goes on to add good.jpg.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Error Jpeg Format!", "Error Jpeg Format!", "Error Jpeg Format!"}));
    EXPECT_EQ(answers.boxes.at(0).icon, ui::Icon::Error);
    EXPECT_EQ(RecordNames(), std::vector<std::string>{"good"});
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"good.jpg"});
}

TEST_F(AddPictures, ErrorDuringTheBatchAppendsNothingAndLeavesNoPreparedFile) {
    // One picture is added first so the checks below can show it survives a failed batch.
    frame->pictures.AddPictureFiles({Jpeg("kept.jpg", 60, 40)}, false);
    const auto before = ReadAll(frame->session.store.AlbumPath);
    answers.boxes.clear();
    struct Case {
        std::string what;
        std::vector<std::string> files;
        bool copyAsIs;
    } cases[] = {
        {"missing GIF", {Jpeg("one.jpg", 60, 40), Gif("two.gif", 100), (pics / "gone.gif").string()}, false},
        {"copy of a missing file", {Jpeg("three.jpg", 60, 40), (pics / "gone.jpg").string()}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.boxes.clear();
        // The copy-as-is case takes the copying path, which also fails on the missing file.
        frame->pictures.AddPictureFiles(c.files, c.copyAsIs);
        // The box names the file that failed (and the system's reason).
        ASSERT_EQ(BoxTexts().size(), 1u);
        // rfind at position 0 is a prefix test, since the system's reason follows the path.
        EXPECT_EQ(BoxTexts()[0].rfind("Add Image file error ! Can not open file " + c.files.back(), 0), 0u)
            << BoxTexts()[0];
        // A failed batch appends nothing: the album file is byte for byte as before, and the files
        // prepared earlier in the batch are gone.
        EXPECT_EQ(ReadAll(frame->session.store.AlbumPath), before);
        EXPECT_EQ(TempFiles(), std::vector<std::string>{"kept.jpg"});
        EXPECT_EQ(frame->session.store.PictureCount, 1);
        EXPECT_EQ(frame->pictureList.count(), 1);
        // The progress dialog, the cursor and the converter are all put back even though the batch
        // ended in an error.
        EXPECT_FALSE(frame->progressDialog.showing());
        EXPECT_EQ(app->cursor, ui::Cursor::Default);
        EXPECT_EQ(frame->pictures.ImageConv, nullptr);
    }
}

// Every file the batch prepares lies in the album's temporary folder: when
// that folder is not known or cannot be made, the add refuses with a box
// naming it and touches no file.
TEST_F(AddPictures, WithoutItsTemporaryFolderTheAddTouchesNothing) {
    const std::string pic = Jpeg("alpha.jpg", 60, 40);
    const auto picBytes = ReadAll(pic);
    const auto album = ReadAll(frame->session.store.AlbumPath);
    // A plain file named "blocker" stands where a folder would have to be created.
    const std::string blocker = (pics / "blocker").string();
    WriteAll(blocker, std::string("a file where a folder would go"));
    struct Case {
        const char* what;
        std::string folder;
        std::string box;
    } cases[] = {
        {"not known", "", "The temporary folder of the album MyPhotos.dat is not known !"},
        {"relative", "Album/MyPhotos", "The temporary folder of the album MyPhotos.dat is not known !"},
        {"cannot be made", blocker + "/MyPhotos", "Can not create temp directory " + blocker + "/MyPhotos !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.boxes.clear();
        frame->session.store.AlbumTempFolder = c.folder;
        // A refused add returns an empty list of added files.
        EXPECT_TRUE(frame->pictures.AddPictureFiles({pic}, false, {}).empty());
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
        EXPECT_EQ(ReadAll(frame->session.store.AlbumPath), album);
        EXPECT_EQ(ReadAll(pic), picBytes);
        // The template album is empty, so the count stays at zero.
        EXPECT_EQ(frame->session.store.PictureCount, 0);
    }
    // Only the picture and the blocker lie in the picture folder, so no folder was made beside
    // them.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(pics.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"alpha.jpg", "blocker"}));
}

// An album that cannot be opened still names its own folders, so an add
// prepares nothing outside them.
TEST_F(AddPictures, AnAlbumThatCannotBeOpenedKeepsItsOwnTemporaryFolder) {
    const std::string expected = frame->session.store.AlbumTempFolder;
    // The folder is cleared so the check below shows the failed load set it again.
    frame->session.store.AlbumTempFolder = "";
    // A read-only album file makes LoadAlbum fail with -1.
    ASSERT_TRUE(files::SetAttributes(frame->session.store.AlbumPath, files::kAttrReadOnly));
    EXPECT_EQ(frame->pictures.LoadAlbum(), -1);
    // Even on failure, the temporary folder and the no-frame folder are derived from the album's
    // file name.
    EXPECT_EQ(frame->session.store.AlbumTempFolder, expected);
    EXPECT_EQ(frame->session.store.NoFrameFolder, frame->session.NoFrameFolderOf("MyPhotos.dat"));
    // The album's attributes are put back to normal.
    EXPECT_TRUE(files::SetAttributes(frame->session.store.AlbumPath, files::kAttrNormal));
}

// A folder among the files (a pattern matched it) and a name with
// characters the system's code page cannot hold ("?" in their place, as
// the dialog gives them) are refused each with a box; the rest go in.
TEST_F(AddPictures, FoldersAndUnusableNamesAreRefusedAndTheBatchGoesOn) {
    // Folders named like pictures, as a pattern could match them.
    fs::create_directories(pics.path() / "trip.jpg");
    fs::create_directories(pics.path() / "old.gif");
    const std::string folderJpg = (pics / "trip.jpg").string(), folderGif = (pics / "old.gif").string();
    const std::string unusable = (pics / "??.jpg").string();
    // A real file of that name exists, so the refusal comes from the name itself, not from a
    // missing file.
    Jpeg("??.jpg", 60, 40);  // a file that "?" would wrongly name
    frame->pictures.AddPictureFiles({Jpeg("one.jpg", 60, 40), folderJpg, unusable, folderGif, Gif("two.gif", 100)},
                                    false);
    // One box per refused entry, in batch order; the batch goes on to add one.jpg and two.gif.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "Can not open file " + folderJpg + ": it is a folder !",
                              "The name of the file " + unusable +
                                  " holds characters this program can not use !\r\nRename it to add it.",
                              "Can not open file " + folderGif + ": it is a folder !",
                          }));
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"one.jpg", "two.gif"}));
}

TEST_F(AddPictures, PreparedPictureTheAlbumRefusesIsDeletedAgain) {
    // A noisy picture fitted into the large box does not fit a record.
    frame->session.ImageSizeType = 1;
    const std::string noisy = (pics / "noisy.jpg").string();
    WriteAll(noisy, graphics::EncodeJpeg(graphics::testutil::CameraLike(1280, 960, 5, 60)));
    // The premise: a picture with this noise at 640 x 480 encodes to more than 64K, too much for
    // one record.
    ASSERT_GT(graphics::EncodeJpeg(graphics::testutil::CameraLike(640, 480, 5, 60)).size(), 65536u);
    frame->pictures.AddPictureFiles({noisy, Jpeg("fine.jpg", 60, 40)}, false);
    // The box names the refused record; its prepared file is deleted again, and the next file
    // still goes in.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"This Image noisy too big to load,it will\r\nbe ignored!"});
    EXPECT_EQ(RecordNames(), std::vector<std::string>{"fine"});
    EXPECT_EQ(TempFiles(), std::vector<std::string>{"fine.jpg"});
}

TEST_F(AddPictures, GuardsHoldForTheCommandAndForDroppedFiles) {
    const std::string pic = Jpeg("pic.jpg", 60, 40);
    const std::string sync = "Can not execute this action for the Zumlink is running!";
    struct Case {
        std::string what;
        std::function<void(AddPictures&)> arrange;
        std::vector<std::string> boxes;
    } cases[] = {
        {"synchronisation running",
         [](AddPictures&) { zlapi::SetSyncRunningForTesting(true); },
         {sync, "Can not add pictures to the Album in the Zumlink is running!"}},
        {"splash album",
         [](AddPictures& t) { t.frame->session.ViewMode = 2; },
         {"Can not add a picture to a splash album !"}},
        {"full album", [](AddPictures& t) { t.OpenAlbumOf(100); }, {kAlbumFull}},
    };
    for (const Case& c : cases) {
        // Each guard is checked once through the menu command and once through a drop.
        for (bool dropped : {false, true}) {
            SCOPED_TRACE(c.what + (dropped ? " (dropped)" : " (command)"));
            // The state is reset before each arrangement, so one case's guard does not carry into
            // the next.
            zlapi::SetSyncRunningForTesting(false);
            frame->session.ViewMode = 0;
            frame->users.LoadAlbumList();
            c.arrange(*this);
            const auto before = ReadAll(frame->session.store.AlbumPath);
            answers.boxes.clear();
            answers.fileDialogs.clear();
            // A file answer is queued in case a dialog opens; the guard must stop before any
            // dialog, so fileDialogs stays empty.
            answers.fileAnswers.push_back({pic});
            // The slide show is set running so the unguarded drop below can show it stops.
            frame->slideShowTimer.setEnabled(true);
            frame->session.SlideShowRunning = true;
            const int shown = frame->progressDialog.timesShown();
            if (dropped)
                Drop({pic});
            else
                ASSERT_TRUE(frame->addPictureItem.click());
            EXPECT_EQ(BoxTexts(), c.boxes);
            EXPECT_TRUE(answers.fileDialogs.empty());
            EXPECT_EQ(ReadAll(frame->session.store.AlbumPath), before);
            // An unchanged count of progress showings shows that no batch started.
            EXPECT_EQ(frame->progressDialog.timesShown(), shown) << "no batch ran";
            // The unused answer is dropped so it cannot answer a later dialog.
            answers.fileAnswers.clear();
        }
    }
    // Without a guard, dropped files are added.
    zlapi::SetSyncRunningForTesting(false);
    frame->session.ViewMode = 0;
    // The full album from the last case is removed, so the reload leaves room and the dropped
    // picture becomes the only record.
    fs::remove(frame->session.store.AlbumPath);
    frame->users.LoadAlbumList();
    answers.boxes.clear();
    Drop({pic});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(RecordNames(), std::vector<std::string>{"pic"});
    EXPECT_FALSE(frame->slideShowTimer.enabled()) << "the slide show stops";
    EXPECT_FALSE(frame->session.SlideShowRunning);
}

TEST_F(AddPictures, OpeningAnAlbumWritesItsLivePicturesAndListsThem) {
    using fixture::Record;
    const std::vector<std::uint8_t> jpeg = graphics::EncodeJpeg(graphics::testutil::CameraLike(30, 20));
    const std::vector<std::uint8_t> gifBytes = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    // Four records: a new one with a title, a deleted one, a private one and a changed GIF.
    WriteAll(frame->session.store.AlbumPath,
             fixture::AlbumBytes("Trip", {Record("one", kTypeJpeg, kFlagNew, jpeg, "First"),
                                          Record("gone", kTypeJpeg, kFlagDeleted, jpeg),
                                          Record("secret", kTypeJpeg, kFlagNew | kFlagPrivate, jpeg),
                                          Record("anim", kTypeGif, kFlagChanged, gifBytes)}));
    // The extract mark makes opening write every live picture to the temporary folder; the load
    // clears it again.
    frame->session.ExtractPictures = true;
    frame->users.LoadAlbumList();
    TMainConvFrame& f = *frame;
    // The folder is named after the album's file, "MyPhotos", not after the album name "Trip"
    // stored inside.
    EXPECT_EQ(f.session.store.AlbumTempFolder, f.session.UserTempFolder + "/MyPhotos")
        << "named after the album's file";
    // The deleted record is left out, so three of the four records are live.
    ASSERT_EQ(f.session.store.PictureCount, 3);
    EXPECT_EQ(TempFiles(), (std::vector<std::string>{"anim.gif", "one.jpg", "secret.jpg"}));
    EXPECT_EQ(ReadAll(f.session.store.AlbumTempFolder + "/anim.gif"), gifBytes);
    // A private picture's file is made read-only.
    EXPECT_TRUE(files::GetAttributes(f.session.store.AlbumTempFolder + "/secret.jpg") & files::kAttrReadOnly);
    EXPECT_EQ(f.session.store.PictureTable[1].name, "secret");
    EXPECT_EQ(f.session.store.PictureTable[1].isPrivate, 1);
    EXPECT_EQ(f.session.store.PictureTable[2].file, f.session.store.AlbumTempFolder + "/anim.gif");
    ASSERT_EQ(f.pictureList.count(), 3);
    // The columns hold the record's time, its byte count and its title.
    EXPECT_EQ(f.pictureList.item(0)->subItems,
              (std::vector<std::string>{"2004/3/7 9:5:1", std::to_string(jpeg.size()), "First"}));
    EXPECT_EQ(f.pictureList.item(1)->imageIndex, 26);
    EXPECT_EQ(f.pictureList.item(2)->imageIndex, 27);
    EXPECT_EQ(f.pictureCountLabel.caption, "There are 3 picture(s) in current album");
    EXPECT_FALSE(f.session.ExtractPictures);

    // Without the extract mark only a missing picture brings the files back.
    fs::remove(f.session.store.AlbumTempFolder + "/one.jpg");
    WriteAll(f.session.store.AlbumTempFolder + "/anim.gif", std::string("changed"));
    f.pictures.LoadAlbum();
    EXPECT_EQ(ReadAll(f.session.store.AlbumTempFolder + "/one.jpg"), jpeg);
    EXPECT_EQ(ReadAll(f.session.store.AlbumTempFolder + "/anim.gif"), gifBytes)
        << "every picture after the missing one is written";

    // A record claiming bytes past the end stops the load with its name.
    auto bytes = fixture::AlbumBytes("Trip", {Record("one", kTypeJpeg, kFlagNew, jpeg)});
    bytes.resize(bytes.size() - 1);
    WriteAll(f.session.store.AlbumPath, bytes);
    answers.boxes.clear();
    // The load fails with -1, a box names the record, and the remove button is disabled.
    EXPECT_EQ(f.pictures.LoadAlbum(), -1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Read Picture one failed !"});
    EXPECT_FALSE(f.removeButton.enabled());

    // More than 100 live records: the first 100 are shown.
    OpenAlbumOf(101 - 1);
    std::vector<Record> many;
    for (int i = 0; i < 101; ++i)
        many.emplace_back("m" + std::to_string(i), kTypeJpeg, kFlagNew, std::vector<std::uint8_t>{9});
    WriteAll(f.session.store.AlbumPath, fixture::AlbumBytes("Trip", many));
    EXPECT_EQ(f.pictures.LoadAlbum(), 0);
    EXPECT_EQ(f.session.store.PictureCount, 100);
    EXPECT_EQ(f.session.store.PictureTable[99].name, "m99");
}

// Runs the real program from the picture folder: it selects the template album, clicks the add
// command, picks four files and dumps the window, whose text must show four pictures.
TEST(PictorinProgram, AddsAFolderOfPicturesToAnAlbumThroughTheActionDriver) {
    graphics::testutil::RequireTool("convert", "imagemagick");
    ScratchDir pics("pics");
    WriteAll(pics / "a.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(2000, 1500, 2, 8)));
    WriteAll(pics / "d.jpg", graphics::EncodeJpeg(graphics::testutil::CameraLike(900, 1400, 3, 8)));
    graphics::testutil::RunTool("convert -size 800x500 gradient:yellow-navy '" + (pics / "b.png").string() + "'");
    graphics::testutil::RunTool("convert -size 120x90 gradient:white-red '" + (pics / "c.gif").string() + "'");
    std::string cmd = std::string("cd '") + pics.str() + "' && '" + PICTORIN_EXE +
                      "' --select ListView2=MyPhotos.dat --click 'File/Add Picture...' --pick a.jpg b.png c.gif d.jpg"
                      " --dump 2>&1";
    std::string out;
    ASSERT_EQ(testing::RunCommand(cmd, &out), 0) << out;
    EXPECT_NE(out.find("Label Label2 \"There are 4 picture(s) in current album\""), std::string::npos) << out;

    // The album is read from the user store the program wrote to, not from a scratch copy.
    const std::string album = userstore::RootFolder() + "/OrvoUser/Album/MyPhotos.dat";
    TAlbumHeader header;
    std::vector<fixture::Parsed> records;
    ASSERT_TRUE(fixture::ParseAlbum(ReadAll(album), &header, &records));
    EXPECT_EQ(header.AlbumName(), "MyPhotos");
    ASSERT_EQ(records.size(), 4u);
    const char* names[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto& r = records[i];
        EXPECT_EQ(r.header.Name(), names[i]);
        EXPECT_EQ(r.header.Flags(), kFlagNew);
        // The GIF is decoded as a GIF to check its size; every other record is decoded as a JPEG.
        graphics::Bitmap b =
            r.header.Type() == kTypeGif ? graphics::DecodeGif(r.picture) : graphics::DecodeJpeg(r.picture);
        EXPECT_GT(b.width(), 0);
        const bool landscape = b.height() < b.width();
        // Each picture fits the default boxes: 320 x 240 for landscape, 320 x 400 for portrait.
        EXPECT_LE(b.width(), 320);
        EXPECT_LE(b.height(), landscape ? 240 : 400);
    }
    EXPECT_EQ(records[2].header.Type(), kTypeGif);
    // c.gif, at 120 x 90, is small and stored byte for byte.
    EXPECT_EQ(records[2].picture, ReadAll(pics / "c.gif"));
    // 2000 x 1500 scales by min(320/2000, 240/1500) = 0.16 to 320 x 240; 900 x 1400 scales by
    // min(320/900, 400/1400), about 0.286, to a height of 400.
    EXPECT_EQ(graphics::DecodeJpeg(records[0].picture).width(), 320);
    EXPECT_EQ(graphics::DecodeJpeg(records[3].picture).height(), 400);
}

}  // namespace
}  // namespace orvo::album
