// Shared pieces of the message-store tests: a session stand-in with its
// directory database, message store and login, a post office made the way
// creation makes one (bookkeeping roots of the store, an empty "mlandata"),
// and the message writer's steps (space, first part, contents, trailing
// part, count) that the message code will take, written here.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/protection_constants.h"
#include "postoffice/storage/store_session.h"

namespace orvo::postoffice::testsupport {

// The test's own untransposition of `n` stored bytes from `from` (whole
// 512-byte units; the column order is the layout's), independent of the
// store's reader.
inline std::vector<std::uint8_t> Untransposed(const std::vector<std::uint8_t>& stored, std::size_t from,
                                              std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t piece = 0; piece < n; piece += 512) {
        const std::size_t len = std::min<std::size_t>(512, n - piece);
        std::size_t k = 0;
        for (std::uint8_t column : protection::kColumnOrder)
            for (std::size_t at = column; at < len; at += 17) out[piece + at] = stored[from + piece + k++];
    }
    return out;
}

class FakeStoreSession : public CStoreSession {
public:
    [[noreturn]] void RaiseError(std::int16_t status) override {
        raised.push_back(status);
        ReportFatalError(status);
    }
    CDbFile* DirectoryDatabase() override { return db; }
    CMessageStoreFile* MessageStore() override { return store; }
    const std::uint16_t* ReadOnlyOutsideUpdates() const override { return &readOnlyOutsideUpdates; }
    const std::string& UserName() const override { return user; }
    std::uint16_t EntryFlags() const override { return flags; }
    // No user file or shared container lies beside this store: no entry
    // names any message.
    std::optional<std::map<std::uint32_t, std::uint32_t>> CountEntriesNaming(
        const std::map<std::uint32_t, std::uint32_t>& wanted) override {
        std::map<std::uint32_t, std::uint32_t> none;
        for (const auto& [number, stamp] : wanted) none[number] = 0;
        return none;
    }

    CDbFile* db = nullptr;
    CMessageStoreFile* store = nullptr;
    std::uint16_t readOnlyOutsideUpdates = 0;
    std::string user = "Lia Ortega";
    std::uint16_t flags = 0;
    std::vector<std::int16_t> raised;
};

// Starts the store's bookkeeping in a new directory database (inside an
// update): message bitmap and index, and the free-extent index with its
// 8-byte entries.
inline void StartStoreIndexes(CDbFile& db) {
    db.IndexEntry2(kHdrMessageBitmap, 4, 1);
    db.IndexEntry2(kHdrMessageIndex, 4, 1);
    db.IndexEntry2(kHdrFreeExtentIndex, 8, 1);
}

// What a test message holds: first-part and trailing-part fields as
// (selector, text) pairs, and item contents between the parts.
struct Field {
    std::uint32_t selector;
    std::string text;
};
struct MessageFields {
    std::vector<Field> first = {{0x10000020, "Quarterly figures"}};
    std::vector<Field> trailing = {{0x2, "Lia Ortega"}, {0x8, "Bob Stone"}, {0x8000, "North"}};
    std::vector<std::uint8_t> contents;
};

// A new record holding the fields, its head describing them (first-part
// end, trailing offset, total).
inline CMessageRecordParser* BuildRecord(CStoreSession* session, const MessageFields& m) {
    auto* r = new CMessageRecordParser(session, 0, 0);
    for (const Field& f : m.first) EXPECT_EQ(r->WriteField(f.selector, f.text.c_str()), 1);
    const std::uint16_t firstEnd = r->Length();
    for (const Field& f : m.trailing) EXPECT_EQ(r->WriteField(f.selector, f.text.c_str()), 1);
    r->SetHeadLength(firstEnd);
    const auto trailingAt = static_cast<std::uint32_t>(firstEnd + m.contents.size());
    r->SetTrailingOffset(trailingAt);
    r->SetTotal(trailingAt + r->Length() - firstEnd);
    return r;
}

// Stores a built record: space, stamp, count 1, both parts and the contents
// written and flushed. Gives the message number (0 when there was no space).
inline std::int32_t StoreRecord(CStoreSession* session, CMessageRecordParser& r,
                                const std::vector<std::uint8_t>& contents = {}) {
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    int atEnd = 0;
    const std::int32_t offset = AllocMessageSpace(*session->DirectoryDatabase(), &number, &stamp, &atEnd, r.Total());
    if (offset < 0) return 0;
    r.SetStamp(stamp);
    r.SetRefCount(1);
    CMessageStoreFile* store = session->MessageStore();
    store->Seek(offset, 0);
    EXPECT_EQ(r.WriteFirstPart(), 1);
    std::vector<std::uint8_t> bytes = contents;
    if (!bytes.empty()) {
        EXPECT_EQ(store->Write(static_cast<std::uint16_t>(bytes.size()), bytes.data()), bytes.size());
    }
    EXPECT_EQ(r.WriteTrailingPart(true), 0);
    store->Flush();
    return number;
}

// Writes a record's units as the engine stores them (head, first part,
// contents, trailing part; each unit transposed from its own start), padded
// to whole blocks, from bytes the test made itself (damaged ones included).
inline void WriteRawRecord(CMessageStoreFile& store, std::int32_t offset, std::vector<std::uint8_t> head,
                           std::vector<std::uint8_t> first, std::vector<std::uint8_t> contents,
                           std::vector<std::uint8_t> trailing) {
    head.resize(kRecordHeadSize);
    store.Seek(offset, 0);
    EXPECT_EQ(store.TransposeBlock(kRecordHeadSize, head.data()), kRecordHeadSize);
    const auto n1 = static_cast<std::uint32_t>(first.size()), n2 = static_cast<std::uint32_t>(trailing.size());
    if (n1) {
        EXPECT_EQ(store.TransposeBlock(n1, first.data()), n1);
    }
    if (!contents.empty()) {
        EXPECT_EQ(store.Write(static_cast<std::uint16_t>(contents.size()), contents.data()), contents.size());
    }
    if (n2) {
        EXPECT_EQ(store.TransposeBlock(n2, trailing.data()), n2);
    }
    EXPECT_EQ(store.FlushPadded() % 512, 0);
    store.Flush();
}

// A head: kind, count, stamp, first-part end, trailing offset and total.
inline std::vector<std::uint8_t> MakeHead(std::uint16_t kind, std::int16_t count, std::uint32_t stamp,
                                          std::uint16_t firstEnd, std::uint32_t trailingAt, std::uint32_t total) {
    std::vector<std::uint8_t> h(kRecordHeadSize);
    bytes::PutLE32(h, kHeadTotal, total);
    bytes::PutLE32(h, kHeadTrailingOffset, trailingAt);
    bytes::PutLE16(h, kHeadFirstPartEnd, firstEnd);
    bytes::PutLE16(h, kHeadKind, kind);
    bytes::PutLE16(h, kHeadRefCount, static_cast<std::uint16_t>(count));
    bytes::PutLE32(h, kHeadStamp, stamp);
    return h;
}

// Field bytes: code, length, data.
inline void PutField(std::vector<std::uint8_t>& out, std::uint8_t code, const std::string& text, bool zero = true) {
    out.push_back(code);
    out.push_back(static_cast<std::uint8_t>(text.size() + (zero ? 1 : 0)));
    out.insert(out.end(), text.begin(), text.end());
    if (zero) out.push_back(0);
}

class StoreTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        storePath_ = dir_ / kMessageStoreName;
        db_ = MakeDb(path_);
        db_->BeginUpdate();
        StartStoreIndexes(*db_);
        db_->EndUpdate();
        CDiskFile blank(&session_, storePath_.c_str());
        ASSERT_TRUE(blank.Create());
        ASSERT_EQ(blank.Close(), 1);
        store_ = std::make_unique<CMessageStoreFile>(&storeSession_, storePath_.c_str(), &db_->FileKeyRecord());
        ASSERT_TRUE(store_->Open(kModeReadWrite | kShareDenyNone));
        storeSession_.db = db_.get();
        storeSession_.store = store_.get();
    }
    void TearDown() override {
        SetMessageStepHookForTesting(nullptr);
        if (store_) {
            // Every writer flushed before it let go.
            EXPECT_EQ(store_->Buffered(), 0u);
            store_->Close();
            EXPECT_EQ(store_->DiscardedBytes(), 0u);
        }
        if (db_) (void)db_->Close();
        DbTest::TearDown();
    }
    std::unique_ptr<CMessageRecordParser> Stored(std::int32_t number, std::uint32_t stamp = 0) {
        return std::make_unique<CMessageRecordParser>(&storeSession_, number, stamp);
    }
    std::int32_t Send(const MessageFields& m = {}) {
        std::unique_ptr<CMessageRecordParser> r(BuildRecord(&storeSession_, m));
        return StoreRecord(&storeSession_, *r, m.contents);
    }
    std::uint32_t Header(std::uint32_t offset) {
        db_->InvalidateCache();
        return db_->ReadLink(offset);
    }

    FakeStoreSession storeSession_;
    std::unique_ptr<CNamedDbFile> db_;
    std::unique_ptr<CMessageStoreFile> store_;
    std::string storePath_;
};

}  // namespace orvo::postoffice::testsupport
