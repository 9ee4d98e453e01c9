// Stored reference counts, retyped recipients, copies and enclosed messages:
// the message-record operations that change or share a stored record.
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_test_support.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::MessageFields;
namespace fault = files::fault;

class SharedRecordTest : public testsupport::StoreTest {
protected:
    Bytes Store() { return testing::ReadAll(storePath_); }
    std::uint32_t StampOf(std::int32_t number) {
        auto r = Stored(number);
        std::uint8_t head[32];
        EXPECT_EQ(r->Seek(-1), 32);
        std::memcpy(head, r->Bytes(), 32);
        return bytes::GetLE32(Bytes(head, head + 32), kHeadStamp);
    }

    // Another client of the store (its own handle and session) holding the
    // 512-byte block at `block` locked. At the first wait for it, the lock is
    // freed and `change` runs on that client's record of message `number`.
    struct LockHolder {
        LockHolder(SharedRecordTest& t, std::int32_t number, std::uint32_t block,
                   std::function<void(CMessageRecordParser&)> change)
            : store(&t.storeSession_, t.storePath_.c_str(), &t.db_->FileKeyRecord()) {
            session.db = t.db_.get();
            session.store = &store;
            writer = std::make_unique<CMessageRecordParser>(&session, number, 0);
            EXPECT_TRUE(store.Open(kModeReadWrite | kShareDenyNone));
            store.LockForUpdate(block, nullptr);
            SetPauseHook([this, block, change](std::uint32_t) {
                if (pauses++ > 0) return;
                store.UnlockAfterUpdate(block, nullptr);
                change(*writer);
            });
        }
        ~LockHolder() {
            SetPauseHook([](std::uint32_t) {});
            store.Close();
        }
        CMessageStoreFile store;
        testsupport::FakeStoreSession session;
        std::unique_ptr<CMessageRecordParser> writer;
        int pauses = 0;
    };
};

TEST_F(SharedRecordTest, CountsChangeUnderTheRecordLockAndReachTheDisk) {
    const std::int32_t n = Send();
    auto holder = Stored(n);
    EXPECT_EQ(holder->AdjustRefCount(2), 0);
    EXPECT_EQ(Stored(n)->RefCount(), 3);
    EXPECT_EQ(holder->AdjustRefCount(-1), 0);
    EXPECT_EQ(Stored(n)->RefCount(), 2);
    // A count that would turn negative is not written.
    EXPECT_EQ(holder->AdjustRefCount(-5), 0);
    EXPECT_EQ(Stored(n)->RefCount(), 2);
    EXPECT_EQ(Stored(999)->AdjustRefCount(1), 0);  // no offset: nothing to do

    // Files read-only outside updates: the store is writable only while the
    // record is locked.
    store_->Close();
    ASSERT_TRUE(store_->Open(kShareDenyNone));
    storeSession_.readOnlyOutsideUpdates = 1;
    EXPECT_EQ(holder->AdjustRefCount(1), 0);
    EXPECT_FALSE(store_->OpenMode() & kModeReadWrite);
    EXPECT_EQ(Stored(n)->RefCount(), 3);

    // A head that cannot be written changes nothing on the disk.
    store_->Close();
    ASSERT_TRUE(store_->Open(kModeReadWrite | kShareDenyNone));
    storeSession_.readOnlyOutsideUpdates = 0;
    const Bytes before = Store();
    fault::FailNth(fault::Op::Write, 1, files::kErrorWriteFault);
    EXPECT_EQ(holder->AdjustRefCount(1), -1);
    fault::Reset();
    EXPECT_EQ(Store(), before);
    EXPECT_EQ(Stored(n)->RefCount(), 3);
}

TEST_F(SharedRecordTest, AFailedReReadWritesNoHeadOverAnotherMessage) {
    // The record was freed by another client: its count on disk is 0.
    const std::int32_t n = Send();
    auto stale = Stored(n);
    ASSERT_EQ(stale->RefCount(), 1);
    ASSERT_EQ(Stored(n)->AdjustRefCount(-1), 0);
    const Bytes freed = Store();
    db_->InvalidateCache();
    const Bytes directory = Raw();
    EXPECT_EQ(stale->AdjustRefCount(1), -1);
    EXPECT_EQ(Store(), freed);
    EXPECT_EQ(Raw(), directory);

    // Its space went to another message meanwhile.
    const std::int32_t m = Send();
    const std::uint32_t stamp = StampOf(m);
    auto old = Stored(m, stamp);
    ASSERT_EQ(old->RefCount(), 1);
    ASSERT_EQ(Stored(m)->AdjustRefCount(-1), 0);
    const std::int32_t k = Send();
    ASSERT_EQ(MessageOffset(*db_, k), old->Offset());
    const Bytes other = Store();
    EXPECT_EQ(old->AdjustRefCount(1), -1);
    EXPECT_EQ(Store(), other);
    EXPECT_EQ(Stored(k)->RefCount(), 1);
}

TEST_F(SharedRecordTest, ARecordWhoseSpaceIsTakenMeanwhileIsNotReadAsAMixOfTwo) {
    MessageFields first;
    first.trailing = {{0x2, "Lia Ortega"}, {0x8, "Bob"}};
    MessageFields second;
    second.trailing = {{0x2, "Lia Ortega"}, {0x8, "Cyd"}};
    // Its head was read, then the record went and another took its space.
    const std::int32_t n = Send(first);
    auto reader = Stored(n);
    ASSERT_EQ(reader->RefCount(), 1);
    ASSERT_EQ(Stored(n)->AdjustRefCount(-1), 0);
    const std::int32_t m = Send(second);
    ASSERT_EQ(MessageOffset(*db_, m), reader->Offset());
    EXPECT_EQ(reader->Length(), 0);
    EXPECT_EQ(reader->ReadField(0x8, nullptr), 0);

    // The same while the trailing part waits behind an originator.
    MessageFields waits = first;
    waits.first.push_back({0x0800001F, "Origin"});
    const std::int32_t w = Send(waits);
    auto late = Stored(w);
    ASSERT_NE(late->Length(), 0);
    ASSERT_LT(late->LoadedLength(), late->Length());
    ASSERT_EQ(Stored(w)->AdjustRefCount(-1), 0);
    waits.trailing = second.trailing;
    const std::int32_t v = Send(waits);
    ASSERT_EQ(MessageOffset(*db_, v), late->Offset());
    EXPECT_EQ(late->ReadField(0x8, nullptr), 0);
    EXPECT_EQ(late->Length(), 0);
    // A fresh reader sees the new message whole.
    auto fresh = Stored(v);
    std::uint16_t at = fresh->ReadField(0x8, nullptr);
    ASSERT_NE(at, 0);
    char text[kAttributeBufferSize];
    ASSERT_NE(fresh->GetAttribute(0x10000003, text, at), nullptr);
    EXPECT_STREQ(text, "Cyd");
}

TEST_F(SharedRecordTest, AHeadCheckThatMeetsACountRewriteWaitsForItsLock) {
    // The reader's head and fields were read; then another client locked the
    // record to rewrite its count. The check of the head that ends loading
    // the trailing part meets the lock: it waits for it, then sees the new
    // count, and the subject reads.
    const std::int32_t n = Send();
    auto reader = Stored(n);
    ASSERT_EQ(reader->RefCount(), 1);
    LockHolder other(*this, n, static_cast<std::uint32_t>(reader->Offset()),
                     [](CMessageRecordParser& writer) { EXPECT_EQ(writer.AdjustRefCount(1), 0); });
    char subject[kAttributeBufferSize] = {};
    ASSERT_NE(reader->GetAttribute(0x10000020, subject, 0), nullptr);
    EXPECT_STREQ(subject, "Quarterly figures");
    EXPECT_EQ(other.pauses, 1);
    EXPECT_EQ(reader->RefCount(), 2);
    EXPECT_EQ(Stored(n)->RefCount(), 2);
}

TEST_F(SharedRecordTest, ATrailingPartReadThatMeetsARetypeWaitsForItsBlockLock) {
    // Another client holds one block of the trailing part locked, as it does
    // to retype a recipient there. The reader loads the trailing part (with
    // the head, or later behind an originator): it waits for that lock, then
    // reads the whole record with the retyped recipient. Without contents the
    // trailing part starts in the block where a long first part ends.
    struct Case {
        const char* name;
        int originators;  // first-part fields
        std::size_t contents;
        bool lastBlock;  // the block of the trailing part's last byte, else of its first
    } const cases[] = {
        {"one block", 0, 1000, false},
        {"first of two blocks", 0, 1460, false},
        {"second of two blocks", 0, 1460, true},
        {"behind an originator", 1, 1460, true},
        {"after a long first part", 4, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageFields m;
        for (int i = 0; i < c.originators; ++i) m.first.push_back({0x0800001F, std::string(126, 'o')});
        m.contents.assign(c.contents, 7);
        const std::int32_t n = Send(m);
        auto probe = Stored(n);
        const std::uint16_t length = probe->Length();
        const std::uint16_t bob = probe->ReadField(0x8, nullptr);
        ASSERT_NE(bob, 0);
        const Bytes whole(probe->Bytes(), probe->Bytes() + length);
        const std::uint32_t start = probe->HeadLength() + static_cast<std::uint32_t>(c.contents);
        const std::uint32_t last = start + length - probe->HeadLength() - 1;
        const auto block = static_cast<std::uint32_t>(probe->Offset()) + (c.lastBlock ? last : start) / 512 * 512;
        auto reader = Stored(n);
        std::uint16_t at = 0;
        {
            LockHolder other(*this, n, block, [bob](CMessageRecordParser& writer) {
                EXPECT_EQ(writer.RetypeRecipient(bob, 0x8, 0x10), 0);
            });
            EXPECT_EQ(reader->Length(), length);
            at = reader->ReadField(0x10, nullptr);
            EXPECT_EQ(other.pauses, 1);
        }
        EXPECT_EQ(at, bob);
        if (at != bob) continue;
        ASSERT_EQ(reader->LoadedLength(), length);
        Bytes expected = whole;
        expected[bob] = 4;
        EXPECT_EQ(Bytes(reader->Bytes() + 32, reader->Bytes() + length), Bytes(expected.begin() + 32, expected.end()));
        char name[kAttributeBufferSize] = {};
        ASSERT_NE(reader->GetAttribute(0x10000003, name, at), nullptr);
        EXPECT_STREQ(name, "Bob Stone");
    }
}

TEST_F(SharedRecordTest, SubjectsReadWhileAnotherProcessRewritesTheCount) {
    // A client process raises and lowers the count of a message in a loop
    // while this one reads its subject again and again, each time with a
    // new record object: every read gives the subject.
    const std::int32_t n = Send();
    const std::string started = dir_ / "started", stop = dir_ / "stop";
    testsupport::ChildProcesses children(5);
    const pid_t pid = children.Spawn([&] {
        CBlockCache cache;
        auto db = NewDb(path_, 0, &cache);
        if (!db->Open(kModeReadWrite | kShareDenyNone)) return 10;
        CMessageStoreFile store(&storeSession_, storePath_.c_str(), &db->FileKeyRecord());
        if (!store.Open(kModeReadWrite | kShareDenyNone)) return 11;
        testsupport::FakeStoreSession s;
        s.db = db.get();
        s.store = &store;
        CMessageRecordParser writer(&s, n, 0);
        int status = 0;
        for (int i = 0; status == 0 && !files::Exists(stop); ++i) {
            if (writer.AdjustRefCount(1) != 0 || writer.AdjustRefCount(-1) != 0) status = 12;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (i == 0 && !files::WriteWholeFile(started, "")) status = 13;
        }
        store.Close();
        (void)db->Close();
        return status;
    });
    ASSERT_TRUE(children.AwaitWhileRunning(pid, [&] { return files::Exists(started); }));
    // A reader waits for the lock as the engine does, 200 tries: a flush of
    // the other's head may take a while on a busy disk.
    SetPauseHook([](std::uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    int unreadable = 0;
    EXPECT_EQ(RaisedBy([&] {
                  for (int i = 0; i < 3000; ++i) {
                      auto reader = Stored(n);
                      char subject[kAttributeBufferSize] = {};
                      if (!reader->GetAttribute(0x10000020, subject, 0) || std::string(subject) != "Quarterly figures")
                          ++unreadable;
                  }
              }),
              0);
    SetPauseHook([](std::uint32_t) {});
    ASSERT_TRUE(files::WriteWholeFile(stop, ""));
    EXPECT_EQ(children.Wait(pid), 0);
    EXPECT_EQ(unreadable, 0);
    EXPECT_EQ(Stored(n)->RefCount(), 1);
}

TEST_F(SharedRecordTest, RetypingChangesOneStoredByteUnderItsBlockLock) {
    MessageFields m;
    m.trailing = {{0x2, "Lia Ortega"}};
    for (int i = 0; i < 40; ++i) m.trailing.push_back({i % 2 ? 0x20000u : 0x8u, "Recipient " + std::to_string(i)});
    m.trailing.push_back({0x800, "Last"});
    m.contents.assign(300, 1);
    const std::int32_t n = Send(m);
    auto r = Stored(n);
    ASSERT_GT(r->Length() - r->HeadLength(), 512);  // the trailing part has two pieces
    std::vector<std::uint16_t> at;
    for (std::uint16_t pos = 0, p; (p = r->ReadField(0x8 | 0x20000 | 0x800, &pos)) != 0;) at.push_back(p);
    ASSERT_EQ(at.size(), 41u);

    struct Case {
        std::uint16_t position;
        std::uint32_t from, to;
        int result;
        int code;  // as a fresh reader then sees it
    } const cases[] = {
        {at[0], 0x8, 0x10, 0, 4},          {at[0], 0x8, 0x10, -1, 4},  // the stored byte no longer holds the old code
        {at[39], 0x20000, 0x40000, 0, 18}, {at[40], 0x800, 0x1000, 0, 12}, {at[2], 0x10, 0x08, -13, 3},
        {at[2], 0x8, 0x40000, -13, 3},     {at[1], 0x8, 0x10, -1, 17},  // holds another code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        store_->Seek(777, 0);
        EXPECT_EQ(r->RetypeRecipient(c.position, c.from, c.to), c.result);
        EXPECT_EQ(store_->Tell(), 777);  // the store's position is kept
        auto fresh = Stored(n);
        ASSERT_NE(fresh->Length(), 0);
        EXPECT_EQ(fresh->Bytes()[c.position], c.code);
    }
    EXPECT_EQ(r->Bytes()[at[0]], 4);                   // the record in memory follows
    EXPECT_EQ(r->RetypeRecipient(40, 0x8, 0x10), -1);  // before the sender

    auto fresh = Stored(0);
    ASSERT_EQ(fresh->WriteField(0x8, "New"), 1);
    EXPECT_EQ(fresh->RetypeRecipient(32, 0x8, 0x10), -13);
    // A locked block waits for its holder, then gives up the session.
    {
        files::File other =
            files::File::Open(storePath_, files::kReadWrite, files::kShareAll, files::Disposition::OpenExisting);
        ASSERT_TRUE(other.Lock(static_cast<std::uint64_t>(r->Offset()), 4096));
        EXPECT_EQ(RaisedBy([&] { static_cast<void>(r->RetypeRecipient(at[3], 0x20000, 0x40000)); }), -20);
    }
}

TEST_F(SharedRecordTest, CopiesAndEnclosedMessagesShareTheStoredRecord) {
    const std::int32_t n = Send();
    auto* parent = new CMessageRecordParser(&storeSession_, n, 0);
    ASSERT_NE(parent->Length(), 0);
    CMessageRecordParser copy(*parent);
    EXPECT_EQ(copy.Number(), 0);
    EXPECT_EQ(copy.Offset(), parent->Offset());
    EXPECT_EQ(copy.Store(), store_.get());
    ASSERT_EQ(copy.Length(), parent->Length());
    EXPECT_EQ(0, std::memcmp(copy.Bytes(), parent->Bytes(), copy.Length()));
    EXPECT_EQ(copy.AdjustRefCount(1), 0);  // a new record: no offset by number
    EXPECT_EQ(Stored(n)->RefCount(), 1);

    auto* child = new CMessageRecordParser(&storeSession_, 0, 0);
    EXPECT_EQ(child->SetEnclosed(parent), 0);
    EXPECT_EQ(parent->HolderCount(), 2);
    EXPECT_EQ(Stored(n)->RefCount(), 2);
    delete child;  // gives the reference and the hold back
    EXPECT_EQ(parent->HolderCount(), 1);
    EXPECT_EQ(Stored(n)->RefCount(), 1);
    parent->AddHolder();
    parent->Release();
    EXPECT_EQ(parent->HolderCount(), 1);
    parent->Release();  // the last holder deletes it

    // A record of a message file: the copy opens its own store.
    const std::string name = dir_ / "msg00001";
    {
        CDiskFile blank(&storeSession_, name.c_str());
        ASSERT_TRUE(blank.Create());
        ASSERT_EQ(blank.Close(), 1);
    }
    CMessageStoreFile file(&storeSession_, name.c_str(), nullptr);
    ASSERT_TRUE(file.Open(kModeReadWrite | kShareDenyNone));
    Bytes trailing;
    testsupport::PutField(trailing, 1, "Lia Ortega");
    const auto total = static_cast<std::uint32_t>(32 + trailing.size());
    testsupport::WriteRawRecord(file, 0, testsupport::MakeHead('M', 1, 5, 32, 32, total), {}, {}, trailing);
    CMessageRecordParser inFile(&storeSession_, 1, 0);
    inFile.SwapStore(&file);
    EXPECT_FALSE(inFile.IsPostOfficeStore());
    ASSERT_EQ(inFile.Length(), total);
    EXPECT_EQ(inFile.AdjustRefCount(1), 1);  // not the post office's store
    file.Seek(100, 0);
    {
        CMessageRecordParser own(inFile);
        ASSERT_NE(own.Store(), &file);
        EXPECT_EQ(std::string(own.Store()->Name()), name);
        EXPECT_EQ(own.Store()->Tell(), 100);
        EXPECT_FALSE(own.Store()->OpenMode() & kModeReadWrite);
        EXPECT_EQ(own.Length(), total);
    }
    file.Close();
}

TEST_F(SharedRecordTest, WritersThatFallShortSayso) {
    auto r = std::unique_ptr<CMessageRecordParser>(testsupport::BuildRecord(&storeSession_, MessageFields{}));
    // The store's write buffer cannot be had.
    alloc_fault::FailNth(1);
    EXPECT_EQ(r->WriteFirstPart(), 0);
    alloc_fault::Reset();
    EXPECT_EQ(r->WriteFirstPart(), 1);
    fault::FailNth(fault::Op::Write, 1, files::kErrorWriteFault);
    EXPECT_EQ(r->WriteTrailingPart(true), -1);
    fault::Reset();
    EXPECT_EQ(store_->Buffered(), 0u);
}

}  // namespace
}  // namespace orvo::postoffice
