/*
 * Implements the card view, a control that lays cards out in a grid of rows. Each card holds its
 * data and a selected flag; the row width comes from the control width and the card size, and
 * topRow_ marks the first row shown. focus_ and anchor_ are card indices, -1 for none, and the
 * insert and delete calls keep them in step. Clicks, keys and scripted row choices all go through
 * PersonSelects, which applies the Ctrl and Shift rules, scrolls and calls OnCardSelectionChanged.
 * Painting and the dump ask the GetCardText hook for each card's texts, and the content band,
 * double click, Enter and context menu go to their own hooks.
 */
#include "platform/standins/orvoui/card_view.h"

#include <algorithm>

#include "platform/desktop/ui/dump.h"

namespace orvo::orvoui {

namespace {
// The gap sits left of and above the first column and row, and between cards.
constexpr int kGap = 6;        // between cards and around them
constexpr int kTextBand = 14;  // the main text's band at the card's top
constexpr int kFootBand = 14;  // the category's band at its foot
}  // namespace

COrvoUICardView::COrvoUICardView(ui::Control* parent, int id, const std::string& windowName)
    : Control(parent, windowName), id_(id) {}

COrvoUICardView::~COrvoUICardView() = default;

bool COrvoUICardView::InsertCard(int index, std::intptr_t data, bool redraw) {
    // An index equal to the count appends.
    if (index < 0 || index > GetCardCount()) return false;
    cards_.insert(cards_.begin() + index, Card{data, false});
    // A focus at or after the insertion point moves along with its card.
    if (focus_ >= index) ++focus_;
    Redraw(redraw);
    return true;
}

bool COrvoUICardView::DeleteCard(int index, bool redraw) {
    if (index < 0 || index >= GetCardCount()) return false;
    cards_.erase(cards_.begin() + index);
    // Deleting the focused card clears the focus; a later focus moves back by one. The anchor is
    // reset only when it falls past the end.
    if (focus_ == index)
        focus_ = -1;
    else if (focus_ > index)
        --focus_;
    if (anchor_ >= GetCardCount()) anchor_ = -1;
    Redraw(redraw);
    return true;
}

void COrvoUICardView::DeleteAllCards(bool redraw) {
    cards_.clear();
    focus_ = anchor_ = -1;
    topRow_ = 0;
    Redraw(redraw);
}

std::intptr_t COrvoUICardView::GetCardData(int index) const {
    // Out of range gives 0.
    return index >= 0 && index < GetCardCount() ? cards_[static_cast<std::size_t>(index)].data : 0;
}

bool COrvoUICardView::SelectCard(int index, bool select, bool redraw) {
    if (index < 0 || index >= GetCardCount()) return false;
    cards_[static_cast<std::size_t>(index)].selected = select;
    // Selecting moves both focus and anchor to the card; deselecting leaves them.
    if (select) focus_ = anchor_ = index;
    Redraw(redraw);
    return true;
}

void COrvoUICardView::SelectAllCards(bool select, bool redraw) {
    for (Card& c : cards_) c.selected = select;
    Redraw(redraw);
}

bool COrvoUICardView::SelectAndScrollCard(int index, bool select) {
    if (index < 0 || index >= GetCardCount()) return false;
    // When selecting, all others are cleared first, so this card ends up the only one selected.
    if (select) SelectAllCards(false, false);
    SelectCard(index, select, true);
    ScrollInto(index);
    return true;
}

bool COrvoUICardView::IsCardSelected(int index) const {
    return index >= 0 && index < GetCardCount() && cards_[static_cast<std::size_t>(index)].selected;
}

int COrvoUICardView::GetSelectedCount() const {
    return static_cast<int>(std::count_if(cards_.begin(), cards_.end(), [](const Card& c) { return c.selected; }));
}

// Positions are one-based, with 0 meaning none. A walk starts with position =
// GetFirstSelectedCardPosition() and calls GetNextSelectedCardIndex(position) while position is
// not 0. With cards 1 and 3 selected the first position is 2; the first call returns 1 and sets 4,
// and the second returns 3 and sets 0.
int COrvoUICardView::GetFirstSelectedCardPosition() const {
    for (int i = 0; i < GetCardCount(); ++i)
        if (cards_[static_cast<std::size_t>(i)].selected) return i + 1;
    return 0;
}

int COrvoUICardView::GetNextSelectedCardIndex(int& position) const {
    if (position <= 0 || position > GetCardCount()) {
        position = 0;
        return -1;
    }
    const int index = position - 1;
    position = 0;
    for (int i = index + 1; i < GetCardCount(); ++i)
        if (cards_[static_cast<std::size_t>(i)].selected) {
            position = i + 1;
            break;
        }
    return index;
}

void COrvoUICardView::SetCardSize(int width, int height, bool redraw) {
    // Sizes are at least 1, so the divisor in CardsPerRow stays positive.
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    Redraw(redraw);
}

void COrvoUICardView::GetCardSize(int& width, int& height) const {
    width = width_;
    height = height_;
}

// At least one card per row. A width of 200 with 90-wide cards gives (200 - 6) / 96 = 2.
int COrvoUICardView::CardsPerRow() const { return std::max(1, (width() - kGap) / (width_ + kGap)); }

graphics::Rect COrvoUICardView::CardRect(int index) const {
    const int perRow = CardsPerRow();
    // Rows count from topRow_, so cards in rows scrolled above have negative tops.
    const int row = index / perRow - topRow_, column = index % perRow;
    const int left = kGap + column * (width_ + kGap), top = kGap + row * (height_ + kGap);
    return {left, top, left + width_, top + height_};
}

void COrvoUICardView::Update(int index) {
    if (index >= 0 && index < GetCardCount()) ++repaints_;
}

// A linear hit test over every card's rectangle, in the same coordinates as painting.
int COrvoUICardView::CardAt(int x, int y) const {
    for (int i = 0; i < GetCardCount(); ++i) {
        const graphics::Rect r = CardRect(i);
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
    }
    return -1;
}

void COrvoUICardView::ScrollInto(int index) {
    const int row = index / CardsPerRow();
    const int rowsShown = std::max(1, (height() - kGap) / (height_ + kGap));
    // The scroll moves as little as needed. A row above becomes the top row; a row below becomes
    // the last row shown. With 3 rows shown and topRow_ 0, row 5 sets topRow_ to 3.
    if (row < topRow_)
        topRow_ = row;
    else if (row >= topRow_ + rowsShown)
        topRow_ = row - rowsShown + 1;
}

void COrvoUICardView::PersonSelects(int index, ui::ShiftState s) {
    if (index < 0 || index >= GetCardCount()) return;
    // Ctrl toggles only this card and moves both focus and anchor to it.
    if (s.ctrl) {
        Card& c = cards_[static_cast<std::size_t>(index)];
        c.selected = !c.selected;
        focus_ = anchor_ = index;
    } else if (s.shift && anchor_ >= 0) {
        const int from = std::min(anchor_, index), to = std::max(anchor_, index);
        for (int i = 0; i < GetCardCount(); ++i) cards_[static_cast<std::size_t>(i)].selected = i >= from && i <= to;
        focus_ = index;
    } else {
        SelectAllCards(false, false);
        cards_[static_cast<std::size_t>(index)].selected = true;
        focus_ = anchor_ = index;
    }
    ScrollInto(index);
    ++repaints_;
    OnCardSelectionChanged();
}

bool COrvoUICardView::click() {
    if (!showing() || !effectivelyEnabled()) return false;
    setFocus();
    if (onClick) onClick();
    return true;
}

bool COrvoUICardView::dblClick() {
    if (!showing() || !effectivelyEnabled()) return false;
    setFocus();
    // A double click acts on the focused card, not on the card under the pointer.
    if (focus_ >= 0) OnCardDblClick(focus_);
    return true;
}

bool COrvoUICardView::mouseDown(const ui::MouseInfo& m) {
    if (!showing() || !effectivelyEnabled()) return false;
    setFocus();
    // An item index given with the mouse event wins over the hit test.
    int index = m.item >= 0 ? m.item : CardAt(m.x, m.y);
    if (m.button == ui::MouseButton::Right) {
        // The right button opens the context menu and leaves the selection as it is.
        OnCardContextMenu(m.x, m.y);
        return true;
    }
    if (index >= 0) PersonSelects(index, m.shift);
    return true;
}

ui::Drive COrvoUICardView::selectRow(const ui::RowRef& row) {
    if (!showing() || !effectivelyEnabled()) return ui::Drive::Refused;
    int index = row.index;
    // Without an index, the first unmasked card whose main text equals the row's text is chosen.
    if (index < 0)
        for (int i = 0; i < GetCardCount() && index < 0; ++i) {
            CardInfo info;
            GetCardText(i, info);
            if (!info.masked && info.text == row.text) index = i;
        }
    if (index < 0 || index >= GetCardCount()) return ui::Drive::Refused;
    setFocus();
    ui::ShiftState s;
    s.ctrl = row.add;
    // Adding a card that is already selected keeps it selected instead of toggling it off.
    if (row.add && IsCardSelected(index)) return ui::Drive::Done;  // adding a selected card keeps it
    PersonSelects(index, s);
    return ui::Drive::Done;
}

bool COrvoUICardView::PreTranslateMessage(std::uint16_t key) {
    // Only these five keys are taken, and only while the view has focus; the rest go on.
    if (!focused()) return false;
    switch (key) {
        case ui::VK_RETURN:
        case ui::VK_LEFT:
        case ui::VK_RIGHT:
        case ui::VK_UP:
        // The keys act without Ctrl or Shift.
        case ui::VK_DOWN: keyDefault(key, {}); return true;
        default: return false;
    }
}

void COrvoUICardView::keyDefault(std::uint16_t key, ui::ShiftState s) {
    if (cards_.empty()) return;
    if (key == ui::VK_RETURN) {
        if (focus_ >= 0) OnCardEnter(focus_);
        return;
    }
    const int perRow = CardsPerRow(), last = GetCardCount() - 1;
    // With no focus, moves start from card 0. Left and Right stop at the ends; Up and Down stay
    // put when no card lies a row away. With 3 per row and the last index 7, Down from 6 would
    // reach 9, so the focus stays at 6.
    int to = focus_ < 0 ? 0 : focus_;
    switch (key) {
        case ui::VK_LEFT: to = std::max(0, to - 1); break;
        case ui::VK_RIGHT: to = std::min(last, to + 1); break;
        case ui::VK_UP: to = to >= perRow ? to - perRow : to; break;
        case ui::VK_DOWN: to = to + perRow <= last ? to + perRow : to; break;
        default: return;
    }
    PersonSelects(to, s);
}

void COrvoUICardView::PaintTo(graphics::Canvas& canvas) {
    COrvoDC dc(canvas);
    const UiFont font = GetUiFont();
    for (int i = 0; i < GetCardCount(); ++i) {
        const graphics::Rect r = CardRect(i);
        // Cards wholly above or below the control are not painted.
        if (r.bottom <= 0 || r.top >= height()) continue;
        CardInfo info;
        GetCardText(i, info);
        const bool selected = IsCardSelected(i);
        canvas.FillRect(r, graphics::kWhite);
        // A masked card gets only the mask, with no text and no content hook.
        if (info.masked) {
            PaintMask(canvas, r, OUIGetColor(kColorGrayText));
        } else {
            // The main text takes the top 14-pixel band, the category the bottom 14, and
            // OnDrawCardContent the band between them.
            DrawColourText(dc, info.text, {r.left + 2, r.top + 1, r.right - 2, r.top + kTextBand}, graphics::kBlack,
                           font);
            OnDrawCardContent(dc, i, {r.left, r.top + kTextBand, r.right, r.bottom - kFootBand});
            DrawColourText(dc, info.categoryText, {r.left + 2, r.bottom - kFootBand + 1, r.right - 2, r.bottom},
                           OUIGetColor(kColorGrayText), font);
        }
        // The frame: the highlight colour, twice as thick, around a selected card.
        const graphics::Color frame = selected ? OUIGetColor(kColorHighlight) : OUIGetColor(kColorGrayText);
        // Each pass draws one outline, one pixel further in, so a selected card gets two.
        for (int t = 0; t < (selected ? 2 : 1); ++t) {
            canvas.penColor = frame;
            canvas.MoveTo(r.left + t, r.top + t);
            canvas.LineTo(r.right - 1 - t, r.top + t);
            canvas.LineTo(r.right - 1 - t, r.bottom - 1 - t);
            canvas.LineTo(r.left + t, r.bottom - 1 - t);
            canvas.LineTo(r.left + t, r.top + t);
        }
    }
}

std::string COrvoUICardView::dumpState() const {
    return "cards=" + std::to_string(GetCardCount()) + " size=" + std::to_string(width_) + "x" +
           std::to_string(height_);
}

void COrvoUICardView::dump(ui::DumpWriter& w) const {
    if (!visible()) return;
    Control::dump(w);
    w.indent();
    // GetCardText is a non-const hook, so the const dump casts the view to call it.
    auto* self = const_cast<COrvoUICardView*>(this);  // the module's text hook is not const
    for (int i = 0; i < GetCardCount(); ++i) {
        CardInfo info;
        self->GetCardText(i, info);
        std::string line = "card " + std::to_string(i);
        // A masked card's texts stay out of the dump, but its private, masked and selected marks
        // are still written.
        if (!info.masked) {
            line += " " + ui::Quote(info.text);
            if (!info.text2.empty()) line += " " + ui::Quote(info.text2);
            if (!info.categoryText.empty()) line += " category=" + ui::Quote(info.categoryText);
        }
        if (info.isPrivate) line += " private";
        if (info.masked) line += " masked";
        if (IsCardSelected(i)) line += " selected";
        w.line(line);
    }
    w.outdent();
}

}  // namespace orvo::orvoui
