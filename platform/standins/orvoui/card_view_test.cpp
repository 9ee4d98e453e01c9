// The UI library's card view and its painting helpers.
#include "platform/standins/orvoui/card_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/orvoui/draw.h"
#include "platform/standins/orvoui/password.h"
#include "platform/standins/pwcheck/pwcheck.h"

namespace orvo::orvoui {
namespace {

// A module's view: card i reads "card i", odd cards private and masked.
class View : public COrvoUICardView {
public:
    using COrvoUICardView::COrvoUICardView;
    // Every notification the view sends to the module, in order, as text.
    std::vector<std::string> events;
    // The indices of the cards the view asked the module to draw.
    std::vector<int> drawn;

protected:
    // Even cards read "card N". Odd cards are private and masked and get no text, so they can be
    // found neither by text nor in the dump's quotes.
    void GetCardText(int index, CardInfo& info) override {
        info.isPrivate = index % 2 == 1;
        info.masked = info.isPrivate;
        if (!info.masked) info.text = "card " + std::to_string(index);
    }
    void OnDrawCardContent(COrvoDC&, int index, const graphics::Rect&) override { drawn.push_back(index); }
    void OnCardSelectionChanged() override { events.push_back("selection"); }
    void OnCardDblClick(int index) override { events.push_back("dblclick " + std::to_string(index)); }
    void OnCardEnter(int index) override { events.push_back("enter " + std::to_string(index)); }
    void OnCardContextMenu(int x, int y) override {
        events.push_back("menu " + std::to_string(x) + "," + std::to_string(y));
    }
};

// Seven cards carrying data 100 to 106, in a window 310 pixels wide and 200 high.
class CardView : public ::testing::Test {
protected:
    void SetUp() override {
        form.create();
        form.showForm();
        // With the 6-pixel margin and 97-pixel pitch the tests expect, three cards need 6 + 3 × 97
        // = 297 pixels, which fits in 310; a fourth would need 394.
        view.setBounds(0, 0, 310, 200);  // three 91-pixel cards a row
        for (int i = 0; i < 7; ++i) ASSERT_TRUE(view.InsertCard(i, 100 + i, false));
    }
    // Walks the selection until the position comes back as 0, collecting card indices in order.
    std::vector<int> Selected() const {
        std::vector<int> out;
        for (int pos = view.GetFirstSelectedCardPosition(); pos;) out.push_back(view.GetNextSelectedCardIndex(pos));
        return out;
    }
    ui::Form form{"F"};
    View view{&form, 2000, "Cards"};
};

TEST_F(CardView, CardsLieInRowsAndTheSelectionWalksInOrder) {
    EXPECT_EQ(3, view.CardsPerRow());
    // Card 4 is row 4 / 3 = 1 and column 4 % 3 = 1, so both its left and top are 6 + 1 × 97.
    const graphics::Rect r4 = view.CardRect(4);  // second row, second column
    EXPECT_EQ(6 + 97, r4.left);
    EXPECT_EQ(6 + 97, r4.top);
    EXPECT_EQ(91, r4.width());
    EXPECT_EQ(106, view.GetCardData(6));
    // Index 9 lies past the seven cards, so the insertion is refused.
    EXPECT_FALSE(view.InsertCard(9, 0, false));
    // Code selects silently.
    view.SelectCard(5, true, false);
    view.SelectCard(1, true, false);
    EXPECT_EQ((std::vector<int>{1, 5}), Selected());
    EXPECT_TRUE(view.events.empty());
    view.SelectAllCards(true, false);
    EXPECT_EQ(7, view.GetSelectedCount());
    ASSERT_TRUE(view.DeleteCard(0, false));
    // Deleting card 0 moves the later cards down one index.
    EXPECT_EQ(101, view.GetCardData(0));
    view.DeleteAllCards(false);
    EXPECT_EQ(0, view.GetFirstSelectedCardPosition());
}

TEST_F(CardView, APersonSelectsWithCtrlAndShiftAndActivates) {
    struct Step {
        int card;
        bool ctrl, shift;
        std::vector<int> selected;
    } steps[] = {
        {2, false, false, {2}}, {4, true, false, {2, 4}}, {2, true, false, {4}}, {6, false, true, {2, 3, 4, 5, 6}},
        {0, false, false, {0}},
    };
    for (const Step& s : steps) {
        ui::MouseInfo m;
        m.item = s.card;
        m.shift.ctrl = s.ctrl;
        m.shift.shift = s.shift;
        ASSERT_TRUE(view.mouseDown(m));
        EXPECT_EQ(s.selected, Selected()) << s.card;
    }
    // Each of the five clicks notifies exactly once.
    EXPECT_EQ(5u, view.events.size());
    // The arrows move the focus card a row or a card at a time.
    view.keyDown(ui::VK_DOWN);
    EXPECT_EQ((std::vector<int>{3}), Selected());
    view.keyDown(ui::VK_RIGHT);
    EXPECT_EQ((std::vector<int>{4}), Selected());
    view.events.clear();
    view.dblClick();
    view.keyDown(ui::VK_RETURN);
    ui::MouseInfo right;
    right.button = ui::MouseButton::Right;
    right.x = 12, right.y = 30;
    view.mouseDown(right);
    // Double click and Enter act on the focus card. The context menu gets the click's client
    // coordinates unchanged.
    EXPECT_EQ((std::vector<std::string>{"dblclick 4", "enter 4", "menu 12,30"}), view.events);
    // The driver's rows: "#N", a text, "+" adds; a masked card has no text.
    EXPECT_EQ(ui::Drive::Done, view.selectRow(ui::RowRef::Parse("card 2")));
    // "+" adds card 6 to the selection that "card 2" left.
    EXPECT_EQ(ui::Drive::Done, view.selectRow(ui::RowRef::Parse("+#6")));
    EXPECT_EQ((std::vector<int>{2, 6}), Selected());
    // Card 1 is masked and has no text to match, and card 7 does not exist.
    EXPECT_EQ(ui::Drive::Refused, view.selectRow(ui::RowRef::Parse("card 1")));
    EXPECT_EQ(ui::Drive::Refused, view.selectRow(ui::RowRef::Parse("#7")));
}

TEST_F(CardView, MaskedCardsArePaintedAsTheMaskAndDumpedWithoutTexts) {
    graphics::Bitmap bitmap(310, 200);
    graphics::Canvas canvas(bitmap);
    canvas.FillRect({0, 0, 310, 200}, graphics::kWhite);
    view.PaintTo(canvas);
    // Only the unmasked cards that show (two rows) are drawn by the module.
    EXPECT_EQ((std::vector<int>{0, 2, 4}), view.drawn);
    const graphics::Rect r1 = view.CardRect(1);
    int grey = 0;
    // A 2-pixel inset leaves out the card's border, so any non-white pixel counted here comes from
    // the mask.
    for (int y = r1.top + 2; y < r1.bottom - 2; ++y)
        for (int x = r1.left + 2; x < r1.right - 2; ++x) grey += !(canvas.Pixel(x, y) == graphics::kWhite);
    EXPECT_GT(grey, 0) << "the mask's pattern";
    view.SelectCard(2, true, false);
    const std::string dump = ui::DumpText(form);
    // A masked card's dump line carries no quoted text.
    EXPECT_NE(std::string::npos, dump.find("card 1 private masked\n")) << dump;
    EXPECT_NE(std::string::npos, dump.find("card 2 \"card 2\" selected\n")) << dump;
}

TEST(OrvoPaint, TheHelpersRecordWhatTheyDrawInTheirColours) {
    COrvoDC dc;
    const UiFont font = GetUiFont();
    FillUiColourRect(dc, {0, 0, 10, 10}, kColorDialog);
    DrawUiText(dc, "Label", {0, 0, 50, 13}, kColorDialog, font);
    DrawMaskedRow(dc, {0, 0, 40, 13}, {1, 2, 3}, true);
    DrawFocusFrame(dc, {0, 0, 0, 5});  // empty: nothing
    DrawPreviewCaption(dc, {0, 0, 152, 19}, "Title", "Personal", font);
    const auto& ops = dc.ops();
    // Five calls give six records. The masked row with focus adds a frame, the empty focus frame
    // adds nothing, and the caption gives two texts.
    ASSERT_EQ(6u, ops.size());
    EXPECT_EQ(OUIGetColor(kColorDialog), OpColour(ops[0]));
    EXPECT_EQ(graphics::kBlack, OpColour(ops[1]));
    EXPECT_EQ(DrawOp::Kind::Masked, ops[2].kind);
    EXPECT_EQ((graphics::Color{1, 2, 3}), OpColour(ops[2]));
    EXPECT_EQ(DrawOp::Kind::Frame, ops[3].kind);  // the masked row's focus
    EXPECT_EQ("Title", ops[4].text);
    EXPECT_EQ("Personal", ops[5].text);
    // The category text is right-aligned, ending 4 pixels inside the caption's right edge.
    EXPECT_EQ(152 - 4, ops[5].rect.right);  // right-aligned 4 in
    EXPECT_GT(UiTextWidth(font, "Personal"), UiTextWidth(font, "P"));
    EXPECT_EQ(0, UiTextWidth(font, ""));
}

TEST(OrvoPassword, VerifyUserPasswordGoesThroughTheVerifier) {
    pwcheck::ClearCallLogForTesting();
    EXPECT_TRUE(VerifyUserPassword("sesame", "sesame"));
    // The comparison is case-sensitive, and two empty strings do not verify.
    EXPECT_FALSE(VerifyUserPassword("sesame", "Sesame"));  // the caller lower-cases
    EXPECT_FALSE(VerifyUserPassword("", ""));
    // Each of the three calls reaches the verifier once.
    EXPECT_EQ(3u, pwcheck::CallLogForTesting().size());
}

}  // namespace
}  // namespace orvo::orvoui
