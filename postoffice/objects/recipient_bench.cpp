// Addressing against floors measured in the same run (a send addressed
// through the recipient list is measured by send_bench).
//
// Expansion: a shared list of 200 local members (the most a list holds) in
// a directory of 5,000 entries (50 in 500 in smoke runs,
// ORVO_BENCH_SMOKE), added to a new message: every member found by number,
// tested as an addressee and registered. The floor is as many bare lookups
// of the members by number on a directory list. Counter ratio_to_lookups
// (expansion time over floor time; lower is better).
//
// Walk: the 150 addressees of a message being composed read one by one
// (position, text); the floor is the raw walk over the same fields through
// the record parser. Counter ratio_to_field_walk (lower is better).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/bench_folder.h"
#include "postoffice/testing/bench_session_test_support.h"

namespace orvo::postoffice {
namespace {

using benchsupport::UserName;
bool Smoke() { return std::getenv("ORVO_BENCH_SMOKE") != nullptr; }

void BM_ExpandSharedList(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    const int members = Smoke() ? 50 : static_cast<int>(kMemberCapacity);
    const int entries = Smoke() ? 500 : 5000;
    orvo::testing::ScratchDir dir("po-rcpt-expand", base);
    std::unique_ptr<CSession> s = benchsupport::UsersPostOffice(dir.str(), members + 1, entries - members - 2);
    if (!s) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    std::vector<std::int32_t> numbers;
    {
        CSession admin(dir.str(), "Bench", 0);
        if (admin.Login("Eastside", "secret") != 0) return state.SkipWithError("no administrator");
        CSharedListContainerList lists(&admin);
        if (lists.Create("Everyone") != 0) return state.SkipWithError("no shared list");
        CMemberList list(&lists);
        CDirectoryList d(&admin);
        for (int i = 1; i <= members; ++i) {
            std::int32_t number = 0;
            if (d.Match(kDirAttrName, UserName(i).c_str(), kMatchExactName) == 0 || list.Add(&d, 0, nullptr) != 0 ||
                !d.GetAttribute(kDirAttrNumber, &number))
                return state.SkipWithError("a member could not be added");
            numbers.push_back(number);
        }
        admin.Logout();
    }
    CSharedListContainerList lists(s.get());
    lists.SetPosition(lists.FindName(kMatchPosition, "Everyone"));
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        timer.Work([&] {
            CMessageList m(s.get());
            CRecipientList r(&m, kSelComposingRecipients);
            ok = r.Add(&lists, kRcptTo, nullptr) == 0 && m.Header()->Count() == members && ok;
        });
        timer.Floor([&] {
            CDirectoryList d(s.get());
            for (std::int32_t number : numbers) ok = d.Match(kDirAttrNumber, &number, kMatchPosition) != 0 && ok;
        });
    }
    s->Logout();
    if (!ok) return state.SkipWithError("an expansion or a lookup failed");
    state.counters["members"] = members;
    timer.Report(state, "ratio_to_lookups");
}

void BM_WalkRecipients(benchmark::State& state) {
    const std::string base = benchsupport::FolderOfRow(state);
    if (base.empty()) return;
    orvo::testing::ScratchDir dir("po-rcpt-walk", base);
    std::unique_ptr<CSession> s = benchsupport::UsersPostOffice(dir.str(), 1, 0);
    if (!s) return state.SkipWithError("the post office could not be made");
    constexpr int kRecipients = 150;
    // Gone before the logout: a message needs its login to let go of its parts.
    auto m = std::make_unique<CMessageList>(s.get());
    for (int i = 0; i < kRecipients; ++i)
        if (!m->HeldRecord()->WriteField(i % 2 ? kRcptCc : kRcptTo, ("U" + std::to_string(i)).c_str()))
            return state.SkipWithError("the record is full");
    testing::RatioTimer timer;
    std::size_t seen = 0, raw = 0;
    for (auto _ : state) {
        timer.Work([&] {
            CRecipientList r(m.get(), kSelComposingRecipients);
            for (std::int32_t p = r.First(); p != 0; p = r.Next()) {
                char text[kAttributeBufferSize];
                if (r.GetAttribute(kContentAttrText, text)) ++seen;
            }
        });
        timer.Floor([&] {
            CMessageRecordParser* record = m->HeldRecord();
            std::uint16_t pos = 0;
            for (std::uint16_t at; (at = record->ReadField(kSelComposingRecipients, &pos)) != 0;) {
                char text[kAttributeBufferSize];
                if (record->GetAttribute(kContentAttrText, text, at)) ++raw;
            }
        });
    }
    m.reset();
    s->Logout();
    if (seen != raw) return state.SkipWithError("the walks saw different fields");
    state.counters["recipients"] = kRecipients;
    timer.Report(state, "ratio_to_field_walk");
}

BENCHMARK(BM_ExpandSharedList)->ArgName("tmpfolder")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WalkRecipients)->ArgName("tmpfolder")->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace orvo::postoffice
