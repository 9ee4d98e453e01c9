// Any bytes as the expense module's files. First byte: 0 the rest is the
// user's data file, opened by the document, every amount shown, totalled,
// and written back at close (a file that did not open is never written);
// 1 the rest is the two rate files (the user's file up to the first zero
// byte, then the default file), whose rates convert a table holding every
// currency into a total; 2 the rest is a rate or amount text as typed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "modules/expense/currency.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/transfer.h"
#include "platform/files/files.h"
#include "platform/loader/loader.h"
#include "platform/mfc/module_state.h"
#include "platform/root/root.h"
#include "platform/suite/rectables/rectables.h"
#include "platform/testing/testing.h"
#include "platform/text/text.h"
#include "platform/ui/answerer.h"
#include "platform/ui/application.h"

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
        const std::string f = root::DesktopFolder();
        if (!files::CreateDirectories(f)) std::abort();
        return f;
    }();
    std::string data = text::JoinPath(root::Create(), "Expense.dat");
};

Module& TheModule() {
    static Module m;
    return m;
}

std::vector<CExpenseRecord> Rows(CExpenseTable& t) {
    std::vector<CExpenseRecord> rows;
    rectables::CExpenseIterator it(t);
    CExpenseRecord r(t, 1);
    for (int s = it.FindFirst(r, 0); s == rectables::kOk && rows.size() < 4096; s = it.FindNext(r, 0)) rows.push_back(r);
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

void Text(const std::string& bytes) {
    const double v = ParseRateText(bytes);
    for (int digits = 0; digits <= 4; ++digits) {
        const double r = RoundToCurrencyDigits(v, digits);
        if (std::isfinite(v) && std::fabs(v) < 1e12 && std::fabs(r - v) > 1.0) std::abort();
    }
}

}  // namespace

// Each save and rate write replaces a file: no need to wait for the disk.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    std::fprintf(stderr, "expense_fuzz: file flushes off for fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Module& m = TheModule();
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: DataFile(m, bytes); break;
        case 1: RateFiles(m, bytes); break;
        case 2: Text(bytes); break;
    }
    m.answers.boxes.clear();
    return 0;
}
