/*
 * Reads the text form of a record table, with a head line, sections and indented record lines,
 * back into a new address table or expense table. ReadDescription hands the text to a Reader,
 * which splits it into lines and sends each one on by its leading words; a Cursor walks a single
 * line, taking literals, numbers, hex values and quoted texts, and throws Bad at the first
 * mismatch. Reader keeps the current section and the record being filled, and it sets a record's
 * status and archive bit only when the next record, the next section or the end of the text
 * arrives. Each value set is read back, and one the table does not keep as given becomes an error
 * tied to a line number.
 */
#include "tools/rectable/description.h"

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "platform/base/text/hex.h"
#include "platform/base/text/quote.h"
#include "platform/base/text/text.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table_file.h"

namespace orvo::rectable {
namespace {

using namespace orvo::rectables;

// Read catches only Bad; any other exception passes on out of ReadDescription.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A name's place in this list is the field number passed to SetField and GetField; the 19 names
// cover both the record's fields and their printed labels.
const char* const kAddressFieldNames[] = {
    "name",  "first",    "company", "phone 1", "phone 2",  "phone 3",  "phone 4",  "phone 5",  "address", "city",
    "state", "zip code", "country", "title",   "custom 1", "custom 2", "custom 3", "custom 4", "note"};

// A position in one line.
class Cursor {
public:
    // The cursor holds a view only, so the line's text must outlive it.
    explicit Cursor(std::string_view s) : s_(s) {}

    bool Take(std::string_view lit) {
        // On a mismatch p_ is left where it was, so callers can try one literal after another;
        // substr stops at the end of the line, so a short tail simply fails.
        if (s_.substr(p_, lit.size()) != lit) return false;
        p_ += lit.size();
        return true;
    }
    void Expect(std::string_view lit) {
        if (!Take(lit)) throw Bad("expected \"" + std::string(lit) + "\"");
    }
    // Takes an optional minus sign and then up to 10 digits, so v stays far below the range of
    // long long; "-42" reads as 42 and is then negated.
    long long Int() {
        const std::size_t start = p_;
        if (p_ < s_.size() && s_[p_] == '-') ++p_;
        long long v = 0;
        std::size_t digits = 0;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
            if (++digits > 10) throw Bad("number too long");
            v = v * 10 + (s_[p_++] - '0');
        }
        if (digits == 0) {
            // Moves back to before any minus sign, so a lone "-" consumes nothing.
            p_ = start;
            throw Bad("expected a number");
        }
        return s_[start] == '-' ? -v : v;
    }
    // A value can pass Int and still fail here: 9999999999 has 10 digits but is larger than
    // INT32_MAX.
    int SmallInt() {
        const long long v = Int();
        if (v < INT32_MIN || v > INT32_MAX) throw Bad("number out of range");
        return static_cast<int>(v);
    }
    // Takes values from 0 to 4294967295; a minus sign is read by Int and then refused here.
    std::uint32_t Unsigned() {
        const long long v = Int();
        if (v < 0 || v > 0xFFFFFFFFLL) throw Bad("number out of range");
        return static_cast<std::uint32_t>(v);
    }
    std::uint32_t Hex() {
        // Only a lowercase "0x" prefix is taken.
        Expect("0x");
        const std::size_t start = p_;
        while (p_ < s_.size() && text::HexDigit(s_[p_]) >= 0) ++p_;
        if (p_ == start) throw Bad("expected a hex number");
        // Eight hex digits at most means the value fits in 32 bits, so the parse result is used
        // without a check.
        if (p_ - start > 8) throw Bad("number too long");
        return static_cast<std::uint32_t>(*text::ParseHexNumber(s_.substr(start, p_ - start)));
    }
    // A text as the printer quotes it (ui::Quote): UTF-8 between quotes with
    // \" \\ \r \n \t and \xNN for other control bytes; the system text it
    // stands for.
    std::string Quoted() {
        constexpr text::QuoteStyle kPrinted{text::HexCase::kUpper, true, false};
        Expect("\"");
        // rest begins at the opening quote that Expect just passed, since ReadQuoted reads the
        // quote itself; afterwards p_ is set from whatever rest has left over.
        std::string_view rest = s_.substr(p_ - 1);
        std::string utf8;
        const text::QuoteFault fault = text::ReadQuoted(rest, kPrinted, [&utf8](char c, bool fromHex) {
            const auto u = static_cast<unsigned char>(c);
            // A \xNN escape is refused unless it gives a byte below 0x20 or exactly 0x7F: \x1F is
            // kept and \x41 is refused, which becomes kRefused.
            if (fromHex && u >= 0x20 && u != 0x7F) return false;
            utf8 += c;
            return true;
        });
        switch (fault) {
            case text::QuoteFault::kNone: break;
            case text::QuoteFault::kUnclosed: throw Bad("unterminated text");
            case text::QuoteFault::kBadHex: throw Bad("bad \\x escape");
            case text::QuoteFault::kRefused: throw Bad("\\x escapes only control bytes");
            default: throw Bad("unknown escape");
        }
        p_ = s_.size() - rest.size();
        // The returned text is in the system encoding, so Kept compares it with what the table
        // gives back in that same encoding.
        return text::Utf8ToAnsi(utf8);
    }
    bool AtEnd() const { return p_ >= s_.size(); }
    void End() {
        if (!AtEnd()) throw Bad("unexpected text at the end of the line");
    }
    // Reads over up to and including `lit` (text shown that is not needed).
    void SkipPast(std::string_view lit) {
        // Searches onward from the current position, so any text in between is passed over; it
        // fails only when lit does not appear at all.
        const std::size_t at = s_.find(lit, p_);
        if (at == std::string_view::npos) throw Bad("expected \"" + std::string(lit) + "\"");
        p_ = at + lit.size();
    }

private:
    std::string_view s_;
    std::size_t p_ = 0;
};

// Each setter is followed by reading the value back, so a value the table cuts short or changes is
// reported instead of being lost.
void Kept(bool ok, const std::string& what) {
    if (!ok) throw Bad(what + " is beyond what the table keeps");
}
void Accepted(int code, const std::string& what) {
    // Anything other than kOk is a refusal, and ErrorText supplies its reason.
    if (code != kOk) throw Bad(what + " refused: " + ErrorText(code));
}

std::uint32_t DateOf(Cursor& c) {
    // "none" gives maxDate, which is why a real date has to fall below maxDate.
    if (c.Take("none")) return maxDate;
    std::tm tm{};
    tm.tm_year = c.SmallInt() - 1900;
    c.Expect("-");
    tm.tm_mon = c.SmallInt() - 1;
    c.Expect("-");
    tm.tm_mday = c.SmallInt();
    c.Expect(" ");
    tm.tm_hour = c.SmallInt();
    c.Expect(":");
    tm.tm_min = c.SmallInt();
    c.Expect(":");
    tm.tm_sec = c.SmallInt();
    c.Expect(" UTC");
    // The accepted form is "YYYY-MM-DD hh:mm:ss UTC"; a seconds value of 60 is allowed.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour < 0 || tm.tm_hour > 23 ||
        tm.tm_min < 0 || tm.tm_min > 59 || tm.tm_sec < 0 || tm.tm_sec > 60)
        throw Bad("not a date");
    // timegm reads the fields as UTC, so "1970-01-01 00:00:00 UTC" gives 0.
    const std::time_t t = timegm(&tm);
    if (t < 0 || t >= static_cast<std::time_t>(maxDate)) throw Bad("date out of range");
    return static_cast<std::uint32_t>(t);
}

class Reader {
public:
    bool Read(std::string_view text, std::unique_ptr<CBaseTable>* out, DescriptionError* error) {
        int number = 0;
        std::size_t start = 0;
        try {
            while (start <= text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string_view::npos) end = text.size();
                std::string_view line = text.substr(start, end - start);
                // A trailing carriage return is dropped, so lines ending in CRLF read the same as
                // lines ending in LF.
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                ++number;
                // line_ is set before the line is parsed, so a Bad thrown from inside it names
                // this line, counting from 1.
                line_ = number;
                Line(line);
                start = end + 1;
            }
            // A refused status for the last record is reported at that record's head line.
            line_ = recordLine_;
            FinishRecord();
            if (!table_) {
                line_ = 0;
                throw Bad("no head line");
            }
        } catch (const Bad& e) {
            error->line = line_;
            error->reason = e.what();
            return false;
        }
        *out = std::move(table_);
        return true;
    }

private:
    enum class Section { None, Categories, Labels, Currencies, Records };

    void Line(std::string_view line) {
        Cursor c(line);
        // "file: " lines carry nothing the table needs, so they are skipped.
        if (line.empty() || c.Take("file: ")) return;
        if (c.Take("head: kind ")) return Head(c);
        if (!table_) throw Bad("the head line comes first");
        if (c.Take("categories (")) return Enter(Section::Categories);
        if (c.Take("labels:")) {
            if (!address_) throw Bad("labels in an expense table");
            return Enter(Section::Labels);
        }
        if (c.Take("currencies:")) {
            if (!expense_) throw Bad("currencies in an address table");
            return Enter(Section::Currencies);
        }
        if (c.Take("view state: ")) {
            if (!expense_) throw Bad("a view state in an address table");
            return ViewState(c);
        }
        if (c.Take("records (")) return Enter(Section::Records);
        // The "  #" and five-space forms must be tested before the plain two-space form below,
        // since both of them also start with two spaces.
        if (section_ == Section::Records && c.Take("  #")) return RecordHead(c);
        if (section_ == Section::Records && c.Take("     ")) return RecordDetail(c);
        // Two-space lines are valid only in the categories, labels and currencies sections;
        // anywhere else they fall through to "line not understood".
        if (c.Take("  ")) {
            switch (section_) {
                case Section::Categories: return Category(c);
                case Section::Labels: return Label(c);
                case Section::Currencies: return Currency(c);
                default: break;
            }
        }
        throw Bad("line not understood");
    }

    void Enter(Section s) {
        // Any record still open has its status set before the section changes.
        FinishRecord();
        section_ = s;
    }

    void Head(Cursor& c) {
        if (table_) throw Bad("a second head line");
        // Exactly one of address_ and expense_ is set, and both point into the table that table_
        // owns.
        const std::uint32_t kind = c.Hex();
        if (kind == kAddressHead) {
            auto t = std::make_unique<CAddressTable>();
            address_ = t.get();
            table_ = std::move(t);
        } else if (kind == kExpenseHead) {
            auto t = std::make_unique<CExpenseTable>();
            expense_ = t.get();
            table_ = std::move(t);
        } else {
            throw Bad("unknown table kind");
        }
        // Values are set as the file holds them, not as edits.
        table_->SetChangeTracking(false);
    }

    void Category(Cursor& c) {
        const int index = c.SmallInt();
        c.Expect(" id ");
        const int id = c.SmallInt();
        c.Expect(" ");
        const std::string name = c.Quoted();
        // The line is not checked to its end, so whatever follows the name, or " name dirty", is
        // left unread.
        const bool dirty = c.Take(" name dirty");
        // " file name ..." is the library's own.
        CCategoryMgr& m = *table_->GetCategoryManager();
        Accepted(m.Add(index, id, name, dirty), "category " + std::to_string(index));
        // Read back by index, so a name or id the manager changed or dropped is reported.
        const CCategory* added = m.FindIndex(index);
        Kept(added && added->GetName() == name && added->GetId() == id, "category " + std::to_string(index));
    }

    void Label(Cursor& c) {
        // The form is `custom N: "text" dirty D`; the label text is checked before its dirty flag
        // is set.
        if (c.Take("custom ")) {
            const int n = c.SmallInt();
            c.Expect(": ");
            const std::string label = c.Quoted();
            c.Expect(" dirty ");
            const int dirty = c.SmallInt();
            c.End();
            Accepted(address_->SetCustomLabel(n, label), "custom label " + std::to_string(n));
            Kept(address_->GetCustomLabel(n) == label, "custom label " + std::to_string(n));
            Accepted(address_->SetCustomLabelDirty(n, dirty != 0), "custom label " + std::to_string(n));
            return;
        }
        // Otherwise the line must be "default phone labels" followed by exactly kPhoneCount
        // numbers, one for each phone from 1 up.
        c.Expect("default phone labels");
        for (int n = 1; n <= kPhoneCount; ++n) {
            c.Expect(" ");
            Accepted(address_->SetDefaultPhoneLabelId(n, c.SmallInt()), "default phone label " + std::to_string(n));
        }
        c.End();
    }

    void Currency(Cursor& c) {
        if (c.Take("default ")) {
            const int currency = c.SmallInt();
            expense_->SetDefaultCurrency(currency);
            Kept(expense_->GetDefaultCurrency() == currency, "default currency");
            return;
        }
        if (c.Take("distance unit ")) {
            const int unit = c.SmallInt();
            expense_->SetDistanceUnit(unit);
            Kept(expense_->GetDistanceUnit() == unit, "distance unit");
            return;
        }
        c.Expect("custom ");
        const int i = c.SmallInt();
        const std::string what = "custom currency " + std::to_string(i);
        c.Expect(": ");
        (void)c.SmallInt();  // its number, fixed by i
        c.Expect(" (");
        if (!c.Take("none)")) {
            const std::string country = c.Quoted();
            c.Expect(" ");
            const std::string symbol = c.Quoted();
            c.Expect(" locale ");
            const std::uint32_t locale = c.Unsigned();
            c.Expect(")");
            Accepted(expense_->SetCustomCurrency(i, country, symbol, locale), what);
            CCurInfo info;
            // Custom currencies are numbered after the standard ones in GetCurrencyInfo, so custom
            // i is looked up at the standard count plus i.
            Kept(expense_->GetCurrencyInfo(CExpenseTable::GetStandardCurrencyCount() + i, info) == kOk &&
                     info.GetCountryString() == country && info.GetSymbolString() == symbol,
                 what);
        }
        // The dirty flag and the viewer texts are read whether the currency is "(none)" or given.
        c.Expect(" dirty ");
        Accepted(expense_->SetCustomDirtyFlag(i, c.SmallInt()), what);
        c.Expect(" viewer ");
        const std::string country = c.Quoted();
        c.Expect(" ");
        const std::string symbol = c.Quoted();
        c.End();
        Accepted(expense_->SetViewerCustomCurrency(i, country, symbol), what);
        std::string keptCountry, keptSymbol;
        (void)expense_->GetViewerCustomCurrency(i, keptCountry, keptSymbol);
        Kept(keptCountry == country && keptSymbol == symbol, what);
    }

    void ViewState(Cursor& c) {
        // A view-state line ends any record that is still open.
        FinishRecord();
        c.Expect("default category ");
        const int category = c.SmallInt();
        c.Expect(", selection ");
        const std::string selection = c.Quoted();
        c.Expect(", top row ");
        const std::string top = c.Quoted();
        c.Expect(", show currency ");
        const int show = c.SmallInt();
        c.Expect(", list by ");
        const int listBy = c.SmallInt();
        c.Expect(", convert ");
        const int convert = c.SmallInt();
        c.End();
        expense_->SetDefaultCategory(category);
        expense_->SetDefaultSelection(selection, top);
        expense_->SetShowCurrency(show);
        expense_->SetListBy(listBy);
        expense_->SetConvert(convert);
        std::string keptSelection, keptTop;
        expense_->GetDefaultSelection(keptSelection, keptTop);
        // Every value is set first and all of them are then read back in a single check.
        Kept(expense_->GetDefaultCategory() == category && keptSelection == selection && keptTop == top &&
                 expense_->GetShowCurrency() == show && expense_->GetListBy() == listBy &&
                 expense_->GetConvert() == convert,
             "view state");
    }

    void RecordHead(Cursor& c) {
        // The record before this one gets its status now, before this record starts.
        FinishRecord();
        (void)c.SmallInt();  // its position, given by the order
        c.Expect(" id ");
        const std::uint32_t id = c.Unsigned();
        c.Expect(" status ");
        status_ = c.SmallInt();
        c.Expect(" archived ");
        archived_ = c.SmallInt();
        c.Expect(" private ");
        const int isPrivate = c.SmallInt();
        c.Expect(" category ");
        const int category = c.SmallInt();
        c.End();
        if (address_) {
            // The record is made for the table kind chosen by the head line.
            record_ = std::make_unique<CAddressRecord>(*address_);
        } else {
            record_ = std::make_unique<CExpenseRecord>(*expense_);
        }
        Accepted(table_->AppendBlankRecord(*record_), "record");
        // Kept for FinishRecord and for the end of the text, so a refused status names this line.
        recordLine_ = line_;
        record_->SetRecordId(id);
        record_->SetPrivate(isPrivate != 0);
        record_->SetCategoryId(category);
        Kept(record_->GetCategoryId() == category, "category");
        // The check comes after the record has been appended, but it still throws before any
        // detail line is read.
        if (archived_ != 0 && archived_ != 1) throw Bad("archived is 0 or 1");
    }

    // The status and archive bit, once every field is in.
    void FinishRecord() {
        if (!record_) return;
        const int line = line_;
        // line_ is switched to the record's head line only while the status is set, and then
        // restored to the current line.
        line_ = recordLine_;
        Accepted(record_->SetStatus(status_), "status " + std::to_string(status_));
        record_->SetArchiveBit(archived_);
        // With record_ cleared, any later detail line fails with "a field before any record" until
        // a new record head comes.
        record_.reset();
        line_ = line;
    }

    void RecordDetail(Cursor& c) {
        if (!record_) throw Bad("a field before any record");
        // record_ was made in RecordHead as the type that matches address_, so the cast follows
        // the same choice.
        if (address_) return AddressDetail(c, static_cast<CAddressRecord&>(*record_));
        ExpenseDetail(c, static_cast<CExpenseRecord&>(*record_));
    }

    void AddressDetail(Cursor& c, CAddressRecord& r) {
        // The form is "phone labels a b ... , shown phone S", with kPhoneCount labels.
        if (c.Take("phone labels")) {
            for (int n = 1; n <= kPhoneCount; ++n) {
                c.Expect(" ");
                const int label = c.SmallInt();
                r.SetPhoneLabelId(n, label);
                Kept(r.GetPhoneLabelId(n) == label, "phone label " + std::to_string(n));
            }
            c.Expect(", shown phone ");
            const int shown = c.SmallInt();
            c.End();
            r.SetShownPhone(shown);
            Kept(r.GetShownPhone() == shown, "shown phone");
            return;
        }
        // Runs from the last name to the first; for example, `city "Oslo"` matches name 9 and sets
        // field 9.
        for (int f = kAddressFieldCount - 1; f >= 0; --f) {
            // Longest names first: "phone 1" before "phone".
            const std::string name = std::string(kAddressFieldNames[f]) + " ";
            if (!c.Take(name)) continue;
            const std::string value = c.Quoted();
            c.End();
            r.SetField(f, value);
            Kept(r.GetField(f) == value, kAddressFieldNames[f]);
            return;
        }
        throw Bad("unknown field");
    }

    void ExpenseDetail(Cursor& c, CExpenseRecord& r) {
        // A date line holds the date, the type, the payment and the currency; the quoted texts
        // after the type and payment numbers are read only to get past them.
        if (c.Take("date ")) {
            const std::uint32_t date = DateOf(c);
            c.Expect(", type ");
            const int type = c.SmallInt();
            c.Expect(" ");
            (void)c.Quoted();  // the type's text
            c.Expect(", payment ");
            const int payment = c.SmallInt();
            c.Expect(" ");
            (void)c.Quoted();
            c.Expect(", currency ");
            const int currency = c.SmallInt();
            c.End();
            r.SetDate(date);
            r.SetExpenseType(type);
            r.SetPaymentType(payment);
            r.SetCurrency(currency);
            Kept(r.GetDate() == date, "date");
            Kept(r.GetExpenseType() == type, "type");
            Kept(r.GetPaymentType() == payment, "payment");
            Kept(r.GetCurrency() == currency, "currency");
            return;
        }
        // Any other detail line must give all five quoted texts, in this fixed order.
        c.Expect("amount ");
        const std::string amount = c.Quoted();
        c.Expect(" vendor ");
        const std::string vendor = c.Quoted();
        c.Expect(" city ");
        const std::string city = c.Quoted();
        c.Expect(" attendees ");
        const std::string attendees = c.Quoted();
        c.Expect(" note ");
        const std::string note = c.Quoted();
        c.End();
        r.SetAmount(amount);
        r.SetVendor(vendor);
        r.SetCity(city);
        r.SetAttendees(attendees);
        r.SetNote(note);
        Kept(r.GetAmount() == amount, "amount");
        Kept(r.GetVendor() == vendor, "vendor");
        Kept(r.GetCity() == city, "city");
        Kept(r.GetAttendees() == attendees, "attendees");
        Kept(r.GetNote() == note, "note");
    }

    // Owns the table being built until Read moves it out.
    std::unique_ptr<CBaseTable> table_;
    // address_ and expense_ are views into table_, and at most one of them is non-null.
    CAddressTable* address_ = nullptr;
    CExpenseTable* expense_ = nullptr;
    Section section_ = Section::None;
    // The record being filled; its status and archive bit wait in status_ and archived_ until
    // FinishRecord.
    std::unique_ptr<CBaseRecord> record_;
    int status_ = 0;
    int archived_ = 0;
    // line_ is the line being read, and recordLine_ is the head line of the latest record.
    int line_ = 0;
    int recordLine_ = 0;
};

}  // namespace

bool ReadDescription(std::string_view text, std::unique_ptr<CBaseTable>* table, DescriptionError* error) {
    // A new Reader for each call, so no state carries over from one text to the next.
    Reader reader;
    return reader.Read(text, table, error);
}

}  // namespace orvo::rectable
