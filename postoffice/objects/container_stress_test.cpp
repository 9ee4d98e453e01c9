// The container and member lists between client processes: two users (two
// processes each, in their own files) and two administrators (on the shared
// chains) create, rename and remove overlapping names and members while
// readers walk; clients killed inside an insert's bracket and between a
// removal's bracket and its releases. Every client opens its files after
// the fork; verdicts come from the checker and the chains read back, never
// from elapsed time. A client never outlives the test process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

constexpr int kRounds = 24;
// Shared containers made before the clients start: the administrators'
// creations run into the limit of 200.
constexpr int kPrefilled = 186;

std::string Name(const char* stem, int i) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%02d", stem, i);
    return b;
}

// The engine's filing order (as the checker has it): true when b may follow a.
bool Follows(const std::string& a, const std::string& b) {
    for (std::size_t i = 0;; ++i) {
        if (i == b.size() + 1) return false;
        if (i == a.size() + 1) return true;
        const auto x = static_cast<std::int8_t>(CharUpper(b.c_str()[i]));
        const auto y = static_cast<std::int8_t>(CharUpper(a.c_str()[i]));
        if (x != y) return x > y;
    }
}

class ContainerStressTest : public testsupport::PostOfficeTest {
protected:
    void FreshPostOffice(const std::string& name) {
        path_ = text::JoinPath(dir_.str(), name);
        ASSERT_TRUE(files::CreateDirectory(path_));
        Create(100);
        for (const char* last : {"Ives", "Reed", "Marsh", "Abel", "Stone", "Quill"}) Seed(last, "Kim");
        Policy(-1);
        creator_.reset();
    }
    std::unique_ptr<CSession> Client(const char* name, const char* password) {
        auto s = NewSession();
        const std::int16_t status = s->Login(name, password);
        return status == 0 || status == -8 ? std::move(s) : nullptr;
    }
    std::unique_ptr<CSession> Admin() { return Client("Eastside", "secret"); }
    int LocksOnThePostOffice() {
        std::vector<std::string> names{File("clandata"), File(kMessageStoreName)};
        for (const files::FindData& f : files::FindAll(path_ + "/usr?????", files::kAttrNormal | files::kAttrArchive))
            names.push_back(File(f.name));
        return testsupport::LocksOnFiles(names);
    }

    // Creates, renames and removes overlapping names in `list`, adds and
    // removes members of its first list; every status one the engine may
    // give under contention.
    static int Churn(CContainerList& list, CListContainerList* lists, CSession* s, int seed) {
        auto allowed = [](std::int16_t status) { return status == 0 || status == -37 || status == -2 || status == -1; };
        CDirectoryList directory(s);
        for (int i = 0; i < kRounds; ++i) {
            list.Refresh(1);
            if (!allowed(list.Create(Name("Same", i % 8).c_str()))) return 30;
            if (!allowed(list.Create(Name(seed % 2 ? "Odd" : "Even", i).c_str()))) return 31;
            if (i % 3 == 0 && list.Match(kCtrAttrName, Name("Same", (i + 1) % 8).c_str(), 1) != 0)
                if (!allowed(list.SetAttribute(kCtrAttrName, Name("Moved", i % 5).c_str()))) return 32;
            if (i % 4 == 1 && list.Match(kCtrAttrName, Name("Same", (i + 2) % 8).c_str(), 1) != 0)
                if (!allowed(list.Destroy())) return 33;
            if (lists) {
                lists->Refresh(1);
                if (lists->First() == 0) continue;
                CMemberList members(lists);
                directory.Refresh(1);
                if (directory.First() == 0) return 34;
                for (int k = 0; k < (i + seed) % 6; ++k) directory.Next();
                if (!allowed(members.Add(&directory, 0, nullptr))) return 35;
                if (i % 5 == 4 && members.First() != 0 && !allowed(members.Destroy())) return 36;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return 0;
    }
    int UserClient(const char* name, int seed) {
        auto s = Client(name, "");
        if (!s) return 10;
        CContainerList containers(s.get());
        CListContainerList lists(s.get());
        if (const int r = Churn(containers, nullptr, s.get(), seed)) return r;
        if (lists.Create("Friends") != 0 && lists.Match(kCtrAttrName, "Friends", 1) == 0) return 37;
        if (const int r = Churn(lists, &lists, s.get(), seed)) return r + 10;
        s->Logout();
        return 0;
    }
    int AdminClient(int seed) {
        auto s = Admin();
        if (!s) return 10;
        CSharedContainerList shared(s.get());
        CSharedListContainerList lists(s.get());
        if (const int r = Churn(shared, nullptr, s.get(), seed)) return r;
        if (lists.Create("Everyone") != 0 && lists.Match(kCtrAttrName, "Everyone", 1) == 0) return 37;
        if (const int r = Churn(lists, &lists, s.get(), seed)) return r + 10;
        s->Logout();
        return 0;
    }
    // Walks the shared chains until told to stop. A walk without the lock
    // may meet a record another client is changing (its blocks are read at
    // different moments), so it only has to end within the limit; every
    // fourth walk holds the directory's lock and finds the chains whole:
    // never past 200, in name order, no name twice, and in each list no
    // member twice.
    int Reader() {
        auto s = Client("Kim Ives", "");
        if (!s) return 10;
        CSharedContainerList shared(s.get());
        CSharedListContainerList lists(s.get());
        CDbFile* db = s->DirectoryDatabase();
        int walks = 0;
        while (!files::Exists(File("stop"))) {
            const bool whole = walks % 4 == 0;
            if (whole) db->BeginUpdate();
            for (CContainerList* list : std::initializer_list<CContainerList*>{&shared, &lists}) {
                list->Refresh(1);
                std::set<std::string> names;
                std::string before;
                int n = 0;
                for (std::int32_t at = list->First(); at != 0; at = list->Next(), ++n) {
                    if (n >= kContainerCapacity) return 14;
                    char name[64] = {};
                    if (!list->GetAttribute(kCtrAttrName, name)) {
                        if (whole) return 11;
                        continue;
                    }
                    if (!whole) continue;
                    std::string upper = name;
                    for (char& c : upper) c = CharUpper(c);
                    if (!names.insert(upper).second) return 12;
                    if (n > 0 && !Follows(before, name)) return 13;
                    before = name;
                    CMemberList members(list);
                    std::set<std::uint32_t> numbers;
                    for (std::int32_t m = members.First(); m != 0; m = members.Next()) {
                        std::uint32_t number = 0;
                        members.GetAttribute(kDirAttrNumber, &number);
                        if (!numbers.insert(number).second) return 15;
                        if (numbers.size() > kMemberCapacity) return 16;
                    }
                }
            }
            if (whole) db->EndUpdate();
            ++walks;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return walks > 0 ? 0 : 17;
    }

    testsupport::ChildProcesses children_{40};
};

TEST_F(ContainerStressTest, UsersAndAdministratorsChurnWhileReadersWalk) {
    FreshPostOffice("po");
    {
        auto s = Admin();
        ASSERT_NE(s, nullptr);
        CSharedContainerList shared(s.get());
        for (int i = 0; i < kPrefilled; ++i) ASSERT_EQ(shared.Create(Name("Pre", i).c_str()), 0);
    }
    std::vector<pid_t> clients, readers;
    for (int r = 0; r < 2; ++r) readers.push_back(children_.Spawn([&] { return Reader(); }));
    clients.push_back(children_.Spawn([&] { return AdminClient(0); }));
    clients.push_back(children_.Spawn([&] { return AdminClient(1); }));
    for (int k = 0; k < 2; ++k) {
        clients.push_back(children_.Spawn([&, k] { return UserClient("Kim Reed", k); }));
        clients.push_back(children_.Spawn([&, k] { return UserClient("Kim Marsh", k); }));
    }
    for (pid_t p : clients) EXPECT_EQ(children_.Wait(p), 0) << "client";
    testing::WriteAll(File("stop"), std::string());
    for (pid_t p : readers) EXPECT_EQ(children_.Wait(p), 0) << "reader";
    EXPECT_EQ(LocksOnThePostOffice(), 0);

    // The shared chain reached its limit and stopped there; the checker
    // finds counts equal to walks, order and unique names everywhere.
    auto s = Admin();
    ASSERT_NE(s, nullptr);
    CSharedContainerList shared(s.get());
    EXPECT_LE(shared.Count(), kContainerCapacity);
    EXPECT_GE(shared.Count(), kPrefilled);
    const auto checks = CheckPostOfficeFolder(path_);
    for (const FileCheck& c : checks)
        EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
}

TEST_F(ContainerStressTest, ClientsKilledInsideAnInsertAndBeforeTheReleases) {
    // The victim stops at a known point and is killed there; survivors then
    // make and remove containers. An insert killed inside its bracket wrote
    // nothing the header commits: the chain is as before. A removal killed
    // after its bracket has unlinked the container for good, but its
    // messages keep the use the container gave them: stored messages no
    // container names, which nothing but a reclaim gives back. The table
    // states each verdict, so a change in crash behaviour shows here.
    struct Round {
        const char* what;
        ContainerStep point;
        CheckVerdict verdict;  // after the survivors
        int uses;              // the filed message's use count at the end
    };
    const Round rounds[] = {
        {"inside an insert's bracket", ContainerStep::Inserted, CheckVerdict::Consistent, 2},
        // The removed container's entries are gone, their uses not given
        // back: counts above the entries naming the message (leftovers).
        {"between a removal's bracket and its releases", ContainerStep::Removed, CheckVerdict::Leftovers, 2},
    };
    int n = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        FreshPostOffice("k" + std::to_string(++n));
        // A user's container "Box" holding one stored message filed twice.
        testsupport::FakeStoreSession writer;
        std::int32_t message = 0;
        std::uint32_t stamp = 0;
        {
            auto s = Client("Kim Reed", "");
            ASSERT_NE(s, nullptr);
            CMessageStoreFile store(&writer, File(kMessageStoreName).c_str(), &s->DirectoryDb()->FileKeyRecord());
            ASSERT_TRUE(store.Open(kModeReadWrite | kShareDenyNone));
            writer.db = s->DirectoryDatabase();
            writer.store = &store;
            std::unique_ptr<CMessageRecordParser> r(testsupport::BuildRecord(&writer, {}));
            message = testsupport::StoreRecord(&writer, *r);
            stamp = s->DirectoryDatabase()->ReadLink(kHdrLastStamp);
            store.Flush();
            (void)store.Close();
            CMessageRecord record(s.get(), message, stamp, -1);
            ASSERT_EQ(record.AdjustRefCount(1), 0);
            CContainerList list(s.get());
            ASSERT_EQ(list.Create("Box"), 0);
            const auto box = static_cast<std::uint32_t>(list.Current());
            CDbFile& db = *s->UserDb();
            db.BeginUpdate();
            for (int k = 0; k < 2; ++k) {
                const std::uint32_t entry = db.AllocRecord(0, kMessageEntrySize);
                const std::uint32_t first = db.ReadLink(box + kCtrFirstMessage);
                db.WriteLink(entry + kMsgEntryNext, first);
                db.WriteLink(entry + kMsgEntryNumber, static_cast<std::uint32_t>(message));
                db.WriteLink(entry + kMsgEntryStamp, stamp);
                db.WriteLink(entry + kMsgEntryPrev, box + kCtrFirstMessage);
                if (first) db.WriteLink(first + kMsgEntryPrev, entry);
                db.WriteLink(box + kCtrFirstMessage, entry);
            }
            db.WriteWord(box + kCtrMessages, 2);
            db.EndUpdate();
        }
        const pid_t victim = children_.Spawn([&] {
            auto s = Client("Kim Reed", "");
            if (!s) return 10;
            SetContainerStepHookForTesting([&](ContainerStep step) {
                if (step != round.point) return;
                testing::WriteAll(File("inside"), std::string());
                for (;;) pause();  // until killed
            });
            CContainerList list(s.get());
            if (round.point == ContainerStep::Inserted) {
                list.Create("Doomed");
            } else {
                list.Match(kCtrAttrName, "Box", 1);
                list.Destroy();
            }
            return 96;  // not reached
        });
        ASSERT_TRUE(children_.AwaitWhileRunning(victim, [&] { return files::Exists(File("inside")); }))
            << "the victim ended before its stop";
        EXPECT_GT(LocksOnThePostOffice(), 0);
        kill(victim, SIGKILL);
        int sig = 0;
        children_.Wait(victim, &sig);
        EXPECT_EQ(sig, SIGKILL);
        EXPECT_EQ(LocksOnThePostOffice(), 0);

        std::vector<pid_t> survivors;
        for (int k = 0; k < 2; ++k)
            survivors.push_back(children_.Spawn([&, k] {
                auto s = Client("Kim Reed", "");
                if (!s) return 10;
                CContainerList list(s.get());
                for (int i = 0; i < 6; ++i) {
                    list.Refresh(1);
                    const std::int16_t made = list.Create(Name(k ? "Left" : "Right", i).c_str());
                    if (made != 0) return 20 - made;
                    if (i % 2 == 1 && list.Destroy() != 0) return 30;
                }
                s->Logout();
                return 0;
            }));
        for (pid_t p : survivors) EXPECT_EQ(children_.Wait(p), 0) << "survivor";
        EXPECT_EQ(LocksOnThePostOffice(), 0);

        auto s = Client("Kim Reed", "");
        ASSERT_NE(s, nullptr);
        CContainerList list(s.get());
        std::vector<std::string> names;
        char name[64];
        for (std::int32_t at = list.First(); at != 0; at = list.Next())
            names.push_back(list.GetAttribute(kCtrAttrName, name) ? name : "?");
        const std::vector<std::string> expected =
            round.point == ContainerStep::Inserted
                ? std::vector<std::string>{"Box", "Left00", "Left02", "Left04", "Right00", "Right02", "Right04"}
                : std::vector<std::string>{"Left00", "Left02", "Left04", "Right00", "Right02", "Right04"};
        EXPECT_EQ(names, expected);
        CMessageRecord record(s.get(), message, stamp, -1);
        EXPECT_EQ(record.RefCount(), round.uses);
        const auto checks = CheckPostOfficeFolder(path_);
        const CheckVerdict verdict = WorstVerdict(checks);
        std::printf("killed %s: %s after the survivors, the message's use count %d\n", round.what, VerdictName(verdict),
                    record.RefCount());
        for (const FileCheck& c : checks)
            if (c.report.verdict > round.verdict) ADD_FAILURE() << c.name << "\n" << FormatCheckReport(c.report);
        EXPECT_EQ(VerdictName(verdict), std::string(VerdictName(round.verdict)));
        s.reset();
    }
}

}  // namespace
}  // namespace orvo::postoffice
