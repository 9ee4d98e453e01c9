// The UI library's card view (stand-in): a window that shows records as a
// grid of cards, in rows as wide as the window allows, scrolled by whole
// rows. Each card carries a data word of the module; the module gives each
// card's texts (GetCardText) and draws its content (OnDrawCardContent); the
// view lays the cards out, selects them and paints them, a masked card as
// the library's mask (the module is not asked to draw it).
//
// A person's actions: a click selects one card, with Ctrl it toggles a card
// and with Shift it selects the run from the anchor; the arrows move the
// selection; a double click and Enter activate; the right button asks for a
// context menu. Selections made by code notify nothing; a person's do
// (OnCardSelectionChanged).
//
// The dump prints one line per card: its texts, then "private", "masked",
// "selected". Interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/graphics/canvas.h"
#include "platform/desktop/ui/control.h"
#include "platform/standins/orvoui/draw.h"

namespace orvo::orvoui {

// What the view asks of the module for one card.
struct CardInfo {
    std::string text;          // the main text (number and title)
    std::string text2;         // a second text
    std::string categoryText;  // shown at the card's foot
    int value2 = 0;
    bool isPrivate = false;
    bool masked = false;
};

class COrvoUICardView : public ui::Control {
public:
    // The view window `id` named `windowName` in `parent`.
    COrvoUICardView(ui::Control* parent, int id, const std::string& windowName);
    ~COrvoUICardView() override;
    const char* kind() const override { return "CardView"; }
    int GetDlgCtrlID() const { return id_; }

    // ---- cards (a redraw counts a repaint)
    bool InsertCard(int index, std::intptr_t data, bool redraw);
    bool DeleteCard(int index, bool redraw);
    void DeleteAllCards(bool redraw);
    int GetCardCount() const { return static_cast<int>(cards_.size()); }
    std::intptr_t GetCardData(int index) const;

    // ---- selection (from code: no notification)
    bool SelectCard(int index, bool select, bool redraw);
    void SelectAllCards(bool select, bool redraw);
    // Selects the card (alone when `select`) and scrolls it into view.
    bool SelectAndScrollCard(int index, bool select);
    bool IsCardSelected(int index) const;
    int GetSelectedCount() const;
    // Walks the selection: the first position (0 none), then each call gives
    // the next selected card's index and moves the position (0 after the
    // last).
    int GetFirstSelectedCardPosition() const;
    int GetNextSelectedCardIndex(int& position) const;
    int GetFocusCard() const { return focus_; }

    // ---- size and layout
    void SetCardSize(int width, int height, bool redraw);
    void GetCardSize(int& width, int& height) const;
    // The card's rectangle in the view's client area (after scrolling).
    graphics::Rect CardRect(int index) const;
    int CardsPerRow() const;
    int TopRow() const { return topRow_; }
    // A repaint of one card.
    void Update(int index);
    // Messages the view takes before the dialog's own handling; true when
    // it took the key (Enter and the arrows while it has the focus).
    bool PreTranslateMessage(std::uint16_t key);

    // Paints the view onto `canvas` at its client origin (the snapshot).
    void PaintTo(graphics::Canvas& canvas);
    int RepaintCount() const { return repaints_; }

    // ---- what a person does
    bool click() override;
    bool dblClick() override;
    bool mouseDown(const ui::MouseInfo& m) override;
    ui::Drive selectRow(const ui::RowRef& row) override;
    bool selectsManyRows() const override { return true; }
    std::string dumpState() const override;
    void dump(ui::DumpWriter& w) const override;

protected:
    // ---- the module's part
    virtual void GetCardText(int index, CardInfo& info) { (void)index, (void)info; }
    virtual void OnDrawCardContent(COrvoDC& dc, int index, const graphics::Rect& rect) {
        (void)dc, (void)index, (void)rect;
    }
    virtual void OnCardSelectionChanged() {}
    virtual void OnCardDblClick(int index) { (void)index; }
    virtual void OnCardEnter(int index) { (void)index; }
    // `x`, `y` in the view's client area.
    virtual void OnCardContextMenu(int x, int y) { (void)x, (void)y; }
    void keyDefault(std::uint16_t key, ui::ShiftState s) override;

private:
    struct Card {
        std::intptr_t data = 0;
        bool selected = false;
    };
    // A person's click on card `index`.
    void PersonSelects(int index, ui::ShiftState s);
    int CardAt(int x, int y) const;
    void ScrollInto(int index);
    void Redraw(bool redraw) {
        if (redraw) ++repaints_;
    }

    int id_;
    std::vector<Card> cards_;
    int width_ = 91, height_ = 91;
    int topRow_ = 0;
    int focus_ = -1, anchor_ = -1;
    int repaints_ = 0;
};

}  // namespace orvo::orvoui
