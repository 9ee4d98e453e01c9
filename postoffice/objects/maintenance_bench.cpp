// The directory's maintenance against floors measured in the same run.
//
// Creating: 10,000 entries (500 in smoke runs, ORVO_BENCH_SMOKE) made in
// name order by an administrator, remote users linked through a post office
// (so no user files), once in a deferred-mode post-office session and once
// in an ordinary session, each on a fresh post office; the floor is as many
// bare update brackets of the directory database that each write one
// 38-byte record. Counter ratio_to_brackets (creation time over floor time,
// lower is better) and the rates of both sides.
//
// Prefix match: Match 0x10000003 with flags 2 ('Surname001234, G') for
// 1,000 names on a directory of 100,000 entries (2,000 in smoke runs); the
// floor is FindName on the same names in stored form. Counter ratio_to_hash.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/storage/directory_entry_test_support.h"
#include "postoffice/storage/engine.h"

namespace orvo::postoffice {
namespace {

constexpr int kLookups = 1000;
bool Smoke() { return std::getenv("ORVO_BENCH_SMOKE") != nullptr; }

std::string Last(int i) {
    char b[24];
    std::snprintf(b, sizeof b, "Surname%06d", i);
    return b;
}
std::string First(int i) { return "Given" + std::to_string(i % 97); }

// A fresh post office of the kind asked for, its administrator logged in
// under the post office's name; null when it cannot be made.
std::unique_ptr<CSession> FreshPostOffice(const std::string& folder, bool service, bool deferred, std::uint32_t size) {
    {
        std::unique_ptr<CSession> creator;
        if (service)
            creator = std::make_unique<CPostOfficeSession>(folder, "Bench", 0, 0);
        else
            creator = std::make_unique<CSession>(folder, "Bench", 0);
        if (creator->CreatePostOffice("Westside", "secret", size) != 0) return nullptr;
        creator->CloseFiles();
    }
    std::unique_ptr<CSession> s;
    if (service)
        s = std::make_unique<CPostOfficeSession>(folder, "Bench", 0, deferred ? 1 : 0);
    else
        s = std::make_unique<CSession>(folder, "Bench", 0);
    if (s->Login("Westside", "secret") != 0) return nullptr;
    return s;
}

void Create(benchmark::State& state, bool service, bool deferred) {
    SetPauseHook([](std::uint32_t) {});
    files::SetFlushesOffForFuzzingAndBenchmarks(true);
    const int entries = Smoke() ? 500 : 10000;
    testing::RatioTimer timer;
    bool ok = true;
    int round = 0;
    for (auto _ : state) {
        testing::ScratchDir dir("mb" + std::to_string(++round));
        std::unique_ptr<CSession> s =
            FreshPostOffice(dir.str(), service, deferred, static_cast<std::uint32_t>(entries));
        if (!s) {
            state.SkipWithError("the post office could not be made");
            return;
        }
        {
            CDirectoryList list(s.get());
            ok = ok && MeDirCreate(&list, "Eastside", 'P', "", "", "") == 0;
            timer.Work([&] {
                for (int i = 0; i < entries && ok; ++i) {
                    const std::string name = Last(i) + ", " + First(i);
                    const std::string address = "Eastside user" + std::to_string(i);
                    ok = MeDirCreate(&list, name.c_str(), 'R', "", address.c_str(), "") == 0;
                }
            });
            timer.Floor([&] {
                CDbFile& db = *s->DirectoryDb();
                for (int i = 0; i < entries; ++i) {
                    db.BeginUpdate();
                    benchmark::DoNotOptimize(db.AllocRecord(0, kEntrySize));
                    db.EndUpdate();
                }
            });
            ok = ok && list.Count() == entries + 1;
        }
        s->Logout();
    }
    if (!ok) {
        state.SkipWithError("an entry was not made");
        return;
    }
    const double n = static_cast<double>(state.iterations()) * entries;
    state.counters["entries_per_s"] = n / timer.WorkSeconds();
    state.counters["brackets_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_brackets");
}

void BM_CreateDeferred(benchmark::State& state) { Create(state, true, true); }
void BM_CreateOrdinary(benchmark::State& state) { Create(state, false, false); }

void BM_PrefixMatch(benchmark::State& state) {
    SetPauseHook([](std::uint32_t) {});
    const int entries = Smoke() ? 2000 : 100000;
    testing::ScratchDir dir("mbp");
    {
        CSession creator(dir.str(), "Bench", 0);
        if (creator.CreatePostOffice("Westside", "secret", static_cast<std::uint32_t>(entries)) != 0) {
            state.SkipWithError("the post office could not be made");
            return;
        }
        CNamedDbFile& db = *creator.DirectoryDb();
        for (int i = 0; i < entries;) {
            db.BeginUpdate();
            for (int k = 0; k < 1000 && i < entries; ++k, ++i) {
                const std::uint32_t e = testsupport::AddEntry(db, testsupport::StoredName(Last(i), First(i)));
                db.WriteWord(e + kEntryFlags, kEntryNoUserFile);
            }
            db.EndUpdate();
        }
        creator.CloseFiles();
    }
    CSession s(dir.str(), "Bench", 0);
    if (s.Login("Westside", "secret") != 0) {
        state.SkipWithError("no login");
        return;
    }
    std::vector<std::string> typed;
    std::vector<std::vector<std::uint8_t>> stored;
    for (int k = 0; k < kLookups; ++k) {
        const int i = static_cast<int>((static_cast<long long>(k) * 7919) % entries);
        typed.push_back(Last(i) + ", " + First(i).substr(0, 1));
        stored.push_back(testsupport::StoredName(Last(i), First(i)));
    }
    testing::RatioTimer timer;
    bool ok = true;
    {
        CDirectoryList list(&s);
        CDbFile* db = s.DirectoryDatabase();
        for (auto _ : state) {
            timer.Work([&] {
                for (const std::string& t : typed) ok = ok && list.Match(kDirAttrName, t.c_str(), kMatchPrefix) != 0;
            });
            timer.Floor([&] {
                for (const auto& n : stored)
                    ok = ok && db->FindName(n.data(), static_cast<std::uint32_t>(n.size())) != 0;
            });
        }
    }
    s.Logout();
    if (!ok) {
        state.SkipWithError("a name was not found");
        return;
    }
    const double n = static_cast<double>(state.iterations()) * kLookups;
    state.counters["matches_per_s"] = n / timer.WorkSeconds();
    state.counters["lookups_per_s"] = n / timer.FloorSeconds();
    timer.Report(state, "ratio_to_hash");
}

BENCHMARK(BM_CreateDeferred)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CreateOrdinary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PrefixMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
