// 5,000 records into a clipboard block and back into a table. The floor is
// copying the block's bytes in the same run; the counter "ratio" is the
// work over the floor, both in the thread's own CPU time.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "modules/expense/expense_clip.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace {

using namespace orvo;

// Builds the 5,000 records once, outside any timing; each iteration then times writing them to a
// block and reading every record into a fresh table, against a floor of copying the block's bytes
// out and back.
void BM_ClipBlock5000(benchmark::State& state) {
    rectables::CExpenseTable table;
    std::vector<rectables::CExpenseRecord> records;
    for (int i = 0; i < 5000; ++i) {
        rectables::CExpenseRecord r(table, 1);
        if (table.AppendBlankRecord(r) != rectables::kOk) return state.SkipWithError("no record");
        r.SetVendor("Vendor " + std::to_string(i));
        r.SetCity("City of the record");
        r.SetAmount(std::to_string(i) + ".25");
        // Attendees are set on every third record and notes on every fifth, so most records carry
        // zero-length texts, which are written as a bare length of 0.
        r.SetAttendees(i % 3 ? "" : "Two people");
        r.SetNote(i % 5 ? "" : "A note of some length about this expense");
        // Currencies cycle through 0 to 39.
        r.SetCurrency(i % 40);
        records.push_back(r);
    }
    testing::RatioTimer timer(testing::RatioTimer::Clock::kThreadCpu);
    for (auto _ : state) {
        // Declared outside both lambdas so that the floor copies the very block the work step
        // wrote, and so the block can be released after both.
        clipboard::HGLOBAL block = nullptr;
        std::uint8_t* p = nullptr;
        std::size_t size = 0;
        timer.Work([&] {
            block = expense::WriteExpenseClipData(records);
            p = static_cast<std::uint8_t*>(clipboard::GlobalLock(block));
            size = clipboard::GlobalSize(block);
            rectables::CExpenseTable target;
            expense::CExpenseClipBlock cursor;
            cursor.Init(p, size);
            for (int i = 0, n = cursor.GetCount(); i < n; ++i) {
                rectables::CExpenseRecord r(target, 1);
                (void)target.AppendBlankRecord(r);
                (void)cursor.ReadRecord(r);
            }
        });
        timer.Floor([&] {
            std::vector<std::uint8_t> copy(size);
            std::memcpy(copy.data(), p, size);
            std::vector<std::uint8_t> back(size);
            std::memcpy(back.data(), copy.data(), size);
            benchmark::DoNotOptimize(back.data());
        });
        // Unlocked and freed outside the timed lambdas, so neither side counts the release.
        clipboard::GlobalUnlock(block);
        clipboard::GlobalFree(block);
    }
    timer.Report(state, "ratio");
}
BENCHMARK(BM_ClipBlock5000);

}  // namespace
