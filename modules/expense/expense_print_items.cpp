/*
 * Lays out the printed expense report's items: the week header and exchange-rate header of the
 * weekly summary, its totals rows, and each expense record with its group line, header line and
 * labelled fields. Each Print takes the page's remaining rectangle and returns kPrintFitted or
 * kPrintNoRoom. On success it moves remaining.top just past what it used and reports that area in
 * consumed; with measure set it lays out without drawing. CExpenseTotalsItem stacks an optional
 * rate header and week header above its own row. CExpenseRecordItem is built of parts that
 * PrintPart can spread over pages, keeping next_ and continuing_ between calls so that a later
 * Print resumes where the last page stopped.
 */
#include "modules/expense/expense_print_items.h"

#include <cstdio>

#include "modules/expense/expense_ids.h"
#include "platform/base/clock/clock.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocore/orvocore.h"

namespace orvo::expense {
namespace {

using orvocore::kPrintFitted;
using orvocore::kPrintNoRoom;
using printer::DeviceContext;
// Fill of the title boxes of the week and rate headers.
constexpr graphics::Color kLightGrey{192, 192, 192};
// Gap, in device units, between a cell's frame and its text; also the pen width and outset of the
// frame around a week-totals row.
constexpr int kInset = 6;
// Cell text stays on one vertically centred line, and "&" prints as itself instead of marking a
// prefix.
constexpr unsigned kCell = printer::DT_SINGLELINE | printer::DT_VCENTER | printer::DT_NOPREFIX;

// "%f" gives six decimals, e.g. 1.5 becomes "1.500000"; the largest finite double prints in about
// 317 characters, so 512 holds it.
std::string Fixed(double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// The distance slot reads the distance currency; a failed lookup is ignored and yields a default
// CCurInfo.
rectables::CCurInfo InfoOfSlot(const rectables::CExpenseTable& table, int slot) {
    rectables::CCurInfo info;
    (void)table.GetCurrencyInfo(slot == kDistanceSlot ? rectables::kDistanceCurrency : slot, info);
    return info;
}

std::string ShortDate(std::int64_t t) { return orvocore::CIntlTime(t).FormatDate(2); }

// "%s" filled in turn by the values.
std::string Fill(std::string pattern, std::initializer_list<std::string> values) {
    for (const std::string& v : values) {
        const auto at = pattern.find("%s");
        if (at == std::string::npos) break;
        pattern.replace(at, 2, v);
    }
    return pattern;
}

// The height DrawText returns is not needed for cells and is dropped.
void Text(DeviceContext& dc, std::string_view text, graphics::Rect r, unsigned flags) { dc.DrawText(text, r, flags); }

// The label column and the eight value columns of a row.
struct Columns {
    // For w = 2405: label 400, cell (2405 - 400) / 8 = 250, so the eight cells end at 2400 and the
    // 5 left over by rounding stay blank on the right.
    int label, cell;
    explicit Columns(int w) : label(w / 6), cell((w - w / 6) / 8) {}
    graphics::Rect Cell(const graphics::Rect& row, int i) const {  // 0 the label, 1-8 the values
        // Value cell i starts after the label and i - 1 cells, e.g. i = 3 with label 400 and cell
        // 250 starts at row.left + 900.
        const int left = i == 0 ? row.left : row.left + label + (i - 1) * cell;
        return {left, row.top, i == 0 ? row.left + label : left + cell, row.bottom};
    }
};

}  // namespace

std::string SymbolOfSlot(const rectables::CExpenseTable& table, int slot) {
    return InfoOfSlot(table, slot).GetSymbolString();
}

// A box three lines tall: a title with the week's first and last dates, a row of day names, and a
// row of dates with the type and sub-total labels.
int CWeekHeader::Print(DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) {
    if (Empty(remaining)) return kPrintNoRoom;
    orvocore::SavedDrawing saved(dc);
    dc.SetFont(font_);
    const int e = orvocore::LineStep(dc);
    const WeekSpan week = WeekRange(date_, firstDay_);
    const graphics::Rect box{remaining.left, remaining.top, remaining.right, remaining.top + 3 * e};
    // A header that does not fit marks the page full so that nothing else is placed under it.
    if (box.bottom > remaining.bottom) {
        remaining.top = remaining.bottom;
        return kPrintNoRoom;
    }
    if (!measure) {
        dc.SetPen(printer::Pen{2, graphics::kBlack});
        dc.SetBrush(printer::Brush{false, kLightGrey});
        dc.Rectangle(box);
        const graphics::Rect title{box.left, box.top, box.right, box.top + e};
        dc.Rectangle(title);
        Text(dc, Fill(mfc::LoadString(IDS_WEEK_OF), {ShortDate(week.first), ShortDate(week.last)}), title,
             kCell | printer::DT_CENTER);
        dc.Line(box.left, title.bottom, box.right, title.bottom);
        dc.SetBrush(printer::Brush{true});
        const Columns cols(remaining.width());
        const graphics::Rect names{box.left, title.bottom, box.right, title.bottom + e};
        const graphics::Rect dates{box.left, names.bottom, box.right, box.bottom};
        // Days fill value columns 1 to 7, leaving column 8 for the sub-total label and column 0
        // for the type label.
        for (int d = 0; d < 7; ++d) {
            // The day's noon keeps the date whatever the clock change.
            clock::LocalTime t = clock::ToLocal(week.first);
            t.hour = 12;
            // From noon, adding whole days of 86400 seconds lands on the wanted date even across a
            // one-hour clock change.
            const std::int64_t day = clock::FromLocal(t) + d * 86400;
            Text(dc, orvocore::CIntlTime(day).FormatDate("dddd"), cols.Cell(names, d + 1), kCell | printer::DT_CENTER);
            Text(dc, ShortDate(day), cols.Cell(dates, d + 1), kCell | printer::DT_CENTER);
        }
        Text(dc, mfc::LoadString(IDS_PRINT_TYPE), cols.Cell(dates, 0), kCell | printer::DT_CENTER);
        Text(dc, mfc::LoadString(IDS_SUB_TOTAL), cols.Cell(dates, 8), kCell | printer::DT_CENTER);
    }
    consumed = {remaining.left, remaining.top, remaining.right, box.bottom};
    // The next item starts one unit below the box's bottom frame.
    remaining.top = box.bottom + 1;
    return kPrintFitted;
}

// A grey title line, then one framed box per rate that is in use, laid out left to right and
// wrapped onto further rows; each box reads as one unit of a currency equalling the rate in the
// report currency.
int CRateSummaryHeader::Print(DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) {
    if (Empty(remaining)) return kPrintNoRoom;
    orvocore::SavedDrawing saved(dc);
    dc.SetFont(font_);
    dc.SetPen(printer::Pen{2, graphics::kBlack});
    const int e = orvocore::LineStep(dc);
    const int w = remaining.width();
    graphics::Rect title{remaining.left, remaining.top, remaining.right, remaining.top + e};
    if (!measure) {
        dc.SetBrush(printer::Brush{false, kLightGrey});
        dc.Rectangle(title);
        Text(dc, mfc::LoadString(IDS_EXCHANGE_RATES), title, kCell | printer::DT_CENTER);
    }
    dc.SetBrush(printer::Brush{true});
    // One row holds every rate when the width allows it.
    int cell = rateCount_ > 0 ? w / rateCount_ : w;
    const int sample = dc.TextWidth("WWW WWWW.WWW = WWW WWWW.WWW");
    // Cells narrower than the widest expected text plus a 12-unit margin are widened to fit as
    // many such texts as a row allows, e.g. w = 2400 and sample 600 give 2400 / 612 = 3 per row,
    // each 800 wide.
    if (cell < sample + 12) {
        const int perRow = w / (sample + 12);
        // A page narrower than one cell takes one cell per row.
        cell = perRow > 0 ? w / perRow : w;
    }
    const std::string to = InfoOfSlot(table_, reportCurrency_).GetSymbolString();
    int x = remaining.left, y = title.bottom;
    bool any = false;
    for (int i = 0; i <= kDistanceSlot; ++i) {
        const double rate = rates_[static_cast<std::size_t>(i)];
        // A rate of -1.0 marks an unused slot, and the report currency is not converted into
        // itself.
        if (rate == -1.0 || i == reportCurrency_) continue;
        // A row wraps only after its first box, so a box wider than the page still starts the
        // first row.
        if (any && x + cell > remaining.right) x = remaining.left, y += e;
        any = true;
        if (!measure) {
            const std::string text = orvocore::csGetLocaleCurrencyFormat(0x400, SymbolOfSlot(table_, i), "1.00", 3, 1) +
                                     " = " + orvocore::csGetLocaleCurrencyFormat(0x400, to, Fixed(rate), 3, 1);
            const graphics::Rect r{x, y, x + cell, y + e};
            dc.Rectangle(r);
            Text(dc, text, r, kCell | printer::DT_CENTER);
        }
        x += cell;
    }
    // With no rate shown only the title line is used.
    const int bottom = any ? y + e : title.bottom;
    // The fit is checked once the rows are laid out; on failure the page is marked full.
    if (bottom > remaining.bottom) {
        remaining.top = remaining.bottom;
        return kPrintNoRoom;
    }
    consumed = {remaining.left, remaining.top, remaining.right, bottom};
    remaining.top = bottom + 1;
    return kPrintFitted;
}

// newWeek_ is set for a non-totals line whose week differs from the previous line's; with no
// previous line the comparison is with the week holding date 0.
CExpenseTotalsItem::CExpenseTotalsItem(const printer::Font& normal, const printer::Font& bold,
                                       const printer::Font& base, const ReportLine& line, const ReportLine* previous,
                                       const rectables::CExpenseTable& table, bool showRates, const RateTable& rates,
                                       int reportCurrency, int rateCount, int firstDay)
    : CRecordPrintItem(normal, bold, base),
      line_(line),
      previous_(previous),
      table_(table),
      showRates_(showRates),
      rateCount_(rateCount),
      week_(bold, line.date, firstDay),
      rateHeader_(normal, rates, reportCurrency, rateCount, table),
      newWeek_(line.kind != kTotalsLine &&
               WeekRange(line.date, firstDay) != WeekRange(previous ? previous->date : 0, firstDay)) {}

int CExpenseTotalsItem::Print(DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) {
    return MeasureThenDraw(remaining, consumed, measure, [&](graphics::Rect& r, bool m) { return Body(dc, r, m); });
}

int CExpenseTotalsItem::Body(DeviceContext& dc, graphics::Rect& r, bool measure) {
    orvocore::SavedDrawing saved(dc);
    graphics::Rect used = r;
    // The rate header goes first, above the week header, when rates are shown and there are any.
    if (showRates_ && rateCount_ > 0) {
        AddBlankLine(dc, r, used);
        if (rateHeader_.Print(dc, r, used, measure) != kPrintFitted) return kPrintNoRoom;
    }
    if (newWeek_ || restart_) {
        // A totals line gets only the blank line, with no week header.
        if (line_.kind != kTotalsLine) {
            AddBlankLine(dc, r, used);
            if (week_.Print(dc, r, used, measure) != kPrintFitted) return kPrintNoRoom;
        }
        AddBlankLine(dc, r, used);
    }
    dc.SetFont(font_);
    const int e = orvocore::LineStep(dc);
    // The row starts two units above r.top, so its frame overlaps the one printed just above.
    const graphics::Rect row{r.left, r.top - 2, r.right, r.top + e};
    int bottom = row.bottom;
    // A week-totals row needs extra room below for its thick outer frame and a text-height gap.
    if (line_.kind == kWeekTotalsLine) bottom += kInset + dc.TextHeight("X");
    if (bottom > r.bottom) return kPrintNoRoom;
    if (!measure) {
        dc.SetPen(printer::Pen{2, graphics::kBlack});
        dc.SetBrush(printer::Brush{true});
        const Columns cols(r.width());
        const graphics::Rect label = cols.Cell(row, 0);
        dc.Rectangle(label);
        const graphics::Rect inside{label.left + kInset, label.top, label.right - kInset, label.bottom};
        const rectables::CCurInfo info = InfoOfSlot(table_, line_.currency);
        // The currency symbol goes right-aligned in the label cell; the line's text goes
        // left-aligned in the same cell.
        Text(dc, "(" + info.GetSymbolString() + ")", inside, kCell | printer::DT_RIGHT);
        std::string text;
        if (line_.kind == kWeekTotalsLine)
            text = mfc::LoadString(IDS_WEEK_TOTALS);
        else if (line_.kind == kTotalsLine) {
            // Among consecutive totals lines only the first, or one starting a new page, carries
            // the label; the rest show just the symbol.
            if (!(previous_ && previous_->kind == kTotalsLine) || restart_) text = mfc::LoadString(IDS_TOTALS);
        } else
            text = rectables::CExpenseTable::GetExpenseTypeString(line_.kind);
        if (line_.kind == kWeekTotalsLine || line_.kind == kTotalsLine) dc.SetFont(font2_);
        Text(dc, text, inside, kCell | printer::DT_LEFT);
        dc.SetFont(font_);
        for (int i = 1; i <= 8; ++i) {
            const graphics::Rect c = cols.Cell(row, i);
            dc.Rectangle(c);
            const double v = line_.amounts[static_cast<std::size_t>(i - 1)];
            // A zero amount leaves its framed cell empty.
            if (v == 0.0) continue;
            const std::string amount = orvocore::csGetLocaleCurrencyFormat(info.GetLocale(), "", Fixed(v), -1, 1);
            Text(dc, amount, {c.left + kInset, c.top, c.right - kInset, c.bottom}, kCell | printer::DT_RIGHT);
        }
        if (line_.kind == kWeekTotalsLine) {
            dc.SetPen(printer::Pen{kInset, graphics::kBlack});
            dc.Rectangle({row.left - kInset, row.top - kInset, row.right + kInset, row.bottom + kInset});
        }
    }
    r.top = bottom + 1;
    return kPrintFitted;
}

}  // namespace orvo::expense

namespace orvo::expense {
namespace {

std::string DateText(std::uint32_t date) {
    // maxDate prints as an empty date.
    return date == rectables::maxDate ? std::string() : orvocore::CIntlTime(date).FormatDate(2);
}

std::int64_t LocalDay(std::uint32_t date) {
    const clock::LocalTime t = clock::ToLocal(date);
    // year * 10000 + month * 100 + day is equal for two times only when they fall on the same
    // local calendar day, whatever the hour.
    return static_cast<std::int64_t>(t.year) * 10000 + t.month * 100 + t.day;
}

// A missing amount prints as nothing; a mileage amount is formatted in the distance currency.
std::string AmountText(const rectables::CExpenseRecord& r, const rectables::CExpenseTable& table) {
    const std::string amount = r.GetAmount();
    if (amount.empty()) return {};
    rectables::CCurInfo info;
    (void)table.GetCurrencyInfo(
        r.GetExpenseType() == rectables::kMileageType ? rectables::kDistanceCurrency : r.GetCurrency(), info);
    return orvocore::csGetLocaleCurrencyFormat(info.GetLocale(), info.GetSymbolString(), amount, -1, 1);
}

}  // namespace

std::string CExpensePageHeader::GetTitle(int flag) {
    std::string user = orvocore::GetUserNameString(0);
    // A nonzero flag asks for the bare user name; otherwise the name fills the first "%s" of the
    // title pattern.
    if (flag != 0) return user;
    std::string pattern = mfc::LoadString(IDS_PRINT_TITLE);
    const auto at = pattern.find("%s");
    if (at != std::string::npos) pattern.replace(at, 2, user);
    return pattern;
}

std::string CExpensePageHeader::GetSubtitle(int flag) {
    if (flag != 0) return category_;
    // The joining space is left out when the category is written in kanji or kana.
    return category_ + (orvocore::is_kanji_or_kana(category_) ? "" : " ") + mfc::LoadString(IDS_PRINT_ITEMS);
}

int CExpenseRecHeader::Print(DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) {
    if (Empty(remaining)) return kPrintNoRoom;
    orvocore::SavedDrawing saved(dc);
    const int top = remaining.top;
    dc.SetFont(second_);
    const int h = dc.TextHeight("X");
    // A half line of space goes above the header when a whole line still fits.
    if (remaining.top + h <= remaining.bottom) remaining.top += h / 2;
    // With no left text the header uses only that gap.
    if (left_.empty()) {
        consumed = {remaining.left, top, remaining.right, remaining.top};
        return kPrintFitted;
    }
    dc.SetFont(font_);
    // The right text's width plus one "W" is kept clear on the right for the left text's wrapping.
    const int rightWidth = dc.TextWidth(right_) + dc.TextWidth("W");
    dc.SetFont(second_);
    graphics::Rect left{remaining.left + Indent(), remaining.top, remaining.right - rightWidth, remaining.top};
    const unsigned flags =
        printer::DT_WORDBREAK | printer::DT_EDITCONTROL | printer::DT_NOPREFIX | printer::DT_EXPANDTABS;
    // DT_CALCRECT measures the wrapped height of the left text without drawing it.
    const int height = dc.DrawText(left_, left, flags | printer::DT_CALCRECT);
    if (remaining.top + height > remaining.bottom) {
        remaining.top = remaining.bottom;
        return kPrintNoRoom;
    }
    if (!measure) {
        dc.SetFont(font_);
        graphics::Rect right{remaining.left, remaining.top, remaining.right, remaining.top + h};
        dc.DrawText(right_, right, printer::DT_SINGLELINE | printer::DT_RIGHT | printer::DT_NOPREFIX);
        dc.SetFont(second_);
        graphics::Rect text{remaining.left + Indent(), remaining.top, remaining.right - rightWidth,
                            remaining.top + height};
        dc.DrawText(left_, text, flags);
    }
    remaining.top += height + 1;
    consumed = {remaining.left, top, remaining.right, remaining.top};
    return kPrintFitted;
}

// With sortOrder 1 the header shows the date and the group line the expense type; otherwise the
// two swap. The group line prints only when the type, or the local day, differs from the previous
// record, or there is none. Fields are amount, payment, vendor, city and attendees, with the note
// last when notes are printed and the record has one.
CExpenseRecordItem::CExpenseRecordItem(const printer::Font& f1, const printer::Font& f2, const printer::Font& f3,
                                       const rectables::CExpenseRecord& record,
                                       const rectables::CExpenseRecord* previous, const rectables::CExpenseTable& table,
                                       int printNotes, int sortOrder, std::string category)
    : CRecordPrintItem(f1, f2, f3),
      newGroup_(false),
      group_(f3),
      header_(f1, f2,
              sortOrder == 1 ? DateText(record.GetDate())
                             : rectables::CExpenseTable::GetExpenseTypeString(record.GetExpenseType()),
              std::move(category)) {
    if (sortOrder == 1) {
        group_.SetText(rectables::CExpenseTable::GetExpenseTypeString(record.GetExpenseType()));
        newGroup_ = !previous || previous->GetExpenseType() != record.GetExpenseType();
    } else {
        group_.SetText(DateText(record.GetDate()));
        newGroup_ = !previous || LocalDay(previous->GetDate()) != LocalDay(record.GetDate());
    }
    auto label = [](int id) { return mfc::LoadString(id) + ":"; };
    const int payment = record.GetPaymentType();
    fields_.push_back({label(IDS_PRINT_AMOUNT), AmountText(record, table)});
    fields_.push_back({label(IDS_PRINT_PAYMENT),
                       payment < 0 ? std::string() : rectables::CExpenseTable::GetPaymentTypeString(payment)});
    fields_.push_back({label(IDS_PRINT_VENDOR), record.GetVendor()});
    fields_.push_back({label(IDS_PRINT_CITY), record.GetCity()});
    fields_.push_back({label(IDS_ATTENDEES), record.GetAttendees()});
    printNote_ = printNotes && record.IsNote();
    if (printNote_) fields_.push_back({label(IDS_NOTE), record.GetNote()});
}

std::vector<std::string> CExpenseRecordItem::FieldLabels() const {
    std::vector<std::string> labels;
    for (const Field& f : fields_) labels.push_back(f.label);
    return labels;
}

// Part 0 is the group line, part 1 the header, and part n from 2 up the field at n - 2.
int CExpenseRecordItem::PrintOnePart(DeviceContext& dc, graphics::Rect& r, bool measure, std::size_t part) {
    graphics::Rect used = r;
    if (part == 0) {
        if (!newGroup_) return kPrintFitted;
        AddBlankLine(dc, r, used);
        return group_.Print(dc, r, used, measure);
    }
    if (part == 1) return header_.Print(dc, r, used, measure);
    const Field& f = fields_[part - 2];
    // The rest of a field begun on an earlier page goes on without its label.
    orvocore::CRecFieldPrintItem item(font_, font2_, continuing_ && part == next_ ? std::string() : f.label, f.value);
    return item.Print(dc, r, used, measure);
}

// Printing stops at the first part that does not fit, returning kPrintNoRoom; the parts before it
// have already taken their space in r.
int CExpenseRecordItem::PrintParts(DeviceContext& dc, graphics::Rect& r, bool measure, std::size_t from,
                                   std::size_t to) {
    for (std::size_t part = from; part < to; ++part)
        if (PrintOnePart(dc, r, measure, part) != kPrintFitted) return kPrintNoRoom;
    return kPrintFitted;
}

// Returns true when it has drawn part of the item on this page and marked the page full; false
// leaves the item whole, either for Print or for the next page.
bool CExpenseRecordItem::PrintPart(DeviceContext& dc, graphics::Rect& remaining) {
    if (Empty(remaining)) return false;
    // The parts that fit whole, and where the first that does not would
    // start.
    std::size_t stop = next_;
    graphics::Rect r = remaining;
    // Each part is measured on a copy of the rectangle, so r ends at the bottom of the last part
    // that fits whole.
    for (; stop < PartCount(); ++stop) {
        graphics::Rect probe = r;
        if (PrintOnePart(dc, probe, true, stop) != kPrintFitted) break;
        r = probe;
    }
    if (stop == PartCount()) return false;  // it fits whole: Print's to do
    // Only the note goes on over the pages, unless the item has this page
    // to itself and still does not fit: then any field does.
    const bool wholePage = Restart();
    const bool noteStops = printNote_ && stop == PartCount() - 1;
    if (!wholePage && !noteStops) return false;
    std::vector<std::string> lines;
    int fit = 0;
    // Only a field, part 2 or later, can be broken into lines; the group line and header cannot.
    if (stop >= 2) {
        orvocore::SavedDrawing saved(dc);
        dc.SetFont(font2_);
        const unsigned flags = printer::DT_WORDBREAK | printer::DT_NOPREFIX | printer::DT_EXPANDTABS;
        lines =
            dc.BreakText(fields_[stop - 2].value, remaining.right - (remaining.left + remaining.width() / 6), flags);
        // The number of whole text lines left below the parts that fit.
        fit = (remaining.bottom - r.top) / dc.TextHeight("X");
    }
    // A split needs at least one line here and at least one left over.
    const bool splits = fit >= 1 && static_cast<std::size_t>(fit) < lines.size();
    // Nothing of it here: on its own page the parts before it print and it
    // starts the next page; elsewhere the whole item moves on.
    if (!splits && !(wholePage && stop > next_)) return false;
    graphics::Rect draw = remaining;
    (void)PrintParts(dc, draw, false, next_, stop);
    if (splits) {
        auto join = [&](std::size_t from, std::size_t to) {
            std::string t;
            for (std::size_t i = from; i < to; ++i) t += (i > from ? "\n" : "") + lines[i];
            return t;
        };
        Field& f = fields_[stop - 2];
        const std::string rest = join(static_cast<std::size_t>(fit), lines.size());
        f.value = join(0, static_cast<std::size_t>(fit));
        // A field already being continued from an earlier page stays unlabelled on this page too.
        const bool labelled = !(continuing_ && stop == next_);
        continuing_ = !labelled;
        next_ = stop;
        (void)PrintOnePart(dc, draw, false, stop);
        // The field keeps only its unprinted lines, and continuing_ makes the next page print them
        // without the label.
        f.value = rest;
        continuing_ = true;
    } else {
        // The next page starts with this part, labelled.
        next_ = stop;
        continuing_ = false;
    }
    // Nothing else goes on this page.
    remaining.top = remaining.bottom;
    return true;
}

// Parts before next_ went on earlier pages through PrintPart, so only the rest is printed.
int CExpenseRecordItem::Print(DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed, bool measure) {
    return MeasureThenDraw(remaining, consumed, measure,
                           [&](graphics::Rect& r, bool m) { return PrintParts(dc, r, m, next_, PartCount()); });
}

}  // namespace orvo::expense
