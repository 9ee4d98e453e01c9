// The directory list between client processes: three readers list the
// directory and search it (what poctl users and find do) while a writer adds
// and unlinks entries in update brackets, and a writer killed at known
// points inside its bracket. Every client opens its files after the fork;
// verdicts come from the checker and from what the readers saw, never from
// elapsed time. A client never outlives the test process, so a hang ends at
// the test's timeout.
//
// Readers take no lock: a listing read while a writer's bracket was flushing
// its blocks may mix two states. A reader therefore takes a listing only when
// the directory's header (end of data and entry count, read afresh, which
// waits while a writer holds its lock) is the same before and after it:
// every bracket here changes one of the two. Such a listing must be sorted,
// hold no entry twice and hold as many entries as the count says.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using testsupport::StoredName;

constexpr int kBaseEntries = 30;
constexpr int kBrackets = 150;
constexpr std::uint16_t kWriterFlags = kEntryNonLocal | kEntryNoUserFile;
// A reader's listings, at most: the readers end sooner when told to stop.
constexpr int kMaxListings = 5000;

enum class Stop { AfterBeginUpdate, EntryLinked, InsideEndUpdate };

// Reader exit statuses.
enum : int {
    kReaderOk = 0,
    kReaderNoLogin = 10,
    kReaderUnsorted = 12,
    kReaderTwice = 13,
    kReaderCountDiffers = 14,
    kReaderNotFound = 15,
    kReaderNoListing = 16,
};

std::string BaseName(int i) {
    return std::string(1, static_cast<char>('A' + i % 26)) + "base" + std::to_string(100 + i);
}
// Spread over the alphabet, so that entries come and go all along the chain.
std::string WriterName(int i) {
    return std::string(1, static_cast<char>('A' + (i * 7) % 26)) + "w" + std::to_string(1000 + i);
}

class DirectoryStressTest : public testsupport::PostOfficeTest {
protected:
    void FreshPostOffice(const std::string& name) {
        path_ = text::JoinPath(dir_.str(), name);
        ASSERT_TRUE(files::CreateDirectory(path_));
        Create(1000, false, "Homeside");
        CNamedDbFile& db = Db();
        db.BeginUpdate();
        for (int i = 0; i < kBaseEntries; ++i) {
            const std::uint32_t e = testsupport::AddEntry(db, StoredName(BaseName(i)));
            db.WriteWord(e + kEntryFlags, kEntryNoUserFile);
        }
        db.EndUpdate();
        creator_.reset();
    }
    std::unique_ptr<CSession> Client() {
        auto s = NewSession();
        return s->Login("Homeside", "secret") == 0 ? std::move(s) : nullptr;
    }
    int LocksOnThePostOffice() { return testsupport::LocksOnFiles({File("clandata"), File(kMessageStoreName)}); }

    // One bracket adding the named entry (a remote entry without a user
    // file, the non-local count raised with it).
    static void AddInBracket(CSession& s, const std::string& name) {
        CNamedDbFile& db = *s.DirectoryDb();
        db.BeginUpdate();
        const std::uint32_t e = testsupport::AddEntry(db, StoredName(name));
        db.WriteWord(e + kEntryFlags, kWriterFlags);
        CDirectory(&s).AdjustNonLocalCount(1);
        db.EndUpdate();
    }
    static void UnlinkInBracket(CSession& s, const std::string& name) {
        CNamedDbFile& db = *s.DirectoryDb();
        db.BeginUpdate();
        if (testsupport::RemoveEntry(db, StoredName(name))) CDirectory(&s).AdjustNonLocalCount(-1);
        db.EndUpdate();
    }

    // Adds an entry per bracket and unlinks the oldest of its own once ten
    // are there, a short pause between brackets so the readers get their
    // turns.
    int Writer(int brackets) {
        auto s = Client();
        if (!s) return kReaderNoLogin;
        std::deque<std::string> live;
        for (int i = 0; i < brackets; ++i) {
            AddInBracket(*s, WriterName(i));
            live.push_back(WriterName(i));
            if (live.size() > 10) {
                UnlinkInBracket(*s, live.front());
                live.pop_front();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        s->Logout();
        return 0;
    }

    // Lists and searches until told to stop, and takes one listing more once
    // told, so that every reader lists after a kill however slowly it got
    // going; a listing taken as described above must hold. Prints how many
    // were taken and passed over.
    int Reader(const char* who) {
        auto s = Client();
        if (!s) return kReaderNoLogin;
        CDirectoryList list(s.get());
        CDbFile& db = *s->DirectoryDatabase();
        auto generation = [&] {
            list.Refresh(1);
            return std::make_pair(db.ReadLink(kHdrEndOfData), db.ReadWord(kHdrEntryCount));
        };
        int taken = 0, passed = 0;
        for (int round = 0; round < kMaxListings; ++round) {
            const bool told = files::Exists(File("stop"));
            const auto before = generation();
            std::vector<std::string> names;
            std::set<std::int32_t> positions;
            for (std::int32_t at = list.First(); at != 0 && names.size() <= 4 * kBaseEntries; at = list.Next()) {
                positions.insert(at);
                names.push_back(ReadStoredName(db, static_cast<std::uint32_t>(at)));
            }
            const std::int32_t count = list.Count();
            const std::string base = BaseName(round % kBaseEntries);
            const std::int32_t exact = list.Match(kDirAttrName, base.c_str(), kMatchExactName);
            const std::string exactName = list.DisplayName();
            const std::int32_t prefix = list.Match(kDirAttrName, base.substr(0, 5).c_str(), kMatchPrefix);
            const std::string prefixName = list.DisplayName();
            const std::int32_t nearest = list.Match(kDirAttrName, "Mzz", kMatchNearest);
            if (generation() != before) {
                ++passed;
                continue;
            }
            for (std::size_t i = 1; i < names.size(); ++i) {
                const auto* a = reinterpret_cast<const std::uint8_t*>(names[i - 1].data());
                const auto* b = reinterpret_cast<const std::uint8_t*>(names[i].data());
                if (CompareStoredNames(a, static_cast<std::uint32_t>(names[i - 1].size()), b,
                                       static_cast<std::uint32_t>(names[i].size())) >= 0)
                    return kReaderUnsorted;
            }
            if (positions.size() != names.size()) return kReaderTwice;
            if (static_cast<std::int32_t>(names.size()) != count) return kReaderCountDiffers;
            if (exact == 0 || exactName != base || prefix == 0 || prefixName.compare(0, 5, base, 0, 5) != 0 ||
                nearest == 0)
                return kReaderNotFound;
            ++taken;
            if (told) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::printf("reader %s: %d listings taken, %d passed over\n", who, taken, passed);
        std::fflush(stdout);
        return taken > 0 ? kReaderOk : kReaderNoListing;
    }

    // The writer that gets killed: one bracket adding an entry that stops at
    // `point`, says so in the file "inside" and waits there, holding the
    // bracket's lock, to be killed.
    int Victim(Stop point) {
        auto s = Client();
        if (!s) return kReaderNoLogin;
        CNamedDbFile& db = *s->DirectoryDb();
        auto holdStill = [this] {
            testing::WriteAll(File("inside"), std::string());
            for (;;) pause();  // until killed
        };
        db.BeginUpdate();
        if (point == Stop::AfterBeginUpdate) holdStill();
        const std::uint32_t e = testsupport::AddEntry(db, StoredName("Mvictim"));
        db.WriteWord(e + kEntryFlags, kWriterFlags);
        CDirectory(s.get()).AdjustNonLocalCount(1);
        if (point == Stop::EntryLinked) holdStill();
        // EndUpdate writes every other dirty block, then block 0: the write
        // of block 0 fails, and the retry's pause is where the victim stops.
        SetPauseHook([&](std::uint32_t) { holdStill(); });
        files::fault::FailNth(files::fault::Op::Write, testsupport::DirtyBlocksBesidesTheHeader(db) + 1,
                              files::kErrorWriteFault);
        db.EndUpdate();
        return 96;  // not reached
    }

    testsupport::ChildProcesses children_{20};
};

TEST_F(DirectoryStressTest, ThreeReadersSeeSortedWholeListingsWhileAWriterAddsAndUnlinks) {
    FreshPostOffice("po");
    std::vector<pid_t> readers;
    for (const char* who : {"1", "2", "3"}) readers.push_back(children_.Spawn([&, who] { return Reader(who); }));
    const pid_t writer = children_.Spawn([&] { return Writer(kBrackets); });
    EXPECT_EQ(children_.Wait(writer), 0) << "writer";
    testing::WriteAll(File("stop"), std::string());
    for (pid_t p : readers) EXPECT_EQ(children_.Wait(p), kReaderOk) << "reader";

    const auto checks = CheckPostOfficeFolder(path_);
    for (const FileCheck& c : checks)
        EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
    EXPECT_EQ(checks.front().report.entries, static_cast<std::uint32_t>(kBaseEntries + 10));
    EXPECT_EQ(checks.front().report.nonLocal, 10u);
    EXPECT_EQ(LocksOnThePostOffice(), 0);
}

TEST_F(DirectoryStressTest, AWriterKilledInsideItsBracketLeavesTheReadersGoing) {
    // The victim stops at a known point of its bracket and is killed there
    // while three readers list and search; they go on listing afterwards.
    // Right after BeginUpdate nothing has reached the disk. Adding an entry
    // touches more blocks than a file may keep in the cache, so by the time
    // the entry is linked, blocks the update let go of were written already:
    // the number bitmap among them, which then marks a number in use that
    // no entry holds: leftovers, as a deferred release still to come is.
    // Inside EndUpdate every block besides the header reaches the disk: the
    // new entry lies past the committed end of data while the entry before
    // it, rewritten in place, links to it, and readers see one entry more
    // than the count. That is the storage
    // layer's known limit (it rewrites blocks in place and journals
    // nothing), which the checker calls damage. The table states each
    // verdict, so a change in crash behaviour shows here.
    struct Round {
        const char* what;
        Stop point;
        CheckVerdict verdict;
        bool readersHold;  // the readers' listings hold after the kill
    };
    const Round rounds[] = {
        {"right after BeginUpdate", Stop::AfterBeginUpdate, CheckVerdict::Consistent, true},
        {"with the entry linked", Stop::EntryLinked, CheckVerdict::Leftovers, true},
        {"inside EndUpdate, before the header", Stop::InsideEndUpdate, CheckVerdict::Damaged, false},
    };
    int n = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        FreshPostOffice("k" + std::to_string(++n));
        const std::uint32_t endBefore = CheckDatabaseFile(File("clandata")).endOfData;
        std::vector<pid_t> readers;
        for (const char* who : {"1", "2", "3"}) readers.push_back(children_.Spawn([&, who] { return Reader(who); }));
        const pid_t victim = children_.Spawn([&] { return Victim(round.point); });
        ASSERT_TRUE(children_.AwaitWhileRunning(victim, [&] { return files::Exists(File("inside")); }))
            << "the victim ended before its stop";
        EXPECT_GT(LocksOnThePostOffice(), 0);
        kill(victim, SIGKILL);
        int sig = 0;
        children_.Wait(victim, &sig);
        EXPECT_EQ(sig, SIGKILL);
        EXPECT_EQ(CheckDatabaseFile(File("clandata")).endOfData, endBefore);  // block 0 never written
        // The readers go on: each takes a listing after the kill.
        testing::WriteAll(File("stop"), std::string());
        for (pid_t p : readers) {
            const int status = children_.Wait(p);
            if (round.readersHold)
                EXPECT_EQ(status, kReaderOk) << "reader";
            else
                EXPECT_TRUE(status == kReaderOk || status == kReaderCountDiffers) << "reader " << status;
        }
        EXPECT_EQ(LocksOnThePostOffice(), 0);
        const auto checks = CheckPostOfficeFolder(path_);
        const CheckVerdict verdict = WorstVerdict(checks);
        std::printf("killed %s: %s\n", round.what, VerdictName(verdict));
        if (std::getenv("ORVO_SHOW_CHECK"))
            for (const FileCheck& c : checks)
                std::printf("%s:\n%s", c.name.c_str(), FormatCheckReport(c.report).c_str());
        EXPECT_EQ(VerdictName(verdict), std::string(VerdictName(round.verdict)));
        ::testing::Test::RecordProperty("verdict_" + std::to_string(n), VerdictName(verdict));
    }
}

}  // namespace
}  // namespace orvo::postoffice
