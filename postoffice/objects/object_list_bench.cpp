// The object lists against floors measured in the same run.
//
// Field list: 2,000 values (1,000 distinct, each added twice, the second
// time after the others) added to a CFieldList, which finds a value by
// walking its nodes; the floor is a std::vector of (value, count) pairs with
// a linear find, the plainest container doing the same job.
//
// Count: the base Count over 10,000 records chained in a post office's
// directory database (through a small family that follows the links), which
// walks with First and Next and returns with Match; the floor is a raw walk
// of the same links with ReadLink.
//
// Counters: ratio_to_vector and ratio_to_raw_walk (list time over floor
// time, lower is better) and the rates of both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/mem_list.h"
#include "postoffice/objects/object_list_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr int kDistinct = 1000;
constexpr int kRecords = 10000;

// A post office in a scratch folder, its administrator logged in.
class BenchPostOffice {
public:
    BenchPostOffice() : dir_("ob") {
        SetPauseHook([](std::uint32_t) {});
        CSession creator(dir_.str(), "Bench", 0);
        ok_ = dir_.str().size() < 60 && creator.CreatePostOffice("Eastside", "secret", 0) == 0;
        creator.CloseFiles();
        session_ = std::make_unique<CSession>(dir_.str(), "Bench", 0);
        ok_ = ok_ && session_->Login("Eastside", "secret") == 0;
    }
    bool ok() const { return ok_; }
    CSession* session() { return session_.get(); }

    // Appends `n` bare 38-byte records to the directory chain (header offset
    // 10), each with its back link, in one update.
    void Chain(int n) {
        CNamedDbFile& db = *session_->DirectoryDb();
        db.BeginUpdate();
        std::uint32_t prev = kHdrFirstEntry;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t r = db.AllocRecord(prev, kEntrySize);
            db.WriteLink(r + kEntryPrev, prev);
            prev = r;
        }
        db.EndUpdate();
    }

private:
    testing::ScratchDir dir_;
    std::unique_ptr<CSession> session_;
    bool ok_ = false;
};

std::vector<std::int32_t> Values() {
    std::vector<std::int32_t> v;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kDistinct; ++i) v.push_back(1000 + 7 * i);
    return v;
}

void BM_FieldList(benchmark::State& state) {
    BenchPostOffice po;
    if (!po.ok()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    const std::vector<std::int32_t> values = Values();
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] {
            CFieldList fields(po.session());
            testsupport::PositionSource source(po.session());
            for (std::int32_t v : values) {
                source.SetPosition(v);
                fields.Add(&source, 0, nullptr);
            }
            ok = ok && fields.Count() == kDistinct;
        });
        timer.Floor([&] {
            std::vector<std::pair<std::int32_t, std::int16_t>> uses;
            for (std::int32_t v : values) {
                auto it = std::find_if(uses.begin(), uses.end(), [v](const auto& p) { return p.first == v; });
                if (it != uses.end())
                    ++it->second;
                else
                    uses.emplace_back(v, 1);
            }
            benchmark::DoNotOptimize(uses.data());
            ok = ok && uses.size() == static_cast<std::size_t>(kDistinct);
        });
    }
    if (!ok) {
        state.SkipWithError("a list did not hold the distinct values");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lists_per_s"] = n / timer.WorkSeconds();
    state.counters["vectors_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_vector");
}

void BM_Count(benchmark::State& state) {
    BenchPostOffice po;
    if (!po.ok()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    po.Chain(kRecords);
    CDbFile* db = po.session()->DirectoryDatabase();
    testsupport::ChainList list(po.session(), db);
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] { ok = ok && list.Count() == kRecords; });
        timer.Floor([&] {
            int n = 0;
            for (std::uint32_t at = db->ReadLink(kHdrFirstEntry); at != 0; at = db->ReadLink(at)) ++n;
            ok = ok && n == kRecords;
        });
    }
    if (!ok) {
        state.SkipWithError("a walk did not count every record");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["counts_per_s"] = n / timer.WorkSeconds();
    state.counters["raw_walks_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_raw_walk");
}

BENCHMARK(BM_FieldList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Count)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
