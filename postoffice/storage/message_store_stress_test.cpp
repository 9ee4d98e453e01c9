// Several client processes on one post office's message store: workers
// store, raise, lower and release messages (freed space is taken again)
// and share one record whose count they all change, while a reader loads
// the published messages without a lock; a second scenario kills a client
// at known points of its work. Every client opens its files after the fork.
// Bounded in processes and rounds; nothing here watches the clock (a client
// never outlives the test process, so a hang ends at the test's timeout).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

// SetUp stores this record first and asserts it gets this number, so the tests can open it by
// number with stamp 0 and raise or lower its count.
constexpr std::int32_t kShared = 1;  // the record every client counts on
constexpr const char* kUser = "Lia Ortega";

// Exit statuses of a child that found something wrong.
enum : int {
    // Each status differs from 0, the success value, so a child's exit says which step failed; the
    // tests only compare it with 0.
    kNoFiles = 10,
    kSendFailed = 11,
    kCountFailed = 12,
    kTornRecord = 13,
    kNothingRead = 14,
    kBufferLost = 15,
};

// A small file another process replaces now and then: read sharing
// everything, so that its replacement never waits for the reader.
std::string ReadShared(const std::string& path) {
    // If the file does not exist yet the handle is false and the loop never runs, so the reader
    // gets an empty string and parses no lines for that worker.
    files::File f = files::File::Open(path, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
    std::string out;
    char buf[4096];
    std::size_t got = 0;
    while (f && f.Read(buf, sizeof buf, &got) && got > 0) out.append(buf, got);
    return out;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    // Every part, the last one included, ends in a newline, so the text can be read back with
    // stream extraction.
    for (const auto& p : parts) out += p + "\n";
    return out;
}

// One client's files and session.
struct Client {
    testsupport::FakeStoreSession session;
    testsupport::RecordingWriter log;
    CBlockCache cache;
    std::unique_ptr<CNamedDbFile> db;
    std::unique_ptr<CMessageStoreFile> store;

    // The store takes the directory's key record, so the directory must be opened first. The
    // session's pointers are set only after both opens succeed.
    bool Open(const std::string& dbPath, const std::string& storePath, const KeyRecord* creator) {
        db = std::make_unique<CNamedDbFile>(&session, &cache, 0, dbPath.c_str(), creator);
        db->SetReportLog(&log);
        if (!db->Open(kModeReadWrite | kShareDenyNone)) return false;
        store = std::make_unique<CMessageStoreFile>(&session, storePath.c_str(), &db->FileKeyRecord());
        if (!store->Open(kModeReadWrite | kShareDenyNone)) return false;
        session.db = db.get();
        session.store = store.get();
        session.user = kUser;
        return true;
    }
    // False when a writer left bytes in the store's buffer.
    bool Close() {
        // This is checked before Close because Close drops whatever is still buffered and counts
        // it in DiscardedBytes instead of writing it.
        const bool flushed = store->Buffered() == 0;
        store->Close();
        (void)db->Close();
        // Both must hold: nothing pending before the close, and nothing dropped over the store's
        // life.
        return flushed && store->DiscardedBytes() == 0;
    }
};

// A message that says who wrote it in every field, so that a record made of
// two messages cannot pass for one.
testsupport::MessageFields MessageOf(int id, int seq, int recipients, std::size_t contents) {
    // The tag is "id seq". For id 3, seq 7 and 2 recipients the fields are "msg 3 7", "rcpt 3 7
    // 0", "rcpt 3 7 1" and "end 3 7 2".
    testsupport::MessageFields m;
    const std::string tag = std::to_string(id) + " " + std::to_string(seq);
    m.first = {{0x10000020, "msg " + tag}};
    m.trailing = {{0x2, kUser}};
    for (int j = 0; j < recipients; ++j) m.trailing.push_back({0x8, "rcpt " + tag + " " + std::to_string(j)});
    m.trailing.push_back({0x10000, "end " + tag + " " + std::to_string(recipients)});
    // The contents are `contents` copies of the byte id, so two writers' bodies differ as well.
    m.contents.assign(contents, static_cast<std::uint8_t>(id));
    return m;
}

// The whole record as written, or false.
bool IsWhole(CMessageRecordParser& r, int id, int seq, int recipients) {
    const std::string tag = std::to_string(id) + " " + std::to_string(seq);
    char text[kAttributeBufferSize];
    // Both the first and the last field must carry this tag. A record whose head and tail came
    // from different messages fails one of them.
    if (!r.GetAttribute(0x10000020, text, 0) || text != "msg " + tag) return false;
    if (!r.GetAttribute(0x00010000, text, 0) || text != "end " + tag + " " + std::to_string(recipients)) return false;
    std::uint16_t pos = 0;
    for (int j = 0; j < recipients; ++j) {
        // `pos` carries across calls, so recipient fields are visited in order and each must be
        // the j-th of this tag.
        const std::uint16_t at = r.ReadField(0x8, &pos);
        if (!at || !r.GetAttribute(0x10000003, text, at) || text != "rcpt " + tag + " " + std::to_string(j))
            return false;
    }
    // No further recipient may follow. Without this check, a record with extra recipients would
    // pass.
    return r.ReadField(0x8, &pos) == 0;
}

struct Published {
    std::int32_t number;
    std::uint32_t stamp;
    int id, seq, recipients;
};

// The fields are space-separated in the order the reader extracts them: number, stamp, id, seq,
// recipients.
std::string Line(const Published& p) {
    return std::to_string(p.number) + " " + std::to_string(p.stamp) + " " + std::to_string(p.id) + " " +
           std::to_string(p.seq) + " " + std::to_string(p.recipients);
}

// A worker's result: its messages still live, the whole 512-byte blocks they occupy, and its net
// change to the shared record's count.
struct StoreTally {
    int live = 0;
    std::uint32_t bytes = 0;
    int sharedNet = 0;
};

class StoreStressTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        storePath_ = dir_ / kMessageStoreName;
        // The directory gets its store indexes in one update and is closed before the store file
        // exists, so each client opens both files fresh.
        auto db = MakeDb(path_, 6, true, 64);
        db->BeginUpdate();
        testsupport::StartStoreIndexes(*db);
        db->EndUpdate();
        (void)db->Close();
        {
            CDiskFile blank(&session_, storePath_.c_str());
            ASSERT_TRUE(blank.Create());
            ASSERT_EQ(blank.Close(), 1);
        }
        Client c;
        ASSERT_TRUE(c.Open(path_, storePath_, &creator_));
        // The shared record has two recipients and no contents.
        std::unique_ptr<CMessageRecordParser> shared(testsupport::BuildRecord(&c.session, MessageOf(0, 0, 2, 0)));
        ASSERT_EQ(testsupport::StoreRecord(&c.session, *shared), kShared);
        ASSERT_TRUE(c.Close());
    }
    void TearDown() override {
        // The hook is cleared so that a hook set in one test, or in one kill round, never fires in
        // the next.
        SetMessageStepHookForTesting(nullptr);
        DbTest::TearDown();
    }
    pid_t Spawn(std::function<int()> body) { return children_.Spawn(body); }
    int Wait(pid_t pid, int* signal = nullptr) { return children_.Wait(pid, signal); }
    std::string PublishFile(int id) { return dir_ / ("published" + std::to_string(id)); }
    std::string TallyFile(int id) { return dir_ / ("tally" + std::to_string(id)); }

    // Stores one message and publishes it; false when something failed.
    bool SendOne(Client& c, int id, int seq, std::mt19937& rng, std::vector<Published>* mine,
                 std::vector<std::string>* lines, std::vector<std::uint32_t>* sizes) {
        // 1 to 6 recipients, and contents of 0 to 1499 bytes.
        const int recipients = 1 + static_cast<int>(rng() % 6);
        const testsupport::MessageFields m = MessageOf(id, seq, recipients, rng() % 1500);
        std::unique_ptr<CMessageRecordParser> r(testsupport::BuildRecord(&c.session, m));
        const std::uint32_t total = r->Total();
        std::int32_t number = 0;
        std::uint32_t stamp = 0;
        int atEnd = 0;
        // A negative offset means the allocation failed. The number and stamp identify the record
        // for every later lookup.
        const std::int32_t offset = AllocMessageSpace(*c.db, &number, &stamp, &atEnd, total);
        if (offset < 0) return false;
        // The stamp and a count of 1 are set before the head is written, so the record is stored
        // already holding one reference.
        r->SetStamp(stamp);
        r->SetRefCount(1);
        c.store->Seek(offset, 0);
        std::vector<std::uint8_t> contents = m.contents;
        if (r->WriteFirstPart() != 1) return false;
        // The contents go between the first and the trailing part. A short write fails the send.
        if (!contents.empty() &&
            c.store->Write(static_cast<std::uint16_t>(contents.size()), contents.data()) != contents.size())
            return false;
        if (r->WriteTrailingPart(true) != 0) return false;
        // The flush comes before publishing, so the reader never gets a number whose bytes sit
        // only in this client's buffer.
        c.store->Flush();
        mine->push_back({number, stamp, id, seq, recipients});
        // The size is rounded up to whole blocks: a total of 1300 counts as 1536.
        sizes->push_back((total + 511) / 512 * 512);
        lines->push_back(Line(mine->back()));
        // The whole list is rewritten each time, released messages included, so the reader also
        // meets records that are gone and must see them refused.
        const std::string text = Join(*lines);
        return files::WriteWholeFile(PublishFile(id), std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // A worker: `rounds` messages; some raised and lowered again, some
    // released (their space is taken again by later ones); the shared record
    // raised every round and lowered every other round.
    int Worker(int id, int rounds) {
        Client c;
        if (!c.Open(path_, storePath_, &creator_)) return kNoFiles;
        // Seeded from the id, so each worker's choices repeat from run to run and differ from the
        // other workers'.
        std::mt19937 rng(static_cast<unsigned>(id * 7919 + 1));
        std::vector<Published> mine;
        std::vector<std::string> lines;
        std::vector<std::uint32_t> sizes;
        StoreTally t;
        for (int seq = 0; seq < rounds; ++seq) {
            if (!SendOne(c, id, seq, rng, &mine, &lines, &sizes)) return kSendFailed;
            // A raise followed by a lower: the count's net change is zero, but both steps still go
            // through the record lock.
            if (mine.size() > 1 && rng() % 3 == 0) {
                CMessageRecordParser r(&c.session, mine[rng() % mine.size()].number, 0);
                if (r.AdjustRefCount(1) != 0 || r.AdjustRefCount(-1) != 0) return kCountFailed;
            }
            // Lowering a count of 1 to 0 releases the record. Its space can go to later messages,
            // but its published line stays.
            if (mine.size() > 2 && rng() % 3 == 0) {
                const std::size_t k = rng() % mine.size();
                CMessageRecordParser r(&c.session, mine[k].number, mine[k].stamp);
                if (r.AdjustRefCount(-1) != 0) return kCountFailed;
                mine.erase(mine.begin() + static_cast<long>(k));
                sizes.erase(sizes.begin() + static_cast<long>(k));
            }
            CMessageRecordParser shared(&c.session, kShared, 0);
            // The shared count goes up every round and down on odd rounds, so 30 rounds leave a
            // net of 15.
            if (shared.AdjustRefCount(1) != 0) return kCountFailed;
            ++t.sharedNet;
            if (seq % 2) {
                if (shared.AdjustRefCount(-1) != 0) return kCountFailed;
                --t.sharedNet;
            }
            // The random pause shifts how workers interleave from round to round.
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + rng() % 4));
        }
        t.live = static_cast<int>(mine.size());
        for (std::uint32_t s : sizes) t.bytes += s;
        // On a failed close no tally file is written, and ReadTally then gives zeros.
        if (!c.Close()) return kBufferLost;
        const std::string text =
            std::to_string(t.live) + " " + std::to_string(t.bytes) + " " + std::to_string(t.sharedNet);
        return files::WriteWholeFile(TallyFile(id), std::vector<std::uint8_t>(text.begin(), text.end())) ? 0 : kNoFiles;
    }
    StoreTally ReadTally(int id) {
        StoreTally t;
        std::vector<std::uint8_t> data;
        // A missing or unreadable tally leaves every field at zero.
        if (files::ReadWholeFile(TallyFile(id), &data)) {
            std::istringstream in(std::string(data.begin(), data.end()));
            in >> t.live >> t.bytes >> t.sharedNet;
        }
        return t;
    }
    // The reader: loads every published message without a lock until told
    // to stop; each must be whole or refused.
    int Reader(int workers) {
        Client c;
        if (!c.Open(path_, storePath_, &creator_)) return kNoFiles;
        int whole = 0;
        // do-while: one full pass happens even if the stop marker is already there.
        do {
            for (int id = 1; id <= workers; ++id) {
                std::istringstream in(ReadShared(PublishFile(id)));
                Published p{};
                while (in >> p.number >> p.stamp >> p.id >> p.seq >> p.recipients) {
                    CMessageRecordParser r(&c.session, p.number, p.stamp);
                    if (r.Length() == 0) continue;  // refused: gone, or locked just then
                    // Any record that loads must be exactly the one published under this number; a
                    // mixture returns kTornRecord.
                    if (!IsWhole(r, p.id, p.seq, p.recipients)) return kTornRecord;
                    ++whole;
                }
            }
        } while (!files::Exists(dir_ / "stop"));
        c.Close();
        // A reader that never loaded a whole record fails, so a run in which it saw nothing cannot
        // pass.
        return whole > 0 ? 0 : kNothingRead;
    }
    std::int16_t SharedCount() {
        Client c;
        if (!c.Open(path_, storePath_, &creator_)) return -100;
        // Read through a fresh client after the others have finished; -100 marks a failed open.
        const std::int16_t n = CMessageRecordParser(&c.session, kShared, 0).RefCount();
        c.Close();
        return n;
    }
    // Which of the two files some lock is held on.
    int LocksOnTheFiles() { return testsupport::LocksOnFiles({path_, storePath_}); }

    // Workers and a reader until the workers are done; the tallies summed.
    StoreTally RunWorkersWithReader(int workers, int rounds) {
        // The reader is started first so that it overlaps the workers' whole run.
        const pid_t reader = Spawn([&] { return Reader(workers); });
        std::vector<pid_t> pids;
        // The id is captured by value; each worker gets its own id, seed and files.
        for (int id = 1; id <= workers; ++id) pids.push_back(Spawn([&, id] { return Worker(id, rounds); }));
        for (pid_t p : pids) EXPECT_EQ(Wait(p), 0) << "worker";
        // The stop marker is written only after every worker has exited, so the reader's last pass
        // sees every final published list.
        testing::WriteAll(dir_ / "stop", std::string());
        EXPECT_EQ(Wait(reader), 0) << "reader";
        StoreTally sum;
        for (int id = 1; id <= workers; ++id) {
            const StoreTally t = ReadTally(id);
            sum.live += t.live;
            sum.bytes += t.bytes;
            sum.sharedNet += t.sharedNet;
        }
        return sum;
    }

    std::string storePath_;
    // Retries wait 50 ms (the engine waits 100): 200 of them outlast any
    // update of a busy neighbour.
    testsupport::ChildProcesses children_{50};
};

TEST_F(StoreStressTest, TwoClientsCountingOneRecordEndAtTheExactTotal) {
    // Each client raises the count 1000 times; starting from 1, the count must end at 2001, with
    // no raise lost to a race.
    constexpr int kAdjustments = 1000;
    std::vector<pid_t> clients;
    for (int id = 1; id <= 2; ++id) {
        clients.push_back(Spawn([&] {
            Client c;
            if (!c.Open(path_, storePath_, &creator_)) return static_cast<int>(kNoFiles);
            CMessageRecordParser shared(&c.session, kShared, 0);
            for (int i = 0; i < kAdjustments; ++i) {
                if (shared.AdjustRefCount(1) != 0) return static_cast<int>(kCountFailed);
                // Leaves the other client a fair share of the lock.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return c.Close() ? 0 : static_cast<int>(kBufferLost);
        }));
    }
    for (pid_t p : clients) EXPECT_EQ(Wait(p), 0);
    EXPECT_EQ(SharedCount(), 1 + 2 * kAdjustments);
    CheckReport r = CheckMessageStore(path_, storePath_, &creator_);
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
    // The check counts the same references independently of the record's stored count.
    EXPECT_EQ(r.references, 1u + 2 * kAdjustments);
}

TEST_F(StoreStressTest, WorkersAndALockFreeReaderLeaveAConsistentStore) {
    constexpr int kWorkers = 6, kRounds = 30;
    const StoreTally t = RunWorkersWithReader(kWorkers, kRounds);
    ASSERT_FALSE(HasFailure());

    EXPECT_EQ(LocksOnTheFiles(), 0);
    // The live count adds 1 for the shared record, and the bytes add 512 for the single block that
    // record occupies.
    const int live = 1 + t.live, net = t.sharedNet;
    const std::uint32_t bytes = 512 + t.bytes;
    EXPECT_EQ(SharedCount(), 1 + net);
    CheckReport r = CheckMessageStore(path_, storePath_, &creator_);
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
    EXPECT_EQ(r.liveRecords, static_cast<std::uint32_t>(live));
    EXPECT_EQ(r.headerMessages, static_cast<std::uint32_t>(live));
    EXPECT_EQ(r.bytesInUse, bytes);
    EXPECT_EQ(r.liveBytes, bytes);
    // Each worker message still live holds one reference (live - 1 of them), and the shared record
    // holds 1 + net.
    EXPECT_EQ(r.references, static_cast<std::uint32_t>(live - 1 + 1 + net));
    // Released space shows either as free extents or as whole blocks between the live bytes and
    // the store's end; at least one must exist.
    EXPECT_GT(r.freeExtents + (r.storeEnd - bytes) / 512, 0u);  // something was released
    CheckReport directory = CheckDatabaseFile(path_, &creator_);
    EXPECT_EQ(directory.verdict, CheckVerdict::Consistent) << FormatCheckReport(directory);
}

// Points where the victim stops until it is killed: three are hook steps, one follows a finished
// allocation, and one is a failed write's retry pause.
enum class StoreKillPoint {
    AfterAllocationBegins,
    InsideEndUpdate,
    BeforeTheHead,
    HoldingTheRecordLock,
    AfterCountZero
};

TEST_F(StoreStressTest, AClientKilledMidWayLeavesTheOthersGoingAndAClassifiedStore) {
    struct Round {
        const char* what;
        StoreKillPoint point;
        CheckVerdict verdict;
        int victimLive;  // the victim's messages that stay live
        std::uint32_t leaked;
    };
    // Columns: the check's expected verdict, how many of the victim's two messages stay live, and
    // how many numbers are left allocated with no record.
    const Round rounds[] = {
        {"after the allocation's BeginUpdate", StoreKillPoint::AfterAllocationBegins, CheckVerdict::Consistent, 2, 0},
        {"inside EndUpdate, before the header", StoreKillPoint::InsideEndUpdate, CheckVerdict::Damaged, 2, 0},
        {"between the allocation and the head", StoreKillPoint::BeforeTheHead, CheckVerdict::Leftovers, 2, 1},
        {"holding the record lock", StoreKillPoint::HoldingTheRecordLock, CheckVerdict::Consistent, 2, 0},
        {"after writing a count of 0, before the free", StoreKillPoint::AfterCountZero, CheckVerdict::Leftovers, 1, 1},
    };
    // The victim's id lies outside the survivors' 1..2, so its published file never collides with
    // theirs.
    constexpr int kSurvivors = 2, kRounds = 12, kVictim = 9;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        // Each round starts from fresh files: the last round's store and directory are discarded.
        TearDown();
        SetUp();
        pid_t victim = Spawn([&] {
            Client c;
            if (!c.Open(path_, storePath_, &creator_)) return static_cast<int>(kNoFiles);
            std::mt19937 rng(5);
            std::vector<Published> mine;
            std::vector<std::string> lines;
            std::vector<std::uint32_t> sizes;
            // Two messages are sent first, so the victim holds live records and AfterCountZero has
            // one to release.
            for (int seq = 0; seq < 2; ++seq)
                if (!SendOne(c, kVictim, seq, rng, &mine, &lines, &sizes)) return static_cast<int>(kSendFailed);
            // The marker tells the parent the stop is reached; the victim then waits for signals
            // forever.
            auto holdStill = [this] {
                testing::WriteAll(dir_ / "inside", std::string());
                for (;;) pause();  // until killed
            };
            std::int32_t number = 0;
            std::uint32_t stamp = 0;
            int atEnd = 0;
            switch (round.point) {
                case StoreKillPoint::AfterAllocationBegins:
                    SetMessageStepHookForTesting([&](MessageStep s) {
                        if (s == MessageStep::AllocationBegun) holdStill();
                    });
                    static_cast<void>(AllocMessageSpace(*c.db, &number, &stamp, &atEnd, 700));
                    break;
                case StoreKillPoint::InsideEndUpdate:
                    // Every block of the update but the header reaches the disk:
                    // the header's write fails and the retry's pause is where
                    // the victim stops.
                    SetMessageStepHookForTesting([&](MessageStep s) {
                        if (s != MessageStep::AllocationEnding) return;
                        int dirty = 0;
                        // Slot 0 is skipped and only slots whose cache entry is dirty are counted.
                        // With 3 dirty blocks, the 4th write fails.
                        for (int i = 1; i < kLocalSlots; ++i) {
                            const CDbFile::Slot& slot = c.db->Slots()[static_cast<std::size_t>(i)];
                            if (slot.entry >= 0 && c.db->Cache()->Entries()[static_cast<std::size_t>(slot.entry)].dirty)
                                ++dirty;
                        }
                        // The pause hook is installed before the fault, so the first retry pause
                        // after the failed write is where the victim stops.
                        SetPauseHook([&](std::uint32_t) { holdStill(); });
                        files::fault::FailNth(files::fault::Op::Write, dirty + 1, files::kErrorWriteFault);
                    });
                    static_cast<void>(AllocMessageSpace(*c.db, &number, &stamp, &atEnd, 700));
                    break;
                case StoreKillPoint::BeforeTheHead:
                    if (AllocMessageSpace(*c.db, &number, &stamp, &atEnd, 700) < 0)
                        return static_cast<int>(kSendFailed);
                    holdStill();
                    break;
                case StoreKillPoint::HoldingTheRecordLock: {
                    SetMessageStepHookForTesting([&](MessageStep s) {
                        if (s == MessageStep::RecordLocked) holdStill();
                    });
                    CMessageRecordParser shared(&c.session, kShared, 0);
                    static_cast<void>(shared.AdjustRefCount(1));
                    break;
                }
                case StoreKillPoint::AfterCountZero: {
                    SetMessageStepHookForTesting([&](MessageStep s) {
                        if (s == MessageStep::CountWritten) holdStill();
                    });
                    CMessageRecordParser last(&c.session, mine.back().number, 0);
                    static_cast<void>(last.AdjustRefCount(-1));
                    break;
                }
            }
            return 96;  // not reached
        });
        // Waits for the marker while the victim is still running; it is false if the victim exits
        // first.
        ASSERT_TRUE(children_.AwaitWhileRunning(victim, [&] { return files::Exists(dir_ / "inside"); }))
            << "the victim ended before its stop";
        // At least one lock must be held on the two files at the moment of the kill.
        EXPECT_GT(LocksOnTheFiles(), 0);  // what the victim holds
        kill(victim, SIGKILL);
        int sig = 0;
        // `sig` receives the signal that ended the victim.
        Wait(victim, &sig);
        EXPECT_EQ(sig, SIGKILL);

        // The survivors must still finish with exit 0 while the killed victim's work is left
        // behind.
        const StoreTally t = RunWorkersWithReader(kSurvivors, kRounds);
        EXPECT_EQ(LocksOnTheFiles(), 0);
        // Live records: the shared one, the victim's surviving messages, and the survivors'.
        const int live = 1 + round.victimLive + t.live, net = t.sharedNet;
        EXPECT_EQ(SharedCount(), 1 + net);
        CheckReport r = CheckMessageStore(path_, storePath_, &creator_);
        std::printf("killed %s: %s\n", round.what, VerdictName(r.verdict));
        if (std::getenv("ORVO_SHOW_CHECK")) std::printf("%s", FormatCheckReport(r).c_str());
        EXPECT_EQ(r.verdict, round.verdict) << FormatCheckReport(r);
        // Leaked numbers still appear in the header's message total, so they are added to the live
        // count.
        EXPECT_EQ(r.headerMessages, static_cast<std::uint32_t>(live) + round.leaked) << FormatCheckReport(r);
        // For a damaged store only the verdict and header total are checked; the other counts are
        // not compared.
        if (round.verdict != CheckVerdict::Damaged) {
            EXPECT_EQ(r.liveRecords, static_cast<std::uint32_t>(live));
            EXPECT_EQ(r.leakedNumbers, round.leaked);
            EXPECT_EQ(r.references, static_cast<std::uint32_t>(live - 1 + 1 + net));
        }
        // Markers of the round just ended; absent ones are fine.
        (void)files::DeleteFile(dir_ / "stop");
        (void)files::DeleteFile(dir_ / "inside");
        // The survivors' published lists would otherwise carry over numbers that do not exist in
        // the next round's store.
        for (int id = 1; id <= kSurvivors; ++id) (void)files::DeleteFile(PublishFile(id));
    }
}

}  // namespace
}  // namespace orvo::postoffice
