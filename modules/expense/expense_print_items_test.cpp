// The summary's print items: labels of totals lines, week headers on new
// weeks and restarts, empty cells, and the rate header's cells and rows.
#include "modules/expense/expense_print_items.h"

#include <gtest/gtest.h>

#include <map>

#include "modules/expense/expense_test_support.h"
#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"
#include "platform/standins/orvoui/password.h"

namespace orvo::expense {
namespace print_items_test {

using printer::Call;
using printer::DeviceContext;

// The currency number every line and item in these tests uses as the report currency, and the
// expense type whose printed label the tests expect to be "Lunch".
constexpr int kUS = 23, kLunch = 15;

// Noon keeps the value inside the same local calendar day even when the clock's conversion moves
// it by an hour or so.
std::int64_t Local(int year, int month, int day) {
    clock::LocalTime t;
    t.year = year, t.month = month, t.day = day, t.hour = 12;
    return clock::FromLocal(t);
}

// Each test starts with an open document and page while printer calls are recorded, so Texts can
// read back exactly what an item drew.
class PrintItems : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears printer faults another test may have left, so the document and the page below can
        // start.
        printer::ResetFaultsForTesting();
        ASSERT_TRUE(dc_.StartDoc("items"));
        ASSERT_TRUE(dc_.StartPage());
        // -1.0 marks a rate as not known, as ExpenseReport::Clear does; only the rate test fills
        // some in.
        rates_.fill(-1.0);
    }
    void TearDown() override { dc_.AbortDoc(); }
    // Prints the item in a fresh page area; the texts it drew.
    std::vector<std::string> Texts(orvocore::CPrintItem& item, int width = 2400, int* result = nullptr) {
        // The recording grows over the whole test, so only calls made after this count belong to
        // this item.
        const std::size_t from = printer::LastDocCallsForTesting().size();
        // The area's top is 75; the rate test relies on this to tell cell rectangles, which lie
        // lower, from anything drawn at the top.
        graphics::Rect remaining{75, 75, 75 + width, 3200}, consumed;
        // With measure false the item draws, so its texts appear in the recording.
        const int r = item.Print(dc_, remaining, consumed, false);
        if (result) *result = r;
        std::vector<std::string> texts;
        const auto calls = printer::LastDocCallsForTesting();
        for (std::size_t i = from; i < calls.size(); ++i)
            if (calls[i].kind == Call::Kind::Text) texts.push_back(calls[i].text);
        return texts;
    }
    std::unique_ptr<CExpenseTotalsItem> Item(const ReportLine& line, const ReportLine* previous, bool showRates = false,
                                             int rateCount = 0) {
        // The normal font is also the base font, and firstDay 0 starts weeks on Sunday: a Monday,
        // 4 March 2024, falls in the week of 3 March to 9 March.
        return std::make_unique<CExpenseTotalsItem>(normal_, bold_, normal_, line, previous, table_, showRates, rates_,
                                                    kUS, rateCount, 0);
    }
    static bool Has(const std::vector<std::string>& texts, const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
    testutil::ScopedLanguageLibrary language_;
    printer::ScopedCallRecordingForTesting recording_;
    DeviceContext dc_{printer::Settings{}};
    printer::Font normal_{"DejaVu Sans", graphics::kBlack, -37, false};
    printer::Font bold_{"DejaVu Sans", graphics::kBlack, -37, true};
    rectables::CExpenseTable table_;
    RateTable rates_{};
};

// A totals line after a week-totals line carries the "Totals" label, one after another totals line
// does not, and a restart on a new page brings the label back.
TEST_F(PrintItems, TotalsLabelOnlyOnTheFirstOfConsecutiveTotalsUnlessRestarted) {
    // The week line has 20 in index 1 (Monday) and 20 in index 7, the total.
    const ReportLine week{kWeekTotalsLine, kUS, Local(2024, 3, 4), {0, 20, 0, 0, 0, 0, 0, 20}};
    const ReportLine t1{kTotalsLine, 7, 0, {0, 0, 0, 30, 0, 0, 0, 30}};
    const ReportLine t2{kTotalsLine, 8, 0, {0, 0, 0, 5, 0, 0, 0, 5}};
    // Only t3 is in the report currency, so only it prints the "($)" symbol; t1 and t2 use
    // currencies 7 and 8.
    const ReportLine t3{kTotalsLine, kUS, 0, {0, 20, 0, 0, 0, 0, 0, 20}};
    EXPECT_TRUE(Has(Texts(*Item(t1, &week)), "Totals"));
    EXPECT_FALSE(Has(Texts(*Item(t2, &t1)), "Totals"));
    auto third = Item(t3, &t2);
    const auto texts = Texts(*third);
    EXPECT_FALSE(Has(texts, "Totals"));
    EXPECT_TRUE(Has(texts, "($)"));
    third->SetRestart(true);  // first on a new page
    EXPECT_TRUE(Has(Texts(*third), "Totals"));
    // A totals line never gets a week header.
    EXPECT_FALSE(third->NewWeek());
    // Each drawn text is checked on its own, so a "Week of" anywhere inside one of them fails.
    for (const std::string& t : Texts(*third)) EXPECT_EQ(t.find("Week of"), std::string::npos) << t;
}

TEST_F(PrintItems, WeekHeaderOnANewWeekAndOnRestart) {
    // Monday 4 March and Tuesday 5 March fall in the same Sunday-started week, so the second line
    // needs no week header of its own.
    const ReportLine first{kLunch, kUS, Local(2024, 3, 4), {0, 20, 0, 0, 0, 0, 0, 20}};
    const ReportLine same{kLunch + 8, kUS, Local(2024, 3, 5), {0, 0, 20, 0, 0, 0, 0, 20}};
    auto a = Item(first, nullptr);
    EXPECT_TRUE(a->NewWeek());
    const auto texts = Texts(*a);
    // The header spans Sunday to Saturday around the Monday line: 3/3/2024 to 3/9/2024.
    EXPECT_TRUE(Has(texts, "Week of 3/3/2024 - 3/9/2024"));
    const std::vector<std::string> days = {"Sunday", "Monday",   "Tuesday", "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Type",    "3/3/2024"};
    for (const std::string& d : days) EXPECT_TRUE(Has(texts, d)) << d;
    EXPECT_TRUE(Has(texts, "Sub Total"));
    EXPECT_TRUE(Has(texts, "Lunch"));
    // A previous line in the same week keeps the header off until SetRestart asks for it again.
    auto b = Item(same, &first);
    EXPECT_FALSE(b->NewWeek());
    EXPECT_FALSE(Has(Texts(*b), "Week of 3/3/2024 - 3/9/2024"));
    b->SetRestart(true);
    EXPECT_TRUE(Has(Texts(*b), "Week of 3/3/2024 - 3/9/2024"));
}

TEST_F(PrintItems, ZeroCellsStayEmptyAndTheRowMustFit) {
    // 12.5 in index 1 (Monday) and index 7 (the total) prints as "12.50"; the other six cells are
    // zero.
    const ReportLine line{kLunch, kUS, Local(2024, 3, 4), {0, 12.5, 0, 0, 0, 0, 0, 12.5}};
    // A previous line in the same week keeps the week header out, so only the row's own texts are
    // drawn.
    const ReportLine prev = line;
    auto item = Item(line, &prev);
    const auto texts = Texts(*item);
    // The label, its symbol and two values: Monday's and the total.
    EXPECT_EQ(texts, (std::vector<std::string>{"($)", "Lunch", "12.50", "12.50"}));
    // Too little room: nothing drawn, the remaining top at its bottom.
    graphics::Rect small{75, 75, 2475, 90}, consumed;
    EXPECT_EQ(item->Print(dc_, small, consumed, false), orvocore::kPrintNoRoom);
    EXPECT_EQ(small.top, small.bottom);
    // All eight amounts are zero, so only the symbol and the label are drawn.
    const ReportLine nothing{kLunch, kUS, Local(2024, 3, 4), {}};
    EXPECT_EQ(Texts(*Item(nothing, &prev)), (std::vector<std::string>{"($)", "Lunch"}));
}

TEST_F(PrintItems, RateCellsWrapIntoRowsAtLeastASampleWide) {
    // Currencies 0 to 11 get the rates 0.5, 1.5 up to 11.5; with rateCount 12 the header shows
    // twelve cells.
    for (int i = 0; i < 12; ++i) rates_[static_cast<std::size_t>(i)] = 0.5 + i;
    rates_[kUS] = 1.0;  // the report currency is not shown
    dc_.SetFont(normal_);
    // The sample text is the width every cell is expected to have at least, plus a margin of 12,
    // whenever more than one cell fits on a row.
    const int sample = dc_.TextWidth("WWW WWWW.WWW = WWW WWWW.WWW");
    struct Case {
        int width;
        std::size_t perRow;
    } cases[] = {{1600, static_cast<std::size_t>(1600 / (sample + 12))}, {sample / 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CRateSummaryHeader header(normal_, rates_, kUS, 12, table_);
        const std::size_t start = printer::LastDocCallsForTesting().size();
        int result = -1;
        const auto texts = Texts(header, c.width, &result);
        EXPECT_EQ(result, orvocore::kPrintFitted);
        EXPECT_EQ(texts.front(), "Currency Exchange Rates");
        EXPECT_EQ(texts.size(), 13u);
        EXPECT_EQ(texts[1], "$1.000 = $0.500");  // currency 0 (Australia) in dollars, three digits
        std::map<int, std::size_t> rows;
        const auto calls = printer::LastDocCallsForTesting();
        for (std::size_t i = start; i < calls.size(); ++i)
            if (calls[i].kind == Call::Kind::Rectangle && calls[i].rect.top > 75) {
                ++rows[calls[i].rect.top];
                if (c.perRow > 1) {
                    EXPECT_GE(calls[i].rect.width(), sample + 12);
                }
            }
        ASSERT_GT(c.perRow, 0u);
        // The rows are the ceiling of 12 cells over the cells per row: with 5 per row, (12 + 4) /
        // 5 gives 3 rows.
        EXPECT_EQ(rows.size(), (12 + c.perRow - 1) / c.perRow);
        // Rows fill from the first, so the first row is full.
        EXPECT_EQ(rows.begin()->second, c.perRow);
    }
    // Shown once, on the first item of a converted report.
    const ReportLine line{kLunch, kUS, Local(2024, 3, 4), {0, 1, 0, 0, 0, 0, 0, 1}};
    // The rate header needs both showRates and a rate count above zero.
    EXPECT_TRUE(Has(Texts(*Item(line, nullptr, true, 12)), "Currency Exchange Rates"));
    EXPECT_FALSE(Has(Texts(*Item(line, nullptr, false, 12)), "Currency Exchange Rates"));
    EXPECT_FALSE(Has(Texts(*Item(line, nullptr, true, 0)), "Currency Exchange Rates"));
}

// Three cases: an empty note with notes on adds no field, a note with notes off adds none, and a
// note with notes on adds "Note:" as the last field and its text as the last drawn.
TEST_F(PrintItems, DetailItemsEndWithAttendeesUnlessANoteIsPrinted) {
    rectables::CExpenseRecord r(table_, 1);
    ASSERT_EQ(table_.AppendBlankRecord(r), rectables::kOk);
    // The record stores its date as an unsigned 32-bit value, so the 64-bit time is narrowed.
    r.SetDate(static_cast<std::uint32_t>(Local(2024, 3, 4)));
    r.SetExpenseType(kLunch);
    r.SetCurrency(kUS);
    r.SetAmount("1234.5");
    r.SetVendor("Deli");
    r.SetAttendees("Ann, Bob");
    const std::vector<std::string> base = {"Amount:", "Payment:", "Vendor:", "City:", "Attendees:"};
    struct Case {
        const char* note;
        int printNotes;
        bool withNote;
    } cases[] = {{"", 1, false}, {"lunch with the team", 0, false}, {"lunch with the team", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        r.SetNote(c.note);
        // With no previous record the item starts a new group, and sortOrder 0 means sorted by
        // date.
        CExpenseRecordItem item(normal_, normal_, bold_, r, nullptr, table_, c.printNotes, 0, "Paris");
        std::vector<std::string> want = base;
        if (c.withNote) want.push_back("Note:");
        EXPECT_EQ(item.FieldLabels(), want);
        const auto texts = Texts(item);
        EXPECT_EQ(texts.back(), c.withNote ? "lunch with the team" : "Ann, Bob");
        // The amount text "1234.5" prints with a thousands separator and two decimals.
        EXPECT_TRUE(Has(texts, "$1,234.50"));
        EXPECT_TRUE(Has(texts, "Lunch"));  // the header's left text, sorted by date
        EXPECT_TRUE(Has(texts, "Paris"));
        EXPECT_TRUE(Has(texts, "3/4/2024"));  // the day's group header, always on the first
    }
    // Sorted by type: the date on the left, a new group only when the type changes.
    rectables::CExpenseRecord next(table_, 1);
    ASSERT_EQ(table_.AppendBlankRecord(next), rectables::kOk);
    // The second record copies the first and then gets a negative payment type.
    next.Assign(r);
    next.SetPaymentType(-1);
    // Sorted by type (sortOrder 1) with the same type as the previous record, no group header is
    // drawn.
    CExpenseRecordItem same(normal_, normal_, bold_, next, &r, table_, 1, 1, "Paris");
    EXPECT_FALSE(same.NewGroup());
    const auto texts = Texts(same);
    EXPECT_EQ(texts[1], "3/4/2024");
    EXPECT_FALSE(Has(texts, "Unfiled")) << "a negative payment prints empty";
    // A different type than the previous record starts a new group.
    next.SetExpenseType(kLunch + 1);
    EXPECT_TRUE(CExpenseRecordItem(normal_, normal_, bold_, next, &r, table_, 1, 1, "Paris").NewGroup());
}

TEST_F(PrintItems, PageHeaderNamesTheUserAndTheCategory) {
    // The title's name comes from the current user set here.
    ASSERT_TRUE(orvoui::OUISetCurrentUser("Orvo User"));
    CExpensePageHeader header(bold_, normal_, "Paris");
    EXPECT_EQ(header.GetTitle(0), "Expense List for Orvo User");
    EXPECT_EQ(header.GetTitle(1), "Orvo User");
    EXPECT_EQ(header.GetSubtitle(0), "Paris Items");
    EXPECT_EQ(header.GetSubtitle(1), "Paris");
    // A name ending in kana or kanji takes no space (code page 932).
    const int page = text::SystemCodePage();
    text::SetSystemCodePage(932);
    struct Case {
        const char* utf8;
        const char* items;
    } cases[] = {{"\xE5\xA4\xA7\xE9\x98\xAA", "Items"},                          // kanji
                 {"\xE3\x81\x8A\xE3\x81\xBF\xE3\x82\x84\xE3\x81\x92", "Items"},  // hiragana
                 {"\xEF\xBE\x83\xEF\xBD\xBD\xEF\xBE\x84", "Items"},              // half-width katakana
                 {"Tokyo", " Items"}};
    for (const Case& c : cases) {
        // Names are turned into the system code page because that is the encoding the subtitle
        // inspects for its last character; the ASCII "Tokyo" keeps its space.
        const std::string name = text::Utf8ToSystem(c.utf8);
        EXPECT_EQ(CExpensePageHeader(bold_, normal_, name).GetSubtitle(0), name + c.items) << c.utf8;
    }
    text::SetSystemCodePage(page);
}

}  // namespace print_items_test
}  // namespace orvo::expense
