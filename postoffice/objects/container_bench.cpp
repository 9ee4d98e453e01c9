// The container lists against floors measured in the same run.
//
// New count total: 0x40000021 on the shared containers of a post office
// holding 50 of them, each with 1,000 ordinals handed out and every seventh
// removed, read by a user whose marks stand at ordinal 100; the floor reads
// the same index entries directly (FindIndexEntry2 and the message number)
// from each mark to the highest ordinal.
//
// Remove: Destroy of a user's container holding 5,000 filed entries of one
// stored message (5,000 use-count releases, each under the message's lock);
// the floor is 5,000 bare AdjustRefCount(-1) calls on the same message.
// The entries are filed afresh before each round, outside the timings.
//
// Counters: ratio_to_index_reads and ratio_to_releases (list time over floor
// time, lower is better). ORVO_BENCH_SMOKE makes both smaller.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/bench_ratio.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/directory_entry_test_support.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

bool Smoke() { return std::getenv("ORVO_BENCH_SMOKE") != nullptr; }
int SharedContainers() { return Smoke() ? 5 : 50; }
constexpr std::uint16_t kOrdinals = 1000;
constexpr std::uint16_t kMark = 100;
int FiledEntries() { return Smoke() ? 500 : 5000; }

// A post office with one user (logged in) and the administrator's shared
// containers.
class BenchPostOffice {
public:
    BenchPostOffice() : dir_("cb") {
        SetPauseHook([](std::uint32_t) {});
        files::SetFlushesOffForFuzzingAndBenchmarks(true);
        std::int32_t number = 0;
        {
            CSession creator(dir_.str(), "Bench", 0);
            ok_ = dir_.str().size() < 60 && creator.CreatePostOffice("Eastside", "secret", 100) == 0;
            if (!ok_) return;
            CNamedDbFile& db = *creator.DirectoryDb();
            db.BeginUpdate();
            const std::uint32_t e = testsupport::AddEntry(db, testsupport::StoredName("Reed", "Alma"));
            number = static_cast<std::int32_t>(db.ReadLink(e + kEntryNumber));
            // No password asked of users: the policy's threshold below 0.
            std::uint32_t address = 0;
            std::uint32_t policy = FindSetting(&db, 2, &address);
            if (policy == 0) policy = SettingForWrite(&db, 2, 18, 0);
            db.WriteWord(policy + 4, static_cast<std::uint16_t>(-1));
            db.EndUpdate();
            ok_ = CDirectory(&creator).CreateUserFile(number) == 0;
            creator.CloseFiles();
        }
        admin_ = std::make_unique<CSession>(dir_.str(), "Bench", 0);
        user_ = std::make_unique<CSession>(dir_.str(), "Bench", 0);
        // A user without a password may be asked for a first one (-8); the
        // login holds all the same.
        ok_ = ok_ && admin_->Login("Eastside", "secret") == 0;
        if (ok_) (void)user_->Login("Alma Reed", "");
        ok_ = ok_ && user_->LoginType() == kLoginUser;
        if (!ok_) {
            std::fprintf(stderr, "container_bench: setup %s, user login type %u\n", dir_.str().c_str(),
                         user_->LoginType());
            return;
        }
        // The shared containers, their indexes and the user's marks.
        CSharedContainerList shared(admin_.get());
        CDbFile& db = *admin_->DirectoryDatabase();
        for (int c = 0; c < SharedContainers() && ok_; ++c) {
            const std::string name = "Shared " + std::to_string(c);
            ok_ = shared.Create(name.c_str()) == 0;
            const auto at = static_cast<std::uint32_t>(shared.Current());
            db.BeginUpdate();
            std::uint16_t live = 0;
            for (std::int32_t s = 1; s <= kOrdinals; ++s) {
                const std::uint32_t entry = db.IndexEntry2(at + kCtrFirstMessage, kSharedIndexEntrySize, s);
                const bool removed = s % 7 == 0;
                db.WriteLink(entry, removed ? 0 : 1);
                db.WriteLink(entry + 4, 1);
                if (!removed) ++live;
            }
            db.WriteWord(at + kCtrMessages, live);
            db.WriteWord(at + kCtrUnread, kOrdinals);
            db.WriteWord(db.IndexEntry2(at + kCtrReadMarks, 2, number), kMark);
            db.EndUpdate();
            containers_.push_back(at);
        }
        // One stored message, written through a store handle of the bench's own.
        store_ = std::make_unique<CMessageStoreFile>(&writer_, text::JoinPath(dir_.str(), kMessageStoreName).c_str(),
                                                     &admin_->DirectoryDb()->FileKeyRecord());
        ok_ = ok_ && store_->Open(kModeReadWrite | kShareDenyNone);
        if (!ok_) return;
        writer_.db = admin_->DirectoryDatabase();
        writer_.store = store_.get();
        message_ = testsupport::StoreSmallMessage(writer_);
        stamp_ = admin_->DirectoryDatabase()->ReadLink(kHdrLastStamp);
        ok_ = message_ != 0;
        store_->Flush();
    }
    ~BenchPostOffice() {
        if (store_) (void)store_->Close();
    }
    bool ok() const { return ok_; }
    CSession* user() { return user_.get(); }
    const std::vector<std::uint32_t>& containers() const { return containers_; }
    std::int32_t message() const { return message_; }
    std::uint32_t stamp() const { return stamp_; }

private:
    testing::ScratchDir dir_;
    std::unique_ptr<CSession> admin_, user_;
    testsupport::FakeDirectorySession writer_;
    std::unique_ptr<CMessageStoreFile> store_;
    std::vector<std::uint32_t> containers_;
    std::int32_t message_ = 0;
    std::uint32_t stamp_ = 0;
    bool ok_ = false;
};

BenchPostOffice& PostOffice() {
    static BenchPostOffice p;
    return p;
}

void BM_NewCountTotal(benchmark::State& state) {
    BenchPostOffice& p = PostOffice();
    if (!p.ok()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    CSharedContainerList list(p.user());
    list.Refresh(1);
    CDbFile* db = p.user()->DirectoryDatabase();
    testing::RatioTimer timer;
    bool ok = true;
    // Past the mark: 900 ordinals, every seventh removed.
    std::uint32_t expected = 0;
    for (int s = kMark + 1; s <= kOrdinals; ++s) expected += s % 7 != 0;
    expected *= static_cast<std::uint32_t>(p.containers().size());
    for (auto _ : state) {
        const bool counted = timer.Work([&] {
            std::uint16_t total = 0;
            return list.GetAttribute(kCtrAttrUnreadTotal, &total) != nullptr && total == expected;
        });
        ok = ok && counted;
        const std::uint32_t present = timer.Floor([&] {
            std::uint32_t found = 0;
            for (std::uint32_t c : p.containers())
                for (std::int32_t s = kMark + 1; s <= kOrdinals; ++s) {
                    const std::uint32_t at = db->FindIndexEntry2(c + kCtrFirstMessage, kSharedIndexEntrySize, s);
                    found += at != 0 && db->ReadLink(at) != 0;
                }
            return found;
        });
        ok = ok && present == expected;
    }
    if (!ok) {
        state.SkipWithError("a count was wrong");
        return;
    }
    timer.Report(state, "ratio_to_index_reads");
}

void BM_Remove(benchmark::State& state) {
    BenchPostOffice& p = PostOffice();
    if (!p.ok()) {
        state.SkipWithError("the post office could not be made");
        return;
    }
    CSession* s = p.user();
    CContainerList list(s);
    CDbFile& db = *s->UserDb();
    const int n = FiledEntries();
    testing::RatioTimer timer;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            CMessageRecord r(s, p.message(), p.stamp(), -1);
            ok = ok && r.AdjustRefCount(static_cast<std::int16_t>(2 * n)) == 0;
        }
        ok = ok && list.Create("Box") == 0;
        const auto box = static_cast<std::uint32_t>(list.Current());
        db.BeginUpdate();
        for (int i = 0; i < n; ++i) {
            const std::uint32_t root = box + kCtrFirstMessage;
            const std::uint32_t entry = db.AllocRecord(0, kMessageEntrySize);
            const std::uint32_t first = db.ReadLink(root);
            db.WriteLink(entry + kMsgEntryNext, first);
            db.WriteLink(entry + kMsgEntryNumber, static_cast<std::uint32_t>(p.message()));
            db.WriteLink(entry + kMsgEntryStamp, p.stamp());
            db.WriteLink(entry + kMsgEntryPrev, root);
            if (first) db.WriteLink(first + kMsgEntryPrev, entry);
            db.WriteLink(root, entry);
        }
        db.WriteWord(box + kCtrMessages, static_cast<std::uint16_t>(n));
        db.EndUpdate();
        state.ResumeTiming();
        timer.Work([&] { ok = ok && list.Destroy() == 0; });
        timer.Floor([&] {
            CMessageRecord r(s, p.message(), p.stamp(), -1);
            for (int i = 0; i < n; ++i) ok = ok && r.AdjustRefCount(-1) == 0;
        });
        CMessageRecord check(s, p.message(), p.stamp(), -1);
        ok = ok && check.RefCount() == 1;
    }
    if (!ok) {
        state.SkipWithError("a release went wrong");
        return;
    }
    timer.Report(state, "ratio_to_releases");
}

BENCHMARK(BM_NewCountTotal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Remove)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace orvo::postoffice
