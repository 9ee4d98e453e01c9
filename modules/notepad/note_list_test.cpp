/*
 * Exercises the note list model against note files that the test helpers write for a user. It
 * covers category sorting, category selection with the private rule, the neutral answers of a
 * closed list or a bad index, deletion saved at close and a failed save, the note count cap, time
 * and date texts, clipboard output, sketch drawing with the private check, control-character
 * blanking, passwords and a failed open. Each fixture test gets a fresh list that is released
 * through DeleteNoteList. SetUp and TearDown reset the clipboard and the file layer's fault
 * injection, so no test inherits another's state.
 */
#include "modules/notepad/note_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/notepad/note_test_support.h"
#include "modules/notepad/store_status.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"

namespace orvo::notepad {
namespace {

using namespace testutil;

// Lets unique_ptr release the list with DeleteNoteList, the counterpart of NewNoteList, rather
// than with plain delete.
struct ListDeleter {
    void operator()(NoteList* l) const { DeleteNoteList(l); }
};
using ListPtr = std::unique_ptr<NoteList, ListDeleter>;

// Reads the table through the public queries, position 0 up to the count, so tests see the sorted
// order exactly as the views do.
std::vector<std::string> CategoryNames(const NoteList* list) {
    std::vector<std::string> out;
    for (int i = 0; i < NoteListCategoryCount(list); ++i) out.push_back(NoteListCategoryName(list, i));
    return out;
}

// The current entries' titles in list order; a closed list has a count of 0, so this gives an
// empty vector.
std::vector<std::string> Titles(const NoteList* list) {
    std::vector<std::string> out;
    for (int i = 0; i < NoteListCount(list); ++i) out.push_back(NoteTitleOrTime(list, i));
    return out;
}

class NoteListTest : public ::testing::Test {
protected:
    // Ensures the default user before the list is made; an ASSERT here ends the test when
    // NewNoteList gives null.
    void SetUp() override {
        install::Ensure();  // the default user and the note pad's registration
        list.reset(NewNoteList());
        ASSERT_TRUE(list);
        clipboard::ResetForTesting();
    }
    // Resets faults here, not only inside the tests, so an armed failure left by a failing test
    // cannot reach the next one.
    void TearDown() override {
        files::fault::Reset();
        clipboard::ResetForTesting();
    }
    // Opens the user's notes and selects the category named `name`.
    void OpenAt(const std::string& name, bool includePrivate = true) {
        // An ASSERT inside this void helper only returns from the helper; std::find picks the
        // first category carrying the name.
        ASSERT_EQ(0, NoteListOpen(list.get(), kUser));
        const auto names = CategoryNames(list.get());
        const auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(names.end(), it) << name;
        NoteListSelectCategory(list.get(), static_cast<int>(it - names.begin()), includePrivate);
    }
    ListPtr list;
};

// Expects All first, the named categories next and the unnamed one last; the all entry must carry
// index 255.
TEST_F(NoteListTest, CategoriesSortAllFirstUnfiledLastAndCaseTiesStable) {
    WriteUserNotes(kUser, StandardCategories(), {});
    ASSERT_EQ(0, NoteListOpen(list.get(), kUser));
    EXPECT_EQ((std::vector<std::string>{"All", "Business", "Personal", "Unfiled"}), CategoryNames(list.get()));
    EXPECT_EQ(255, list->categories[0].index);
    EXPECT_EQ(0, NoteListClose(list.get()));

    // Names differing only in case: lower case first, in either slot order.
    for (bool upperFirst : {true, false}) {
        // Swapping slots 3 and 5 between "Work" and "work" must not change the order: lower case
        // comes first either way, and "#tag" sorts before "alpha".
        std::vector<NoteFileCategory> cats = {{0, "Unfiled"},
                                              {3, upperFirst ? "Work" : "work"},
                                              {5, upperFirst ? "work" : "Work"},
                                              {7, "alpha"},
                                              {8, "#tag"}};
        WriteUserNotes(kUser, cats, {});
        ASSERT_EQ(0, NoteListOpen(list.get(), kUser));
        EXPECT_EQ((std::vector<std::string>{"All", "#tag", "alpha", "work", "Work", "Unfiled"}),
                  CategoryNames(list.get()));
        EXPECT_EQ(0, NoteListClose(list.get()));
    }
}

// Five notes across three categories, two of them private in Secret; in the sorted table All,
// Business, Personal, Secret, Unfiled, position 3 is Secret.
TEST_F(NoteListTest, SelectingACategoryListsItsNotesAndThePrivateRule) {
    WriteUserNotes(kUser, {{0, "Unfiled"}, {1, "Personal"}, {2, "Business"}, {3, "Secret"}},
                   {Rec(1, Note("p1")), Rec(2, Note("b1")), Rec(3, Note("s1"), true), Rec(3, Note("s2"), true),
                    Rec(1, Note("p2"))});
    ASSERT_EQ(0, NoteListOpen(list.get(), kUser));
    const auto names = CategoryNames(list.get());
    ASSERT_EQ((std::vector<std::string>{"All", "Business", "Personal", "Secret", "Unfiled"}), names);

    // The longest of the listed notes' category names; Personal and Business
    // are equally long, and the first note's wins.
    EXPECT_EQ("Personal", NoteListSelectCategory(list.get(), 0, false));
    // With private notes off, s1 and s2 drop out and the other three keep their file order.
    EXPECT_EQ((std::vector<std::string>{"p1", "b1", "p2"}), Titles(list.get()));
    EXPECT_EQ("Personal", NoteCategoryName(list.get(), 0));
    EXPECT_EQ("", NoteListSelectCategory(list.get(), 3, false));  // private only, private off
    EXPECT_EQ(0, NoteListCount(list.get()));
    EXPECT_EQ("Secret", NoteListSelectCategory(list.get(), 3, true));
    EXPECT_EQ((std::vector<std::string>{"s1", "s2"}), Titles(list.get()));
    // Index 1 of the Secret listing is s2, which was written as private.
    EXPECT_TRUE(IsNotePrivate(list.get(), 1));
    EXPECT_EQ(3, NoteListSelectedCategory(list.get()));

    // Positions outside the table list nothing.
    for (int bad : {-1, 5, 17}) {
        // Each bad position also clears the entries of the previous selection, so index 0 then
        // answers neutrally.
        EXPECT_EQ("", NoteListSelectCategory(list.get(), bad, true));
        EXPECT_EQ(0, NoteListCount(list.get()));
        EXPECT_EQ("", NoteTitleOrTime(list.get(), 0));
    }
}

// The lambda calls every per-note query, including a copy with a null owner and a delete that must
// give kRecordNotHeld. It runs before any open, around the one valid entry (indexes -1 and 1) and
// after close.
TEST_F(NoteListTest, AClosedListAndBadIndexesAnswerNeutrally) {
    WriteUserNotes(kUser, StandardCategories(), {Rec(1, Note("p1"))});
    auto neutral = [&](int note) {
        EXPECT_EQ("", NoteTitleOrTime(list.get(), note));
        EXPECT_EQ("", NoteTimeText(list.get(), note));
        EXPECT_EQ("", NoteDateText(list.get(), note));
        EXPECT_EQ("", NoteCategoryName(list.get(), note));
        EXPECT_FALSE(IsNotePrivate(list.get(), note));
        EXPECT_FALSE(CopyNoteToClipboard(list.get(), note, nullptr));
        EXPECT_EQ(kRecordNotHeld, DeleteNoteAt(list.get(), note));
    };
    EXPECT_EQ(0, NoteListCount(list.get()));
    EXPECT_EQ(0, NoteListCategoryCount(list.get()));
    EXPECT_EQ("", NoteListCategoryName(list.get(), 0));
    EXPECT_EQ("", NoteListSelectCategory(list.get(), 0, true));
    neutral(0);
    OpenAt("All");
    ASSERT_EQ(1, NoteListCount(list.get()));
    neutral(-1);
    neutral(1);
    EXPECT_EQ(0, NoteListClose(list.get()));
    EXPECT_EQ(0, NoteListCount(list.get()));
    neutral(0);
}

TEST_F(NoteListTest, DeletingMarksSavesAtCloseAndSurvivesAMultiRowDelete) {
    WriteUserNotes(kUser, StandardCategories(),
                   {Rec(1, Note("a")), Rec(1, Note("b")), Rec(2, Note("c")), Rec(1, Note("d"))});
    OpenAt("All");
    ASSERT_EQ(4, NoteListCount(list.get()));
    // Deleting the last rows first, as a multi-row delete does: each index
    // stays valid although the count goes down.
    for (int note : {3, 2, 1}) EXPECT_EQ(0, DeleteNoteAt(list.get(), note)) << note;
    EXPECT_EQ(1, NoteListCount(list.get()));
    // A second delete of the same entry is refused with kRecordNotHeld rather than lowering the
    // count again.
    EXPECT_EQ(kRecordNotHeld, DeleteNoteAt(list.get(), 2));  // again
    EXPECT_EQ("", NoteTitleOrTime(list.get(), 2));           // a deleted entry answers neutrally
    EXPECT_EQ("a", NoteTitleOrTime(list.get(), 0));
    EXPECT_EQ(0, NoteListClose(list.get()));

    // Reopening shows that the deletions reached the file when the list was closed.
    OpenAt("All");
    EXPECT_EQ((std::vector<std::string>{"a"}), Titles(list.get()));
}

TEST_F(NoteListTest, AFailedSaveAtCloseIsReportedAndTheListClosesAnyway) {
    WriteUserNotes(kUser, StandardCategories(), {Rec(1, Note("a")), Rec(1, Note("b"))});
    OpenAt("All");
    ASSERT_EQ(0, DeleteNoteAt(list.get(), 0));
    // Makes the file layer fail renames, so the save at close cannot put its new file in place.
    files::fault::FailFrom(files::fault::Op::Rename, 1, 5);
    EXPECT_EQ(kWriteFailed, NoteListClose(list.get()));
    files::fault::Reset();
    // The list is closed despite the failed save, and reopening finds both notes, so the old file
    // was kept.
    EXPECT_EQ(0, NoteListCount(list.get()));
    OpenAt("All");
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Titles(list.get())) << "the old file is kept";
}

TEST_F(NoteListTest, NoteCountStopsAt65535) {
    // 65537 records of 30 zero bytes, two more than kMaxNoteCount, so the count must stop at
    // 65535.
    std::vector<NoteFileRecord> records(65537, NoteFileRecord{1, false, std::vector<std::uint8_t>(30, 0)});
    WriteUserNotes(kUser, StandardCategories(), records);
    OpenAt("All");
    EXPECT_EQ(65535, NoteListCount(list.get()));
}

class NoteListTimes : public NoteListTest {
protected:
    // Pins the time zone for the fixture's lifetime so the local time and date texts are the same
    // on every machine.
    orvo::testing::ScopedTimeZone zone_{"Europe/Berlin"};
};

TEST_F(NoteListTimes, TimeAndDateTextsAndTheTitleOrTime) {
    WriteUserNotes(kUser, StandardCategories(), {Rec(1, Note("Shopping")), Rec(1, Note(""))});
    OpenAt("All");
    EXPECT_EQ("10:05 AM", NoteTimeText(list.get(), 0));
    EXPECT_EQ("12/10/2001", NoteDateText(list.get(), 0));
    EXPECT_EQ("Shopping", NoteTitleOrTime(list.get(), 0));
    // The untitled note falls back to its time text.
    EXPECT_EQ("10:05 AM", NoteTitleOrTime(list.get(), 1));
    locale::Settings s;
    s.timeFormat = "HH:mm:ss";
    s.shortDateFormat = "dd.MM.yyyy";
    s.dateSeparator = '.';
    locale::Scoped scoped(s);
    // The format HH:mm:ss still gives "10:05", because the time text leaves out seconds; the date
    // follows dd.MM.yyyy with the '.' separator.
    EXPECT_EQ("10:05", NoteTimeText(list.get(), 0));
    EXPECT_EQ("10.12.2001", NoteDateText(list.get(), 0));
}

TEST_F(NoteListTimes, ClipboardGetsTheBitmapAndTheTitleOrTime) {
    NoteContent withTitle = Note("Hello", 7), without = Note("", 9), noSketch = Note("plain", 0, false);
    WriteUserNotes(kUser, StandardCategories(), {Rec(1, withTitle), Rec(1, without), Rec(1, noSketch)});
    OpenAt("All");
    int owner = 0;
    // Copies a clipboard block whole, GlobalSize bytes; an absent format gives an empty vector.
    auto read = [](unsigned format) {
        clipboard::HGLOBAL h = clipboard::GetClipboardData(format);
        if (h == nullptr) return std::vector<std::uint8_t>();
        const auto* p = static_cast<const std::uint8_t*>(clipboard::GlobalLock(h));
        std::vector<std::uint8_t> out(p, p + clipboard::GlobalSize(h));
        clipboard::GlobalUnlock(h);
        return out;
    };
    for (int note : {0, 1}) {
        ASSERT_TRUE(CopyNoteToClipboard(list.get(), note, &owner));
        ASSERT_TRUE(clipboard::OpenClipboard(&owner));
        const auto dib = read(clipboard::CF_DIB);
        ASSERT_EQ(7088u, dib.size());
        // A DIB header keeps the width at offset 4: 160 pixels, which is 20 bytes per 1-bit row.
        EXPECT_EQ(160u, bytes::GetLE32(dib, 4));
        // The sketch's black pixel at the start of row `seed`, bottom row first.
        const int seed = note == 0 ? 7 : 9;
        // 48 is the 40-byte header plus a two-colour palette of 8 bytes. Rows are stored bottom
        // first, so row r starts at 48 + (351 - r) * 20. 48 + 352 * 20 gives the 7088 bytes, and
        // 0x80 is the leftmost pixel.
        EXPECT_EQ(0x80, dib[48 + (351 - seed) * 20]);
        const auto text = read(clipboard::CF_TEXT);
        const std::string want = note == 0 ? "Hello" : "10:05 AM";
        // CF_TEXT carries a terminating NUL, so the comparison leaves out the last byte.
        EXPECT_EQ(want, std::string(text.begin(), text.end() - 1));
        EXPECT_EQ(0, text.back());
        EXPECT_TRUE(clipboard::CloseClipboard());
    }
    // No sketch: the clipboard keeps what it had.
    EXPECT_FALSE(CopyNoteToClipboard(list.get(), 2, &owner));
    ASSERT_TRUE(clipboard::OpenClipboard(&owner));
    // The DIB from the previous copy is still there, 7088 bytes, after the note without a sketch
    // was refused.
    EXPECT_EQ(7088u, read(clipboard::CF_DIB).size());
    EXPECT_TRUE(clipboard::CloseClipboard());
    // Failing allocation or open leaves it as it was too, with no block lost.
    const std::size_t live = clipboard::LiveBlocksForTesting();
    clipboard::FailNextAllocForTesting();
    EXPECT_FALSE(CopyNoteToClipboard(list.get(), 0, &owner));
    clipboard::FailNextOpenForTesting();
    EXPECT_FALSE(CopyNoteToClipboard(list.get(), 0, &owner));
    // Equal live block counts show that the failed allocation and the failed open each released
    // whatever they took.
    EXPECT_EQ(live, clipboard::LiveBlocksForTesting());
}

// Black pixels' bounding box of a canvas: left, top, right, bottom.
std::vector<int> InkBox(const graphics::Bitmap& b) {
    // Starts inverted, so the first black pixel sets every edge; right and bottom are exclusive. A
    // bitmap with no ink gives {width, height, -1, -1}.
    graphics::Rect r{b.width(), b.height(), -1, -1};
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.row(y)[3 * x] == 0) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return {r.left, r.top, r.right, r.bottom};
}

TEST_F(NoteListTest, DrawingAtHalfSizeCentresAcrossAndThePrivateCheck) {
    NoteContent full = Note("full");
    // 7040 bytes of 0xFF fill 160 x 352 one-bit pixels, so the ink covers the whole picture.
    full.picture.assign(7040, 0xFF);  // all black: the ink shows the picture's box
    NoteContent small = full;
    small.width = 40;
    small.height = 20;
    // Notes 1 and 2 are private; note 3 is the small 40 x 20 sketch.
    WriteUserNotes(kUser, StandardCategories(), {Rec(1, full), Rec(1, full, true), Rec(1, full, true), Rec(1, small)});
    OpenAt("All");

    graphics::Bitmap box(200, 400);
    graphics::Canvas c(box);
    // Half size is 80 x 176. The box is 91 wide, so the sketch moves right by (91 - 80) / 2 = 5 to
    // x 15; it is only 91 high, less than 176, so it stays at y 20.
    DrawSketch(list.get(), 0, c, 10, 20, 91, 91, true);
    // 80 x 176, moved right by 5 and not down.
    EXPECT_EQ((std::vector<int>{15, 20, 15 + 80, 20 + 176}), InkBox(box));

    graphics::Bitmap fullBox(200, 400);
    graphics::Canvas f(fullBox);
    DrawSketch(list.get(), 3, f, 1, 2, -1, -1, true);
    EXPECT_EQ((std::vector<int>{1, 2, 41, 22}), InkBox(fullBox)) << "the head's own size";
    graphics::Bitmap halfSmall(200, 400);
    graphics::Canvas hs(halfSmall);
    DrawSketch(list.get(), 3, hs, 0, 0, 100, 100, false);
    // Half of 40 x 20 is 20 x 10; in a 100 x 100 box it moves by (100 - 20) / 2 = 40 across and
    // (100 - 10) / 2 = 45 down.
    EXPECT_EQ((std::vector<int>{40, 45, 60, 55}), InkBox(halfSmall)) << "20 x 10 centred both ways";

    // Private notes: blank unless this very note is unlocked.
    const graphics::Bitmap white(200, 400);
    auto drawn = [&](int note) {
        graphics::Bitmap b(200, 400);
        graphics::Canvas cv(b);
        DrawSketch(list.get(), note, cv, 0, 0, -1, -1, true);
        // Any difference from a fresh bitmap counts as drawn.
        return !(b == white);
    };
    // No note is unlocked yet, so private note 1 stays blank.
    EXPECT_FALSE(drawn(1));
    SetPrivateUnlocked(list.get(), true, 2);
    int unlockedNote = -1;
    EXPECT_TRUE(IsPrivateUnlocked(list.get(), &unlockedNote));
    EXPECT_EQ(2, unlockedNote);
    EXPECT_TRUE(drawn(2));
    EXPECT_FALSE(drawn(1)) << "another private note stays blank";
    graphics::Bitmap unchecked(200, 400);
    graphics::Canvas u(unchecked);
    // Without the check, private note 1 is drawn even though note 2 is the unlocked one.
    DrawSketch(list.get(), 1, u, 0, 0, -1, -1, false);
    EXPECT_FALSE(unchecked == white);
}

TEST(NoteListText, BlankControlCharsKeepsDoubleByteCharacters) {
    char text[] = "a\tb\nc\x01 d\x7F";
    BlankControlChars(text);
    // Tab, newline and 0x01 become blanks; 0x7F is not below 32 and stays.
    EXPECT_STREQ("a b c  d\x7F", text);
    text::SetSystemCodePage(932);
    // Under code page 932, 0x82 0xA0 and 0x81 0x40 are each stepped over as one double-byte
    // character, while the tab and newline after them are blanked.
    char dbcs[] = "\x82\xA0\t\x81\x40\n";
    BlankControlChars(dbcs);
    EXPECT_STREQ("\x82\xA0 \x81\x40 ", dbcs);
    // A lead byte just before the NUL must not make the walk step past the end.
    char cut[] = "x\x82";  // a lead byte at the end stays
    BlankControlChars(cut);
    EXPECT_STREQ("x\x82", cut);
    text::SetSystemCodePage(1252);
    // Restores the code page, then passes null, which the call must survive.
    BlankControlChars(nullptr);
}

TEST_F(NoteListTest, PasswordsAndAFailedOpen) {
    char buf[256];
    // The default user has an empty stored password, so the answer is false.
    EXPECT_FALSE(NoteHasPassword(list.get(), kUser, buf));
    std::uint32_t id = 0;
    ASSERT_EQ(0, userstore::AddUser("Pat", &id));
    ASSERT_EQ(0, userstore::SetPassword(id, "pw"));
    EXPECT_TRUE(NoteHasPassword(list.get(), "Pat", buf));
    EXPECT_STREQ("pw", buf);
    // For an unknown user the password call fails, and that answer is true.
    EXPECT_TRUE(NoteHasPassword(list.get(), "Nobody", buf)) << "the store cannot tell";

    ASSERT_TRUE(files::CreateDirectories(NativeFileName(NoteFolderOf(kUser))));
    // An empty Notes.dat in the user's note folder has no category data to read.
    orvo::testing::WriteAll(NativeFileName(NoteFolderOf(kUser) + "\\Notes.dat"), std::string());
    EXPECT_EQ(kNoCategoryData, NoteListOpen(list.get(), kUser));
    EXPECT_EQ(0, NoteListCategoryCount(list.get()));
    // The failed open leaves the list closed, with no categories and no store.
    EXPECT_EQ(nullptr, list->store);
}

}  // namespace
}  // namespace orvo::notepad
