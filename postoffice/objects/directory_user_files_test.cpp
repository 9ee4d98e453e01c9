// Whether a user file is in use, and deleting one with the messages filed in
// it: messages stored in the post office's "mlandata" and filed by hand into
// users' folders and containers, as delivery will file them; their use
// counts read back from the stored heads; the checker's verdict on what is
// left.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using testsupport::Seeded;

struct Message {
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
};

class UserFileTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create(0, true, "Homeside");
        reed_ = Seed("Reed", "Alma");                                     // the owner, local
        marsh_ = Seed("Marsh", "", kEntryNonLocal);                       // a remote user
        west_ = Seed("Westside", "", kEntryNonLocal | kEntryPostOffice);  // another post office
        nora_ = Seed("Ives", "Nora");
        Policy(-1);
        session_ = Service();
        writeStore_ = std::make_unique<CMessageStoreFile>(&writer_, File(kMessageStoreName).c_str(),
                                                          &session_->DirectoryDb()->FileKeyRecord());
        ASSERT_TRUE(writeStore_->Open(kModeReadWrite | kShareDenyNone));
        writer_.db = session_->DirectoryDatabase();
        writer_.store = writeStore_.get();
    }
    void TearDown() override {
        if (writeStore_) writeStore_->Close();
        writeStore_.reset();
        session_.reset();
        PostOfficeTest::TearDown();
    }
    // A post-office session, the administrator under the post office's name.
    std::unique_ptr<CSession> Service() {
        auto s = NewSession(true);
        EXPECT_EQ(s->Login("Homeside", "secret"), 0);
        return s;
    }
    // A stored message with a use count of `uses`.
    Message Store(std::int16_t uses = 1) {
        std::unique_ptr<CMessageRecordParser> r(testsupport::BuildRecord(&writer_, {}));
        Message m;
        m.number = testsupport::StoreRecord(&writer_, *r);
        m.stamp = session_->DirectoryDatabase()->ReadLink(kHdrLastStamp);
        if (uses != 1) {
            CMessageRecord record(&writer_, m.number, m.stamp, -1);
            EXPECT_EQ(record.AdjustRefCount(static_cast<std::int16_t>(uses - 1)), 0);
        }
        writeStore_->Flush();
        return m;
    }
    // An entry for the message at the head of a container of a user's file.
    static void FileMessage(CDbFile& user, std::uint32_t container, const Message& m) {
        const std::uint32_t root = container + kContainerMessageRoot;
        const std::uint32_t entry = user.AllocRecord(0, kMessageEntrySize);
        const std::uint32_t first = user.ReadLink(root);
        user.WriteLink(entry + kMsgEntryNext, first);
        user.WriteLink(entry + kMsgEntryNumber, static_cast<std::uint32_t>(m.number));
        user.WriteLink(entry + kMsgEntryStamp, m.stamp);
        user.WriteLink(entry + kMsgEntryPrev, root);
        if (first) user.WriteLink(first + kMsgEntryPrev, entry);
        user.WriteLink(root, entry);
        user.WriteWord(container + kContainerMessageCount,
                       static_cast<std::uint16_t>(user.ReadWord(container + kContainerMessageCount) + 1));
    }
    // A new container at the head of the user file's chain at `root` (24 or
    // 30).
    static std::uint32_t AddContainer(CDbFile& user, std::uint32_t root) {
        const std::uint32_t c = user.AllocRecord(0, kFolderRecordSize);
        user.WriteLink(c + kFolderNext, user.ReadLink(root));
        user.WriteLink(c + kFolderPrev, root);
        user.WriteLink(root, c);
        return c;
    }
    std::int16_t Uses(const Message& m) {
        session_->MessageStore()->Flush();
        CMessageRecord r(session_.get(), m.number, m.stamp, -1);
        return r.RefCount();
    }
    // Unlinks the entry from the directory as deleting it does first.
    void Unlink(const std::string& last, std::uint16_t flags) {
        CNamedDbFile& db = Db();
        db.BeginUpdate();
        ASSERT_TRUE(testsupport::RemoveEntry(db, testsupport::StoredName(last)));
        CDirectory directory(creator_.get());
        directory.AdjustNonLocalCount(-1);
        if (flags & kEntryPostOffice) directory.AdjustPostOfficeCount(-1);
        db.EndUpdate();
        session_->DirectoryDb()->InvalidateCache();
    }
    std::string UserFile(const Seeded& s) { return CDirectory::UserFileName(path_, s.number); }
    // What an ordinary session gives the directory code over the same files.
    void AsOrdinary(testsupport::FakeDirectorySession& s) {
        s.db = session_->DirectoryDatabase();
        s.store = session_->MessageStore();
        s.path = path_;
        s.writer = session_->ReportWriter();
        s.service = 0;
    }

    Seeded reed_, marsh_, west_, nora_;
    std::unique_ptr<CSession> session_;
    testsupport::FakeStoreSession writer_;
    std::unique_ptr<CMessageStoreFile> writeStore_;
};

TEST_F(UserFileTest, AFileIsInUseWhileItsFirstFolderOrAContainerChainHoldsSomething) {
    CDirectory service(session_.get());
    // A local entry counts as in use in a post-office session, whatever it
    // holds; elsewhere its file is looked at.
    EXPECT_EQ(service.UserFileInUse(reed_.entry), 1);
    testsupport::FakeDirectorySession ordinary;
    AsOrdinary(ordinary);
    EXPECT_EQ(CDirectory(&ordinary).UserFileInUse(reed_.entry), 0);
    EXPECT_EQ(service.UserFileInUse(marsh_.entry), 0);  // a fresh file: an empty Inbox
    const Message m = Store();
    WithUserFile(marsh_.number, [&](CDbFile& f) { FileMessage(f, f.ReadLink(kHdrFirstFolder), m); });
    EXPECT_EQ(service.UserFileInUse(marsh_.entry), 1);
    for (std::uint32_t root : {std::uint32_t{kHdrListContainers}, std::uint32_t{kHdrContainers}}) {
        WithUserFile(west_.number, [&](CDbFile& f) { f.WriteLink(root, 0); });
        EXPECT_EQ(service.UserFileInUse(west_.entry), 0);
        WithUserFile(west_.number, [&](CDbFile& f) { AddContainer(f, root); });
        EXPECT_EQ(service.UserFileInUse(west_.entry), 1) << root;
        WithUserFile(west_.number, [&](CDbFile& f) { f.WriteLink(root, 0); });
    }
    // A first folder outside the file: it may hold anything.
    WithUserFile(west_.number, [&](CDbFile& f) { f.WriteLink(kHdrFirstFolder, 600); });
    EXPECT_EQ(service.UserFileInUse(west_.entry), 1);
    // A file that cannot be opened is not in use.
    ASSERT_TRUE(files::DeleteFile(UserFile(west_)));
    EXPECT_EQ(service.UserFileInUse(west_.entry), 0);
}

TEST_F(UserFileTest, DeletingAFileReleasesEachFiledMessageOnceAndRemovesIt) {
    const Message inboxOnly = Store(1), shared = Store(2), twiceHere = Store(2);
    WithUserFile(marsh_.number, [&](CDbFile& f) {
        FileMessage(f, f.ReadLink(kHdrFirstFolder), inboxOnly);
        const std::uint32_t container = AddContainer(f, kHdrContainers);
        FileMessage(f, container, shared);
        FileMessage(f, container, twiceHere);
        FileMessage(f, f.ReadLink(kHdrFirstFolder), twiceHere);
        // A list container holds members, not messages.
        AddContainer(f, kHdrListContainers);
    });
    WithUserFile(nora_.number, [&](CDbFile& f) { FileMessage(f, f.ReadLink(kHdrFirstFolder), shared); });
    ASSERT_EQ(Uses(shared), 2);
    CDirectory directory(session_.get());
    // A local entry's file stays: its user is of this post office.
    EXPECT_FALSE(directory.DeleteUserFile(nora_.entry));
    EXPECT_TRUE(files::FileExists(UserFile(nora_)));

    Unlink("Marsh", kEntryNonLocal);
    // Only a post-office session deletes user files.
    testsupport::FakeDirectorySession ordinary;
    AsOrdinary(ordinary);
    EXPECT_FALSE(CDirectory(&ordinary).DeleteUserFile(marsh_.entry));
    EXPECT_TRUE(files::FileExists(UserFile(marsh_)));
    EXPECT_EQ(Uses(shared), 2);
    EXPECT_TRUE(directory.DeleteUserFile(marsh_.entry));
    EXPECT_FALSE(files::FileExists(UserFile(marsh_)));
    EXPECT_EQ(Uses(shared), 1);      // Nora's entry holds it still
    EXPECT_EQ(Uses(twiceHere), -1);  // both of its entries were Marsh's: freed
    EXPECT_EQ(Uses(inboxOnly), -1);
    EXPECT_EQ(session_->UserDb(), nullptr);  // the session's own user file is back
    const auto checks = CheckPostOfficeFolder(path_);
    for (const FileCheck& c : checks)
        EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
}

TEST_F(UserFileTest, AFileItsUserHoldsOpenStaysWithItsMessagesAndTheCheckerNotesIt) {
    const Message m = Store();
    WithUserFile(west_.number, [&](CDbFile& f) { FileMessage(f, f.ReadLink(kHdrFirstFolder), m); });
    auto logged = NewSession(true);
    ASSERT_EQ(logged->Login("Westside", "west"), 0);  // a first password: stored
    Unlink("Westside", kEntryNonLocal | kEntryPostOffice);
    CDirectory directory(session_.get());
    const auto before = testing::ReadAll(UserFile(west_));
    EXPECT_FALSE(directory.DeleteUserFile(west_.entry));
    EXPECT_EQ(testing::ReadAll(UserFile(west_)), before);
    EXPECT_EQ(Uses(m), 1);
    const auto checks = CheckPostOfficeFolder(path_);
    EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Consistent);
    bool noted = false;
    for (const FileCheck& c : checks)
        for (const std::string& note : c.report.notes)
            noted =
                noted || (c.name == "usr00003" && note.find("no directory entry has number 3") != std::string::npos);
    EXPECT_TRUE(noted);
    // Logged out: the file goes, and its message with it.
    logged->Logout();
    EXPECT_TRUE(directory.DeleteUserFile(west_.entry));
    EXPECT_FALSE(files::FileExists(UserFile(west_)));
    EXPECT_EQ(Uses(m), -1);
    EXPECT_EQ(WorstVerdict(CheckPostOfficeFolder(path_)), CheckVerdict::Consistent);
}

TEST_F(UserFileTest, AnEntryWithoutItsUserFileIsWhatAnInterruptedCreationLeaves) {
    EXPECT_EQ(WorstVerdict(CheckPostOfficeFolder(path_)), CheckVerdict::Consistent);
    const Seeded alias = Seed("Boss", "", kEntryNonLocal | kEntryAlias | kEntryNoUserFile, reed_.number, false);
    EXPECT_EQ(WorstVerdict(CheckPostOfficeFolder(path_)), CheckVerdict::Consistent);  // 0x8000: none is due
    const Seeded half = Seed("Half", "", 0, 0, false);
    const auto checks = CheckPostOfficeFolder(path_);
    ASSERT_EQ(checks.front().name, "clandata");
    const CheckReport& r = checks.front().report;
    EXPECT_EQ(r.verdict, CheckVerdict::Leftovers) << FormatCheckReport(r);
    EXPECT_EQ(r.missingUserFiles, 1u);
    const std::string text = FormatCheckReport(r);
    EXPECT_NE(text.find("entry number " + std::to_string(half.number) + " has no user file"), std::string::npos)
        << text;
    EXPECT_NE(text.find("leftovers: 1 entry without a user file\n"), std::string::npos) << text;
    // Named files alone say nothing of the others.
    EXPECT_EQ(WorstVerdict(CheckPostOfficeFolder(path_, {"clandata"})), CheckVerdict::Consistent);
    (void)alias;
}

}  // namespace
}  // namespace orvo::postoffice
