// Shared containers against a floor measured in the same run (sending a
// reply is measured by send_bench).
//
// Walk: a shared container of 30,000 ordinals (3,000 in smoke runs,
// ORVO_BENCH_SMOKE), nine in ten removed (the others naming one post),
// walked from first to last
// through its message list. The floor reads the same index blocks
// directly: the chain of link blocks once, and every entry of each entry
// block. Counter ratio_to_index_reads (walk time over floor time; lower is
// better).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/bench_folder.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

bool Smoke() { return std::getenv("ORVO_BENCH_SMOKE") != nullptr; }

// The index of `ordinals` slots of the shared container `board`, every
// tenth filled with the message its first post names, written in one update.
bool FillIndex(CDbFile& db, std::uint32_t board, std::int32_t ordinals) {
    db.BeginUpdate();
    const std::uint32_t first = SharedIndexSlot(db, board + kCtrFirstMessage, 1);
    const std::uint32_t number = first ? db.ReadLink(first) : 0, stamp = first ? db.ReadLink(first + 4) : 0;
    std::int16_t live = 0;
    for (std::int32_t o = 1; o <= ordinals; ++o) {
        const std::uint32_t at = db.IndexEntry2(board + kCtrFirstMessage, kSharedIndexEntrySize, o);
        const bool filled = o % 10 == 0;
        db.WriteLink(at, filled ? number : 0);
        db.WriteLink(at + 4, filled ? stamp : 0);
        if (filled) ++live;
    }
    db.WriteWord(board + kCtrMessages, static_cast<std::uint16_t>(live));
    db.WriteWord(board + kCtrUnread, static_cast<std::uint16_t>(ordinals));
    db.EndUpdate();
    return number != 0;
}

void BM_WalkSharedContainer(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    const std::int32_t ordinals = Smoke() ? 3000 : 30000;
    orvo::testing::ScratchDir dir("po-shared-walk", base);
    if (!benchsupport::UsersPostOffice(dir.str(), 2, 0))
        return state.SkipWithError("the post office could not be made");
    CSession admin(dir.str(), "Bench", 0);
    if (admin.Login("Eastside", "secret") != 0) return state.SkipWithError("no administrator");
    CSharedContainerList shared(&admin);
    if (shared.Create("Notices") != 0) return state.SkipWithError("no shared container");
    const auto board = static_cast<std::uint32_t>(shared.FindName(kMatchPosition, "Notices"));
    CDbFile& db = *admin.DirectoryDatabase();
    {
        // One real post, which every tenth ordinal then names.
        CMessageList m(&admin);
        CRecipientList r(&m, kSelComposingRecipients);
        shared.SetPosition(static_cast<std::int32_t>(board));
        if (r.Add(&shared, kRcptTo, nullptr) != 0 || m.Send() != 0) return state.SkipWithError("no post");
    }
    if (!FillIndex(db, board, ordinals)) return state.SkipWithError("no index");
    shared.SetPosition(static_cast<std::int32_t>(board));
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        std::int32_t walked = 0, read = 0;
        timer.Work([&] {
            CContainerMessageList m(&shared);
            for (std::int32_t at = m.First(); at != 0; at = m.Next()) ++walked;
        });
        timer.Floor([&] {
            // The link blocks in their chain, each entry block's 16 entries.
            std::uint32_t link = board + kCtrFirstMessage;
            for (std::int32_t group = 0; group * 16 < ordinals;) {
                const std::uint32_t block = db.ReadLink(link);
                for (std::uint32_t k = 0; k < 16 && group * 16 < ordinals; ++k, ++group) {
                    const std::uint32_t entries = db.ReadLink(block + 4 + 4 * k);
                    for (std::uint32_t e = 0; e < 16; ++e)
                        if (db.ReadLink(entries + 4 + 8 * e) != 0) ++read;
                }
                link = block;
            }
        });
        ok = walked == ordinals / 10 && read == walked && ok;
    }
    admin.Logout();
    if (!ok) return state.SkipWithError("the walk and the floor disagree");
    state.counters["ordinals"] = ordinals;
    timer.Report(state, "ratio_to_index_reads");
}

BENCHMARK(BM_WalkSharedContainer)->ArgName("tmpfolder")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
