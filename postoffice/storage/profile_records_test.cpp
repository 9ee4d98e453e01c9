/*
 * Tests the settings chain on a directory file and a user file, through CProfile's ids,
 * FindSetting, ReadSetting, SettingForWrite and the Locate cursor. Each test builds its records
 * with SettingForWrite inside an update and checks the raw words on disk against what the calls
 * report.
 */
#include "postoffice/storage/profile_records.h"

#include <cstring>
#include <vector>

#include "postoffice/storage/db_test_support.h"

namespace orvo::postoffice {
namespace {

class ProfileTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        dir_db_ = MakeDb(path_);
        user_ = MakeDb(dir_ / "usr00001", 6, true, 16, 1);
    }
    std::unique_ptr<CNamedDbFile> dir_db_, user_;
};

TEST_F(ProfileTest, WholeRecordsAndSingleFields) {
    CProfile profile(dir_db_.get(), user_.get());
    std::uint8_t buf[64] = {};
    // Id 0x80000000 names the directory file, kind 0, and that file has no settings root yet.
    EXPECT_EQ(profile.Get(0x80000000u, buf), -1);  // no settings root yet
    EXPECT_EQ(profile.Get(0x00010000u, buf), -1);
    std::int16_t negative = -3;
    // The -3 would give -11, but the missing record is checked first.
    EXPECT_EQ(profile.Set(0x80020003u, &negative), -1);  // no record: -1 before the value counts

    user_->BeginUpdate();
    std::uint32_t data = SettingForWrite(user_.get(), 1, 16, 0);
    for (std::uint8_t i = 0; i < 16; ++i) user_->WriteBytes(data + i, &i, 1);
    user_->EndUpdate();
    std::memset(buf, 0xEE, sizeof buf);
    // Kind 1 is 16 bytes, so exactly 16 bytes are filled and buf[16] keeps its marker.
    EXPECT_EQ(profile.Get(0x00010000u, buf), 0);
    for (std::uint8_t i = 0; i < 16; ++i) EXPECT_EQ(buf[i], i);
    EXPECT_EQ(buf[16], 0xEE);
    EXPECT_EQ(profile.Get(0x00020000u, buf), -1);  // the user file has no kind 2

    dir_db_->BeginUpdate();
    SettingForWrite(dir_db_.get(), 2, 18, 0);
    dir_db_->EndUpdate();
    std::int16_t v = 5;
    EXPECT_EQ(profile.Set(0x80020003u, &v), 0);
    std::uint32_t address = 0;
    std::uint32_t kind2 = FindSetting(dir_db_.get(), 2, &address);
    ASSERT_NE(kind2, 0u);
    EXPECT_EQ(address + 10, kind2);
    // The kind 2 data holds the minimum length at +4, the lifetime at +6 and the failed logins at
    // +8.
    EXPECT_EQ(dir_db_->ReadWord(kind2 + 4), 4);  // stored one lower
    v = 0;
    EXPECT_EQ(profile.Get(0x80020003u, &v), 0);
    EXPECT_EQ(v, 5);
    v = -1;
    // A refused Set leaves the stored 4 unchanged.
    EXPECT_EQ(profile.Set(0x80020003u, &v), -11);
    EXPECT_EQ(dir_db_->ReadWord(kind2 + 4), 4);
    v = 90;
    EXPECT_EQ(profile.Set(0x80020004u, &v), 0);
    EXPECT_EQ(dir_db_->ReadWord(kind2 + 6), 90);
    v = 3;
    EXPECT_EQ(profile.Set(0x80020005u, &v), 0);
    EXPECT_EQ(dir_db_->ReadWord(kind2 + 8), 3);
    // Other single-field ids read and write nothing.
    v = 77;
    EXPECT_EQ(profile.Set(0x80020006u, &v), 0);
    EXPECT_EQ(profile.Get(0x80020006u, &v), 0);
    EXPECT_EQ(v, 77);
    // Attribute ids name kinds through their field selector.
    std::uint8_t policy[18];
    // 0x20000004 has the single bit 4 set, which names kind 2. ReadSetting copies raw words, so
    // the minimum length reads 4 here and not 5.
    ReadSetting(dir_db_.get(), 0x20000004u, policy, sizeof policy);
    EXPECT_EQ(policy[4], 4);
    EXPECT_EQ(policy[6], 90);
    ReadSetting(dir_db_.get(), 0x20000008u, policy, sizeof policy);  // kind 3: none
    EXPECT_EQ(std::vector<std::uint8_t>(policy, policy + 18), std::vector<std::uint8_t>(18, 0));
    // A kind the engine does not know: found, nothing copied.
    user_->BeginUpdate();
    SettingForWrite(user_.get(), 7, 4, 0);
    user_->EndUpdate();
    std::memset(buf, 0xEE, sizeof buf);
    // ProfileKindSize(7) is 0, so Get finds the record but copies and zeros nothing.
    EXPECT_EQ(profile.Get(0x00070000u, buf), 0);
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(profile.Get(0x00080000u, buf), -1);
    // 0x1800001E keeps 0x0800001E under the mask, which gives 30. 0x20000006 has two bits set and
    // gives -1.
    EXPECT_EQ(KindOfAttribute(0x1800001Eu), 30);
    EXPECT_EQ(KindOfAttribute(0x20000006u), -1);
}

TEST_F(ProfileTest, AShortRecordIsReplacedInItsChainPosition) {
    user_->BeginUpdate();
    SettingForWrite(user_.get(), 1, 16, 0);
    // The chain is root, 1, 3, 4, and the kind 3 record holds 10 bytes, so growing it to 14 needs
    // a new record.
    std::uint32_t old3 = SettingForWrite(user_.get(), 3, 10, 0) - 10;
    SettingForWrite(user_.get(), 4, 15, 0);
    for (std::uint8_t i = 0; i < 10; ++i) user_->WriteBytes(old3 + 10 + i, &i, 1);
    std::uint32_t data = SettingForWrite(user_.get(), 3, 14, old3);
    std::uint32_t new3 = data - 10;
    EXPECT_NE(new3, old3);
    EXPECT_EQ(user_->ReadWord(new3 + 8), 14);
    for (std::uint8_t i = 0; i < 10; ++i) {
        std::uint8_t b = 0xFF;
        user_->ReadBytes(data + i, &b, 1);
        EXPECT_EQ(b, i);
    }
    // The four bytes past the copied ten read as 0.
    EXPECT_EQ(user_->ReadLink(data + 10), 0u);
    user_->EndUpdate();
    // Chain order: root, 1, the new 3, 4.
    std::uint32_t root = user_->ReadLink(kHdrSettingsRoot);
    // The root's next link lies at root+54, after its 54 data bytes.
    std::uint32_t r1 = user_->ReadLink(root + 54);
    EXPECT_EQ(user_->ReadLink(r1), new3);
    EXPECT_EQ(user_->ReadWord(user_->ReadLink(new3) + 4), 4);
    // A record at an address that is not of the kind gives nothing.
    user_->BeginUpdate();
    // The record at r1 is of kind 1, not 5, and for kind 0 only the root's own address answers.
    EXPECT_EQ(SettingForWrite(user_.get(), 5, 4, r1), 0u);
    EXPECT_EQ(SettingForWrite(user_.get(), 0, 4, r1), 0u);
    EXPECT_EQ(SettingForWrite(user_.get(), 0, 4, root), root);
    user_->EndUpdate();
    // Locate wraps round from the current record to the root.
    CProfileRecord cursor(user_.get());
    EXPECT_EQ(cursor.Locate(4), 1);
    // From the kind 4 record nothing follows, so the search wraps to the root to reach r1.
    EXPECT_EQ(cursor.Locate(1), 1);
    EXPECT_EQ(cursor.Current(), r1);
    EXPECT_EQ(cursor.Locate(5), 0);
    EXPECT_EQ(cursor.Locate(0), 1);
    EXPECT_TRUE(cursor.IsRoot());
    EXPECT_EQ(cursor.Data(), root);
    // A whole-record read of the short-kind record never reads past it.
    CProfile profile(dir_db_.get(), user_.get());
    std::uint8_t buf[24];
    std::memset(buf, 0xEE, sizeof buf);
    user_->BeginUpdate();
    // Kind 5 expects 24 bytes but this record stores only 4. The test expects the link's low byte
    // first, so buf[0] is 4, and bytes 4 to 23 come back zeroed.
    std::uint32_t k5 = SettingForWrite(user_.get(), 5, 4, 0);
    user_->WriteLink(k5, 0x01020304);
    user_->EndUpdate();
    EXPECT_EQ(profile.Get(0x00050000u, buf), 0);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(buf[4], 0);
    EXPECT_EQ(buf[23], 0);
}

}  // namespace
}  // namespace orvo::postoffice
