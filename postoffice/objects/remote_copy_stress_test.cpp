// Clients at once on two post offices: two copiers remote-copy the same 20
// messages, with the duplicate check, into one Inbox while a sender
// delivers into it. Bounded: each role does a fixed amount of work. Each
// message arrives there once, and both post offices check out consistent.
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
            if (status != 0 && status != kRemoteDuplicate) return 30;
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
};

TEST_F(RemoteCopyStressTest, TwoCopiersAndASenderFileEachMessageOnce) {
    for (int i = 0; i < kRemoteCopied; ++i) ASSERT_EQ(Send("Copy " + std::to_string(i), Content(600 + 37 * i, i)), 0);
    // The roles of the clients run at once. A client saving drafts in
    // Westside joins here once drafts are built.
    enum class Role { Copier, Sender };
    const Role roles[] = {Role::Copier, Role::Copier, Role::Sender};
    testsupport::ChildProcesses children(5);
    std::vector<pid_t> pids;
    for (const Role role : roles)
        pids.push_back(children.Spawn([&, role] { return role == Role::Copier ? CopyAll() : SendAll(); }));
    for (const pid_t pid : pids) EXPECT_EQ(children.Wait(pid), 0);

    auto ivo = Login(west_, "Ivo Berg");
    CFolderList folders(ivo.get());
    std::map<std::string, int> seen;
    for (const std::string& subject : Subjects(folders)) ++seen[subject];
    for (int i = 0; i < kRemoteCopied; ++i) EXPECT_EQ(seen["Copy " + std::to_string(i)], 1) << i;
    for (int i = 0; i < kWestSends; ++i) EXPECT_EQ(seen["West " + std::to_string(i)], 1) << i;
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRemoteCopied + kWestSends));
    std::string report;
    EXPECT_EQ(Verdict(east_, &report), CheckVerdict::Consistent) << report;
    EXPECT_EQ(Verdict(west_, &report), CheckVerdict::Consistent) << report;
}

}  // namespace
}  // namespace orvo::postoffice
