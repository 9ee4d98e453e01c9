// A 20,000-row comma-separated file imported into an address table (read,
// parsed, mapped, appended), against splitting the same bytes at commas and
// line ends in a plain loop in the same run (the floor: what any reader
// must look at).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "conduits/address/address_engine.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"

namespace orvo::conduits::address {
namespace {

constexpr int kRows = 20000;

// An engine whose local table is a fresh one each import.
class Engine : public CAddressSyncEngine {
public:
    explicit Engine(const syncmgr::SyncProperties& p) : CAddressSyncEngine(1, &p, 0) {}
    void FreshTable() { localTable_ = std::make_unique<CRolodyneTable>(); }
    int Rows() { return localTable_->GetRecordCount(); }
};

std::string SampleFile() {
    std::string out;
    for (int i = 0; i < kRows; ++i)
        out += "Name" + std::to_string(i) + ",First,Dr,\"Company, " + std::to_string(i % 50) +
               "\",555-0100,555-0199,,,,1 Main Street,Springfield,IL,62701,USA,,,,,\"A note\r\nof two lines\",0\r\n";
    return out;
}

void BM_ImportCsv20000(benchmark::State& state) {
    testing::ScratchDir dir("bench");
    const std::string data = SampleFile();
    testing::WriteAll(dir / "club.csv", data);
    const std::string path = (dir / "club.csv").string();
    syncmgr::SyncProperties p{};
    Engine e(p);
    testing::RatioTimer timer;
    for (auto _ : state) {
        timer.Floor([&] {
            std::string file;
            if (!files::ReadWholeFile(path, &file)) state.SkipWithError("read");
            std::vector<std::string_view> pieces;
            std::size_t start = 0;
            for (std::size_t i = 0; i < file.size(); ++i) {
                if (file[i] == ',' || file[i] == '\n' || file[i] == '\r') {
                    pieces.emplace_back(file.data() + start, i - start);
                    start = i + 1;
                }
            }
            benchmark::DoNotOptimize(pieces.data());
        });

        e.FreshTable();
        timer.Work([&] {
            if (e.OpenImportFile(path.c_str(), "") != 0) state.SkipWithError("open");
            e.ImportRecords(1);
        });
        if (e.Rows() != kRows) state.SkipWithError("rows");
    }
    timer.Report(state, "ratio");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportCsv20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvo::conduits::address
