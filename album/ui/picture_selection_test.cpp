// What the main window does with the pictures of the album on show: the
// private modes with their files' attributes, checking rows by hand and by
// pattern, the picture clipboard between two users' albums and removing
// pictures, each album read back with the reader of the format.
#include <gtest/gtest.h>

#include <filesystem>

#include "album/model/users.h"
#include "album/ui/main_frame_test_support.h"
#include "album/ui/password_dialog.h"
#include "album/ui/rename_dialog.h"
#include "album/ui/select_dialog.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/standins/userstore/userstore.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using fixture::Record;
using fixture::TestJpeg;
using orvo::testing::ReadAll;
using orvo::testing::WriteAll;
using ui::Result;

// The two attribute bits the tests compare; Attrs masks every other bit away, so archive or other
// bits the file system adds never disturb an expectation such as kRO | kHidden.
constexpr std::uint32_t kRO = files::kAttrReadOnly, kHidden = files::kAttrHidden;
// The warning box shown when leaving Show for Mark or Hide; boxTexts compares whole strings, so
// this must match the shown text character for character, line break included.
constexpr char kPrivateWarning[] =
    "All pictures marked private will be hidden from view,If a password has been set\r\nOn your handheld,you will be "
    "required to enter it to show the pictures again.";

// Captions of the detail list's rows in display order, so a step can tell which rows a private
// mode leaves on show.
std::vector<std::string> Rows(const ui::ListView& lv) {
    std::vector<std::string> out;
    for (int i = 0; i < lv.count(); ++i) out.push_back(lv.item(i)->caption);
    return out;
}

// Only the file name part of each thumbnail's file, so expectations stay free of the album's
// temporary folder path.
std::vector<std::string> Thumbs(const ui::ThumbView& tv) {
    std::vector<std::string> out;
    for (const auto& f : tv.files()) out.push_back(text::FileNamePart(f));
    return out;
}

// Read-only and hidden as stored, archive left aside.
std::uint32_t Attrs(const std::string& file) {
    // The invalid marker is returned unmasked so a missing file stays distinguishable from a
    // present file with neither bit set.
    const std::uint32_t a = files::GetAttributes(file);
    return a == files::kInvalidAttributes ? a : a & (kRO | kHidden);
}

// Builds a modal answer for the password dialog: null answers Cancel, any other text is typed into
// Edit1 and answered Ok. The reference dynamic_cast throws if some other form is shown, which
// fails the test.
std::function<Result(ui::Form&)> Password(const char* typed) {
    return [typed](ui::Form& f) {
        if (!typed) return Result::Cancel;
        dynamic_cast<TfPwform&>(f).Edit1.setText(typed);
        return Result::Ok;
    };
}

// The same for the rename dialog, which a paste shows when the pasted name is already taken in the
// target album; null cancels the rename.
std::function<Result(ui::Form&)> Rename(const char* name) {
    return [name](ui::Form& f) {
        if (!name) return Result::Cancel;
        dynamic_cast<TRename&>(f).Edit1.setText(name);
        return Result::Ok;
    };
}

// One character per row, 'x' checked and '-' not, so "xx-" means the first two of three rows are
// checked.
std::string Checks(const ui::ListView& lv) {
    std::string s;
    for (int i = 0; i < lv.count(); ++i) s += lv.item(i)->checked() ? 'x' : '-';
    return s;
}

// Fixture over the main window; the helpers add check toggling, a stored password, a second user
// and a way to read back any album file.
class PictureSelection : public fixture::MainFrameTest {
protected:
    // The sync-running flag is module state; resetting it here keeps a test that set it, even one
    // stopped early by an assertion, from refusing actions in later tests.
    void TearDown() override { zlapi::SetSyncRunningForTesting(false); }
    // Toggles rather than sets, so calling it for a row already checked unchecks it. The ASSERTs
    // return from this helper only, but gtest still records the failure.
    void Check(const std::string& row) {
        ui::ListItem* it = frame->pictureList.find(row);
        ASSERT_NE(it, nullptr) << row;
        ASSERT_TRUE(frame->pictureList.toggleCheck(it->index()));
    }
    // Stores the default user's password; 0 is the success result.
    void SetPassword(const std::string& text) { ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, text), 0); }
    // A second user the window already lists (as after a start).
    void AddAnna() {
        // Both the user store and the window's two lists get Anna, so switching the combo to her
        // works without a new start; "Edit User ..." stays the last combo entry.
        ASSERT_EQ(userstore::AddUser("Anna"), 0);
        *frame->session.UserNames = {"Orvo User", "Anna"};
        frame->userCombo.items = {"Orvo User", "Anna", "Edit User ..."};
    }
    // Parses the file with the format's own reader; on failure the error text is reported and an
    // empty album is returned, so later size assertions fail too.
    albumformat::Album StoredAt(const std::string& path) const {
        albumformat::Album a;
        std::string error;
        EXPECT_TRUE(albumformat::ReadAlbum(ReadAll(path), &a, &error)) << error;
        return a;
    }
};

// Steps run in order on one window, each starting from the mode the previous step left; each
// queues its own box and dialog answers, clicks one menu item, then checks the mode, the menu
// checks, rows, attributes, boxes and dialogs.
TEST_F(PictureSelection, PrivateModesAskSwitchAttributesAndRefreshTheViews) {
    TMainConvFrame& f = *frame;
    const auto jpeg = TestJpeg(12, 12);
    Open({Record("pub", kTypeJpeg, kFlagNew, jpeg), Record("sec", kTypeJpeg, kFlagNew | kFlagPrivate, jpeg)});
    // The private picture's temporary file starts read-only only, matching Show mode.
    const std::string sec = Temp("sec.jpg");
    ASSERT_EQ(Attrs(sec), kRO);
    // secAttrs is the expected read-only and hidden state of sec's file after the click; boxes and
    // dialogs are what the click should have shown, in order.
    struct Step {
        const char* what;
        ui::MenuItem* item;
        std::deque<Result> boxAnswers;
        std::deque<std::function<Result(ui::Form&)>> passwords;
        int mode;
        std::vector<std::string> rows;
        std::uint32_t secAttrs;
        std::vector<std::string> boxes;
        std::vector<std::string> dialogs;
    } steps[] = {
        {"Show to Mark asks; No keeps Show",
         &f.markPrivateItem,
         {Result::No},
         {},
         0,
         {"pub", "sec"},
         kRO,
         {kPrivateWarning},
         {}},
        {"Show to Mark",
         &f.markPrivateItem,
         {Result::Yes},
         {},
         1,
         {"pub", "sec"},
         kRO | kHidden,
         {kPrivateWarning},
         {}},
        {"Mark to Hide asks nothing", &f.hidePrivateItem, {}, {}, 2, {"pub"}, kRO | kHidden, {}, {}},
        {"Hide again does nothing", &f.hidePrivateItem, {}, {}, 2, {"pub"}, kRO | kHidden, {}, {}},
        {"Show without a stored password", &f.showPrivateItem, {}, {}, 0, {"pub", "sec"}, kRO, {}, {}},
        {"Show to Hide asks", &f.hidePrivateItem, {Result::Yes}, {}, 2, {"pub"}, kRO | kHidden, {kPrivateWarning}, {}},
        {"Show with a password, cancelled",
         &f.showPrivateItem,
         {},
         {Password(nullptr)},
         2,
         {"pub"},
         kRO | kHidden,
         {},
         {"TfPwform"}},
        {"Show with a wrong, then the right password",
         &f.showPrivateItem,
         {},
         {Password("nope"), Password("secret")},
         0,
         {"pub", "sec"},
         kRO,
         {"Invaild password,Enter again!"},
         {"TfPwform", "TfPwform"}},
    };
    // The password is stored only at the first step that expects password dialogs, so the earlier
    // "Show without a stored password" step switches to Show with no dialog at all.
    bool passwordSet = false;
    // In the last step "nope" gets the invalid-password box and the dialog again, then "secret"
    // succeeds, which is why two TfPwform dialogs and one box are expected.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.passwords.empty() && !passwordSet) {
            SetPassword("secret");
            passwordSet = true;
        }
        // Cleared per step so each step's expectations see only what its own click showed.
        answers.boxes.clear();
        answers.modalDialogs.clear();
        answers.boxAnswers = s.boxAnswers;
        answers.modalAnswers = s.passwords;
        ASSERT_TRUE(s.item->click());
        // Mode 0 is Show, 1 Mark and 2 Hide; exactly one of the three menu items is checked, the
        // one matching the mode.
        EXPECT_EQ(f.session.ShowRecord, s.mode);
        EXPECT_EQ(f.showPrivateItem.checked, s.mode == 0);
        EXPECT_EQ(f.markPrivateItem.checked, s.mode == 1);
        EXPECT_EQ(f.hidePrivateItem.checked, s.mode == 2);
        // Hide drops the private row from the list; Mark keeps it, coloured instead.
        EXPECT_EQ(Rows(f.pictureList), s.rows);
        // Mark and Hide both set the hidden attribute on the private file and Show clears it;
        // read-only stays set in every mode, and the public file never gets either bit.
        EXPECT_EQ(Attrs(sec), s.secAttrs);
        EXPECT_EQ(Attrs(Temp("pub.jpg")), 0u);
        EXPECT_EQ(answers.boxTexts(), s.boxes);
        EXPECT_EQ(answers.modalDialogs, s.dialogs);
        // Hidden pictures are still counted, so the label reads 2 in every mode.
        EXPECT_EQ(f.pictureCountLabel.caption, "There are 2 picture(s) in current album");
        if (s.mode == 1) {
            // In Mark mode the private row, the second one, carries this background colour.
            EXPECT_EQ(f.pictureList.rowBackground(1), (graphics::Color{137, 200, 197}));
        }
    }
    // Switching modes only changes file attributes and views; the album still stores both records.
    EXPECT_EQ(Stored().records.size(), 2u);
}

// Thumbnail view: Hide drops the private thumbnail and the first remaining one becomes the shown
// file; the mode also reaches the first album's files while another album is on show.
TEST_F(PictureSelection, ThumbnailsFollowThePrivateModeInEveryAlbumOpenedAgain) {
    TMainConvFrame& f = *frame;
    const auto jpeg = TestJpeg(12, 12);
    Open({Record("pub", kTypeJpeg, kFlagNew, jpeg), Record("sec", kTypeJpeg, kFlagNew | kFlagPrivate, jpeg)});
    // A second album file in the work folder, picked up by LoadAlbumList so the album list can
    // switch to it.
    WriteAll(f.session.WorkFolder + "Other.dat",
             fixture::AlbumBytes("Other", {Record("o", kTypeJpeg, kFlagNew, jpeg)}));
    f.users.LoadAlbumList();
    ASSERT_TRUE(f.iconListItem.click());
    // Mark is not offered while thumbnails are on show.
    EXPECT_FALSE(f.markPrivateItem.enabled);
    EXPECT_EQ(Thumbs(f.thumbView), (std::vector<std::string>{"pub.jpg", "sec.jpg"}));
    answers.boxAnswers = {Result::Yes};
    // The queued Yes answers the private warning.
    ASSERT_TRUE(f.hidePrivateItem.click());
    EXPECT_EQ(Thumbs(f.thumbView), std::vector<std::string>{"pub.jpg"});
    EXPECT_EQ(f.session.store.SelectedFile, Temp("pub.jpg"));
    // No password is stored in this test, so Show returns the private thumbnail without a dialog.
    ASSERT_TRUE(f.showPrivateItem.click());
    EXPECT_EQ(Thumbs(f.thumbView), (std::vector<std::string>{"pub.jpg", "sec.jpg"}));

    // The mode changes while another album is on show; the first album's
    // files, not written again when it opens, follow it all the same.
    ASSERT_TRUE(f.albumList.select("Other.dat"));
    // Yes answers the warning again, given while Other.dat is the album on show.
    answers.boxAnswers = {Result::Yes};
    ASSERT_TRUE(f.hidePrivateItem.click());
    ASSERT_TRUE(f.albumList.select("MyPhotos.dat"));
    EXPECT_EQ(Thumbs(f.thumbView), std::vector<std::string>{"pub.jpg"});
    // The private file of MyPhotos is hidden although its album was not on show when Hide was
    // chosen.
    EXPECT_EQ(Attrs(Temp("sec.jpg")), kRO | kHidden);
}

// Each case gives a name, a pattern and whether they should match. The table shows case is
// ignored, "*.gif" matches "a.jpg" because nothing after the first star is compared, '?' stands
// for one character, and '?' past the end of the name still matches.
TEST(MatchWildcard, ComparesPositionByPositionUpToTheFirstStar) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"IMG_1.jpg", "IMG*", true},
        {"img_1.jpg", "IMG*", true},
        {"DSC1.jpg", "IMG*", false},
        {"IMG.jpg", "IMG.*", true},
        {"IMG2.jpg", "IMG.*", false},
        {"IMG.jpg", "IMG", false},
        {"IMG", "IMG", true},
        {"a.jpg", "*.gif", true},
        {"anim.gif", "*.GIF", true},
        {"a.jpg", "?.*", true},
        {"ab.jpg", "?.*", false},
        {"a.jpg", "a.jp?", true},
        {"a.jpg", "a.jpg??*", true},
        {"a.jpg", "a.jpgx", false},
        {"", "", true},
        {"a", "", false},
        {"\xE9t\xE9.jpg", "\xC9T\xC9*", true},
    };
    // The failure message names the case by its name and pattern.
    for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.name, c.pattern), c.match) << c.name << " / " << c.pattern;
}

// Checks rows by menu items, the select-special dialog, a check box and the numeric keypad keys;
// after each step the check string, SelectedCount, the status text and the remove button must
// agree.
TEST_F(PictureSelection, ChecksByHandKeysAndPatternCountTheSelection) {
    TMainConvFrame& f = *frame;
    const auto j1 = TestJpeg(10, 10, 1), j2 = TestJpeg(20, 20, 2), j3 = TestJpeg(30, 30, 3);
    // The same GIF bytes serve both GIF records, so their two sizes are equal in every total
    // below.
    const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0, 0, 255, 255,
                                           255, ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, ';'};
    // The rows appear under their record names; the pattern steps show each row is matched with
    // its type's extension added, so "anim" is matched as anim.gif.
    Open({Record("IMG_1", kTypeJpeg, kFlagNew, j1), Record("IMG", kTypeJpeg, kFlagNew, j2),
          Record("IMG2", kTypeJpeg, kFlagNew, j3), Record("anim", kTypeGif, kFlagNew, gif),
          Record("hush", kTypeGif, kFlagNew | kFlagPrivate, gif)});
    ASSERT_EQ(Rows(f.pictureList), (std::vector<std::string>{"IMG_1", "IMG", "IMG2", "anim", "hush"}));
    // Sums the expected file sizes; the status bar reports the total bytes of the checked rows,
    // for instance three JPEG sizes after "IMG*".
    const auto total = [&](std::initializer_list<std::size_t> sizes) {
        std::size_t n = 0;
        for (std::size_t s : sizes) n += s;
        return n;
    };
    // Answers the select-special dialog after checking its caption, label, the default "*.*" and
    // the 32-character limit; null cancels, any other text is typed in and answered Ok.
    auto pattern = [](const char* typed) {
        return [typed](ui::Form& form) {
            auto& d = dynamic_cast<TFSelected&>(form);
            EXPECT_EQ(d.caption, "Expand Selection");
            EXPECT_EQ(d.Label1.caption, "Specify file type :");
            EXPECT_EQ(d.Edit1.text(), "*.*");
            EXPECT_EQ(d.Edit1.maxLength, 32);
            if (!typed) return Result::Cancel;
            d.Edit1.type(typed);
            return Result::Ok;
        };
    };
    // checks is the expected Checks string after act; count and size are the expected selection
    // count and byte total.
    struct Step {
        const char* what;
        std::function<bool()> act;
        const char* checks;
        std::size_t count, size;
    } steps[] = {
        {"select all", [&] { return f.selectAllItem.click(); }, "xxxxx", 5,
         total({j1.size(), j2.size(), j3.size(), gif.size(), gif.size()})},
        {"unselect all", [&] { return f.unselectAllItem.click(); }, "-----", 0, 0},
        {"IMG* checks the names starting with IMG",
         [&] {
             answers.modalAnswers = {pattern("IMG*")};
             return f.selectSpecialItem.click();
         },
         "xxx--", 3, total({j1.size(), j2.size(), j3.size()})},
        {"IMG alone is IMG.*",
         [&] {
             // Lower-case "img" with no dot checks only the row named IMG, so the dialog's text is
             // matched as "IMG.*" without regard to case, and the previous checks are replaced,
             // not added to.
             answers.modalAnswers = {pattern("img")};
             return f.selectSpecialItem.click();
         },
         "-x---", 1, j2.size()},
        {"a GIF row is matched with .gif, a private one too",
         [&] {
             // Both four-letter GIF rows match, the private one as well, since private pictures
             // are shown in this test.
             answers.modalAnswers = {pattern("????.gif")};
             return f.selectSpecialItem.click();
         },
         "---xx", 2, total({gif.size(), gif.size()})},
        {"hush.gif",
         [&] {
             answers.modalAnswers = {pattern("hush.gif")};
             return f.selectSpecialItem.click();
         },
         "----x", 1, gif.size()},
        {"Cancel leaves the checks",
         [&] {
             answers.modalAnswers = {pattern(nullptr)};
             return f.selectSpecialItem.click();
         },
         "----x", 1, gif.size()},
        {"*.gif checks every row",
         [&] {
             // The first star ends the comparison, so ".gif" after it is never compared and every
             // row matches.
             answers.modalAnswers = {pattern("*.gif")};
             return f.selectSpecialItem.click();
         },
         "xxxxx", 5, total({j1.size(), j2.size(), j3.size(), gif.size(), gif.size()})},
        {"? checks none (no one-letter name)",
         [&] {
             // "?" is taken as "?.*", and no row has a one-letter name.
             answers.modalAnswers = {pattern("?")};
             return f.selectSpecialItem.click();
         },
         "-----", 0, 0},
        {"a check box by hand", [&] { return f.pictureList.toggleCheck(1); }, "-x---", 1, j2.size()},
        {"invert", [&] { return f.invertSelectionItem.click(); }, "x-xxx", 4,
         total({j1.size(), j3.size(), gif.size(), gif.size()})},
        {"Num - unchecks all", [&] { return f.pictureList.keyDown(ui::VK_SUBTRACT); }, "-----", 0, 0},
        {"Num * inverts", [&] { return f.pictureList.keyDown(ui::VK_MULTIPLY); }, "xxxxx", 5,
         total({j1.size(), j2.size(), j3.size(), gif.size(), gif.size()})},
        {"Num + opens select special",
         [&] {
             answers.modalAnswers = {pattern("IMG2")};
             return f.pictureList.keyDown(ui::VK_ADD);
         },
         "--x--", 1, j3.size()},
    };
    // Steps share one list, so each starts from the checks the previous step left.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        f.picturePopup.popup();
        ASSERT_TRUE(s.act());
        // An answer left queued means the expected dialog never opened.
        EXPECT_TRUE(answers.modalAnswers.empty()) << "the dialog was shown";
        EXPECT_EQ(Checks(f.pictureList), s.checks);
        EXPECT_EQ(f.session.SelectedCount, static_cast<int>(s.count));
        // Panel 1 of the status bar carries the count and the summed bytes.
        EXPECT_EQ(f.statusBar.panel(1).text, "Total seleted " + std::to_string(s.count) +
                                                 " file(s),total size: " + std::to_string(s.size) + " bytes");
        // Removing is possible only while at least one row is checked.
        EXPECT_EQ(f.removeButton.enabled(), s.count > 0);
    }
}

// Copy leaves the source album byte-identical and stays in the clipboard; cut flags each arrived
// picture deleted in the source and drops it from the clipboard, while one that did not arrive
// stays in both.
TEST_F(PictureSelection, CopyAndCutMovePicturesIntoAnotherUsersAlbum) {
    TMainConvFrame& f = *frame;
    const auto a = TestJpeg(16, 16, 1), b = TestJpeg(18, 18, 2);
    Open({Record("a", kTypeJpeg, kFlagNew, a), Record("b", kTypeJpeg, kFlagNew | kFlagPrivate, b)});
    // Kept before any user switch, since switching the combo points the store at another album.
    const std::string source = f.session.store.AlbumPath, sourceTemp = f.session.store.AlbumTempFolder;
    const auto sourceBefore = ReadAll(source);
    AddAnna();

    // Copy a; it stays in the clipboard for every paste.
    Check("a");
    ASSERT_TRUE(f.copyItem.click());
    // The clipboard holds the pictures' temporary files, not album records.
    EXPECT_EQ(*f.session.ClipboardFiles, std::vector<std::string>{sourceTemp + "/a.jpg"});
    EXPECT_FALSE(f.session.CutPending);
    answers.boxes.clear();
    // With the source album on show the paste is refused with a box.
    ASSERT_TRUE(f.pasteItem.click());
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"Can not paste pictures in the same album!"});
    ASSERT_TRUE(f.userCombo.select("Anna"));
    const std::string target = f.session.store.AlbumPath;
    ASSERT_NE(target, source);
    // The first paste into Anna's album needs no rename, since "a" is free there.
    ASSERT_TRUE(f.pasteItem.click());
    // The second paste finds "a" taken and is answered with the new name "a2" through the popup
    // menu's paste item.
    answers.modalAnswers = {Rename("a2")};
    f.picturePopup.popup();
    ASSERT_TRUE(f.popupPasteItem.click());
    {
        auto t = StoredAt(target);
        ASSERT_EQ(t.records.size(), 2u);
        EXPECT_EQ(t.records[0].name, "a");
        EXPECT_EQ(t.records[1].name, "a2");
        // Both pasted copies arrive as new, non-private records with a's exact bytes.
        for (const auto& r : t.records) {
            EXPECT_EQ(r.flags, kFlagNew);
            EXPECT_EQ(r.picture, a);
        }
    }
    EXPECT_EQ(ReadAll(source), sourceBefore) << "a copy leaves the source album";
    // A copy is not used up by pasting.
    EXPECT_EQ(f.session.ClipboardFiles->size(), 1u);

    // Cut a and the private b.
    ASSERT_TRUE(f.userCombo.select("Orvo User"));
    Check("a");
    Check("b");
    ASSERT_TRUE(f.cutItem.click());
    EXPECT_TRUE(f.session.CutPending);
    EXPECT_EQ(*f.session.ClipboardFiles, (std::vector<std::string>{sourceTemp + "/a.jpg", sourceTemp + "/b.jpg"}));
    // The private marks run parallel to the files: index 1, b, is the private one.
    EXPECT_EQ(f.session.ClipboardPrivate, (std::vector<std::uint8_t>{0, 1}));
    // A second cut asks first; No keeps the first.
    answers.boxes.clear();
    answers.boxAnswers = {Result::No};
    // Toggling b off leaves only a checked for this second cut; the No keeps the first cut's two
    // files in the clipboard.
    Check("b");
    ASSERT_TRUE(f.cutItem.click());
    EXPECT_EQ(answers.boxTexts(),
              std::vector<std::string>{"The previous cut action not finished!Do you want cancel the previous action?"});
    EXPECT_EQ(f.session.ClipboardFiles->size(), 2u);

    // Into Anna's album: a's name is taken there and its rename cancelled,
    // so only b arrives; a stays live in the source and in the clipboard.
    ASSERT_TRUE(f.userCombo.select("Anna"));
    // "a" is taken in the target and its rename is cancelled, so only b arrives.
    answers.modalAnswers = {Rename(nullptr)};
    ASSERT_TRUE(f.pasteItem.click());
    {
        auto t = StoredAt(target);
        ASSERT_EQ(t.records.size(), 3u);
        EXPECT_EQ(t.records[2].name, "b");
        // The private flag travels with the picture into the target.
        EXPECT_EQ(t.records[2].flags, kFlagNew | kFlagPrivate) << "a private picture stays private";
        EXPECT_EQ(t.records[2].picture, b);
        // In the target b's file is read-only but not hidden, as the target is in Show mode.
        EXPECT_EQ(Attrs(f.session.store.AlbumTempFolder + "/b.jpg"), kRO);
        EXPECT_EQ(f.pictureList.find("b")->imageIndex, 26);
        auto s = StoredAt(source);
        // A cut picture keeps its record in the source; only its flags change to deleted.
        ASSERT_EQ(s.records.size(), 2u) << "the count keeps the cut picture";
        EXPECT_EQ(s.records[0].flags, kFlagNew);
        EXPECT_EQ(s.records[1].flags, kFlagDeleted);
        EXPECT_EQ(s.records[1].picture, b) << "its bytes stay";
        // The position is the file header plus a's record header plus a's picture bytes, so the
        // start of b's record, plus 24; only that byte and the next may differ from the original
        // file.
        for (std::size_t at : fixture::ByteDiff(ReadAll(source), sourceBefore)) {
            const std::size_t flags = albumformat::kHeaderBytes + albumformat::kRecordHeaderBytes + a.size() + 24;
            EXPECT_TRUE(at == flags || at == flags + 1) << "byte " << at;
        }
    }
    // Only the arrived picture's source file goes; a's file and clipboard entry stay, and the cut
    // stays pending with paste enabled.
    EXPECT_FALSE(fs::exists(sourceTemp + "/b.jpg"));
    EXPECT_TRUE(fs::exists(sourceTemp + "/a.jpg"));
    EXPECT_EQ(*f.session.ClipboardFiles, std::vector<std::string>{sourceTemp + "/a.jpg"});
    EXPECT_TRUE(f.session.CutPending);
    EXPECT_TRUE(f.pasteItem.enabled);

    // Pasted again under another name, a arrives and leaves the source.
    answers.modalAnswers = {Rename("a3")};
    ASSERT_TRUE(f.pasteItem.click());
    EXPECT_EQ(StoredAt(target).records.size(), 4u);
    // With nothing left to paste, the cut ends and the paste item is disabled.
    EXPECT_EQ(StoredAt(source).records[0].flags, kFlagDeleted);
    EXPECT_FALSE(fs::exists(sourceTemp + "/a.jpg"));
    EXPECT_TRUE(f.session.ClipboardFiles->empty());
    EXPECT_FALSE(f.session.CutPending);
    EXPECT_FALSE(f.pasteItem.enabled);
    ASSERT_TRUE(f.userCombo.select("Orvo User"));
    // Both source records are now flagged deleted, so the source counts no pictures.
    EXPECT_EQ(f.session.store.PictureCount, 0);
}

// Collecting a framed or stamped picture asks whether the frame goes along; No takes the unframed
// copy, Yes the shown file. A private row with private pictures marked needs the password first.
TEST_F(PictureSelection, FramedOrStampedPicturesAskWhetherTheirFrameGoesAlong) {
    TMainConvFrame& f = *frame;
    const auto framed = TestJpeg(320, 240, 1), stamped = TestJpeg(320, 240, 2), secret = TestJpeg(20, 20, 3);
    // c carries the frame Frame01 and d a time stamp; s is private and neither.
    Open({Record("c", kTypeJpeg, kFlagNew, framed, "", "Frame01"), Record("d", kTypeJpeg, kFlagNew, stamped, "", "", 1),
          Record("s", kTypeJpeg, kFlagNew | kFlagPrivate, secret)});
    // The shown temporary file differs from the stored bytes because it is shown with its frame.
    ASSERT_NE(ReadAll(Temp("c.jpg")), framed) << "shown with its frame";
    // The question names the picture's file and its frame file, with an empty time stamp for c.
    const std::string question =
        "This photo c.jpg has a frame: Frame01.bmp,\r\nTime Stamp : \r\nAre you want save this photo with frame?";

    // Thumbnails: the chosen picture; No takes the unframed copy.
    ASSERT_TRUE(f.showIconItem.click());
    ASSERT_TRUE(f.thumbView.select("c.jpg"));
    answers.boxes.clear();
    answers.boxAnswers = {Result::No};
    ASSERT_TRUE(f.copyItem.click());
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, question);
    EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Confirmation);
    EXPECT_EQ(answers.boxes[0].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(*f.session.ClipboardFiles, std::vector<std::string>{Unframed("c.jpg")});
    // Yes puts the shown, framed file in the clipboard instead.
    answers.boxAnswers = {Result::Yes};
    ASSERT_TRUE(f.copyItem.click());
    EXPECT_EQ(*f.session.ClipboardFiles, std::vector<std::string>{Temp("c.jpg")});

    // Detail list: a stamp asks too; a private row, with private pictures
    // marked, needs the password first (Cancel leaves it out).
    ASSERT_TRUE(f.showListItem.click());
    ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, "secret"), 0);
    answers.boxAnswers = {Result::Yes};
    // Yes answers the private warning; Mark mode with a stored password makes s need the password.
    ASSERT_TRUE(f.markPrivateItem.click());
    for (const char* row : {"c", "d", "s"}) Check(row);
    answers.boxes.clear();
    // Two No answers cover the questions for c and d; the cancelled password leaves s out of the
    // list.
    answers.boxAnswers = {Result::No, Result::No};
    answers.modalAnswers = {Password(nullptr)};
    // Called directly, filling the session's clipboard lists without a copy or cut.
    f.selection.CollectSelectedPictures(*f.session.ClipboardFiles, &f.session.ClipboardPrivate);
    EXPECT_EQ(*f.session.ClipboardFiles, (std::vector<std::string>{Unframed("c.jpg"), Unframed("d.jpg")}));
    EXPECT_EQ(answers.boxes.size(), 2u);
    // The unframed copies hold the stored picture bytes unchanged.
    EXPECT_EQ(ReadAll(Unframed("c.jpg")), framed);
    EXPECT_EQ(ReadAll(Unframed("d.jpg")), stamped);
    answers.boxAnswers = {Result::Yes, Result::Yes};
    answers.modalAnswers = {Password("secret")};
    // The list is filled anew each call, so this second call yields exactly three files, not five.
    f.selection.CollectSelectedPictures(*f.session.ClipboardFiles, &f.session.ClipboardPrivate);
    EXPECT_EQ(*f.session.ClipboardFiles, (std::vector<std::string>{Temp("c.jpg"), Temp("d.jpg"), Temp("s.jpg")}));
    EXPECT_EQ(f.session.ClipboardPrivate, (std::vector<std::uint8_t>{0, 0, 1}));
}

// Removal asks nothing when nothing is checked, is refused while Zumlink runs, keeps all on No,
// and otherwise flags the records deleted, deletes their files and refreshes the list and count.
TEST_F(PictureSelection, RemovalRefusesAsksAndFlagsTheRecordsDeleted) {
    TMainConvFrame& f = *frame;
    const auto jpeg = TestJpeg(14, 14);
    const std::vector<Record> album = {Record("a", kTypeJpeg, kFlagNew, jpeg),
                                       Record("b", kTypeJpeg, kFlagNew | kFlagPrivate, jpeg),
                                       Record("c", kTypeJpeg, kFlagNew, jpeg), Record("d", kTypeJpeg, kFlagNew, jpeg)};
    Open(album);
    const auto original = ReadAll(f.session.store.AlbumPath);
    const std::string ask = "Ensure delete selected pictures ?";

    // Nothing checked: nothing asked.
    answers.boxes.clear();
    // Called directly, as nothing is checked there is nothing to ask.
    f.selection.RemoveImageClick();
    EXPECT_TRUE(answers.boxes.empty());
    // Refused while synchronising.
    Check("a");
    // With the sync flag set, the menu click shows two refusal boxes and changes nothing.
    zlapi::SetSyncRunningForTesting(true);
    ASSERT_TRUE(f.deletePictureItem.click());
    EXPECT_EQ(answers.boxTexts(),
              (std::vector<std::string>{"Can not execute this action for the Zumlink is running!",
                                        "Can not remove pictures from the Album in the Zumlink is running!"}));
    zlapi::SetSyncRunningForTesting(false);
    // No keeps everything.
    answers.boxes.clear();
    // No to the confirmation leaves the album byte-identical.
    answers.boxAnswers = {Result::No};
    ASSERT_TRUE(f.removeButton.click());
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{ask});
    EXPECT_EQ(ReadAll(f.session.store.AlbumPath), original);

    // Private pictures marked, a password stored: b asks, Cancel leaves it.
    ASSERT_EQ(userstore::SetPassword(userstore::kDefaultUserId, "secret"), 0);
    answers.boxAnswers = {Result::Yes};
    // Yes answers the private warning; marking refreshes the list, so earlier checks are gone.
    ASSERT_TRUE(f.markPrivateItem.click());
    Check("a");
    Check("b");
    answers.boxes.clear();
    answers.boxAnswers = {Result::Yes};
    answers.modalAnswers = {Password(nullptr)};
    // The Delete key reaches the same removal; the confirmation comes first, then the password for
    // b.
    ASSERT_TRUE(f.pressShortcut(ui::Shortcut::Of(ui::VK_DELETE)));
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{ask});
    EXPECT_EQ(answers.modalDialogs.back(), "TfPwform");
    auto stored = Stored();
    // Removed pictures keep their records and bytes; only the flags change.
    ASSERT_EQ(stored.records.size(), 4u) << "the count keeps removed pictures";
    EXPECT_EQ(stored.records[0].flags, kFlagDeleted);
    EXPECT_EQ(stored.records[0].picture, jpeg) << "and their bytes";
    EXPECT_EQ(stored.records[1].flags, kFlagNew | kFlagPrivate);
    EXPECT_FALSE(fs::exists(Temp("a.jpg")));
    EXPECT_TRUE(fs::exists(Temp("b.jpg")));
    // The list and the count drop a, while the cancelled b stays.
    EXPECT_EQ(Rows(f.pictureList), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(f.pictureCountLabel.caption, "There are 3 picture(s) in current album");
    EXPECT_EQ(f.session.store.PictureCount, 3);

    // The right password removes b (read-only as it is).
    Check("b");
    answers.boxAnswers = {Result::Yes};
    answers.modalAnswers = {Password("secret")};
    ASSERT_TRUE(f.deletePictureItem.click());
    EXPECT_EQ(Stored().records[1].flags, kFlagDeleted);
    EXPECT_FALSE(fs::exists(Temp("b.jpg")));
    EXPECT_EQ(Rows(f.pictureList), (std::vector<std::string>{"c", "d"}));
}

// Each removal failure shows its own box; a failed album rewrite leaves album, files, rows and
// checks as they were.
TEST_F(PictureSelection, RemovalFailuresShowTheirCodesAndAFailedRewriteDeletesNothing) {
    TMainConvFrame& f = *frame;
    const auto jpeg = TestJpeg(14, 14);
    Open({Record("a", kTypeJpeg, kFlagNew, jpeg), Record("b", kTypeJpeg, kFlagNew, jpeg),
          Record("c", kTypeJpeg, kFlagNew, jpeg)});
    const auto original = ReadAll(f.session.store.AlbumPath);
    // Checks the given rows, answers Yes to the confirmation, opens a fault scope, injects the
    // faults and clicks delete.
    auto remove = [&](std::vector<std::string> rows, std::function<void()> inject) {
        for (const auto& r : rows) Check(r);
        answers.boxes.clear();
        answers.boxAnswers = {Result::Yes};
        files::fault::Scope faults;
        inject();
        ASSERT_TRUE(f.deletePictureItem.click());
    };

    // The rewrite fails: the album byte-identical, every file and row kept.
    remove({"a", "b"}, [] { files::fault::FailNth(files::fault::Op::Rename, 1, files::kErrorAccessDenied); });
    EXPECT_EQ(answers.boxTexts(),
              (std::vector<std::string>{"Ensure delete selected pictures ?",
                                        "Can not create file " + f.session.store.AlbumPath + ": Access is denied."}));
    EXPECT_EQ(ReadAll(f.session.store.AlbumPath), original);
    EXPECT_TRUE(fs::exists(Temp("a.jpg")) && fs::exists(Temp("b.jpg")));
    EXPECT_EQ(Rows(f.pictureList), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Checks(f.pictureList), "xx-");

    // The album cannot be opened (another handle holds it unshared).
    {
        files::File held = files::File::Open(f.session.store.AlbumPath, files::kRead, files::kShareNone,
                                             files::Disposition::OpenExisting);
        ASSERT_TRUE(held);
        remove({}, [] {});
    }
    EXPECT_EQ(answers.boxTexts(), (std::vector<std::string>{"Ensure delete selected pictures ?",
                                                            "Can not open file " + f.session.store.AlbumPath + ": " +
                                                                files::ErrorText(files::kErrorSharingViolation)}));
    EXPECT_EQ(ReadAll(f.session.store.AlbumPath), original);
    EXPECT_TRUE(fs::exists(Temp("a.jpg")) && fs::exists(Temp("b.jpg")));

    // The attributes cannot be set: E0025, and the file still goes (b
    // unchecked: only a).
    remove({"b"}, [] { files::fault::FailNth(files::fault::Op::SetAttributes, 1, files::kErrorAccessDenied); });
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1].text, "E0025::Access is denied.");
    EXPECT_FALSE(fs::exists(Temp("a.jpg")));
    EXPECT_TRUE(fs::exists(Temp("b.jpg")));

    // A deletion fails: E0026 ends the deleting; the records are flagged.
    remove({"b", "c"}, [] { files::fault::FailNth(files::fault::Op::Delete, 1, files::kErrorSharingViolation); });
    ASSERT_EQ(answers.boxes.size(), 2u);
    // rfind with position 0 tests that the text starts with "E0026:".
    EXPECT_EQ(answers.boxes[1].text.rfind("E0026:", 0), 0u) << answers.boxes[1].text;
    EXPECT_TRUE(fs::exists(Temp("b.jpg")) && fs::exists(Temp("c.jpg")));
    auto stored = Stored();
    ASSERT_EQ(stored.records.size(), 3u);
    for (const auto& r : stored.records) EXPECT_EQ(r.flags, kFlagDeleted) << r.name;
    EXPECT_EQ(f.session.store.PictureCount, 0);
    // Nothing is left to show, so the still preview is cleared.
    EXPECT_TRUE(f.stillPreview.empty());
}

// In thumbnails the chosen picture is removed and the first remaining one becomes the selected
// file; a splash album refuses removal before anything else.
TEST_F(PictureSelection, RemovalInThumbnailsAndRefusalForASplashAlbum) {
    TMainConvFrame& f = *frame;
    const auto jpeg = TestJpeg(14, 14);
    Open({Record("a", kTypeJpeg, kFlagNew, jpeg), Record("b", kTypeJpeg, kFlagNew, jpeg)});
    ASSERT_TRUE(f.showIconItem.click());
    ASSERT_TRUE(f.thumbView.select("b.jpg"));
    answers.boxes.clear();
    answers.boxAnswers = {Result::Yes};
    f.picturePopup.popup();
    ASSERT_TRUE(f.popupRemoveItem.click());
    EXPECT_EQ(Thumbs(f.thumbView), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(f.session.store.SelectedFile, Temp("a.jpg"));
    EXPECT_EQ(Stored().records[1].flags, kFlagDeleted);

    auto splash = fixture::AlbumBytes("Intro", {Record("s", kTypeJpeg, kFlagNew, jpeg)});
    // Four header bytes overwritten with these letters; the expectations below show removal then
    // treats the album as a splash album.
    splash[46] = 's', splash[47] = 'l', splash[48] = 'p', splash[49] = 's';
    WriteAll(f.session.WorkFolder + "Splash.dat", splash);
    f.users.LoadAlbumList();
    ASSERT_TRUE(f.albumList.select("Splash.dat"));
    answers.boxes.clear();
    // The refusal comes before the confirmation, and the file stays byte-identical.
    f.selection.RemoveImageClick();
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"Can not delete a splash picture !"});
    EXPECT_EQ(ReadAll(f.session.WorkFolder + "Splash.dat"), splash);
}

}  // namespace
}  // namespace orvo::album
