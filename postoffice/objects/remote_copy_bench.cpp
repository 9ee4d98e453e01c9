// Remote copy against floors measured in the same run.
//
// BM_RemoteCopy: a 64 KB message copied from one post office into another
// (the copy store's reader and writer, 512-byte pieces, the record flushed,
// one entry filed); the copy is removed again outside the timing. Floor:
// the same 64 KB read from a file, written to another in 512-byte pieces
// and flushed through the file layer. Counter: ratio_to_copy (remote copy
// time over floor time).
//
// BM_DuplicateCheck: a checked remote copy into an Inbox of 5,000 messages
// whose last one has the copied message's identity, so every run walks all
// 5,000 records and answers -54. Floor: a plain walk of the same 5,000
// entries through a message list, no record read. Counter: ratio_to_walk.
// Smoke runs (ORVO_BENCH_SMOKE) fill an Inbox of 200.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/remote_copy.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr std::size_t kMessageSize = 64 * 1024;
const int kInboxSize = std::getenv("ORVO_BENCH_SMOKE") ? 200 : 5000;

// Sends the session's user `times` messages to themself, each with a file
// item of `content` when it is not empty; false when one was refused.
bool SendToSelf(CSession& s, const char* subject, const std::vector<std::uint8_t>& content, int times) {
    CMessageList m(&s);
    if (m.SetAttribute(kFieldIdSubject, subject) != 0) return false;
    if (!content.empty()) {
        CItemList items(&m);
        CRefString name("big");
        if (items.Add(nullptr, 0, &name) != 0) return false;
        CItemStore store(&items);
        if (store.Add(nullptr, 0, nullptr) != 0) return false;
        for (std::size_t at = 0; at < content.size(); at += kCopyPiece)
            if (store.WriteContent(kCopyPiece, content.data() + at, false) != kCopyPiece) return false;
    }
    if (m.Header()->AddDestination(s.LoginEntry(), kDeliverTo) != 0) return false;
    for (int i = 0; i < times; ++i)
        if (m.Send() != 0) return false;
    return true;
}

struct Pair {
    std::unique_ptr<CSession> east, west;
};

Pair TwoPostOffices(benchmark::State& state, const std::string& root) {
    SetPauseHook([](std::uint32_t) {});
    Pair p;
    if (!files::CreateDirectory(root + "/e") || !files::CreateDirectory(root + "/w")) {
        state.SkipWithError("no folders");
        return p;
    }
    p.east = benchsupport::UsersPostOffice(root + "/e", 2, 0);
    p.west = benchsupport::UsersPostOffice(root + "/w", 2, 0);
    if (!p.east || !p.west) state.SkipWithError("the post offices could not be made");
    return p;
}

void BM_RemoteCopy(benchmark::State& state) {
    testing::ScratchDir dir("rc");
    Pair p = TwoPostOffices(state, dir.str());
    if (!p.east || !p.west) return;
    const std::vector<std::uint8_t> content = testing::PatternBytes(kMessageSize, 3);
    if (!SendToSelf(*p.east, "Big", content, 1)) {
        state.SkipWithError("no message");
        return;
    }
    const std::string floorIn = dir.str() + "/in", floorOut = dir.str() + "/out";
    if (!files::WriteWholeFile(floorIn, content)) {
        state.SkipWithError("no floor file");
        return;
    }
    CFolderList from(p.east.get());
    CMessageList source(&from);
    source.First();
    std::vector<std::uint8_t> piece(512);
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] { ok = ok && RemoteCopy(source, p.west.get(), 0) == 0; });
        timer.Floor([&] {
            files::File in =
                files::File::Open(floorIn, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
            files::File out =
                files::File::Open(floorOut, files::kWrite, files::kShareAll, files::Disposition::CreateAlways);
            std::size_t got = 0, put = 0;
            while (ok && in.Read(piece.data(), piece.size(), &got) && got > 0)
                ok = out.Write(piece.data(), got, &put) && put == got;
            ok = ok && out.Flush() && out.Close() && in.Close();
        });
        // The copy goes again: every run copies into the same Inbox.
        CFolderList to(p.west.get());
        CMessageList copies(&to);
        ok = ok && copies.First() != 0 && copies.Destroy() == 0;
    }
    if (!ok) state.SkipWithError("a copy or the floor failed");
    timer.Report(state, "ratio_to_copy");
}
BENCHMARK(BM_RemoteCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateCheck(benchmark::State& state) {
    testing::ScratchDir dir("rd");
    Pair p = TwoPostOffices(state, dir.str());
    if (!p.east || !p.west) return;
    if (!SendToSelf(*p.west, "Fill", {}, kInboxSize - 1) || !SendToSelf(*p.east, "Once", {}, 1)) {
        state.SkipWithError("no messages");
        return;
    }
    CFolderList from(p.east.get());
    CMessageList source(&from);
    source.First();
    // The last of the 5,000: the copied message itself.
    if (RemoteCopy(source, p.west.get(), 0) != 0) {
        state.SkipWithError("no first copy");
        return;
    }
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] { ok = ok && RemoteCopy(source, p.west.get(), kRemoteCheckDuplicate) == kDuplicate; });
        timer.Floor([&] {
            CFolderList to(p.west.get());
            CMessageList inbox(&to);
            int n = 0;
            for (std::int32_t at = inbox.First(); at != 0; at = inbox.Next()) ++n;
            ok = ok && n == kInboxSize;
        });
    }
    if (!ok) state.SkipWithError("a check or the walk failed");
    timer.Report(state, "ratio_to_walk");
}
BENCHMARK(BM_DuplicateCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
