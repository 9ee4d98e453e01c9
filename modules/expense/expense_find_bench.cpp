// The host's find through 20,000 expense records to the last, the only
// one that matches: FindNextRecord reads each record and compares its
// texts (short date, type, amount, payment, vendor, city, attendees, note,
// category). The floor is a plain case-insensitive search of the same
// field texts, made beforehand, in the same run; the counter "ratio" is
// the find's time over the floor's, both in the thread's own CPU time.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "modules/expense/expense_view.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"

namespace {

using namespace orvo;

void BM_FindNextRecord20000(benchmark::State& state) {
    testing::ScopedRoot root;
    testing::ScratchDir dir("findbench");
    ui::Application app;
    ui::Form form("Bench");
    expense::CExpenseDoc document;
    if (!document.OpenTable(text::Utf8ToAnsi((dir.path() / "Expense.dat").string())))
        return state.SkipWithError("no table");
    rectables::CExpenseTable& table = *document.GetTable();
    const int records = std::getenv("ORVO_BENCH_SMOKE") ? 500 : 20000;
    for (int i = 0; i < records; ++i) {
        rectables::CExpenseRecord r(table, 1);
        if (table.AppendBlankRecord(r) != rectables::kOk) return state.SkipWithError("no record");
        r.SetDate(static_cast<std::uint32_t>(1700000000 + i * 60));
        r.SetExpenseType(i % 28);
        r.SetCategoryId(1 + i % 2);
        r.SetAmount(std::to_string(i % 500) + ".25");
        r.SetVendor(i == records - 1 ? "The Needle Cafe" : "vendor " + std::to_string(i));
        r.SetCity("Lyon");
        r.SetNote("a note of some length to look through");
    }
    expense::CExpenseView view(&form, &document);
    // The same texts the find compares, for the floor.
    std::vector<std::string> fields;
    {
        rectables::CExpenseIterator it(table);
        rectables::CExpenseRecord r(table, 1);
        for (int s = it.FindFirst(r, 1); s == rectables::kOk; s = it.FindNext(r, 1)) {
            std::string date, amount;
            expense::FormatExpenseDate(r.GetDate(), date, 1);
            expense::FormatExpenseAmount(r, table, amount);
            const rectables::CCategory* c = table.GetCategoryManager()->FindIndex(r.GetCategoryId());
            for (std::string f : {date, rectables::CExpenseTable::GetExpenseTypeString(r.GetExpenseType()), amount,
                                  rectables::CExpenseTable::GetPaymentTypeString(r.GetPaymentType()), r.GetVendor(),
                                  r.GetCity(), r.GetAttendees(), r.GetNote(), c ? c->GetName() : std::string()})
                fields.push_back(std::move(f));
        }
    }
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    orvocore::CGlobalFindInfo hit;
    for (auto _ : state) {
        timer.Work([&] {
            view.Finder().ResetFind();
            benchmark::DoNotOptimize(view.Finder().FindNextRecord(hit, "needle", 0, 0));
        });
        timer.Floor([&] {
            std::size_t found = 0;
            for (const std::string& f : fields)
                if (text::FindNoCase(f, "needle") != std::string::npos) ++found;
            benchmark::DoNotOptimize(found);
        });
    }
    if (hit.item != records - 1) state.SkipWithError("the last record was not found");
    timer.Report(state, "ratio");
}
BENCHMARK(BM_FindNextRecord20000)->Unit(benchmark::kMillisecond);

}  // namespace
