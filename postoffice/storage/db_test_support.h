// Shared pieces of the database-file tests: a report writer that keeps its
// lines, and a fixture that makes small database files (header written
// through an update bracket) on a session stand-in with its block cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/bytes/bytes.h"
#include "platform/testing/testing.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/ref_string.h"
#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice::testsupport {

class RecordingWriter : public CReportWriter {
public:
    void WriteLine(const void*, const std::string& line) override { lines.push_back(line); }
    void Discard(const void*, const std::string& line) override { discarded.push_back(line); }
    std::vector<std::string> lines, discarded;
};

inline KeyRecord TestKey(std::uint8_t mode, std::uint8_t seed) {
    KeyRecord r;
    r.mode = mode;
    r.keyLength = 64;
    for (int i = 0; i < 64; ++i) r.key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed * 31 + i * 7);
    return r;
}

// Directory entries as the directory keeps them: 38-byte records chained in
// name order from header offset 10 with back links at offset 34, numbered
// from the entry bitmap, filed in the number index and the name hash, and
// counted at header offset 8. The tests' stand-in for the directory code;
// both run inside an update.
inline std::vector<std::uint8_t> StoredName(const std::string& last, const std::string& first = "") {
    std::vector<std::uint8_t> b(last.begin(), last.end());
    b.push_back(0);
    if (!first.empty()) {
        b.insert(b.end(), first.begin(), first.end());
        b.push_back(0);
    }
    return b;
}

inline bool NameBefore(CDbFile& db, std::uint32_t entry, const std::vector<std::uint8_t>& name) {
    std::uint16_t len = db.ReadWord(entry + 4);
    std::vector<std::uint8_t> other(len);
    db.ReadBytes(db.ReadLink(entry + 6), other.data(), len);
    for (std::size_t i = 0; i < other.size() && i < name.size(); ++i) {
        std::uint8_t a = CharUpper(other[i]), b = CharUpper(name[i]);
        if (a != b) return a < b;
    }
    return other.size() < name.size();
}

inline std::uint32_t AddEntry(CDbFile& db, const std::vector<std::uint8_t>& stored) {
    const auto len = static_cast<std::uint16_t>(stored.size());
    const std::int32_t n = db.TakeLowestFreeNumber(kHdrEntryBitmap);
    const std::uint32_t e = db.AllocRecord(0, 38);
    db.WriteWord(e + 4, len);
    db.WriteLink(e + 6, db.StoreText(len, stored.data()));
    db.WriteLink(e + 10, static_cast<std::uint32_t>(n));
    std::uint32_t prev = kHdrFirstEntry, at = db.ReadLink(kHdrFirstEntry);
    while (at && NameBefore(db, at, stored)) {
        prev = at;
        at = db.ReadLink(at);
    }
    db.WriteLink(e, at);
    db.WriteLink(e + 34, prev);
    if (at) db.WriteLink(at + 34, e);
    db.WriteLink(prev, e);
    db.WriteLink(db.IndexEntry2(kHdrEntryIndex, 4, n), e);
    db.HashInsert(stored.data(), len, e);
    db.WriteWord(kHdrEntryCount, static_cast<std::uint16_t>(db.ReadWord(kHdrEntryCount) + 1));
    return e;
}

inline bool RemoveEntry(CDbFile& db, const std::vector<std::uint8_t>& stored) {
    const auto len = static_cast<std::uint16_t>(stored.size());
    const std::uint32_t e = db.FindName(stored.data(), len);
    if (!e) return false;
    const std::uint32_t next = db.ReadLink(e);
    const std::uint32_t pred = db.UnlinkRecord(kHdrFirstEntry, e);
    if (next) db.WriteLink(next + 34, pred);
    db.HashRemove(stored.data(), len, e);
    const auto n = static_cast<std::int32_t>(db.ReadLink(e + 10));
    db.ClearNumber(kHdrEntryBitmap, n);
    db.WriteLink(db.IndexEntry2(kHdrEntryIndex, 4, n), 0);
    db.WriteWord(e + 28, static_cast<std::uint16_t>(db.ReadWord(e + 28) | 0x2000));
    db.WriteWord(kHdrEntryCount, static_cast<std::uint16_t>(db.ReadWord(kHdrEntryCount) - 1));
    return true;
}

class DbTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Retries pause without waiting.
        SetPauseHook([](std::uint32_t) {});
        path_ = dir_ / "clandata";
    }
    std::unique_ptr<CNamedDbFile> NewDb(const std::string& path, std::int32_t owner = 0, CBlockCache* cache = nullptr) {
        auto db = std::make_unique<CNamedDbFile>(&session_, cache ? cache : &cache_, owner, path.c_str(), &creator_);
        db->SetReportLog(&writer_);
        return db;
    }
    // A new database: end of data 128 (1024 with a key block), format level
    // `level`, bucket count `buckets`.
    std::unique_ptr<CNamedDbFile> MakeDb(const std::string& path, std::uint16_t level = 6, bool withKey = true,
                                         std::uint16_t buckets = 16, std::int32_t owner = 0,
                                         CBlockCache* cache = nullptr) {
        auto db = NewDb(path, owner, cache);
        EXPECT_TRUE(db->Create());
        db->BeginUpdate();
        db->WriteLink(kHdrEndOfData, kNewFileEndOfData);
        db->WriteWord(kHdrFormatLevel, level);
        db->WriteWord(kHdrBucketCount, buckets);
        if (withKey) {
            EXPECT_EQ(db->SetUpKey(key_), 1);
        }
        db->EndUpdate();
        return db;
    }
    std::vector<std::uint8_t> Raw() { return testing::ReadAll(path_); }

    FakeSession session_;
    CBlockCache cache_;
    RecordingWriter writer_;
    KeyRecord creator_ = TestKey(1, 3);
    KeyRecord key_ = TestKey(1, 5);
    std::string path_;
};

}  // namespace orvo::postoffice::testsupport
