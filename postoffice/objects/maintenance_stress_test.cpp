// The directory's maintenance between client processes: three
// administrators create, rename and delete overlapping names while users
// log in and walk the directory; administrators killed between a new
// entry's bracket and its user file, inside the making of that user file,
// between a deletion's bracket and its member upkeep, and in a deferred
// session before its logout. Every client opens its files after the fork; verdicts
// come from the checker and the directory read back, never from elapsed
// time. A client never outlives the test process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

constexpr int kRounds = 12;
constexpr int kDuplicates = 10;

std::string Name(const char* stem, int i) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%02d", stem, i);
    return b;
}

class MaintenanceStressTest : public testsupport::PostOfficeTest {
protected:
    void FreshPostOffice(const std::string& name, bool service = false) {
        path_ = text::JoinPath(dir_.str(), name);
        ASSERT_TRUE(files::CreateDirectory(path_));
        Create(100, service, "Westside");
        Policy(-1);
        creator_.reset();
        service_ = service;
        auto s = Admin();
        ASSERT_NE(s, nullptr);
        CDirectoryList list(s.get());
        for (const char* n : {"Owner", "Ives, Kim", "Reed, Kim"}) ASSERT_EQ(MeDirCreate(&list, n, 'L', "", "", ""), 0);
        CSharedListContainerList lists(s.get());
        ASSERT_EQ(lists.Create("Everyone"), 0);
    }
    std::unique_ptr<CSession> Admin(std::uint16_t deferred = 0) {
        std::unique_ptr<CSession> s;
        if (service_)
            s = std::make_unique<CPostOfficeSession>(path_, "Tester", 0, deferred);
        else
            s = NewSession();
        return s->Login("Westside", "secret") == 0 ? std::move(s) : nullptr;
    }
    int LocksOnThePostOffice() {
        std::vector<std::string> names{File("clandata"), File(kMessageStoreName)};
        for (const files::FindData& f : files::FindAll(path_ + "/usr?????", files::kAttrNormal | files::kAttrArchive))
            names.push_back(File(f.name));
        return testsupport::LocksOnFiles(names);
    }
    CheckVerdict Verdict(std::string* report = nullptr) {
        const auto checks = CheckPostOfficeFolder(path_);
        if (report)
            for (const FileCheck& c : checks) *report += c.name + ":\n" + FormatCheckReport(c.report);
        return WorstVerdict(checks);
    }

    static bool Allowed(std::int16_t status) { return status == 0 || status == -37 || status == -1; }
    // Creates, renames and deletes overlapping names; the duplicates made
    // are written to the file "made-<seed>".
    int AdminClient(int seed) {
        auto s = Admin();
        if (!s) return 10;
        CDirectoryList list(s.get());
        int made = 0;
        for (int i = 0; i < kDuplicates; ++i) {
            const std::int16_t status = MeDirCreate(&list, Name("Dup", i).c_str(), 'L', "", "", "");
            if (status == 0)
                ++made;
            else if (status != -37)
                return 20;
        }
        testing::WriteAll(File("made-" + std::to_string(seed)), std::to_string(made));
        const char* own = seed == 0 ? "Alpha" : seed == 1 ? "Beta" : "Gamma";
        for (int i = 0; i < kRounds; ++i) {
            list.Refresh(1);
            if (!Allowed(MeDirCreate(&list, Name("Same", i % 6).c_str(), 'R', "", "", ""))) return 21;
            if (!Allowed(MeDirCreate(&list, Name(own, i).c_str(), 'L', "", "", ""))) return 22;
            if (i > 0 && list.Match(kDirAttrName, Name(own, i - 1).c_str(), kMatchExactName) != 0)
                if (!Allowed(list.SetAttribute(kDirAttrName, Name(own, 50 + i).c_str()))) return 23;
            if (list.Match(kDirAttrName, Name("Same", (i + 3) % 6).c_str(), kMatchExactName) != 0)
                if (!Allowed(list.Destroy())) return 24;
            if (i % 4 == 0 && list.Match(kDirAttrName, Name(own, 50 + i).c_str(), kMatchExactName) != 0) {
                CSharedListContainerList lists(s.get());
                lists.SetPosition(lists.FindName(kMatchExactName, "Everyone"));
                CMemberList members(&lists);
                const std::int16_t status = members.Add(&list, 0, nullptr);
                if (status != 0 && status != -37 && status != -1) return 25;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        s->Logout();
        return 0;
    }
    // Logs in as a user and walks the directory until told to stop; every
    // fourth walk holds the directory's lock and finds the chain whole: in
    // name order and as long as the count says.
    int Reader() {
        int walks = 0;
        while (!files::Exists(File("stop"))) {
            auto s = NewSession();
            const std::int16_t login = s->Login("Kim Ives", "");
            if (login != 0 && login != -8) return 10;
            CDirectoryList list(s.get());
            CDbFile* db = s->DirectoryDatabase();
            const bool whole = walks % 4 == 0;
            if (whole) db->BeginUpdate();
            list.Refresh(1);
            std::string before;
            int n = 0;
            for (std::int32_t at = list.First(); at != 0 && n < 10000; at = list.Next(), ++n) {
                if (!whole) continue;
                const std::string stored = ReadStoredName(*db, static_cast<std::uint32_t>(at));
                if (n > 0 && CompareStoredNames(reinterpret_cast<const std::uint8_t*>(before.data()),
                                                static_cast<std::uint32_t>(before.size()),
                                                reinterpret_cast<const std::uint8_t*>(stored.data()),
                                                static_cast<std::uint32_t>(stored.size())) >= 0)
                    return 11;
                before = stored;
            }
            if (whole && n != list.Count()) return 12;
            if (whole) db->EndUpdate();
            s->Logout();
            ++walks;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return walks > 0 ? 0 : 13;
    }
    // What survivors do after a kill: make, rename and delete names.
    int Survivor() {
        auto s = Admin();
        if (!s) return 10;
        CDirectoryList list(s.get());
        for (int i = 0; i < 4; ++i)
            if (MeDirCreate(&list, Name("After", i).c_str(), 'L', "", "", "") != 0) return 30 + i;
        if (list.Match(kDirAttrName, "After00", kMatchExactName) == 0 ||
            list.SetAttribute(kDirAttrName, "After99") != 0)
            return 35;
        if (list.Match(kDirAttrName, "After01", kMatchExactName) == 0 || list.Destroy() != 0) return 36;
        s->Logout();
        return 0;
    }

    bool service_ = false;
    testsupport::ChildProcesses children_{40};
};

TEST_F(MaintenanceStressTest, ThreeAdministratorsChurnWhileUsersWalk) {
    FreshPostOffice("po");
    std::vector<pid_t> admins, readers;
    for (int r = 0; r < 2; ++r) readers.push_back(children_.Spawn([&] { return Reader(); }));
    for (int k = 0; k < 3; ++k) admins.push_back(children_.Spawn([&, k] { return AdminClient(k); }));
    for (pid_t p : admins) EXPECT_EQ(children_.Wait(p), 0) << "administrator";
    testing::WriteAll(File("stop"), std::string());
    for (pid_t p : readers) EXPECT_EQ(children_.Wait(p), 0) << "reader";
    EXPECT_EQ(LocksOnThePostOffice(), 0);
    // Each duplicate name was made once: the others were told -37.
    int made = 0;
    for (int k = 0; k < 3; ++k) {
        const std::vector<std::uint8_t> text = testing::ReadAll(File("made-" + std::to_string(k)));
        made += std::stoi(std::string(text.begin(), text.end()));
    }
    EXPECT_EQ(made, kDuplicates);
    std::string report;
    EXPECT_EQ(Verdict(&report), CheckVerdict::Consistent) << report;
    const CheckReport directory = CheckPostOfficeFolder(path_).front().report;
    EXPECT_EQ(directory.entries, directory.headerCount);
    EXPECT_EQ(directory.nonLocal, directory.headerNonLocal);
    auto s = Admin();
    ASSERT_NE(s, nullptr);
    CDirectoryList list(s.get());
    for (int i = 0; i < kDuplicates; ++i)
        EXPECT_NE(list.Match(kDirAttrName, Name("Dup", i).c_str(), kMatchExactName), 0);
}

TEST_F(MaintenanceStressTest, AdministratorsKilledMidWayLeaveTheSurvivorsGoing) {
    // The victim stops at a known point and is killed there; a survivor
    // then makes, renames and deletes names. The table states each verdict,
    // so a change in crash behaviour shows here: an entry whose user file
    // was never made is an interrupted creation (leftovers), as is one
    // killed while its user file was written (the file is built beside its
    // place, so no half-made user file is left, only the building one); a deletion
    // killed before its member upkeep leaves members that name no entry
    // (notes); a deferred session killed before its logout never releases
    // the numbers it deleted (leftovers).
    enum class Point { EntryWritten, UserFileSecondWrite, EntryUnlinked, DeferredBeforeLogout };
    struct Round {
        const char* what;
        Point point;
        bool service;
        CheckVerdict verdict;
    };
    const Round rounds[] = {
        {"between the entry's bracket and its user file", Point::EntryWritten, false, CheckVerdict::Leftovers},
        {"at the new user file's second write", Point::UserFileSecondWrite, false, CheckVerdict::Leftovers},
        {"between the deletion's bracket and its member upkeep", Point::EntryUnlinked, false, CheckVerdict::Consistent},
        {"in a deferred session before its logout", Point::DeferredBeforeLogout, true, CheckVerdict::Leftovers},
    };
    int n = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        FreshPostOffice("k" + std::to_string(++n), round.service);
        {
            auto s = Admin();
            ASSERT_NE(s, nullptr);
            CDirectoryList list(s.get());
            ASSERT_EQ(MeDirCreate(&list, "Doomed", 'L', "", "", ""), 0);
            CSharedListContainerList lists(s.get());
            lists.SetPosition(lists.FindName(kMatchExactName, "Everyone"));
            CMemberList members(&lists);
            ASSERT_NE(list.Match(kDirAttrName, "Doomed", kMatchExactName), 0);
            ASSERT_EQ(members.Add(&list, 0, nullptr), 0);
            s->Logout();
        }
        const pid_t victim = children_.Spawn([&] {
            auto s = Admin(round.point == Point::DeferredBeforeLogout ? 1 : 0);
            if (!s) return 10;
            auto holdStill = [this] {
                testing::WriteAll(File("inside"), std::string());
                for (;;) pause();  // until killed
            };
            SetMaintenanceStepHookForTesting([&](MaintenanceStep step) {
                if (round.point == Point::EntryWritten && step == MaintenanceStep::EntryWritten) holdStill();
                if (round.point == Point::EntryUnlinked && step == MaintenanceStep::EntryUnlinked) holdStill();
                // The next writes are the user file's: the process dies at the
                // second one, before it acts.
                if (round.point == Point::UserFileSecondWrite && step == MaintenanceStep::EntryWritten)
                    files::fault::KillNth(files::fault::Op::Write, 2);
            });
            CDirectoryList list(s.get());
            if (round.point == Point::EntryUnlinked || round.point == Point::DeferredBeforeLogout) {
                if (list.Match(kDirAttrName, "Doomed", kMatchExactName) == 0 || list.Destroy() != 0) return 11;
                if (round.point == Point::DeferredBeforeLogout) holdStill();
            } else {
                (void)MeDirCreate(&list, "Victim", 'L', "", "", "");
            }
            return 12;  // not reached
        });
        if (round.point != Point::UserFileSecondWrite) {
            ASSERT_TRUE(children_.AwaitWhileRunning(victim, [&] { return files::Exists(File("inside")); }))
                << "the victim ended before its stop";
            kill(victim, SIGKILL);
        }
        int sig = 0;
        children_.Wait(victim, &sig);
        EXPECT_EQ(sig, SIGKILL);
        EXPECT_EQ(LocksOnThePostOffice(), 0);
        const pid_t survivor = children_.Spawn([&] { return Survivor(); });
        EXPECT_EQ(children_.Wait(survivor), 0) << "survivor";
        EXPECT_EQ(LocksOnThePostOffice(), 0);
        std::string report;
        const CheckVerdict verdict = Verdict(&report);
        std::printf("killed %s: %s\n", round.what, VerdictName(verdict));
        EXPECT_EQ(VerdictName(verdict), std::string(VerdictName(round.verdict))) << report;
        ::testing::Test::RecordProperty("verdict_" + std::to_string(n), VerdictName(verdict));
        if (round.point == Point::UserFileSecondWrite) {
            // The victim's entry is there, its user file is not: only the
            // one being built, which the checker names.
            auto s = Admin();
            ASSERT_NE(s, nullptr);
            CDirectoryList list(s.get());
            const std::int32_t at = list.Match(kDirAttrName, "Victim", kMatchExactName);
            ASSERT_NE(at, 0);
            const auto number = static_cast<std::int32_t>(
                s->DirectoryDatabase()->ReadLink(static_cast<std::uint32_t>(at) + kEntryNumber));
            s->Logout();
            const std::string userFile = CDirectory::UserFileName(path_, number);
            EXPECT_FALSE(files::Exists(userFile));
            EXPECT_TRUE(files::Exists(userFile + kUserFileBuildingMark));
            EXPECT_NE(report.find(userFile.substr(path_.size() + 1) + kUserFileBuildingMark +
                                  ": a user file whose creation did not finish"),
                      std::string::npos)
                << report;
        }
    }
}

}  // namespace
}  // namespace orvo::postoffice
