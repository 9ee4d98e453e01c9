// CopyContentTo against a floor measured in the same run.
//
// A 10 MB part, written scrambled into its spool file, is copied by the item
// store's CopyContentTo into a store file (the storing pass's copy: plain,
// 4,096-byte pieces, a progress step each, through the store's write
// buffer); the floor reads the same spool file and writes the same bytes to
// another file in 4,096-byte pieces through the file layer, with nothing
// else done.
//
// Counters: ratio_to_copy (CopyContentTo time over floor time, lower is
// better) and the megabytes per second of both sides.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr std::size_t kPartSize = 10 * 1024 * 1024;

void BM_CopyContent(benchmark::State& state) {
    testing::ScratchDir dir("cb");
    const std::unique_ptr<CSession> logged = benchsupport::AdministratorSession(state, dir.str());
    if (!logged) return;
    CSession& session = *logged;
    const std::vector<std::uint8_t> content = testing::PatternBytes(kPartSize, 5);
    CComposeRecord message(&session);
    std::string spool;
    {
        CItemStore store(&message);
        if (store.Add(nullptr, 0, nullptr) != 0) {
            state.SkipWithError("no spool file");
            return;
        }
        for (std::size_t at = 0; at < content.size(); at += kCopyPiece)
            store.WriteScrambled(static_cast<std::uint16_t>(kCopyPiece), content.data() + at);
        spool = text::AnsiToUtf8(SpoolFileName(*message.HeldRecord(), 1));
    }
    const std::string storePath = dir.str() + "/copystore";
    const std::string floorPath = dir.str() + "/floorcopy";
    CMessageStoreFile target(&session, storePath.c_str(), nullptr);
    if (!target.Create() || !target.Open(kModeReadWrite | kShareDenyNone)) {
        state.SkipWithError("no store file");
        return;
    }
    CItemStore store(&message);
    std::vector<std::uint8_t> piece(kCopyPiece);
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] {
            target.Seek(0, 0);
            store.SetPosition(1);
            ok = ok && store.CopyContentTo(&target, false) == kPartSize;
            (void)target.FlushExact();
            ok = ok && target.Buffered() == 0;
        });
        timer.Floor([&] {
            files::File in = files::File::Open(spool, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
            files::File out =
                files::File::Open(floorPath, files::kWrite, files::kShareAll, files::Disposition::CreateAlways);
            std::size_t total = 0, got = 0, put = 0;
            while (in.Read(piece.data(), piece.size(), &got) && got > 0 && out.Write(piece.data(), got, &put) &&
                   put == got)
                total += got;
            ok = ok && total == kPartSize && in.Close() && out.Close();
        });
    }
    (void)target.Close();
    if (!ok) {
        state.SkipWithError("a copy fell short");
        return;
    }
    const double mb = static_cast<double>(state.iterations()) * kPartSize / (1024.0 * 1024.0);
    state.counters["copy_mb_per_s"] = mb / timer.WorkSeconds();
    state.counters["floor_mb_per_s"] = mb / timer.FloorSeconds();
    timer.Report(state, "ratio_to_copy");
}

BENCHMARK(BM_CopyContent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
