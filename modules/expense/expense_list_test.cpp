// The expense list over a real expense table, with the module's language
// library as its resource source and the desktop host's main window
// answering the settings message: order, filters, column layout, cells,
// icon texts, clipboard, delete, change of category, menus and pictures.
#include "modules/expense/expense_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "modules/expense/expense_clip.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_test_support.h"
#include "modules/expense/headings.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/desktophost/desktophost.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::expense {
namespace {

using testutil::LocalDate;

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// The view's side, recorded.
class ListOwner : public CExpenseListOwner {
public:
    // The document ListDocument hands the list. Left null, the list has no view's document; the
    // orphan list in the undo test then deletes nothing.
    CExpenseDoc* document = nullptr;
    // The drag manager ListDragManager returns. The context menu test loads two receptacles into
    // it, and the menu then grows a Send To submenu.
    orvocore::CDragManager targets;
    // One entry per NotifyView call, as "message wParam sent" or "message wParam posted", so tests
    // can compare the exact sequence, e.g. "1127 0 posted" after a change of category.
    std::vector<std::string> notices;
    CExpenseDoc* ListDocument() override { return document; }
    orvocore::CDragManager* ListDragManager() override { return &targets; }
    // The post flag only picks the word in the recorded entry; nothing is forwarded, so a test
    // sees the list's notices without any view.
    void NotifyView(unsigned message, std::intptr_t wParam, bool post) override {
        notices.push_back(std::to_string(message) + " " + std::to_string(wParam) + (post ? " posted" : " sent"));
    }
};

// One record's fields as testutil::AppendExpense takes them. The defaults give a dated-less
// "Other" record: the cut test's record with only a vendor shows as Other with no date on the
// clipboard.
struct Fields {
    // Left null, the record has no date; such rows sort as "no date" in the order test.
    const char* date = nullptr;  // "YYYY-MM-DD" or "YYYY-MM-DD HH" (local)
    int type = 17;
    const char* amount = "";
    const char* vendor = "";
    int category = 0;
    bool isPrivate = false;
    const char* city = "";
    const char* attendees = "";
    const char* note = "";
    // With currency 23, amount "32" shows as "$32.00" and country "United States"; currency 7
    // shows "5.5" as "F5,50" and "France".
    int currency = 23;
    int payment = 7;
};

// Each test gets a fresh table in a scratch directory, a list over it with its columns laid out,
// and a scripted answerer that records message boxes and answers modal forms in turn.
class ExpenseList : public ::testing::Test {
protected:
    void SetUp() override {
        // The type pictures and captions come from the language library, so nothing below can pass
        // without it.
        ASSERT_TRUE(language_.loaded());
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        // The table layer and clipboard keep state across tests; both are reset before anything
        // opens a table or copies.
        rectables::ResetForTesting();
        clipboard::ResetForTesting();
        host_ = std::make_unique<desktophost::DesktopHost>();
        host_->SetUser("Orvo User", "");
        // The host's main window is wrapped in a frame and made the module's main window. Sends to
        // the main window, such as Send To's commands, then reach the host.
        ASSERT_TRUE(frame_.Attach(host_->MainWindow()));
        s->mainWnd = &frame_;
        form_.create();
        form_.showForm();
        // A new table comes with categories New York (1) and Paris (2), the names the category
        // cells and menus show.
        ASSERT_TRUE(document_.OpenTable(Sys("Expense.dat")));  // new: New York (1), Paris (2)
        owner_.document = &document_;
        // The owner's document is set before the list is made, so the list can reach it from its
        // first call.
        list_ = std::make_unique<CExpenseListCtrl>(&form_, &owner_);
        // InitColumns comes first because LoadHeadings lays the profile's "Heading" text over the
        // columns it made. With no text, the default columns remain.
        list_->InitColumns();
        list_->LoadHeadings();
    }
    void TearDown() override {
        // The list goes first, while its form, owner and document still exist and before the main
        // window pointer is cleared and the host destroyed.
        list_.reset();
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        s->mainWnd = nullptr;
        frame_.Detach();
        host_.reset();
        rectables::ResetForTesting();
        clipboard::ResetForTesting();
    }
    // The scratch path is converted from UTF-8 to ANSI, the form OpenTable and SetArchivePath are
    // given here.
    std::string Sys(const std::string& name) const { return text::Utf8ToAnsi((dir_.path() / name).string()); }
    CExpenseTable& Table() { return *document_.GetTable(); }
    // Appends to the table only. The list shows the record after the next FillList or an
    // InsertRecord.
    CExpenseRecord Add(const Fields& f) { return testutil::AppendExpense(Table(), f); }
    // The vendor of each row in row order: the tests' way of checking both sort order and which
    // records a filter let through.
    std::vector<std::string> Vendors() const {
        std::vector<std::string> v;
        for (int row = 0; row < list_->GetItemCount(); ++row) v.push_back(list_->RecordAt(row)->GetVendor());
        return v;
    }
    // The selection is cleared first, so exactly the listed rows end up selected.
    void Select(std::initializer_list<int> rows) {
        list_->DeselectAll();
        for (int r : rows) list_->SetItemSelected(r, true);
    }

    // Members are built in declaration order and destroyed in reverse. The time zone, locale and
    // scratch directory outlive everything that formats dates or opens files, and list_, declared
    // last, goes before form_, document_ and owner_, which it points to.
    testing::ScopedTimeZone zone_{"America/New_York"};
    // Default locale settings: dates come out as "3/4/2024" in the cell and clipboard tests.
    locale::Scoped locale_{locale::Settings{}};
    testing::ScratchDir dir_{"list"};
    testutil::ScopedLanguageLibrary language_;
    ui::Application app_;
    // Records every message box (boxes, boxTexts) and every modal form's name (modalDialogs), and
    // answers modal forms from modalAnswers in order.
    ui::ScriptedAnswerer answers_;
    std::unique_ptr<desktophost::DesktopHost> host_;
    mfc::CFrameWnd frame_;
    ui::Form form_{"ViewForm"};
    CExpenseDoc document_;
    ListOwner owner_;
    std::unique_ptr<CExpenseListCtrl> list_;
};

// ---- order ----------------------------------------------------------------------------------

TEST_F(ExpenseList, RecordsCompareByDayTypeRankAndPlacementInEachMode) {
    // The table's "no date" is the 32-bit -1 of the record format.
    EXPECT_EQ(static_cast<std::int32_t>(rectables::maxDate), -1);
    // Added in this placement order: none, taxi-am, air-pm, taxi-eve, taxi-am2, none2. By date,
    // air-pm at 20:00 comes before taxi-am at 08:00 on the same day: the hour is ignored, and
    // Airfare (type 0) ranks before Taxi (23). Records tied on day and type keep placement order,
    // so taxi-am stays ahead of taxi-am2.
    Add({.type = 17, .vendor = "none"});                              // Other, no date
    Add({.date = "2024-03-04 08", .type = 23, .vendor = "taxi-am"});  // Taxi
    Add({.date = "2024-03-04 20", .type = 0, .vendor = "air-pm"});    // Airfare, same day
    Add({.date = "2024-03-03 23", .type = 23, .vendor = "taxi-eve"});
    Add({.date = "2024-03-04 08", .type = 23, .vendor = "taxi-am2"});  // ties taxi-am but for placement
    Add({.type = 23, .vendor = "none2"});
    struct Case {
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        {CExpenseListCtrl::kByDate, {"none", "none2", "taxi-eve", "air-pm", "taxi-am", "taxi-am2"}},
        {CExpenseListCtrl::kByType, {"air-pm", "none", "none2", "taxi-eve", "taxi-am", "taxi-am2"}},
        {CExpenseListCtrl::kUnsorted, {"air-pm", "none", "taxi-am", "taxi-eve", "taxi-am2", "none2"}},
    };
    // By type, air-pm (0) leads, then "none" (17), then the type-23 rows by date with no date
    // first: none2, taxi-eve (3 March), then the two 4 March taxis by placement.
    for (const Case& c : cases) {
        list_->SetSortMode(c.mode);
        list_->FillList(&Table());
        // FillList and SortRows both run for each mode, so the order checked is what SortRows
        // leaves under the mode just set.
        list_->SortRows();
        EXPECT_EQ(Vendors(), c.order) << c.mode;
        // The mode numbered 2 reports 255 as its sort order; the other modes report their own
        // number.
        EXPECT_EQ(list_->GetSortOrder(), c.mode == 2 ? 255 : c.mode);
    }
    // No date against no date is a tie in date order; a missing record last.
    list_->SetSortMode(CExpenseListCtrl::kByDate);
    // Row 0 is "none", a record with no date. Against a null record it sorts first whichever side
    // it is on, and two nulls tie.
    const CExpenseRecord* none = list_->RecordAt(0);
    EXPECT_LT(list_->CompareRecords(none, nullptr), 0);
    EXPECT_GT(list_->CompareRecords(nullptr, none), 0);
    EXPECT_EQ(list_->CompareRecords(nullptr, nullptr), 0);
}

TEST_F(ExpenseList, SortedInsertionFindsItsPlaceAmongTheRows) {
    // Rows 0 to 3 are 1, 5, 5 and 9 March.
    for (const char* d : {"2024-03-01", "2024-03-05", "2024-03-05", "2024-03-09"}) Add({.date = d, .vendor = d});
    list_->FillList(&Table());
    CExpenseRecord mid = Add({.date = "2024-03-05", .vendor = "later on the 5th"});
    // A new 5 March record goes after both existing 5 March rows (ties go after by placement) and
    // before 9 March, hence index 3.
    EXPECT_EQ(list_->InsertRecord(0, &mid, true), 3);
    CExpenseRecord first = Add({.date = "2024-02-01", .vendor = "first"});
    EXPECT_EQ(list_->InsertRecord(0, &first, true), 0);
    // A null record inserts nothing and returns -1.
    EXPECT_EQ(list_->InsertRecord(0, nullptr, true), -1);
    // Unsorted: where asked. In the icon modes a sorted row takes the place
    // of the row before it plus (1, 1), or (-1, -1) first.
    CExpenseRecord any = Add({.date = "2024-12-31", .vendor = "asked"});
    // With sorting off, the row goes at the index asked for, even though its date, 31 December, is
    // the latest.
    EXPECT_EQ(list_->InsertRecord(1, &any, false), 1);
    EXPECT_EQ(Vendors()[1], "asked");
    // Large icons: the sorted insert also sets an icon position from the row before it.
    list_->SetViewMode(orvoui::kLargeIcons);
    list_->SetItemPosition(0, 10, 20);
    CExpenseRecord early = Add({.date = "2024-01-01", .vendor = "early"});
    int x = 0, y = 0;
    // The new row is first, so there is no row before it and it gets (-1, -1); row 0's earlier
    // (10, 20) does not carry over.
    ASSERT_EQ(list_->InsertRecord(0, &early, true), 0);
    ASSERT_TRUE(list_->GetItemPosition(0, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-1, -1));
    CExpenseRecord second = Add({.date = "2024-01-15", .vendor = "second"});
    // Here the row before, at index 0, is at (-1, -1), so the new row gets (-1 + 1, -1 + 1) = (0,
    // 0).
    ASSERT_EQ(list_->InsertRecord(0, &second, true), 1);
    ASSERT_TRUE(list_->GetItemPosition(1, x, y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    // The list's copy is its own: the caller's record object may go.
    EXPECT_NE(list_->RecordAt(1), &second);
}

TEST_F(ExpenseList, FillListShowsTheFilteredRecordsThatAreNotArchivedOrDeleted) {
    // Of the five records, the archived one and the one with status 4 are never shown under any
    // filter; only the other three can pass.
    Add({.vendor = "ny", .category = 1});
    Add({.vendor = "paris", .category = 2});
    Add({.vendor = "secret", .category = 1, .isPrivate = true});
    Add({.vendor = "archived", .category = 1}).SetArchiveBit(1);
    ASSERT_EQ(Add({.vendor = "deleted", .category = 1}).SetStatus(4), rectables::kOk);
    struct Case {
        int category, hide;
        std::vector<std::string> shown;
    } cases[] = {
        {16, 0, {"ny", "paris", "secret"}},
        {16, 1, {"ny", "paris"}},
        {1, 0, {"ny", "secret"}},
        {1, 1, {"ny"}},
        {2, 0, {"paris"}},
        {5, 0, {}},
    };
    // With sorting off, the vendors come out in table order, so each case's list is exact.
    list_->SetSortMode(CExpenseListCtrl::kUnsorted);
    // Category 16 takes in both categories here. Hiding private drops "secret"; category 5 has no
    // record at all.
    for (const Case& c : cases) {
        list_->SetCategoryFilter(c.category);
        (void)list_->SetHidePrivate(c.hide);
        list_->FillList(&Table());
        EXPECT_EQ(Vendors(), c.shown) << c.category << " " << c.hide;
        // Each row FillList showed must pass IsRowInFilter under the same filter, which returns 1
        // for it.
        for (int row = 0; row < list_->GetItemCount(); ++row)
            EXPECT_EQ(list_->IsRowInFilter(row, c.category, c.hide), 1);
    }
    // SetHidePrivate returns 1 when the value changes and 0 when it is already set. The last case
    // left it at 0, so the first call changes it and the second does not.
    EXPECT_EQ(list_->SetHidePrivate(1), 1);
    EXPECT_EQ(list_->SetHidePrivate(1), 0);
    // A row past the end is in no filter.
    EXPECT_EQ(list_->IsRowInFilter(99, 16, 0), 0);
    // A null table empties the list and drops the table it was showing.
    list_->FillList(nullptr);
    EXPECT_EQ(list_->GetItemCount(), 0);
    EXPECT_EQ(list_->GetTable(), nullptr);
}

// ---- column layout --------------------------------------------------------------------------

TEST_F(ExpenseList, HeadingsRoundTripThroughTheProfile) {
    // No text: the default columns, written back as the known text.
    EXPECT_EQ(list_->GetColumnOrderArray(), (std::vector<int>{0, 1, 2, 6, 7, 8, 9}));
    // Saved text: the shown count, then id and width pairs in display order, then the hidden count
    // and pairs; 7 shown plus 4 hidden covers the 11 columns.
    EXPECT_EQ(list_->columns[2].caption, "Amount");
    EXPECT_EQ(list_->columns[2].align, ui::ColumnAlign::Right);
    // Column 6 has no heading text, only the name "Private" in the column chooser.
    EXPECT_EQ(list_->FindColumn(6)->heading, "");
    EXPECT_EQ(list_->FindColumn(6)->chooserName, "Private");
    EXPECT_EQ(list_->FindColumn(8)->headingIcon, 2);
    // Column 1 is the one column marked not hideable.
    EXPECT_EQ(list_->FindColumn(1)->hideable, 0);
    list_->SaveHeadings();
    EXPECT_EQ(orvoui::OUIGetProfileString("Expense", "Heading"),
              "(7) 0 65 1 80 2 65 6 29 7 29 8 29 9 110 (4) 3 65 4 80 5 80 10 80");

    // Reordered, one hidden, one shown, widths changed: read back the same.
    list_->SetColumnOrderArray({9, 0, 1});
    list_->HideColumn(7);
    list_->SetColumnWidth(9, 150);
    list_->ShowColumn(4, 90);
    list_->SaveHeadings();
    const std::string saved = orvoui::OUIGetProfileString("Expense", "Heading");
    EXPECT_EQ(saved, "(7) 9 150 0 65 1 80 2 65 6 29 8 29 4 90 (4) 3 65 5 80 7 29 10 80");
    // A second list with another id reads the same profile text and gets the same order and
    // widths.
    CExpenseListCtrl again(&form_, &owner_, 18301);
    again.InitColumns();
    again.LoadHeadings();
    EXPECT_EQ(again.GetColumnOrderArray(), list_->GetColumnOrderArray());
    EXPECT_EQ(again.GetColumnWidth(9), 150);
    // A hidden column's width comes back when it is shown again.
    ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Heading", "(1) 1 80 (2) 3 77 10 12"));
    again.LoadHeadings();
    EXPECT_EQ(again.FindColumn(3)->width, 77);
    again.ShowColumn(3, again.FindColumn(3)->width);
    EXPECT_EQ(again.GetColumnWidth(3), 77);
    // Nothing shown: nothing written.
    again.HideAllColumns();
    again.SaveHeadings();
    EXPECT_EQ(orvoui::OUIGetProfileString("Expense", "Heading"), "(1) 1 80 (2) 3 77 10 12");
}

TEST_F(ExpenseList, HeadingsNotWrittenByTheListAreReadSafely) {
    struct Case {
        const char* text;
        std::vector<int> shown;
    } cases[] = {
        {"(0) (11) 0 65", {}},         // a count of 0 shows no column
        {"(3) 0 65 0 70 99 10", {0}},  // repeated and unknown ids skipped
        {"(40) 2 65 1 80", {2, 1}},    // more than 11: cut; the text ends first
        {"(-2) 1 80", {}},
        {"(2) 1 80 4", {1}},                 // cut inside an entry
        {"(2) 1 -5 4 99999", {1, 4}},        // bad widths: the defaults
        {"garbage", {0, 1, 2, 6, 7, 8, 9}},  // no count: the defaults
        {"(", {0, 1, 2, 6, 7, 8, 9}},
    };
    // Each case is loaded over the previous one's layout. Only what the text allows is shown; ids
    // are checked against the 11 columns, and at most 11 entries are read.
    for (const Case& c : cases) {
        ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Heading", c.text));
        list_->LoadHeadings();
        EXPECT_EQ(list_->GetColumnOrderArray(), c.shown) << c.text;
    }
    // Width -5 and width 99999 are both rejected, and each column gets its default, 80 for columns
    // 1 and 4.
    ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Heading", "(2) 1 -5 4 99999"));
    list_->LoadHeadings();
    EXPECT_EQ(list_->GetColumnWidth(1), 80);
    EXPECT_EQ(list_->GetColumnWidth(4), 80);  // 99999 is no width: the default

    // In the shown list, the second entry for 3 is dropped and the first width, 40, kept. In the
    // hidden list, 3 is dropped because it is already shown, and only the first 5 (60) is kept;
    // FormatHeadings then writes one entry in each list.
    const Headings h = ParseHeadings("(2) 3 40 3 50 (3) 3 1 5 60 5 70", 11);
    EXPECT_TRUE(h.countRead);
    EXPECT_EQ(h.shown, (std::vector<HeadingEntry>{{3, 40}}));
    EXPECT_EQ(h.hidden, (std::vector<HeadingEntry>{{5, 60}}));
    EXPECT_EQ(FormatHeadings(h.shown, h.hidden), "(1) 3 40 (1) 5 60");
    // Empty text has no count, which is how the defaults are chosen.
    EXPECT_FALSE(ParseHeadings("", 11).countRead);
}

// ---- what rows show -------------------------------------------------------------------------

TEST_F(ExpenseList, CellsShowMoneyMileageMarksAndMaskedRows) {
    // Columns 3 and 10 are Payment and Country, giving the nine cells per row in the order listed
    // below.
    list_->ShowColumn(3, 65);
    list_->ShowColumn(10, 80);
    Add({.date = "2024-03-04", .type = 23, .amount = "32", .vendor = "Cab Co", .category = 2, .currency = 23});
    Add({.date = "2024-03-05",
         .type = 16,
         .amount = "12",
         .category = 1,
         .attendees = "Ann",
         .note = "km log",
         .payment = 2});
    // Category 9 is none of the table's categories and shows "Unfiled", like payment 7.
    Add({.type = 5, .amount = "5.5", .category = 9, .isPrivate = true, .currency = 7});
    list_->SetSortMode(CExpenseListCtrl::kUnsorted);
    list_->FillList(&Table());
    // Date, Type, Amount, Private, Attendees, Note, Category, Payment, Country.
    EXPECT_EQ(list_->RowText(0),
              "\"3/4/2024\" \"Taxi\" \"$32.00\" \"\" \"\" \"\" \"Paris\" \"Unfiled\" \"United States\"");
    // Type 16 shows its amount in miles. The attendees and note cells show pictures rather than
    // text.
    EXPECT_EQ(list_->RowText(1), "\"3/5/2024\" \"Mileage\" \"12 mi\" \"\" <18324> <18325> \"New York\" \"\" \"\"");
    // The private record shows picture 18323 in the Private column, and with masking on its whole
    // row is just "masked".
    EXPECT_EQ(list_->RowText(2), "\"\" \"Dinner\" \"F5,50\" <18323> \"\" \"\" \"Unfiled\" \"Unfiled\" \"France\"");
    list_->SetMasking(true);
    EXPECT_EQ(list_->RowText(2), "masked");
    // A selected row's texts take the selected format; pictures lie at the
    // cell's left edge, centred by the pictures' height.
    orvoui::COrvoDC dc;
    list_->SetItemSelected(1, true);
    // Row 1 is selected before drawing, so its cell texts take the selected format.
    list_->DrawItem(dc, 1);
    ASSERT_FALSE(dc.ops().empty());
    EXPECT_EQ(dc.ops()[0].format, orvoui::kCellTextSelected);
    auto picture =
        std::find_if(dc.ops().begin(), dc.ops().end(), [](const orvoui::DrawOp& o) { return o.picture == 18324; });
    ASSERT_NE(picture, dc.ops().end());
    // The attendees picture is placed at the left edge of its cell (column 7). It is centred
    // vertically by the 12-pixel picture height: with a row height of 20, its top is (20 - 12) / 2
    // = 4 below the cell's top.
    EXPECT_EQ(picture->rect.left, list_->CellRect(1, 7).left);
    EXPECT_EQ(list_->CellImageHeight(), 12);
    EXPECT_EQ(picture->rect.top, list_->CellRect(1, 7).top + (list_->RowHeight() - 12) / 2);
    // The form's text dump shows the same row text followed by "selected".
    const std::string dump = ui::DumpText(form_);
    EXPECT_NE(dump.find("\"3/5/2024\" \"Mileage\" \"12 mi\" \"\" <18324> <18325> \"New York\" \"\" \"\" selected\n"),
              std::string::npos)
        << dump;
    // Just inside the Category column (9) of row 0, the cursor is 18142; near the list's left edge
    // no cursor is chosen (0).
    EXPECT_EQ(list_->CursorAt(list_->CellRect(0, 9).left + 1), 18142);
    EXPECT_EQ(list_->CursorAt(1), 0);
}

TEST_F(ExpenseList, IconModesShowTypeAmountAndTipsAndHideMaskedRecords) {
    Add({.date = "2024-03-04", .type = 23, .amount = "32", .vendor = "Cab Co", .city = "Lyon"});
    Add({.type = 30, .amount = ""});
    Add({.type = 1, .amount = "12345678901234567890", .isPrivate = true});
    list_->SetSortMode(CExpenseListCtrl::kUnsorted);
    list_->FillList(&Table());
    char text[260], tip[1024];
    // The item data the list's display callbacks take is the row's record pointer.
    auto data = [&](int row) { return reinterpret_cast<std::intptr_t>(list_->RecordAt(row)); };
    EXPECT_EQ(list_->GetDispImage(data(0)), 23);
    // Type 30 is past the 28 known types, so it shows the picture of type 17.
    EXPECT_EQ(list_->GetDispImage(data(1)), 17);  // a type beyond 27
    list_->GetDispText(data(0), text, sizeof text);
    EXPECT_STREQ(text, "Taxi $32.00");
    list_->GetDispText(data(1), text, sizeof text);
    // An unknown type and an empty amount give no text at all.
    EXPECT_STREQ(text, "");
    list_->GetDispText(data(2), text, sizeof text);
    // Type and amount joined by a space and cut to 29 characters: "Breakfast" (9), the space, "$"
    // and the first 18 digits.
    EXPECT_STREQ(text, "Breakfast $123456789012345678");  // 29 characters at most
    // A 6-byte buffer holds 5 characters and the terminator, so the text is cut to "Taxi ".
    list_->GetDispText(data(0), text, 6);
    EXPECT_STREQ(text, "Taxi ");
    // The tip is date, type with amount, vendor and city, joined by CR LF. With a 9-byte buffer
    // only the 8-character date fits.
    list_->GetInfoTip(data(0), tip, sizeof tip);
    EXPECT_STREQ(tip, "3/4/2024\r\nTaxi $32.00\r\nCab Co\r\nLyon");
    list_->GetInfoTip(data(1), tip, sizeof tip);
    EXPECT_STREQ(tip, "");
    list_->GetInfoTip(data(0), tip, 9);
    EXPECT_STREQ(tip, "3/4/2024");

    // Masking swaps a private record's picture for 28, the last of the 29 pictures, with the text
    // "(Private)" and no tip.
    list_->SetMasking(true);
    EXPECT_EQ(list_->GetDispImage(data(2)), 28);
    list_->GetDispText(data(2), text, sizeof text);
    EXPECT_STREQ(text, "(Private)");
    list_->GetInfoTip(data(2), tip, sizeof tip);
    EXPECT_STREQ(tip, "");
    // In large icons, a row's text is the icon caption together with its picture.
    list_->SetViewMode(orvoui::kLargeIcons);
    EXPECT_EQ(list_->RowText(0), "\"Taxi $32.00\" image=23");
    EXPECT_EQ(list_->RowText(2), "\"(Private)\" image=28");
}

TEST_F(ExpenseList, ExpenseDatesInTheUsersFormat) {
    // Noon keeps the local date on 4 March.
    const std::uint32_t march4 = LocalDate("2024-03-04 12");
    struct Case {
        const char* picture;
        char separator;
        int shortForm;
        std::uint32_t date;
        const char* want;
    } cases[] = {
        {"M/d/yyyy", '/', 1, march4, "3/4/2024"},     {"M/d/yyyy", '/', 0, march4, "3/4"},
        {"dd.MM.yyyy", '.', 1, march4, "04.03.2024"}, {"dd.MM.yyyy", '.', 0, march4, "04.03"},
        {"yyyy-MM-dd", '-', 0, march4, "03-04"},      {"M/d/yyyy", '/', 1, rectables::maxDate, ""},
        {"M/d/yyyy", '/', 0, rectables::maxDate, ""},
    };
    // Each case pins its own date picture and separator for the duration of that case. The short
    // form drops the year wherever it sits in the picture: "yyyy-MM-dd" gives "03-04".
    for (const Case& c : cases) {
        locale::Settings s;
        s.shortDateFormat = c.picture;
        s.dateSeparator = c.separator;
        locale::Scoped pinned(s);
        // Prefilled so the check shows the text is replaced: a date of maxDate gives "" rather
        // than leaving "old".
        std::string text = "old";
        FormatExpenseDate(c.date, text, c.shortForm);
        EXPECT_EQ(text, c.want) << c.picture << " " << c.shortForm;
    }
}

// ---- clipboard --------------------------------------------------------------------------------

TEST_F(ExpenseList, CopyPutsEachRowsTextLineAndTheRecordsOnTheClipboard) {
    Add({.date = "2024-03-04", .type = 23, .amount = "32", .vendor = "Cab Co", .category = 2});
    Add({.date = "2024-03-05",
         .type = 16,
         .amount = "12",
         .city = "Lyon",
         .attendees = "Ann",
         .note = "log",
         .payment = 2});
    Add({.type = 5, .category = 7});
    // Default sort is by date, so the rows are the undated Dinner, then 4 March Taxi, then 5 March
    // Mileage.
    list_->FillList(&Table());
    // With nothing selected, nothing is copied and false comes back.
    EXPECT_FALSE(list_->CopySelection());  // nothing selected
    Select({1});
    ASSERT_TRUE(list_->CopySelection());
    // Each row is preceded by CR LF, with fields separated by tabs. The Attendees and Note fields
    // appear only on the row that has them.
    EXPECT_EQ(clipboard::TextForTesting(), "\r\n3/4/2024\tTaxi\t$32.00\tUnfiled\tCab Co\t\tParis");
    Select({0, 1, 2});
    ASSERT_TRUE(list_->CopySelection());
    EXPECT_EQ(clipboard::TextForTesting(),
              "\r\n\tDinner\t\tUnfiled\t\t\t"  // no date sorts first; an unknown category gives nothing
              "\r\n3/4/2024\tTaxi\t$32.00\tUnfiled\tCab Co\t\tParis"
              "\r\n3/5/2024\tMileage\t12 mi\tCheck\t\tLyon\tAttendees: Ann\tNote: log\t");
    // The records travel too, in row order.
    CExpenseTable other;
    // Reads the records back from the clipboard into another table, in the row order they were
    // copied.
    std::vector<CExpenseRecord> pasted = PasteExpenseRecords(nullptr, other);
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(pasted[1].GetVendor(), "Cab Co");
    EXPECT_EQ(pasted[2].GetAttendees(), "Ann");
    // A successful copy shows no message box.
    EXPECT_EQ(answers_.boxes.size(), 0u);
}

TEST_F(ExpenseList, PasteTakesTheShownCategoryAndKeepsHiddenPrivateRecordsOutOfTheList) {
    Add({.date = "2024-03-04", .vendor = "old", .category = 1});
    CExpenseTable source;
    std::vector<CExpenseRecord> clip;
    // Three records from another table, all in category 9. "a" is private; "c" is dated before the
    // list's record and the other two after it.
    for (auto [vendor, priv] : {std::pair{"b", false}, std::pair{"a", true}, std::pair{"c", false}}) {
        CExpenseRecord r(source, 1);
        ASSERT_EQ(source.AppendBlankRecord(r), rectables::kOk);
        r.SetVendor(vendor);
        r.SetPrivate(priv);
        r.SetCategoryId(9);
        r.SetDate(LocalDate(vendor == std::string("c") ? "2024-01-01" : "2024-05-05"));
        clip.push_back(r);
    }
    // The records and the text "text" go on the clipboard together, as Paste expects to find them.
    ASSERT_TRUE(CopyExpenseRecords(nullptr, clip, "text"));

    // Shown category 1, private records hidden.
    list_->SetCategoryFilter(1);
    (void)list_->SetHidePrivate(1);
    list_->FillList(&Table());
    // Pasted records take the shown category, 1. Private "a" goes into the table but not into the
    // list, because private records are hidden. The rows are then ordered by date, and the two
    // pasted rows that are shown are selected.
    list_->Paste();
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"c", "old", "b"}));  // sorted by date
    EXPECT_EQ(list_->GetSelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Table().GetRecordCount(), 4);  // "a" is in the table, not shown
    rectables::CExpenseIterator it(Table());
    CExpenseRecord r(Table(), 1);
    int categoryOne = 0;
    for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1)) categoryOne += r.GetCategoryId() == 1;
    EXPECT_EQ(categoryOne, 4);
    // One notice for the whole paste, not one per record.
    EXPECT_EQ(owner_.notices, std::vector<std::string>{"1126 0 sent"});

    // All categories shown: pasted records become category 0.
    list_->SetCategoryFilter(CExpenseListCtrl::kAllCategories);
    (void)list_->SetHidePrivate(0);
    // Paste again with all categories shown and privates visible: 4 earlier records plus 3 new
    // gives 7 rows, and the new ones are in category 0.
    list_->FillList(&Table());
    list_->Paste();
    EXPECT_EQ(list_->GetItemCount(), 7);
    for (int row : list_->GetSelectedRows()) EXPECT_EQ(list_->RecordAt(row)->GetCategoryId(), 0);
    EXPECT_EQ(list_->GetSelectedCount(), 3);
    EXPECT_TRUE(answers_.boxes.empty());
}

TEST_F(ExpenseList, PasteFailuresAreShownAndLeaveNoHalfRecord) {
    CExpenseTable source;
    std::vector<CExpenseRecord> clip;
    for (int i = 0; i < 3; ++i) {
        CExpenseRecord r(source, 1);
        ASSERT_EQ(source.AppendBlankRecord(r), rectables::kOk);
        r.SetVendor("v" + std::to_string(i));
        clip.push_back(r);
    }
    ASSERT_TRUE(CopyExpenseRecords(nullptr, clip, "text"));
    list_->FillList(&Table());

    // The table takes no record: message 369 after the paste.
    rectables::FailNextCallForTesting(rectables::FaultOp::AppendBlankRecord, rectables::kErrBadRecord);
    list_->Paste();
    EXPECT_EQ(Table().GetRecordCount(), 0);
    EXPECT_EQ(answers_.boxTexts(), std::vector<std::string>{orvoshare::LoadShareString(369)});

    // The clipboard's block cannot be locked: message 370, nothing added.
    answers_.boxes.clear();
    // The clipboard block cannot be locked: share message 370, with the table still empty.
    clipboard::FailNextLockForTesting();
    list_->Paste();
    EXPECT_EQ(Table().GetRecordCount(), 0);
    EXPECT_EQ(answers_.boxTexts(), std::vector<std::string>{orvoshare::LoadShareString(370)});

    // A row that cannot be made: its record is deleted again, 18065 with the
    // stop icon, the rest of the block left.
    answers_.boxes.clear();
    // The list fails to make the first row. Its record, already appended, is given status 4 and so
    // left in the table as deleted, and the rest of the block is not pasted. One record remains,
    // found only with FindFirst's second argument at 0, and the list stays empty.
    list_->FailNextInsertForTesting();
    list_->Paste();
    ASSERT_EQ(answers_.boxes.size(), 1u);
    EXPECT_EQ(answers_.boxes[0].text, "There is not enough memory to add a new expense.");
    EXPECT_EQ(answers_.boxes[0].icon, ui::Icon::Error);
    EXPECT_EQ(Table().GetRecordCount(), 1);
    CExpenseRecord r(Table(), 1);
    rectables::CExpenseIterator it(Table());
    ASSERT_EQ(it.FindFirst(r, 0), rectables::kOk);
    EXPECT_EQ(r.GetStatus(), 4);
    EXPECT_EQ(list_->GetItemCount(), 0);

    // A clipboard held by another window: 370.
    answers_.boxes.clear();
    // The clipboard cannot be opened: the same message, 370.
    clipboard::FailNextOpenForTesting();
    list_->Paste();
    EXPECT_EQ(answers_.boxTexts(), std::vector<std::string>{orvoshare::LoadShareString(370)});
}

TEST_F(ExpenseList, ACutWhoseCopyFailedDeletesNothing) {
    Add({.vendor = "keep"});
    Add({.vendor = "cut"});
    list_->SetSortMode(CExpenseListCtrl::kUnsorted);
    list_->FillList(&Table());
    Select({1});
    // The copy part of the cut fails, so the row stays, one message box explains it, and no delete
    // question is asked.
    clipboard::FailNextOpenForTesting();
    list_->CutSelection();
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"keep", "cut"}));
    EXPECT_EQ(
        answers_.boxTexts(),
        std::vector<std::string>{"The selected expense items could not be put on the clipboard, so none was cut."});
    EXPECT_TRUE(answers_.modalDialogs.empty());
    // The next cut works, asks nothing and leaves nothing to undo.
    list_->CutSelection();
    EXPECT_EQ(Vendors(), std::vector<std::string>{"keep"});
    EXPECT_TRUE(answers_.modalDialogs.empty());
    EXPECT_TRUE(document_.UndoInfo().IsEmpty());
    EXPECT_EQ(clipboard::TextForTesting(), "\r\n\tOther\t\tUnfiled\tcut\t\t");
    EXPECT_EQ(owner_.notices, std::vector<std::string>{"1125 1 sent"});
}

// ---- delete -----------------------------------------------------------------------------------

TEST_F(ExpenseList, DeleteFollowsTheHostsBlockAndTheArchiveOnShow) {
    // confirm and archive are the host's settings; noBlock makes the host answer the settings
    // message without its block. archiveShown gives the document an archive path. tick clicks the
    // dialog's Archive box, and only if the box is enabled. The last four fields are the expected
    // outcomes.
    struct Case {
        const char* what;
        int confirm, archive;
        bool noBlock, archiveShown, tick;
        ui::Result answer;
        bool asked, deleted, archived, boxEnabled;
    } cases[] = {
        {"defaults", 1, 0, false, false, false, ui::Result::Ok, true, true, false, true},
        {"no question", 0, 0, false, false, false, ui::Result::Ok, false, true, false, true},
        {"archive by default", 0, 1, false, false, false, ui::Result::Ok, false, false, true, true},
        {"archive ticked", 1, 0, false, false, true, ui::Result::Ok, true, false, true, true},
        {"archive shown", 1, 1, false, true, true, ui::Result::Ok, true, true, false, false},
        {"cancelled", 1, 1, false, false, false, ui::Result::Cancel, true, false, false, true},
        {"no block", 0, 1, true, false, false, ui::Result::Ok, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A freshly reset table for each case, so records from earlier cases do not remain.
        rectables::ResetForTesting();
        ASSERT_TRUE(document_.OpenTable(Sys("Expense.dat")));
        document_.UndoInfo().Clear();
        document_.SetArchivePath(c.archiveShown ? Sys("Old.EXA") : "");
        host_->SetSetting("confirm", c.confirm);
        host_->SetSetting("archive", c.archive);
        host_->AnswerSettingsWithoutBlockForTesting(c.noBlock);
        CExpenseRecord a = Add({.vendor = "a"}), b = Add({.vendor = "b"});
        list_->SetSortMode(CExpenseListCtrl::kUnsorted);
        list_->FillList(&Table());
        Select({1});
        answers_.modalDialogs.clear();
        bool enabled = false;
        std::string checkText;
        // The dialog answer records the Archive box's state and caption before answering, so the
        // outcome can be compared with what the dialog offered.
        answers_.modalAnswers.push_back([&](ui::Form& f) {
            auto* box = dynamic_cast<ui::CheckBox*>(f.findComponent("Archive"));
            enabled = box->enabled();
            checkText = box->caption;
            if (c.tick && enabled) box->click();
            return c.answer;
        });
        owner_.notices.clear();
        list_->DeleteSelected(1, 1);
        EXPECT_EQ(!answers_.modalDialogs.empty(), c.asked);
        if (c.asked) {
            EXPECT_EQ(enabled, c.boxEnabled);
            EXPECT_EQ(checkText, "Archive deleted item(s) at next Zumlink\xAE operation");
        }
        answers_.modalAnswers.clear();
        // Only the selected row b changes: it is either deleted (status 4) or archived. a keeps
        // status 1.
        EXPECT_EQ(b.GetStatus() == 4, c.deleted);
        EXPECT_EQ(b.IsArchived(), c.archived);
        EXPECT_EQ(a.GetStatus(), 1);
        // Whenever the answer is Ok, b leaves the list with one undo entry and one 1125 notice,
        // whether it was deleted or archived.
        const bool gone = c.answer == ui::Result::Ok;
        const std::vector<std::string> left = gone ? std::vector<std::string>{"a"} : std::vector<std::string>{"a", "b"};
        EXPECT_EQ(Vendors(), left);
        EXPECT_EQ(document_.UndoInfo().GetCount(), gone ? 1 : 0);
        const std::vector<std::string> notices =
            gone ? std::vector<std::string>{"1125 1 sent"} : std::vector<std::string>();
        EXPECT_EQ(owner_.notices, notices);
    }
    // The host setting is put back so later tests get the settings block again.
    host_->AnswerSettingsWithoutBlockForTesting(false);
}

TEST_F(ExpenseList, UndoKeepsTwoRecordsWithoutIdApartAndQuietDeletesKeepNothing) {
    CExpenseRecord a = Add({.vendor = "a"}), b = Add({.vendor = "b"}), c = Add({.vendor = "c"});
    // Neither record has an id, so the undo entries must still keep the two apart.
    ASSERT_EQ(a.GetRecordId(), 0u);
    ASSERT_EQ(b.GetRecordId(), 0u);
    list_->SetSortMode(CExpenseListCtrl::kUnsorted);
    // The filter is category 0, which the undo info records as its category.
    list_->SetCategoryFilter(0);
    list_->FillList(&Table());
    Select({0, 1});
    answers_.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
    list_->DeleteSelected(1, 1);
    orvocore::CUndoDeleteInfo& undo = document_.UndoInfo();
    ASSERT_EQ(undo.GetCount(), 2);
    EXPECT_EQ(undo.GetCategoryID(), 0);
    // The entries are kept as base records: read them through an expense
    // record assigned from each, as RestoreOne fills its target.
    for (auto [at, vendor] : {std::pair{0, "a"}, std::pair{1, "b"}}) {
        CExpenseRecord kept(Table());
        // The entries are base records; assigning one into an expense record makes its vendor
        // readable.
        static_cast<rectables::CBaseRecord&>(kept) = *undo.GetAt(at);
        EXPECT_EQ(kept.GetVendor(), vendor) << at;
    }
    CExpenseRecord back(Table(), 1);
    // RestoreOne restores the last entry, b, and sets its status back to 1. a stays deleted.
    ASSERT_TRUE(undo.RestoreOne(back));
    EXPECT_EQ(back.GetVendor(), "b");
    EXPECT_EQ(b.GetStatus(), 1);
    EXPECT_EQ(a.GetStatus(), 4);
    // Without undo: nothing kept, no question.
    Select({0});
    answers_.modalDialogs.clear();
    // With both flags 0 there is no question and no undo entry. The only row left, c, is deleted,
    // and the undo count stays at the earlier 1.
    list_->DeleteSelected(0, 0);
    EXPECT_TRUE(answers_.modalDialogs.empty());
    EXPECT_EQ(c.GetStatus(), 4);
    EXPECT_EQ(undo.GetCount(), 1);  // the earlier delete's, untouched
    // Nothing selected, or no view's document: nothing happens.
    ListOwner lone;
    // This list's owner has no document, so even with every row selected DeleteSelected changes
    // nothing.
    CExpenseListCtrl orphan(&form_, &lone, 18302);
    orphan.FillList(&Table());
    orphan.SelectAllItems(true);
    const int rows = orphan.GetItemCount();
    ASSERT_GT(rows, 0);
    orphan.DeleteSelected(0, 0);
    EXPECT_EQ(orphan.GetItemCount(), rows);
}

// ---- category -------------------------------------------------------------------------------

TEST_F(ExpenseList, ChangingTheCategoryUnderAFilterRemovesTheRowsAndKeepsOneSelected) {
    for (const char* v : {"a", "b", "c", "d"}) Add({.vendor = v, .category = 1});
    list_->SetSortMode(CExpenseListCtrl::kUnsorted);
    list_->SetCategoryFilter(1);
    list_->FillList(&Table());
    Select({1, 2});
    // Moving rows b and c to category 2 takes them out of category 1's list. The selection goes to
    // the first selected index, 1, which now holds d. One notice is posted.
    list_->ChangeCategory(ID_CATEGORY_FIRST + 2);
    EXPECT_EQ(Vendors(), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(list_->GetSelectedRows(), std::vector<int>{1});  // the first selected index
    EXPECT_EQ(owner_.notices, std::vector<std::string>{"1127 0 posted"});
    // All categories shown: the rows stay, with their new category.
    list_->SetCategoryFilter(CExpenseListCtrl::kAllCategories);
    list_->FillList(&Table());
    Select({3});
    // Under all categories the row stays and only its category changes, here to 0.
    list_->ChangeCategory(ID_CATEGORY_FIRST + 0);
    EXPECT_EQ(list_->GetItemCount(), 4);
    EXPECT_EQ(list_->RecordAt(3)->GetCategoryId(), 0);
    // The last rows leave: the last row is selected.
    list_->SetCategoryFilter(1);
    list_->FillList(&Table());
    Select({0});
    list_->ChangeCategory(ID_CATEGORY_FIRST + 5);
    EXPECT_EQ(list_->GetItemCount(), 0);
    // 1590 and 1591 (16, 17) do nothing.
    owner_.notices.clear();
    // These two ids change nothing and post no notice.
    list_->ChangeCategory(1590);
    list_->ChangeCategory(1591);
    EXPECT_TRUE(owner_.notices.empty());
}

TEST_F(ExpenseList, MaskedPrivateRecordsNeedThePassword) {
    ASSERT_EQ(userstore::InitialiseStore(), userstore::kOk);
    userstore::User u;
    ASSERT_EQ(userstore::FindUserByName("Orvo User", u), userstore::kOk);
    ASSERT_EQ(userstore::SetPassword(u.id, "pw"), userstore::kOk);
    Add({.vendor = "secret", .category = 1, .isPrivate = true});
    // With masking on, the private record needs the user's password before its category can change
    // or it can be copied or cut.
    list_->SetMasking(true);
    list_->FillList(&Table());
    Select({0});
    auto refuse = [](ui::Form&) { return ui::Result::Cancel; };
    // Each refusal stops one action: category kept, copy false, cut removes nothing. The clipboard
    // gets no text.
    answers_.modalAnswers = {refuse, refuse, refuse};
    list_->ChangeCategory(ID_CATEGORY_FIRST + 2);
    EXPECT_EQ(list_->RecordAt(0)->GetCategoryId(), 1);
    EXPECT_FALSE(list_->CopySelection());
    list_->CutSelection();
    EXPECT_EQ(list_->GetItemCount(), 1);
    EXPECT_EQ(answers_.modalDialogs, std::vector<std::string>(3, "PasswordDialog"));
    EXPECT_FALSE(clipboard::IsClipboardFormatAvailable(clipboard::CF_TEXT));
    // "PW" is accepted for the stored "pw", and the change then goes through.
    answers_.modalAnswers = {[](ui::Form& f) {
        dynamic_cast<ui::Edit*>(f.findComponent("Password"))->setText("PW");
        return ui::Result::Ok;
    }};
    list_->ChangeCategory(ID_CATEGORY_FIRST + 2);
    EXPECT_EQ(list_->RecordAt(0)->GetCategoryId(), 2);
    // Not masked: no question.
    list_->SetMasking(false);
    answers_.modalDialogs.clear();
    EXPECT_TRUE(list_->CopySelection());
    EXPECT_TRUE(answers_.modalDialogs.empty());
}

// ---- menus and keys -----------------------------------------------------------------------------

TEST_F(ExpenseList, ContextMenusFollowTheSelectionTheClipboardAndTheTargets) {
    auto state = [](mfc::CMenu* m, int id) { return m->GetMenuState(static_cast<unsigned>(id), mfc::MF_BYCOMMAND); };
    // No row under the click, an empty list, nothing on the clipboard.
    mfc::CMenu* menu = list_->OnContextMenu(-1, 10, 20);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuItemCount(), 3);
    EXPECT_EQ(state(menu, ID_EDIT_PASTE), mfc::MF_GRAYED);
    EXPECT_EQ(state(menu, ID_LIST_SELECT_ALL), mfc::MF_GRAYED);
    EXPECT_EQ(state(menu, ID_NEW_EXPENSE), 0u);
    // The menu is shown 3 below the y given, 20.
    EXPECT_EQ(menu->shownY(), 23);

    Add({.vendor = "a"});
    list_->FillList(&Table());
    // Two drag targets loaded from the profile give the Send To submenu.
    ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Drag", "Word;Excel"));
    ASSERT_EQ(owner_.targets.LoadAllReceptacles("Expense", "Drag"), 2);
    menu = list_->OnContextMenu(0, 0, 0);
    // A row under the click gives the full menu of 12 items. Copy, Cut and Delete are grayed while
    // no row is selected.
    ASSERT_EQ(menu->GetMenuItemCount(), 12);
    EXPECT_EQ(state(menu, ID_EDIT_COPY), mfc::MF_GRAYED);
    EXPECT_EQ(state(menu, ID_EDIT_CUT), mfc::MF_GRAYED);
    EXPECT_EQ(state(menu, ID_LIST_DELETE), mfc::MF_GRAYED);
    EXPECT_EQ(state(menu, ID_LIST_SELECT_ALL), 0u);
    EXPECT_EQ(menu->GetMenuString(9), "Change Category");
    // The Change Category submenu lists the categories by id, so index 2 is Paris.
    EXPECT_EQ(menu->GetSubMenu(9)->GetMenuString(2), "Paris");
    EXPECT_EQ(menu->GetMenuItemID(10), 0u);  // the separator before Send To
    EXPECT_EQ(menu->GetMenuString(11), "&Send To");
    EXPECT_EQ(menu->GetSubMenu(11)->GetMenuItemID(1), 5825u);

    Select({0});
    ASSERT_TRUE(list_->CopySelection());
    // After a copy with one row selected, Copy, Cut, Delete and Paste are all enabled.
    menu = list_->OnContextMenu(0, 0, 0);
    for (int id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_LIST_DELETE, ID_EDIT_PASTE}) EXPECT_EQ(state(menu, id), 0u) << id;
    // A chosen item's command comes back to the list: Select All, through
    // the driver as a person picks it.
    list_->DeselectAll();
    std::ostringstream out, log;
    ui::ActionDriver driver(out, log);
    // The driver finds the menu item by the path "18300Menu/Select All" and clicks it; the command
    // reaches the list, which selects its one row.
    ASSERT_TRUE(driver.parse({"--click", "18300Menu/Select All"}));
    EXPECT_EQ(driver.run(app_), 0) << log.str();
    EXPECT_EQ(list_->GetSelectedCount(), 1);

    // Outside a view: no menu.
    ListOwner* none = nullptr;
    // A null owner gives no menu.
    CExpenseListCtrl orphan(&form_, none, 18303);
    EXPECT_EQ(orphan.OnContextMenu(-1, 0, 0), nullptr);
}

TEST_F(ExpenseList, TheCategoryPopupOpensOnTheOneSelectedRowsCategoryCell) {
    Add({.vendor = "a"});
    Add({.vendor = "b", .isPrivate = true});
    list_->SetSortMode(CExpenseListCtrl::kUnsorted);
    list_->FillList(&Table());
    Select({0});
    // The popup needs the Category column (9) of the single selected row; the x given becomes the
    // menu's left edge.
    EXPECT_EQ(list_->OnClickCell(0, 1, 5), nullptr);  // not the Category column
    EXPECT_EQ(list_->OnClickCell(1, 9, 5), nullptr);  // not the selected row
    mfc::CMenu* menu = list_->OnClickCell(0, 9, 333);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuString(1), "New York");
    EXPECT_EQ(menu->shownX(), 333);
    // The menu opens at the bottom of the category cell.
    EXPECT_EQ(menu->shownY(), list_->CellRect(0, 9).bottom);
    // The chosen category is applied only after messages are processed.
    EXPECT_TRUE(menu->root().items()[2]->click());
    app_.processMessages();
    EXPECT_EQ(list_->RecordAt(0)->GetCategoryId(), 2);
    Select({0, 1});
    EXPECT_EQ(list_->OnClickCell(0, 9, 5), nullptr);  // two rows selected
    // A masked private row gets no popup, and neither does any mode other than report.
    list_->SetMasking(true);
    Select({1});
    EXPECT_EQ(list_->OnClickCell(1, 9, 5), nullptr);  // masked
    list_->SetMasking(false);
    list_->SetViewMode(orvoui::kSmallIcons);
    EXPECT_EQ(list_->OnClickCell(1, 9, 5), nullptr);  // not report mode
}

TEST_F(ExpenseList, EnterEditsTheSelectedRowOrMakesANewOne) {
    Add({.vendor = "a"});
    list_->FillList(&Table());
    // Enter with no selection posts 18328; with a row selected it posts 18332. Space is not taken.
    EXPECT_TRUE(list_->keyDown(ui::VK_RETURN));
    Select({0});
    EXPECT_TRUE(list_->keyDown(ui::VK_RETURN));
    EXPECT_FALSE(list_->PreTranslateMessage(ui::VK_SPACE));
    EXPECT_EQ(owner_.notices, (std::vector<std::string>{"18328 0 posted", "18332 0 posted"}));
    // Send To's commands go on to the module's main window (the host's).
    EXPECT_TRUE(list_->OnCmdMsg(5830, mfc::CN_COMMAND, nullptr, nullptr));
    app_.processMessages();
    const auto messages = host_->WindowMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "0x0111 wParam=5830 lParam=0"), messages.end());
}

TEST_F(ExpenseList, TypePicturesTakeTheAccentAndMaskTheirMagenta) {
    // Both sizes have 29 type pictures, at widths 32 and 16.
    for (bool large : {true, false}) {
        mfc::CImageList images;
        ASSERT_TRUE(CExpenseListCtrl::MakeTypeImageList(images, large));
        EXPECT_EQ(images.GetImageCount(), 29);
        EXPECT_EQ(images.width(), large ? 32 : 16);
        const graphics::Bitmap* taxi = images.Image(23);
        ASSERT_NE(taxi, nullptr);
        // The magenta corner is masked out, so pixel (0, 0) is transparent.
        EXPECT_FALSE(images.Opaque(23, 0, 0));  // magenta corner
        // Pixel (1, 1) at 3 bytes a pixel. Its bytes, read in reverse as red, green and blue,
        // equal the accent colour, and the pixel is opaque.
        const std::uint8_t* frame = taxi->row(1) + 3;
        const graphics::Color accent = orvoui::OUIGetColor(orvoui::kColorAccent);
        EXPECT_EQ((graphics::Color{frame[2], frame[1], frame[0]}), accent);
        EXPECT_TRUE(images.Opaque(23, 1, 1));
        EXPECT_FALSE(*images.Image(23) == *images.Image(24));
    }
    mfc::CImageList header;
    ASSERT_TRUE(CExpenseListCtrl::MakeHeaderImageList(header));
    EXPECT_EQ(header.GetImageCount(), 3);
    // Without the language library there are no pictures.
    mfc::AfxGetModuleState()->resourceFile.clear();
    mfc::CImageList none;
    EXPECT_FALSE(CExpenseListCtrl::MakeTypeImageList(none, true));
}

}  // namespace
}  // namespace orvo::expense
