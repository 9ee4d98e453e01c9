/*
 * Runs the pocheck program and the checker functions on post offices built by the fixtures, then
 * changes files and checks the verdicts, exit statuses and findings. The program tests go through
 * RunPocheck on the folder, optionally naming files. The direct tests read user files with the
 * directory's key record and rewrite single links through the fixture. The store tests send
 * messages, hold space without a head, edit counts and truncate the store, expecting leftovers to
 * give status 1 and damage status 2.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

int RunPocheck(const std::string& args, std::string* out) {
    // 2>&1 merges usage errors into out, so the tests can find them in the same text.
    return testing::RunCommand(std::string(POCHECK_PROGRAM) + " " + args + " 2>&1", out);
}

class PocheckProgramTest : public testsupport::PostOfficeTest {};

TEST_F(PocheckProgramTest, ReportsAVerdictPerFileAndExitsWithTheWorst) {
    Create(100);
    for (int i = 0; i < 5; ++i) Seed("Person" + std::to_string(i), "A");
    creator_.reset();
    std::string out;
    EXPECT_EQ(RunPocheck(dir_.str(), &out), 0) << out;
    EXPECT_NE(out.find("clandata:\nfile"), std::string::npos) << out;
    EXPECT_NE(out.find("entries 5 (header 5), hashed 5, numbers in use 5"), std::string::npos) << out;
    EXPECT_NE(out.find("usr00005:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("user 5, folders 1 (Inbox)\nverdict: consistent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("damaged"), std::string::npos) << out;

    auto raw = testing::ReadAll(dir_ / "usr00001");
    // Appending 512 bytes of filler counts only as leftovers, status 1.
    raw.resize(raw.size() + 512, 0x11);
    testing::WriteAll(dir_ / "usr00001", raw);
    EXPECT_EQ(RunPocheck(dir_.str() + " clandata usr00001", &out), 1) << out;
    // Flipping byte 20 of the first block breaks its check value, which turns the file damaged,
    // status 2.
    raw[20] ^= 0xFF;
    testing::WriteAll(dir_ / "usr00001", raw);
    EXPECT_EQ(RunPocheck(dir_.str() + " clandata usr00001", &out), 2) << out;
    EXPECT_NE(out.find("usr00001:\nerror: block 0 fails its check value"), std::string::npos) << out;
    EXPECT_EQ(RunPocheck(dir_.str() + " nosuchfile", &out), 2);
    EXPECT_NE(out.find("verdict: unreadable"), std::string::npos) << out;
    EXPECT_EQ(RunPocheck("", &out), 2);
    EXPECT_NE(out.find("pocheck: no folder given\nusage: pocheck"), std::string::npos) << out;
    EXPECT_EQ(RunPocheck(dir_.str() + "/nosuchfolder", &out), 2);
    EXPECT_NE(out.find("pocheck: " + dir_.str() + "/nosuchfolder: no such folder\n"), std::string::npos) << out;
}

TEST_F(PocheckProgramTest, UserFilesAreReadWithTheDirectorysKeyRecord) {
    Create();
    Seed("Reed", "Alma");
    Seed("Ives", "Nora");
    creator_.reset();
    // Read with the built-in default record, as the checker once did, a real
    // user file reads as damage throughout.
    const CheckReport wrong = CheckDatabaseFile(File("usr00001"));
    EXPECT_EQ(wrong.verdict, CheckVerdict::Damaged);
    const KeyRecord key = DirectoryKeyRecord(File("clandata"));
    EXPECT_NE(key.mode, kCryptNone);
    const CheckReport right = CheckUserFile(File("usr00001"), key);
    EXPECT_EQ(right.verdict, CheckVerdict::Consistent) << FormatCheckReport(right);

    // The directory can be named apart from the folder.
    ASSERT_TRUE(files::CopyFile(File("clandata"), File("clandata.copy"), false));
    ASSERT_TRUE(files::DeleteFile(File("clandata")));
    std::string out;
    EXPECT_EQ(RunPocheck(dir_.str() + " usr00002", &out), 2) << out;
    EXPECT_EQ(RunPocheck("--directory " + File("clandata.copy") + " " + dir_.str() + " usr00002", &out), 0) << out;
    EXPECT_NE(out.find("user 2, folders 1 (Inbox)"), std::string::npos) << out;
}

TEST_F(PocheckProgramTest, FolderChainsAreWalkedBothWaysInboxFirst) {
    Create(0, true);
    const testsupport::Seeded owner = Seed("Reed", "Alma");  // number 1, the owner: Inbox, Outbox
    EXPECT_EQ(CheckUserFile(File("usr00001"), DirectoryKeyRecord(File("clandata"))).folders,
              (std::vector<std::string>{"Inbox", "Outbox"}));
    struct Case {
        const char* what;
        std::uint32_t field;  // 0: the header's first folder link
        int which;            // 0 Inbox, 1 Outbox, 2 the user record
        std::uint32_t value;  // 1: the other folder
        const char* finding;
    };
    // In "Outbox first", which 0 means the header's first-folder link, and value 1 writes the
    // Outbox's link there.
    const Case cases[] = {
        {"Outbox back link", kFolderPrev, 1, 18, "back link 12, expected"},
        {"last folder", kUserLastFolder, 2, 0, "walking back from the last folder"},
        {"Outbox first", 0, 0, 1, "not the Inbox"},
    };
    const std::vector<std::uint8_t> good = testing::ReadAll(File("usr00001"));
    for (const Case& c : cases) {
        // Each case starts from the unmodified bytes, so only one link is wrong at a time.
        testing::WriteAll(File("usr00001"), good);
        WithUserFile(owner.number, [&](CDbFile& f) {
            const std::uint32_t inbox = f.ReadLink(kHdrFirstFolder), outbox = f.ReadLink(inbox);
            const std::uint32_t user = f.ReadLink(kHdrPostOfficeRecord);
            // at 0 selects the header link itself, written without a field offset; otherwise the
            // field offset is added to the chosen record's link.
            const std::uint32_t at = c.which == 0 ? 0 : c.which == 1 ? outbox : user;
            const std::uint32_t value = c.value == 1 ? outbox : c.value;
            f.WriteLink(at == 0 ? kHdrFirstFolder : at + c.field, value);
        });
        const CheckReport r = CheckUserFile(File("usr00001"), DirectoryKeyRecord(File("clandata")));
        EXPECT_EQ(r.verdict, CheckVerdict::Damaged) << c.what;
        EXPECT_NE(FormatCheckReport(r).find(c.finding), std::string::npos) << c.what << "\n" << FormatCheckReport(r);
    }
    // A file whose owner is another number than its name says.
    testing::WriteAll(File("usr00001"), good);
    // The copy has identical bytes, so only the name-derived number disagrees with the owner
    // recorded inside.
    ASSERT_TRUE(files::CopyFile(File("usr00001"), File("usr00007"), false));
    const CheckReport moved = CheckUserFile(File("usr00007"), DirectoryKeyRecord(File("clandata")));
    EXPECT_NE(FormatCheckReport(moved).find("owner number 1 but the file's name says 7"), std::string::npos);
}

class PocheckStoreTest : public testsupport::StoreTest {
protected:
    void SetUp() override {
        // Set before the base SetUp so the store the fixture builds uses this record.
        creator_ = KeyRecord::Default();  // what the program reads with
        StoreTest::SetUp();
    }
    // The fixture stores records that no user file's entry names: the
    // directory and the store are named, which leaves out the whole
    // folder's check of counts against entries.
    int Run(std::string* out) { return RunPocheck(dir_.str() + " clandata mlandata", out); }
};

TEST_F(PocheckStoreTest, ChecksTheMessageStoreBesideTheDirectory) {
    Send();
    Send();
    std::string out;
    EXPECT_EQ(Run(&out), 0) << out;
    EXPECT_NE(out.find("clandata:\n"), std::string::npos) << out;
    // Two sends fill 1024 bytes, 512 per message.
    EXPECT_NE(out.find("mlandata:\nstore 1024 bytes, end of store 1024, last stamp 2\nmessages 2 (header 2), live 2, "
                       "references 2, bytes in use 1024 (live 1024), free extents 0 (0 bytes)\nverdict: consistent\n"),
              std::string::npos)
        << out;

    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    int atEnd = 0;
    // Takes a number and space without writing a head: one number and one 512-byte block become
    // leftovers.
    ASSERT_GE(AllocMessageSpace(*db_, &number, &stamp, &atEnd, 100), 0);
    EXPECT_EQ(Run(&out), 1) << out;
    EXPECT_NE(out.find("leftovers: 1 number(s) and 512 byte(s) held without a valid head"), std::string::npos) << out;

    db_->BeginUpdate();
    // The count of 7 is checked against the three numbers in use: the two sent and the one just
    // allocated.
    db_->WriteLink(kHdrMessageCount, 7);
    db_->EndUpdate();
    EXPECT_EQ(Run(&out), 2) << out;
    EXPECT_NE(out.find("error: message count 7 but 3 numbers in use"), std::string::npos) << out;
}

TEST_F(PocheckStoreTest, ACutStoreIsDamageNamingTheFirstMessageLost) {
    for (int i = 0; i < 4; ++i) Send();
    std::string out;
    ASSERT_EQ(Run(&out), 0) << out;
    const std::vector<std::uint8_t> whole = testing::ReadAll(storePath_);
    // Keeping 512 bytes retains only the first message, so message 2 and the two after it are
    // reported lost.
    testing::WriteAll(storePath_, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 512));
    out.clear();
    EXPECT_EQ(Run(&out), 2) << out;
    EXPECT_NE(out.find("error: message 2 and 2 more lie past the end of the file (512 bytes): the store was cut"),
              std::string::npos)
        << out;
    // A cut store is reported only as damage, with no leftover findings.
    EXPECT_EQ(out.find("leftovers"), std::string::npos) << out;
}

}  // namespace
}  // namespace orvo::postoffice
