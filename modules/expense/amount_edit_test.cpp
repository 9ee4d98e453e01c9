// The amount edit: typing with ".", "," and a separator above 127; pasting
// through the filter within MaxLength, with the question when it does not
// fit; the clipboard left as it was.
#include "modules/expense/amount_edit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_test_support.h"
#include "platform/base/clock/locale.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"

namespace orvo::expense::amount_edit_test {
namespace {

// Holds a locale::Scoped built from the current settings with only the monetary decimal separator
// replaced, so a test can pin ".", "," or a byte above 127.
struct Separator {
    explicit Separator(const std::string& sep) : pinned(With(sep)) {}
    static locale::Settings With(const std::string& sep) {
        locale::Settings s = locale::Get();
        s.monetaryDecimalSeparator = sep;
        return s;
    }
    locale::Scoped pinned;
};

class AmountEdit : public ::testing::Test {
protected:
    // The clipboard is reset on both sides of each test, so no contents carry over from one test
    // to the next.
    void SetUp() override { clipboard::ResetForTesting(); }
    void TearDown() override { clipboard::ResetForTesting(); }
    // Types each byte of `keys` through OnChar.
    void Type(const std::string& keys) {
        for (unsigned char c : keys) edit.OnChar(c, 1, 0);
    }
    void Put(unsigned format, const std::string& bytes) {
        clipboard::HGLOBAL b = clipboard::GlobalAlloc(clipboard::GHND, bytes.size() + 1);
        // Copying bytes.size() + 1 bytes takes the terminating zero too, into a block allocated
        // one byte longer than the text.
        std::memcpy(clipboard::GlobalLock(b), bytes.c_str(), bytes.size() + 1);
        (void)clipboard::GlobalUnlock(b);
        ASSERT_NE(clipboard::SetClipboardData(format, b), nullptr);
    }
    // The clipboard holds `text` as CF_TEXT (and, when given, a second format).
    void Clip(const std::string& text, unsigned other = 0) {
        ASSERT_TRUE(clipboard::OpenClipboard(nullptr));
        ASSERT_TRUE(clipboard::EmptyClipboard());
        Put(clipboard::CF_TEXT, text);
        if (other) Put(other, "records");
        ASSERT_TRUE(clipboard::CloseClipboard());
    }
    std::vector<unsigned> Formats() const {
        std::vector<unsigned> f;
        // Enumeration starts from 0 and ends when a call returns 0. The list keeps the order the
        // clipboard gives.
        for (unsigned x = clipboard::EnumClipboardFormats(0); x; x = clipboard::EnumClipboardFormats(x)) f.push_back(x);
        return f;
    }
    // The selection's start, which after a paste is the caret position.
    int Start() const {
        int s = 0, e = 0;
        edit.GetSel(s, e);
        return s;
    }

    ui::Application app;
    ui::ScriptedAnswerer answers;
    ui::Panel panel{nullptr, "P"};
    CAmountEdit edit{&panel, 18469};
};

TEST_F(AmountEdit, TypingKeepsDigitsControlCharactersAndOneSeparator) {
    for (const std::string sep : {".", ",", "\xB7"}) {
        SCOPED_TRACE(sep);
        Separator pinned(sep);
        answers.beeps.clear();
        edit.setText("");
        // The second separator beeps.
        Type("1" + sep + "5" + sep);
        // The second separator is refused, leaving "1<sep>5". That gives exactly one beep,
        // recorded with the value 0.
        EXPECT_EQ(edit.text(), "1" + sep + "5");
        EXPECT_EQ(answers.beeps, (std::vector<unsigned>{0}));
        // With the separator selected, typing one replaces it.
        edit.setText("12" + sep + "50");
        // SetSel(0, -1) selects everything, so the lone typed separator replaces the whole text.
        edit.SetSel(0, -1);
        Type(sep);
        EXPECT_EQ(edit.text(), sep);
        edit.setText("12" + sep + "50");
        // Only the existing separator is selected, so a new one may replace it and the text comes
        // back unchanged.
        edit.SetSel(2, 3);
        Type(sep);
        EXPECT_EQ(edit.text(), "12" + sep + "50");
        // Letters, signs and blanks beep; backspace, Ctrl+C and Ctrl+X pass.
        answers.beeps.clear();
        edit.setText("7");
        edit.SetSel(1, 1);
        Type("a-+ E");
        EXPECT_EQ(answers.beeps.size(), 5u);
        // Ctrl+C, Ctrl+X, 127 and backspace are control characters, so they reach the base without
        // a beep. The backspace removes the "7" before the caret at 1, leaving the field empty.
        Type(std::string{'\x03', '\x18', '\x7F', '\x08'});
        EXPECT_EQ(answers.beeps.size(), 5u);
        EXPECT_EQ(edit.text(), "");
    }
}

TEST_F(AmountEdit, RefuseInputBeepsEveryKeyButLeavesPasting) {
    Separator pinned(".");
    edit.setText("4");
    // With RefuseInput set, even control characters and Ctrl+V (0x16) beep: five beeps for five
    // keys. OnPaste called directly still inserts "2" after the caret.
    edit.RefuseInput = 1;
    edit.MaxLength = 7;
    Type(std::string{'1', '.', 'x', '\x08', '\x16'});
    EXPECT_EQ(edit.text(), "4");
    EXPECT_EQ(answers.beeps.size(), 5u);
    Clip("2");
    edit.SetSel(1, 1);
    edit.OnPaste();
    EXPECT_EQ(edit.text(), "42");
}

TEST_F(AmountEdit, PastingTakesTheLeadingRunWithinMaxLength) {
    testutil::ScopedLanguageLibrary lang;
    Separator pinned(".");
    // A registered format sits on the clipboard beside the text, to show that a paste leaves every
    // format in place.
    const unsigned records = clipboard::RegisterClipboardFormatA("EXPENSE_CLIP_FMT");
    edit.MaxLength = 7;
    struct Case {
        const char* before;
        int selStart, selEnd;
        const char* clip;
        std::vector<ui::Result> boxAnswers;
        const char* after;
        int caret;  // -1: the selection kept
        std::size_t beeps, boxes;
    } cases[] = {
        {"", 0, 0, "12.50 EUR", {}, "12.50", 5, 0, 0},
        {"1", 1, 1, "abc", {}, "1", -1, 0, 0},  // nothing to paste: silent
        {"", 0, 0, "9999999999", {ui::Result::Yes}, "9999999", 7, 0, 1},
        {"", 0, 0, "9999999999", {ui::Result::No}, "", -1, 0, 1},
        {"1234567", 7, 7, "8", {}, "1234567", -1, 1, 0},   // full: beeps
        {"1234567", 2, 5, "999", {}, "1299967", 5, 0, 0},  // the selection makes room
        {"12", 1, 1, "3.4.5x", {}, "13.4.52", 6, 0, 0},    // a second separator stays
    };
    // With MaxLength 7, "9999999999" is 10 characters for 7 free, so the question is asked: Yes
    // pastes "9999999" (caret 7), No pastes nothing. "999" over the 3-character selection 2-5 of
    // "1234567" fits exactly, giving "1299967" with caret 2+3=5. "3.4.5x" filters to "3.4.5" and
    // lands at 1, giving "13.4.52" with caret 6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        answers.beeps.clear();
        answers.boxes.clear();
        answers.boxAnswers.assign(c.boxAnswers.begin(), c.boxAnswers.end());
        Clip(c.clip, records);
        edit.setText(c.before);
        edit.SetSel(c.selStart, c.selEnd);
        edit.OnChar('\x16', 1, 0);  // Ctrl+V reaches the paste
        EXPECT_EQ(edit.text(), c.after);
        EXPECT_EQ(answers.beeps.size(), c.beeps);
        ASSERT_EQ(answers.boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(answers.boxes[0].text, mfc::LoadString(IDS_PASTE_TOO_LONG));
            EXPECT_EQ(answers.boxes[0].buttons, ui::Buttons::YesNo);
        }
        int s = 0, e = 0;
        edit.GetSel(s, e);
        // A non-negative caret marks a case that pasted: the caret sits after the inserted text
        // and the undo buffer is empty.
        if (c.caret >= 0) {
            EXPECT_EQ(s, c.caret);
            EXPECT_EQ(e, c.caret);
            EXPECT_FALSE(edit.CanUndo());
        } else {
            EXPECT_EQ(s, c.selStart);
            EXPECT_EQ(e, c.selEnd);
        }
        // The clipboard keeps its text and every other format.
        EXPECT_EQ(Formats(), (std::vector<unsigned>{clipboard::CF_TEXT, records}));
        EXPECT_EQ(clipboard::TextForTesting(), c.clip);
    }
    // The message must load, or the text comparisons above could pass against an empty string.
    EXPECT_FALSE(mfc::LoadString(IDS_PASTE_TOO_LONG).empty());
}

TEST_F(AmountEdit, PastingWithoutTextOnlyRepaintsAndUndoIsEmptyAfterAPaste) {
    Separator pinned(",");
    edit.MaxLength = 10;
    // With nothing on the clipboard, the paste changes no text and invalidates exactly once.
    const int painted = edit.InvalidateCount();
    edit.OnPaste();
    EXPECT_EQ(edit.InvalidateCount(), painted + 1);
    Type("5");
    // Typing "5" fills the undo buffer, so the later CanUndo being false shows the paste emptied
    // it.
    EXPECT_TRUE(edit.CanUndo());
    Clip("0,25");
    edit.OnPaste();
    // The caret was at 1 after the "5", so pasting "0,25" gives "50,25" with the caret at 1+4=5.
    EXPECT_EQ(edit.text(), "50,25");
    EXPECT_EQ(Start(), 5);
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_FALSE(edit.Undo());
    EXPECT_TRUE(answers.beeps.empty());
}

// A leading blank gives an empty run, and with an empty separator a "." stops the run. A newline
// also ends it, so only the first line's digits count.
TEST(PasteFilter, LeadingRunOfDigitsAndTheSeparator) {
    struct Case {
        const char* text;
        const char* sep;
        const char* want;
    } cases[] = {{"12.50 EUR", ".", "12.50"},
                 {" 12", ".", ""},
                 {"1,5", ".", "1"},
                 {"1,5", ",", "1,5"},
                 {"1.5", "", "1"},
                 {"\xB7"
                  "5",
                  "\xB7",
                  "\xB7"
                  "5"},
                 {"", ".", ""},
                 {"12\n34", ".", "12"}};
    for (const Case& c : cases) EXPECT_EQ(PasteFilter(c.text, c.sep), c.want) << c.text;
}

}  // namespace
}  // namespace orvo::expense::amount_edit_test
