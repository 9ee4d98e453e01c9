// The printed expense report's summary items: a totals line of the weekly
// summary (a type line, a week-totals line or a totals line) with the week
// header above the first line of a week, or of a page, and the header of
// the exchange rates used above the first line of a converted report.
//
// Every item lays out in the remaining rectangle it is given: the summary
// table has a label column of W / 6 and eight columns of (W - W / 6) / 8
// (the seven days, then the total); a line step is the font's text height
// and a quarter. Texts are the language library's strings. Items borrow
// the lines, the table and the rate table; interface thread only.
#pragma once

#include <string>
#include <vector>

#include "modules/expense/currency.h"
#include "modules/expense/expense_report.h"
#include "platform/desktop/printer/printer.h"
#include "platform/standins/orvocore/print_item.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

inline constexpr int IDS_PRINT_TITLE = 18044, IDS_PRINT_ITEMS = 18045, IDS_PRINT_TYPE = 18046, IDS_PRINT_AMOUNT = 18047,
                     IDS_PRINT_PAYMENT = 18048, IDS_PRINT_VENDOR = 18049, IDS_PRINT_CITY = 18050, IDS_WEEK_OF = 18055,
                     IDS_SUB_TOTAL = 18056, IDS_WEEK_TOTALS = 18057, IDS_TOTALS = 18058, IDS_EXCHANGE_RATES = 18059;
// A printout of the selection with nothing selected: its text and caption.
inline constexpr int IDS_PRINT_NO_SELECTION = 289, IDS_PRINT_CAPTION = 290;

// The week's box: its dates, weekday names and column titles.
class CWeekHeader : public orvocore::CPrintItem {
public:
    CWeekHeader(printer::Font font, std::int64_t date, int firstDay)
        : CPrintItem(std::move(font)), date_(date), firstDay_(firstDay) {}
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override;

private:
    std::int64_t date_;
    int firstDay_;
};

// "Currency Exchange Rates" and a cell "1.00 X = rate Y" per known rate.
class CRateSummaryHeader : public orvocore::CPrintItem {
public:
    CRateSummaryHeader(printer::Font font, const RateTable& rates, int reportCurrency, int rateCount,
                       const rectables::CExpenseTable& table)
        : CPrintItem(std::move(font)),
          rates_(rates),
          reportCurrency_(reportCurrency),
          rateCount_(rateCount),
          table_(table) {}
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override;

private:
    const RateTable& rates_;
    int reportCurrency_, rateCount_;
    const rectables::CExpenseTable& table_;
};

// A line of the summary: its fonts are the normal and bold summary fonts
// and the view's base font.
class CExpenseTotalsItem : public orvocore::CRecordPrintItem {
public:
    // `previous` null for the first line; `showRates` on the first item of
    // a converted report.
    CExpenseTotalsItem(const printer::Font& normal, const printer::Font& bold, const printer::Font& base,
                       const ReportLine& line, const ReportLine* previous, const rectables::CExpenseTable& table,
                       bool showRates, const RateTable& rates, int reportCurrency, int rateCount, int firstDay);
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override;
    bool NewWeek() const { return newWeek_; }

private:
    int Body(printer::DeviceContext& dc, graphics::Rect& r, bool measure);
    const ReportLine& line_;
    const ReportLine* previous_;
    const rectables::CExpenseTable& table_;
    bool showRates_;
    int rateCount_;
    CWeekHeader week_;
    CRateSummaryHeader rateHeader_;
    bool newWeek_;
};

// The symbol of a currency number, that of the distance unit for S + 4.
std::string SymbolOfSlot(const rectables::CExpenseTable& table, int slot);

}  // namespace orvo::expense

namespace orvo::expense {

// "Expense List for <user>" over "<category> Items".
class CExpensePageHeader : public orvocore::CPageHeader {
public:
    CExpensePageHeader(printer::Font title, printer::Font subtitle, std::string category)
        : CPageHeader(std::move(title), std::move(subtitle)), category_(std::move(category)) {}
    // Flag 0: "Expense List for %s" filled with the user's name; else the
    // name alone.
    std::string GetTitle(int flag) override;
    // The category name; with flag 0 followed by "Items", with a space
    // unless the name ends in a kanji or kana.
    std::string GetSubtitle(int flag) override;

private:
    std::string category_;
};

// The header line of a record: the left text word-wrapped in the second
// font, the right text on one line at the right in the first.
class CExpenseRecHeader : public orvocore::CRecHeaderPrintItem {
public:
    CExpenseRecHeader(printer::Font first, printer::Font second, std::string left, std::string right)
        : CRecHeaderPrintItem(std::move(first), std::move(second)), left_(std::move(left)), right_(std::move(right)) {}
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override;
    const std::string& Left() const { return left_; }
    const std::string& Right() const { return right_; }

private:
    std::string left_, right_;
};

// One expense with its fields: the group header when a new group starts
// (by type or by day, after the list's order), the header line, Amount,
// Payment, Vendor, City, Attendees and, with notes on, the note.
//
// An item that does not fit where it is goes to the next page whole,
// except that its note goes on over the pages. On a page of its own, an
// item taller than the page goes on over the pages field by field (a
// long attendee list with it): no expense is left out.
class CExpenseRecordItem : public orvocore::CRecordPrintItem {
public:
    // `sortOrder` 0 by date, 1 by type; `previous` null for the first.
    CExpenseRecordItem(const printer::Font& f1, const printer::Font& f2, const printer::Font& f3,
                       const rectables::CExpenseRecord& record, const rectables::CExpenseRecord* previous,
                       const rectables::CExpenseTable& table, int printNotes, int sortOrder, std::string category);
    int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) override;
    // What fits of an item that does not fit whole (see above): the parts
    // before the field that does not fit and that field's lines that fit;
    // the rest is the item on the next page. False (nothing drawn) when
    // nothing may be printed here.
    bool PrintPart(printer::DeviceContext& dc, graphics::Rect& remaining) override;
    bool NewGroup() const { return newGroup_; }
    // The labels of the fields printed, in order.
    std::vector<std::string> FieldLabels() const;

private:
    struct Field {
        std::string label, value;
    };
    // Part i: 0 the group header (with its blank line, when a new group
    // starts), 1 the record header, 2 on the fields.
    std::size_t PartCount() const { return 2 + fields_.size(); }
    int PrintOnePart(printer::DeviceContext& dc, graphics::Rect& r, bool measure, std::size_t part);
    // Parts [from, to) from r's top; 0 when they all fitted.
    int PrintParts(printer::DeviceContext& dc, graphics::Rect& r, bool measure, std::size_t from, std::size_t to);
    bool newGroup_;
    bool printNote_ = false;
    orvocore::CGroupHeader group_;
    CExpenseRecHeader header_;
    std::vector<Field> fields_;
    // Where printing goes on: the first part not printed yet, and whether
    // its field is the rest of one begun on an earlier page (no label).
    std::size_t next_ = 0;
    bool continuing_ = false;
};

}  // namespace orvo::expense
