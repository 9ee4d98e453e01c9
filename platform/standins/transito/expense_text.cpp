/*
 * Turns separated expense text into rows that meet the expense dialog's limits, fills an expense
 * table from those rows, and writes a table back out as text. ParseExpenseText maps header names
 * to field numbers and checks each record line through RowCheck. It keeps the good lines and notes
 * each refused one with its line number and reason. FillExpenseTable then appends one record per
 * kept row, resolving type, payment and currency names through case-blind lookups.
 * FormatExpenseText writes a header and one quoted line per unarchived record. Dates go both ways
 * through the user's short-date picture, read by DateReader and written by FormatDate.
 */
#include "platform/standins/transito/expense_text.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/text/text.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/codes.h"
#include "platform/standins/transito/templates.h"

namespace orvo::transito {
namespace {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Longest texts kept, in bytes: what the expense dialog holds (vendor,
// city, note, amount) and the attendees' bound.
constexpr std::size_t kMaxShortText = 24, kMaxNote = 4096, kMaxLongText = 4095, kMaxAmount = 7;
// The years the expense dialog takes.
constexpr int kFirstYear = 1970, kLastYear = 2031;

// Only spaces and tabs are trimmed; line breaks inside a quoted field are kept.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The short-date picture's fields in order: 'd', 'M' or 'y'.
std::string DateFieldOrder() {
    // Only the first of each letter counts, so "dd/MM/yyyy" gives "dMy". A picture that lacks any
    // of the three letters falls back to "Mdy".
    std::string order;
    for (char c : locale::Get().shortDateFormat) {
        const char f = c == 'd' ? 'd' : c == 'M' ? 'M' : c == 'y' ? 'y' : 0;
        if (f && order.find(f) == std::string::npos) order += f;
    }
    return order.size() == 3 ? order : "Mdy";
}

int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be 1 to 12; Read checks this before calling.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Short dates as the user writes them (in the order of the picture's
// fields), as local midnights. The system reads its zone rules again on
// every local-to-UTC conversion, so only the first day met is converted
// that way; the others take that day's UTC midnight less the local offset
// there, checked by converting back (a day whose midnight a clock change
// moves goes the long way), and each day is worked out once.
class DateReader {
public:
    // The field order is read once, when the reader is made. A locale change after that does not
    // reach it.
    DateReader() : order_(DateFieldOrder()) {}
    // Null with `*date` the day's local midnight (no date for an empty
    // text), or the reason the text is no such date.
    const char* Read(std::string_view s, std::uint32_t* date) {
        static constexpr const char* kNoDate = "the date is not a date";
        static constexpr const char* kOutside = "the date is not between 1970 and 2031";
        *date = rectables::maxDate;
        s = Trim(s);
        if (s.empty()) return nullptr;
        // Each run of digits is one number and anything else separates them, so "3/14/2024",
        // "3-14-2024" and "3 14 2024" read alike. A fourth number, or one longer than four digits,
        // is refused.
        int numbers[3] = {0, 0, 0};
        int digits[3] = {0, 0, 0};
        int n = -1;
        bool inNumber = false;
        for (char c : s) {
            if (c >= '0' && c <= '9') {
                if (!inNumber) {
                    if (++n >= 3) return kNoDate;
                    inNumber = true;
                }
                if (++digits[n] > 4) return kNoDate;
                numbers[n] = numbers[n] * 10 + (c - '0');
            } else {
                inNumber = false;
            }
        }
        // Fewer than three numbers is not a date.
        if (n != 2) return kNoDate;
        clock::LocalTime t;
        for (int i = 0; i < 3; ++i) {
            if (order_[static_cast<std::size_t>(i)] == 'd') t.day = numbers[i];
            if (order_[static_cast<std::size_t>(i)] == 'M') t.month = numbers[i];
            // Years of one or two digits pivot at 50: "49" gives 2049 and "50" gives 1950. Longer
            // years are taken as written, so "0024" is year 24 and is refused as outside.
            if (order_[static_cast<std::size_t>(i)] == 'y')
                t.year = digits[i] <= 2 ? 2000 + numbers[i] - (numbers[i] >= 50 ? 100 : 0) : numbers[i];
        }
        // The calendar check uses the year as read, so 29 February passes only in leap years. It
        // comes before the range check, so with "Mdy" the text "2/30/1960" is not a date rather
        // than outside.
        if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysIn(t.year, t.month)) return kNoDate;
        if (t.year < kFirstYear || t.year > kLastYear) return kOutside;
        // The key is yyyymmdd as a number, e.g. 14 March 2024 gives 20240314.
        const int day = (t.year * 100 + t.month) * 100 + t.day;
        // try_emplace inserts the day before Midnight runs, so Midnight sees a map that already
        // holds it. The very first day therefore sees size 1 and takes FromLocal.
        auto [at, fresh] = days_.try_emplace(day, 0);
        if (fresh) {
            const std::int64_t seconds = Midnight(t);
            // A midnight before 1970 UTC, or at or past maxDate, is stored as maxDate. That day is
            // then refused as outside whenever it is met again.
            at->second =
                seconds < 0 || seconds >= rectables::maxDate ? rectables::maxDate : static_cast<std::uint32_t>(seconds);
        }
        if (at->second == rectables::maxDate) return kOutside;
        *date = at->second;
        return nullptr;
    }

private:
    // ToLocal(utc) read back as a UTC calendar time is utc plus the local offset. Subtracting that
    // difference gives local midnight when the offset is the same there. E.g. at +1h, 00:00Z shows
    // as 01:00, the difference is 3600, and the guess is 23:00Z the day before.
    std::int64_t Midnight(const clock::LocalTime& t) {
        if (days_.size() > 1) {
            const std::int64_t utc = clock::FromUtcCalendar(t);
            const std::int64_t guess = utc - (clock::FromUtcCalendar(clock::ToLocal(utc)) - utc);
            const clock::LocalTime back = clock::ToLocal(guess);
            // The guess must convert back to exactly midnight of the same day. Otherwise a clock
            // change lies in between and the exact conversion is used.
            if (back.year == t.year && back.month == t.month && back.day == t.day && back.hour == 0 &&
                back.minute == 0 && back.second == 0)
                return guess;
        }
        return clock::FromLocal(t);  // also brings the zone rules up to date
    }
    std::string order_;
    std::unordered_map<int, std::uint32_t> days_;
};

std::string FormatDate(std::uint32_t date) {
    // No date is written as an empty field.
    if (date == rectables::maxDate) return {};
    return locale::FormatDate(clock::ToLocal(date), locale::Get().shortDateFormat);
}

// What the expense dialog's amount field takes: at most 7 characters of
// digits and one decimal separator ("." or the user's monetary one), with
// a digit among them.
bool IsAmount(std::string_view s, char separator) {
    // An empty text is not an amount. Callers trim first and let an empty amount through
    // themselves.
    if (s.empty() || s.size() > kMaxAmount) return false;
    bool digit = false, point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if ((c == '.' || c == separator) && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// The reading of one record line: its fields as Windows-1252 texts, and
// the reason it is left out (null when it goes in).
struct RowCheck {
    // One field number per header column, -1 for a column that is not read.
    const std::vector<int>& columns;
    char separator;
    const text::ImportedText& text;
    // One reader serves the whole file, so each distinct day is converted only once across all
    // lines.
    DateReader dates;

    const char* Check(ImportRow& row) {
        // Fields past the header's count are allowed only when empty, as from a trailing
        // separator. They are then cut off so that row and columns line up.
        for (std::size_t i = columns.size(); i < row.size(); ++i)
            if (!row[i].empty()) return "it has more fields than the header names";
        if (row.size() > columns.size()) row.resize(columns.size());
        // The checks below run after RowToAnsi, so the length limits apply to the converted texts.
        if (const char* why = RowToAnsi(text, row)) return why;
        for (const std::string& field : row)
            if (field.find('\0') != std::string::npos) return "it holds a zero byte";
        bool empty = true;
        // A short row checks only the fields it has. Columns of -1, and fields with no rule here,
        // fall to the default case.
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::string_view value = row[i];
            switch (static_cast<ExpenseField>(columns[i])) {
                case ExpenseField::Date: {
                    std::uint32_t date = 0;
                    // The date is only validated here; FillExpenseTable reads it again.
                    if (const char* why = dates.Read(value, &date)) return why;
                    break;
                }
                case ExpenseField::Amount:
                    if (!Trim(value).empty() && !IsAmount(Trim(value), separator))
                        return "the amount is not a number of at most 7 characters (digits and one decimal "
                               "separator)";
                    // An amount of only spaces counts as empty.
                    empty = empty && Trim(value).empty();
                    break;
                case ExpenseField::Vendor:
                    if (value.size() > kMaxShortText) return "the vendor is longer than 24 characters";
                    empty = empty && value.empty();
                    break;
                case ExpenseField::City:
                    if (value.size() > kMaxShortText) return "the city is longer than 24 characters";
                    empty = empty && value.empty();
                    break;
                // Only amount, vendor and city decide blankness, so a line with just a date and a
                // note is refused as blank.
                case ExpenseField::Note:
                    if (value.size() > kMaxNote) return "the note is longer than 4096 characters";
                    break;
                default: break;
            }
        }
        return empty ? "the expense is blank (no amount, vendor or city)" : nullptr;
    }
};

// Texts and their numbers, asked in order without regard to case; made
// once for a whole file, not once a record.
class NameLookup {
public:
    void Add(std::string text, int number) { names_.emplace_back(std::move(text), number); }
    // The search is linear and the first match wins, so an earlier entry shadows any later one
    // with the same text.
    int Find(std::string_view text, int fallback) const {
        for (const auto& [name, number] : names_)
            if (text::EqualsNoCase(name, text)) return number;
        return fallback;
    }

private:
    std::vector<std::pair<std::string, int>> names_;
};

NameLookup ExpenseTypes() {
    NameLookup types;
    for (int t = 0; t < rectables::kExpenseTypeCount; ++t) types.Add(CExpenseTable::GetExpenseTypeString(t), t);
    return types;
}

NameLookup PaymentTypes() {
    NameLookup payments;
    for (int p = 0; p < rectables::kPaymentTypeCount; ++p) payments.Add(CExpenseTable::GetPaymentTypeString(p), p);
    return payments;
}

NameLookup CurrencySymbols(const CExpenseTable& table) {
    NameLookup symbols;
    rectables::CCurInfo info;
    // The table's default first: one symbol may stand for several countries.
    if (table.GetCurrencyInfo(table.GetDefaultCurrency(), info) == rectables::kOk)
        symbols.Add(info.GetSymbolString(), table.GetDefaultCurrency());
    const int count = rectables::kStandardCurrencyCount + rectables::kCustomCurrencyCount;
    for (int c = 0; c < count; ++c)
        if (table.GetCurrencyInfo(c, info) == rectables::kOk && !info.GetSymbolString().empty())
            symbols.Add(info.GetSymbolString(), c);
    // The distance currency comes last, so any standard or custom currency with the same symbol is
    // found first.
    if (table.GetCurrencyInfo(rectables::kDistanceCurrency, info) == rectables::kOk)
        symbols.Add(info.GetSymbolString(), rectables::kDistanceCurrency);
    return symbols;
}

std::string Quoted(const std::string& field, char separator) {
    // Quoting happens only for the separator, a quote, CR or LF; spaces at the ends are left bare.
    // Quotes are doubled, so say "hi" becomes "say ""hi""".
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

const std::vector<std::string>& ExpenseFieldNames() {
    // A field's number is its index in this list. Columns, FieldList and the switches all depend
    // on this order.
    static const std::vector<std::string> names = {"Date", "Type",      "Amount", "Currency", "Payment", "Vendor",
                                                   "City", "Attendees", "Note",   "Category", "Private"};
    return names;
}

int ExpenseFieldOf(std::string_view name) {
    // The match ignores surrounding spaces, tabs and case, so " amount " gives 2.
    name = Trim(name);
    const std::vector<std::string>& names = ExpenseFieldNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text::EqualsNoCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

char SeparatorOf(std::uint32_t type) {
    // Any other type gives 0, which callers take as not a text type.
    return type == kTypeCommaSeparated ? ',' : type == kTypeTabSeparated ? '\t' : 0;
}

int ParseExpenseText(std::string_view data, std::uint32_t type, ExpenseText& out) {
    // out is reset first, so every failure leaves it empty.
    out = {};
    const char separator = SeparatorOf(type);
    if (!separator) return kErrBadArgument;
    if (data.size() > kMaxImportBytes) return kErrTooLarge;
    const text::ImportedText imported = text::ReadImportedText(data);
    // From here on data views the body, so row offsets and LineEndsIn both count within it.
    // imported is kept for RowToAnsi.
    data = imported.body;
    std::vector<TextRow> rows = ParseSeparatedRows(data, separator);
    // At most the header plus kMaxImportRecords lines are allowed, and blank lines count toward
    // this limit.
    if (rows.size() > kMaxImportRecords + 1) return kErrTooLarge;
    if (rows.empty()) return kErrNoFields;
    bool known = false;
    const ImportRow& header = rows.front().fields;
    // Header columns past kMaxFieldsPerLine are not mapped. Later fields of any line beyond them
    // must then be empty, or RowCheck refuses the line.
    for (std::size_t i = 0; i < header.size() && i < kMaxFieldsPerLine; ++i) {
        const int field = ExpenseFieldOf(header[i]);
        // A field named twice is read from its first column.
        const bool again = field >= 0 && std::find(out.columns.begin(), out.columns.end(), field) != out.columns.end();
        // A repeated field gets -1 but keeps its place, so columns stays aligned with the row
        // fields.
        out.columns.push_back(again ? -1 : field);
        known = known || field >= 0;
    }
    if (!known) {
        out = {};
        return kErrNoFields;
    }
    const std::string& monetary = locale::Get().monetaryDecimalSeparator;
    // The first byte of the monetary separator is used, or "." when the locale gives none.
    RowCheck check{out.columns, monetary.empty() ? '.' : monetary[0], imported, {}};
    std::size_t counted = 0;  // line ends are counted up to here
    int line = 1;
    out.rows.reserve(rows.size() - 1);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        ImportRow& row = rows[r].fields;
        // A closed line with no fields, or one field of only spaces and tabs, is skipped silently:
        // neither kept nor refused.
        const bool blank = rows[r].closed && (row.empty() || (row.size() == 1 && Trim(row[0]).empty()));
        if (blank) continue;
        // An unclosed quote took the rest of the file into this row, so it is refused without
        // further checks.
        const char* why = rows[r].closed ? check.Check(row) : "a quote in it is not closed";
        if (!why) {
            out.rows.push_back(std::move(row));
            continue;
        }
        line += LineEndsIn(data, counted, rows[r].offset);
        counted = rows[r].offset;
        out.refused.push_back({line, why});
    }
    return kOk;
}

int FillExpenseTable(const ExpenseText& text, CExpenseTable& table, int category) {
    rectables::CCategoryMgr* categories = table.GetCategoryManager();
    // An out-of-range category falls back to 0, e.g. -1 gives 0.
    const int fallbackCategory = category >= 0 && category < rectables::kCategoryCount ? category : 0;
    DateReader dates;
    const NameLookup types = ExpenseTypes(), payments = PaymentTypes(), symbols = CurrencySymbols(table);
    int added = 0;
    for (const ImportRow& row : text.rows) {
        CExpenseRecord r(table, 1);
        // A failed append ends the fill. added counts only the records appended, so a partial fill
        // can be returned.
        if (table.AppendBlankRecord(r) != rectables::kOk) break;
        ++added;
        // Defaults go in first, so a row with no Category or Currency column, or with an unknown
        // name there, keeps them.
        r.SetCategoryId(fallbackCategory);
        r.SetCurrency(table.GetDefaultCurrency());
        for (std::size_t i = 0; i < row.size() && i < text.columns.size(); ++i) {
            const std::string_view value = row[i];
            switch (static_cast<ExpenseField>(text.columns[i])) {
                case ExpenseField::Date: {
                    std::uint32_t date = rectables::maxDate;
                    (void)dates.Read(value, &date);  // a bad one was left out when read
                    r.SetDate(date);
                    break;
                }
                case ExpenseField::Type:
                    // An unknown type name leaves the blank record's own type.
                    if (const int t = types.Find(Trim(value), -1); t >= 0) r.SetExpenseType(t);
                    break;
                case ExpenseField::Amount: r.SetAmount(Trim(value)); break;
                case ExpenseField::Currency:
                    // An unknown symbol keeps the currency already set, which is the table's
                    // default.
                    if (!Trim(value).empty()) r.SetCurrency(symbols.Find(Trim(value), r.GetCurrency()));
                    break;
                case ExpenseField::Payment:
                    if (const int p = payments.Find(Trim(value), -1); p >= 0) r.SetPaymentType(p);
                    break;
                case ExpenseField::Vendor: r.SetVendor(text::CutBytes(value, kMaxShortText)); break;
                case ExpenseField::City: r.SetCity(text::CutBytes(value, kMaxShortText)); break;
                // Attendees are not checked when read, so they are cut here to 4095 bytes. Vendor
                // and city were already refused over 24 bytes.
                case ExpenseField::Attendees: r.SetAttendees(text::CutBytes(value, kMaxLongText)); break;
                case ExpenseField::Note: r.SetNote(text::CutBytes(value, kMaxNote)); break;
                case ExpenseField::Category:
                    if (const rectables::CCategory* c = categories ? categories->FindName(Trim(value)) : nullptr)
                        r.SetCategoryId(c->GetIndex());
                    break;
                case ExpenseField::Private: {
                    const std::string_view v = Trim(value);
                    // Only "1", "yes" or "true" (in any case) mean private; anything else, "0" and
                    // empty included, means not private.
                    r.SetPrivate(v == "1" || text::EqualsNoCase(v, "yes") || text::EqualsNoCase(v, "true"));
                    break;
                }
                default: break;
            }
        }
    }
    return added;
}

std::string FormatExpenseText(CExpenseTable& table, std::uint32_t type, const std::vector<int>& fields) {
    // A type with no separator is written with commas.
    const char separator = SeparatorOf(type) ? SeparatorOf(type) : ',';
    std::vector<int> order = fields;
    if (order.empty())
        for (int i = 0; i < kExpenseFieldCount; ++i) order.push_back(i);
    // Out-of-range numbers are dropped, but duplicates stay and are written twice.
    std::erase_if(order, [](int f) { return f < 0 || f >= kExpenseFieldCount; });
    std::string out;
    auto line = [&](const std::vector<std::string>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) out += separator;
            out += Quoted(values[i], separator);
        }
        // Every line ends in CRLF, the header included.
        out += "\r\n";
    };
    std::vector<std::string> header;
    for (int f : order) header.push_back(ExpenseFieldNames()[static_cast<std::size_t>(f)]);
    line(header);
    rectables::CCategoryMgr* categories = table.GetCategoryManager();
    rectables::CExpenseIterator it(table);
    CExpenseRecord r(table, 1);
    // One record object is refilled at each step, and archived records are skipped.
    for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1)) {
        if (r.IsArchived()) continue;
        std::vector<std::string> values;
        for (int f : order) {
            switch (static_cast<ExpenseField>(f)) {
                // Dates use the same short-date picture that DateReader reads, so the field order
                // survives a round trip. A two-digit year reads back through the pivot at 50.
                case ExpenseField::Date: values.push_back(FormatDate(r.GetDate())); break;
                case ExpenseField::Type:
                    values.push_back(CExpenseTable::GetExpenseTypeString(r.GetExpenseType()));
                    break;
                case ExpenseField::Amount: values.push_back(r.GetAmount()); break;
                case ExpenseField::Currency: {
                    rectables::CCurInfo info;
                    (void)table.GetCurrencyInfo(r.GetCurrency(), info);
                    values.push_back(info.GetSymbolString());
                    break;
                }
                case ExpenseField::Payment:
                    values.push_back(CExpenseTable::GetPaymentTypeString(r.GetPaymentType()));
                    break;
                case ExpenseField::Vendor: values.push_back(r.GetVendor()); break;
                case ExpenseField::City: values.push_back(r.GetCity()); break;
                case ExpenseField::Attendees: values.push_back(r.GetAttendees()); break;
                case ExpenseField::Note: values.push_back(r.GetNote()); break;
                case ExpenseField::Category: {
                    const rectables::CCategory* c = categories ? categories->FindIndex(r.GetCategoryId()) : nullptr;
                    values.push_back(c ? c->GetName() : std::string());
                    break;
                }
                // Written as "1" or "0", which the reader takes back as private and not private.
                case ExpenseField::Private: values.push_back(r.IsPrivate() ? "1" : "0"); break;
            }
        }
        line(values);
    }
    return out;
}

}  // namespace orvo::transito
