// Opening and saving an expense file of 20,000 records, against the floor of
// reading and writing the same bytes through the file layer in the same
// run. The counter "ratio" is (open + save) / (read + write).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

namespace {

using namespace orvo::rectables;

// Turns change tracking off first, then appends records whose values cycle with i; for i = 5 the
// id is 100005, the status 2 and the date 1600000000 + 18000. A failed append stops the fill
// early, and the loop's check for 20000 records then reports it.
void Fill(CExpenseTable& t, int records) {
    t.SetChangeTracking(false);
    for (int i = 0; i < records; ++i) {
        CExpenseRecord r(t);
        if (t.AppendBlankRecord(r) != kOk) return;
        r.SetRecordId(static_cast<std::uint32_t>(100000 + i));
        r.SetStatus(i % 5 == 0 ? 2 : 0);
        r.SetDate(1600000000u + static_cast<std::uint32_t>(i) * 3600u);
        r.SetExpenseType(i % 28);
        r.SetPaymentType(i % 8);
        r.SetCurrency(i % 42);
        r.SetCategoryId(i % 16);
        r.SetAmount(std::to_string(i % 997) + ".25");
        r.SetVendor("Vendor number " + std::to_string(i % 300));
        r.SetCity("City " + std::to_string(i % 40));
        r.SetAttendees(i % 3 == 0 ? "Ann, Bo, Cy" : "");
        r.SetNote(i % 4 == 0 ? "A note of a few words about the expense, line one\r\nline two" : "");
    }
}

// The file is built once before the loop. Each iteration times a plain read of the file plus a
// write of its bytes as the floor, then an open and a save of a fresh table as the work.
void BM_OpenAndSave20000(benchmark::State& state) {
    ResetForTesting();
    orvo::testing::ScratchDir dir("tablebench");
    const std::string file = (dir.path() / "Expense.dat").string();
    const std::string copy = (dir.path() / "Copy.dat").string();
    const std::string saved = (dir.path() / "Saved.dat").string();
    {
        CExpenseTable t;
        Fill(t, 20000);
        if (t.SaveTo(file) != kOk) state.SkipWithError("first save failed");
    }
    orvo::testing::RatioTimer timer;
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        timer.Floor([&] {
            if (!orvo::files::ReadWholeFile(file, &bytes) || !orvo::files::WriteWholeFile(copy, bytes))
                state.SkipWithError("copy failed");
        });
        CExpenseTable t;  // freed after the timing, as the floor's bytes are
        timer.Work([&] {
            if (t.OpenFrom(file, 0) != kOk || t.GetRecordCount() != 20000) state.SkipWithError("open failed");
            if (t.SaveTo(saved) != kOk) state.SkipWithError("save failed");
        });
        // Cleared on every iteration so the testing call log does not grow across iterations.
        ClearCallLogForTesting();
    }
    timer.Report(state, "ratio");
    // Counts the file's size once per iteration, using the bytes of the last floor read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_OpenAndSave20000)->Unit(benchmark::kMillisecond);

}  // namespace
