// Several processes addressing at once: two senders address through an
// alias, a shared list, a private list and remote entries while an
// administrator renames and deletes those entries and the lists' members.
// Every send logs what its delivery list resolved to; afterwards each
// message lies exactly once in the Inbox of each user file it resolved to
// and nowhere else, and the folder checks consistent. Then a sender killed
// between two filings and an administrator killed inside a delete leave
// leftovers at worst, and the next sender carries on.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/recipient_test_support.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

constexpr int kSends = 8;
constexpr int kRounds = 6;

class RecipientStressTest : public testsupport::RecipientTest {
protected:
    void SetUp() override {
        RecipientTest::SetUp();
        // The children open their own sessions.
        sender_->Logout();
        sender_.reset();
        admin_->Logout();
        admin_.reset();
    }

    // One message of Sam's, addressed through every kind of source that
    // resolves; a line "NUMBER STAMP STATUS USER..." (the delivery list's
    // user numbers, containers aside), or an empty text when it was not
    // made.
    std::string SendOne(CSession* s, const std::string& subject) {
        CMessageList m(s);
        if (m.SetAttribute(kFieldIdSubject, subject.c_str()) != 0) return {};
        {
            CRecipientList r(&m, kSelComposingRecipients);
            // Each may have been renamed or deleted meanwhile.
            for (const char* name : {"Chief", "Ives, Nora", "Lund, Eva"}) {
                CDirectoryList entry(s);
                if (entry.Match(kDirAttrName, name, kMatchExactName) != 0) (void)r.Add(&entry, kRcptTo, nullptr);
            }
            for (const char* list : {"Team"}) {
                CSharedListContainerList lists(s);
                const std::int32_t at = lists.FindName(kMatchPosition, list);
                if (at != 0 && lists.SetPosition(at) == at) (void)r.Add(&lists, kRcptCc, nullptr);
            }
            CListContainerList lists(s);
            const std::int32_t at = lists.FindName(kMatchPosition, "Friends");
            if (at != 0 && lists.SetPosition(at) == at) (void)r.Add(&lists, kRcptThird, nullptr);
        }
        std::string users;
        for (DeliveryNode* n = m.Header()->Head(); n; n = static_cast<DeliveryNode*>(n->next))
            if (n->kind != kRcptContainer && n->kind != kRcptShared) users += " " + std::to_string(n->user);
        const std::int16_t status = m.Send();
        const StoredMessage& stored = m.LastStored();
        return std::to_string(stored.number) + " " + std::to_string(stored.stamp) + " " + std::to_string(status) +
               users + "\n";
    }

    // The messages (number, stamp) in the Inbox of every user file of the
    // folder, by user number.
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::uint32_t>>> Inboxes() {
        std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::uint32_t>>> out;
        auto s = NewSession();
        EXPECT_EQ(s->Login("Eastside", "secret"), 0);
        CDirectory directory(s.get());
        for (std::int32_t n = 1; n < 200; ++n) {
            if (!files::FileExists(CDirectory::UserFileName(path_, n))) continue;
            std::unique_ptr<CNamedDbFile> file = directory.OpenUserFile(n);
            if (!file->Open(kModeRead | kShareDenyNone)) continue;
            const std::uint32_t inbox = file->ReadLink(kHdrFirstFolder);
            const std::uint32_t limit = file->WalkLimit();
            std::uint32_t steps = 0;
            for (std::uint32_t e = file->ReadLink(inbox + kContainerMessageRoot); e != 0 && ++steps < limit;
                 e = file->ReadLink(e + kMsgEntryNext))
                out[n].emplace_back(static_cast<std::int32_t>(file->ReadLink(e + kMsgEntryNumber)),
                                    file->ReadLink(e + kMsgEntryStamp));
            (void)file->Close();
        }
        s->Logout();
        return out;
    }

    CheckVerdict Verdict(std::string* text) {
        const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
        text->clear();
        for (const FileCheck& c : checks) *text += c.name + ":\n" + FormatCheckReport(c.report);
        return WorstVerdict(checks);
    }
};

TEST_F(RecipientStressTest, SendersAndAnAdministratorAtOnce) {
    testsupport::ChildProcesses children(3);
    std::vector<pid_t> pids;
    for (int k = 0; k < 2; ++k) {
        pids.push_back(children.Spawn([&, k] {
            auto s = NewSession();
            if (s->Login("Sam Cole", testsupport::kUserPassword) != 0) return 10;
            std::string log;
            for (int i = 0; i < kSends; ++i) log += SendOne(s.get(), std::to_string(k) + "-" + std::to_string(i));
            s->Logout();
            return files::WriteWholeFile(path_ + "/sends" + std::to_string(k), log) ? 0 : 11;
        }));
    }
    pids.push_back(children.Spawn([&] {
        auto s = NewSession();
        if (s->Login("Eastside", "secret") != 0) return 20;
        int failures = 0;
        for (int i = 0; i < kRounds; ++i) {
            CDirectoryList list(s.get());
            auto set = [&](const char* name, std::uint32_t id, const char* value) {
                if (list.Match(kDirAttrName, name, kMatchExactName) == 0 || list.SetAttribute(id, value) != 0)
                    ++failures;
            };
            set("Marsh, Tom", kDirAttrName, "Marsh, Thomas");
            set("Marsh, Thomas", kDirAttrName, "Marsh, Tom");
            set("Chief", kDirAttrName, "Head");
            set("Head", kDirAttrName, "Chief");
            // A member leaves the shared list and comes back.
            CSharedListContainerList lists(s.get());
            lists.SetPosition(lists.FindName(kMatchPosition, "Team"));
            {
                CMemberList members(&lists);
                for (std::int32_t m = members.First(); m != 0; m = members.Next())
                    if (members.MemberName() == "Berg, Ivo") {
                        if (members.Destroy() != 0) ++failures;
                        break;
                    }
                if (list.Match(kDirAttrName, "Berg, Ivo", kMatchExactName) == 0 || members.Add(&list, 0, nullptr) != 0)
                    ++failures;
            }
            // A member made and deleted; a remote entry deleted and made again.
            if (MeDirCreate(&list, "Temp, Tia", 'L', "", "", "") != 0) ++failures;
            {
                CMemberList members(&lists);
                if (members.Add(&list, 0, nullptr) != 0) ++failures;
            }
            if (list.Match(kDirAttrName, "Temp, Tia", kMatchExactName) == 0 || list.Destroy() != 0) ++failures;
            if (list.Match(kDirAttrName, "Lund, Eva", kMatchExactName) == 0 || list.Destroy() != 0) ++failures;
            if (MeDirCreate(&list, "Lund, Eva", 'R', "", "Westside", "") != 0) ++failures;
        }
        s->Logout();
        return failures;
    }));
    for (const pid_t pid : pids) EXPECT_EQ(children.Wait(pid), 0);

    const auto inboxes = Inboxes();
    int sends = 0;
    std::string sent;
    for (int k = 0; k < 2; ++k) {
        std::string log;
        ASSERT_TRUE(files::ReadWholeFile(path_ + "/sends" + std::to_string(k), &log));
        sent += log;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::int32_t number = 0, status = 0;
            std::uint32_t stamp = 0;
            words >> number >> stamp >> status;
            std::set<std::int32_t> users;
            for (std::int32_t u; words >> u;) users.insert(u);
            ASSERT_NE(number, 0) << line;
            ++sends;
            // A user file deleted meanwhile (a member made and deleted in the
            // same round) is the one delivery that may fail.
            for (const auto& [user, messages] : inboxes) {
                const auto held = std::count(messages.begin(), messages.end(), std::make_pair(number, stamp));
                EXPECT_EQ(held, users.count(user) ? 1 : 0) << line << " user " << user;
            }
            EXPECT_TRUE(status == 0 || status == kAddresseeFileFailed) << line;
        }
    }
    EXPECT_EQ(sends, 2 * kSends);
    std::string report;
    // A delivery that failed on a user file deleted meanwhile gave its use
    // back: every count equals the entries naming the message.
    EXPECT_EQ(Verdict(&report), CheckVerdict::Consistent) << report << sent;
}

TEST_F(RecipientStressTest, KilledSenderAndAdministrator) {
    testsupport::ChildProcesses children(1);
    // Killed between the filings of two members' copies.
    pid_t pid = children.Spawn([&] {
        auto s = NewSession();
        if (s->Login("Sam Cole", testsupport::kUserPassword) != 0) return 10;
        SetSendStepHookForTesting([](SendStep step) {
            if (step == SendStep::Filed) raise(SIGKILL);
        });
        return SendOne(s.get(), "killed").empty() ? 11 : 12;
    });
    int signal = 0;
    EXPECT_EQ(children.Wait(pid, &signal), -1);
    EXPECT_EQ(signal, SIGKILL);
    std::string report;
    const CheckVerdict afterSender = Verdict(&report);
    EXPECT_LE(afterSender, CheckVerdict::Leftovers) << report;
    // Killed inside the delete of a member of the shared list.
    std::int32_t ivo = 0;
    {
        auto a = NewSession();
        ASSERT_EQ(a->Login("Eastside", "secret"), 0);
        CDirectoryList list(a.get());
        ASSERT_NE(list.Match(kDirAttrName, "Berg, Ivo", kMatchExactName), 0);
        ASSERT_NE(list.GetAttribute(kDirAttrNumber, &ivo), nullptr);
        a->Logout();
    }
    pid = children.Spawn([&] {
        auto s = NewSession();
        if (s->Login("Eastside", "secret") != 0) return 20;
        CDirectoryList list(s.get());
        if (list.Match(kDirAttrName, "Berg, Ivo", kMatchExactName) == 0) return 21;
        SetMaintenanceStepHookForTesting([](MaintenanceStep step) {
            if (step == MaintenanceStep::EntryUnlinked) raise(SIGKILL);
        });
        return list.Destroy() + 30;
    });
    EXPECT_EQ(children.Wait(pid, &signal), -1);
    EXPECT_EQ(signal, SIGKILL);
    const CheckVerdict afterAdmin = Verdict(&report);
    EXPECT_LE(afterAdmin, CheckVerdict::Leftovers) << report;
    // The next sender expands the list without the member whose entry went.
    auto s = NewSession();
    ASSERT_EQ(s->Login("Sam Cole", testsupport::kUserPassword), 0);
    const std::string line = SendOne(s.get(), "after");
    s->Logout();
    std::istringstream words(line);
    std::int32_t number = 0, status = -99;
    std::uint32_t stamp = 0;
    words >> number >> stamp >> status;
    EXPECT_EQ(status, 0) << line;
    for (std::int32_t u; words >> u;) EXPECT_NE(u, ivo) << line;
    const char* names[] = {"consistent", "leftovers", "damaged", "unreadable"};
    std::printf("verdicts: killed sender %s, killed administrator %s\n", names[static_cast<int>(afterSender) & 3],
                names[static_cast<int>(afterAdmin) & 3]);
}

}  // namespace
}  // namespace orvo::postoffice
