// rectable: prints a desktop table file (data file, ".bak" copy or archive
// of the address or expense kind) without changing it, writes one from such
// a print, or appends an expense record to one (see kProgram's usage).
#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/dump.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table_file.h"
#include "tools/rectable/description.h"

namespace {

using namespace orvo;
using namespace orvo::rectables;
using orvo::ui::Quote;

// The one cmdline::Program of the tool: Run, Help, Fail and FailFile below all go through it, so
// its name and usage text are what every refusal and the help output carry.
const cmdline::Program kProgram("rectable",
                                "usage: rectable FILE\n"
                                "       rectable load DESC FILE\n"
                                "       rectable --add FILE FIELD=VALUE...\n"
                                "\n"
                                "Prints the head, the categories, the address labels or the expense\n"
                                "currencies and view state, then every record with its fields, status and\n"
                                "archive bit. Texts are shown in UTF-8 between quotes, with \\r, \\n, \\t, \\\",\n"
                                "\\\\ and \\xNN for other control bytes. The file is never changed.\n"
                                "load reads DESC, a text as the print gives it (edited or not), and writes\n"
                                "FILE through the library: the kind comes from the head line, lines not\n"
                                "needed (\"file:\", a category's file name) are read over. A description\n"
                                "that does not read is named as DESC:LINE: reason and FILE is left as it\n"
                                "was.\n"
                                "--add appends one expense record (status 1, as the desktop adds one) and\n"
                                "saves the file, making it when it does not exist: date=YYYY-MM-DD (local\n"
                                "midnight), type, payment, currency (0-255), amount (digits and one\n"
                                "decimal separator at most), vendor, city, attendees, note (texts, UTF-8\n"
                                "on the command line), private (0 or 1), category=NAME (added when the\n"
                                "file has none of that name). Bad input (an unknown field, a bad value, a\n"
                                "file of another kind or one that cannot be read) writes nothing.\n"
                                "Exit status: 0 printed; 1 the file cannot be read (the library's code and\n"
                                "reason are named); 2 the file is damaged, or a wrong command line.\n");

// maxDate marks a record with no date and prints as "none"; any other value is seconds since 1970
// shown in UTC, e.g. 86400 gives "1970-01-02 00:00:00 UTC". A uint32 count reaches only into 2106,
// so the 23-character text and its terminator fit the 32-byte buffer.
std::string DateText(std::uint32_t date) {
    if (date == maxDate) return "none";
    const std::time_t t = static_cast<std::time_t>(date);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// The first line of every record in both kinds; n is the record's place in the iteration from 0,
// not its id. The round-trip test needs these words in this order to read back.
void PrintRecordHead(std::ostream& out, int n, const CBaseRecord& r) {
    out << "  #" << n << " id " << r.GetRecordId() << " status " << r.GetStatus() << " archived " << r.IsArchived()
        << " private " << r.IsPrivate() << " category " << r.GetCategoryId() << "\n";
}

// A number the table has no currency info for prints as "N (none)" so the print goes on; otherwise
// e.g. 23 gives 23 ("United States" "$" locale 1033).
std::string CurrencyName(const CExpenseTable& t, int currency) {
    CCurInfo info;
    if (t.GetCurrencyInfo(currency, info) != kOk) return std::to_string(currency) + " (none)";
    return std::to_string(currency) + " (" + Quote(info.GetCountryString()) + " " + Quote(info.GetSymbolString()) +
           " locale " + std::to_string(info.GetLocale()) + ")";
}

// Custom currency i is looked up at GetStandardCurrencyCount()+i, the numbers right after the
// standard ones; the viewer country and symbol are separate texts printed beside it.
void PrintExpense(std::ostream& out, CExpenseTable& t) {
    out << "currencies:\n  default " << CurrencyName(t, t.GetDefaultCurrency()) << "\n";
    for (int i = 0; i < kCustomCurrencyCount; ++i) {
        std::string country, symbol;
        t.GetViewerCustomCurrency(i, country, symbol);
        out << "  custom " << i << ": " << CurrencyName(t, CExpenseTable::GetStandardCurrencyCount() + i) << " dirty "
            << t.GetCustomDirtyFlag(i) << " viewer " << Quote(country) << " " << Quote(symbol) << "\n";
    }
    out << "  distance unit " << t.GetDistanceUnit() << ": " << CurrencyName(t, kDistanceCurrency) << "\n";
    std::string selection, top;
    t.GetDefaultSelection(selection, top);
    out << "view state: default category " << t.GetDefaultCategory() << ", selection " << Quote(selection)
        << ", top row " << Quote(top) << ", show currency " << t.GetShowCurrency() << ", list by " << t.GetListBy()
        << ", convert " << t.GetConvert() << "\n";
    out << "records (" << t.GetRecordCount() << "):\n";
    CExpenseIterator it(t);
    CExpenseRecord r(t);
    int n = 0;
    // FindFirst and FindNext fill r and return kOk while a record is found; the list ends at the
    // first other status, and n grows only with FindNext.
    for (int st = it.FindFirst(r, 0); st == kOk; st = it.FindNext(r, 0), ++n) {
        PrintRecordHead(out, n, r);
        // Type and payment are shown as the number and the table's name for it, e.g. type 17
        // "Other".
        out << "     date " << DateText(r.GetDate()) << ", type " << r.GetExpenseType() << " "
            << Quote(CExpenseTable::GetExpenseTypeString(r.GetExpenseType())) << ", payment " << r.GetPaymentType()
            << " " << Quote(CExpenseTable::GetPaymentTypeString(r.GetPaymentType())) << ", currency " << r.GetCurrency()
            << "\n";
        out << "     amount " << Quote(r.GetAmount()) << " vendor " << Quote(r.GetVendor()) << " city "
            << Quote(r.GetCity()) << " attendees " << Quote(r.GetAttendees()) << " note " << Quote(r.GetNote()) << "\n";
    }
}

// Custom labels and phones are numbered from 1 while address fields are numbered from 0, matching
// the accessors each loop calls.
void PrintAddress(std::ostream& out, CAddressTable& t) {
    out << "labels:\n";
    for (int n = 1; n <= kCustomLabelCount; ++n)
        out << "  custom " << n << ": " << Quote(t.GetCustomLabel(n)) << " dirty " << t.IsCustomLabelDirty(n) << "\n";
    out << "  default phone labels";
    for (int n = 1; n <= kPhoneCount; ++n) out << " " << t.GetDefaultPhoneLabelId(n);
    out << "\nrecords (" << t.GetRecordCount() << "):\n";
    // Indexed by field number: it needs an entry for each f below kAddressFieldCount, in the order
    // GetField numbers the fields.
    static const char* const names[] = {
        "name",  "first",    "company", "phone 1", "phone 2",  "phone 3",  "phone 4",  "phone 5",  "address", "city",
        "state", "zip code", "country", "title",   "custom 1", "custom 2", "custom 3", "custom 4", "note"};
    CAddressIterator it(t);
    CAddressRecord r(t);
    int n = 0;
    for (int st = it.FindFirst(r, 0); st == kOk; st = it.FindNext(r, 0), ++n) {
        PrintRecordHead(out, n, r);
        out << "     phone labels";
        for (int p = 1; p <= kPhoneCount; ++p) out << " " << r.GetPhoneLabelId(p);
        out << ", shown phone " << r.GetShownPhone() << "\n";
        // Empty fields are left out, so a record's print shows only the fields it holds.
        for (int f = 0; f < kAddressFieldCount; ++f)
            if (!r.GetField(f).empty()) out << "     " << names[f] << " " << Quote(r.GetField(f)) << "\n";
    }
}

// `table`'s failure `code` on `file`, in the table's words.
int Fail(const std::string& file, const CBaseTable& table, int code) {
    // Damage maps to the damaged exit status and every other code to the refused one; the message
    // pairs the code with the table's FailureText for it.
    return kProgram.FailFile(file, "error " + std::to_string(code) + ": " + table.FailureText(code),
                             code == kErrDamaged ? cmdline::kExitDamaged : cmdline::kExitRefused);
}

// A file whose head cannot be read: the table library says why, as it
// would for any table.
int FailToOpen(const std::string& file, const std::string& systemName) {
    // The table is opened only to get the library's code for why the file cannot be read. If the
    // library opens it after the direct read failed, kErrReadFailure is named instead.
    CAddressTable table;
    const int st = table.OpenFrom(systemName, 0);
    return Fail(file, table, st == kOk ? kErrReadFailure : st);
}

int Print(const std::string& file) {
    // The library takes system texts; the command line gives a native name.
    const std::optional<std::string> systemName = text::Utf8ToAnsiExact(file);
    // A name that cannot be converted exactly is refused here, before any open, so it is never
    // reported as missing.
    if (!systemName) return kProgram.FailFile(file, "the name holds characters Windows-1252 cannot keep");
    // The head says which kind of table to open.
    bytes::Bytes start(4096);
    {
        files::File f = files::File::Open(file, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
        std::size_t got = 0;
        // A failed open or read goes to FailToOpen so the message carries the library's code, not
        // the file layer's.
        if (!f || !f.Read(start.data(), start.size(), &got)) return FailToOpen(file, *systemName);
        start.resize(got);
    }
    TableHead head;
    // A head that does not read counts as damage; the fresh CAddressTable only supplies
    // FailureText.
    if (ReadTableHead(start, &head) != kOk) return Fail(file, CAddressTable(), kErrDamaged);
    std::unique_ptr<CBaseTable> table;
    // Any kind other than kExpenseHead is opened as an address table.
    if (head.kind == kExpenseHead)
        table = std::make_unique<CExpenseTable>();
    else
        table = std::make_unique<CAddressTable>();
    const int st = table->OpenFrom(*systemName, 0);
    if (st != kOk) return Fail(file, *table, st);
    std::ostringstream out;
    char kind[16];
    // "0x" plus 8 hex digits and the terminator fit the 16 bytes.
    std::snprintf(kind, sizeof kind, "0x%08X", head.kind);
    out << "file: " << file << "\nhead: kind " << kind << " " << Quote(head.kindName) << ", version "
        << Quote(head.version) << "\n";
    CCategoryMgr& cats = *table->GetCategoryManager();
    out << "categories (" << cats.GetCount() << "):\n";
    for (CCategory* c = cats.FindFirst(); c; c = cats.FindNext())
        out << "  " << c->GetIndex() << " id " << c->GetId() << " " << Quote(c->GetName())
            << (c->IsNameDirty() ? " name dirty" : "") << " file name " << Quote(c->GetFileName()) << "\n";
    // The table was made as one of these two kinds, so the reference cast in the else branch finds
    // an address table.
    if (auto* e = dynamic_cast<CExpenseTable*>(table.get()))
        PrintExpense(out, *e);
    else
        PrintAddress(out, dynamic_cast<CAddressTable&>(*table));
    // The whole print is built in the string stream and written to standard output in one piece.
    std::cout << out.str();
    return 0;
}

int Load(const std::string& description, const std::string& file) {
    std::string desc;
    if (!files::ReadWholeFile(description, &desc))
        return kProgram.FailFile(description, "cannot be read: " + files::ErrorText(files::GetLastError()));
    std::unique_ptr<CBaseTable> table;
    rectable::DescriptionError error;
    if (!rectable::ReadDescription(desc, &table, &error))
        return kProgram.FailFile(description + ":" + std::to_string(error.line), error.reason);
    const std::optional<std::string> systemName = text::Utf8ToAnsiExact(file);
    if (!systemName) return kProgram.FailFile(file, "the name holds characters Windows-1252 cannot keep");
    const int st = table->SaveTo(*systemName);
    return st == kOk ? 0 : Fail(file, *table, st);
}

// Reads a whole number within min..max.
bool WholeNumber(const std::string& s, int min, int max, int& out) {
    // out is changed only when the text is a whole number within min..max.
    const std::optional<long long> v = cmdline::Integer(s, min, max);
    if (v) out = static_cast<int>(*v);
    return v.has_value();
}

// YYYY-MM-DD as local midnight (TZ), checked against the calendar.
bool LocalMidnight(const std::string& s, std::uint32_t& out) {
    int y = 0, m = 0, d = 0;
    // The shape is checked first: exactly 10 characters with dashes at 4 and 7, so "2024-3-4"
    // fails here. Year 1970..2105 keeps the result within uint32 seconds.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !WholeNumber(s.substr(0, 4), 1970, 2105, y) ||
        !WholeNumber(s.substr(5, 2), 1, 12, m) || !WholeNumber(s.substr(8, 2), 1, 31, d))
        return false;
    clock::LocalTime t;
    t.year = y, t.month = m, t.day = d;
    const std::int64_t utc = clock::FromLocal(t);
    const clock::LocalTime back = clock::ToLocal(utc);
    // Converting back catches a day past its month's end: 2024-02-30 does not come back as
    // February 30. A result at or past maxDate is refused so it cannot collide with "no date".
    if (back.year != y || back.month != m || back.day != d || utc < 0 || utc >= maxDate) return false;
    out = static_cast<std::uint32_t>(utc);
    return true;
}

// An amount as the desktop's amount edit takes it: digits with at most one
// decimal separator ("." or ","), at least one digit.
bool AmountText(const std::string& s) {
    // The first separator takes the continue; a second makes the condition false and falls to
    // return false, so "1.2.3" fails at its second dot. "." and "" have no digits and fail at the
    // end; signs and spaces are refused.
    int digits = 0, separators = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if ((c == '.' || c == ',') && ++separators == 1)
            continue;
        else
            return false;
    }
    return digits > 0;
}

// Every refusal in AddRecord returns before SaveTo, so the file is never written.
int AddFail(const std::string& why) { return kProgram.Fail(why + "; nothing written"); }

int AddRecord(const std::string& file, const std::vector<std::string>& fields) {
    CExpenseTable table;
    // The library takes system texts; the command line gives a native name.
    const std::optional<std::string> systemName = text::Utf8ToAnsiExact(file);
    if (!systemName) return AddFail(file + ": the name holds characters Windows-1252 cannot keep");
    const std::string& path = *systemName;
    // A missing file is accepted and made by the SaveTo at the end; any other failure to open
    // refuses.
    const int st = table.OpenFrom(path, 0);
    if (st != kOk && st != kErrNoSuchFile)
        return AddFail(file + ": error " + std::to_string(st) + ": " + table.FailureText(st));
    CExpenseRecord r(table, 1);
    // The record is appended blank before any field is read; the fields then fill it in
    // command-line order, so a repeated field's last value wins.
    if (table.AppendBlankRecord(r) != kOk) return AddFail(file + ": no record could be added");
    for (const std::string& f : fields) {
        const auto eq = f.find('=');
        const std::string name = eq == std::string::npos ? f : f.substr(0, eq);
        if (eq == std::string::npos) return AddFail("\"" + f + "\" is no FIELD=VALUE");
        // Values go to the library in Windows-1252; text with a character outside it is refused.
        const std::optional<std::string> ansi = text::Utf8ToAnsiExact(f.substr(eq + 1));
        if (!ansi) return AddFail(name + ": the text has no Windows-1252 form");
        const std::string& value = *ansi;
        int n = 0;
        std::uint32_t date = 0;
        // The message quotes the value as given on the command line.
        auto bad = [&] { return AddFail(name + ": bad value \"" + f.substr(eq + 1) + "\""); };
        // Without a date field the record keeps the blank record's date, which the add test reads
        // back as maxDate.
        if (name == "date") {
            if (!LocalMidnight(value, date)) return bad();
            r.SetDate(date);
        } else if (name == "type" || name == "payment" || name == "currency") {
            if (!WholeNumber(value, 0, 255, n)) return bad();
            if (name == "type")
                r.SetExpenseType(n);
            else if (name == "payment")
                r.SetPaymentType(n);
            else
                r.SetCurrency(n);
        } else if (name == "private") {
            if (!WholeNumber(value, 0, 1, n)) return bad();
            r.SetPrivate(n == 1);
        } else if (name == "amount") {
            if (!AmountText(value)) return bad();
            r.SetAmount(value);
        } else if (name == "vendor") {
            r.SetVendor(value);
        } else if (name == "city") {
            r.SetCity(value);
        } else if (name == "attendees") {
            r.SetAttendees(value);
        } else if (name == "note") {
            r.SetNote(value);
        } else if (name == "category") {
            if (value.empty()) return bad();
            CCategoryMgr& cats = *table.GetCategoryManager();
            // Add runs only when no category has that name, so naming the same category twice
            // reuses it. The record stores the category's index, read from `added` after Add.
            CCategory* c = cats.FindName(value);
            CCategory added(value);
            if (!c && cats.Add(added) != kOk)
                return AddFail("category \"" + f.substr(eq + 1) + "\": no room for another");
            r.SetCategoryId(c ? c->GetIndex() : added.GetIndex());
        } else {
            return AddFail("no field \"" + name + "\"");
        }
    }
    const int saved = table.SaveTo(path);
    if (saved != kOk) return AddFail(file + ": error " + std::to_string(saved) + ": " + table.FailureText(saved));
    // The new record is the last one, so its 0-based place is the count less one, e.g. "#1" after
    // the second add.
    std::cout << "added record #" << table.GetRecordCount() - 1 << " to " << file << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return kProgram.Run([&] {
        // "--add" takes one value, FILE; every other word is left in words().
        const cmdline::Args args = cmdline::Parse(cmdline::Arguments(argc, argv), {{{"--add", cmdline::Takes::One}}});
        if (args.help()) return kProgram.Help();
        // With --add every word becomes a field, so "--add FILE load" refuses "load" as no
        // FIELD=VALUE.
        if (args.Has("--add")) return AddRecord(args.Value("--add"), args.words());
        if (args.words().empty()) throw cmdline::UsageError("no file given");
        // A first word of "load" always means the load command, so a file named load prints only
        // when given with a path such as ./load.
        if (args.words()[0] == "load") {
            if (args.words().size() < 3) throw cmdline::UsageError("load needs DESC and FILE");
            // Words after DESC and FILE are refused, as is any word after FILE when printing.
            args.NoWordsAfter(3);
            return Load(args.words()[1], args.words()[2]);
        }
        args.NoWordsAfter(1);
        return Print(args.words()[0]);
    });
}
