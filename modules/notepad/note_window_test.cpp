/*
 * Drives NoteWindow end to end against a note file written for each test, checking what rows,
 * caption and cards draw into a recording device context, the layout on creation and resize, the
 * preview scroll bar, menu states, deletion, password prompts for private notes, display modes
 * from preferences, closing and reopening around a synchronisation, failed saves and clipboard
 * copies. Tests first write the user's notes, then Open creates the window in the shared frame and
 * switches it to the user, which loads the model. A ScriptedAnswerer consumes scripted answers for
 * modal dialogs and message boxes in order and records what was asked. SetUp clears the user's
 * password; TearDown destroys any window still open.
 */
#include "modules/notepad/note_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/note_test_support.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/install/install.h"
#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/pwcheck/pwcheck.h"
#include "platform/standins/synclog/synclog.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::notepad {
namespace {

using namespace testutil;
using Op = orvoui::DrawOp;

// An empty password, as SetUp passes, clears it; the masking test relies on that for its "without
// a password" case. Because this helper returns void, a failing ASSERT here returns only from the
// helper, and the calling test goes on running.
void SetPasswordOf(const std::string& user, const std::string& password) {
    userstore::User u;
    ASSERT_EQ(userstore::kOk, userstore::FindUserByName(user, u));
    ASSERT_GE(userstore::SetPassword(u.id, password), 0);
}

// A modal answer: types `text` into the password box and presses OK.
std::function<ui::Result(ui::Form&)> Types(const std::string& text) {
    // The lambda captures text by value so it outlives the call to Types. The dynamic_cast to a
    // reference throws std::bad_cast if the modal form is not a CDialog. Returning Ok ends the
    // dialog directly instead of clicking OK through SendCommand, which is the difference the
    // wrong-password test relies on when it checks that such an OK unlocks nothing.
    return [text](ui::Form& f) {
        auto& dialog = dynamic_cast<mfc::CDialog&>(f);
        dialog.SetDlgItemText(kIdPassword, text);
        return ui::Result::Ok;
    };
}

// Each test gets a fresh fixture: one frame, at most one open window, and the (current, count)
// pairs the window reported through onCurrentNote.
class NoteWindowTest : public ::testing::Test {
protected:
    // install::Ensure runs before SetPasswordOf because SetPasswordOf asserts that kUser is found
    // in the user store. Clearing the password puts every test in the state of a user without one
    // until it sets "sesame" itself.
    void SetUp() override {
        install::Ensure();
        clipboard::ResetForTesting();
        SetPasswordOf(kUser, "");
        frame.setBounds(0, 0, 640, 480);
        frame.showForm();
    }
    // Tests that destroy the window themselves set it to nullptr, so it is never destroyed twice
    // here.
    void TearDown() override {
        if (window) NoteWindow::DestroyNoteWindow(window);
        window = nullptr;
        clipboard::ResetForTesting();
    }
    // Five notes in Personal and Business; note 3 (index 2) private.
    void WriteFive() {
        // Rec takes a category number, a note and, as its third argument, the private flag; only
        // the third record passes true.
        WriteUserNotes(kUser, StandardCategories(),
                       {Rec(1, Note("one")), Rec(2, Note("two")), Rec(1, Note("three", 40), true), Rec(1, Note("four")),
                        Rec(2, Note("five"))});
    }
    // The default 624 by 440 is the size the benchmark also uses. The callback is installed before
    // SwitchNoteUser so the reports made while loading the user are recorded too.
    void Open(int width = 624, int height = 440) {
        window = NoteWindow::CreateNoteWindow(&frame, 8, 8, width, height);
        ASSERT_NE(nullptr, window);
        window->onCurrentNote = [this](int current, int count) { status.push_back({current, count}); };
        window->SwitchNoteUser(kUser);
    }
    // What row `row` draws, recorded.
    std::vector<Op> Row(int row) {
        // The COrvoDC records drawing operations instead of painting. ItemOf turns the list row
        // into the item data DrawRowTo takes; the one row of an empty list carries -1, which draws
        // nothing.
        orvoui::COrvoDC dc;
        window->DrawRowTo(dc, window->list.ItemOf(row));
        return dc.ops();
    }
    // Texts keeps drawing order, so tests can index the result: in a row, the date is drawn first
    // and the numbered title last.
    static std::vector<std::string> Texts(const std::vector<Op>& ops) {
        std::vector<std::string> out;
        for (const Op& op : ops)
            if (op.kind == Op::Kind::Text) out.push_back(op.text);
        return out;
    }
    static bool Has(const std::vector<Op>& ops, Op::Kind kind) {
        for (const Op& op : ops)
            if (op.kind == kind) return true;
        return false;
    }
    // Selects rows as a person does: the first alone, the others added.
    void PersonSelects(std::vector<int> rows) {
        // The first RowRef has add false and replaces the selection; every later one adds to it.
        // Each selectRow must report Done, and a failing ASSERT returns only from this helper.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ui::RowRef r;
            r.index = rows[i];
            r.add = i > 0;
            ASSERT_EQ(ui::Drive::Done, window->list.selectRow(r));
        }
    }
    std::vector<std::string> ListTitles() {
        std::vector<std::string> out;
        // Reads the model, not the list control, so the result shows what deletions left in the
        // notes themselves.
        for (int i = 0; i < NoteListCount(window->model); ++i) out.push_back(NoteTitleOrTime(window->model, i));
        return out;
    }

    // The frame is built once per fixture; SetUp sizes and shows it before any window is created
    // inside it at (8, 8).
    ui::Form frame{"Notes"};
    NoteWindow* window = nullptr;
    std::vector<std::pair<int, int>> status;
};

// The cases below, together with the check on row 2, fill the colour table: entry 0 odd rows, 1
// even rows, 2 odd selected, 3 even selected, 4 text, 5 selected text. A row's number is its row
// plus one, so row 1 is number 2 and therefore even.
TEST_F(NoteWindowTest, RowColoursFollowNumberAndSelection) {
    WriteFive();
    Open();
    // SetSel(-1, false) clears every selection; then row 1 alone is selected.
    window->list.SetSel(-1, false);
    window->list.SetSel(1, true);
    const RowColours& c = window->Colours();
    struct Case {
        int row;
        graphics::Color background, text;
    } cases[] = {
        {0, c.entry[0], c.entry[4]},  // number 1, odd
        {1, c.entry[3], c.entry[5]},  // number 2, even, selected
        {3, c.entry[1], c.entry[4]},  // number 4, even
    };
    for (const Case& k : cases) {
        const auto ops = Row(k.row);
        ASSERT_FALSE(ops.empty());
        // Every drawn row starts with its background fill, so ops[0] carries the background
        // colour.
        EXPECT_EQ(Op::Kind::Fill, ops[0].kind);
        EXPECT_EQ(k.background, orvoui::OpColour(ops[0])) << k.row;
        for (const Op& op : ops) {
            if (op.kind == Op::Kind::Text) {
                EXPECT_EQ(k.text, orvoui::OpColour(op)) << k.row << " " << op.text;
            }
        }
    }
    // Row 2 is number 3, odd and now also selected, so it takes entry 2.
    window->list.SetSel(2, true);
    EXPECT_EQ(c.entry[2], orvoui::OpColour(Row(2)[0]));
    // The defaults, and a colour set from outside.
    EXPECT_EQ((graphics::Color{230, 230, 230}), c.entry[0]);
    EXPECT_EQ((graphics::Color{70, 140, 120}), c.entry[3]);
    // SetRowColour replaces entry 0 of the table the window draws with; the next line puts back
    // the default checked just above.
    window->SetRowColour(0, {1, 2, 3});
    EXPECT_EQ((graphics::Color{1, 2, 3}), orvoui::OpColour(Row(0)[0]));
    window->SetRowColour(0, {230, 230, 230});
}

TEST_F(NoteWindowTest, RowsShowNumberTitleDateCategoryAndPrivateMark) {
    WriteFive();
    Open();
    // Show mode lists the private note too, so all five rows are present and row 2 is the private
    // "three".
    window->ShowPrivateNotes();
    ASSERT_EQ(5, NoteListCount(window->model));
    const auto ops = Row(2);
    const auto texts = Texts(ops);
    ASSERT_EQ(3u, texts.size());
    EXPECT_EQ(NoteDateText(window->model, 2), texts[0]);
    EXPECT_EQ("Personal", texts[1]);
    EXPECT_EQ("3. three", texts[2]);
    // The date at right - D - 5; the title 10 in; the mark at right - 20.
    char date[100];
    // The date column's width D comes from one fixed sample date formatted as a short date, plus
    // 20, not from the row's own date text.
    clock::LocalTime t;
    t.year = 2001, t.month = 12, t.day = 10, t.hour = 12;
    orvoui::GetShortDateString(clock::FromLocal(t), date, sizeof date);
    const orvoui::UiFont font;
    const int right = window->list.width(), d = orvoui::UiTextWidth(font, date) + 20;
    for (const Op& op : ops) {
        if (op.kind == Op::Kind::Text && op.text == texts[0]) {
            EXPECT_EQ(right - d - 5, op.rect.left);
        }
        if (op.kind == Op::Kind::Text && op.text == texts[2]) {
            EXPECT_EQ(10, op.rect.left);
        }
        // Only the private row draws a picture, the private mark; row 0's note is not private and
        // draws none.
        if (op.kind == Op::Kind::Picture) {
            EXPECT_EQ(kPrivateBitmap, op.picture);
            EXPECT_EQ(right - 20, op.rect.left);
        }
    }
    EXPECT_TRUE(Has(ops, Op::Kind::Picture));
    EXPECT_FALSE(Has(Row(0), Op::Kind::Picture));
    // The empty row of an empty list draws nothing.
    window->list.ResetContent();
    // ResetContent followed by AddString(-1) builds the single empty row the window itself shows
    // for an empty list.
    window->list.AddString(-1);
    EXPECT_TRUE(Row(0).empty());
}

TEST_F(NoteWindowTest, TheCategoryColumnShowsFrom450PixelsWide) {
    WriteFive();
    for (int width : {450, 449}) {
        // Each pass creates its own window without Open, so no onCurrentNote callback is
        // installed, and destroys it at the end of the pass.
        window = NoteWindow::CreateNoteWindow(&frame, 8, 8, 600, 400);
        window->SwitchNoteUser(kUser);
        // With the category column, a row draws three texts (date, category, title); at 449 pixels
        // it draws two, and "Personal" is missing.
        window->setWidth(width);  // the window's own width decides
        const auto texts = Texts(Row(0));
        EXPECT_EQ(width >= 450 ? 3u : 2u, texts.size()) << width;
        EXPECT_EQ(width >= 450, std::find(texts.begin(), texts.end(), "Personal") != texts.end()) << width;
        NoteWindow::DestroyNoteWindow(window);
        window = nullptr;
    }
}

TEST_F(NoteWindowTest, MaskedRowsFollowPasswordAndUnlocking) {
    WriteFive();
    SetPasswordOf(kUser, "sesame");
    Open();
    // Mask mode lists the private note but masks it; with a password set it draws a Masked op and
    // no text at all.
    window->MaskPrivateNotes();
    ASSERT_EQ(5, NoteListCount(window->model));
    // The password guards the private row while no note is unlocked.
    EXPECT_TRUE(Has(Row(2), Op::Kind::Masked));
    EXPECT_TRUE(Texts(Row(2)).empty());
    EXPECT_FALSE(Has(Row(1), Op::Kind::Masked));
    // Unlocked: shown; another note unlocked: masked again.
    SetPrivateUnlocked(window->model, true, 2);
    EXPECT_FALSE(Has(Row(2), Op::Kind::Masked));
    EXPECT_EQ("3. three", Texts(Row(2)).back());
    SetPrivateUnlocked(window->model, true, 4);
    EXPECT_TRUE(Has(Row(2), Op::Kind::Masked));
    // Without a password nothing unlocked shows the row.
    SetPasswordOf(kUser, "");
    // Switching to the empty user and back reloads kUser, so the window picks up the password just
    // cleared.
    window->SwitchNoteUser("");
    window->SwitchNoteUser(kUser);
    EXPECT_FALSE(Has(Row(2), Op::Kind::Masked));
    // The focused masked row still gets its frame.
    SetPasswordOf(kUser, "sesame");
    // The flag is set directly instead of switching users again, and the focus and caret are then
    // put on the masked row.
    window->userHasPassword = true;
    window->list.setFocus();
    window->list.SetCaretIndex(2);
    const auto ops = Row(2);
    EXPECT_TRUE(Has(ops, Op::Kind::Masked));
    EXPECT_TRUE(Has(ops, Op::Kind::Frame));
}

// CutNoteTitle keeps the longest prefix whose width plus 10 is less than room minus 22 and then
// adds the ellipsis; a title that fits is returned whole.
TEST_F(NoteWindowTest, ATitleIsCutBeforeADoubleByteCharacterThenTheEllipsis) {
    // Every byte 6 pixels wide: room for limit = room - 18 - 4.
    auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 6; };
    EXPECT_EQ("short", CutNoteTitle("short", 200, "...", width));
    // 10 ASCII bytes fit 10 * 6 + 10 < 100 - 22 (= 78): 70 < 78 yes; 11: 76 < 78 yes; 12: 82 no.
    EXPECT_EQ("abcdefghijk...", CutNoteTitle("abcdefghijklmnop", 100, "...", width));

    // A title in code page 932, as a handheld in Japan writes it.
    FILE* p = popen(
        "printf '1. \\343\\201\\202\\343\\201\\204\\343\\201\\206\\343\\201\\210' | iconv -f UTF-8 -t CP932", "r");
    ASSERT_NE(nullptr, p);
    char buffer[64] = {};
    const std::size_t n = fread(buffer, 1, sizeof buffer - 1, p);
    pclose(p);
    const std::string title(buffer, n);
    // With room 69 the limit is 47: 6 bytes take 36 + 10 = 46, which fits, and 7 bytes take 52,
    // which does not.
    ASSERT_EQ(11u, title.size());  // "1. " and four characters of two bytes
    // The system code page decides which bytes count as lead bytes; in 932 the sixth byte starts a
    // two-byte character, so the cut backs up to 5 bytes.
    text::SetSystemCodePage(932);
    // Room for 6 bytes: "1. " and the lead byte of the second character's
    // first half would end inside a character; the cut drops it.
    const int room = 6 * 6 + 10 + 22 + 1;  // 6 bytes fit exactly
    EXPECT_EQ(title.substr(0, 5) + "...", CutNoteTitle(title, room, "...", width));
    // With 6 more pixels the limit is 53: 7 bytes take 52 and end on a character boundary, so
    // nothing is dropped.
    EXPECT_EQ(title.substr(0, 7) + "...", CutNoteTitle(title, room + 6, "...", width));
    text::SetSystemCodePage(1252);
    // In 1252 the same bytes are single characters and cut anywhere.
    EXPECT_EQ(title.substr(0, 6) + "...", CutNoteTitle(title, room, "...", width));
}

TEST_F(NoteWindowTest, LayoutAfterStartAndAResize) {
    WriteFive();
    // Created without a user, so the layout comes from the window's creation alone.
    window = NoteWindow::CreateNoteWindow(&frame, 8, 8, 600, 420);
    const int row = window->RowHeight();
    ASSERT_GT(row, 0);
    EXPECT_EQ(10 * row + 50, window->list.height());
    EXPECT_EQ(window->list.height(), window->cards.height());
    EXPECT_EQ(kPaneWidth, window->pane.width());
    EXPECT_EQ(window->placeholder.top() + kCaptionHeight, window->pane.top());
    // The list is designed 300 high; grow is how far the 10-row list differs from that, and the
    // pane and scroll bar follow by the same amount. For a row height of 16, the list is 210 high
    // and grow is -90.
    const int grow = 10 * row + 50 - 300;  // from the designed list height
    EXPECT_EQ(kSketchHeight + grow - 3, window->pane.height());
    EXPECT_EQ(kSketchHeight + grow - 3 - kCaptionHeight, window->scroll.height());
    EXPECT_EQ(window->pane.left() + window->pane.width(), window->scroll.left());
    EXPECT_EQ(600, window->minTrackWidth);
    // The minimum track height is the creation height less the designed list height, plus three
    // rows and 15; for a row height of 16 that is 120 + 48 + 15 = 183.
    EXPECT_EQ(420 - 300 + 3 * row + 15, window->minTrackHeight);
    EXPECT_FALSE(window->placeholder.visible());
    EXPECT_FALSE(window->cards.visible());

    // Growing by (24, 20) grows the list and cards, moves the pane right.
    const ui::Bounds list = window->list.bounds(), pane = window->pane.bounds(), bar = window->scroll.bounds();
    // From 600 by 420 this grows by 24 and 20: the list and cards take both, while the pane and
    // scroll bar move right by 24 and grow taller by 20.
    window->Resize(624, 440);
    EXPECT_EQ(list.width + 24, window->list.width());
    EXPECT_EQ(list.height + 20, window->list.height());
    EXPECT_EQ(window->list.bounds(), window->cards.bounds());
    EXPECT_EQ(pane.left + 24, window->pane.left());
    EXPECT_EQ(pane.height + 20, window->pane.height());
    EXPECT_EQ(bar.left + 24, window->scroll.left());
    EXPECT_EQ(bar.height + 20, window->scroll.height());
    // Never narrower than the first width.
    window->Resize(300, 440);
    EXPECT_EQ(600, window->width());
    EXPECT_EQ(pane.left, window->pane.left());
}

TEST_F(NoteWindowTest, PreviewScrollsInStepsWithinItsLimitsOrHasNoRange) {
    WriteFive();
    SetPasswordOf(kUser, "sesame");
    Open();
    window->ShowPrivateNotes();  // refused by nothing: the mode is the host's
    const int h = window->pane.height();
    // The sketch must be taller than the pane for the bar to have a range of kSketchHeight minus
    // h.
    ASSERT_LT(h, kSketchHeight);
    int lo = 0, hi = 0;
    window->scroll.GetScrollRange(lo, hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(kSketchHeight - h, hi);
    struct Step {
        ui::ScrollBar::Request request;
        int thumb, expected;
    } steps[] = {
        {ui::ScrollBar::LineDown, 0, 10},
        {ui::ScrollBar::LineDown, 0, 20},
        {ui::ScrollBar::LineUp, 0, 10},
        {ui::ScrollBar::PageDown, 0, kSketchHeight - h},  // capped at 352 - h
        {ui::ScrollBar::LineDown, 0, kSketchHeight - h},
        {ui::ScrollBar::ThumbTrack, 7, 7},
        {ui::ScrollBar::PageUp, 0, 0},
        {ui::ScrollBar::LineUp, 0, 0},
        {ui::ScrollBar::ThumbPosition, 9999, kSketchHeight - h},
    };
    // Lines move by 10, a page down stops at the range's top end, ThumbTrack takes the given
    // thumb, and ThumbPosition 9999 is clamped to the maximum. Every request here reports success.
    for (const Step& s : steps) {
        EXPECT_TRUE(window->scroll.Scroll(s.request, s.thumb));
        EXPECT_EQ(s.expected, window->scroll.GetScrollPos());
    }

    // No range: the current note masked, no notes, a pane 352 high.
    window->MaskPrivateNotes();
    // Note 2 is private and masked in mask mode, so there is nothing to scroll: the arrows are
    // disabled and Scroll returns false.
    window->SelectCurrentNote(2);
    EXPECT_FALSE(window->scroll.ArrowsEnabled());
    EXPECT_FALSE(window->scroll.Scroll(ui::ScrollBar::LineDown));
    window->SelectCurrentNote(1);
    EXPECT_TRUE(window->scroll.ArrowsEnabled());
    window->scroll.setFocus();
    // Growing the window by exactly the hidden height makes the pane as tall as the sketch, which
    // leaves no range, and the focus moves from the bar to the category box.
    window->Resize(window->width(), window->height() + (kSketchHeight - h));
    EXPECT_FALSE(window->scroll.ArrowsEnabled());
    EXPECT_TRUE(window->categories.focused());  // the focus left the bar
    window->Resize(window->width(), window->height() - (kSketchHeight - h));
    EXPECT_TRUE(window->scroll.ArrowsEnabled());
    // With no notes, the list holds the one empty row, whose item data is -1, and the bar has no
    // range.
    WriteUserNotes(kUser, StandardCategories(), {});
    window->SwitchNoteUser("");
    window->SwitchNoteUser(kUser);
    EXPECT_FALSE(window->scroll.ArrowsEnabled());
    EXPECT_EQ(1, window->list.GetCount());  // the one empty row
    EXPECT_EQ(-1, window->list.GetItemData(0));
}

TEST_F(NoteWindowTest, CaptionFollowsTheCurrentNoteAndMasking) {
    WriteFive();
    SetPasswordOf(kUser, "sesame");
    Open();
    window->MaskPrivateNotes();
    auto caption = [this] {
        orvoui::COrvoDC dc;
        window->PaintDialog(dc);
        std::vector<std::string> texts;
        const graphics::Rect band = window->CaptionBand();
        // Only the left, top and bottom edges are checked against the band, so texts that start
        // inside it count.
        for (const Op& op : dc.ops())
            if (op.kind == Op::Kind::Text && op.rect.left >= band.left && op.rect.top >= band.top &&
                op.rect.bottom <= band.bottom)
                texts.push_back(op.text);
        return texts;
    };
    window->SelectCurrentNote(0);
    EXPECT_EQ((std::vector<std::string>{"one", "Personal"}), caption());
    window->SelectCurrentNote(2);
    // A masked current note shows "Private Record" alone in the caption, without its title and
    // category.
    EXPECT_EQ((std::vector<std::string>{"Private Record"}), caption());
    SetPrivateUnlocked(window->model, true, 2);
    EXPECT_EQ((std::vector<std::string>{"three", "Personal"}), caption());
    // The band: pane left to bar right + 2, framed black outside.
    const graphics::Rect band = window->CaptionBand();
    EXPECT_EQ(window->pane.left(), band.left);
    EXPECT_EQ(window->scroll.left() + window->scroll.width() + 2, band.right);
    EXPECT_EQ(kCaptionHeight, band.height());
    WriteUserNotes(kUser, StandardCategories(), {});
    window->SwitchNoteUser("");
    window->SwitchNoteUser(kUser);
    // An empty list draws no caption text, and the last report the window sent is current 0 of 0
    // notes.
    EXPECT_TRUE(caption().empty());
    // Message 1125 told the parent the current note and the count.
    ASSERT_FALSE(status.empty());
    EXPECT_EQ((std::pair<int, int>{0, 0}), status.back());
}

TEST_F(NoteWindowTest, CardsShowNumberTitleAndMaskPrivateOnesUntilUnlocked) {
    WriteFive();
    SetPasswordOf(kUser, "sesame");
    Open();
    // Both strings are pre-filled so the test can see which fields GetCardText writes.
    auto card = [this](int i) {
        orvoui::CardInfo info;
        info.text = "as given";
        info.categoryText = "as given";
        // A protected member, reached through a member pointer taken in a
        // derived class (casting the view to that class would be undefined).
        struct Peek : CNoteCardView {
            static void Text(CNoteCardView& view, int at, orvoui::CardInfo& out) {
                (view.*&Peek::GetCardText)(at, out);
            }
        };
        Peek::Text(window->cards, i, info);
        return info;
    };
    // Hide mode: private notes not listed.
    EXPECT_EQ(4, window->cards.GetCardCount());
    EXPECT_EQ("3. four", card(2).text);
    EXPECT_EQ("Personal", card(2).categoryText);
    EXPECT_TRUE(window->cards.IsCardSelected(0));
    // Mask mode adds the private note back as card 2, marked masked and private.
    window->MaskPrivateNotes();
    ASSERT_EQ(5, window->cards.GetCardCount());
    auto masked = card(2);
    EXPECT_TRUE(masked.masked);
    EXPECT_TRUE(masked.isPrivate);
    EXPECT_EQ("as given", masked.text);  // the base's fields untouched
    SetPrivateUnlocked(window->model, true, 2);
    EXPECT_FALSE(card(2).masked);
    EXPECT_EQ("3. three", card(2).text);
    // A title-less note shows its time text.
    WriteUserNotes(kUser, StandardCategories(),
                   {Rec(1, Note("a")), Rec(1, Note("b")), Rec(1, Note("")), Rec(1, Note("z"), true)});
    window->SwitchNoteUser("");
    window->SwitchNoteUser(kUser);
    // A note with an empty title shows its time text after the number instead.
    EXPECT_EQ("3. " + NoteTimeText(window->model, 2), card(2).text);
    // Unlocking note 2, which is not private in this set, leaves the private note 3 masked.
    SetPrivateUnlocked(window->model, true, 2);  // another note unlocked
    EXPECT_TRUE(card(3).masked);
    // An empty list: no card, nothing selected.
    WriteUserNotes(kUser, StandardCategories(), {});
    window->SwitchNoteUser("");
    window->SwitchNoteUser(kUser);
    EXPECT_EQ(0, window->cards.GetCardCount());
    EXPECT_EQ(0, window->cards.GetSelectedCount());
}

TEST_F(NoteWindowTest, CardSizeComesFromAndGoesToTheProfile) {
    // Both card sizes come from the "Note Pad" profile section when the window is created; a
    // height that is not a number falls back to 91.
    ASSERT_TRUE(orvoui::OUIWriteProfileInt("Note Pad", "CardWidth", 120));
    ASSERT_TRUE(orvoui::OUIWriteProfileString("Note Pad", "CardHeight", ""));
    window = NoteWindow::CreateNoteWindow(&frame, 8, 8, 624, 440);
    int w = 0, h = 0;
    window->cards.GetCardSize(w, h);
    EXPECT_EQ(120, w);
    EXPECT_EQ(91, h);  // not a number: the default
    window->cards.SetCardSize(77, 66, false);
    // The new card size is written to the profile while the window is destroyed, so it is read
    // back only after DestroyNoteWindow.
    NoteWindow::DestroyNoteWindow(window);
    window = nullptr;
    EXPECT_EQ(77, orvoui::OUIGetProfileInt("Note Pad", "CardWidth", 0));
    EXPECT_EQ(66, orvoui::OUIGetProfileInt("Note Pad", "CardHeight", 0));
    // Resets both values to 91, the default height checked above.
    ASSERT_TRUE(orvoui::OUIWriteProfileInt("Note Pad", "CardWidth", 91));
    ASSERT_TRUE(orvoui::OUIWriteProfileInt("Note Pad", "CardHeight", 91));
}

TEST_F(NoteWindowTest, MenuStatesFollowNotesAndSelection) {
    WriteFive();
    Open();
    auto states = [this] {
        const NoteMenuState s = window->MenuStates();
        return std::vector<bool>{s.copy, s.remove, s.selectAll};
    };
    // Open leaves the current note selected, so Copy, Remove and Select All are all enabled;
    // Select All goes off only once everything is selected.
    EXPECT_EQ((std::vector<bool>{true, true, true}), states());
    window->list.SetSel(-1, false);
    EXPECT_EQ((std::vector<bool>{false, false, true}), states());
    window->SelectAllNotes();
    EXPECT_EQ((std::vector<bool>{true, true, false}), states());
    // With the note pane hidden, the menu states follow the cards' selection rather than the
    // list's.
    window->ShowNotePane(false);  // the cards' selection counts then
    window->cards.SelectAllCards(false, false);
    EXPECT_EQ((std::vector<bool>{false, false, true}), states());
    WriteUserNotes(kUser, StandardCategories(), {});
    window->SwitchNoteUser("");
    window->SwitchNoteUser(kUser);
    // With no notes, all three are off, Select All included.
    EXPECT_EQ((std::vector<bool>{false, false, false}), states());
}

TEST_F(NoteWindowTest, DeletingRowsAsksOnceAndSelectsTheRowThatTookTheLastPlace) {
    WriteUserNotes(
        kUser, StandardCategories(),
        {Rec(1, Note("n0")), Rec(1, Note("n1")), Rec(1, Note("n2")), Rec(1, Note("n3")), Rec(1, Note("n4"))});
    Open();
    ui::ScriptedAnswerer answers;
    // Deleting rows 1 and 2 asks one question for both.
    PersonSelects({1, 2});
    answers.boxAnswers = {ui::Result::Ok};
    window->DeleteSelectedNotes();
    ASSERT_EQ(1u, answers.boxes.size());
    EXPECT_EQ("Delete the selected notes?", answers.boxes[0].text);
    EXPECT_EQ("Delete Notes", answers.boxes[0].caption);
    EXPECT_EQ((std::vector<std::string>{"n0", "n3", "n4"}), ListTitles());
    // The selection stays at index 2, the last selected place, which now holds old row 4 ("n4").
    EXPECT_EQ((std::vector<int>{2}), window->list.GetSelItems());  // old row 4
    EXPECT_EQ(2, window->current);

    // Cancel keeps everything.
    PersonSelects({0});
    answers.boxAnswers = {ui::Result::Cancel};
    window->DeleteSelectedNotes();
    EXPECT_EQ(3, NoteListCount(window->model));

    // The last row of several: row 0 after.
    PersonSelects({2});
    answers.boxAnswers = {ui::Result::Ok};
    window->DeleteSelectedNotes();
    EXPECT_EQ((std::vector<std::string>{"n0", "n3"}), ListTitles());
    EXPECT_EQ((std::vector<int>{0}), window->list.GetSelItems());

    // On the cards: the same, the cards follow.
    window->ShowNotePane(false);
    answers.boxAnswers = {ui::Result::Ok};
    // SelectAllCards(false, false) clears the card selection, and card 1 is then selected alone.
    window->cards.SelectAllCards(false, false);
    window->cards.SelectCard(1, true, false);
    window->DeleteSelectedNotes();
    EXPECT_EQ((std::vector<std::string>{"n0"}), ListTitles());
    EXPECT_EQ(1, window->cards.GetCardCount());
    EXPECT_TRUE(window->cards.IsCardSelected(0));
    EXPECT_TRUE(window->cards.focused());

    // Closing saves: the deleted notes are gone from the file.
    NoteWindow::DestroyNoteWindow(window);
    window = nullptr;
    // The unique_ptr's deleter frees the list even when an ASSERT below returns early.
    std::unique_ptr<NoteList, void (*)(NoteList*)> list(NewNoteList(), DeleteNoteList);
    ASSERT_EQ(0, NoteListOpen(list.get(), kUser));
    NoteListSelectCategory(list.get(), 0, true);
    ASSERT_EQ(1, NoteListCount(list.get()));
    EXPECT_EQ("n0", NoteTitleOrTime(list.get(), 0));
}

TEST_F(NoteWindowTest, PrivateNotesAskForThePasswordAndAWrongOneKeepsTheDialog) {
    WriteFive();
    SetPasswordOf(kUser, "sesame");
    Open();
    window->MaskPrivateNotes();
    ui::ScriptedAnswerer answers;

    // Activating the masked row: a wrong password says so and keeps the
    // dialog open with the typed text selected; the right one (any case)
    // unlocks.
    PersonSelects({2});
    // Clicking OK through SendCommand runs the dialog's own check: the wrong password shows a box,
    // modalResult stays None, and the whole typed text (0 to 5, the length of "wrong") is
    // selected. The password typed next in mixed case is accepted.
    answers.modalAnswers = {[](ui::Form& f) {
        auto& dialog = dynamic_cast<mfc::CDialog&>(f);
        dialog.SetDlgItemText(kIdPassword, "wrong");
        dialog.SendCommand(mfc::IDOK, mfc::BN_CLICKED);
        EXPECT_EQ(f.modalResult, ui::Result::None) << "the dialog stays";
        int start = -1, end = -1;
        dialog.Item<mfc::CEdit>(kIdPassword).GetSel(start, end);
        EXPECT_EQ(dialog.GetDlgItemText(kIdPassword), "wrong");
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 5);
        dialog.SetDlgItemText(kIdPassword, "SeSaMe");
        return ui::Result::Ok;
    }};
    answers.boxAnswers = {ui::Result::Ok};
    // The activation notice for the list is what starts the password dialog for the masked current
    // row.
    window->Command(kIdList, kNotifyActivate);
    // A single dialog was shown even though a wrong password was typed first, because the dialog
    // stayed open; the one box is the error it showed.
    EXPECT_EQ(1u, answers.modalDialogs.size());
    ASSERT_EQ(1u, answers.boxes.size());
    EXPECT_EQ("The password is not correct.", answers.boxes[0].text);
    EXPECT_EQ("Private Records", answers.boxes[0].caption);
    int unlocked = -1;
    EXPECT_TRUE(IsPrivateUnlocked(window->model, &unlocked));
    EXPECT_EQ(2, unlocked);
    EXPECT_EQ(2, window->current);
    EXPECT_FALSE(Has(Row(2), Op::Kind::Masked));

    // Choosing another row locks it again.
    PersonSelects({3});
    EXPECT_FALSE(IsPrivateUnlocked(window->model, &unlocked));
    EXPECT_TRUE(Has(Row(2), Op::Kind::Masked));

    // Cancelled: nothing unlocked, the row alone selected again.
    PersonSelects({2});
    // Cancelling the dialog unlocks nothing and leaves row 2 selected alone.
    answers.modalAnswers = {[](ui::Form&) { return ui::Result::Cancel; }};
    window->Command(kIdList, kNotifyActivate);
    EXPECT_FALSE(IsPrivateUnlocked(window->model, &unlocked));
    EXPECT_EQ((std::vector<int>{2}), window->list.GetSelItems());
    // An OK that ends the dialog after a wrong password unlocks nothing.
    answers.modalAnswers = {Types("wrong")};
    answers.boxAnswers = {ui::Result::Ok};
    window->Command(kIdList, kNotifyActivate);
    EXPECT_FALSE(IsPrivateUnlocked(window->model, &unlocked));
    EXPECT_EQ((std::vector<int>{2}), window->list.GetSelItems());

    // Select All then Delete asks for the password before the question.
    answers.modalDialogs.clear();
    answers.boxes.clear();
    window->SelectAllNotes();
    answers.modalAnswers = {[](ui::Form&) { return ui::Result::Cancel; }};
    window->DeleteSelectedNotes();
    EXPECT_EQ(1u, answers.modalDialogs.size());
    // The password is asked for first; cancelling it skips the delete question, and all five notes
    // stay.
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(5, NoteListCount(window->model));

    // Nothing typed was logged: the verifier's log names the call only.
    for (const std::string& line : pwcheck::CallLogForTesting()) EXPECT_EQ(std::string::npos, line.find("sesame"));
}

TEST_F(NoteWindowTest, ModesComeFromThePreferencesAndSwitchingUsersDropsShowMode) {
    WriteFive();
    // Both preferences on: mask mode.
    ASSERT_TRUE(orvoui::OUIWriteProfileInt("Preferences", "Private", 1));
    ASSERT_TRUE(orvoui::OUIWriteProfileInt("Preferences", "Mask", 1));
    window = NoteWindow::CreateNoteWindow(&frame, 8, 8, 624, 440);
    EXPECT_TRUE(window->maskPrivate);
    EXPECT_FALSE(window->showPrivate);
    NoteWindow::DestroyNoteWindow(window);
    ASSERT_TRUE(orvoui::OUIWriteProfileInt("Preferences", "Mask", 0));
    // A failing preference call gives the default (show on).
    orvocmn::FailNextCallForTesting();
    window = NoteWindow::CreateNoteWindow(&frame, 8, 8, 624, 440);
    EXPECT_TRUE(window->showPrivate);
    EXPECT_FALSE(window->maskPrivate);

    // Show mode for a user without a password; dropped for one with.
    window->SwitchNoteUser(kUser);
    EXPECT_TRUE(window->showPrivate);
    EXPECT_EQ(5, NoteListCount(window->model));
    std::uint32_t id = 0;
    ASSERT_EQ(userstore::kOk, userstore::AddUser("Second", &id));
    ASSERT_GE(userstore::SetPassword(id, "pw"), 0);
    WriteUserNotes("Second", StandardCategories(), {Rec(1, Note("x")), Rec(1, Note("y"), true)});
    // Second has a password, so show mode is dropped, and with mask off its private note is
    // hidden, leaving one of two listed.
    window->SwitchNoteUser("Second");
    EXPECT_FALSE(window->showPrivate);
    EXPECT_FALSE(window->maskPrivate);
    EXPECT_EQ(1, NoteListCount(window->model));
    EXPECT_EQ("Second", window->user);
}

TEST_F(NoteWindowTest, TheShownUsersSynchronisationClosesTheFileAndReopensIt) {
    WriteFive();
    Open();
    // Pick Business, then delete a note: the close saves it.
    ui::ScriptedAnswerer answers;
    // Index 1 of the category box is Business, which holds two of the five notes.
    ASSERT_TRUE(window->categories.select(1));
    ASSERT_EQ("Business", window->categories.text());
    ASSERT_EQ(2, NoteListCount(window->model));

    NoteFileLocation where;
    ASSERT_EQ(0, CNoteStore::LocateNoteFile(kUser, &where));
    const std::string path = NativeFileName(where.Path());
    // Another user's synchronisation changes nothing.
    window->CloseNotesForSync("Somebody Else");
    EXPECT_TRUE(window->model->open);
    EXPECT_FALSE(window->suspended);

    window->CloseNotesForSync(kUser);
    EXPECT_FALSE(window->model->open);
    EXPECT_TRUE(window->suspended);
    EXPECT_EQ(0, window->list.GetCount());
    EXPECT_TRUE(window->categories.items.empty());
    // The file is free: it opens without sharing.
    auto exclusive = [&path] {
        return files::File::Open(path, files::kReadWrite, files::kShareNone, files::Disposition::OpenExisting).valid();
    };
    EXPECT_TRUE(exclusive()) << path << " error " << files::GetLastError();
    window->ReopenNotesAfterSync("Somebody Else");
    EXPECT_FALSE(window->model->open);
    // Reopening restores the chosen category and refills both the list and the cards from it.
    window->ReopenNotesAfterSync(kUser);
    EXPECT_TRUE(window->model->open);
    EXPECT_FALSE(window->suspended);
    EXPECT_EQ("Business", window->categories.text());
    EXPECT_EQ(2, NoteListCount(window->model));
    EXPECT_EQ(2, window->cards.GetCardCount());
}

TEST_F(NoteWindowTest, AFailedSaveGoesToTheSyncLogAtASynchronisationElseToABox) {
    WriteFive();
    Open();
    ui::ScriptedAnswerer answers;
    auto deleteFirst = [&] {
        PersonSelects({0});
        answers.boxAnswers = {ui::Result::Ok};
        window->DeleteSelectedNotes();
    };
    deleteFirst();
    // The first write of the save fails, so closing for the synchronisation cannot store the
    // deletion.
    files::fault::FailNth(files::fault::Op::Write, 1, 112);  // the save's first write
    window->CloseNotesForSync(kUser);
    files::fault::Reset();
    std::vector<synclog::LogLine> log;
    ASSERT_TRUE(synclog::ReadLog(&log));
    ASSERT_FALSE(log.empty());
    // At a synchronisation the failure goes to the sync log, naming the file and a status, and no
    // box is shown; the one box is the delete question.
    EXPECT_NE(std::string::npos, log.back().text.find("The deleted notes could not be saved to ")) << log.back().text;
    EXPECT_NE(std::string::npos, log.back().text.find("Notes.dat (status ")) << "[" << log.back().text << "]";
    EXPECT_EQ(1u, answers.boxes.size());  // the question only

    // The file kept its notes; elsewhere the failure is a box.
    window->ReopenNotesAfterSync(kUser);
    // The failed save left all five notes in the file.
    ASSERT_EQ(5, NoteListCount(window->model));
    deleteFirst();
    files::fault::FailFrom(files::fault::Op::Open, 1, 5);
    NoteWindow::DestroyNoteWindow(window);
    window = nullptr;
    files::fault::Reset();
    // Three boxes in all: the two delete questions and the failure box shown when the window is
    // destroyed.
    ASSERT_EQ(3u, answers.boxes.size());
    EXPECT_NE(std::string::npos, answers.boxes.back().text.find("could not be saved")) << answers.boxes.back().text;
}

TEST_F(NoteWindowTest, CopyPutsTheCurrentNoteOnTheClipboardAfterThePasswordInMaskMode) {
    WriteFive();
    SetPasswordOf(kUser, "sesame");
    Open();
    window->MaskPrivateNotes();
    ui::ScriptedAnswerer answers;
    PersonSelects({2});
    answers.modalAnswers = {[](ui::Form&) { return ui::Result::Cancel; }};
    // A private note asks for the password first; cancelling puts nothing on the clipboard.
    window->CopySelectedNote();
    EXPECT_EQ(1u, answers.modalDialogs.size());
    EXPECT_FALSE(clipboard::IsClipboardFormatAvailable(clipboard::CF_DIB));
    answers.modalAnswers = {Types("sesame")};
    window->CopySelectedNote();
    EXPECT_TRUE(clipboard::IsClipboardFormatAvailable(clipboard::CF_DIB));
    // A note that is not private copies without a question.
    clipboard::ResetForTesting();
    PersonSelects({1});
    window->CopySelectedNote();
    // No new dialog for the non-private note: the count is still two, and the copy puts text on
    // the clipboard.
    EXPECT_EQ(2u, answers.modalDialogs.size());
    EXPECT_TRUE(clipboard::IsClipboardFormatAvailable(clipboard::CF_TEXT));
}

}  // namespace
}  // namespace orvo::notepad
