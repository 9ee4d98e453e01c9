// The expense view's layout, splitter and own drawing.
#include "modules/expense/expense_view_panes.h"

#include <algorithm>
#include <string>

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/standins/orvoui/fonts.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::expense {

namespace {

// The same profile section holds the card width and whether the card is shown.
constexpr const char* kProfileSection = "Expense";
constexpr int kDefaultCardWidth = 240;
constexpr int kSplitterWidth = 6;
constexpr int kMinPaneWidth = 80;
constexpr int kTabHeight = 30;

// Turns a control's left, top, width and height into edges: left 16 and width 522 give right 538.
graphics::Rect RectOf(const ui::Control& c) { return {c.left(), c.top(), c.left() + c.width(), c.top() + c.height()}; }

}  // namespace

void ExpensePanes::RouteCommands(mfc::CCmdTarget& target) {
    target.OnCommand(IDC_SHOW_DETAILS, [this] { ToggleCardPane(); });
}

void ExpensePanes::SetUp() {
    // The saved card width, 240 without one; OnSize lays out first, then sortComboWidth_ takes the
    // sort box's current width.
    cardWidth_ = orvoui::OUIGetProfileInt(kProfileSection, "Card Width", kDefaultCardWidth);
    OnSize(view_.window().width(), view_.window().height());
    sortComboWidth_ = view_.SortCombo().width();
}

void ExpensePanes::ShowCardAsSaved() {
    // The toggle ends as the profile says.
    cardShown_ = orvoui::OUIGetProfileInt(kProfileSection, "ShowCardPane", 1) ? 0 : 1;
    ToggleCardPane();
}

void ExpensePanes::OnSize(int cx, int cy) {
    if (cx <= 0 || cy <= 0) return;
    // The card keeps its width; the list takes the change.
    splitterPos_ = (cx - 8) - cardWidth_ - 14;
    if (splitterPos_ - 16 < kMinPaneWidth) splitterPos_ = 96;
    if (sortComboWidth_ == 0) sortComboWidth_ = view_.SortCombo().width();
    Layout();
}

void ExpensePanes::Layout() {
    if (!started_) return;
    const int cx = view_.window().width(), cy = view_.window().height();
    if (cx <= 0 || cy <= 0) return;
    orvocore::CCategoryCombo& categoryCombo = view_.CategoryCombo();
    mfc::CComboBox& sortCombo = view_.SortCombo();
    mfc::CButton &details = view_.DetailsButton(), &newButton = view_.NewButton(), &edit = view_.EditButton(),
                 &total = view_.TotalButton();
    const int comboH = categoryCombo.height(), newH = newButton.height();
    // The tab strip takes the bottom 30 pixels over the full width.
    if (orvoui::COrvoUITabCtrl* tabs = view_.TabStrip()) tabs->setBounds(0, cy - kTabHeight, cx, kTabHeight);
    const int catX = categoryLabel_.right;
    categoryCombo.setBounds(catX, 16, categoryCombo.width(), comboH);
    const int sortX = catX + categoryCombo.width() + 70;
    // The sort box keeps its measured width but never runs closer than 16 pixels to the right
    // edge, and never goes below 0.
    const int sortW = std::max(std::min(sortComboWidth_, cx - 16 - sortX), 0);
    sortCombo.setBounds(sortX, 16, sortW, sortCombo.height());
    const int detailsX = cx - 16 - details.width();
    details.setBounds(detailsX, 16, details.width(), details.height());
    // The Show Details button is hidden when it would overlap the sort box.
    details.setVisible(detailsX > sortX + sortW);
    const int top = comboH + 24;
    const int height = std::max(cy - kTabHeight - comboH - newH - 40, 20);
    // With the card shown the list ends at the splitter; the card begins 6 pixels further on,
    // after the splitter band.
    const int listW = cardShown_ ? splitterPos_ - 16 : cx - 32;
    view_.List().setBounds(16, top, listW, height);
    const int below = top + height + 8;
    newButton.setBounds(16, below, newButton.width(), newH);
    edit.setBounds(newButton.width() + 24, below, edit.width(), edit.height());
    if (ui::Control* card = view_.Card().window()) card->setBounds(splitterPos_ + 6, top, cardWidth_, height);
    total.setBounds(edit.left() + edit.width() + 24, below, total.width(), total.height());
}

graphics::Rect ExpensePanes::SplitterRect() const {
    const graphics::Rect list = RectOf(view_.List());
    return {list.right, list.top, list.right + kSplitterWidth, list.bottom};
}

int ExpensePanes::CursorAt(int x, int y) const {
    const graphics::Rect r = SplitterRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? IDC_SPLITTER_CURSOR : 0;
}

void ExpensePanes::OnLButtonDown(int x, int y) {
    // A drag starts only while the card is shown and the press lands in the splitter band.
    if (!cardShown_ || CursorAt(x, y) == 0) return;
    dragging_ = true;
    dragStartX_ = x;
    dragOffset_ = 0;
}

void ExpensePanes::OnMouseMove(int x, int) {
    if (!dragging_) return;
    const int offset = x - dragStartX_;
    // Neither pane may become narrower than 80.
    if (splitterPos_ + offset - 16 < kMinPaneWidth || cardWidth_ - offset < kMinPaneWidth) return;
    // An offset that breaks the limit is ignored, so the last accepted one stays; nothing moves
    // until the button is released.
    dragOffset_ = offset;
}

void ExpensePanes::OnLButtonUp(int, int) {
    if (!dragging_) return;
    dragging_ = false;
    if (dragOffset_ == 0) return;
    // The offset moves the splitter and shrinks the card by the same amount: 538 and 240 dragged
    // by -100 become 438 and 340. The new width is saved and the layout redone.
    splitterPos_ += dragOffset_;
    cardWidth_ -= dragOffset_;
    dragOffset_ = 0;
    (void)orvoui::OUIWriteProfileInt(kProfileSection, "Card Width", cardWidth_);
    Layout();
    view_.window().realign();
}

void ExpensePanes::MeasureCategoryLabel() {
    const std::string label = mfc::LoadString(IDS_CATEGORY_LABEL) + ":";
    const int width = orvoui::OUITextWidth(orvoui::OUIGetLabelFont(), label);
    // The label rectangle's right edge is where Layout places the category box.
    categoryLabel_ = {16, 16, width + 21, view_.SortCombo().height() + 16};
}

void ExpensePanes::OnDraw(orvoui::COrvoDC& dc) const {
    if (!started_) return;
    const orvoui::COrvoFont label = orvoui::OUIGetLabelFont(), standard = orvoui::OUIGetStandardFont();
    auto text = [&dc](const std::string& s, graphics::Rect r) {
        orvoui::DrawOp op;
        op.text = s;
        op.rect = r;
        dc.Record(op);
    };
    const std::string sortBy = mfc::LoadString(IDS_SORT_BY);
    // Sort by is drawn to the left of the sort box, shifted by its text width plus 5.
    const int sortShift = orvoui::OUITextWidth(label, sortBy) + 5;
    graphics::Rect sort = RectOf(view_.SortCombo());
    text(sortBy, {sort.left - sortShift, sort.top, sort.right - sortShift, sort.bottom});
    text(mfc::LoadString(IDS_CATEGORY_LABEL) + ":", categoryLabel_);
    const std::string totalLabel = mfc::LoadString(IDS_TOTAL_LABEL);
    const graphics::Rect button = RectOf(view_.TotalButton());
    const int labelW = orvoui::OUITextWidth(label, totalLabel), labelH = orvoui::OUITextHeight(label, totalLabel);
    // The total label and the total text are centred vertically on the total button; the text
    // starts 5 after the label and ends 10 short of the window's right edge.
    const int top = button.top + (button.height() - labelH) / 2;
    text(totalLabel, {button.right + 10, top, button.right + 10 + labelW, top + labelH});
    const int totalH = orvoui::OUITextHeight(standard, view_.Rates().m_totalText);
    const int totalTop = button.top + (button.height() - totalH) / 2;
    text(view_.Rates().m_totalText,
         {button.right + 10 + labelW + 5, totalTop, view_.window().width() - 10, totalTop + totalH});
}

void ExpensePanes::ToggleCardPane() {
    cardShown_ = cardShown_ ? 0 : 1;
    if (ui::Control* card = view_.Card().window()) card->setVisible(cardShown_ != 0);
    view_.DetailsButton().SetWindowText(mfc::LoadString(cardShown_ ? IDS_HIDE_DETAILS : IDS_SHOW_DETAILS));
    // Layout runs only with a sized window; the card is refreshed in any case.
    if (view_.window().width() > 0 && view_.window().height() > 0) Layout();
    view_.UpdateCardPane(1);
}

}  // namespace orvo::expense
