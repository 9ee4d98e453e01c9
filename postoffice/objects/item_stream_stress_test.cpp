// Several processes writing and reading items through item handles at once:
// four senders send 20 messages each to Alma, every one with a 200 KB file
// item written through an item handle, while two readers read back every
// attachment delivered to Alma's Inbox, pass after pass, and once more after
// the senders ended. Every attachment names itself in its first 8 bytes and
// must read back as that file; the last passes see all 80, and the folder
// checks consistent. Nothing waits on the clock.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/content_test_support.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_stream.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/child_process_test_support.h"

namespace orvo::postoffice::item_stream_stress_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kSenders = 4;
constexpr int kMessages = 20;
constexpr int kReaders = 2;
constexpr std::size_t kAttachment = 200 * 1024;

// The attachment of sender s's message m: its name, then its own bytes.
Bytes Attachment(int s, int m) {
    const std::string name = "a" + std::to_string(s) + "_" + std::to_string(m);
    Bytes data(name.begin(), name.end());
    data.resize(8, ' ');
    const Bytes rest = orvo::testing::PatternBytes(kAttachment, static_cast<std::uint32_t>(s * 100 + m + 1));
    data.insert(data.end(), rest.begin(), rest.end());
    return data;
}

class ItemStreamStressTest : public testsupport::ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        if (IsSkipped()) return;
        // The children open their own sessions.
        session_->Logout();
        session_.reset();
    }

    // 0, or where it went wrong.
    int Send(int s) {
        auto session = NewSession();
        if (session->Login("Nora Ives", "") != 0 && session->LoginType() == kLoginNone) return 10;
        for (int m = 0; m < kMessages; ++m) {
            CMessageList message(session.get());
            {
                CItemList items(&message);
                CRefString name("attachment");
                if (items.Add(nullptr, 0, &name) != 0) return 11;
                CItemHandle* h = MeItemOpen(&items, 8, kItemModeWrite);
                if (!h) return 12;
                const Bytes data = Attachment(s, m);
                for (std::size_t at = 0; at < data.size(); at += 4096) {
                    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(4096, data.size() - at));
                    if (MeItemWrite(h, data.data() + at, n) != n) return 13;
                }
                if (MeItemClose(h) != 0) return 14;
            }
            {
                CRecipientList recipients(&message, kSelComposingRecipients);
                CDirectoryList directory(session.get());
                if (directory.Match(kDirAttrName, "Reed, Alma", kMatchExactName) == 0) return 15;
                if (recipients.Add(&directory, kRcptTo, nullptr) != 0) return 16;
            }
            if (message.Send() != 0) return 17;
        }
        session->Logout();
        return 0;
    }

    // One pass over Alma's Inbox: the names of the attachments read, or
    // false when one did not read back as its file.
    bool Pass(std::set<std::string>* names) {
        auto session = NewSession();
        if (session->Login("Alma Reed", "") != 0 && session->LoginType() == kLoginNone) return false;
        bool ok = true;
        {
            CFolderList folders(session.get());
            const std::int32_t inbox = folders.FindName(kMatchPosition, "Inbox");
            if (inbox == 0) return false;
            folders.SetPosition(inbox);
            CMessageList m(&folders);
            for (std::int32_t at = m.First(); ok && at != 0; at = m.Next()) {
                CItemList items(&m);
                items.SetPosition(1);
                CItemHandle* h = MeItemOpen(&items, 8, kItemModeRead);
                if (!h) {
                    ok = false;
                    break;
                }
                Bytes got(kAttachment + 100);
                const std::uint32_t n = MeItemRead(h, got.data(), static_cast<std::uint32_t>(got.size()));
                (void)MeItemClose(h);
                got.resize(n);
                int s = -1, k = -1;
                if (n < 8 || std::sscanf(reinterpret_cast<const char*>(got.data()), "a%d_%d", &s, &k) != 2 || s < 0 ||
                    s >= kSenders || k < 0 || k >= kMessages || got != Attachment(s, k)) {
                    ok = false;
                    break;
                }
                names->insert(std::to_string(s) + "_" + std::to_string(k));
            }
        }
        session->Logout();
        return ok;
    }
};

TEST_F(ItemStreamStressTest, SendersAndReadersAtOnce) {
    const std::string done = path_ + "/senders-done";
    testsupport::ChildProcesses children(1);
    std::vector<pid_t> senders, readers;
    for (int s = 0; s < kSenders; ++s) senders.push_back(children.Spawn([this, s] { return Send(s); }));
    for (int r = 0; r < kReaders; ++r)
        readers.push_back(children.Spawn([this, done] {
            // Passes while the senders run, then one that must see all.
            for (;;) {
                const bool last = files::FileExists(done);
                std::set<std::string> names;
                if (!Pass(&names)) return 20;
                if (last) return names.size() == kSenders * kMessages ? 0 : 21;
            }
        }));
    for (const pid_t p : senders) EXPECT_EQ(children.Wait(p), 0);
    orvo::testing::WriteAll(done, std::string("done"));
    for (const pid_t p : readers) EXPECT_EQ(children.Wait(p), 0);
    EXPECT_EQ(Verdict(), CheckVerdict::Consistent);
}

}  // namespace
}  // namespace orvo::postoffice::item_stream_stress_test
