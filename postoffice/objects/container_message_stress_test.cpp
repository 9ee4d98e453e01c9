// Several processes on one post-office-wide container: four users post 50
// each while three readers walk and mark read and each poster removes some
// of its own posts; two clients reply to one message at once; a poster
// killed inside its filing bracket and a reader killed inside marking
// read. Afterwards every post lies at exactly one ordinal (rising in each
// poster's order) unless its poster removed it, the live count and the
// highest ordinal are exact, no reader saw its stored mark fall, every
// reply was delivered once, the folder checks consistent (leftovers at
// worst after a kill) and no lock is left.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/recipient_test_support.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

// Each poster removes every fifth of its own posts, taking (50 + 4) / 5 = 10 of its 50. With four
// posters that is 40 removals, leaving 160 live posts under a highest ordinal of 200.
constexpr int kPosts = 50;
// Each reader opens a fresh Board this many times, so each round starts from the mark stored at
// that opening.
constexpr int kReadRounds = 5;
// The index k into this array names the files poster0 to poster3 that each poster child writes and
// the parent reads back.
const char* const kPosters[] = {"Sam Cole", "Alma Reed", "Ivo Berg", "Tom Marsh"};
// The readers are also posters, so a reader's walk meets its own posts, other users' posts and
// posts that are being removed.
const char* const kReaders[] = {"Alma Reed", "Ivo Berg", "Tom Marsh"};

class ContainerMessageStressTest : public testsupport::RecipientTest {
protected:
    void SetUp() override {
        RecipientTest::SetUp();
        {
            // The scope ends the shared list's life before the two sessions log out below.
            CSharedContainerList shared(admin_.get());
            ASSERT_EQ(shared.Create("Notices"), 0);
        }
        // The children open their own sessions.
        sender_->Logout();
        sender_.reset();
        admin_->Logout();
        admin_.reset();
    }
    // The comma expression positions the shared list on Notices before the message list is built
    // from it. This works only because shared is declared ahead of messages and so is constructed
    // first.
    struct Board {
        explicit Board(CSession* s)
            : shared(s), messages((shared.SetPosition(shared.FindName(kMatchPosition, "Notices")), &shared)) {}
        CSharedContainerList shared;
        CContainerMessageList messages;
    };
    // Posts `n` messages of `s` one by one: "NUMBER STAMP" lines, or an
    // empty text when a send failed.
    static std::string PostSome(CSession* s, int n) {
        // One composed message is sent n times, and each Send stores a new message whose number
        // and stamp LastStored then gives.
        CMessageList m(s);
        if (m.SetAttribute(kFieldIdSubject, "post") != 0) return {};
        {
            CRecipientList r(&m, kSelComposingRecipients);
            CSharedContainerList shared(s);
            const std::int32_t at = shared.FindName(kMatchPosition, "Notices");
            // Any failure to find Notices, stay positioned on it, or add it as a recipient returns
            // an empty text, which callers count as a failed post.
            if (at == 0 || shared.SetPosition(at) != at || r.Add(&shared, kRcptTo, nullptr) != 0) return {};
        }
        std::string log;
        for (int i = 0; i < n; ++i) {
            // A send that fails midway drops the log of the earlier sends too, so the caller sees
            // the whole run as failed.
            if (m.Send() != 0) return {};
            log += std::to_string(m.LastStored().number) + " " + std::to_string(m.LastStored().stamp) + "\n";
        }
        return log;
    }
    // Every live post: (number, stamp) by ordinal, as the administrator walks.
    std::map<std::int32_t, std::pair<std::int32_t, std::uint32_t>> Posts(std::int16_t* live, std::int16_t* highest) {
        std::map<std::int32_t, std::pair<std::int32_t, std::uint32_t>> out;
        // A new session, made after the children have finished, reads the files as they left them.
        auto s = NewSession();
        EXPECT_EQ(s->Login("Eastside", "secret"), 0);
        {
            Board b(s.get());
            for (std::int32_t at = b.messages.First(); at != 0; at = b.messages.Next()) {
                const MessageEntry e = b.messages.EntryRef();
                out[at] = {e.number, e.stamp};
            }
            *live = b.messages.LiveCount();
            *highest = b.messages.Highest();
        }
        s->Logout();
        return out;
    }
    CheckVerdict Verdict(std::string* text) { return PostOfficeTest::Verdict(path_, text); }
    // These are the files checked for leftover locks: the directory database, the message store,
    // and each user file numbered 1 to 19 that exists.
    std::vector<std::string> Files() {
        std::vector<std::string> out = {File("clandata"), File(kMessageStoreName)};
        for (int n = 1; n < 20; ++n)
            if (files::FileExists(CDirectory::UserFileName(path_, n)))
                out.push_back(CDirectory::UserFileName(path_, n));
        return out;
    }
};

TEST_F(ContainerMessageStressTest, PostersReadersAndRemovalsAtOnce) {
    testsupport::ChildProcesses children(3);
    std::vector<pid_t> pids;
    for (int k = 0; k < 4; ++k) {
        // k is captured by value so each child keeps its own poster index.
        pids.push_back(children.Spawn([&, k] {
            auto s = NewSession();
            // Exit codes 10 to 14 name the step that failed; any nonzero code fails the wait check
            // in the parent.
            if (s->Login(kPosters[k], testsupport::kUserPassword) != 0) return 10;
            const std::string posted = PostSome(s.get(), kPosts);
            if (posted.empty()) return 11;
            // Every fifth own post goes again.
            std::set<std::pair<std::int32_t, std::uint32_t>> own;
            std::istringstream lines(posted);
            for (std::int32_t number = 0; lines >> number;) {
                std::uint32_t stamp = 0;
                lines >> stamp;
                own.insert({number, stamp});
            }
            std::string removed;
            {
                Board b(s.get());
                std::vector<std::int32_t> mine;
                int i = 0;
                for (std::int32_t at = b.messages.First(); at != 0; at = b.messages.Next()) {
                    const MessageEntry e = b.messages.EntryRef();
                    // The && means i counts only this poster's own posts, in walk order. With 50
                    // own posts, i values 0, 5, …, 45 pick ten ordinals.
                    if (own.count({e.number, e.stamp}) && i++ % 5 == 0) mine.push_back(at);
                }
                // Removal runs after the walk and repositions by ordinal each time. Destroy moves
                // the list to its first message, and ordinals are never given again, so the
                // collected ordinals still name the same posts.
                for (std::int32_t at : mine) {
                    if (b.messages.Match(kAttrPosition, &at, kMatchPosition) != at) return 12;
                    const MessageEntry e = b.messages.EntryRef();
                    // The poster removes only its own posts, so any refusal or failure is an error
                    // (13).
                    if (b.messages.Destroy() != 0) return 13;
                    // The entry read before Destroy is what gets logged, because the slot is
                    // zeroed afterwards.
                    removed += std::to_string(e.number) + " " + std::to_string(e.stamp) + "\n";
                }
            }
            s->Logout();
            const std::string name = path_ + "/poster" + std::to_string(k);
            return files::WriteWholeFile(name, posted) && files::WriteWholeFile(name + ".removed", removed) ? 0 : 14;
        }));
    }
    for (int k = 0; k < 3; ++k) {
        pids.push_back(children.Spawn([&, k] {
            auto s = NewSession();
            // Past a failed login (20), the exit code is the number of times the stored mark was
            // seen to fall, so anything but 0 fails.
            if (s->Login(kReaders[k], testsupport::kUserPassword) != 0) return 20;
            int falls = 0;
            for (int round = 0; round < kReadRounds; ++round) {
                Board b(s.get());
                // last starts at the stored mark taken when this round's list opened.
                std::int16_t last = b.messages.StoredMark();
                for (std::int32_t at = b.messages.First(); at != 0; at = b.messages.Next()) {
                    std::uint16_t read = 0;
                    (void)b.messages.GetAttribute(kMsgAttrFlags, &read);
                    if (read == 0) {
                        const std::uint16_t one = 1;
                        (void)b.messages.SetAttribute(kMsgAttrFlags, &one);
                    }
                    // The stored mark is read again from the file after every step, so a fall
                    // between two steps would be counted.
                    const std::int16_t mark = b.messages.StoredMark();
                    if (mark < last) ++falls;
                    last = mark;
                }
            }
            s->Logout();
            return falls;
        }));
    }
    // Every child, poster and reader alike, must exit with 0.
    for (const pid_t pid : pids) EXPECT_EQ(children.Wait(pid), 0);

    std::int16_t live = 0, highest = 0;
    const auto posts = Posts(&live, &highest);
    std::map<std::pair<std::int32_t, std::uint32_t>, std::int32_t> ordinalOf;
    // emplace fails when a (number, stamp) pair already has an ordinal, which would mean one post
    // lies at two ordinals.
    for (const auto& [ordinal, message] : posts) EXPECT_TRUE(ordinalOf.emplace(message, ordinal).second);
    int removedCount = 0;
    for (int k = 0; k < 4; ++k) {
        std::string posted, removed;
        const std::string name = path_ + "/poster" + std::to_string(k);
        ASSERT_TRUE(files::ReadWholeFile(name, &posted));
        ASSERT_TRUE(files::ReadWholeFile(name + ".removed", &removed));
        std::set<std::pair<std::int32_t, std::uint32_t>> gone;
        std::istringstream r(removed);
        for (std::int32_t number = 0; r >> number;) {
            std::uint32_t stamp = 0;
            r >> stamp;
            gone.insert({number, stamp});
        }
        removedCount += static_cast<int>(gone.size());
        EXPECT_EQ(gone.size(), static_cast<std::size_t>((kPosts + 4) / 5)) << kPosters[k];
        // Each post at one ordinal unless removed; ordinals rise in posting order.
        std::istringstream p(posted);
        // previous starts at 0 because ordinals begin at 1, and each surviving post must sit above
        // the one posted before it.
        std::int32_t previous = 0;
        for (std::int32_t number = 0; p >> number;) {
            std::uint32_t stamp = 0;
            p >> stamp;
            const auto found = ordinalOf.find({number, stamp});
            if (gone.count({number, stamp})) {
                // A post that its poster removed must not appear at any ordinal.
                EXPECT_EQ(found, ordinalOf.end()) << number;
                continue;
            }
            ASSERT_NE(found, ordinalOf.end()) << kPosters[k] << " lost " << number;
            EXPECT_GT(found->second, previous);
            previous = found->second;
        }
    }
    // Removals lower only the live count, so the highest ordinal stays at 4 × 50 = 200.
    EXPECT_EQ(highest, 4 * kPosts);
    // 200 posts minus 40 removals gives 160 live.
    EXPECT_EQ(live, 4 * kPosts - removedCount);
    // The walk must find exactly as many posts as the stored live count says.
    EXPECT_EQ(static_cast<int>(posts.size()), live);
    std::string report;
    EXPECT_EQ(Verdict(&report), CheckVerdict::Consistent) << report;
    EXPECT_EQ(testsupport::LocksOnFiles(Files()), 0);
}

TEST_F(ContainerMessageStressTest, TwoClientsReplyToOneMessageAtOnce) {
    StoredMessage sent;
    {
        auto sam = Login("Sam Cole");
        {
            CMessageList m(sam.get());
            ASSERT_EQ(m.SetAttribute(kFieldIdSubject, "Lunch"), 0);
            CRecipientList r(&m, kSelComposingRecipients);
            ASSERT_EQ(AddUser(r, "Reed, Alma"), 0);
            ASSERT_EQ(m.Send(), 0);
            // The original is kept so its use count can be checked after both replies are sent.
            sent = m.LastStored();
        }
        sam->Logout();
    }
    testsupport::ChildProcesses children(3);
    std::vector<pid_t> pids;
    // Both children log in as Alma and reply to the same inbox message at the same time.
    for (int k = 0; k < 2; ++k) {
        pids.push_back(children.Spawn([&, k] {
            auto s = NewSession();
            if (s->Login("Alma Reed", testsupport::kUserPassword) != 0) return 10;
            int status = 0;
            {
                CFolderList folders(s.get());
                CMessageList inbox(&folders);
                // Alma's inbox is positioned on its first message, the one just sent to her, and
                // the reply is built from it.
                if (inbox.First() == 0) return 11;
                CReplyMessage reply(&inbox);
                status = reply.Send();
                // The line holds "number stamp k"; the parent reads only the leading number back
                // with stoi.
                const std::string line = std::to_string(reply.LastStored().number) + " " +
                                         std::to_string(reply.LastStored().stamp) + " " + std::to_string(k);
                if (!files::WriteWholeFile(path_ + "/reply" + std::to_string(k), line)) status = 13;
            }
            s->Logout();
            return status;
        }));
    }
    for (const pid_t pid : pids) EXPECT_EQ(children.Wait(pid), 0);
    std::map<std::int32_t, int> received;
    {
        auto sam = Login("Sam Cole");
        {
            CFolderList folders(sam.get());
            CMessageList inbox(&folders);
            for (std::int32_t at = inbox.First(); at != 0; at = inbox.Next()) {
                // Every message in Sam's inbox must be one of the replies.
                EXPECT_EQ(Attr(inbox, kFieldIdSubject), "Re: Lunch");
                ++received[inbox.EntryRef().number];
            }
            CMessageRecord original(sam.get(), sent.number, sent.stamp, -1);
            EXPECT_NE(original.Seek(-1), 0);
            EXPECT_EQ(original.RefCount(), 1);  // Alma's entry only: both replies gave their share back
        }
        sam->Logout();
    }
    for (int k = 0; k < 2; ++k) {
        std::string line;
        ASSERT_TRUE(files::ReadWholeFile(path_ + "/reply" + std::to_string(k), &line));
        // Each child's reply must have arrived exactly once, and the size check below rules out
        // any third message.
        EXPECT_EQ(received[std::stoi(line)], 1) << line;
    }
    EXPECT_EQ(received.size(), 2u);
    std::string report;
    EXPECT_EQ(Verdict(&report), CheckVerdict::Consistent) << report;
    EXPECT_EQ(testsupport::LocksOnFiles(Files()), 0);
}

TEST_F(ContainerMessageStressTest, KilledPosterAndReaderLeaveTheOthersToFinish) {
    // Verdicts are masked with & 3 when printed, so the index always stays inside this array.
    const char* names[] = {"consistent", "leftovers", "damaged", "unreadable"};
    testsupport::ChildProcesses children(1);
    {
        auto s = NewSession();
        ASSERT_EQ(s->Login("Alma Reed", testsupport::kUserPassword), 0);
        // Three posts come first so that ordinal 2 exists for the killed reader to mark.
        ASSERT_FALSE(PostSome(s.get(), 3).empty());
        s->Logout();
    }
    // Killed inside the filing bracket of a post.
    pid_t pid = children.Spawn([&] {
        auto s = NewSession();
        if (s->Login("Ivo Berg", testsupport::kUserPassword) != 0) return 10;
        // The hook is set only inside the child, which kills itself at the filing step of its
        // send.
        SetSendStepHookForTesting([](SendStep step) {
            if (step == SendStep::InsideFiling) raise(SIGKILL);
        });
        // The codes 11 and 12 are reached only if the hook never fired; the parent expects a kill
        // instead.
        return PostSome(s.get(), 1).empty() ? 11 : 12;
    });
    int signal = 0;
    // Wait gives -1 for a child ended by a signal and reports the signal through its second
    // argument.
    EXPECT_EQ(children.Wait(pid, &signal), -1);
    EXPECT_EQ(signal, SIGKILL);
    std::string report;
    const CheckVerdict afterPoster = Verdict(&report);
    // The check relies on the verdict order: a consistent result or leftovers are accepted after
    // the kill.
    EXPECT_LE(afterPoster, CheckVerdict::Leftovers) << report;
    // Killed inside the update that marks a post read.
    pid = children.Spawn([&] {
        auto s = NewSession();
        if (s->Login("Tom Marsh", testsupport::kUserPassword) != 0) return 20;
        SetContainerMessageStepHookForTesting([](ContainerMessageStep step) {
            if (step == ContainerMessageStep::InsideMarking) raise(SIGKILL);
        });
        Board b(s.get());
        std::int32_t two = 2;
        if (b.messages.Match(kAttrPosition, &two, kMatchPosition) != 2) return 21;
        const std::uint16_t one = 1;
        // Adding 30 turns a finished mark (0 or -1) into 30 or 29, so a reader that was not killed
        // can never pass as a clean exit.
        return b.messages.SetAttribute(kMsgAttrFlags, &one) + 30;
    });
    EXPECT_EQ(children.Wait(pid, &signal), -1);
    EXPECT_EQ(signal, SIGKILL);
    const CheckVerdict afterReader = Verdict(&report);
    EXPECT_LE(afterReader, CheckVerdict::Leftovers) << report;
    // The survivors go on: a post takes the next ordinal, a mark rises.
    auto tom = Login("Tom Marsh");
    ASSERT_FALSE(PostSome(tom.get(), 1).empty());
    {
        Board b(tom.get());
        const std::int16_t before = b.messages.StoredMark();
        // The stored mark is 0 or 2, depending on whether the killed reader's write had taken
        // effect.
        EXPECT_TRUE(before == 0 || before == 2) << before;
        const std::int16_t highest = b.messages.Highest();
        // The killed poster may or may not have taken an ordinal, so the highest ordinal is read
        // again rather than assumed.
        std::int32_t at = highest;
        ASSERT_EQ(b.messages.Match(kAttrPosition, &at, kMatchPosition), at);
        const std::uint16_t one = 1;
        // The highest ordinal is at least 4, above any mark of 2, so the stored mark must rise and
        // the call returns 0.
        EXPECT_EQ(b.messages.SetAttribute(kMsgAttrFlags, &one), 0);
        EXPECT_EQ(b.messages.StoredMark(), highest);
        // The live count and Count must agree even after both kills.
        EXPECT_EQ(b.messages.LiveCount(), b.messages.Count());
    }
    tom->Logout();
    const CheckVerdict atEnd = Verdict(&report);
    EXPECT_LE(atEnd, CheckVerdict::Leftovers) << report;
    EXPECT_EQ(testsupport::LocksOnFiles(Files()), 0);
    // The verdicts are printed for information only; the assertions above already bound them.
    std::printf("verdicts: killed poster %s, killed reader %s, after the survivors %s\n",
                names[static_cast<int>(afterPoster) & 3], names[static_cast<int>(afterReader) & 3],
                names[static_cast<int>(atEnd) & 3]);
}

}  // namespace
}  // namespace orvo::postoffice
