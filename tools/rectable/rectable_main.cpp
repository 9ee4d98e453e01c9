// rectable: prints a desktop table file (data file, ".bak" copy or archive
// of the address or expense kind) without changing it, or writes one from
// such a print.
//
//   rectable FILE
//   rectable load DESC FILE
//
// Prints the head, the categories, the address labels or the expense
// currencies and view state, then every record with its fields, status and
// archive bit. Texts are shown in UTF-8 between quotes, with \r, \n, \t, \",
// \\ and \xNN for other control bytes. A file that cannot be read gives exit
// status 1 and one line with the library's code and reason; a usage error 2.
//
// "load" reads DESC, a text as the print gives it (edited or not), and
// writes FILE through the library: the kind comes from the head line, lines
// not needed ("file:", a category's file name) are read over. A description
// that does not read gives exit status 1 with "DESC:LINE: reason" and leaves
// FILE as it was.
#include <ctime>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/files/files.h"
#include "platform/suite/rectables/address_table.h"
#include "platform/suite/rectables/expense_table.h"
#include "platform/suite/rectables/rectables.h"
#include "platform/suite/rectables/table_file.h"
#include "platform/text/text.h"
#include "platform/ui/dump.h"
#include "tools/rectable/description.h"

namespace {

using namespace orvo;
using namespace orvo::rectables;
using orvo::ui::Quote;

std::string DateText(std::uint32_t date) {
    if (date == maxDate) return "none";
    const std::time_t t = static_cast<std::time_t>(date);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

void PrintRecordHead(std::ostream& out, int n, const CBaseRecord& r) {
    out << "  #" << n << " id " << r.GetRecordId() << " status " << r.GetStatus() << " archived "
        << r.IsArchived() << " private " << r.IsPrivate() << " category " << r.GetCategoryId() << "\n";
}

std::string CurrencyName(const CExpenseTable& t, int currency) {
    CCurInfo info;
    if (t.GetCurrencyInfo(currency, info) != kOk) return std::to_string(currency) + " (none)";
    return std::to_string(currency) + " (" + Quote(info.GetCountryString()) + " " + Quote(info.GetSymbolString()) +
           " locale " + std::to_string(info.GetLocale()) + ")";
}

void PrintExpense(std::ostream& out, CExpenseTable& t) {
    out << "currencies:\n  default " << CurrencyName(t, t.GetDefaultCurrency()) << "\n";
    for (int i = 0; i < kCustomCurrencyCount; ++i) {
        std::string country, symbol;
        t.GetViewerCustomCurrency(i, country, symbol);
        out << "  custom " << i << ": " << CurrencyName(t, CExpenseTable::GetStandardCurrencyCount() + i)
            << " dirty " << t.GetCustomDirtyFlag(i) << " viewer " << Quote(country) << " " << Quote(symbol) << "\n";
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
    for (int st = it.FindFirst(r, 0); st == kOk; st = it.FindNext(r, 0), ++n) {
        PrintRecordHead(out, n, r);
        out << "     date " << DateText(r.GetDate()) << ", type " << r.GetExpenseType() << " "
            << Quote(CExpenseTable::GetExpenseTypeString(r.GetExpenseType())) << ", payment " << r.GetPaymentType()
            << " " << Quote(CExpenseTable::GetPaymentTypeString(r.GetPaymentType())) << ", currency "
            << r.GetCurrency() << "\n";
        out << "     amount " << Quote(r.GetAmount()) << " vendor " << Quote(r.GetVendor()) << " city "
            << Quote(r.GetCity()) << " attendees " << Quote(r.GetAttendees()) << " note " << Quote(r.GetNote())
            << "\n";
    }
}

void PrintAddress(std::ostream& out, CAddressTable& t) {
    out << "labels:\n";
    for (int n = 1; n <= kCustomLabelCount; ++n)
        out << "  custom " << n << ": " << Quote(t.GetCustomLabel(n)) << " dirty " << t.IsCustomLabelDirty(n) << "\n";
    out << "  default phone labels";
    for (int n = 1; n <= kPhoneCount; ++n) out << " " << t.GetDefaultPhoneLabelId(n);
    out << "\nrecords (" << t.GetRecordCount() << "):\n";
    static const char* const names[] = {"name",    "first",   "company", "phone 1",  "phone 2",  "phone 3",
                                        "phone 4", "phone 5", "address", "city",     "state",    "zip code",
                                        "country", "title",   "custom 1", "custom 2", "custom 3", "custom 4",
                                        "note"};
    CAddressIterator it(t);
    CAddressRecord r(t);
    int n = 0;
    for (int st = it.FindFirst(r, 0); st == kOk; st = it.FindNext(r, 0), ++n) {
        PrintRecordHead(out, n, r);
        out << "     phone labels";
        for (int p = 1; p <= kPhoneCount; ++p) out << " " << r.GetPhoneLabelId(p);
        out << ", shown phone " << r.GetShownPhone() << "\n";
        for (int f = 0; f < kAddressFieldCount; ++f)
            if (!r.GetField(f).empty()) out << "     " << names[f] << " " << Quote(r.GetField(f)) << "\n";
    }
}

int Fail(const std::string& file, int code) {
    std::cout << "rectable: " << file << ": error " << code << ": " << ErrorText(code) << "\n";
    return 1;
}

int Load(const std::string& description, const std::string& file) {
    std::string text;
    if (!files::ReadWholeFile(description, &text)) {
        std::cout << "rectable: " << description << ": cannot be read\n";
        return 1;
    }
    std::unique_ptr<CBaseTable> table;
    rectable::DescriptionError error;
    if (!rectable::ReadDescription(text, &table, &error)) {
        std::cout << "rectable: " << description << ":" << error.line << ": " << error.reason << "\n";
        return 1;
    }
    const int st = table->SaveTo(text::Utf8ToAnsi(file));
    return st == kOk ? 0 : Fail(file, st);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "load") return Load(argv[2], argv[3]);
    if (argc != 2) {
        std::cerr << "usage: rectable FILE\n       rectable load DESC FILE\n";
        return 2;
    }
    const std::string file = argv[1];
    // The head says which kind of table to open.
    bytes::Bytes start(4096);
    {
        files::File f = files::File::Open(file, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
        std::size_t got = 0;
        if (!f) {
            const std::uint32_t e = files::GetLastError();
            return Fail(file, e == files::kErrorFileNotFound || e == files::kErrorPathNotFound ? kErrNoSuchFile
                              : e == files::kErrorSharingViolation                           ? kErrFileInUse
                                                                                             : kErrReadFailure);
        }
        if (!f.Read(start.data(), start.size(), &got)) return Fail(file, kErrReadFailure);
        start.resize(got);
    }
    TableHead head;
    if (ReadTableHead(start, &head) != kOk) return Fail(file, kErrDamaged);
    std::unique_ptr<CBaseTable> table;
    if (head.kind == kExpenseHead)
        table = std::make_unique<CExpenseTable>();
    else
        table = std::make_unique<CAddressTable>();
    // The library takes system texts; the command line gives a native name.
    const int st = table->OpenFrom(text::Utf8ToAnsi(file), 0);
    if (st != kOk) return Fail(file, st);

    std::ostringstream out;
    char kind[16];
    std::snprintf(kind, sizeof kind, "0x%08X", head.kind);
    out << "file: " << file << "\nhead: kind " << kind << " " << Quote(head.kindName) << ", version "
        << Quote(head.version) << "\n";
    CCategoryMgr& cats = *table->GetCategoryManager();
    out << "categories (" << cats.GetCount() << "):\n";
    for (CCategory* c = cats.FindFirst(); c; c = cats.FindNext())
        out << "  " << c->GetIndex() << " id " << c->GetId() << " " << Quote(c->GetName())
            << (c->IsNameDirty() ? " name dirty" : "") << " file name " << Quote(c->GetFileName()) << "\n";
    if (auto* e = dynamic_cast<CExpenseTable*>(table.get()))
        PrintExpense(out, *e);
    else
        PrintAddress(out, dynamic_cast<CAddressTable&>(*table));
    std::cout << out.str();
    return 0;
}
