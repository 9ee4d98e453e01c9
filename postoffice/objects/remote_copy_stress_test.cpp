// Clients at once on two post offices: two copiers remote-copy the same 20
// messages, with the duplicate check, into one Inbox while a sender
// delivers into it and two clients of the Inbox's owner save drafts, making
// "Drafts" on the way. Bounded: each role does a fixed amount of work. Each
// message arrives there once, the drafts land in one "Drafts", and both
// post offices check out consistent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "postoffice/objects/remote_copy.h"
#include "postoffice/objects/remote_copy_test_support.h"
#include "postoffice/storage/child_process_test_support.h"

namespace orvo::postoffice {
namespace {

constexpr int kRemoteCopied = 20;
constexpr int kWestSends = 10;
constexpr int kDraftsEach = 5;

class RemoteCopyStressTest : public testsupport::RemoteCopyTest {
protected:
    // Copies each of Alma's Inbox messages to Ivo once, with the check;
    // 0 when each answered 0 or -54.
    int CopyAll() {
        auto alma = Login(east_, "Alma Reed");
        auto ivo = Login(west_, "Ivo Berg");
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        int done = 0;
        for (std::int32_t at = inbox.First(); at != 0; at = inbox.Next()) {
            const std::int16_t status = RemoteCopy(inbox, ivo.get(), kRemoteCheckDuplicate);
            if (status != 0 && status != kDuplicate) return 30;
            ++done;
        }
        return done == kRemoteCopied ? 0 : 31;
    }
    // Westside's Alma sends Ivo kWestSends messages.
    int SendAll() {
        for (int i = 0; i < kWestSends; ++i) {
            auto s = Login(west_, "Alma Reed");
            CMessageList m(s.get());
            const std::string subject = "West " + std::to_string(i);
            if (m.SetAttribute(kFieldIdSubject, subject.c_str()) != 0) return 40;
            if (m.Header()->AddDestination(ivo_.entry, kDeliverTo) != 0) return 41;
            if (m.Send() != 0) return 42;
        }
        return 0;
    }
    // Ivo saves kDraftsEach drafts into "Drafts", made by whichever of two
    // such clients comes first.
    int SaveDrafts(int client) {
        for (int i = 0; i < kDraftsEach; ++i) {
            auto s = Login(west_, "Ivo Berg");
            CMessageList m(s.get());
            const std::string subject = "Draft " + std::to_string(client) + "." + std::to_string(i);
            if (m.SetAttribute(kFieldIdSubject, subject.c_str()) != 0) return 50;
            if (m.SaveDraft(nullptr) != 0) return 51;
        }
        return 0;
    }
};

TEST_F(RemoteCopyStressTest, CopiersASenderAndDraftersFileEachMessageOnce) {
    for (int i = 0; i < kRemoteCopied; ++i) ASSERT_EQ(Send("Copy " + std::to_string(i), Content(600 + 37 * i, i)), 0);
    // The roles of the clients run at once.
    enum class Role { Copier, Sender, Drafter };
    const Role roles[] = {Role::Copier, Role::Copier, Role::Sender, Role::Drafter, Role::Drafter};
    testsupport::ChildProcesses children(5);
    std::vector<pid_t> pids;
    int drafter = 0;
    for (const Role role : roles) {
        const int client = role == Role::Drafter ? drafter++ : 0;
        pids.push_back(children.Spawn([&, role, client] {
            switch (role) {
                case Role::Copier: return CopyAll();
                case Role::Sender: return SendAll();
                case Role::Drafter: return SaveDrafts(client);
            }
            return 1;
        }));
    }
    for (const pid_t pid : pids) EXPECT_EQ(children.Wait(pid), 0);

    auto ivo = Login(west_, "Ivo Berg");
    CFolderList folders(ivo.get());
    std::map<std::string, int> seen;
    for (const std::string& subject : Subjects(folders)) ++seen[subject];
    for (int i = 0; i < kRemoteCopied; ++i) EXPECT_EQ(seen["Copy " + std::to_string(i)], 1) << i;
    for (int i = 0; i < kWestSends; ++i) EXPECT_EQ(seen["West " + std::to_string(i)], 1) << i;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRemoteCopied + kWestSends));
    // One "Drafts" (a name is taken once: the drafter refused with -37
    // took the other's), holding every draft once; none was delivered.
    CContainerList containers(ivo.get());
    const std::int32_t draftsAt = containers.FindName(kMatchPosition, "Drafts");
    ASSERT_NE(draftsAt, 0);
    containers.SetPosition(draftsAt);
    std::map<std::string, int> drafts;
    for (const std::string& subject : Subjects(containers)) ++drafts[subject];
    EXPECT_EQ(drafts.size(), static_cast<std::size_t>(2 * kDraftsEach));
    for (const auto& [subject, n] : drafts) EXPECT_EQ(n, 1) << subject;
    std::string report;
    EXPECT_EQ(Verdict(east_, &report), CheckVerdict::Consistent) << report;
    EXPECT_EQ(Verdict(west_, &report), CheckVerdict::Consistent) << report;
}

}  // namespace
}  // namespace orvo::postoffice
