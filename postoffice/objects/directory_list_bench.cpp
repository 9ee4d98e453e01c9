// The directory list against floors measured in the same run, on a post
// office made for 100,000 entries and holding as many (2,000 in smoke runs,
// ORVO_BENCH_SMOKE), seeded in name order.
//
// Walk: First, then the list-form name of every entry (GetAttribute
// 0x10000003 into a caller's buffer) and Next; the floor is a raw walk of the
// same chain reading each name with ReadLink and ReadBytes.
//
// Exact match: Match 0x10000003 with flags 1 for 1,000 names as a person
// types them ('Surname001234, Given7'), which normalises each and looks it up
// in the name hash; the floor is FindName alone on the names already in
// stored form.
//
// Counters: ratio_to_raw_walk and ratio_to_hash (list time over floor time,
// lower is better) and the rates of both sides.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/storage/directory_entry_test_support.h"
#include "postoffice/storage/name_hash.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr int kLookups = 1000;

std::string Last(int i) {
    char b[24];
    std::snprintf(b, sizeof b, "Surname%06d", i);
    return b;
}
std::string First(int i) { return "Given" + std::to_string(i % 97); }

// A post office in a scratch folder holding `entries` entries, its
// administrator logged in.
class BenchDirectory {
public:
    BenchDirectory() : dir_("dl") {
        SetPauseHook([](std::uint32_t) {});
        entries_ = std::getenv("ORVO_BENCH_SMOKE") ? 2000 : 100000;
        ok_ = dir_.str().size() < 60 && benchsupport::SeededDirectory(dir_.str(), entries_, [](int i) {
                  return testsupport::StoredName(Last(i), First(i));
              });
        if (!ok_) return;
        session_ = std::make_unique<CSession>(dir_.str(), "Bench", 0);
        ok_ = session_->Login("Eastside", "secret") == 0;
    }
    bool ok() const { return ok_; }
    int entries() const { return entries_; }
    CSession* session() { return session_.get(); }

private:
    testing::ScratchDir dir_;
    std::unique_ptr<CSession> session_;
    int entries_ = 0;
    bool ok_ = false;
};

BenchDirectory& Directory() {
    static BenchDirectory d;
    return d;
}

void BM_WalkWithNames(benchmark::State& state) {
    BenchDirectory& d = Directory();
    if (!d.ok()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    CDirectoryList list(d.session());
    CDbFile* db = d.session()->DirectoryDatabase();
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] {
            int n = 0;
            char name[kTextAttributeSize];
            for (std::int32_t at = list.First(); at != 0; at = list.Next()) {
                ok = ok && list.GetAttribute(kDirAttrName, name) == name;
                ++n;
            }
            benchmark::DoNotOptimize(name);
            ok = ok && n == d.entries();
        });
        timer.Floor([&] {
            int m = 0;
            std::uint8_t stored[kMaxStoredName];
            for (std::uint32_t at = db->ReadLink(kHdrFirstEntry); at != 0; at = db->ReadLink(at)) {
                const std::uint16_t length = db->ReadWord(at + kEntryNameLength);
                db->ReadBytes(db->ReadLink(at + kEntryNameText), stored, length);
                ++m;
            }
            benchmark::DoNotOptimize(stored);
            ok = ok && m == d.entries();
        });
    }
    if (!ok) {
        state.SkipWithError("a walk did not read every entry");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["list_walks_per_s"] = n / timer.WorkSeconds();
    state.counters["raw_walks_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_raw_walk");
}

void BM_ExactMatch(benchmark::State& state) {
    BenchDirectory& d = Directory();
    if (!d.ok()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    std::vector<std::string> typed;
    std::vector<std::vector<std::uint8_t>> stored;
    for (int k = 0; k < kLookups; ++k) {
        const int i = static_cast<int>((static_cast<long long>(k) * 7919) % d.entries());
        typed.push_back(Last(i) + ", " + First(i));
        stored.push_back(testsupport::StoredName(Last(i), First(i)));
    }
    CDirectoryList list(d.session());
    CDbFile* db = d.session()->DirectoryDatabase();
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] {
            for (const std::string& t : typed) ok = ok && list.Match(kDirAttrName, t.c_str(), kMatchExactName) != 0;
        });
        timer.Floor([&] {
            for (const auto& s : stored) ok = ok && db->FindName(s.data(), static_cast<std::uint32_t>(s.size())) != 0;
        });
    }
    if (!ok) {
        state.SkipWithError("a name was not found");
        return;
    }
    const double n = static_cast<double>(state.iterations()) * kLookups;
    state.counters["matches_per_s"] = n / timer.WorkSeconds();
    state.counters["lookups_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_hash");
}

BENCHMARK(BM_WalkWithNames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExactMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
