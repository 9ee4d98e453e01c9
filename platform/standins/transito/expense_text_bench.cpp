// Export and import of 10,000 expense records as comma-separated text:
// the table written to a file and the file read back into a new table.
// The floor is writing and reading the same bytes in the same run; the
// counters "export_ratio" and "import_ratio" are the work over the floor,
// in the thread's own CPU time.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/expense_text.h"
#include "platform/standins/transito/templates.h"

namespace {

using namespace orvo;

void BM_ExpenseCsv10000(benchmark::State& state) {
    testing::ScratchDir dir("bench");
    const std::string path = (dir / "out.csv").string(), floorPath = (dir / "floor.csv").string();
    rectables::CExpenseTable table;
    for (int i = 0; i < 10000; ++i) {
        rectables::CExpenseRecord r(table, 1);
        if (table.AppendBlankRecord(r) != rectables::kOk) return state.SkipWithError("no record");
        r.SetDate(1700000000u + static_cast<std::uint32_t>(i % 2000) * 86400u);  // within 1970-2031
        r.SetExpenseType(i % 28);
        r.SetPaymentType(i % 8);
        r.SetAmount(std::to_string(i) + ".25");
        r.SetVendor("Vendor " + std::to_string(i));
        r.SetCity(i % 2 ? "Paris" : "City, with a comma");
        r.SetAttendees(i % 3 ? "" : "Two \"quoted\" people");
        r.SetNote(i % 5 ? "" : "A note\r\nof two lines");
    }
    testing::RatioTimer exports(testing::RatioTimer::Clock::kThreadCpu),
        imports(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        if (!exports.Work([&] {
                return files::WriteWholeFile(path, transito::FormatExpenseText(table, transito::kTypeCommaSeparated));
            }))
            return state.SkipWithError("cannot write");
        std::string data;
        transito::ExpenseText parsed;
        rectables::CExpenseTable target;
        const char* fault = imports.Work([&]() -> const char* {
            if (!files::ReadWholeFile(path, &data)) return "cannot read";
            if (transito::ParseExpenseText(data, transito::kTypeCommaSeparated, parsed) != 0 ||
                transito::FillExpenseTable(parsed, target, 0) != 10000)
                return "not read back";
            return nullptr;
        });
        if (fault) return state.SkipWithError(fault);
        if (!exports.Floor([&] { return files::WriteWholeFile(floorPath, data); }))
            return state.SkipWithError("cannot write");
        std::string again;
        if (!imports.Floor([&] {
                if (!files::ReadWholeFile(floorPath, &again)) return false;
                benchmark::DoNotOptimize(again.data());
                return true;
            }))
            return state.SkipWithError("cannot read");
    }
    exports.Report(state, "export_ratio");
    imports.Report(state, "import_ratio");
}
BENCHMARK(BM_ExpenseCsv10000)->Unit(benchmark::kMillisecond);

}  // namespace
