// The checker on container chains the lists made: consistent as made, and
// each kind of damage written by hand into a user file or the directory
// named by its finding.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

class ContainerCheckTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create();
        nora_ = Seed("Ives", "Nora");
        Seed("Reed", "Alma");
        Policy(-1);
        user_ = NewSession();
        // The login passes an empty password, and a status of -8 is accepted as well as 0.
        const std::int16_t status = user_->Login("Nora Ives", "");
        ASSERT_TRUE(status == 0 || status == -8) << status;
        admin_ = NewSession();
        ASSERT_EQ(admin_->Login("Eastside", "secret"), 0);
    }
    void TearDown() override {
        // Both sessions are dropped before the base fixture's teardown runs.
        user_.reset();
        admin_.reset();
        PostOfficeTest::TearDown();
    }
    // Every finding of the folder's reports, one a line, and the worst verdict.
    std::string Findings(CheckVerdict* worst = nullptr) {
        // Each finding becomes one line naming its file, e.g. an error "e" in a check named X
        // gives "X: error: e\n"; an empty result means no file reported any error or note.
        std::string all;
        const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
        for (const FileCheck& c : checks) {
            for (const std::string& e : c.report.errors) all += c.name + ": error: " + e + "\n";
            for (const std::string& n : c.report.notes) all += c.name + ": note: " + n + "\n";
        }
        // The worst verdict is written only when a pointer is passed.
        if (worst) *worst = WorstVerdict(checks);
        return all;
    }
    // Writes into a file inside an update.
    static void Change(CDbFile& db, const std::function<void(CDbFile&)>& f) {
        // Every damage and every restore in these tests is written between BeginUpdate and
        // EndUpdate.
        db.BeginUpdate();
        f(db);
        db.EndUpdate();
    }

    testsupport::Seeded nora_;
    std::unique_ptr<CSession> user_, admin_;
};

TEST_F(ContainerCheckTest, EachDamageIsNamed) {
    // shared picks the administrator session and the directory's shared containers; finding is a
    // substring that must appear in the report.
    struct Case {
        const char* what;
        bool shared;  // in the directory, else in the user's file
        std::function<void(CDbFile&, CContainerList&, std::uint32_t first, std::uint32_t second)> damage;
        const char* finding;
    };
    const Case cases[] = {
        {"count", false,
         [](CDbFile& db, CContainerList&, std::uint32_t, std::uint32_t) { db.WriteWord(kHdrContainerCount, 3); },
         "containers: count 3, chained 2"},
        {"last link", false,
         [](CDbFile& db, CContainerList&, std::uint32_t first, std::uint32_t) {
             // The owner record's last-container link is pointed at Alpha, while Zulu is still the
             // last record in the chain.
             db.WriteLink(db.ReadLink(kHdrPostOfficeRecord) + kOwnerLastContainer, first);
         },
         "containers: the last link names"},
        {"back link", false,
         [](CDbFile& db, CContainerList&, std::uint32_t, std::uint32_t second) { db.WriteLink(second + kCtrPrev, 18); },
         "links back to 12, expected"},
        {"order", false,
         [](CDbFile& db, CContainerList&, std::uint32_t first, std::uint32_t) {
             // Alpha is renamed "Zz" with three bytes stored and a length word of 3; "Zz" sorts
             // after "Zulu", so Zulu now follows a greater name.
             db.WriteWord(first + kCtrNameLength, 3);
             db.WriteLink(first + kCtrNameText, db.StoreText(3, "Zz"));
         },
         "\"Zulu\" is filed after \"Zz\""},
        {"twice", false,
         [](CDbFile& db, CContainerList&, std::uint32_t first, std::uint32_t) {
             // Alpha becomes "ZULU", differing from Zulu only in case; the expected finding shows
             // the checker takes the two as one name.
             db.WriteWord(first + kCtrNameLength, 5);
             db.WriteLink(first + kCtrNameText, db.StoreText(5, "ZULU"));
         },
         "the name \"Zulu\" is there twice"},
        {"flag", true,
         [](CDbFile& db, CContainerList&, std::uint32_t first, std::uint32_t) { db.WriteWord(first + kCtrFlags, 0); },
         "shared containers: \"Alpha\" lacks flag 4"},
        {"name length", true,
         [](CDbFile& db, CContainerList&, std::uint32_t first, std::uint32_t) {
             // Alpha's name length word is set to 40 for a five-letter name.
             db.WriteWord(first + kCtrNameLength, 40);
         },
         "has a damaged name"},
        {"message count", false,
         [](CDbFile& db, CContainerList&, std::uint32_t first, std::uint32_t) {
             // Alpha claims two messages while no message entries are chained to it.
             db.WriteWord(first + kCtrMessages, 2);
         },
         "containers \"Alpha\": message count 2, entries 0"},
        {"cycle", true,
         [](CDbFile& db, CContainerList&, std::uint32_t, std::uint32_t second) {
             // Zulu's next link names Zulu itself, so a walk along the chain would never end.
             db.WriteLink(second + kCtrNext, second);
         },
         "shared containers: the chain comes round to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Shared cases run on the administrator session and the directory; the rest run on the
        // user session and its user file.
        CSession& s = c.shared ? *admin_ : *user_;
        std::unique_ptr<CContainerList> list;
        if (c.shared)
            list = std::make_unique<CSharedContainerList>(&s);
        else
            list = std::make_unique<CContainerList>(&s);
        // After the refresh every container is destroyed, so each case starts from an empty chain
        // that the checker must find clean.
        list->Refresh(1);
        while (list->First() != 0) ASSERT_EQ(list->Destroy(), 0);
        CheckVerdict verdict{};
        ASSERT_EQ(Findings(&verdict), "");
        // Alpha is made before Zulu; first and second keep their record offsets for the damage and
        // the restore.
        ASSERT_EQ(list->Create("Alpha"), 0);
        const auto first = static_cast<std::uint32_t>(list->Current());
        ASSERT_EQ(list->Create("Zulu"), 0);
        const auto second = static_cast<std::uint32_t>(list->Current());
        ASSERT_EQ(Findings(), "");
        CDbFile& db = *list->Database();
        // Damage kept for this case only: the bytes come back afterwards.
        const std::uint32_t owner = db.ReadLink(kHdrPostOfficeRecord);
        std::uint8_t a[kContainerRecordSize], b[kContainerRecordSize], o[16];
        db.ReadBytes(first, a, sizeof a);
        db.ReadBytes(second, b, sizeof b);
        db.ReadBytes(owner, o, sizeof o);
        const std::uint16_t count = db.ReadWord(kHdrContainerCount);
        Change(db, [&](CDbFile& f) { c.damage(f, *list, first, second); });
        const std::string findings = Findings(&verdict);
        EXPECT_NE(findings.find(c.finding), std::string::npos) << findings;
        // Every damage in this table must make the verdict Damaged, not merely add a note.
        EXPECT_EQ(verdict, CheckVerdict::Damaged);
        Change(db, [&](CDbFile& f) {
            f.WriteBytes(first, a, sizeof a);
            f.WriteBytes(second, b, sizeof b);
            f.WriteBytes(owner, o, sizeof o);
            f.WriteWord(kHdrContainerCount, count);
        });
        // The restore must leave the folder clean again, since the next case checks for an empty
        // report before making its containers.
        ASSERT_EQ(Findings(), "");
    }
}

TEST_F(ContainerCheckTest, MemberChainsAndMembersWithoutEntries) {
    CListContainerList lists(user_.get());
    // A list container in the user's file gets one member for each directory entry the directory
    // list yields.
    ASSERT_EQ(lists.Create("Friends"), 0);
    const auto list = static_cast<std::uint32_t>(lists.Current());
    CMemberList members(&lists);
    CDirectoryList directory(user_.get());
    for (std::int32_t at = directory.First(); at != 0; at = directory.Next())
        ASSERT_EQ(members.Add(&directory, 0, nullptr), 0);
    ASSERT_EQ(Findings(), "");
    CDbFile& db = *lists.Database();
    // The first two members' offsets are damaged below, so the directory must yield at least two
    // entries.
    const auto first = static_cast<std::uint32_t>(members.First());
    const auto second = static_cast<std::uint32_t>(members.Next());
    struct Case {
        const char* what;
        std::function<void(CDbFile&)> damage;
        const char* finding;
        CheckVerdict verdict;
    };
    // All cases but the last are Damaged; a member number naming no entry (4242) is reported, yet
    // the verdict stays Consistent.
    const Case cases[] = {
        {"count", [&](CDbFile& f) { f.WriteWord(list + kCtrMemberCount, 1); }, "member count 1, chained 2",
         CheckVerdict::Damaged},
        {"back link", [&](CDbFile& f) { f.WriteLink(second + kMemberPrev, list + 12); }, "links back to",
         CheckVerdict::Damaged},
        {"twice", [&](CDbFile& f) { f.WriteLink(second + kMemberNumber, f.ReadLink(first + kMemberNumber)); },
         "is a member twice", CheckVerdict::Damaged},
        {"order",
         [&](CDbFile& f) {
             // The first member's name text becomes "Zzzzzzzzzz" under its old length word, so it
             // sorts after the second member.
             f.WriteLink(first + kMemberNameText, f.StoreText(f.ReadWord(first + kMemberNameLength), "Zzzzzzzzzz"));
         },
         "is filed after", CheckVerdict::Damaged},
        {"no entry", [&](CDbFile& f) { f.WriteLink(second + kMemberNumber, 4242); },
         "member number 4242 names no entry", CheckVerdict::Consistent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both member records and the list record are saved whole and written back once the check
        // has run.
        std::uint8_t m1[kMemberRecordSize], m2[kMemberRecordSize], l[kContainerRecordSize];
        db.ReadBytes(first, m1, sizeof m1);
        db.ReadBytes(second, m2, sizeof m2);
        db.ReadBytes(list, l, sizeof l);
        Change(db, c.damage);
        CheckVerdict verdict{};
        const std::string findings = Findings(&verdict);
        EXPECT_NE(findings.find(c.finding), std::string::npos) << findings;
        EXPECT_EQ(verdict, c.verdict) << findings;
        Change(db, [&](CDbFile& f) {
            f.WriteBytes(first, m1, sizeof m1);
            f.WriteBytes(second, m2, sizeof m2);
            f.WriteBytes(list, l, sizeof l);
        });
        // Each case must leave no finding behind, or the next case's expected finding and verdict
        // would be mixed with this one's.
        ASSERT_EQ(Findings(), "");
    }
}

}  // namespace
}  // namespace orvo::postoffice
