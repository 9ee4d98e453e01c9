// The expense dialog and its General page over a real expense table and
// the view's list, with the module's language library: the sheet's layout,
// saving (blank, date range, new, edit, New), categories, the General
// page's fields and dates, and the view's New, Edit and Undo commands.
#include "modules/expense/expense_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_test_support.h"
#include "modules/expense/expense_view.h"
#include "modules/expense/expense_view_test_support.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/orvoui/fonts.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense::dialog_test {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Category ids and currency values. Records carry the category ids, and ShowCategory and the
// dialog take them. The currency values are compared with combo item data and with each record's
// currency. kAll stands for showing every category; a New made from it gets category 0.
constexpr int kAll = 16, kNewYork = 1, kParis = 2;
constexpr int kUS = 23, kFrance = 7, kGermany = 8;

// "YYYY-MM-DD" or "YYYY-MM-DD HH" (local time), years before 1970 too.
std::int64_t Local(const char* text) {
    // sscanf stops at the first field it cannot read, so with "YYYY-MM-DD" alone the hour keeps
    // whatever LocalTime holds.
    clock::LocalTime t;
    std::sscanf(text, "%d-%d-%d %d", &t.year, &t.month, &t.day, &t.hour);
    // Tests compare the result with page.m_date and GetDate(), so it must use the same local-time
    // conversion as the code under test.
    return clock::FromLocal(t);
}

// Defaults for one record passed to Add. A designated initializer overrides only the members it
// names. So every added record is in kParis, in kUS, with amount "1", unless the test says
// otherwise.
struct Fields {
    const char* date = "2024-03-04";
    int type = 5;
    const char* amount = "1";
    const char* vendor = "";
    int category = kParis;
    bool isPrivate = false;
    const char* city = "";
    const char* attendees = "";
    const char* note = "";
    int currency = kUS;
    int payment = 3;
};

// The fixture sees each dialog twice. Answer queues scripted responses to modal forms, and SetUp
// also records the open/close notices the dialog sends to the host's main window.
class ExpenseDialog : public testutil::ViewFixture<Fields, ui::ScriptedAnswerer> {
protected:
    ExpenseDialog() : ViewFixture("dialog", "DialogForm") {}
    void SetUp() override {
        ViewFixture::SetUp();
        // A fatal failure in the base SetUp means host_ may not be usable, so nothing more is
        // installed.
        if (HasFatalFailure()) return;
        // If the main window handle maps to no control, no handler is installed and opened_ stays
        // empty.
        if (auto* main = static_cast<ui::Control*>(uistate::WindowOfHandle(host_->MainWindow())))
            main->messageHandlers[WM_EXPENSEDIALOGOPEN] = [this](ui::Message& m) {
                // Each notice's wParam is kept in arrival order, so the sheet test can check the
                // 1, 0 pairs.
                opened_.push_back(static_cast<int>(m.wParam));
            };
    }
    // The next modal dialog is the expense dialog: `f` drives it.
    void Answer(std::function<ui::Result(CExpenseDialog&)> f) {
        // Answers are consumed front to back, one per modal form. Several Answer calls therefore
        // serve successive dialogs in order, and an answer can queue another for a form it opens
        // itself.
        answers_.modalAnswers.push_back([f](ui::Form& form) {
            // When the next modal form is not the expense dialog, the failure names that form and
            // it is cancelled, rather than f being called on null.
            auto* d = dynamic_cast<CExpenseDialog*>(&form);
            EXPECT_NE(d, nullptr) << form.name();
            return d ? f(*d) : ui::Result::Cancel;
        });
    }
    // Lists the table's records with FindFirst/FindNext flag 1. After a delete this list is empty
    // while the flag-0 walk in the undo test still finds the records, so deleted ones are left out
    // here.
    std::vector<CExpenseRecord> Live() {
        std::vector<CExpenseRecord> out;
        rectables::CExpenseIterator it(Table());
        CExpenseRecord r(Table(), 1);
        // The one record r is refilled by each find. push_back stores a copy, so every entry keeps
        // its own values. The walk ends at the first status other than kOk.
        for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1)) out.push_back(r);
        return out;
    }
    // Types into a control of the General page. An ASSERT here returns only from the helper, so
    // the test goes on after a failed Fill with the failure recorded.
    static void Fill(CExpenseDialog& d, int id, const std::string& text) {
        auto* w = d.General().GetDlgItem(id);
        ASSERT_NE(w, nullptr) << id;
        ASSERT_EQ(w->window().typeText(text), ui::Drive::Done) << id << " " << text;
    }
    // Selects the combo row whose text equals entry exactly, such as "F (France)".
    static void Pick(CExpenseDialog& d, int id, const std::string& entry) {
        auto& c = d.General().Item<mfc::CComboBox>(id);
        ASSERT_EQ(c.selectRow(ui::RowRef::ByText(entry)), ui::Drive::Done) << id << " " << entry;
    }
    // Returns the item data of the current row, not its index, or -1 with no selection. After
    // Pick(d, 18337, "F (France)") this gives kFrance, which is 7.
    static int Selected(CExpenseDialog& d, int id) {
        auto& c = d.General().Item<mfc::CComboBox>(id);
        return c.GetCurSel() < 0 ? -1 : static_cast<int>(c.GetItemData(c.GetCurSel()));
    }

    // The wParam of every open/close notice, in order.
    std::vector<int> opened_;
};

// ---- the sheet ---------------------------------------------------------------------------------------------

TEST_F(ExpenseDialog, SheetLaysOutItsButtonColumnByTheWidestTextAtEachFontSize) {
    Open();
    // Two sizes far apart, so a layout fixed in pixels could not pass both.
    for (int points : {8, 20}) {
        SCOPED_TRACE(points);
        // Built directly instead of through the view, so the font can be set before DoModal opens
        // it.
        CExpenseDialog d("New Expense", Table().GetCategoryManager(), &Table(), nullptr, 0, kAll, &view_->List(), -1, 0,
                         -1, testutil::LocalDate("2024-05-06"));
        mfc::CFont font;
        mfc::LOGFONT lf;
        // A negative LOGFONT height is the character height in pixels. At 96 per 72 points, 8
        // points gives -10 and 20 points gives -26, with the integer division dropping the
        // fraction.
        lf.lfHeight = -(points * 96 / 72);
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        d.SetFont(&font, false);
        Answer([points](CExpenseDialog& s) {
            // The expected column width is the widest of the four captions measured at the same
            // point size, plus 16, and never under 105. With a widest caption of 95 it is 111;
            // with 60 it is 105.
            const orvoui::COrvoFont f{points, false};
            int widest = 0;
            for (const char* t : {"&OK", "Cancel", "Help", "&Private"})
                widest = std::max(widest, orvoui::OUITextWidth(f, t));
            const int w = std::max(widest + 16, 105);
            // The column is right-aligned 13 pixels in from the sheet's right edge.
            const int x = s.width() - w - 13;
            // Buttons are 24 tall on a 30-pixel pitch, so their tops are 26, 56, 86 and 116, in
            // the order OK, Cancel, 3, Help.
            int y = 26;
            for (int id : {mfc::IDOK, mfc::IDCANCEL, 3, mfc::ID_HELP}) {
                const ui::Control& b = s.GetDlgItem(id)->window();
                EXPECT_EQ(b.left(), x) << id;
                EXPECT_EQ(b.top(), y) << id;
                EXPECT_EQ(b.width(), w) << id;
                EXPECT_EQ(b.height(), 24) << id;
                y += 30;
            }
            EXPECT_EQ(s.GetDlgItemText(mfc::IDOK), "&OK");
            EXPECT_EQ(s.GetDlgItemText(3), "&New");
            // The sheet's Apply button exists but is hidden.
            EXPECT_FALSE(s.GetDlgItem(mfc::ID_APPLY_NOW)->IsWindowVisible());
            const ui::Control& box = s.GetDlgItem(18324)->window();
            const ui::Control& list = s.GetDlgItem(18323)->window();
            const ui::Control& label = s.GetDlgItem(18303)->window();
            // This control belongs to the General page, not the sheet.
            const ui::Control& frame = s.General().GetDlgItem(18349)->window();
            EXPECT_EQ(box.left(), x);
            // The frame's position is taken within the page, so the page's top is added to compare
            // it in sheet coordinates. Box 18324 ends level with that frame.
            EXPECT_EQ(box.top() + box.height(), s.General().top() + frame.top() + frame.height());
            EXPECT_EQ(list.left(), x);
            // List 18323 is 20 tall and ends 15 above 18324. Its label starts 20 above the list's
            // top, so the label's height plays no part.
            EXPECT_EQ(list.top() + list.height(), box.top() - 15);
            EXPECT_EQ(list.width(), w);
            EXPECT_EQ(list.height(), 20);
            EXPECT_EQ(label.top(), list.top() - 20);
            EXPECT_EQ(s.GetDlgItemText(18303), "&Category:");
            EXPECT_EQ(s.GetWindowText(), "New Expense");
            return ui::Result::Cancel;
        });
        // The answer returns Cancel, so DoModal must give IDCANCEL and the close notice is sent.
        EXPECT_EQ(d.DoModal(), mfc::IDCANCEL);
    }
    // Told of every dialog: 1 when made, 0 when it goes.
    EXPECT_EQ(opened_, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(ExpenseDialog, OkRefusesABlankExpenseAndADateOutOfRangeAndStoresANoteAlone) {
    Open();
    Answer([this](CExpenseDialog& d) {
        (void)d.SendCommand(mfc::IDOK, mfc::BN_CLICKED);
        EXPECT_EQ(answers_.boxTexts(), std::vector<std::string>{"The Expense cannot be blank."});
        EXPECT_EQ(d.GetActiveIndex(), 0);
        EXPECT_EQ(d.ModalResultCode(), 0);  // still open
        Fill(d, 18344, "Deli");
        // A vendor now makes the form non-blank, so the date check is reached. A year of 2032 is
        // past 2031, and focus goes back to the date field.
        Fill(d, 18348, "6/2/2032");
        (void)d.SendCommand(mfc::IDOK, mfc::BN_CLICKED);
        EXPECT_EQ(answers_.boxTexts().back(), "The Expense date must be between 1970 and 2031.");
        EXPECT_TRUE(d.General().GetDlgItem(18348)->window().focused());
        EXPECT_EQ(d.ModalResultCode(), 0);
        // Only a note.
        Fill(d, 18344, "");
        // The vendor is blanked and a valid date given. Only the note on page 2 makes the record
        // non-blank, and with OK that is enough to store it.
        Fill(d, 18348, "6/2/2024");
        EXPECT_TRUE(d.SetActivePage(2));
        EXPECT_EQ(d.Note().GetDlgItem(18355)->window().typeText("call back"), ui::Drive::Done);
        return ui::Result::Ok;
    });
    view_->Editing().NewExpense();
    // One box for the blank form and one for the date range; the final OK shows none.
    ASSERT_EQ(answers_.boxes.size(), 2u);
    const auto live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].GetNote(), "call back");
    // Amount, vendor and city stay empty. The Fields defaults apply only to Add, not to records
    // the dialog makes.
    EXPECT_EQ(live[0].GetAmount(), "");
    EXPECT_EQ(live[0].GetVendor(), "");
    EXPECT_EQ(live[0].GetCity(), "");
    // "6/2/2024" reads as month/day/year, giving 2 June.
    EXPECT_EQ(live[0].GetDate(), testutil::LocalDate("2024-06-02"));
    EXPECT_EQ(live[0].GetStatus(), 1);
}

TEST_F(ExpenseDialog, NewStoresAndStartsAFreshFormKeepingCurrencyDatePaymentAndCategory) {
    Open();
    // The view shows Paris, so the dialog starts with Paris selected.
    ShowCategory(kParis);
    Answer([this](CExpenseDialog& d) {
        EXPECT_EQ(d.CategoryList().GetSelID(), kParis);
        Pick(d, 18337, "F (France)");
        Fill(d, 18338, "12.50");
        Fill(d, 18344, "Deli");
        Fill(d, 18346, "Lyon");
        Pick(d, 18342, rectables::CExpenseTable::GetPaymentTypeString(2));
        Fill(d, 18348, "3/9/2024");
        EXPECT_TRUE(d.SetActivePage(1));
        EXPECT_EQ(d.Attendees().GetDlgItem(18354)->window().typeText("Ann"), ui::Drive::Done);
        (void)d.SendCommand(3, mfc::BN_CLICKED);
        EXPECT_EQ(Live().size(), 1u);
        EXPECT_EQ(d.GetWindowText(), "New Expense");
        EXPECT_EQ(d.GetActiveIndex(), 0);
        EXPECT_EQ(d.General().GetDlgItemText(18338), "");
        EXPECT_EQ(d.General().GetDlgItemText(18344), "");
        EXPECT_EQ(d.General().GetDlgItemText(18346), "");
        EXPECT_EQ(d.Attendees().GetDlgItemText(18354), "");
        EXPECT_EQ(Selected(d, 18337), kFrance);
        EXPECT_EQ(Selected(d, 18342), 2);
        // The type goes back to 17, the new-expense default, even though currency, payment, date
        // and category are kept.
        EXPECT_EQ(Selected(d, 18339), 17);
        EXPECT_EQ(d.General().GetDlgItemText(18348), "3/9/2024");
        EXPECT_EQ(d.CategoryList().GetSelID(), kParis);
        // A refused New keeps the form: nothing typed is lost.
        Fill(d, 18344, "Cab");
        // A 2040 date makes New refuse, and nothing typed is cleared.
        Fill(d, 18348, "1/1/2040");
        (void)d.SendCommand(3, mfc::BN_CLICKED);
        EXPECT_EQ(d.General().GetDlgItemText(18344), "Cab");
        // With a valid date, the final OK stores the second record.
        Fill(d, 18348, "3/10/2024");
        return ui::Result::Ok;
    });
    view_->Editing().NewExpense();
    const auto live = Live();
    // Both records are stored, Deli first: one by New and one by OK.
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].GetVendor(), "Deli");
    EXPECT_EQ(live[0].GetAmount(), "12.50");
    EXPECT_EQ(live[0].GetCurrency(), kFrance);
    EXPECT_EQ(live[0].GetAttendees(), "Ann");
    EXPECT_EQ(live[0].GetCategoryId(), kParis);
    EXPECT_EQ(live[0].GetPaymentType(), 2);
    EXPECT_EQ(live[1].GetVendor(), "Cab");
    // Attendees were cleared by New and not typed again.
    EXPECT_EQ(live[1].GetAttendees(), "");
    EXPECT_EQ(live[1].GetCurrency(), kFrance);
    EXPECT_EQ(live[1].GetExpenseType(), 17);
    // The view carries the currency and date on, and selects the row stored.
    EXPECT_EQ(view_->Editing().LastCurrency(), kFrance);
    // The date carried on is the last record's, 10 March, not the first's.
    EXPECT_EQ(view_->Editing().LastDate(), static_cast<std::int64_t>(testutil::LocalDate("2024-03-10")));
    ASSERT_EQ(view_->List().GetSelectedRows().size(), 1u);
    EXPECT_EQ(view_->List().RecordAt(view_->List().GetSelectedRows()[0])->GetVendor(), "Cab");
}

TEST_F(ExpenseDialog, NewTakesTheCategoryShownOrNoneFromAllCategories) {
    Open();
    // Each pair is the category shown and the m_category expected. All categories gives 0, and a
    // single category gives its own id.
    for (auto [shown, want] : {std::pair{kAll, 0}, std::pair{kParis, kParis}, std::pair{kNewYork, kNewYork}}) {
        ShowCategory(shown);
        int got = -1;
        Answer([&got](CExpenseDialog& d) {
            got = d.m_category;
            // A category the file has is shown in the list.
            if (got != 0) {
                EXPECT_EQ(d.CategoryList().GetSelID(), got);
            }
            return ui::Result::Cancel;
        });
        view_->Editing().NewExpense();
        EXPECT_EQ(got, want) << shown;
    }
}

TEST_F(ExpenseDialog, EditingARecordOutOfTheFilterSelectsTheRowInItsPlaceOrTheLast) {
    Add({.date = "2024-01-01", .vendor = "a"});
    Add({.date = "2024-01-02", .vendor = "b"});
    Add({.date = "2024-01-03", .vendor = "c"});
    Open();
    // All three records are in Paris, so all three are listed, sorted a, b, c by date.
    ShowCategory(kParis);
    ASSERT_EQ(Vendors(), (std::vector<std::string>{"a", "b", "c"}));
    // Pass one edits row 1 (b) into New York. It leaves the filter, and c, now at row 1, is
    // selected. Pass two edits row 1 (c); only a is left, row 1 no longer exists, and the last
    // row, a, is selected.
    for (auto [row, left, selected] : {std::tuple{1, std::vector<std::string>{"a", "c"}, std::string("c")},
                                       std::tuple{1, std::vector<std::string>{"a"}, std::string("a")}}) {
        view_->List().DeselectAll();
        view_->List().SetItemSelected(row, true);
        Answer([](CExpenseDialog& d) {
            EXPECT_EQ(d.GetWindowText(), "Edit Expense");
            // Moving the record to New York takes it out of the Paris filter.
            EXPECT_TRUE(d.CategoryList().SelCatID(kNewYork));
            return ui::Result::Ok;
        });
        EXPECT_TRUE(Execute(ID_EDIT_EXPENSE));
        EXPECT_EQ(Vendors(), left);
        const auto sel = view_->List().GetSelectedRows();
        ASSERT_EQ(sel.size(), 1u);
        EXPECT_EQ(view_->List().RecordAt(sel[0])->GetVendor(), selected);
    }
    // Both records moved; the table holds three still.
    int newYork = 0;
    // Count by category to check that both edited records moved rather than vanished.
    for (const CExpenseRecord& r : Live()) newYork += r.GetCategoryId() == kNewYork ? 1 : 0;
    EXPECT_EQ(newYork, 2);
    EXPECT_EQ(Live().size(), 3u);
}

TEST_F(ExpenseDialog, EditingKeepsTheRowSortedAndTheLastCurrencyUntouched) {
    Add({.date = "2024-01-01", .vendor = "a"});
    // "a" is edited from 1 January to 9 January. It then sorts after b (5 January), and its
    // selection follows it to row 1.
    Add({.date = "2024-01-05", .vendor = "b"});
    Open();
    view_->List().DeselectAll();
    view_->List().SetItemSelected(0, true);
    Answer([](CExpenseDialog& d) {
        EXPECT_EQ(d.General().GetDlgItemText(18344), "a");
        Pick(d, 18337, "F (France)");
        Fill(d, 18348, "1/9/2024");
        return ui::Result::Ok;
    });
    view_->Editing().EditExpense(0);
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(view_->List().GetSelectedRows(), std::vector<int>{1});
    // Editing does not change the carried-on currency, which stays -1 as no New has run.
    EXPECT_EQ(view_->Editing().LastCurrency(), -1);
    // Live follows the table, not the list, so a is still first there.
    EXPECT_EQ(Live()[0].GetCurrency(), kFrance);
}

TEST_F(ExpenseDialog, CancellingTheCategoryEditorKeepsTheCategory) {
    Open();
    ShowCategory(kParis);
    Answer([this](CExpenseDialog& d) {
        // This answers the category editor opened by choosing the edit entry, which is a second
        // modal inside the expense dialog.
        answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
        auto& combo = d.CategoryList();
        combo.SetCategoryManager(Table().GetCategoryManager(), 3);  // the editing entry as the view's list has it
        EXPECT_TRUE(combo.SelCatID(kParis));
        EXPECT_EQ(combo.selectRow(ui::RowRef::ByText(orvocore::CCategoryCombo::kEditText)), ui::Drive::Done);
        EXPECT_EQ(d.m_categoriesEdited, 1);
        // Cancelling the editor puts the selection back on Paris instead of leaving it on the edit
        // entry.
        EXPECT_EQ(combo.GetSelID(), kParis);
        return ui::Result::Cancel;
    });
    view_->Editing().NewExpense();
    // Two modals: the expense dialog and the category editor inside it.
    EXPECT_EQ(answers_.modalDialogs.size(), 2u);
}

// ---- the General page -----------------------------------------------------------------------------------

TEST_F(ExpenseDialog, GeneralPageShowsANewExpenseAndEachKindOfRecord) {
    // Type 16 is the mileage kind; the other two are money amounts in kUS.
    Add({.type = 16, .amount = "123456", .vendor = "car", .payment = 2});
    Add({.date = "2024-01-02", .amount = "1234.5", .vendor = "two", .currency = kUS});
    Add({.date = "2024-01-03", .amount = "12345.67", .vendor = "long", .currency = kUS});
    Open();
    // New: type 17, payment 7, the default currency, the date given.
    Answer([](CExpenseDialog& d) {
        EXPECT_EQ(Selected(d, 18339), 17);
        EXPECT_EQ(Selected(d, 18342), 7);
        EXPECT_EQ(Selected(d, 18337), kUS);
        EXPECT_EQ(d.General().GetDlgItemText(18338), "");
        // In the money layout 18336 is shown and 18352 hidden; mileage swaps them.
        EXPECT_TRUE(d.General().GetDlgItem(18336)->IsWindowVisible());
        EXPECT_FALSE(d.General().GetDlgItem(18352)->IsWindowVisible());
        // The calendar sits after the Today button.
        const auto& kids = d.General().children();
        const auto today = std::find(kids.begin(), kids.end(), &d.General().GetDlgItem(18351)->window());
        EXPECT_EQ(*(today + 1), d.General().Calendar());
        return ui::Result::Cancel;
    });
    view_->List().DeselectAll();
    // Nothing is selected, so Edit opens a new expense and the checks above are the defaults.
    view_->Editing().EditExpense(0);
    struct Case {
        const char* vendor;
        bool mileage;
        const char* amount;
    } cases[] = {{"car", true, "123456"}, {"two", false, "1234.50"}, {"long", false, "12345.67"}};
    for (const Case& c : cases) {
        // The list is sorted by date, so each record is found by vendor rather than by its add
        // order.
        for (int row = 0; row < view_->List().GetItemCount(); ++row)
            if (view_->List().RecordAt(row)->GetVendor() == c.vendor) {
                view_->List().DeselectAll();
                view_->List().SetItemSelected(row, true);
            }
        Answer([c](CExpenseDialog& d) {
            CExpenseGenPage& g = d.General();
            EXPECT_EQ(g.GetDlgItemText(18338), c.amount) << c.vendor;
            // For mileage the currency combo is hidden and payment disabled. A money record shows
            // both, with its amount given two decimals: "1234.5" becomes "1234.50". The mileage
            // "123456" is left as typed.
            EXPECT_EQ(g.GetDlgItem(18337)->IsWindowVisible(), !c.mileage) << c.vendor;
            EXPECT_EQ(g.GetDlgItem(18342)->IsWindowEnabled(), !c.mileage) << c.vendor;
            EXPECT_EQ(g.GetDlgItem(18336)->IsWindowVisible(), !c.mileage) << c.vendor;
            EXPECT_EQ(g.GetDlgItem(18352)->IsWindowVisible(), c.mileage) << c.vendor;
            // The text is set whether or not the control is shown.
            EXPECT_EQ(g.GetDlgItemText(18352), "Miles:");
            return ui::Result::Ok;
        });
        // Each pass returns OK, so each shown amount is written back.
        view_->Editing().EditExpense(0);
    }
    // OK stored each shown text as it stood: the long amount unchanged.
    for (const CExpenseRecord& r : Live())
        if (r.GetVendor() == "long") {
            EXPECT_EQ(r.GetAmount(), "12345.67");
        }
}

TEST_F(ExpenseDialog, ChoosingACurrencyReformatsTheAmountInItsLocale) {
    Open();
    Answer([](CExpenseDialog& d) {
        // Fill types into the field; the next line sets the text without typing, as a value typed
        // under another locale.
        Fill(d, 18338, "12.5");
        // Typed with another separator: the first non-digit reads as ".".
        d.General().SetDlgItemText(18338, "12,5");
        Pick(d, 18337, "DM (Germany)");
        // The comma is read as the decimal point, and the value is written again with German
        // separators and two decimals.
        EXPECT_EQ(d.General().GetDlgItemText(18338), "12,50");
        EXPECT_EQ(Selected(d, 18337), kGermany);
        // The open list shows symbol and country, the closed one the symbol.
        auto& c = d.General().Item<mfc::CComboBox>(18337);
        std::string shown;
        (void)c.GetLBText(c.GetCurSel(), shown);
        EXPECT_EQ(shown, "DM");
        // The open list is wider than its longest entry at 8 points plus 17.
        EXPECT_GT(c.GetDroppedWidth(), orvoui::OUITextWidth({8, false}, "DM (Germany)") + 17);
        d.General().SetDlgItemText(18338, "1234567");
        Pick(d, 18337, "$ (United States)");
        EXPECT_EQ(d.General().GetDlgItemText(18338), "1234567");  // "1234567.00" would not fit
        return ui::Result::Cancel;
    });
    view_->Editing().NewExpense();
}

TEST_F(ExpenseDialog, SavingFillsTheDefaultsAndClampsTheYear) {
    Add({.date = "2024-07-04", .vendor = "x"});
    Open();
    rectables::CExpenseRecord& record = *view_->List().RecordAt(0);
    struct Case {
        const char* date;
        const char* stored;
    } cases[] = {{"1969-05-06 13", "1970-05-06"}, {"2040-02-29 08", "2031-02-28"}, {"2024-03-04 10", "2024-03-04 10"}};
    for (const Case& c : cases) {
        // The page is built straight on the record, outside the dialog, and hosted in a bare
        // tabbed sheet. The answer captures it by reference, so it must outlive DoModal.
        CExpenseGenPage page(&record, &Table(), -1, 0);
        mfc::CPropertySheet sheet(mfc::SheetKind::Tabbed, "t");
        sheet.AddPage(&page);
        answers_.modalAnswers.push_back([&page, c](ui::Form&) {
            // m_date is set and pushed into the controls with UpdateData(false) before saving, as
            // if typed.
            page.m_date = Local(c.date);
            page.UpdateData(false);
            // No type and no payment selected.
            page.Item<mfc::CComboBox>(18339).SetCurSel(-1);
            page.Item<mfc::CComboBox>(18342).SetCurSel(-1);
            // Called while the sheet is open, so the page counts as shown and writes the record.
            page.SaveToRecord();
            return ui::Result::Cancel;
        });
        (void)sheet.DoModal();
        // Out-of-range years are clamped and the time of day is dropped. 1969 becomes 1970-05-06.
        // 2040-02-29 becomes 2031-02-28, as 2031 has no 29 February. The 2024 date keeps its hour
        // 10.
        EXPECT_EQ(record.GetDate(), testutil::LocalDate(c.stored)) << c.date;
        EXPECT_EQ(record.GetExpenseType(), 17);
        EXPECT_EQ(record.GetPaymentType(), 7);
    }
    // Never shown: nothing is written.
    CExpenseGenPage unseen(&record, &Table(), -1, 0);
    record.SetVendor("kept");
    // This page was never shown, so SaveToRecord leaves the vendor "kept" as set.
    unseen.SaveToRecord();
    EXPECT_EQ(record.GetVendor(), "kept");
    // It judges the record's texts as they were when it was made.
    EXPECT_FALSE(unseen.IsEmpty());
    CExpenseGenPage blank(nullptr, &Table(), -1, 0);
    // With no record there is nothing to judge, so the page counts as empty.
    EXPECT_TRUE(blank.IsEmpty());
}

TEST_F(ExpenseDialog, CalendarAndDateFieldFollowEachOther) {
    Open();
    Answer([](CExpenseDialog& d) {
        CExpenseGenPage& g = d.General();
        // Stops before dereferencing a missing calendar and records one failure.
        if (!g.Calendar()) {
            ADD_FAILURE() << "no calendar";
            return ui::Result::Cancel;
        }
        EXPECT_TRUE(g.Calendar()->Pick(2024, 2, 29));
        // Picking on the calendar sets the text in the short date format and the value from
        // GetDate together.
        EXPECT_EQ(g.GetDlgItemText(18348), "2/29/2024");
        EXPECT_EQ(g.GetDate(), static_cast<std::int64_t>(testutil::LocalDate("2024-02-29")));
        Fill(d, 18348, "7/14/2023");
        int y = 0, m = 0, day = 0;
        g.Calendar()->GetSelection(y, m, day);
        // Typing a date moves the calendar selection to it.
        EXPECT_EQ((std::vector<int>{y, m, day}), (std::vector<int>{2023, 7, 14}));
        // Not a date: the field shows the date again.
        Fill(d, 18348, "7/xx");
        EXPECT_EQ(g.GetDlgItemText(18348), "7/14/2023");
        // A year out of range moves the date there (the dialog refuses it).
        Fill(d, 18348, "7/14/1950");
        // The field takes the 1950 date, and only the dialog's OK refuses it.
        EXPECT_EQ(g.GetDate(), Local("1950-07-14"));
        (void)g.SendCommand(18351, mfc::BN_CLICKED);
        EXPECT_EQ(g.GetDlgItemText(18348),
                  locale::FormatDate(clock::ToLocal(clock::UtcNow()), locale::Get().shortDateFormat));
        return ui::Result::Cancel;
    });
    view_->Editing().NewExpense();
}

TEST_F(ExpenseDialog, NewAfterAMileageEntryComesBackToTheMoneyLayout) {
    Open();
    Answer([this](CExpenseDialog& d) {
        Pick(d, 18337, "F (France)");
        // Choosing the mileage type hides the currency just picked.
        Pick(d, 18339, rectables::CExpenseTable::GetExpenseTypeString(16));
        EXPECT_FALSE(d.General().GetDlgItem(18337)->IsWindowVisible());
        Fill(d, 18338, "42");
        (void)d.SendCommand(3, mfc::BN_CLICKED);
        EXPECT_EQ(Live().size(), 1u);
        EXPECT_EQ(Selected(d, 18339), 17);
        EXPECT_TRUE(d.General().GetDlgItem(18337)->IsWindowVisible());
        EXPECT_TRUE(d.General().GetDlgItem(18342)->IsWindowEnabled());
        return ui::Result::Cancel;
    });
    view_->Editing().NewExpense();
    // The mileage record keeps the currency chosen; the next one starts
    // with the default.
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_EQ(Live()[0].GetCurrency(), kFrance);
    // The record keeps France and type 16 even though the currency was hidden when stored.
    EXPECT_EQ(Live()[0].GetExpenseType(), 16);
}

// ---- the view's commands ------------------------------------------------------------------------------------

TEST_F(ExpenseDialog, EditWithoutSelectionOpensNewAndCancelReselects) {
    Add({.date = "2024-01-01", .vendor = "a"});
    Add({.date = "2024-01-02", .vendor = "b"});
    Open();
    view_->List().DeselectAll();
    std::string title;
    Answer([&title](CExpenseDialog& d) {
        title = d.GetWindowText();
        return ui::Result::Cancel;
    });
    // With no row selected, Edit opens the dialog as New Expense.
    EXPECT_TRUE(Execute(ID_EDIT_EXPENSE));
    EXPECT_EQ(title, "New Expense");
    // After that cancelled New, row 0 is selected, though nothing was selected before.
    EXPECT_EQ(view_->List().GetSelectedRows(), std::vector<int>{0});
    view_->List().DeselectAll();
    view_->List().SetItemSelected(1, true);
    Answer([](CExpenseDialog&) { return ui::Result::Cancel; });
    EXPECT_TRUE(Execute(ID_NEW_EXPENSE));
    // A cancelled New leaves the existing selection, row 1, as it was.
    EXPECT_EQ(view_->List().GetSelectedRows(), std::vector<int>{1});
    // The page asked for by message 0xBECB.
    int page = -1;
    Answer([&page](CExpenseDialog& d) {
        page = d.GetActiveIndex();
        return ui::Result::Cancel;
    });
    // The message is built by hand and given to the view's window directly; wParam is the page
    // index to open.
    ui::Message m;
    m.msg = WM_EDIT_EXPENSE_PAGE;
    m.wParam = 2;
    m.target = &view_->window();
    view_->window().handleMessage(m);
    // The dialog opens on page 2, the Note page.
    EXPECT_EQ(page, 2);
    // OK on the Note page of a record with an amount: not blank, nothing
    // of the General page (never shown) is written.
    Answer([](CExpenseDialog& d) {
        EXPECT_EQ(d.Note().GetDlgItem(18355)->window().typeText("n"), ui::Drive::Done);
        return ui::Result::Ok;
    });
    // The same message is used again, so the dialog again opens on the Note page, this time for
    // row 0 from the earlier cancel.
    view_->window().handleMessage(m);
    // No blank message: the record already has an amount.
    EXPECT_TRUE(answers_.boxes.empty());
    EXPECT_EQ(view_->List().RecordAt(view_->List().GetSelectedRows()[0])->GetNote(), "n");
    // The amount is still the Fields default "1", as the unshown General page wrote nothing.
    EXPECT_EQ(view_->List().RecordAt(view_->List().GetSelectedRows()[0])->GetAmount(), "1");
}

TEST_F(ExpenseDialog, UndoSwitchesToTheCategoryOfTheDeleteAndRestoresTheRecords) {
    Add({.date = "2024-01-01", .vendor = "a", .category = kParis});
    Add({.date = "2024-01-02", .vendor = "b", .category = kParis});
    Add({.date = "2024-01-03", .vendor = "c", .category = kNewYork});
    Open();
    ShowCategory(kParis);
    view_->List().SetItemSelected(0, true);
    view_->List().SetItemSelected(1, true);
    // Both Paris records are deleted with one call, and the Paris list is left empty.
    view_->List().DeleteSelected(0, 1);
    EXPECT_TRUE(Vendors().empty());
    ShowCategory(kNewYork);
    ASSERT_EQ(Vendors(), std::vector<std::string>{"c"});
    // The view is on New York; Undo must switch back to Paris to show what it restores.
    EXPECT_TRUE(Execute(ID_EDIT_UNDO));
    EXPECT_EQ(view_->CategoryCombo().GetSelID(), kParis);
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"a", "b"}));
    // Both restored rows are selected.
    EXPECT_EQ(view_->List().GetSelectedRows(), (std::vector<int>{0, 1}));
    for (const CExpenseRecord& r : Live()) {
        EXPECT_EQ(r.GetStatus(), 1) << r.GetVendor();
        EXPECT_EQ(r.GetRecordId(), 0u);
    }
    // One Undo restores the whole delete and empties the undo record.
    EXPECT_TRUE(document_.UndoInfo().IsEmpty());
}

// A delete undone when the list cannot show a restored record: that record
// is marked deleted again (status 4), 18065 with the stop icon, and the
// undo stops there; the record not yet restored comes back with the next
// undo.
TEST_F(ExpenseDialog, UndoStopsAtARecordTheListCannotShow) {
    Add({.date = "2024-01-01", .vendor = "a"});
    Add({.date = "2024-01-02", .vendor = "b"});
    Open();
    view_->List().SetItemSelected(0, true);
    view_->List().SetItemSelected(1, true);
    view_->List().DeleteSelected(0, 1);
    ASSERT_TRUE(Vendors().empty());
    // Cleared so the count below covers only the undo.
    answers_.boxes.clear();
    // Only the next insert into the list fails, so the second undo succeeds.
    view_->List().FailNextInsertForTesting();
    EXPECT_TRUE(Execute(ID_EDIT_UNDO));
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].text, "There is not enough memory to add a new expense.");
    EXPECT_EQ(answers_.boxes[0].icon, ui::Icon::Error);
    EXPECT_TRUE(Vendors().empty());
    EXPECT_TRUE(Live().empty());
    // The undo record is kept, so the remaining record can still come back.
    EXPECT_FALSE(document_.UndoInfo().IsEmpty());
    // Every record of the table, deleted ones included.
    auto statuses = [this] {
        std::vector<std::pair<std::string, int>> out;
        rectables::CExpenseIterator it(Table());
        CExpenseRecord r(Table(), 1);
        for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0))
            out.emplace_back(r.GetVendor(), r.GetStatus());
        return out;
    };
    for (const auto& [vendor, status] : statuses()) EXPECT_EQ(status, 4) << vendor;

    // The second undo adds no box; count stays 1.
    EXPECT_TRUE(Execute(ID_EDIT_UNDO));
    EXPECT_EQ(answers_.boxes.size(), 1u);
    EXPECT_TRUE(document_.UndoInfo().IsEmpty());
    ASSERT_EQ(Vendors().size(), 1u);
    ASSERT_EQ(Live().size(), 1u);
    EXPECT_EQ(Live()[0].GetVendor(), Vendors()[0]);
    // The record that comes back has status 1, the same as the ones restored in the Paris undo
    // above.
    EXPECT_EQ(Live()[0].GetStatus(), 1);
}

// The items of one of the bar's menus: "ID text", "-", "> text" for a
// sub-menu.
std::vector<std::string> MenuLines(const mfc::CMenu& m) {
    std::vector<std::string> out;
    // The sub-menu check comes first, so a sub-menu is never shown as "-" whatever its id.
    for (int i = 0; i < m.GetMenuItemCount(); ++i) {
        const unsigned id = m.GetMenuItemID(i);
        out.push_back(m.GetSubMenu(i) ? "> " + m.GetMenuString(i)
                      : id == 0       ? std::string("-")
                                      : std::to_string(id) + " " + m.GetMenuString(i));
    }
    return out;
}

// The host's menu bar holds the module's items exactly while the view is
// active, put in and taken out once whatever the host repeats: File's
// after the host's item with a separator before them, Edit's after the
// host's first item with Send To and a separator before its second (only
// when there are Send To targets), View's appended after a separator.
// Deactivating also cancels an open find dialog; a view that goes while
// active takes its items with it.
TEST_F(ExpenseDialog, TheHostsMenusHoldTheModulesItemsExactlyWhileActive) {
    using Lines = std::vector<std::string>;
    mfc::CMenu* bar = mfc::GetMenu(host_->MainWindow());
    ASSERT_NE(bar, nullptr);
    // The host's bar has three menus: File, Edit and View, in that order.
    ASSERT_EQ(bar->GetMenuItemCount(), 3);
    auto all = [bar] {
        std::vector<Lines> menus;
        for (int i = 0; i < bar->GetMenuItemCount(); ++i) menus.push_back(MenuLines(*bar->GetSubMenu(i)));
        return menus;
    };
    const std::vector<Lines> before = all();
    // Before activation File holds only Users, Edit holds Find and Preferences, and View is empty.
    EXPECT_EQ(before, (std::vector<Lines>{{"19013 &Users..."}, {"19028 &Find...", "19029 Pr&eferences..."}, {}}));
    const Lines file = {"19013 &Users...", "-", "18329 &Import...", "18327 &Export..."};
    const Lines view = {"-", "18336 Show &Columns...", "> Sort &By"};
    const Lines editItems = {"19028 &Find...", "18328 &New Expense...\tCtrl+N", "18332 Ed&it Expense...", "-"};
    struct Case {
        const char* targets;
        Lines editRest;
    } cases[] = {
        {"", {"19029 Pr&eferences..."}},
        {"Word Processor=word:Word.Basic;Clipboard=clipboard", {"> Sen&d To", "-", "19029 Pr&eferences..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets);
        // Written before Open on each pass, so each view is made with that profile value.
        ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Drag", c.targets));
        Open();
        // Opening alone changes no menu; only Activate puts items in.
        EXPECT_EQ(all(), before);
        Lines edit = editItems;
        edit.insert(edit.end(), c.editRest.begin(), c.editRest.end());
        // Activating twice checks that a repeated activation adds nothing twice.
        for (int twice = 0; twice < 2; ++twice) {
            view_->Activate(1);
            EXPECT_TRUE(view_->Menus().MenusInstalled());
            EXPECT_EQ(all(), (std::vector<Lines>{file, edit, view}));
        }
        // Edit has 5 items without Send To and 7 with it, so more than 6 means the Send To
        // sub-menu is there, at index 4.
        if (bar->GetSubMenu(1)->GetMenuItemCount() > 6) {
            const mfc::CMenu* sendTo = bar->GetSubMenu(1)->GetSubMenu(4);
            ASSERT_NE(sendTo, nullptr);
            EXPECT_EQ(MenuLines(*sendTo), (Lines{"5824 Word Processor", "5825 Clipboard"}));
        }
        // Sort By is View's third item, after the separator and Show Columns.
        const mfc::CMenu* sortBy = bar->GetSubMenu(2)->GetSubMenu(2);
        ASSERT_NE(sortBy, nullptr);
        EXPECT_EQ(MenuLines(*sortBy), (Lines{"18337 &Date", "18338 &Type"}));

        EXPECT_TRUE(Execute(ID_EDIT_FIND));
        ASSERT_NE(view_->Finder().FindDialog(), nullptr);
        for (int twice = 0; twice < 2; ++twice) {
            view_->Activate(0);
            // Pending messages are handled before the find dialog is checked.
            app_.processMessages();
            EXPECT_FALSE(view_->Menus().MenusInstalled());
            EXPECT_EQ(all(), before);
        }
        // Deactivation has cancelled the find dialog.
        EXPECT_EQ(view_->Finder().FindDialog(), nullptr);
        view_->Activate(1);
        // The view is destroyed while active, and its items must still leave the bar.
        view_.reset();
        EXPECT_EQ(all(), before);
    }
}

// Without the host's menu bar (a main window that has none) nothing is put
// in and nothing fails.
TEST_F(ExpenseDialog, NoMenusWithoutTheHostsBar) {
    Open();
    mfc::CMenu* bar = mfc::GetMenu(host_->MainWindow());
    ASSERT_NE(bar, nullptr);
    // The main window is left with no bar, so Activate has nothing to put items into.
    mfc::SetMenu(host_->MainWindow(), nullptr);
    view_->Activate(1);
    EXPECT_FALSE(view_->Menus().MenusInstalled());
    view_->Activate(0);
    mfc::SetMenu(host_->MainWindow(), bar);
    // With the bar put back, File holds only the host's item, so nothing was added while the view
    // was active.
    EXPECT_EQ(bar->GetSubMenu(0)->GetMenuItemCount(), 1);
}

}  // namespace
}  // namespace orvo::expense::dialog_test
