// Several client processes on one database file: writers run update
// brackets that allocate, link, index, hash and free records while readers
// walk the chains without a lock; a second scenario kills a writer at known
// points inside a bracket. Every client opens its files after the fork. Bounded in
// processes and brackets; a client never outlives the test process, so a hang
// ends at the test's timeout.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

using testsupport::AddEntry;
using testsupport::RemoveEntry;
using testsupport::StoredName;

constexpr int kWriters = 5;
constexpr int kReaders = 2;
constexpr int kBrackets = 30;

constexpr std::uint32_t kVictim = 5;  // the killed writer's settings kind
constexpr std::uint32_t kVictimAdds = 4;

enum class KillPoint { AfterBegin, MidBracket, InsideEndUpdate };

struct Tally {
    int adds = 0, removes = 0, brackets = 0;
    int leftovers = 0;  // blocks past the end of data read as zeros (warnings)
};

class StressTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        auto db = MakeDb(path_, 6, true, 64);
        db->BeginUpdate();
        SettingForWrite(db.get(), 0, 54, 0);
        db->EndUpdate();
        (void)db->Close();
    }
    pid_t Spawn(std::function<int()> body) { return children_.Spawn(body); }
    int Wait(pid_t pid, int* signal = nullptr) { return children_.Wait(pid, signal); }
    std::unique_ptr<CNamedDbFile> ClientDb(CBlockCache* cache, testsupport::FakeSession* session,
                                           testsupport::RecordingWriter* writer) {
        auto db = std::make_unique<CNamedDbFile>(session, cache, 0, path_.c_str(), &creator_);
        db->SetReportLog(writer);
        if (!db->Open(kModeReadWrite | kShareDenyNone)) return nullptr;
        return db;
    }
    // One writer: brackets that add entries, remove some of its own and
    // count its brackets in its own settings record (kind = id). A
    // settings-only writer adds no entries but takes 400 bytes of space in
    // every bracket, so it soon allocates past whatever lay beyond the end of
    // data.
    int Writer(int id, int brackets, bool settingsOnly, bool pause) {
        CBlockCache cache;
        testsupport::FakeSession session;
        testsupport::RecordingWriter log;
        auto db = ClientDb(&cache, &session, &log);
        if (!db) return 10;
        std::mt19937 rng(static_cast<unsigned>(id * 7919));
        std::vector<std::vector<std::uint8_t>> mine;
        Tally t;
        int seq = 0;
        for (int b = 0; b < brackets; ++b) {
            db->BeginUpdate();
            std::vector<std::vector<std::uint8_t>> added;
            int removed = 0;
            if (!settingsOnly) {
                const int adds = 1 + static_cast<int>(rng() % 3);
                for (int k = 0; k < adds; ++k) {
                    std::string last = "W" + std::to_string(id) + "n" + std::to_string(seq++);
                    added.push_back(rng() % 2 ? StoredName(last, "First") : StoredName(last));
                    AddEntry(*db, added.back());
                }
                if (!mine.empty() && rng() % 3 == 0) {
                    std::size_t victim = rng() % mine.size();
                    if (!RemoveEntry(*db, mine[victim])) return 11;
                    mine.erase(mine.begin() + static_cast<long>(victim));
                    removed = 1;
                }
            } else {
                db->AllocRecord(0, 400);
            }
            std::uint32_t address = 0;
            std::uint32_t data = FindSetting(db.get(), static_cast<std::uint32_t>(id), &address);
            if (!data) data = SettingForWrite(db.get(), static_cast<std::uint32_t>(id), 16, 0);
            db->WriteWord(data, static_cast<std::uint16_t>(db->ReadWord(data) + 1));
            db->EndUpdate();
            t.adds += static_cast<int>(added.size());
            t.removes += removed;
            ++t.brackets;
            mine.insert(mine.end(), added.begin(), added.end());
            if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(2 + rng() % 12));
        }
        (void)db->Close();
        for (const std::string& line : log.lines)
            if (line.rfind("NFT WARNING: Reading ", 0) == 0) ++t.leftovers;
        std::ofstream(dir_ / ("tally" + std::to_string(id)))
            << t.adds << " " << t.removes << " " << t.brackets << " " << t.leftovers;
        return 0;
    }
    // One reader: walks the directory chain (or only the settings chain)
    // without a lock until told to stop; looks names up in the hash.
    int Reader(bool settingsOnly) {
        CBlockCache cache;
        testsupport::FakeSession session;
        testsupport::RecordingWriter log;
        auto db = ClientDb(&cache, &session, &log);
        if (!db) return 10;
        const auto stop = dir_ / "stop";
        int walks = 0;
        while (!files::Exists(stop)) {
            if (!settingsOnly) {
                std::uint32_t steps = 0;
                for (std::uint32_t at = db->ReadLink(kHdrFirstEntry); at; at = db->ReadLink(at)) {
                    if (++steps > db->WalkLimit()) return 12;
                    std::uint16_t len = db->ReadWord(at + 4);
                    if (len == 0 || len > 127) return 13;
                    if (steps % 7 == 0) {
                        std::vector<std::uint8_t> name(len);
                        db->ReadBytes(db->ReadLink(at + 6), name.data(), len);
                        db->FindName(name.data(), len);
                    }
                }
            }
            CProfileRecord cursor(db.get());
            for (std::uint32_t kind = 1; kind <= kWriters; ++kind) cursor.Locate(kind);
            ++walks;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        (void)db->Close();
        return walks > 0 ? 0 : 14;
    }
    // The writer that gets killed: two whole brackets (its settings record
    // is made in the first), then a third that stops at `point`, says so in
    // the file "inside" and waits there, holding the lock, to be killed.
    int Victim(KillPoint point) {
        CBlockCache cache;
        testsupport::FakeSession session;
        testsupport::RecordingWriter log;
        auto db = ClientDb(&cache, &session, &log);
        if (!db) return 10;
        int seq = 0;
        auto add = [&](int n) {
            for (int k = 0; k < n; ++k) AddEntry(*db, StoredName("V" + std::to_string(seq++), "First"));
        };
        auto holdStill = [this] {
            testing::WriteAll(dir_ / "inside", std::string());
            for (;;) pause();  // until killed
        };
        for (int b = 0; b < 2; ++b) {
            db->BeginUpdate();
            add(kVictimAdds);
            std::uint32_t address = 0;
            std::uint32_t data = FindSetting(db.get(), kVictim, &address);
            if (!data) data = SettingForWrite(db.get(), kVictim, 16, 0);
            db->WriteWord(data, static_cast<std::uint16_t>(db->ReadWord(data) + 1));
            db->EndUpdate();
        }
        db->BeginUpdate();
        if (point == KillPoint::AfterBegin) holdStill();
        add(40);  // far more blocks than 8 slots: some are written before the end
        if (point == KillPoint::MidBracket) holdStill();
        // The third block write of EndUpdate fails; the retry's pause is
        // where the victim stops, two blocks written and the header not.
        SetPauseHook([&](std::uint32_t) { holdStill(); });
        files::fault::FailNth(files::fault::Op::Write, 3, files::kErrorWriteFault);
        db->EndUpdate();
        return 96;  // not reached
    }
    Tally ReadTally(int id) {
        Tally t;
        std::ifstream(dir_ / ("tally" + std::to_string(id))) >> t.adds >> t.removes >> t.brackets >> t.leftovers;
        return t;
    }
    // The lock at offset 0 can be taken. Called only once every client has
    // ended: a client's locks go with its last descriptor, before its parent
    // can reap it.
    bool LockIsFree() {
        files::File f = files::File::Open(path_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
        if (!f.Lock(0, 512)) return false;
        EXPECT_TRUE(f.Unlock(0, 512));
        return true;
    }
    std::uint16_t Counter(int kind) {
        auto db = NewDb(path_);
        if (!db->Open(kShareDenyNone)) return 0;
        std::uint32_t address = 0;
        std::uint32_t data = FindSetting(db.get(), static_cast<std::uint32_t>(kind), &address);
        return data ? db->ReadWord(data) : 0;
    }

    testsupport::ChildProcesses children_{20};
};

TEST_F(StressTest, WritersAndReadersLeaveAConsistentFileWithExactCounts) {
    std::vector<pid_t> writers, readers;
    for (int r = 0; r < kReaders; ++r) readers.push_back(Spawn([&] { return Reader(false); }));
    for (int id = 1; id <= kWriters; ++id)
        writers.push_back(Spawn([&, id] { return Writer(id, kBrackets, false, true); }));
    for (pid_t p : writers) EXPECT_EQ(Wait(p), 0) << "writer";
    testing::WriteAll(dir_ / "stop", std::string());
    for (pid_t p : readers) EXPECT_EQ(Wait(p), 0) << "reader";
    ASSERT_FALSE(HasFailure());

    EXPECT_TRUE(LockIsFree());
    int expected = 0;
    for (int id = 1; id <= kWriters; ++id) {
        Tally t = ReadTally(id);
        EXPECT_EQ(t.brackets, kBrackets);
        EXPECT_EQ(Counter(id), kBrackets) << id;
        expected += t.adds - t.removes;
    }
    CheckReport r = CheckDatabaseFile(path_, &creator_);
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
    EXPECT_EQ(r.entries, static_cast<std::uint32_t>(expected));
    EXPECT_EQ(r.headerCount, r.entries);
    EXPECT_EQ(r.hashedNames, r.entries);
    EXPECT_EQ(r.numbersInUse, r.entries);
    EXPECT_EQ(r.settings, 1u + kWriters);
}

TEST_F(StressTest, AWriterKilledInsideItsBracketLeavesTheOthersGoingAndAClassifiedFile) {
    // The victim stops at a known point inside its third bracket, holding the
    // lock, and is killed there. The survivors start after the kill and keep
    // to the settings chain, whose links the victim no longer changes:
    // whatever the kill left in the directory, they must go on (their first
    // bracket allocates over what the victim left past the end of data), and
    // their counts must be exact.
    //
    // The engine rewrites blocks in place and journals nothing, so a kill
    // after blocks of the bracket reached the disk leaves the directory
    // damaged; the table states the verdict each kill point leaves and the
    // counts the checker finds, so a change in crash behaviour shows here.
    // (The victim made 2 x 4 entries in its two whole brackets; the third
    // adds 40, numbered 9 to 48.)
    struct Round {
        const char* what;
        KillPoint point;
        CheckVerdict verdict;
        std::uint32_t entries;       // in the directory chain
        std::uint32_t headerCount;   // the header's entry count
        std::uint32_t hashedNames;   // used name-hash slots
        std::uint32_t numbersInUse;  // bits of the number bitmap
    };
    const Round rounds[] = {
        // Nothing of the third bracket reached the disk.
        {"right after BeginUpdate", KillPoint::AfterBegin, CheckVerdict::Consistent, 8, 8, 8, 8},
        // Evicted blocks reached the disk, the header did not: the chain is
        // cut after three entries, a stray hash slot points into the bracket.
        {"mid-bracket, with blocks written", KillPoint::MidBracket, CheckVerdict::Damaged, 3, 8, 9, 8},
        // Two of EndUpdate's blocks written (the bitmap among them), not the
        // header: the bracket's 40 numbers are taken with no entry behind.
        {"inside EndUpdate, before the header", KillPoint::InsideEndUpdate, CheckVerdict::Damaged, 3, 8, 9, 48},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        SetUp();  // a fresh file for each round
        std::filesystem::remove(dir_ / "stop");
        std::filesystem::remove(dir_ / "inside");
        pid_t victim = Spawn([&] { return Victim(round.point); });
        ASSERT_TRUE(children_.AwaitWhileRunning(victim, [&] { return files::Exists(dir_ / "inside"); }))
            << "the victim ended before its stop";
        {
            files::File f =
                files::File::Open(path_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
            EXPECT_FALSE(f.Lock(0, 512));  // the victim is inside its bracket
        }
        kill(victim, SIGKILL);
        int sig = 0;
        Wait(victim, &sig);
        EXPECT_EQ(sig, SIGKILL);
        EXPECT_TRUE(LockIsFree());

        pid_t reader = Spawn([&] { return Reader(true); });
        std::vector<pid_t> survivors;
        for (int id = 1; id <= 2; ++id) survivors.push_back(Spawn([&, id] { return Writer(id, 15, true, true); }));
        for (pid_t p : survivors) EXPECT_EQ(Wait(p), 0) << "survivor";
        testing::WriteAll(dir_ / "stop", std::string());
        EXPECT_EQ(Wait(reader), 0) << "reader";
        EXPECT_TRUE(LockIsFree());
        EXPECT_EQ(Counter(1), 15);
        EXPECT_EQ(Counter(2), 15);
        EXPECT_EQ(Counter(kVictim), 2);

        const int leftovers = ReadTally(1).leftovers + ReadTally(2).leftovers;
        CheckReport r = CheckDatabaseFile(path_, &creator_);
        std::printf("killed %s: %s; survivors read %d leftover block(s) as zeros\n", round.what, VerdictName(r.verdict),
                    leftovers);
        if (std::getenv("ORVO_SHOW_CHECK")) std::printf("%s", FormatCheckReport(r).c_str());
        EXPECT_EQ(r.settings, 4u) << FormatCheckReport(r);  // root, the victim's and the two survivors'
        EXPECT_EQ(VerdictName(r.verdict), std::string(VerdictName(round.verdict))) << FormatCheckReport(r);
        EXPECT_EQ(r.entries, round.entries);
        EXPECT_EQ(r.headerCount, round.headerCount);
        EXPECT_EQ(r.hashedNames, round.hashedNames);
        EXPECT_EQ(r.numbersInUse, round.numbersInUse);
        ::testing::Test::RecordProperty(std::string("verdict_") + std::to_string(static_cast<int>(round.point)),
                                        VerdictName(r.verdict));
    }
}

}  // namespace
}  // namespace orvo::postoffice
