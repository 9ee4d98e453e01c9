// Item handles against a floor measured in the same run.
//
// A 10 MB file item is written through an item handle of format 8 in
// 4,096-byte MeItemWrite calls (the stream's 512-byte chunks, scrambled,
// into the part's spool file) and read back through another in 4,096-byte
// MeItemRead calls; the floor writes the same bytes to a file through the
// file layer in 4,096-byte writes and reads them back the same way, with
// nothing else done.
//
// Counters: write_ratio and read_ratio (item handle time over floor time,
// lower is better) and the megabytes per second of each side.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_stream.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr std::size_t kItemSize = 10 * 1024 * 1024;
constexpr std::size_t kCall = 4096;

void BM_ItemStream(benchmark::State& state) {
    testing::ScratchDir dir("ib");
    const std::unique_ptr<CSession> logged = benchsupport::AdministratorSession(state, dir.str());
    if (!logged) return;
    CSession& session = *logged;
    const std::vector<std::uint8_t> content = testing::PatternBytes(kItemSize, 5);
    std::vector<std::uint8_t> back(kCall);
    const std::string floorPath = dir.str() + "/floor";
    CComposeRecord message(&session);
    CItemList items(&message);
    CRefString name("big");
    if (items.Add(nullptr, 0, &name) != 0) {
        state.SkipWithError("no item");
        return;
    }
    testing::RatioTimer writes, reads;
    bool ok = true;
    for (auto _ : state) {
        writes.Work([&] {
            CItemHandle* w = MeItemOpen(&items, 8, kItemModeWrite);
            ok = ok && w;
            for (std::size_t at = 0; ok && at < kItemSize; at += kCall)
                ok = MeItemWrite(w, content.data() + at, kCall) == kCall;
            ok = ok && MeItemClose(w) == 0;
        });
        reads.Work([&] {
            CItemHandle* r = MeItemOpen(&items, 8, kItemModeRead);
            ok = ok && r;
            std::size_t total = 0;
            for (std::uint32_t got; ok && (got = MeItemRead(r, back.data(), kCall)) > 0;) total += got;
            ok = ok && total == kItemSize && MeItemClose(r) == 0;
        });
        writes.Floor([&] {
            files::File out =
                files::File::Open(floorPath, files::kWrite, files::kShareAll, files::Disposition::CreateAlways);
            std::size_t put = 0;
            for (std::size_t at = 0; ok && at < kItemSize; at += kCall)
                ok = out.Write(content.data() + at, kCall, &put) && put == kCall;
            ok = ok && out.Close();
        });
        reads.Floor([&] {
            files::File in =
                files::File::Open(floorPath, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
            std::size_t got = 0, read = 0;
            while (in.Read(back.data(), kCall, &got) && got > 0) read += got;
            ok = ok && read == kItemSize && in.Close();
        });
    }
    (void)message.DiscardParts();
    if (!ok) {
        state.SkipWithError("a write or read fell short");
        return;
    }
    const double mb = static_cast<double>(state.iterations()) * kItemSize / (1024.0 * 1024.0);
    state.counters["item_write_mb_per_s"] = mb / writes.WorkSeconds();
    state.counters["item_read_mb_per_s"] = mb / reads.WorkSeconds();
    state.counters["floor_write_mb_per_s"] = mb / writes.FloorSeconds();
    state.counters["floor_read_mb_per_s"] = mb / reads.FloorSeconds();
    writes.Report(state, "write_ratio");
    reads.Report(state, "read_ratio");
}

BENCHMARK(BM_ItemStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
