// The content-list tests' fixture: a post office with a logged-in user
// (Nora Ives), the spool files' temporary folder beside the post office's
// folder in the test's own (spool files have the longest names the tests
// give the engine), a handle of the test's own on "mlandata" to store messages
// through, and the storing pass as the message code will run it: the
// record's fields as its first part, then each part's content copied from
// its spool file by CopyContentTo and each enclosure held in memory
// written as a kind 'F' record, the entries' offsets relative to the
// record.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/compose_record.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice::testsupport {

struct StoredMessage {
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    std::int32_t offset = 0;
};

// The task procedure's reports, by task code: steps and ends.
struct TaskLog {
    std::vector<CTaskProgress> reports;
    static TaskLog*& Current() {
        static TaskLog* log = nullptr;
        return log;
    }
    static std::int16_t Proc(CTaskProgress* p) {
        if (Current()) Current()->reports.push_back(*p);
        return 0;
    }
    int Steps(std::uint16_t code) const {
        int n = 0;
        for (const CTaskProgress& p : reports) n += p.taskCode == code && p.state == kTaskStepped;
        return n;
    }
};

class ContentTest : public PostOfficeTest {
protected:
    static constexpr std::size_t kSpoolNameLength = 12;  // "1A2B3C4D.S01"

    // The item's parts as (number, type, value, size).
    struct Part {
        std::int16_t number;
        std::uint16_t type, value;
        std::uint32_t size;
        bool operator==(const Part&) const = default;
    };
    static std::vector<Part> Parts(CObjectList& message, std::int32_t item) {
        CItemList items(&message);
        items.SetPosition(item);
        CItemStore store(&items);
        std::vector<Part> out;
        for (std::int32_t p = 1; p <= store.Count(); ++p) {
            store.SetPosition(p);
            const std::span<const std::uint8_t> e(store.CurrentEntry(), kPartEntryDataSize);
            out.push_back({static_cast<std::int16_t>(bytes::GetLE16(e, kPartNumber)), bytes::GetLE16(e, kPartItemType),
                           bytes::GetLE16(e, kPartValue), bytes::GetLE32(e, kPartSize)});
        }
        return out;
    }

    void SetUp() override {
        if (const char* t = std::getenv("TMPDIR")) savedTmp_ = t;
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;
        tmp_ = std::filesystem::path(path_).parent_path().string() + "/t";
        if (const std::string why = TooDeepFor(tmp_ + "/orvo-" + std::to_string(geteuid()), kSpoolNameLength);
            !why.empty())
            GTEST_SKIP() << why;
        std::filesystem::create_directory(tmp_);
        setenv("TMPDIR", tmp_.c_str(), 1);
        Create();
        Seed("Reed", "Alma");
        Seed("Ives", "Nora");
        Policy(-1);
        session_ = NewSession();
        (void)session_->Login("Nora Ives", "");
        ASSERT_EQ(session_->LoginType(), kLoginUser);
        writeStore_ = std::make_unique<CMessageStoreFile>(&writer_, File(kMessageStoreName).c_str(),
                                                          &session_->DirectoryDb()->FileKeyRecord());
        ASSERT_TRUE(writeStore_->Open(kModeReadWrite | kShareDenyNone));
        writer_.db = session_->DirectoryDatabase();
        writer_.store = writeStore_.get();
    }
    void TearDown() override {
        TaskLog::Current() = nullptr;
        if (writeStore_) (void)writeStore_->Close();
        writeStore_.reset();
        session_.reset();
        if (savedTmp_.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", savedTmp_.c_str(), 1);
        PostOfficeTest::TearDown();
    }

    // The spool folder's files (names only).
    std::vector<std::string> SpoolFiles() const {
        std::vector<std::string> out;
        const std::string folder = tmp_ + "/orvo-" + std::to_string(geteuid());
        if (!std::filesystem::exists(folder)) return out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string SpoolFolder() const { return tmp_ + "/orvo-" + std::to_string(geteuid()) + "/"; }

    // A new item named `name` with part 0 holding `content`, written
    // scrambled in the pieces given (0: one call), on the message.
    static void AddFileItem(CObjectList& message, const std::string& name, const std::vector<std::uint8_t>& content,
                            std::uint16_t type = 3, std::vector<std::uint16_t> pieces = {}) {
        CItemList items(&message);
        CRefString n(name.c_str());
        ASSERT_EQ(items.Add(nullptr, 0, &n), 0);
        CItemStore store(&items);
        ASSERT_EQ(store.Add(nullptr, 0, nullptr), 0);
        std::uint8_t* e = store.CurrentEntry();
        ASSERT_NE(e, nullptr);
        bytes::PutLE16(std::span<std::uint8_t>(e, kPartEntryDataSize), kPartItemType, type);
        bytes::PutLE16(std::span<std::uint8_t>(e, kPartEntryDataSize), kPartValue, 1);
        std::size_t at = 0;
        for (std::size_t i = 0; at < content.size(); ++i) {
            std::size_t n = i < pieces.size() ? pieces[i] : std::min<std::size_t>(content.size() - at, 4096);
            n = std::min(n, content.size() - at);
            ASSERT_EQ(store.WriteScrambled(static_cast<std::uint16_t>(n), content.data() + at), n);
            at += n;
        }
    }

    // The message's part `position` (all parts) read back in the pieces
    // given (then 512-byte ones), unscrambled.
    static std::vector<std::uint8_t> ReadPart(CObjectList& message, std::int32_t position,
                                              std::vector<std::uint16_t> pieces = {}, bool scrambled = true) {
        CItemStore store(&message);
        store.SetPosition(position);
        std::vector<std::uint8_t> out;
        if (!store.OpenEntry()) return out;
        for (std::size_t i = 0;; ++i) {
            std::uint8_t buf[4096];
            const std::uint16_t want = i < pieces.size() ? pieces[i] : 512;
            const std::uint16_t got = store.ReadContent(want, buf, scrambled);
            out.insert(out.end(), buf, buf + got);
            if (got == 0) break;
        }
        return out;
    }

    // Stores the message being composed as the storing pass will.
    StoredMessage StoreComposed(CComposeRecord& m) {
        CMessageRecordParser* r = m.HeldRecord();
        const std::uint16_t l1 = r->Length();
        std::vector<std::uint32_t> finals;
        std::uint32_t end = l1;
        std::vector<std::uint16_t> fields;
        {
            CContentList walk(&m, kSelStoragePass);
            for (std::int32_t p = walk.First(); p != 0; p = walk.Next()) {
                const std::uint16_t f = walk.CurrentField();
                fields.push_back(f);
                finals.push_back(end);
                end += bytes::GetLE32(std::span<const std::uint8_t>(r->WritableField(f) + 2, kPartEntryDataSize),
                                      kPartSize);
            }
        }
        r->SetHeadLength(l1);
        r->SetTrailingOffset(end);
        r->SetTotal(end);
        StoredMessage s;
        int atEnd = 0;
        s.offset = AllocMessageSpace(*writer_.db, &s.number, &s.stamp, &atEnd, end);
        EXPECT_GE(s.offset, 0);
        r->SetStamp(s.stamp);
        r->SetRefCount(1);
        auto offsetOf = [&](std::size_t i) {
            return std::span<std::uint8_t>(r->WritableField(fields[i]) + 2, kPartEntryDataSize);
        };
        std::vector<std::uint32_t> before;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            before.push_back(bytes::GetLE32(offsetOf(i), kPartOffset));
            bytes::PutLE32(offsetOf(i), kPartOffset, finals[i]);
        }
        CMessageStoreFile* saved = r->SwapStore(writeStore_.get());
        writeStore_->Seek(s.offset, 0);
        EXPECT_EQ(r->WriteFirstPart(), 1);
        r->SwapStore(saved);
        std::size_t i = 0;
        {
            CItemStore parts(&m);
            for (std::int32_t p = 1; p <= parts.Count(); ++p, ++i) {
                bytes::PutLE32(offsetOf(i), kPartOffset, before[i]);
                parts.SetPosition(p);
                const std::uint32_t size = bytes::GetLE32(offsetOf(i), kPartSize);
                EXPECT_EQ(parts.CopyContentTo(writeStore_.get(), false), size);
                bytes::PutLE32(offsetOf(i), kPartOffset, finals[i]);
            }
        }
        {
            CEnclosureList enclosures(&m);
            for (std::int32_t p = 1; p <= enclosures.Count(); ++p, ++i) {
                bytes::PutLE32(offsetOf(i), kPartOffset, before[i]);
                enclosures.SetPosition(p);
                const std::uint32_t size = bytes::GetLE32(offsetOf(i), kPartSize);
                EXPECT_EQ(enclosures.CopyContentTo(writeStore_.get(), false), size);
                bytes::PutLE32(offsetOf(i), kPartOffset, finals[i]);
            }
        }
        EXPECT_EQ(writeStore_->FlushPadded() % 512, 0);
        writeStore_->Flush();
        // The composed record is as it was (offsets of its spool files).
        for (std::size_t k = 0; k < fields.size(); ++k) bytes::PutLE32(offsetOf(k), kPartOffset, before[k]);
        session_->MessageStore()->Flush();
        return s;
    }

    // An enclosure entry on the message being composed that names a stored
    // message by its absolute address.
    std::int16_t EncloseStored(CComposeRecord& m, const StoredMessage& s, CComposeRecord& held) {
        CEnclosureList list(&m);
        if (list.Add(nullptr, 0, nullptr) != 0) return -1;
        const std::span<std::uint8_t> e(list.CurrentEntry(), kPartEntryDataSize);
        bytes::PutLE32(e, kPartOffset, static_cast<std::uint32_t>(s.offset));
        bytes::PutLE32(e, kPartSize, held.HeldRecord()->Total());
        return 0;
    }
    // The stored use count of a message.
    std::int16_t Uses(const StoredMessage& m) {
        session_->MessageStore()->Flush();
        CMessageRecord r(session_.get(), m.number, m.stamp, -1);
        return r.RefCount();
    }
    // An entry for the message at the head of the user's Inbox.
    MessageRef FileIntoInbox(const StoredMessage& m) {
        CDbFile* user = session_->UserDb();
        user->BeginUpdate();
        const std::uint32_t inbox = user->ReadLink(kHdrFirstFolder);
        const std::uint32_t root = inbox + kContainerMessageRoot;
        const std::uint32_t entry = user->AllocRecord(0, kMessageEntrySize);
        const std::uint32_t first = user->ReadLink(root);
        user->WriteLink(entry + kMsgEntryNext, first);
        user->WriteLink(entry + kMsgEntryNumber, static_cast<std::uint32_t>(m.number));
        user->WriteWord(entry + kMsgEntryFlags, 0);
        user->WriteLink(entry + kMsgEntryStamp, m.stamp);
        user->WriteLink(entry + kMsgEntryPrev, root);
        if (first) user->WriteLink(first + kMsgEntryPrev, entry);
        user->WriteLink(root, entry);
        user->WriteWord(inbox + kContainerMessageCount,
                        static_cast<std::uint16_t>(user->ReadWord(inbox + kContainerMessageCount) + 1));
        user->EndUpdate();
        return MessageRef{static_cast<std::int32_t>(entry), static_cast<std::int32_t>(inbox), kKindMessages};
    }

    CheckVerdict Verdict() {
        const auto checks = CheckPostOfficeFolder(path_);
        for (const FileCheck& c : checks)
            if (c.report.verdict != CheckVerdict::Consistent)
                ADD_FAILURE() << c.name << "\n" << FormatCheckReport(c.report);
        return WorstVerdict(checks);
    }

    std::string tmp_, savedTmp_;
    std::unique_ptr<CSession> session_;
    FakeStoreSession writer_;
    std::unique_ptr<CMessageStoreFile> writeStore_;
};

}  // namespace orvo::postoffice::testsupport
