#include <gtest/gtest.h>

#include <string>

#include "platform/testing/testing.h"
#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/message_test_support.h"

namespace orvo::postoffice {
namespace {

class PocheckProgramTest : public testsupport::EngineTest {
protected:
    int Run(const std::string& args, std::string* out) {
        return testing::RunCommand(std::string(POCHECK_PROGRAM) + " " + args, out);
    }
};

TEST_F(PocheckProgramTest, ReportsAVerdictPerFileAndExitsWithTheWorst) {
    testsupport::FakeSession session;
    CBlockCache cache;
    testsupport::RecordingWriter writer;
    SetPauseHook([](std::uint32_t) {});
    for (const char* name : {"clandata", "usr00001"}) {
        CNamedDbFile db(&session, &cache, name[0] == 'c' ? 0 : 1, (dir_ / name).c_str(), nullptr);
        db.SetReportLog(&writer);
        ASSERT_TRUE(db.Create());
        db.BeginUpdate();
        db.WriteLink(kHdrEndOfData, kNewFileEndOfData);
        db.WriteWord(kHdrFormatLevel, 6);
        db.WriteWord(kHdrBucketCount, 4);
        ASSERT_EQ(db.SetUpKey(testsupport::TestKey(1, 2)), 1);
        for (int i = 0; i < 5; ++i) testsupport::AddEntry(db, testsupport::StoredName("Person" + std::to_string(i), "A"));
        db.EndUpdate();
        db.Close();
    }
    std::string out;
    EXPECT_EQ(Run(dir_.str(), &out), 0) << out;
    EXPECT_NE(out.find("entries 5 (header 5), hashed 5, numbers in use 5"), std::string::npos) << out;
    EXPECT_NE(out.find("verdict: consistent\n"), std::string::npos) << out;

    auto raw = testing::ReadAll(dir_ / "usr00001");
    raw.resize(raw.size() + 512, 0x11);
    testing::WriteAll(dir_ / "usr00001", raw);
    EXPECT_EQ(Run(dir_.str() + " clandata usr00001", &out), 1) << out;
    raw[1030] ^= 0xFF;
    testing::WriteAll(dir_ / "usr00001", raw);
    EXPECT_EQ(Run(dir_.str() + " clandata usr00001", &out), 2) << out;
    EXPECT_NE(out.find("usr00001:\nerror: block 2 fails its check value"), std::string::npos) << out;
    EXPECT_EQ(Run(dir_.str() + " nosuchfile", &out), 3);
    EXPECT_EQ(Run("", &out), 3);
}

class PocheckStoreTest : public testsupport::StoreTest {
protected:
    void SetUp() override {
        creator_ = KeyRecord::Default();  // what the program reads with
        StoreTest::SetUp();
    }
    int Run(std::string* out) { return testing::RunCommand(std::string(POCHECK_PROGRAM) + " " + dir_.str(), out); }
};

TEST_F(PocheckStoreTest, ChecksTheMessageStoreBesideTheDirectory) {
    Send();
    Send();
    std::string out;
    EXPECT_EQ(Run(&out), 0) << out;
    EXPECT_NE(out.find("clandata:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("mlandata:\nstore 1024 bytes, end of store 1024, last stamp 2\nmessages 2 (header 2), live 2, "
                       "references 2, bytes in use 1024 (live 1024), free extents 0 (0 bytes)\nverdict: consistent\n"),
              std::string::npos)
        << out;

    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    int atEnd = 0;
    ASSERT_GE(AllocMessageSpace(*db_, &number, &stamp, &atEnd, 100), 0);
    EXPECT_EQ(Run(&out), 1) << out;
    EXPECT_NE(out.find("leftovers: 1 number(s) and 512 byte(s) held without a valid head"), std::string::npos) << out;

    db_->BeginUpdate();
    db_->WriteLink(kHdrMessageCount, 7);
    db_->EndUpdate();
    EXPECT_EQ(Run(&out), 2) << out;
    EXPECT_NE(out.find("error: message count 7 but 3 numbers in use"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvo::postoffice
