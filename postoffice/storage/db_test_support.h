// Shared pieces of the database-file tests: a report writer that keeps its
// lines, and a fixture that makes small database files (header written
// through an update bracket) on a session stand-in with its block cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/directory_entry_test_support.h"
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

class DbTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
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
