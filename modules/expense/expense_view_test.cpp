// The expense view over a real expense table, with the module's language
// library and the desktop host's main window: layout and splitter, the
// view state kept with the file, categories and their dialog, sort, tabs,
// private modes, command states and status text, the host's find and
// go-to, and the view's own find dialog.
#include "modules/expense/expense_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_test_support.h"
#include "modules/expense/expense_view_test_support.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/print_dialog.h"
#include "platform/desktop/printer/pdf_test_support.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/orvoui/fonts.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Category ids as the combo reports them: kAll is what GetSelID gives for All, and 1 and 2 are the
// two categories the fixture's records are filed under.
constexpr int kAll = 16, kNewYork = 1, kParis = 2;

// The fields Add writes for one record. Each test overrides only the fields it cares about, with
// designated initializers.
struct ViewFields {
    const char* date = "2024-03-04";
    int type = 5;  // Dinner
    const char* amount = "1";
    const char* vendor = "";
    int category = kParis;
    bool isPrivate = false;
    const char* city = "";
    const char* attendees = "";
    const char* note = "";
    int currency = 23;
    int payment = 7;
};

// The state of one command, as the host's menu asks it.
class ViewCmdUI : public mfc::CCmdUI {
public:
    // -1 means never set, so a test can tell a state the view never touched from a disabled or
    // unchecked one.
    int enabled = -1, checked = -1;
    std::string text;
    void Enable(bool on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
    void SetText(const std::string& t) override { text = t; }
};

// Turns a control's left, top, width and height into a rectangle with right and bottom edges.
graphics::Rect ViewRect(const ui::Control& c) {
    return {c.left(), c.top(), c.left() + c.width(), c.top() + c.height()};
}

class ExpenseView : public testutil::ViewFixture<ViewFields, ui::ScriptedAnswerer> {
protected:
    ExpenseView() : ViewFixture("view", "ViewForm") {}
    std::vector<int> Selected() const { return view_->List().GetSelectedRows(); }
    // Asks for a command's state as the host's menu does. The test fails when the view does not
    // handle the id, and the recorded state is returned.
    ViewCmdUI Update(int id) {
        ViewCmdUI ui;
        ui.m_nID = static_cast<unsigned>(id);
        EXPECT_TRUE(view_->OnCmdMsg(ui.m_nID, mfc::CN_UPDATE_COMMAND_UI, &ui, nullptr)) << id;
        return ui;
    }
    // Selects a combo row by its text, as a user would; the test fails unless the drive completes.
    void Pick(ui::Control& combo, const std::string& entry) {
        ASSERT_EQ(combo.selectRow(ui::RowRef::ByText(entry)), ui::Drive::Done) << entry;
    }
};

// ---- layout and splitter ---------------------------------------------------------------------------

TEST_F(ExpenseView, LayoutFollowsTheTableAtEverySize) {
    // The category combo starts at the width of the "Category:" label plus 21.
    const int label = orvoui::OUITextWidth(orvoui::OUIGetLabelFont(), "Category:") + 21;
    // The sort combo starts 70 pixels right of the 105-pixel category combo.
    const int sortX = label + 105 + 70;
    struct Case {
        int cx, cy;
        bool cardShown;
        int listWidth, height, cardX;
        bool details;
    } cases[] = {
        // The card keeps its 240 pixels; the list takes the rest.
        {640, 480, true, 640 - 8 - 240 - 14 - 16, 480 - 30 - 21 - 23 - 40, 640 - 8 - 240 - 14 + 6, true},
        // Too narrow for Show Details right of the sort combo.
        {sortX + 75 + 16 + 90, 300, true, sortX + 75 + 16 + 90 - 8 - 254 - 16, 300 - 114, 0, false},
        // The list would be under 80: the splitter moves to 96; the height
        // never goes under 20.
        {300, 100, true, 80, 20, 102, false},
        // Card hidden: the list spans the view less 32.
        {640, 480, false, 640 - 32, 480 - 114, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
        // Each case opens a new view after writing ShowCardPane, since the profile is read only at
        // the view's first set-up.
        view_.reset();
        (void)orvoui::OUIWriteProfileInt("Expense", "ShowCardPane", c.cardShown ? 1 : 0);
        CExpenseView& v = Open(c.cx, c.cy);
        // The list and the card start 45 pixels down, below the combo row.
        const int top = 21 + 24;
        EXPECT_EQ(v.List().bounds(), (ui::Bounds{16, top, c.listWidth, c.height}));
        EXPECT_EQ(v.TabStrip()->bounds(), (ui::Bounds{0, c.cy - 30, c.cx, 30}));
        EXPECT_EQ(v.CategoryCombo().bounds(), (ui::Bounds{label, 16, 105, 21}));
        EXPECT_EQ(v.SortCombo().left(), sortX);
        EXPECT_EQ(v.DetailsButton().visible(), c.details);
        // The details button is placed 16 from the right edge and 90 wide even when it is hidden.
        EXPECT_EQ(v.DetailsButton().left(), c.cx - 16 - 90);
        // The buttons sit 8 below the list: New at 16, Edit at 16+105+8 = 129, and Total 24 pixels
        // after Edit.
        const int below = top + c.height + 8;
        EXPECT_EQ(v.NewButton().bounds(), (ui::Bounds{16, below, 105, 23}));
        EXPECT_EQ(v.EditButton().bounds(), (ui::Bounds{129, below, 105, 23}));
        EXPECT_EQ(v.TotalButton().bounds(), (ui::Bounds{129 + 105 + 24, below, 30, 23}));
        ui::Control* card = v.Card().window();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->visible(), c.cardShown);
        if (c.cardShown) {
            // A cardX of 0 means the card's bounds are not checked for that case.
            if (c.cardX) {
                EXPECT_EQ(card->bounds(), (ui::Bounds{c.cardX, top, 240, c.height}));
            }
            EXPECT_EQ(v.DetailsButton().GetWindowText(), "Hide Det&ails");
        } else {
            EXPECT_EQ(v.DetailsButton().GetWindowText(), "Sh&ow Details");
        }
    }
    // The sort combo is cut to the room there is.
    view_.reset();
    // A view only 40 pixels wider than the sort combo's left edge.
    CExpenseView& v = Open(sortX + 40, 300);
    EXPECT_EQ(v.SortCombo().width(), 24);
}

TEST_F(ExpenseView, TheSplitterDragsWithinItsLimitsAndKeepsTheCardWidth) {
    CExpenseView& v = Open();
    // At 640x480 the splitter is the 6 pixels from 378, spanning the list's height from 45 to 411.
    const graphics::Rect s = v.Panes().SplitterRect();
    EXPECT_EQ(s.left, 378);
    EXPECT_EQ(s.width(), 6);
    EXPECT_EQ(s.top, 45);
    EXPECT_EQ(s.bottom, 45 + 366);
    // The cursor changes only inside the splitter: x 377 is left of it and y 44 is above it.
    EXPECT_EQ(v.Panes().CursorAt(380, 100), IDC_SPLITTER_CURSOR);
    EXPECT_EQ(v.Panes().CursorAt(377, 100), 0);
    EXPECT_EQ(v.Panes().CursorAt(380, 44), 0);
    // Left until the list would be under 80: refused, the last good place
    // stays.
    v.Panes().OnLButtonDown(380, 100);
    v.Panes().OnMouseMove(280, 100);
    v.Panes().OnMouseMove(380 - 300, 100);
    v.Panes().OnLButtonUp(380 - 300, 100);
    EXPECT_EQ(v.Panes().SplitterPos(), 278);
    EXPECT_EQ(v.Panes().CardWidth(), 340);
    EXPECT_EQ(v.List().width(), 262);
    EXPECT_EQ(v.Card().window()->bounds(), (ui::Bounds{284, 45, 340, 366}));
    EXPECT_EQ(orvoui::OUIGetProfileInt("Expense", "Card Width", 0), 340);
    // Right until the card would be under 80: refused.
    v.Panes().OnLButtonDown(280, 100);
    v.Panes().OnMouseMove(280 + 261, 100);
    v.Panes().OnLButtonUp(280 + 261, 100);
    EXPECT_EQ(v.Panes().CardWidth(), 340);
    // A press outside the splitter, or with the card hidden, drags nothing.
    v.Panes().OnLButtonDown(200, 100);
    v.Panes().OnMouseMove(250, 100);
    v.Panes().OnLButtonUp(250, 100);
    EXPECT_EQ(v.Panes().SplitterPos(), 278);
    // With the card hidden, the list takes the view less 32 and the splitter drags nothing.
    v.Panes().ToggleCardPane();
    EXPECT_EQ(v.List().width(), 640 - 32);
    v.Panes().OnLButtonDown(v.Panes().SplitterRect().left + 1, 100);
    v.Panes().OnMouseMove(v.Panes().SplitterRect().left - 50, 100);
    v.Panes().OnLButtonUp(v.Panes().SplitterRect().left - 50, 100);
    EXPECT_EQ(v.Panes().CardWidth(), 340);
    // Narrowing the view keeps the card's width.
    v.Panes().ToggleCardPane();
    // At 600 wide the card keeps 340, and the list shrinks to 600-8-340-14-16 = 222.
    v.MoveWindow(0, 0, 600, 480);
    EXPECT_EQ(v.Card().window()->width(), 340);
    EXPECT_EQ(v.List().width(), 600 - 8 - 340 - 14 - 16);
}

TEST_F(ExpenseView, TheProfileIsReadAtTheFirstUpdateAndWrittenAtTheEnd) {
    // A card width leaving no room is taken as the splitter allows; a tab
    // out of range is the first.
    (void)orvoui::OUIWriteProfileInt("Expense", "Card Width", 600);
    (void)orvoui::OUIWriteProfileInt("Expense", "Tab", 7);
    // The call log is cleared so that only Open's calls are seen.
    orvocore::ClearCallLogForTesting();
    CExpenseView& v = Open();
    // The view's texts in the plain face, the list in the standard font.
    const std::vector<std::string> calls = orvocore::CallLogForTesting();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("UsePlainTypeface ", 0) == 0; }));
    ASSERT_TRUE(v.List().GetFont());
    EXPECT_EQ(v.List().GetFont()->points, orvoui::OUIGetStandardFont().points);
    EXPECT_EQ(v.List().GetFont()->bold, orvoui::OUIGetStandardFont().bold);
    EXPECT_EQ(v.Panes().CardWidth(), 600);
    EXPECT_EQ(v.Panes().SplitterPos(), 96);
    EXPECT_EQ(v.List().width(), 80);
    EXPECT_EQ(v.CurrentTab(), 0);
    EXPECT_EQ(v.List().GetViewMode(), orvoui::kReport);
    // The list waits for the view state.
    view_ = std::make_unique<CExpenseView>(&form_, &document_);
    view_->ShowWindow(true);
    view_->MoveWindow(0, 0, 640, 480);
    view_->OnInitialUpdate();
    EXPECT_FALSE(view_->List().visible());
    app_.processMessages();
    EXPECT_TRUE(view_->List().visible());
    ASSERT_TRUE(view_->TabStrip()->selectTab(2));
    view_->Panes().ToggleCardPane();
    // Destroying the view writes the tab, the card's shown flag and the stored card width of 600
    // (not the width the splitter allowed), along with the three total-currency keys.
    view_.reset();
    EXPECT_EQ(orvoui::OUIGetProfileInt("Expense", "Tab", -1), 2);
    EXPECT_EQ(orvoui::OUIGetProfileInt("Expense", "ShowCardPane", -1), 0);
    EXPECT_EQ(orvoui::OUIGetProfileInt("Expense", "Card Width", -1), 600);
    for (const char* key : {"TotalCurrencyType", "TotalCurrencyAll", "ShowConversion"})
        EXPECT_NE(orvoui::OUIGetProfileString("Expense", key, "none"), "none") << key;
}

// ---- view state ----------------------------------------------------------------------------------------

TEST_F(ExpenseView, TheViewStateGoesWithTheFileAndComesBack) {
    for (const char* vendor : {"a", "b", "c", "d"}) Add({.vendor = vendor});
    Add({.vendor = "ny", .category = kNewYork});
    Table().SetDefaultCategory(kParis);
    // One character per row, where "1" selects: "0101" selects rows 1 and 3.
    Table().SetDefaultSelection("0101", "3");
    Table().SetListBy(1);
    // A convert value becomes the report currency and switches converting on.
    Table().SetConvert(42);
    CExpenseView& v = Open();
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kParis);
    EXPECT_EQ(v.List().GetCategoryFilter(), kParis);
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    EXPECT_EQ(v.SortCombo().GetCurSel(), 1);
    EXPECT_EQ(v.List().GetSortMode(), CExpenseListCtrl::kByType);
    EXPECT_EQ(v.List().GetTopIndex(), 0);  // the top row is kept, not applied
    EXPECT_EQ(v.List().IconSpacingX(), 75);
    EXPECT_EQ(v.Printing().PrintOptions().reportCurrency, 42);
    EXPECT_EQ(v.Printing().PrintOptions().convertCurrencies, 1);
    // Saved: one character per row, the top row, the sort, the currency.
    v.List().DeselectAll();
    v.List().SetItemSelected(0, true);
    v.List().SetItemSelected(2, true);
    v.Printing().PrintOptions().reportCurrency = 7;
    Table().SetShowCurrency(0);
    document_.UpdateAllViews(HINT_STORE_DISPLAY_STATE);
    std::string selection, top;
    Table().GetDefaultSelection(selection, top);
    EXPECT_EQ(selection, "1010");
    EXPECT_EQ(top, "0");
    EXPECT_EQ(Table().GetDefaultCategory(), kParis);
    EXPECT_EQ(Table().GetListBy(), 1);
    EXPECT_EQ(Table().GetShowCurrency(), 1);
    EXPECT_EQ(Table().GetConvert(), 7);
    // Through the file: a new view over the table read back.
    const std::string saved = text::Utf8ToAnsi((dir_.path() / "Saved.dat").string());
    ASSERT_TRUE(document_.SaveTable(saved));
    view_.reset();
    ASSERT_TRUE(document_.OpenTable(saved));
    CExpenseView& back = Open();
    EXPECT_EQ(back.CategoryCombo().GetSelID(), kParis);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
    EXPECT_EQ(back.List().GetSortMode(), CExpenseListCtrl::kByType);
    EXPECT_EQ(back.Printing().PrintOptions().reportCurrency, 7);
    // A later update loads at once.
    struct Case {
        int category;
        const char* selection;
        int listBy;
        int wantCategory;
        std::vector<int> wantSelected;
        int wantSortCombo;
    } cases[] = {
        {kParis, "0101", 0, kParis, {1, 3}, 0},
        {9, "0101", 1, kAll, {0}, 1},            // unknown category: all, selection dropped
        {-1, "11111", 0, kAll, {0}, 0},          // none stored
        {kParis, "01", 0, kParis, {0}, 0},       // length differs: row 0
        {kParis, "1x1a", 0, kParis, {0, 2}, 0},  // only "1" selects
        {kParis, "0000", 2, kParis, {0}, 0},     // nothing selected: row 0; list-by 2 keeps the sort
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        Table().SetDefaultCategory(c.category);
        Table().SetDefaultSelection(c.selection, "0");
        Table().SetListBy(c.listBy);
        back.OnInitialUpdate();
        EXPECT_EQ(back.CategoryCombo().GetSelID(), c.wantCategory);
        EXPECT_EQ(back.List().GetCategoryFilter(), c.wantCategory);
        EXPECT_EQ(Selected(), c.wantSelected);
        EXPECT_EQ(back.SortCombo().GetCurSel(), c.wantSortCombo);
    }
    // The last case's list-by 2 keeps the previous case's date sort.
    EXPECT_EQ(back.List().GetSortMode(), CExpenseListCtrl::kByDate);
}

// ---- categories, sort, tabs --------------------------------------------------------------------------

TEST_F(ExpenseView, PickingACategoryOrASortRefillsTheList) {
    Add({.date = "2024-03-05", .type = 23, .vendor = "taxi"});
    Add({.date = "2024-03-04", .type = 5, .vendor = "dinner"});
    Add({.vendor = "ny", .category = kNewYork});
    CExpenseView& v = Open();
    EXPECT_EQ(v.CategoryCombo().items, (std::vector<std::string>{"All", "New York", "Paris", "Edit Categories..."}));
    Pick(v.CategoryCombo(), "Paris");
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"dinner", "taxi"}));
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    // The card's header names the chosen category.
    EXPECT_EQ(v.Card().window()->dumpState().find("header=\"Paris\"") != std::string::npos, true);
    Pick(v.SortCombo(), "Type");
    EXPECT_EQ(v.List().GetSortMode(), CExpenseListCtrl::kByType);
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"dinner", "taxi"}));
    EXPECT_TRUE(Execute(ID_SORT_BY_DATE));
    EXPECT_EQ(v.SortCombo().GetCurSel(), 0);
    EXPECT_EQ(Update(ID_SORT_BY_DATE).checked, 1);
    EXPECT_EQ(Update(ID_SORT_BY_TYPE).checked, 0);
    // A category renamed meanwhile shows its new name when the list opens;
    // closed without a choice, the combo shows the list's category again.
    Table().GetCategoryManager()->FindIndex(kNewYork)->SetName("Boston");
    // Opening the category list with the combo's id refreshes the combo's names first.
    ui::Message open;
    open.msg = WM_OPEN_CATEGORY_LIST;
    open.wParam = IDC_CATEGORY_COMBO;
    v.window().handleMessage(open);
    EXPECT_EQ(v.CategoryCombo().items[1], "Boston");
    // Selecting row 1 and then closing up without a choice puts the combo back on the list's
    // category.
    v.CategoryCombo().SetCurSel(1);
    v.Categories().OnCloseUp();
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kParis);
    // Another id than the combo's: nothing opens.
    open.wParam = IDC_SORT_COMBO;
    Table().GetCategoryManager()->FindIndex(kNewYork)->SetName("Austin");
    v.window().handleMessage(open);
    EXPECT_EQ(v.CategoryCombo().items[1], "Boston");
}

TEST_F(ExpenseView, TheCategoryDialogOkCancelAndNoChoice) {
    Add({.vendor = "p"});
    Add({.vendor = "ny", .category = kNewYork});
    CExpenseView& v = Open();
    Pick(v.CategoryCombo(), "Paris");
    std::string hostText;
    // Queues one answer for the next modal dialog. The answer checks that it is the category
    // dialog, records the host text label, performs the given action and returns the given result.
    // At the end, every queued answer must have been used.
    auto dialog = [&](std::function<void(ui::Form&)> act, ui::Result result) {
        answers_.modalAnswers.push_back([&hostText, act, result](ui::Form& f) {
            EXPECT_EQ(f.name(), "CategoryDialog");
            EXPECT_EQ(f.caption, "Expense");
            hostText = static_cast<ui::Label*>(f.findComponent("HostText"))->caption;
            act(f);
            return result;
        });
    };
    auto list = [](ui::Form& f) { return static_cast<ui::ListBox*>(f.findComponent("Categories")); };
    // Cancel: the combo and list stay on Paris.
    dialog([](ui::Form&) {}, ui::Result::Cancel);
    Pick(v.CategoryCombo(), "Edit Categories...");
    EXPECT_EQ(hostText, "Orvo User");
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kParis);
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"p"}));
    // OK with New York chosen.
    dialog([&](ui::Form& f) { list(f)->setItemIndex(0); }, ui::Result::Ok);
    Pick(v.CategoryCombo(), "Edit Categories...");
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kNewYork);
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"ny"}));
    // OK with nothing chosen and nothing edited: the old filter.
    dialog([&](ui::Form& f) { list(f)->setItemIndex(-1); }, ui::Result::Ok);
    EXPECT_TRUE(Execute(ID_EDIT_CATEGORIES));
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kNewYork);
    // Nothing chosen after an edit: all categories.
    dialog(
        [&](ui::Form& f) {
            static_cast<ui::Edit*>(f.findComponent("Name"))->setText("Rome");
            static_cast<ui::Button*>(f.findComponent("Add"))->click();
            list(f)->setItemIndex(-1);
        },
        ui::Result::Ok);
    Pick(v.CategoryCombo(), "Edit Categories...");
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kAll);
    EXPECT_EQ(v.CategoryCombo().items,
              (std::vector<std::string>{"All", "New York", "Paris", "Rome", "Edit Categories..."}));
    EXPECT_EQ(Vendors().size(), 2u);
    // Deleting New York unfiles its record and shows it among all.
    dialog(
        [&](ui::Form& f) {
            list(f)->setItemIndex(0);
            static_cast<ui::Button*>(f.findComponent("Delete"))->click();
        },
        ui::Result::Ok);
    EXPECT_TRUE(Execute(ID_EDIT_CATEGORIES));
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kAll);
    EXPECT_EQ(Table().GetCategoryManager()->FindIndex(kNewYork), nullptr);
    // A host that gives no text: the dialog shows none.
    mfc::AfxGetModuleState()->mainWnd = nullptr;
    dialog([](ui::Form&) {}, ui::Result::Cancel);
    EXPECT_TRUE(Execute(ID_EDIT_CATEGORIES));
    EXPECT_EQ(hostText, "");
    mfc::AfxGetModuleState()->mainWnd = &frame_;
    // Reads record 1, the New York one, straight from the table: deleting its category set the
    // category id to 0.
    rectables::CExpenseIterator it(Table());
    CExpenseRecord r(Table(), 1);
    ASSERT_EQ(it.GetAt(r, 1), rectables::kOk);
    EXPECT_EQ(r.GetCategoryId(), 0);
    EXPECT_TRUE(answers_.modalAnswers.empty());
}

TEST_F(ExpenseView, TabsSetTheDisplayModeAndSaveTheHeadingsLeavingTheReport) {
    Add({.vendor = "a"});
    CExpenseView& v = Open();
    EXPECT_EQ(v.CurrentTab(), 0);
    EXPECT_EQ(v.TabStrip()->tabs, (std::vector<std::string>{"&List", "La&rge Icons", "Small I&cons"}));
    EXPECT_EQ(v.TabStrip()->GetTabIcon(2), IDI_TAB_SMALL);
    // A column width of 123 is set while in report mode, so that the saved headings can be
    // recognized.
    ASSERT_TRUE(v.List().SetColumnWidth(orvoui::kReport == 1 ? v.List().GetColumnOrderArray().front() : 0, 123));
    (void)orvoui::OUIWriteProfileString("Expense", "Heading", "");
    // Leaving the report for large icons saves the headings, which include the 123.
    ASSERT_TRUE(v.TabStrip()->selectTab(1));
    EXPECT_EQ(v.List().GetViewMode(), orvoui::kLargeIcons);
    EXPECT_NE(orvoui::OUIGetProfileString("Expense", "Heading").find(" 123 "), std::string::npos);
    (void)orvoui::OUIWriteProfileString("Expense", "Heading", "");
    struct Case {
        int command, tab, mode;
    } cases[] = {{ID_VIEW_SMALL, 2, orvoui::kSmallIcons},
                 {ID_VIEW_LIST, 0, orvoui::kReport},
                 {ID_VIEW_LARGE, 1, orvoui::kLargeIcons}};
    // The cases go from large icons to small icons, then to the list, then from the list to large
    // icons. Only the last step leaves the report.
    for (const Case& c : cases) {
        EXPECT_TRUE(Execute(c.command));
        EXPECT_EQ(v.CurrentTab(), c.tab);
        EXPECT_EQ(v.List().GetViewMode(), c.mode);
    }
    // Only leaving the report saved the headings.
    EXPECT_NE(orvoui::OUIGetProfileString("Expense", "Heading"), "");
    (void)orvoui::OUIWriteProfileString("Expense", "Heading", "");
    // Going from large icons to small icons does not leave the report, so nothing is saved.
    EXPECT_TRUE(Execute(ID_VIEW_SMALL));
    EXPECT_EQ(orvoui::OUIGetProfileString("Expense", "Heading"), "");
}

// ---- private modes, commands, status ---------------------------------------------------------------

TEST_F(ExpenseView, PrivateModesHideMaskOrShow) {
    Add({.vendor = "open"});
    Add({.vendor = "secret", .isPrivate = true});
    CExpenseView& v = Open();
    struct Case {
        int mode, noRefresh;
        std::vector<std::string> rows;
        int hide, mask;
    } cases[] = {
        {0, 0, {"open"}, 1, 0},
        {2, 0, {"open", "secret"}, 0, 1},
        {1, 0, {"open", "secret"}, 0, 0},
        {0, 1, {"open", "secret"}, 1, 0},  // no refresh: the list stays
    };
    for (const Case& c : cases) {
        v.ApplyPrivateDisplay(c.mode, c.noRefresh);
        EXPECT_EQ(Vendors(), c.rows) << c.mode;
        EXPECT_EQ(v.List().GetHidePrivate(), c.hide);
        EXPECT_EQ(v.MaskPrivate(), c.mask);
        // Masking on the list is checked only when the list was refreshed.
        if (!c.noRefresh) {
            EXPECT_EQ(v.List().IsMasking(), c.mask == 1);
        }
    }
    ui::Message m;
    m.msg = WM_PRIVATE_DISPLAY;
    // The host's message with wParam 2 acts like mode 2.
    m.wParam = 2;
    v.window().handleMessage(m);
    EXPECT_TRUE(v.List().IsMasking());
    EXPECT_EQ(Vendors().size(), 2u);
}

TEST_F(ExpenseView, EveryCommandStateAndTheStatusText) {
    Add({.vendor = "a"});
    Add({.vendor = "b"});
    Add({.vendor = "c"});
    std::vector<std::pair<long, std::string>> status;
    CExpenseView& v = Open();
    v.setHostStatusText = [&](long pane, const std::string& text) { status.emplace_back(pane, text); };
    EXPECT_EQ(Update(ID_STATUS_COUNT).enabled, 1);
    ASSERT_EQ(status.size(), 1u);
    // Pane 1 shows the focused row's 1-based position over the row count.
    EXPECT_EQ(status.back(), (std::pair<long, std::string>{1, "1 of 3"}));
    // The focused row counts, not the selected one.
    v.List().focusedItem = v.List().item(2);
    (void)Update(ID_STATUS_COUNT);
    EXPECT_EQ(status.back().second, "3 of 3");
    struct Case {
        int id, enabled;
    } withRow[] = {{ID_EDIT_EXPENSE, 1},    {ID_SEND_TO_FIRST, 1}, {ID_SEND_TO_LAST, 1}, {ID_IMPORT, 1},
                   {ID_EDIT_CATEGORIES, 1}, {ID_EXPORT, 1},        {ID_SELECT_ALL, 1},   {ID_EDIT_UNDO, 0}};
    for (const Case& c : withRow) EXPECT_EQ(Update(c.id).enabled, c.enabled) << c.id;
    EXPECT_EQ(Update(ID_EDIT_UNDO).text, "&Undo\tCtrl+Z");
    // Deletes the one selected row without asking.
    EXPECT_TRUE(Execute(ID_DELETE_QUIETLY));
    EXPECT_EQ(v.List().GetItemCount(), 2);
    v.List().SelectAllItems(true);
    // Deleting everything. The posted work has to run before the count and the undo text change.
    v.List().DeleteSelected(0, 1);
    app_.processMessages();
    EXPECT_EQ(v.List().GetItemCount(), 0);
    EXPECT_EQ(Update(ID_EDIT_UNDO).text, "&Undo Delete\tCtrl+Z");
    EXPECT_EQ(Update(ID_EDIT_UNDO).enabled, 1);
    (void)Update(ID_STATUS_COUNT);
    // With an empty list, the status text is empty.
    EXPECT_EQ(status.back().second, "");
    // With no rows, only Import and Edit Categories stay enabled.
    struct Case none[] = {{ID_EDIT_EXPENSE, 0},    {ID_SEND_TO_FIRST, 0}, {ID_IMPORT, 1},
                          {ID_EDIT_CATEGORIES, 1}, {ID_SELECT_ALL, 0},    {ID_EXPORT, 0}};
    for (const Case& c : none) EXPECT_EQ(Update(c.id).enabled, c.enabled) << c.id;
    EXPECT_FALSE(v.EditButton().IsWindowEnabled());
    // Export: a hidden private record is nothing to export; a shown one is.
    Add({.vendor = "p", .isPrivate = true});
    v.ApplyPrivateDisplay(0, 0);
    EXPECT_EQ(Update(ID_EXPORT).enabled, 0);
    v.ApplyPrivateDisplay(1, 0);
    EXPECT_EQ(Update(ID_EXPORT).enabled, 1);
    EXPECT_TRUE(v.EditButton().IsWindowEnabled());
    // Import and export reach the document (their file dialogs cancelled).
    for (int id : {ID_IMPORT, ID_EXPORT}) EXPECT_TRUE(Execute(id)) << id;
    ui::Message help;
    help.msg = WM_HELPHITTEST;
    // The view resets the help hit-test result to 0.
    help.result = 9;
    v.window().handleMessage(help);
    EXPECT_EQ(help.result, 0);
}

TEST_F(ExpenseView, MessagesOfTheHostAndTheDrawnTexts) {
    Add({.amount = "12.5", .vendor = "a"});
    CExpenseView& v = Open();
    // The message's lParam carries a C string path; a null lParam leaves the path unchanged.
    std::string path = "C:\\Data\\Other.dat";
    ui::Message m;
    m.msg = WM_SET_DATA_PATH;
    m.lParam = reinterpret_cast<std::intptr_t>(path.c_str());
    v.window().handleMessage(m);
    EXPECT_EQ(document_.GetDataPath(), path);
    m.lParam = 0;
    v.window().handleMessage(m);
    EXPECT_EQ(document_.GetDataPath(), path);
    Add({.vendor = "b"});
    // A refill reloads the table, so the record added after Open appears.
    m.msg = WM_REFILL_LIST;
    v.window().handleMessage(m);
    EXPECT_EQ(Vendors().size(), 2u);
    orvoui::COrvoDC dc;
    v.Panes().OnDraw(dc);
    ASSERT_EQ(dc.ops().size(), 4u);
    const auto& ops = dc.ops();
    EXPECT_EQ(ops[0].text, "Sort By:");
    // The "Sort By:" text's right edge is the sort combo's left plus 75, less the text's width and
    // 5.
    EXPECT_EQ(ops[0].rect.right,
              v.SortCombo().left() + 75 - orvoui::OUITextWidth(orvoui::OUIGetLabelFont(), "Sort By:") - 5);
    EXPECT_EQ(ops[1].text, "Category:");
    EXPECT_EQ(ops[1].rect.left, 16);
    EXPECT_EQ(ops[2].text, "Total:");
    EXPECT_EQ(ops[2].rect.left, ViewRect(v.TotalButton()).right + 10);
    // The total of 12.5 and the second record's default 1 is 13.50.
    EXPECT_EQ(ops[3].text, "$ 13.50");
    EXPECT_EQ(ops[3].rect.left, ops[2].rect.right + 5);
    EXPECT_EQ(ops[3].rect.right, 640 - 10);
    v.OnSysColorChange();
    EXPECT_EQ(v.TotalButton().dumpState().find("bitmap=18328") != std::string::npos, true);
}

// ---- find and go-to -----------------------------------------------------------------------------------

TEST_F(ExpenseView, MatchRecordLooksAtEveryTextInOrder) {
    CExpenseRecord r = Add({.date = "2024-03-10",
                            .type = 23,
                            .amount = "18.4",
                            .vendor = "Cab Co",
                            .category = kParis,
                            .city = "Lyon",
                            .attendees = "Ann Smith",
                            .note = "late flight",
                            .payment = 0});
    CExpenseView& v = Open();
    struct Case {
        const char* find;
        int matchCase, wholeWord, want;
    } cases[] = {
        {"3/10/2024", 0, 0, 1}, {"taxi", 0, 0, 1},  {"$18.40", 0, 0, 1}, {"express", 0, 0, 1},
        {"cab", 0, 0, 1},       {"lyon", 0, 0, 1},  {"smith", 0, 0, 1},  {"flight", 0, 0, 1},
        {"paris", 0, 0, 1},     {"PARIS", 1, 0, 0}, {"Par", 0, 1, 0},    {"rome", 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v.Finder().MatchRecord(r, c.find, c.matchCase, c.wholeWord), c.want) << c.find;
}

TEST_F(ExpenseView, TheHostsFindWalksTheTableOnceAndSkipsWhatIsNotShown) {
    Add({.vendor = "Deli one"});
    Add({.vendor = "Deli secret", .isPrivate = true});
    CExpenseRecord archived = Add({.vendor = "Deli gone"});
    archived.SetArchiveBit(1);
    Add({.vendor = "Cab"});
    Add({.date = nullptr, .type = 23, .amount = "4", .vendor = "Deli undated", .category = kNewYork});
    CExpenseView& v = Open();
    // Collects every hit as item, text and where, until the find reports no more.
    auto walk = [&] {
        std::vector<std::string> hits;
        orvocore::CGlobalFindInfo info;
        while (v.Finder().FindNextRecord(info, "deli", 0, 0))
            hits.push_back(std::to_string(info.item) + ":" + info.text + ":" + info.where);
        return hits;
    };
    // Table order is the order the list keeps the table in (by date: the
    // record without one first).
    const std::vector<std::string> shown = {"0: Taxi:$4.00", "1:3/4/2024 Dinner:$1.00", "2:3/4/2024 Dinner:$1.00"};
    EXPECT_EQ(walk(), shown);
    // A second walk without a reset finds nothing, because each match is reported once.
    EXPECT_TRUE(walk().empty());  // each match once
    v.Finder().ResetFind();
    EXPECT_EQ(walk(), shown);
    for (int mode : {0, 2}) {
        v.ApplyPrivateDisplay(mode, 0);
        v.Finder().ResetFind();
        EXPECT_EQ(walk(), (std::vector<std::string>{shown[0], shown[1]})) << mode;
    }
}

TEST_F(ExpenseView, GoToSwitchesTheCategoryOnlyWhenOneIsShown) {
    Add({.vendor = "paris"});
    Add({.vendor = "ny", .category = kNewYork});
    Add({.vendor = "secret", .category = kNewYork, .isPrivate = true});
    CExpenseView& v = Open();
    Pick(v.CategoryCombo(), "Paris");
    // Item 1 in table order is the New York record. Going to it switches the combo away from
    // Paris, selects the record and clears the item to -1.
    v.Finder().SetGotoItem(1);
    EXPECT_EQ(v.Finder().GotoRecord(), 1);
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kNewYork);
    EXPECT_EQ(Vendors()[static_cast<std::size_t>(Selected().at(0))], "ny");
    EXPECT_EQ(v.Finder().GotoItem(), -1);
    Pick(v.CategoryCombo(), "All");
    // With All shown, the category stays and row 0 is selected.
    v.Finder().SetGotoItem(0);
    EXPECT_EQ(v.Finder().GotoRecord(), 1);
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kAll);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    // A hidden private record is not found; an item beyond the table
    // neither; both clear the item.
    v.ApplyPrivateDisplay(0, 0);
    // Item 2 is the hidden private record and 40 is beyond the table. Both return 0 and clear the
    // item.
    for (int item : {2, 40}) {
        v.Finder().SetGotoItem(item);
        EXPECT_EQ(v.Finder().GotoRecord(), 0) << item;
        EXPECT_EQ(v.Finder().GotoItem(), -1);
    }
}

TEST_F(ExpenseView, TheOwnFindWalksTheCategoriesAndSaysWhenNothingIsLeft) {
    Add({.vendor = "ny cab", .category = kNewYork});
    Add({.vendor = "paris lunch"});
    Add({.vendor = "paris deli"});
    CExpenseView& v = Open();
    Pick(v.CategoryCombo(), "New York");
    // The host runs it only when the view answers its update.
    EXPECT_EQ(Update(ID_EDIT_FIND).enabled, 1);
    EXPECT_TRUE(Execute(ID_EDIT_FIND));
    orvocore::COrvoFindReplaceDlg* dialog = v.Finder().FindDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, "Expense Find");
    EXPECT_TRUE(dialog->visible());
    // Sets the find text and clicks Find Next. An unchanged box count means a match was found.
    auto findNext = [&](const std::string& text) {
        dialog->FindWhat.setText(text);
        EXPECT_TRUE(dialog->FindNextButton.click());
    };
    // From New York, where the find starts: Paris, with its first matching
    // row selected.
    findNext("deli");
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kParis);
    EXPECT_EQ(v.List().GetCategoryFilter(), kParis);
    EXPECT_EQ(Vendors()[static_cast<std::size_t>(Selected().at(0))], "paris deli");
    EXPECT_TRUE(answers_.boxes.empty());
    // Nothing after Paris, nor in New York: the suite's repeated-find text.
    findNext("deli");
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].text, "No more matches for 'deli'.");
    EXPECT_EQ(answers_.boxes[0].caption, "Expense Find");
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kParis);
    // A new text that matches nothing.
    findNext("rome");
    ASSERT_EQ(answers_.boxes.size(), 2u);
    EXPECT_EQ(answers_.boxes[1].text, "'rome' was not found.");
    // A match only in the category the find started in is found there,
    // once.
    Pick(v.CategoryCombo(), "New York");
    findNext("cab");
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kNewYork);
    EXPECT_EQ(answers_.boxes.size(), 2u);
    findNext("cab");
    ASSERT_EQ(answers_.boxes.size(), 3u);
    EXPECT_EQ(answers_.boxes[2].text, "No more matches for 'cab'.");
    // Closing forgets the text; opening again starts a new search.
    EXPECT_TRUE(dialog->close());
    EXPECT_EQ(v.Finder().FindDialog(), nullptr);
    EXPECT_TRUE(Execute(ID_EDIT_FIND));
    dialog = v.Finder().FindDialog();
    ASSERT_NE(dialog, nullptr);
    findNext("cab");
    ASSERT_EQ(answers_.boxes.size(), 3u);  // a new search: found again
    EXPECT_EQ(v.CategoryCombo().GetSelID(), kNewYork);
    // A second Find while it is open keeps the one dialog.
    EXPECT_TRUE(Execute(ID_EDIT_FIND));
    EXPECT_EQ(v.Finder().FindDialog(), dialog);
}

// ---- printing

// The print dialog as the answerer sees it.
mfc::CPrintDialogWnd& PrintDialog(ui::Form& f) { return dynamic_cast<mfc::CPrintDialogWnd&>(f); }
// Reads a radio button when the id is one, and otherwise a check box.
bool Checked(mfc::CDialog& d, int id) {
    if (auto* r = dynamic_cast<mfc::CRadioButton*>(d.GetDlgItem(id))) return r->GetCheck() != 0;
    return dynamic_cast<mfc::CCheckBox&>(*d.GetDlgItem(id)).GetCheck() != 0;
}
// A person's click on one of the report's radio buttons or check boxes.
void Click(mfc::CDialog& d, int id) {
    // Radios are checked within the range of the three report-mode ids. A box is toggled. Either
    // way BN_CLICKED is sent, so the hook handles it as a real click.
    if (dynamic_cast<mfc::CRadioButton*>(d.GetDlgItem(id))) {
        d.CheckRadioButton(18437, 18439, id);
    } else {
        auto& box = dynamic_cast<mfc::CCheckBox&>(*d.GetDlgItem(id));
        box.SetCheck(box.GetCheck() ? 0 : 1);
    }
    (void)d.SendCommand(id, mfc::BN_CLICKED);
}

TEST_F(ExpenseView, PrintDialogStartsWithTheSummaryAndNotesAndKeepsTheCurrencyChoice) {
    Add({.vendor = "a"});
    CExpenseView& v = Open();
    // The kept options say currency 7, no converting, details only and no notes. The dialog still
    // opens on summary with notes checked, and selects currency 7 through its item data.
    v.Printing().PrintOptions().reportCurrency = 7;
    v.Printing().PrintOptions().convertCurrencies = 0;
    v.Printing().PrintOptions().reportMode = 0;
    v.Printing().PrintOptions().printNotes = 0;
    answers_.modalAnswers.push_back([](ui::Form& f) {
        mfc::CPrintDialogWnd& d = PrintDialog(f);
        EXPECT_EQ(d.templateId(), 1538);
        for (int id : {mfc::kRangePages, mfc::kFromLabel, mfc::kFromEdit, mfc::kToLabel, mfc::kToEdit})
            EXPECT_FALSE(d.GetDlgItem(id)->window().visible()) << id;
        EXPECT_TRUE(Checked(d, 18436));
        EXPECT_FALSE(d.GetDlgItem(18436)->IsWindowEnabled());
        EXPECT_TRUE(Checked(d, 18437));
        EXPECT_FALSE(Checked(d, 18440));
        EXPECT_EQ(d.GetDlgItemText(mfc::kCopiesEdit), "1");
        EXPECT_TRUE(d.GetDlgItem(mfc::kCopiesLabel)->IsWindowEnabled());
        auto& list = dynamic_cast<mfc::CComboBox&>(*d.GetDlgItem(18441));
        std::string text;
        EXPECT_NE(list.GetLBText(list.GetCurSel(), text), mfc::CB_ERR);
        EXPECT_EQ(text, "F (France)");
        EXPECT_EQ(list.GetItemData(list.GetCurSel()), 7);
        EXPECT_EQ(list.GetDroppedWidth(), 150);
        EXPECT_EQ(list.FindStringExact(-1, "\x80 (EU)") >= 0, true);
        // Details only: no converting, notes free; both: all free.
        Click(d, 18438);
        EXPECT_FALSE(d.GetDlgItem(18440)->IsWindowEnabled());
        EXPECT_FALSE(d.GetDlgItem(18441)->IsWindowEnabled());
        EXPECT_TRUE(d.GetDlgItem(18436)->IsWindowEnabled());
        Click(d, 18439);
        EXPECT_TRUE(d.GetDlgItem(18440)->IsWindowEnabled());
        Click(d, 18440);  // convert on
        list.SetCurSel(list.FindStringExact(-1, "$ (United States)"));
        Click(d, 18436);            // notes off
        return ui::Result::Cancel;  // nothing is kept
    });
    // A Cancel returns false, and the kept currency and convert are unchanged.
    EXPECT_FALSE(v.Printing().PrintRecords());
    EXPECT_EQ(v.Printing().PrintOptions().reportCurrency, 7);
    EXPECT_EQ(v.Printing().PrintOptions().convertCurrencies, 0);
    answers_.modalAnswers.push_back([](ui::Form& f) {
        mfc::CPrintDialogWnd& d = PrintDialog(f);
        Click(d, 18440);
        auto& list = dynamic_cast<mfc::CComboBox&>(*d.GetDlgItem(18441));
        list.SetCurSel(list.FindStringExact(-1, "$ (United States)"));
        // Convert was checked, but details only disabled the box, so OK stores convert off. The
        // currency chosen in the combo is still taken, and notes are 1 from the dialog's start.
        Click(d, 18438);  // details: the convert box is off, so convert is off
        return ui::Result::Ok;
    });
    EXPECT_TRUE(v.Printing().PrintRecords());
    EXPECT_EQ(v.Printing().PrintOptions().reportMode, 0);
    EXPECT_EQ(v.Printing().PrintOptions().convertCurrencies, 0);
    EXPECT_EQ(v.Printing().PrintOptions().reportCurrency, 23);
    EXPECT_EQ(v.Printing().PrintOptions().printNotes, 1);
    // Again: summary and notes afresh, convert and currency as left.
    answers_.modalAnswers.push_back([](ui::Form& f) {
        mfc::CPrintDialogWnd& d = PrintDialog(f);
        EXPECT_TRUE(Checked(d, 18437));
        EXPECT_TRUE(Checked(d, 18436));
        auto& list = dynamic_cast<mfc::CComboBox&>(*d.GetDlgItem(18441));
        std::string text;
        (void)list.GetLBText(list.GetCurSel(), text);
        EXPECT_EQ(text, "$ (United States)");
        return ui::Result::Cancel;
    });
    EXPECT_FALSE(v.Printing().PrintRecords());
}

TEST_F(ExpenseView, PrintingBothGivesTheSummaryPagesThenEveryExpense) {
    Add({.date = "2024-03-04", .type = 15, .amount = "12.50", .vendor = "Deli"});
    Add({.date = "2024-03-05", .type = 23, .amount = "20", .vendor = "Cab Co", .note = "airport"});
    Add({.date = "2024-03-12", .type = 15, .amount = "0", .vendor = "Free lunch"});
    CExpenseView& v = Open();
    Pick(v.CategoryCombo(), "Paris");
    answers_.modalAnswers.push_back([](ui::Form& f) {
        Click(PrintDialog(f), 18439);
        return ui::Result::Ok;
    });
    ASSERT_TRUE(v.Printing().PrintRecords());
    EXPECT_EQ(v.Printing().PrintOptions().reportMode, 0) << "the detail pass followed";
    const std::string job = v.Printing().JobFile();
    // Two pages: the summary first ("Week Totals"), then the details ("Amount:"). The header names
    // the category.
    EXPECT_EQ(printer::testutil::PdfPageCount(job), 2);
    const std::string text = printer::testutil::PdfText(job);
    const auto summary = text.find("Week Totals"), details = text.find("Amount:");
    ASSERT_NE(summary, std::string::npos) << text;
    ASSERT_NE(details, std::string::npos) << text;
    EXPECT_LT(summary, details);
    EXPECT_NE(text.find("Expense List for Orvo User"), std::string::npos);
    EXPECT_NE(text.find("Paris Items"), std::string::npos);
    EXPECT_NE(text.find("Free lunch"), std::string::npos) << "a zero amount still prints in the details";
    EXPECT_NE(text.find("airport"), std::string::npos) << "notes are on";
    EXPECT_NE(text.find("Page 2"), std::string::npos);
    EXPECT_TRUE(v.Printing().Report().lines.empty()) << "freed at the end of printing";

    // A copy the report's scratch table refuses: the summary has no lines,
    // the details still print.
    rectables::FailNextCallForTesting(rectables::FaultOp::AppendBlankRecord, rectables::kErrBadRecord);
    answers_.modalAnswers.push_back([](ui::Form& f) {
        Click(PrintDialog(f), 18439);
        return ui::Result::Ok;
    });
    ASSERT_TRUE(v.Printing().PrintRecords());
    const std::string detailsOnly = printer::testutil::PdfText(v.Printing().JobFile());
    EXPECT_EQ(detailsOnly.find("Week Totals"), std::string::npos) << detailsOnly;
    EXPECT_EQ(detailsOnly.find("Totals"), std::string::npos) << detailsOnly;
    EXPECT_NE(detailsOnly.find("Cab Co"), std::string::npos) << detailsOnly;
    EXPECT_EQ(printer::testutil::PdfPageCount(v.Printing().JobFile()), 1);
    // The summary alone: nothing to print, no job and no box.
    const std::size_t jobs = files::FindAll(text::JoinPath(printer::JobFolder(), "job-*.pdf"), 0).size();
    // With the same fault and the dialog on its starting summary only, there is nothing to print.
    // PrintRecords still returns true, leaves no job file and shows no box.
    rectables::FailNextCallForTesting(rectables::FaultOp::AppendBlankRecord, rectables::kErrBadRecord);
    answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    EXPECT_TRUE(v.Printing().PrintRecords());
    EXPECT_EQ(v.Printing().JobFile(), "");
    EXPECT_EQ(files::FindAll(text::JoinPath(printer::JobFolder(), "job-*.pdf"), 0).size(), jobs);
    EXPECT_TRUE(answers_.boxes.empty());
}

TEST_F(ExpenseView, PrintingFailuresAndAnEmptySelectionLeaveNoJob) {
    Add({.vendor = "a"});
    CExpenseView& v = Open();
    const std::size_t before = files::FindAll(text::JoinPath(printer::JobFolder(), "job-*.pdf"), 0).size();
    // Selection with nothing selected: the information box, no printout.
    v.List().SetItemSelected(0, false);
    answers_.modalAnswers.push_back([](ui::Form& f) {
        PrintDialog(f).CheckRadioButton(mfc::kRangeAll, mfc::kRangePages, mfc::kRangeSelection);
        return ui::Result::Ok;
    });
    EXPECT_FALSE(v.Printing().PrintRecords());
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].text,
              "No expense items are selected. Select the items to print, or print the viewed category.");
    EXPECT_EQ(answers_.boxes[0].caption, "Print");
    EXPECT_EQ(answers_.boxes[0].icon, ui::Icon::Information);
    // A page the printer refuses ends the job: a box naming the printer.
    printer::FailNthEndPageForTesting(1);
    answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    EXPECT_FALSE(v.Printing().PrintRecords());
    printer::ResetFaultsForTesting();
    ASSERT_EQ(answers_.boxes.size(), 2u);
    EXPECT_EQ(answers_.boxes[1].text, "Printing failed on Orvo Printer.");
    EXPECT_EQ(files::FindAll(text::JoinPath(printer::JobFolder(), "job-*.pdf"), 0).size(), before);
    // The next job prints.
    answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    EXPECT_TRUE(v.Printing().PrintRecords());
    EXPECT_EQ(files::FindAll(text::JoinPath(printer::JobFolder(), "job-*.pdf"), 0).size(), before + 1);
}

// An expense taller than a page (a long attendee list) starts on a page of
// its own and goes on over the next pages, field by field, inside the page
// body; the expenses around it print as ever.
TEST_F(ExpenseView, AnExpenseTallerThanAPageGoesOnOverThePages) {
    printer::ScopedCallRecordingForTesting recording;
    std::string attendees;
    // 150 attendee lines, far more than one page holds.
    for (int i = 1; i <= 150; ++i) attendees += "guest " + std::to_string(i) + "\n";
    Add({.date = "2024-03-04", .vendor = "Before"});
    Add({.date = "2024-03-05", .vendor = "Banquet", .attendees = attendees.c_str(), .note = "speech"});
    Add({.date = "2024-03-06", .vendor = "After"});
    CExpenseView& v = Open();
    answers_.modalAnswers.push_back([](ui::Form& f) {
        Click(PrintDialog(f), 18438);  // details only, notes on
        return ui::Result::Ok;
    });
    ASSERT_TRUE(v.Printing().PrintRecords());
    EXPECT_GE(printer::testutil::PdfPageCount(v.Printing().JobFile()), 3);
    const std::string text = printer::testutil::PdfText(v.Printing().JobFile());
    std::size_t at = text.find("Before");
    ASSERT_NE(at, std::string::npos) << text;
    // Checks the order through the text: Before, Banquet, the label, every guest in turn, the note
    // and After.
    for (const std::string& next : {std::string("Banquet"), std::string("Attendees:")}) {
        at = text.find(next, at);
        ASSERT_NE(at, std::string::npos) << next << "\n" << text;
    }
    for (int i = 1; i <= 150; ++i) {
        const std::string line = "guest " + std::to_string(i) + "\n";
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << text;
    }
    for (const std::string& next : {std::string("Note:"), std::string("speech"), std::string("After")}) {
        at = text.find(next, at);
        ASSERT_NE(at, std::string::npos) << next << "\n" << text;
    }
    std::size_t labels = 0;
    for (auto p = text.find("Attendees:"); p != std::string::npos; p = text.find("Attendees:", p + 1)) ++labels;
    // Three labels, one per expense: the long list's label prints once although the list spans
    // pages.
    EXPECT_EQ(labels, 3u) << "one label an expense, the long list's included";
    // No text may end below the page's bottom less the framework's margin.
    const int bottom = 3300 - orvoui::COrvoUIComponentView::kMargin;
    for (const printer::Call& c : printer::LastDocCallsForTesting())
        if (c.kind == printer::Call::Kind::Text) {
            EXPECT_LE(c.rect.bottom, bottom) << c.text;
        }
}

TEST_F(ExpenseView, ALongNoteGoesOnOnTheNextPages) {
    std::string note;
    for (int i = 1; i <= 150; ++i) note += "note line " + std::to_string(i) + "\n";
    Add({.vendor = "Deli", .note = note.c_str()});
    Add({.date = "2024-03-05", .vendor = "After"});
    CExpenseView& v = Open();
    answers_.modalAnswers.push_back([](ui::Form& f) {
        Click(PrintDialog(f), 18438);  // details only, notes on
        return ui::Result::Ok;
    });
    ASSERT_TRUE(v.Printing().PrintRecords());
    const std::string job = v.Printing().JobFile();
    EXPECT_GE(printer::testutil::PdfPageCount(job), 3);  // more than two pages of note
    const std::string text = printer::testutil::PdfText(job);
    std::size_t at = 0;
    // Each note line must come after the previous one, and all of them before After.
    for (int i = 1; i <= 150; ++i) {
        const std::string line = "note line " + std::to_string(i) + "\n";
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << text;
        at = found + 1;
    }
    EXPECT_LT(at, text.find("After"));
    auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    };
    // The fields before the note print once, not again on the pages the note goes on over.
    EXPECT_EQ(count("Deli"), 1u) << "the fields before the note print once";
    EXPECT_EQ(count("Note:"), 1u);
}

}  // namespace
}  // namespace orvo::expense
