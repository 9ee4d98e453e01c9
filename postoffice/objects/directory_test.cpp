// Entry links, user files and the refresh step on a directory database made
// by the storage tests' helpers, through a session stand-in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/list_refresh.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/db_test_support.h"

namespace orvo::postoffice {
namespace {

using testsupport::FakeDirectorySession;

class DirectoryTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        db_ = MakeDb(path_, 7);
        session_.db = db_.get();
        session_.path = dir_.str();
        session_.writer = &writer_;
    }
    void TearDown() override {
        if (db_) (void)db_->Close();
        DbTest::TearDown();
    }
    std::uint32_t Entry(const std::string& last, std::uint16_t flags, std::int32_t target = 0) {
        db_->BeginUpdate();
        const std::uint32_t e = testsupport::AddEntry(*db_, testsupport::StoredName(last));
        db_->WriteWord(e + kEntryFlags, flags);
        if (target) db_->WriteLink(db_->AllocRecord(e + kEntryAddress, kAddressRecordSize) + kAddressTarget, target);
        db_->EndUpdate();
        return e;
    }
    std::int32_t Number(std::uint32_t entry) { return static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber)); }

    FakeDirectorySession session_;
    std::unique_ptr<CNamedDbFile> db_;
};

TEST_F(DirectoryTest, TargetsRoutesAndAliasesFollowTheAddressRecords) {
    const std::uint32_t local = Entry("Local", 0);
    const std::uint32_t north = Entry("North", kEntryNonLocal | kEntryPostOffice);
    const std::uint32_t south =
        Entry("South", kEntryNonLocal | kEntryPostOffice | kEntryThroughPostOffice, Number(north));
    const std::uint32_t remote = Entry("Remote", kEntryNonLocal | kEntryThroughPostOffice, Number(south));
    const std::uint32_t alias1 = Entry("AliasOne", kEntryNonLocal | kEntryAlias, Number(local));
    const std::uint32_t alias2 = Entry("AliasTwo", kEntryNonLocal | kEntryAlias, Number(alias1));
    const std::uint32_t viaPo = Entry("AliasPo", kEntryNonLocal | kEntryAlias, Number(north));
    const std::uint32_t loopA = Entry("LoopA", kEntryNonLocal | kEntryAlias, 99);
    const std::uint32_t loopB = Entry("LoopB", kEntryNonLocal | kEntryAlias, Number(loopA));
    db_->BeginUpdate();
    db_->WriteLink(db_->ReadLink(loopA + kEntryAddress) + kAddressTarget, Number(loopB));  // a cycle
    db_->EndUpdate();
    const std::uint32_t plain = Entry("Plain", kEntryNonLocal, Number(local));  // no 0x0008, no 0x0040
    CDirectory d(&session_);
    EXPECT_EQ(d.Target(remote), south);
    EXPECT_EQ(d.Target(plain), 0u);
    EXPECT_EQ(d.Target(local), 0u);
    EXPECT_EQ(d.RoutePostOffice(remote), south);
    EXPECT_EQ(d.RoutePostOffice(north), north);
    EXPECT_EQ(d.RoutePostOffice(local), 0u);
    EXPECT_EQ(d.AliasTarget(alias2), local);
    EXPECT_EQ(d.AliasTarget(viaPo), 0u);
    // A cycle is damage: the walk ends on the fatal path instead of hanging.
    EXPECT_EQ(RaisedBy([&] { d.AliasTarget(loopB); }), kGeneral);
    EXPECT_EQ(RaisedBy([&] { d.RoutePostOffice(loopB); }), kGeneral);
    EXPECT_EQ(d.EntryOfNumber(Number(south)), south);
    EXPECT_EQ(d.EntryOfNumber(0), 0u);
    EXPECT_EQ(d.EntryOfNumber(4000), 0u);
}

TEST_F(DirectoryTest, UserFilesStartWithTheInboxAndTheOwnerOfAServiceOfficeGetsTheOutbox) {
    for (std::uint16_t service : {0, 1}) {
        session_.service = service;
        for (std::int32_t number : {1, 2}) {
            ASSERT_EQ(CDirectory(&session_).CreateUserFile(number), 0);
            const std::string name = CDirectory::UserFileName(dir_.str(), number);
            struct stat st;
            ASSERT_EQ(stat(name.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0660u);
            auto file = CDirectory(&session_).OpenUserFile(number);
            ASSERT_TRUE(file->Open(kShareDenyNone));
            EXPECT_EQ(file->FileKeyRecord().mode, db_->FileKeyRecord().mode);
            EXPECT_NE(file->FileKeyRecord(), db_->FileKeyRecord());  // a key of its own
            EXPECT_EQ(file->ReadLink(kHdrOwner), static_cast<std::uint32_t>(number));
            EXPECT_EQ(file->ReadWord(kHdrFormatLevel), 7);
            const std::uint32_t user = file->ReadLink(kHdrPostOfficeRecord);
            EXPECT_EQ(file->ReadLink(user + kUserServiceRecord) != 0, service == 1);
            std::vector<std::string> folders;
            std::uint32_t prev = kHdrFirstFolder, last = 0;
            for (std::uint32_t f = file->ReadLink(kHdrFirstFolder); f; f = file->ReadLink(f + kFolderNext)) {
                char text[8] = {};
                file->ReadBytes(file->ReadLink(f + kFolderNameText), text, file->ReadWord(f + kFolderNameLength));
                folders.push_back(text);
                EXPECT_EQ(file->ReadLink(f + kFolderPrev), prev);
                prev = last = f;
            }
            EXPECT_EQ(file->ReadLink(user + kUserLastFolder), last);
            const bool outbox = service == 1 && number == 1;  // header word 120 of a new directory is 0: owner 1
            const std::vector<std::string> expected =
                outbox ? std::vector<std::string>{"Inbox", "Outbox"} : std::vector<std::string>{"Inbox"};
            EXPECT_EQ(folders, expected) << service << " " << number;
            (void)file->Close();
        }
    }
    // While a user file was built it was the session's user file; then the
    // session's own came back. The second round's files replaced the first
    // round's, each read through the session too as its messages went back.
    EXPECT_EQ(session_.lent.size(), 12u);
    EXPECT_EQ(session_.user, nullptr);
}

TEST_F(DirectoryTest, AUserFileAnotherClientHoldsIsLeftAsItWas) {
    ASSERT_EQ(CDirectory(&session_).CreateUserFile(3), 0);
    const std::string name = CDirectory::UserFileName(dir_.str(), 3);
    const auto before = testing::ReadAll(name);
    {
        auto held = CDirectory(&session_).OpenUserFile(3);  // a deleted user still logged in
        ASSERT_TRUE(held->Open(kShareDenyNone));
        EXPECT_EQ(CDirectory(&session_).CreateUserFile(3), -1);
        (void)held->Close();
    }
    EXPECT_EQ(testing::ReadAll(name), before);
    // Not held any more: the file is made anew (a new key of its own).
    ASSERT_EQ(CDirectory(&session_).CreateUserFile(3), 0);
    EXPECT_NE(testing::ReadAll(name), before);
    // A folder that cannot take the file.
    session_.path = dir_ / "missing";
    EXPECT_EQ(CDirectory(&session_).CreateUserFile(4), -1);
}

TEST_F(DirectoryTest, RefreshDropsCachedBlocksWhenAskedOrWhenTheFileChanged) {
    EXPECT_EQ(RefreshListDatabase(nullptr, db_.get(), 1), 0);
    ASSERT_EQ(CDirectory(&session_).CreateUserFile(1), 0);
    auto user = CDirectory(&session_).OpenUserFile(1);
    ASSERT_TRUE(user->Open(kShareDenyNone));
    const auto cached = [](CDbFile& f) { return f.Slots()[0].entry >= 0; };
    user->ReadWord(kHdrOwner);
    db_->ReadWord(kHdrOwner);
    EXPECT_EQ(RefreshListDatabase(user.get(), db_.get(), 0), 0);  // unchanged since it was opened
    EXPECT_TRUE(cached(*user));
    EXPECT_EQ(RefreshListDatabase(user.get(), db_.get(), 1), 1);  // forced: both dropped
    EXPECT_FALSE(cached(*user));
    EXPECT_FALSE(cached(*db_));
    db_->ReadWord(kHdrOwner);
    EXPECT_EQ(RefreshListDatabase(db_.get(), db_.get(), 1), 1);  // one file, dropped once
    EXPECT_FALSE(cached(*db_));
    (void)user->Close();
}

}  // namespace
}  // namespace orvo::postoffice
