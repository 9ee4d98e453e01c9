/*
 * Drives ImportBackupAlbum against real files in a scratch folder, then checks the folder listing,
 * the bytes of the built album and the message boxes shown. AlmBytes builds the backup files from
 * fixture records. The fixture's strict parser reads the result back, so a missing or extra byte
 * fails a test. Failure paths use the files layer's fault injection to make one numbered open,
 * read, write, rename or delete fail. Each such case then checks that the backup and any existing
 * album are byte for byte as before.
 */
#include "album/model/backup_album.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "album/model/album_file.h"
#include "album/model/album_test_support.h"
#include "album/model/messages.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::album {
namespace {

namespace fs = std::filesystem;
using fixture::Record;

// A backup file: magic, the name in a 32-byte field, the count, then each record as in an album
// file. The count is taken as given, so it may disagree with the records that follow.
std::vector<std::uint8_t> AlmBytes(const std::string& name, std::int32_t count, const std::vector<Record>& records) {
    std::vector<std::uint8_t> out(kBackupHeaderSize, 0);
    std::copy(kBackupMagic, kBackupMagic + kBackupMagicSize, out.begin());
    bytes::PutFixedText(out, kBackupNameOffset, 32, name);
    bytes::PutLE32(out, kBackupCountOffset, static_cast<std::uint32_t>(count));
    for (const Record& r : records) {
        auto b = fixture::RecordBytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// Three records with different flag mixes: none; private plus changed, with a set stamp and a
// 65,536-byte picture; and deleted.
std::vector<Record> ThreeRecords() {
    return {
        {"Beach", kTypeJpeg, 0, testing::PatternBytes(300, 1), "Sea", "", 0},
        {"Secret", kTypeGif, kFlagPrivate | kFlagChanged, testing::PatternBytes(65536, 2), "", "Gold", 1},
        {"Gone", kTypeJpeg, kFlagDeleted, testing::PatternBytes(10, 3), "", "", 0},
    };
}

class ImportBackupAlbumTest : public ::testing::Test {
protected:
    testing::ScratchDir dir{"backup"};
    // Records each message box instead of showing it; tests read answers.boxes.
    ScriptedBoxesForTesting answers;
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Every file name in the folder.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        // Sorted by byte, so names with an upper-case first letter come first: "Holiday.dat"
        // precedes "b.alm".
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ImportBackupAlbumTest, BuildsTheAlbumMarksEveryRecordNewAndDeletesTheBackup) {
    const auto records = ThreeRecords();
    testing::WriteAll(dir / "b1.alm", AlmBytes("Holiday", 3, records));

    // The backup is deleted on success, so only the new album remains.
    ASSERT_EQ(ImportBackupAlbum(Path("b1.alm")), kImportOk);
    EXPECT_EQ(Names(), std::vector<std::string>{"Holiday.dat"});
    EXPECT_TRUE(answers.boxes.empty());

    TAlbumHeader h;
    std::vector<fixture::Parsed> parsed;
    ASSERT_TRUE(fixture::ParseAlbum(testing::ReadAll(dir / "Holiday.dat"), &h, &parsed));
    // The template with the backup's name and count; nothing else changed.
    TAlbumHeader expected = TAlbumHeader::Template();
    expected.SetAlbumName("Holiday");
    expected.SetRecordCount(3);
    EXPECT_EQ(h.bytes, expected.bytes);
    ASSERT_EQ(parsed.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        Record r = records[i];
        // The only change the import makes to a record header is the added new flag; the date, the
        // stamp and the reserved byte come through as written.
        r.flags |= kFlagNew;
        auto want = fixture::RecordBytes(r);
        EXPECT_EQ(std::vector<std::uint8_t>(parsed[i].header.bytes.begin(), parsed[i].header.bytes.end()),
                  std::vector<std::uint8_t>(want.begin(), want.begin() + kRecordHeaderSize))
            << i;
        EXPECT_EQ(parsed[i].picture, records[i].picture) << i;
    }
}

TEST_F(ImportBackupAlbumTest, ThirtyTwoCharacterNameAndAnExistingAlbumOfThatName) {
    // 32 characters fill the name field with no room for a terminator; the name must still come
    // back whole, and the old file of that name is replaced.
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    testing::WriteAll(dir / (name + ".dat"), std::string("old album"));
    testing::WriteAll(dir / "b.alm", AlmBytes(name, 1, {ThreeRecords()[0]}));
    ASSERT_EQ(ImportBackupAlbum(Path("b.alm")), kImportOk);
    EXPECT_EQ(Names(), std::vector<std::string>{name + ".dat"});
    TAlbumHeader h;
    std::vector<fixture::Parsed> parsed;
    ASSERT_TRUE(fixture::ParseAlbum(testing::ReadAll(dir / (name + ".dat")), &h, &parsed));
    EXPECT_EQ(h.AlbumName(), name);
}

TEST_F(ImportBackupAlbumTest, AnAlbumNameThatDiffersOnlyInCaseReplacesThatAlbum) {
    // ResolveCase finds the existing file, so the album takes its lower-case name on disk instead
    // of adding a second file.
    testing::WriteAll(dir / "holiday.dat", std::string("old album"));
    testing::WriteAll(dir / "b.alm", AlmBytes("Holiday", 1, {ThreeRecords()[0]}));
    ASSERT_EQ(ImportBackupAlbum(Path("b.alm")), kImportOk);
    EXPECT_EQ(Names(), std::vector<std::string>{"holiday.dat"});
}

// Hostile or damaged backup files: refused with their code, the backup file
// kept, an existing album of the same name untouched, no "$" file left.
TEST_F(ImportBackupAlbumTest, RefusesDamagedAndHostileBackupFiles) {
    auto rec = ThreeRecords()[0];
    // Rewrites the record's first four bytes, the length LengthValid judges, then cuts the file to
    // keep bytes; 1u << 20 is far beyond these files' sizes and cuts nothing.
    auto withLength = [&](std::uint32_t length, std::size_t keep) {
        auto b = AlmBytes("Holiday", 1, {rec});
        bytes::PutLE32(b, kBackupHeaderSize, length);
        b.resize(std::min(b.size(), keep));
        return b;
    };
    auto badMagic = AlmBytes("Holiday", 1, {rec});
    badMagic[0] = 'X';
    auto cutHeader = AlmBytes("Holiday", 1, {rec});
    // 40 bytes end inside the 51-byte backup header, so the first read fails.
    cutHeader.resize(40);
    auto cutRecord = AlmBytes("Holiday", 1, {rec});
    // The backup header arrives whole, but 100 bytes are fewer than one record header.
    cutRecord.resize(kBackupHeaderSize + 100);
    // Counts two records but holds one, so the read of the second record header meets the end of
    // the file.
    auto twoCounted = AlmBytes("Holiday", 2, {rec});

    struct Case {
        const char* what;
        std::vector<std::uint8_t> alm;
        int expected;
    } cases[] = {
        {"another magic", badMagic, kImportNotBackup},
        {"header cut short", cutHeader, kImportNotBackup},
        {"name '.'", AlmBytes(".", 1, {rec}), kImportNotBackup},
        {"name '..'", AlmBytes("..", 1, {rec}), kImportNotBackup},
        {"empty name", AlmBytes("", 1, {rec}), kImportNotBackup},
        {"count 0", AlmBytes("Holiday", 0, {rec}), kImportBadCount},
        {"count -1", AlmBytes("Holiday", -1, {rec}), kImportBadCount},
        {"record length 227", withLength(227, 1u << 20), kImportPictureReadFailed},
        {"record length 0", withLength(0, 1u << 20), kImportPictureReadFailed},
        {"picture over 65,536 bytes", withLength(228 + 65537, 1u << 20), kImportPictureReadFailed},
        {"length past the end of the file", withLength(228 + 301, 1u << 20), kImportPictureReadFailed},
        {"record header cut short", cutRecord, kImportRecordHeaderReadFailed},
        {"more records counted than held", twoCounted, kImportRecordHeaderReadFailed},
    };
    // Written again before every case, so each case starts from an album the import must leave
    // untouched.
    const std::vector<std::uint8_t> existing = fixture::AlbumBytes("Holiday", {rec});
    for (const Case& c : cases) {
        testing::WriteAll(dir / "Holiday.dat", existing);
        testing::WriteAll(dir / "b.alm", c.alm);
        EXPECT_EQ(ImportBackupAlbum(Path("b.alm")), c.expected) << c.what;
        EXPECT_EQ(testing::ReadAll(dir / "b.alm"), c.alm) << c.what;
        EXPECT_EQ(testing::ReadAll(dir / "Holiday.dat"), existing) << c.what;
        // No temporary "Holiday.dat$" or any other file may be left behind.
        EXPECT_EQ(Names(), (std::vector<std::string>{"Holiday.dat", "b.alm"})) << c.what;
    }
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(ImportBackupAlbumTest, NamesWithSeparatorsStayInTheBackupFolder) {
    // Slashes and the colon become underscores in the file name, which keeps the album beside its
    // backup; the dots stay.
    testing::WriteAll(dir / "b.alm", AlmBytes("../../etc/x:y", 1, {ThreeRecords()[0]}));
    ASSERT_EQ(ImportBackupAlbum(Path("b.alm")), kImportOk);
    EXPECT_EQ(Names(), std::vector<std::string>{".._.._etc_x_y.dat"});
    TAlbumHeader h;
    std::vector<fixture::Parsed> parsed;
    ASSERT_TRUE(fixture::ParseAlbum(testing::ReadAll(dir / ".._.._etc_x_y.dat"), &h, &parsed));
    EXPECT_EQ(h.AlbumName(), "../../etc/x:y");  // the stored name stays as it was
}

TEST_F(ImportBackupAlbumTest, EveryFailingStepGivesItsCodeAndLeavesTheOldAlbum) {
    const auto rec = ThreeRecords()[0];
    const auto alm = AlmBytes("Holiday", 1, {rec});
    const auto existing = fixture::AlbumBytes("Holiday", {ThreeRecords()[1]});
    using files::fault::Op;
    struct Case {
        Op op;
        int n;
        int expected;
    } cases[] = {
        {Op::Open, 1, kImportOpenFailed},
        {Op::Read, 1, kImportNotBackup},
        {Op::Open, 2, kImportCreateFailed},
        {Op::Write, 1, kImportCreateFailed},
        {Op::Read, 2, kImportHeaderReadFailed},
        {Op::Read, 3, kImportRecordHeaderReadFailed},
        {Op::Write, 2, kImportRecordHeaderWriteFailed},
        {Op::Read, 4, kImportPictureReadFailed},
        {Op::Write, 3, kImportPictureWriteFailed},
        {Op::Write, 4, kImportFinishFailed},
        {Op::Rename, 1, kImportFinishFailed},
    };
    // Failures are counted per kind of operation, in the order the import makes them. Open 1 is
    // the backup, open 2 the temporary album. Read 1 is the backup header, read 2 the template
    // read back, read 3 a record header, read 4 its picture. Write 1 is the template, write 2 the
    // record header, write 3 the picture, write 4 the album header. The rename is the commit.
    for (const Case& c : cases) {
        testing::WriteAll(dir / "Holiday.dat", existing);
        testing::WriteAll(dir / "b.alm", alm);
        answers.boxes.clear();
        int result;
        {
            // Fault injection ends with the scope, so the checks below and the next case run
            // normally.
            files::fault::Scope scope;
            files::fault::FailNth(c.op, c.n, files::kErrorAccessDenied);
            result = ImportBackupAlbum(Path("b.alm"));
        }
        EXPECT_EQ(result, c.expected) << static_cast<int>(c.op) << "#" << c.n;
        EXPECT_EQ(testing::ReadAll(dir / "Holiday.dat"), existing) << c.expected;
        EXPECT_EQ(testing::ReadAll(dir / "b.alm"), alm) << c.expected;
        EXPECT_EQ(Names(), (std::vector<std::string>{"Holiday.dat", "b.alm"})) << c.expected;
        // Only a failing open of the backup shows a box, and its text starts with E0029:.
        if (c.expected == kImportOpenFailed) {
            ASSERT_EQ(answers.boxes.size(), 1u);
            EXPECT_EQ(answers.boxes[0].text.rfind("E0029:", 0), 0u) << answers.boxes[0].text;
        } else {
            EXPECT_TRUE(answers.boxes.empty()) << c.expected;
        }
    }
}

TEST_F(ImportBackupAlbumTest, AFailingDeleteOfTheBackupWarnsAndStillSucceeds) {
    // A file name outside ASCII: the message carries it as Windows-1252.
    const std::string alm = "f\xC3\xA9te.alm";
    testing::WriteAll(dir / alm, AlmBytes("Holiday", 1, {ThreeRecords()[0]}));
    int result;
    {
        files::fault::Scope scope;
        // Only the delete fails; the album is already committed by then, so the result stays
        // success.
        files::fault::FailNth(files::fault::Op::Delete, 1, files::kErrorSharingViolation);
        result = ImportBackupAlbum(Path(alm));
    }
    EXPECT_EQ(result, kImportOk);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].text, "Delete ALMFile f\xE9te.alm failed !");
    EXPECT_EQ(answers.boxes[0].caption, "") << "under the application's title";
    EXPECT_EQ(answers.boxes[0].icon, BoxIcon::Warning);
    // When its delete fails, the backup is kept beside the new album.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Holiday.dat", alm}));
}

}  // namespace
}  // namespace orvo::album
