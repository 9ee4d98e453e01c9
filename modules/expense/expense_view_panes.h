// The expense view's layout: where its controls lie for its size, the list
// and card panes with the splitter between them (dragged with the mouse;
// the card keeps its width when the view is resized), the card pane shown
// or hidden (Show Details, 1095) and the texts the view draws itself (the
// labels and the total). The card's width comes from the suite's profile,
// section "Expense". Owned by its view; interface thread only.
#pragma once

#include "platform/base/graphics/canvas.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvoui/draw.h"

namespace orvo::expense {

class CExpenseView;

class ExpensePanes {
public:
    explicit ExpensePanes(CExpenseView& view) : view_(view) {}

    // Registers Show Details on the view.
    void RouteCommands(mfc::CCmdTarget& target);
    // From the view's first update on, the panes are laid out and drawn.
    void Start() { started_ = true; }
    // On the view's first set-up: the card's width from the profile, the
    // panes laid out for the view's size.
    void SetUp();
    // After the card exists: shown or hidden as the profile says.
    void ShowCardAsSaved();
    void OnSize(int cx, int cy);
    void Layout();
    void MeasureCategoryLabel();
    // Shows the card pane when hidden, hides it when shown; the card and
    // the total are refreshed.
    void ToggleCardPane();
    int CardPaneShown() const { return cardShown_; }
    int CardWidth() const { return cardWidth_; }
    int SplitterPos() const { return splitterPos_; }

    // The splitter's 6 pixels at the list's right edge, as tall as the list.
    graphics::Rect SplitterRect() const;
    // The mouse over the view: the cursor resource shown at (x, y), 0 for
    // the view's own; a press, a move and a release drive the splitter.
    int CursorAt(int x, int y) const;
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    // What the view draws itself: the labels and the total.
    void OnDraw(orvoui::COrvoDC& dc) const;

private:
    CExpenseView& view_;
    bool started_ = false;
    int cardShown_ = 1, cardWidth_ = 240, splitterPos_ = 0, sortComboWidth_ = 0;
    graphics::Rect categoryLabel_{};
    // The splitter's drag: pressed, where, how far.
    bool dragging_ = false;
    int dragStartX_ = 0, dragOffset_ = 0;
};

}  // namespace orvo::expense
