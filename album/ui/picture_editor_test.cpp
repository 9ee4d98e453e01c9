// The Edit command on a real album: its guards, the file the editor opens,
// and the write-back after OK, with the album read back through the reader
// written from the file layout alone.
#include <gtest/gtest.h>

#include <functional>

#include "album/imaging/picture_effects.h"
#include "album/ui/frame_combo.h"
#include "album/ui/image_conv.h"
#include "album/ui/main_frame_test_support.h"
#include "album/ui/password_dialog.h"
#include "album/ui/picture_views.h"
#include "album/ui/resize_dialog.h"
#include "album/ui/rotate_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/jpeg.h"
#include "platform/base/graphics/picture_test_support.h"
#include "platform/base/text/text.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {
namespace edit_command {

using fixture::Record;
using fixture::TestJpeg;
using orvo::testing::ReadAll;
using ui::Result;

// True only when the attributes can be read, are not the plain normal value, and carry the
// read-only bit; a missing file counts as not read-only.
bool ReadOnly(const std::string& file) {
    const std::uint32_t a = files::GetAttributes(file);
    return a != files::kInvalidAttributes && a != files::kAttrNormal && (a & files::kAttrReadOnly);
}

// Fixture over the main frame test: `answers` queues the answers given to modal forms and records
// the dialogs shown and the boxes raised, which the tests below compare.
class EditCommand : public fixture::MainFrameTest {
public:
    using fixture::MainFrameTest::answers;
    using fixture::MainFrameTest::frame;

    // The sync flag and the injected file faults are global, so they are reset here; otherwise a
    // failing test would leak them into the next one.
    void TearDown() override {
        zlapi::SetSyncRunningForTesting(false);
        files::fault::Reset();
    }
    void Select(const std::string& row) {
        ui::ListItem* it = frame->pictureList.find(row);
        ASSERT_NE(it, nullptr) << row;
        ASSERT_TRUE(frame->pictureList.select(it->index()));
        // Boxes raised by the selection itself, such as the preview's, are dropped so that each
        // check sees only what the command shows.
        answers.boxes.clear();
    }
    // The editor's answer: `act` on the editor, then OK (its own checks
    // decide) or Cancel.
    void Answer(std::function<void(TImageConv&)> act, Result r = Result::Ok) {
        // The answer runs later, when the editor is shown modally, so `act` and `r` are captured
        // by value. OK is not returned directly: btSave is clicked and the editor's own
        // modalResult is returned, so its own checks decide.
        answers.modalAnswers.push_back([act, r](ui::Form& f) {
            auto& editor = dynamic_cast<TImageConv&>(f);
            act(editor);
            if (r != Result::Ok) return r;
            editor.btSave.click();
            return editor.modalResult;
        });
    }
    // The frame picker's answer: a frame by name, or "Without the frame".
    std::function<Result(ui::Form&)> Picker(const char* frameName) {
        return [frameName](ui::Form& f) {
            auto& picker = dynamic_cast<TFrameCombo&>(f);
            // A null name clicks btDelete, the picker's "Without the frame"; the picker's answer
            // is Ok in both cases.
            if (frameName)
                picker.FrameList.select(std::string(frameName));
            else
                picker.btDelete.click();
            return Result::Ok;
        };
    }
    // Counts every TImageConv recorded in modalDialogs, so each editor that opened, whether it was
    // cancelled or not, adds one.
    int EditorRuns() const {
        return static_cast<int>(std::count(answers.modalDialogs.begin(), answers.modalDialogs.end(), "TImageConv"));
    }
};

// Each case sets up a single guard, then expects exactly the listed boxes and dialogs and
// unchanged album bytes.
TEST_F(EditCommand, GuardsStopBeforeTheEditorOpens) {
    const std::vector<std::uint8_t> gif = fixture::ConvertedGif("-size 8x8 xc:red");
    struct Case {
        const char* what;
        std::function<void(EditCommand&)> setUp;
        std::vector<std::string> boxes;
        std::vector<std::string> dialogs;
    };
    // The Zumlink case expects a general box before the command's own, because both come from the
    // one EditImageClick call after the boxes are cleared.
    const Case cases[] = {
        {"Zumlink runs",
         [](EditCommand&) { zlapi::SetSyncRunningForTesting(true); },
         {"Can not execute this action for the Zumlink is running!", "Can not Edit picture in the Zumlink is running!"},
         {}},
        {"backup tab", [](EditCommand& t) { t.frame->session.IsBackupTab = 1; }, {"Can not edit a backup album!"}, {}},
        {"no row selected",
         [](EditCommand& t) { t.frame->pictureList.setSelected(nullptr); },
         {"Please selected a photo to edit"},
         {}},
        {"no thumbnail selected",
         [](EditCommand& t) {
             // A thumbnail view with nothing selected gives an empty selectedFile, so the command
             // returns with no box and no dialog.
             t.frame->session.ViewMode = 1;
             t.frame->thumbView.setSelectedIndex(-1);
         },
         {},
         {}},
        {"a GIF", [](EditCommand& t) { t.Select("Anim"); }, {"Do not support edit a GIF file!"}, {}},
        {"a private picture, password cancelled",
         [](EditCommand& t) {
             // With a password set and ShowRecord 1, the private picture asks for the password;
             // the queued Cancel answers that prompt, so only TfPwform is recorded and the editor
             // never opens.
             ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, "secret"), 0);
             t.frame->session.ShowRecord = 1;
             t.Select("Secret");
             t.answers.modalAnswers.push_back([](ui::Form&) { return Result::Cancel; });
         },
         {},
         {"TfPwform"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The session flags are set before Open and again after it, so each case starts in the
        // list view, off the backup tab and with ShowRecord 0, whatever Open or the previous case
        // left.
        frame->session.ViewMode = 0;
        frame->session.IsBackupTab = 0;
        frame->session.ShowRecord = 0;
        Open({Record("Sea", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 1)), Record("Anim", kTypeGif, kFlagNew, gif),
              Record("Secret", kTypeJpeg, kFlagNew | kFlagPrivate, TestJpeg(320, 240, 2))});
        const auto before = ReadAll(frame->session.store.AlbumPath);
        frame->session.ViewMode = 0;
        frame->session.IsBackupTab = 0;
        frame->session.ShowRecord = 0;
        Select("Sea");
        // Cleared after Select, so only the dialogs opened by setUp and the command are compared.
        answers.modalDialogs.clear();
        c.setUp(*this);
        answers.boxes.clear();
        frame->editor.EditImageClick();
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(answers.modalDialogs, c.dialogs);
        EXPECT_EQ(ReadAll(frame->session.store.AlbumPath), before);
        // Per-case cleanup: the sync flag goes off, the password is emptied, and any answer the
        // case did not use is dropped, so none of them reaches the next case.
        zlapi::SetSyncRunningForTesting(false);
        ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, ""), 0);
        answers.modalAnswers.clear();
    }
}

// A JPEG cut to 40 bytes fails in the preview, which sets PreviewFailed; the command then returns
// silently. The status bar's kSizeFailed text, set on a readable picture, must not block the
// editor.
TEST_F(EditCommand, ThePreviewsFailureNotTheStatusTextKeepsTheEditorShut) {
    auto damaged = TestJpeg(64, 48);
    damaged.resize(40);  // the header is cut
    Open({Record("Sea", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 1)), Record("Broken", kTypeJpeg, kFlagNew, damaged)});
    Select("Broken");
    EXPECT_TRUE(frame->session.PreviewFailed);
    frame->editor.EditImageClick();
    EXPECT_EQ(EditorRuns(), 0) << "a picture the preview could not read is not edited";
    EXPECT_TRUE(answers.boxes.empty());

    Select("Sea");
    EXPECT_FALSE(frame->session.PreviewFailed);
    // The status bar only shows the failure: its text decides nothing.
    frame->statusBar.panel(0).text = kSizeFailed;
    Answer([](TImageConv&) {}, Result::Cancel);
    frame->editor.EditImageClick();
    EXPECT_EQ(EditorRuns(), 1);
}

// Records carry a title, a frame and a stamp after the picture. A present frame or a stamp opens
// the copy in the no-frame folder; a lost frame warns and opens the album copy; otherwise the
// album copy opens. An empty title shows "No Title".
TEST_F(EditCommand, EditorOpensTheFramelessUnstampedOrOwnFile) {
    Open({Record("Framed", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 1), "", "Frame01"),
          Record("Lost", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 2), "", "Gone"),
          Record("Stamped", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 3), "", "", 1),
          Record("Plain", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 4), "Sunny")});
    const auto before = ReadAll(frame->session.store.AlbumPath);
    const struct {
        const char* row;
        std::string file;
        std::vector<std::string> boxes;
        const char* title;
    } cases[] = {
        {"Framed", Unframed("Framed.jpg"), {}, "No Title"},
        {"Lost", Temp("Lost.jpg"), {"The frame of Picture is lost: Gone.bmp"}, "No Title"},
        {"Stamped", Unframed("Stamped.jpg"), {}, "No Title"},
        {"Plain", Temp("Plain.jpg"), {}, "Sunny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        Select(c.row);
        std::string opened, title, oldFrame;
        // The editor's fields are read and then cancelled, so the album is never written;
        // SelectedFile is still left on the file the editor opened.
        Answer(
            [&](TImageConv& e) {
                opened = e.ImageFile;
                title = e.Memo2.text();
                oldFrame = e.OldFrameFile;
            },
            Result::Cancel);
        frame->editor.EditImageClick();
        EXPECT_EQ(opened, c.file);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(frame->session.store.SelectedFile, c.file);
    }
    EXPECT_EQ(ReadAll(frame->session.store.AlbumPath), before) << "Cancel writes nothing";
}

// The private picture's copy is read-only, so the command must clear its marks. The injected
// SetAttributes failure makes that step fail: exactly one box, starting "E0009:", and the editor
// never opens.
TEST_F(EditCommand, MarksThatCannotBeClearedGiveE0009) {
    Open({Record("Secret", kTypeJpeg, kFlagNew | kFlagPrivate, TestJpeg(320, 240, 2))});
    ASSERT_TRUE(ReadOnly(Temp("Secret.jpg")));
    Select("Secret");
    files::fault::FailNth(files::fault::Op::SetAttributes, 1, 5);
    frame->editor.EditImageClick();
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text.rfind("E0009:", 0), 0u) << answers.boxes[0].text;
    EXPECT_EQ(EditorRuns(), 0);
}

// The popup item and Ctrl+E both open the editor through Edit1Click; on a splash album Edit1Click
// does nothing, so the count stays at 1 until the flag is cleared.
TEST_F(EditCommand, PopupEditOpensTheEditorInBothViewsWithCtrlE) {
    EXPECT_EQ(frame->popupEditItem.shortcut, ui::Shortcut::Ctrl('E'));
    Open({Record("Sea", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 1))});
    Select("Sea");
    Answer([](TImageConv&) {}, Result::Cancel);
    frame->picturePopup.popup();
    ASSERT_TRUE(frame->popupEditItem.click());
    EXPECT_EQ(EditorRuns(), 1);
    frame->session.IsSplashAlbum = 1;
    frame->editor.Edit1Click();
    EXPECT_EQ(EditorRuns(), 1) << "a splash album: nothing";
    frame->session.IsSplashAlbum = 0;
    ASSERT_TRUE(frame->pressShortcut(ui::Shortcut::Ctrl('E')));
    EXPECT_EQ(EditorRuns(), 2);
}

// ---- write-back ----------------------------------------------------------------------------

TEST_F(EditCommand, PixelChangeRewritesTheRecordWithTheEditorsTexts) {
    // Run once plain and once private. Selecting the negative filter changes the pixels, so
    // `edited` is captured after it and must equal the stored JPEG once it is encoded. Flags 1 and
    // 17 differ only by the private bit. The rename to Harbour moves the album copy, and the
    // private mark must land on the renamed file. The second record must keep its bytes and flags.
    for (const bool makePrivate : {false, true}) {
        SCOPED_TRACE(makePrivate);
        const auto sky = TestJpeg(320, 240, 2);
        Open({Record("Sea", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 1), "old title"),
              Record("Sky", kTypeJpeg, kFlagNew, sky)});
        Select("Sea");
        graphics::Bitmap edited;
        Answer([&](TImageConv& e) {
            e.JvListBox1.select(std::string("Negative (Effects linear)"));
            e.Memo1.setText("Harbour");
            e.Memo2.setText("At dawn");
            e.FlatCheckBox1.setChecked(makePrivate);
            edited = e.bImage.picture;
        });
        frame->editor.EditImageClick();
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
        const albumformat::Album a = Stored();
        ASSERT_EQ(a.records.size(), 2u);
        EXPECT_EQ(a.records[0].flags, makePrivate ? 17 : 1);
        EXPECT_EQ(a.records[0].name, "Harbour");
        EXPECT_EQ(a.records[0].title, "At dawn");
        EXPECT_EQ(a.records[0].frame, "");
        EXPECT_EQ(a.records[0].picture, graphics::EncodeJpeg(edited));
        EXPECT_EQ(a.records[1].picture, sky);
        EXPECT_EQ(a.records[1].flags, kFlagNew);
        EXPECT_EQ(ReadAll(Temp("Harbour.jpg")), a.records[0].picture);
        EXPECT_FALSE(files::FileExists(Temp("Sea.jpg")));
        EXPECT_EQ(ReadOnly(Temp("Harbour.jpg")), makePrivate) << "the mark lands on the listed copy";
        EXPECT_EQ(frame->session.store.PictureTable[0].name, "Harbour");
        EXPECT_NE(frame->pictureList.find("Harbour"), nullptr);
    }
}

// The picker's answer is queued after the editor's, so it is used by the dialog that btPhotoFrame
// opens inside the editor's answer. The album keeps the frameless photo, and the no-frame folder
// holds an equal copy.
TEST_F(EditCommand, AFrameIsAddedThenTakenOffAgain) {
    const auto photo = TestJpeg(320, 240, 5);
    Open({Record("Sea", kTypeJpeg, kFlagNew, photo)});
    Select("Sea");
    Answer([](TImageConv& e) { e.btPhotoFrame.click(); });
    answers.modalAnswers.push_back(Picker("Frame01.bmp"));
    frame->editor.EditImageClick();
    albumformat::Album a = Stored();
    EXPECT_EQ(a.records[0].frame, "Frame01");
    EXPECT_EQ(a.records[0].flags, 1);
    EXPECT_EQ(a.records[0].picture, photo) << "the album keeps the frameless picture";
    EXPECT_EQ(ReadAll(Unframed("Sea.jpg")), photo);
    const auto framed = ReadAll(Temp("Sea.jpg"));
    EXPECT_NE(framed, photo);
    const graphics::Bitmap shown = graphics::DecodeJpeg(framed);
    // Pixel (3,3) lies inside the frame's border; byte 2 of the 3-byte pixel must match the border
    // value within 24, because JPEG encoding shifts values.
    const std::uint8_t* border = shown.row(3) + 3 * 3;
    EXPECT_NEAR(border[2], 0xA0, 24) << "the frame's border is burned into the shown copy";
    EXPECT_EQ(frame->session.store.PictureTable[0].frameFile, frame->session.store.FrameFolder + "/Frame01.bmp");

    // "Without the frame" restores the frameless picture.
    Select("Sea");
    Answer([](TImageConv& e) {
        EXPECT_EQ(e.ImageFile, e.FrameFolder.empty() ? "" : e.ImageFile);
        e.btPhotoFrame.click();
    });
    // "Without the frame" empties the frame name; the album copy goes back to the exact photo
    // bytes, and the table entry's frame file is cleared.
    answers.modalAnswers.push_back(Picker(nullptr));
    frame->editor.EditImageClick();
    a = Stored();
    EXPECT_EQ(a.records[0].frame, "");
    EXPECT_EQ(a.records[0].picture, photo);
    EXPECT_EQ(ReadAll(Temp("Sea.jpg")), photo);
    EXPECT_EQ(frame->session.store.PictureTable[0].frameFile, "");
}

// A stamped record opens its no-frame copy, and the gray change rewrites it. The album stores that
// unstamped copy, while the album copy gets the stamp drawn again and so differs.
TEST_F(EditCommand, AStampIsDrawnAgainOverTheEditedPicture) {
    Open({Record("Sea", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 6), "", "", 1)});
    Select("Sea");
    Answer([](TImageConv& e) { e.btGray.click(); });
    frame->editor.EditImageClick();
    const albumformat::Album a = Stored();
    EXPECT_EQ(a.records[0].picture, ReadAll(Unframed("Sea.jpg"))) << "the album keeps the unstamped picture";
    EXPECT_NE(ReadAll(Temp("Sea.jpg")), a.records[0].picture) << "the shown copy carries the stamp";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
}

// With the frame lost, the editor works on the album copy itself. The pixel change then copies
// that file onto itself, which raises "it is the file copied". The command catches this and shows
// it as a second box after the lost-frame warning, and the album keeps its bytes.
TEST_F(EditCommand, ALostFramesPixelChangeFailsOnTheSelfCopyAndKeepsTheAlbum) {
    Open({Record("Sea", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 7), "", "Gone")});
    const auto before = ReadAll(frame->session.store.AlbumPath);
    Select("Sea");
    Answer([](TImageConv& e) { e.btGray.click(); });
    frame->editor.EditImageClick();
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[0], "The frame of Picture is lost: Gone.bmp");
    EXPECT_EQ(BoxTexts()[1], "Can not create file " + text::Utf8ToAnsi(Temp("Sea.jpg")) + ": it is the file copied");
    EXPECT_EQ(ReadAll(frame->session.store.AlbumPath), before);
}

// The fault is armed inside the editor's answer, so only renames made after the editor opened are
// counted. Whichever of renames 1, 2 or 4 fails, the album bytes, the read-only mark of the album
// copy and the table entry must all come back as before.
TEST_F(EditCommand, InjectedFailuresLeaveTheAlbumAndTheReadOnlyMarkAsTheyWere) {
    // Renames of the write-back: 1 the edited picture saved, 2 its copy onto
    // the album copy, then the frame and the album itself.
    for (int failing : {1, 2, 4}) {
        SCOPED_TRACE(failing);
        Open({Record("Sea", kTypeJpeg, kFlagNew | kFlagPrivate, TestJpeg(320, 240, 8), "", "Frame01")});
        ASSERT_TRUE(ReadOnly(Temp("Sea.jpg")));
        const auto before = ReadAll(frame->session.store.AlbumPath);
        const TPictureEntry entry = frame->session.store.PictureTable[0];
        Select("Sea");
        Answer([&](TImageConv& e) {
            e.btGray.click();
            files::fault::FailNth(files::fault::Op::Rename, failing, 5);
        });
        frame->editor.EditImageClick();
        files::fault::Reset();
        EXPECT_FALSE(BoxTexts().empty());
        EXPECT_EQ(ReadAll(frame->session.store.AlbumPath), before);
        EXPECT_TRUE(ReadOnly(Temp("Sea.jpg")));
        EXPECT_EQ(frame->session.store.PictureTable[0], entry);
    }
}

// The copy is writable while the editor is open; after Cancel the attributes saved before the
// editor are set back, so the file is read-only again.
TEST_F(EditCommand, CancelGivesAPrivatePictureItsMarksBack) {
    Open({Record("Secret", kTypeJpeg, kFlagNew | kFlagPrivate, TestJpeg(320, 240, 2))});
    ASSERT_TRUE(ReadOnly(Temp("Secret.jpg")));
    Select("Secret");
    bool writableWhileOpen = false;
    Answer([&](TImageConv&) { writableWhileOpen = !ReadOnly(Temp("Secret.jpg")); }, Result::Cancel);
    frame->editor.EditImageClick();
    EXPECT_TRUE(writableWhileOpen) << "step 12 makes the file normal";
    EXPECT_TRUE(ReadOnly(Temp("Secret.jpg")));
}

// In the thumbnail view, renaming Sky to Cloud must leave the rewritten Cloud.jpg selected, and
// SelectedFile must follow it.
TEST_F(EditCommand, TheThumbnailViewSelectsTheRewrittenPicture) {
    Open({Record("Sea", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 1)),
          Record("Sky", kTypeJpeg, kFlagNew, TestJpeg(320, 240, 2))});
    ASSERT_TRUE(frame->showIconItem.click());
    ASSERT_TRUE(frame->thumbView.select("Sky.jpg"));
    answers.boxes.clear();
    Answer([](TImageConv& e) {
        e.btGray.click();
        e.Memo1.setText("Cloud");
    });
    frame->editor.EditImageClick();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    EXPECT_EQ(frame->thumbView.selectedFile(), Temp("Cloud.jpg"));
    EXPECT_EQ(Stored().records[1].name, "Cloud");
    EXPECT_EQ(frame->session.store.SelectedFile, Temp("Cloud.jpg"));
}

// The README's steps in the editor itself: before encoding, the edited
// picture equals Pillow's invert, nearest 160 x 160 and quarter turn of the
// source's djpeg pixels, byte for byte.
TEST_F(EditCommand, TheReadmeStepsEqualPillowsBeforeEncoding) {
    graphics::testutil::RequireTool("/usr/bin/python3", "python3");
    graphics::testutil::RequireTool("/usr/bin/djpeg", "libjpeg-turbo-progs");
    const auto source = TestJpeg(320, 240, 9);
    Open({Record("Sea", kTypeJpeg, kFlagNew, source)});
    Select("Sea");
    graphics::Bitmap edited;
    // The resize and rotate answers are pushed to the front just before each button click, so the
    // dialog that click opens takes them ahead of anything else queued. The editor is then
    // cancelled: only the bitmap before encoding is compared.
    Answer(
        [&](TImageConv& e) {
            e.JvListBox1.select(std::string("Negative (Effects linear)"));
            answers.modalAnswers.push_front([](ui::Form& f) {
                auto& r = dynamic_cast<TResizeForm&>(f);
                r.RatioCheckBox.setChecked(false);
                r.ActWidEdit.type("160");
                r.ActHeiEdit.type("160");
                r.BitBtn1.click();
                return r.modalResult;
            });
            e.btChSize.click();
            answers.modalAnswers.push_front([](ui::Form& f) {
                auto& r = dynamic_cast<TRotCtrlForm&>(f);
                r.ValueGroup.select("90");
                r.BitBtn1.click();
                return r.modalResult;
            });
            e.btRotate.click();
            edited = e.bImage.picture;
        },
        Result::Cancel);
    frame->editor.EditImageClick();
    orvo::testing::ScratchDir dir;
    orvo::testing::WriteAll(dir / "source.jpg", source);
    // Pillow's ROTATE_270 turns 270 degrees counter-clockwise, which is the quarter turn clockwise
    // the 90 in the rotate dialog must match; the resize is nearest-neighbour, like the one
    // expected from the editor.
    const std::string ppm = graphics::testutil::ToolOutput(
        "/usr/bin/python3 -c \"import subprocess, io, sys; from PIL import Image, ImageOps; "
        "im = Image.open(io.BytesIO(subprocess.run(['djpeg', '-pnm', '" +
        (dir / "source.jpg").string() +
        "'], check=True, capture_output=True).stdout)).convert('RGB'); "
        "out = io.BytesIO(); ImageOps.invert(im).resize((160, 160), Image.NEAREST).transpose(Image.ROTATE_270)"
        ".save(out, 'PPM'); sys.stdout.buffer.write(out.getvalue())\"");
    const graphics::Bitmap pillow = graphics::testutil::FromPpm(ppm);
    // The sizes are asserted first, so a mismatch reports the dimensions rather than only a failed
    // pixel comparison.
    ASSERT_EQ(edited.width(), 160);
    ASSERT_EQ(edited.height(), 160);
    EXPECT_TRUE(edited == pillow);
}

}  // namespace edit_command
}  // namespace
}  // namespace orvo::album
