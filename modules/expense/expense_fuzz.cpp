// Any bytes as the expense module's files. First byte: 0 the rest is the
// user's data file, opened by the document, every amount shown, totalled,
// and written back at close (a file that did not open is never written);
// 1 the rest is the two rate files (the user's file up to the first zero
// byte, then the default file), whose rates convert a table holding every
// currency into a total; 2 the rest is a rate or amount text as typed; 3
// the rest is an expense archive, imported into an open data file's table;
// 4 the rest is the sections of one, behind a good head and with the check
// value put right, so that reading goes past the head into the records and
// their categories; 5 the rest is a template folder, one template file per
// piece between zero bytes, scanned as the import's file dialog scans it.
// An archive that imports leaves every record in a category the data file
// has; one that does not leaves the data file's table as it was.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "modules/expense/currency.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/transfer.h"
#include "platform/base/archive/archive.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table_file.h"
#include "platform/standins/transito/templates.h"

using namespace orvo;
using namespace orvo::expense;
using rectables::CExpenseRecord;
using rectables::CExpenseTable;

namespace {

class Rates : public ExpenseRates {
public:
    explicit Rates(CExpenseTable* t) : table_(t) {}

protected:
    CExpenseTable* CurrencyTable() const override { return table_; }

private:
    CExpenseTable* table_;
};

struct Module {
    testing::ScopedRoot root;
    ui::Application app;
    ui::ScriptedAnswerer answers;
    loader::Module language = [] {
        const loader::Module m = loader::LoadLibrary(SPENDIX_LANG);
        if (m == loader::kNoModule) std::abort();
        mfc::AFX_MODULE_STATE* s = mfc::AfxGetModuleState();
        s->resourceFile = loader::ModuleFileName(m);
        s->appName = "Orvo Desktop";
        return m;
    }();
    std::string folder = [] {
        std::string f = root::DesktopFolder();
        if (!files::CreateDirectories(f)) std::abort();
        return f;
    }();
    std::string data = text::JoinPath(root::Create(), "Expense.dat");
    std::string archive = text::JoinPath(root::Create(), "Import.exa");
    std::string templates = text::JoinPath(root::Create(), "Templates");
    // The data file archives are imported into: a new one, with its two
    // first categories, made on first use.
    std::unique_ptr<CExpenseDoc> target;
};

Module& TheModule() {
    static Module m;
    return m;
}

std::vector<CExpenseRecord> Rows(CExpenseTable& t) {
    std::vector<CExpenseRecord> rows;
    rectables::CExpenseIterator it(t);
    CExpenseRecord r(t, 1);
    for (int s = it.FindFirst(r, 0); s == rectables::kOk && rows.size() < 4096; s = it.FindNext(r, 0))
        rows.push_back(r);
    return rows;
}

// Every amount's text, every row converted and the total.
void ShowAndTotal(CExpenseTable& t) {
    Rates rates(&t);
    rates.ReadTotalSettings(rectables::kDefaultCurrencyOfNewTable);
    rates.RecomputeRates();
    const std::vector<CExpenseRecord> rows = Rows(t);
    std::string text;
    for (const CExpenseRecord& r : rows) {
        FormatExpenseAmount(r, t, text);
        (void)rates.ConvertedAmount(r);
    }
    rates.UpdateTotal(rows);
}

void DataFile(Module& m, const std::string& bytes) {
    const std::string sys = text::Utf8ToAnsi(m.data);
    if (!files::WriteWholeFile(m.data, bytes)) std::abort();
    rectables::ResetForTesting();
    auto doc = std::make_unique<CExpenseDoc>();
    if (TransferFieldSeparator() != "\t") std::abort();
    const bool opened = doc->OpenData(sys);
    if (opened) ShowAndTotal(*doc->GetTable());
    const bool closed = doc->CloseData(sys);
    std::string after;
    if (!files::ReadWholeFile(m.data, &after)) std::abort();
    if (!opened) {
        // A file that did not open is never replaced.
        if (closed || after != bytes) std::abort();
        return;
    }
    if (!closed) return;  // a table the format cannot hold is refused at save
    CExpenseTable again;
    if (again.OpenFrom(sys, 0) != rectables::kOk) std::abort();  // what was written opens
}

void RateFiles(Module& m, const std::string& bytes) {
    const std::size_t zero = bytes.find('\0');
    if (!files::WriteWholeFile(text::JoinPath(m.folder, kUserRateFile), bytes.substr(0, zero)) ||
        !files::WriteWholeFile(text::JoinPath(m.folder, kDefaultRateFile),
                               zero == std::string::npos ? std::string() : bytes.substr(zero + 1)))
        std::abort();
    CExpenseTable t;
    for (int currency = 0; currency < rectables::kStandardCurrencyCount + 4; ++currency) {
        CExpenseRecord r(t, 1);
        if (t.AppendBlankRecord(r) != rectables::kOk) std::abort();
        r.SetCurrency(currency);
        r.SetAmount(currency % 2 ? "12.5" : "7");
    }
    CExpenseRecord miles(t, 1);
    if (t.AppendBlankRecord(miles) != rectables::kOk) std::abort();
    miles.SetCurrency(rectables::kDistanceCurrency);
    miles.SetAmount("30");
    ShowAndTotal(t);
    Rates rates(&t);
    for (int a : {0, 8, rectables::kStandardCurrencyCount + 1, rectables::kDistanceCurrency, 99})
        for (int b : {0, 23, rectables::kStandardCurrencyCount + 3, rectables::kDistanceCurrency, -1})
            (void)rates.GetConversionRate(a, b);
}

// An expense table file: the head, `sections`, the check value.
std::string WithHeadAndCheck(const std::string& sections) {
    archive::Archive head;
    head.PutU32(rectables::kExpenseHead);
    head.PutString("CExpenseTable");
    head.PutString(rectables::kFormatVersion);
    std::string file(head.Data().begin(), head.Data().end());
    file += sections;
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(file.data()), static_cast<uInt>(file.size())));
    std::uint8_t check[4];
    bytes::PutLE32(check, 0, crc);
    return file.append(reinterpret_cast<const char*>(check), 4);
}

void ImportArchive(Module& m, const std::string& bytes) {
    if (!m.target) {
        m.target = std::make_unique<CExpenseDoc>();
        if (!m.target->OpenData(text::Utf8ToAnsi(text::JoinPath(root::Create(), "Target.dat")))) std::abort();
    }
    if (!files::WriteWholeFile(m.archive, bytes)) std::abort();
    CExpenseTable& table = *m.target->GetTable();
    const int before = table.GetRecordCount();
    CExpenseTable import;
    if (!m.target->ImportArchive(text::Utf8ToAnsi(m.archive), import)) {
        if (table.GetRecordCount() != before) std::abort();
        return;
    }
    for (const CExpenseRecord& r : Rows(import)) {
        const int c = r.GetCategoryId();
        if (c < 0 || c >= rectables::kCategoryCount) std::abort();
        if (c != 0 && !table.GetCategoryManager()->FindIndex(c)) std::abort();
    }
}

void Templates(Module& m, const std::string& bytes) {
    if (!files::DirectoryExists(m.templates) && !files::CreateDirectories(m.templates)) std::abort();
    for (const files::FindData& f : files::FindAll(text::JoinPath(m.templates, "*.TPE"), 0))
        if (!files::DeleteFile(text::JoinPath(m.templates, f.name))) std::abort();
    int n = 0;
    for (std::size_t start = 0; start <= bytes.size() && n < 20; ++n) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string name = text::JoinPath(m.templates, "T" + std::to_string(n) + ".TPE");
        if (!files::WriteWholeFile(name, bytes.substr(start, end - start))) std::abort();
        start = end + 1;
    }
    transito::CAllTemplates all(16);
    const int count = all.ReadTemplates(text::Utf8ToAnsi(m.templates), "TPE", 1);
    if (count < 0 || count > 16 || count + static_cast<int>(all.GetUnreadable().size()) > n) std::abort();
    const std::string filter = all.GetFilter();
    if (filter.empty() || filter.back() != '|') std::abort();
    for (const char* ext : {"csv", "txt", "exa", ""}) {
        std::uint32_t type = 0;
        const int index = all.GetExtType(ext, &type);
        if (index >= count || (index >= 0 && !all.GetFileType(index))) std::abort();
    }
}

void Text(const std::string& bytes) {
    const double v = ParseRateText(bytes);
    for (int digits = 0; digits <= 4; ++digits) {
        const double r = RoundToCurrencyDigits(v, digits);
        if (std::isfinite(v) && std::fabs(v) < 1e12 && std::fabs(r - v) > 1.0) std::abort();
    }
}

}  // namespace

// Each save, rate write, archive and template replaces a file: no need to
// wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "expense_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Module& m = TheModule();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
        case 0: DataFile(m, bytes); break;
        case 1: RateFiles(m, bytes); break;
        case 2: Text(bytes); break;
        case 3: ImportArchive(m, bytes); break;
        case 4: ImportArchive(m, WithHeadAndCheck(bytes)); break;
        case 5: Templates(m, bytes); break;
    }
    m.answers.boxes.clear();
    return 0;
}
