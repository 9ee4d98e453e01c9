// Sends between client processes: four senders each send fifty numbered
// messages to the same three users (and so to their own "Message Log")
// while each of the three walks its Inbox, reads, marks, copies into a
// container and deletes the copies, for a fixed number of rounds. Verdicts
// come from the files read back and the checker, never from elapsed time:
// every Inbox holds every message once, every stored count equals the
// entries naming the message, the containers' counts are exact and no lock
// is left behind. A client never outlives the test process.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/message_send.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

constexpr int kSenders = 4;
constexpr int kMessages = 50;
constexpr int kReaderRounds = 10;
constexpr const char* kKeep = "Keep";

using Message = std::pair<std::int32_t, std::uint32_t>;  // number, stamp

class MessageStressTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create(100);
        for (const char* first : {"Alma", "Nora", "Ivo"}) readers_.push_back({first, Seed("Reed", first)});
        for (const char* first : {"Abel", "Cora", "Dina", "Emil"}) senders_.push_back({first, Seed("Stone", first)});
        Policy(-1);
        for (const auto& [first, seeded] : senders_) MakeContainer(first, kMessageLogName);
        for (const auto& [first, seeded] : readers_) MakeContainer(first, kKeep);
        creator_.reset();
    }
    std::unique_ptr<CSession> Login(const std::string& first, const char* last) {
        auto s = NewSession();
        const std::int16_t status = s->Login((first + " " + last).c_str(), "");
        return status == 0 || status == -8 ? std::move(s) : nullptr;
    }
    void MakeContainer(const std::string& first, const char* name) {
        auto s = Login(first, "Stone");
        if (!s) s = Login(first, "Reed");
        ASSERT_NE(s, nullptr) << first;
        CContainerList containers(s.get());
        ASSERT_EQ(containers.Create(name), 0) << first << " " << name;
        s->Logout();
    }

    // Sender k: fifty messages "k-i" to the three readers; one line
    // "NUMBER STAMP" per message sent, 0 when all went.
    int Send(int k) {
        auto s = Login(senders_[static_cast<std::size_t>(k)].first, "Stone");
        if (!s) return 10;
        std::string log;
        for (int i = 0; i < kMessages; ++i) {
            CMessageList m(s.get());
            const std::string subject = std::to_string(k) + "-" + std::to_string(i);
            if (m.SetAttribute(kFieldIdSubject, subject.c_str()) != 0) return 11;
            for (const auto& [first, seeded] : readers_)
                if (m.Header()->AddDestination(seeded.entry, kDeliverTo) != 0) return 12;
            if (m.Send() != 0) return 13;
            log += std::to_string(m.LastStored().number) + " " + std::to_string(m.LastStored().stamp) + "\n";
        }
        s->Logout();
        return files::WriteWholeFile(path_ + "/sent" + std::to_string(k), log) ? 0 : 14;
    }

    // Reader r: rounds of walking the Inbox (reading every subject, marking
    // every other round's messages read), copying the last message into
    // "Keep" and deleting everything there; 0 when every step answered 0.
    int Read(int r) {
        auto s = Login(readers_[static_cast<std::size_t>(r)].first, "Reed");
        if (!s) return 20;
        std::string failures;  // one line per step that did not answer as it should
        auto fail = [&](int round, const std::string& what) { failures += std::to_string(round) + " " + what + "\n"; };
        for (int round = 0; round < kReaderRounds; ++round) {
            CFolderList folders(s.get());
            CMessageList inbox(&folders);
            int walked = 0;
            for (std::int32_t at = inbox.First(); at != 0 && walked <= kSenders * kMessages; at = inbox.Next()) {
                ++walked;
                char subject[kAttributeBufferSize] = {};
                if (!inbox.GetAttribute(kFieldIdSubject, subject) || subject[0] == 0) {
                    CMessageRecordParser* held = inbox.HeldRecord();
                    fail(round, "subject of " + std::to_string(held ? held->Number() : -1) + " length " +
                                    std::to_string(held ? held->Length() : -1) + " head " +
                                    std::to_string(held ? held->Seek(-1) : -1));
                }
                const std::uint16_t read = round % 2;
                if (const std::int16_t status = inbox.SetAttribute(kMsgAttrFlags, &read))
                    fail(round, "mark " + std::to_string(status));
            }
            if (walked > kSenders * kMessages) fail(round, "walk");  // longer than what was sent
            CContainerList containers(s.get());
            if (containers.SetPosition(containers.FindName(kMatchPosition, kKeep)) == 0) return 21;
            CMessageList keep(&containers);
            if (inbox.Last() != 0)
                if (const std::int16_t status = keep.Add(&inbox, kMsgAddCopy, nullptr))
                    fail(round, "copy " + std::to_string(status));
            for (int n = 0; keep.First() != 0; ++n)
                if (n > kReaderRounds) {
                    fail(round, "keep");
                    break;
                } else if (const std::int16_t status = keep.Destroy()) {
                    fail(round, "delete " + std::to_string(status));
                    break;
                }
        }
        s->Logout();
        if (!files::WriteWholeFile(path_ + "/read" + std::to_string(r), failures)) return 22;
        return failures.empty() ? 0 : 23;
    }

    // The (number, stamp) of each entry of the container `name` ("" for the
    // Inbox) of a user file, and the container's message and unread counts.
    struct Held {
        std::vector<Message> messages;
        int unreadEntries = 0;
        std::int16_t count = -1, unread = -1;
    };
    Held Entries(const std::string& first, const char* last, std::int32_t user, const std::string& name) {
        Held held;
        auto s = Login(first, last);
        EXPECT_NE(s, nullptr) << first;
        if (!s) return held;
        std::unique_ptr<CNamedDbFile> file = CDirectory(s.get()).OpenUserFile(user);
        EXPECT_TRUE(file->Open(kModeRead | kShareDenyNone)) << user;
        std::uint32_t container = file->ReadLink(kHdrFirstFolder);
        if (!name.empty()) {
            CContainerList containers(s.get());
            container = static_cast<std::uint32_t>(containers.FindName(kMatchPosition, name.c_str()));
        }
        EXPECT_NE(container, 0u) << user << " " << name;
        if (container == 0) return held;
        std::uint32_t steps = 0;
        for (std::uint32_t e = file->ReadLink(container + kContainerMessageRoot); e != 0 && ++steps < 10000;
             e = file->ReadLink(e + kMsgEntryNext)) {
            held.messages.emplace_back(static_cast<std::int32_t>(file->ReadLink(e + kMsgEntryNumber)),
                                       file->ReadLink(e + kMsgEntryStamp));
            if (!(file->ReadWord(e + kMsgEntryFlags) & kMsgEntryRead)) ++held.unreadEntries;
        }
        held.count = static_cast<std::int16_t>(file->ReadWord(container + kCtrMessages));
        held.unread = static_cast<std::int16_t>(file->ReadWord(container + kCtrUnread));
        (void)file->Close();
        s->Logout();
        return held;
    }
    int LocksOnThePostOffice() {
        std::vector<std::string> names{File("clandata"), File(kMessageStoreName)};
        for (const files::FindData& f : files::FindAll(path_ + "/usr?????", files::kAttrNormal | files::kAttrArchive))
            names.push_back(File(f.name));
        return testsupport::LocksOnFiles(names);
    }

    std::vector<std::pair<std::string, testsupport::Seeded>> readers_, senders_;
};

TEST_F(MessageStressTest, FourSendersAndThreeReadersAtOnce) {
    testsupport::ChildProcesses children(3);
    std::vector<pid_t> pids;
    for (int k = 0; k < kSenders; ++k) pids.push_back(children.Spawn([this, k] { return Send(k); }));
    for (int r = 0; r < 3; ++r) pids.push_back(children.Spawn([this, r] { return Read(r); }));
    for (const pid_t pid : pids) EXPECT_EQ(children.Wait(pid), 0);
    for (int r = 0; r < 3; ++r) {
        std::string failures;
        EXPECT_TRUE(files::ReadWholeFile(path_ + "/read" + std::to_string(r), &failures));
        EXPECT_EQ(failures, "") << "reader " << r;
    }

    std::vector<Message> sent;
    for (int k = 0; k < kSenders; ++k) {
        std::string log;
        ASSERT_TRUE(files::ReadWholeFile(path_ + "/sent" + std::to_string(k), &log));
        std::istringstream lines(log);
        std::vector<Message> own;
        for (Message m; lines >> m.first >> m.second;) own.push_back(m);
        ASSERT_EQ(own.size(), static_cast<std::size_t>(kMessages)) << k;
        // The sender's log holds its own messages, each once, read.
        const auto& [name, seeded] = senders_[static_cast<std::size_t>(k)];
        const Held logged = Entries(name, "Stone", seeded.number, kMessageLogName);
        EXPECT_EQ(std::multiset<Message>(logged.messages.begin(), logged.messages.end()),
                  std::multiset<Message>(own.begin(), own.end()))
            << k;
        EXPECT_EQ(logged.count, kMessages);
        EXPECT_EQ(logged.unread, 0);
        sent.insert(sent.end(), own.begin(), own.end());
    }
    ASSERT_EQ(std::set<Message>(sent.begin(), sent.end()).size(), sent.size());  // numbers given once

    for (const auto& [first, seeded] : readers_) {
        const Held inbox = Entries(first, "Reed", seeded.number, "");
        EXPECT_EQ(std::multiset<Message>(inbox.messages.begin(), inbox.messages.end()),
                  std::multiset<Message>(sent.begin(), sent.end()))
            << first;
        EXPECT_EQ(inbox.count, kSenders * kMessages) << first;
        EXPECT_EQ(inbox.unread, inbox.unreadEntries) << first;
        const Held keep = Entries(first, "Reed", seeded.number, kKeep);
        EXPECT_TRUE(keep.messages.empty()) << first;
        EXPECT_EQ(keep.count, 0) << first;
    }

    // Three Inboxes and the sender's log name each message.
    auto s = NewSession();
    ASSERT_EQ(s->Login("Eastside", "secret"), 0);
    int wrongCounts = 0;
    for (const Message& m : sent) {
        CMessageRecord record(s.get(), m.first, m.second, -1);
        if (record.Seek(-1) == 0 || record.RefCount() != 4) ++wrongCounts;
    }
    EXPECT_EQ(wrongCounts, 0);
    s->Logout();

    const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
    std::string report;
    for (const FileCheck& c : checks) report += c.name + ":\n" + FormatCheckReport(c.report);
    EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Consistent) << report;
    EXPECT_EQ(LocksOnThePostOffice(), 0);
}

}  // namespace
}  // namespace orvo::postoffice
