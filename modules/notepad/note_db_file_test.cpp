/*
 * Checks CNoteDbFileManager against note files built byte by byte from the layout in
 * note_db_file.h. Builders compose a header, an application block with categories, an opaque sort
 * block and record blocks, and the fixture writes them into a scratch folder. Each test opens the
 * file and checks what was read, often after overwriting one field or cutting the file short. It
 * then saves and compares the saved bytes and the .BAK backup with what it expects. The
 * files::fault hooks inject failing or short operations and count system calls, and forked
 * processes probe file sharing and races between savers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/store_status.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::notepad {
namespace {

namespace fs = std::filesystem;
using bytes::Bytes;

// One record as the builders store it: flags use the record-flag bits of note_db_file.h, and data
// is written raw after the 40-byte head with no terminator.
struct StoredRec {
    std::uint32_t id;
    std::uint16_t flags;
    std::uint32_t category;
    std::string data;
};

// Writes the fields in RecordOffset order and zero-fills the unused words at 12, 20 and 32 and the
// half-word at 26. For kThree's "second" the block is 40 + 6 = 46 bytes, with size 46 at 0 and
// data length 6 at 36.
Bytes RecordBlock(const StoredRec& r) {
    bytes::Writer w;
    w.LE32(kRecordHeadSize + static_cast<std::uint32_t>(r.data.size()));
    w.LE32(kBlockType);
    w.LE32(kRecordHeadSize);
    w.LE32(0);
    w.LE32(r.id);
    w.LE32(0);
    w.LE16(r.flags);
    w.LE16(0);
    w.LE32(r.category);
    w.LE32(0);
    w.LE32(static_cast<std::uint32_t>(r.data.size()));
    w.Raw(r.data);
    return w.take();
}

// A head of kAppInfoHeadSize bytes, then the category block and `extra` trailing bytes. Capacity
// and used both equal kCategoryBlockSize + extra, and the block's size is the head plus that. The
// 16-bit type followed by a zero half-word reads as kBlockType in a 32-bit view.
Bytes AppInfoWithCategories(std::uint32_t extra = 0) {
    bytes::Writer w;
    const std::uint32_t capacity = kCategoryBlockSize + extra;
    w.LE32(kAppInfoHeadSize + capacity);
    w.LE16(kBlockType);
    w.LE16(0);
    w.LE32(kAppInfoHeadSize);
    w.FixedText(32, "MemoDB");
    w.LE32(capacity);
    w.LE32(capacity);
    w.LE32(0x0BADF00D);
    Bytes cat(kCategoryBlockSize, 0);
    // Category names sit in 16-byte slots from offset 2, so slot 0 is "Unfiled" and slot 1 is
    // "Business", the name ReadsHeaderBlocksAndRecords expects from GetAt(1).
    bytes::PutFixedText(cat, 2, 16, "Unfiled");
    bytes::PutFixedText(cat, 18, 16, "Business");
    cat[259] = 1;
    cat[274] = 9;
    w.Raw(cat);
    // The trailing bytes are i*7 truncated to a byte, so they are not all zero; with extra 5,
    // GetAppDataLength reports 5, the bytes past the category block.
    for (std::uint32_t i = 0; i < extra; ++i) w.U8(static_cast<std::uint8_t>(i * 7));
    return w.take();
}

// Only the size word is set; every other head field, including the used length at kAiUsed, keeps
// the 0x5C filler, which SortInformationRequestsStayInsideTheBlockRead relies on.
Bytes SortInfo(std::uint32_t size) {
    Bytes b(size, 0x5C);
    bytes::PutLE32(b, 0, size);
    return b;
}

// Fields follow HeaderOffset order. The zero half-word pads the name out to offset 40, and 0x0008
// fills the attributes. The values 11 to 77 fill kHdrValueA to kHdrValueG, with a zero pad after
// the 16-bit kHdrValueC, so a save can be checked to carry each value.
Bytes Header(std::uint32_t count, std::uint32_t appSize, std::uint32_t sortSize) {
    bytes::Writer w;
    w.LE32(kHeaderSize);
    w.LE16(kHeaderType);
    w.FixedText(32, "MemoDB");
    w.LE16(0);
    w.LE32(0x0008);
    for (std::uint32_t v : {11u, 22u}) w.LE32(v);
    w.LE16(33);
    w.LE16(0);
    for (std::uint32_t v : {44u, 55u, 66u, 77u}) w.LE32(v);
    w.LE32(count);
    w.LE32(appSize);
    w.LE32(sortSize);
    return w.take();
}

// The header's count and block sizes are taken from what is written, so the file agrees with
// itself; passing {} for app gives an app-info size of 0 and no application block.
Bytes NoteFile(const std::vector<StoredRec>& recs, const Bytes& app = AppInfoWithCategories(), const Bytes& sort = {}) {
    bytes::Writer w;
    w.Raw(Header(static_cast<std::uint32_t>(recs.size()), static_cast<std::uint32_t>(app.size()),
                 static_cast<std::uint32_t>(sort.size())));
    w.Raw(app);
    w.Raw(sort);
    for (const StoredRec& r : recs) w.Raw(RecordBlock(r));
    return w.take();
}

// The second record is private and in category 1, and the third carries the modified flag; the
// data lengths are 10, 6 and 6.
const std::vector<StoredRec> kThree = {
    {1001, 0, 0, "first note"}, {1002, 0x10, 1, "second"}, {1003, 0x01, 0, "third!"}};

class NoteFileTest : public ::testing::Test {
protected:
    NoteFileTest() : folder_("notes") {}

    // With the empty file name Manager() passes, the manager uses kDefaultNoteFileName in the
    // folder, as PathsAndBackupNames shows.
    std::string NotePath() const { return (folder_.path() / kDefaultNoteFileName).string(); }
    // The backup keeps the note file's stem and swaps its extension for .BAK, as BackupPathOf does
    // for this name.
    std::string BackupPath() const { return (folder_.path() / "GenericDB.BAK").string(); }
    void Put(const Bytes& b) { testing::WriteAll(NotePath(), b); }
    Bytes Note() const { return testing::ReadAll(NotePath()); }
    // Lets a test check that a save leaves no temporary or stray file in the folder.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_.path())) names.insert(e.path().filename().string());
        return names;
    }
    // The note store's manager: categories used, mode 6, no mode-driven opening.
    std::unique_ptr<CNoteDbFileManager> Manager() const {
        return std::make_unique<CNoteDbFileManager>(nullptr, 3, "MemoDB", "", folder_.str(), 6, false);
    }

    files::fault::Scope faults_;
    testing::ScratchDir folder_;
};

// An empty file opens with kOk and no records or blocks. IsOpen is false afterwards, so the file
// is closed once read, and reading alone leaves the changed mark clear.
TEST_F(NoteFileTest, ZeroByteFileIsAnEmptyDatabase) {
    Put({});
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    EXPECT_EQ(m->Count(), 0u);
    EXPECT_TRUE(m->AppInfo().empty());
    EXPECT_TRUE(m->SortInfo().empty());
    EXPECT_FALSE(m->IsOpen());
    EXPECT_FALSE(m->IsChanged());
}

// Records keep file order, so At(1) is id 1002; flag 0x10 reads as private and 0x01 as modified.
// LoadCategories parses the category block kept from the read.
TEST_F(NoteFileTest, ReadsHeaderBlocksAndRecords) {
    Put(NoteFile(kThree, AppInfoWithCategories(5), SortInfo(60)));
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    ASSERT_EQ(m->Count(), 3u);
    EXPECT_FALSE(m->IsChanged());
    EXPECT_EQ(m->At(1)->GetId(), 1002);
    EXPECT_TRUE(m->At(1)->IsPrivate());
    EXPECT_EQ(m->At(1)->GetCategory(), 1);
    EXPECT_TRUE(m->At(2)->IsModified());
    EXPECT_EQ(m->GetAppDataLength(), 5);
    EXPECT_EQ(m->SortInfo().size(), 60u);
    ASSERT_EQ(m->LoadCategories(), kOk);
    EXPECT_STREQ(m->GetCategoryManager()->GetAt(1)->GetNamePointer(), "Business");
}

// With an app-info size of 0, the sort block is read straight after the 84-byte header.
TEST_F(NoteFileTest, SortInformationWithoutApplicationInformationReads) {
    Put(NoteFile(kThree, {}, SortInfo(8)));
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    EXPECT_EQ(m->Count(), 3u);
    EXPECT_TRUE(m->AppInfo().empty());
    EXPECT_EQ(m->SortInfo().size(), 8u);
}

TEST_F(NoteFileTest, SortInformationRequestsStayInsideTheBlockRead) {
    // The sort-information block is carried opaque, so its head may say
    // anything; asking for it must not read past what was read.
    struct Case {
        const char* what;
        std::uint32_t size;
        std::uint32_t used;  // 0: leave the filler bytes
        std::int32_t status;
    };
    // The used length counts data after the 56-byte head, so it must fit within size - 56. A
    // 60-byte block allows used 4 and refuses 5, the untouched filler value 0x5C5C5C5C is far past
    // that, and an 8-byte block is shorter than the head itself.
    const Case cases[] = {
        {"shorter than a head", 8, 0, kBadSortInfo},
        {"used length past the block", 60, 0, kBadSortInfo},
        {"used length one past the block", 60, 5, kBadSortInfo},
        {"used length fills the block", 60, 4, kOk},
    };
    for (const Case& c : cases) {
        Bytes sort = SortInfo(c.size);
        if (c.used) bytes::PutLE32(sort, kAiUsed, c.used);
        Put(NoteFile(kThree, {}, sort));
        auto m = Manager();
        ASSERT_EQ(m->OpenDatabase(), kOk) << c.what;
        std::uint8_t out[16] = {};
        AppInfoRequest request;
        request.bufferSize = sizeof out;
        request.data = out;
        EXPECT_EQ(m->GetSortInfo(&request), c.status) << c.what;
        // On success the request reports the used length, and the copied data begins with the
        // filler byte that follows the head.
        if (c.status == kOk) {
            EXPECT_EQ(request.length, c.used) << c.what;
            EXPECT_EQ(out[0], 0x5C) << c.what;
        }
    }
}

// Each case keeps the first `cut` bytes of a valid file and expects a status plus the number of
// records read before the failure; the manager closes the file on every failure.
TEST_F(NoteFileTest, ShortFilesKeepWhatWasRead) {
    const Bytes whole = NoteFile(kThree);
    const std::size_t thirdStart = whole.size() - RecordBlock(kThree[2]).size();
    struct Case {
        std::size_t cut;
        std::int32_t status;
        std::uint32_t kept;
    };
    // Cuts at 40 and 83 stop inside the 84-byte header, and 184 stops inside the application
    // block. thirdStart + 20 leaves half of the third record's head and thirdStart leaves none;
    // both are refused as a bad head with two records kept. Two bytes short leaves the head whole
    // but its data short.
    const Case cases[] = {
        {40, kBadHeader, 0},
        {83, kBadHeader, 0},
        {kHeaderSize + 100, kBadAppInfo, 0},
        {thirdStart + 20, kBadRecordHeader, 2},
        {thirdStart, kBadRecordHeader, 2},
        {whole.size() - 2, kReadShort, 2},
    };
    for (const Case& c : cases) {
        Put(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cut)));
        auto m = Manager();
        EXPECT_EQ(m->OpenDatabase(), c.status) << "cut at " << c.cut;
        EXPECT_EQ(m->Count(), c.kept) << "cut at " << c.cut;
        EXPECT_FALSE(m->IsOpen());
    }
}

// One 32-bit field at a time is overwritten in a file with all three kinds of block, and `kept` is
// how many records were read before the status. app, sort, rec0 and rec2 are the starts of the
// application block, the 16-byte sort block, and the first and third records.
TEST_F(NoteFileTest, HostileLengthsAndOffsetsAreRefused) {
    const Bytes good = NoteFile(kThree, AppInfoWithCategories(), SortInfo(16));
    const std::size_t app = kHeaderSize;
    const std::size_t sort = app + AppInfoWithCategories().size();
    const std::size_t rec0 = sort + 16;
    const std::size_t rec2 = rec0 + RecordBlock(kThree[0]).size() + RecordBlock(kThree[1]).size();
    // The header's type is 16 bits; the name's first two bytes follow it.
    const std::uint32_t nameStart = static_cast<std::uint32_t>(bytes::GetLE16(good, 6)) << 16;
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        std::int32_t status;
        std::uint32_t kept;
    };
    // Record sizes 39 and 65521 are refused, as are data offsets 0 and 4000. Categories 16 and
    // above are refused and 15 is read. A size within the buffer but past the file reads short,
    // and the data length field is not used. The count must match the records exactly: a huge
    // count reads all three and then finds no head, and a count of two leaves the third record's
    // bytes refused.
    const Case cases[] = {
        {"header size", 0, 1000, kBadHeader, 0},
        {"header size zero", 0, 0, kBadHeader, 0},
        {"header type 7", 4, nameStart | 7, kBadHeader, 0},
        {"header type 0", 4, nameStart, kBadHeader, 0},
        {"app-info beyond the file", 76, 0x7FFFFFF0, kBadAppInfo, 0},
        {"app-info below its head", 76, 20, kBadAppInfo, 0},
        {"app-info own size", app + 0, 999, kBadAppInfo, 0},
        {"app-info data offset", app + 8, 60, kBadAppInfo, 0},
        {"app-info capacity", app + 44, 5000, kBadAppInfo, 0},
        {"app-info used past capacity", app + 48, kCategoryBlockSize + 1, kBadAppInfo, 0},
        {"sort-info beyond the file", 80, 0xFFFFFFFF, kBadSortInfo, 0},
        {"sort-info own size", sort, 17, kBadSortInfo, 0},
        {"record size below 40", rec0, 39, kBadRecordHeader, 0},
        {"record size past the buffer", rec0, 65521, kBadRecordHeader, 0},
        {"record size huge", rec0, 0xFFFFFFFF, kBadRecordHeader, 0},
        {"record data offset", rec0 + 8, 0, kBadRecordHeader, 0},
        {"record data offset past the data", rec0 + 8, 4000, kBadRecordHeader, 0},
        {"record size past the file", rec0, 65000, kReadShort, 0},
        {"record count huge", 72, 0xFFFFFFFF, kBadRecordHeader, 3},
        {"record count one short", 72, 2, kBadRecordHeader, 2},
        {"record count zero", 72, 0, kBadRecordHeader, 0},
        {"record data length ignored", rec0 + 36, 0xFFFFFFFF, kOk, 3},
        {"record category 0xFFFFFFFF", rec0 + 28, 0xFFFFFFFF, kBadRecordHeader, 0},
        {"record category 16", rec0 + 28, 16, kBadRecordHeader, 0},
        {"the last record's category 16", rec2 + 28, 16, kBadRecordHeader, 2},
        {"record category 15", rec0 + 28, 15, kOk, 3},
    };
    // Each case starts from the unchanged good file and a new manager, so no overwrite carries
    // into the next case.
    for (const Case& c : cases) {
        Bytes b = good;
        bytes::PutLE32(b, c.offset, c.value);
        Put(b);
        auto m = Manager();
        EXPECT_EQ(m->OpenDatabase(), c.status) << c.what;
        EXPECT_EQ(m->Count(), c.kept) << c.what;
        if (c.status == kOk) {
            // Where a case is accepted, the first record's data still has its stored 10 bytes.
            EXPECT_EQ(m->At(0)->GetDataLength(), kThree[0].data.size()) << c.what;
        }
    }
    // Any byte after the counted records is left out by the count too.
    Bytes longer = good;
    // A single trailing zero byte after the counted records is refused, although all three records
    // are read and kept.
    longer.push_back(0);
    Put(longer);
    auto m = Manager();
    EXPECT_EQ(m->OpenDatabase(), kBadRecordHeader);
    EXPECT_EQ(m->Count(), 3u);
}

// Marking the manager changed forces a full rewrite from what was parsed. An identical result
// shows that the header values, the extra application bytes and the opaque sort block are all
// carried. The backup equals the new file, and the listing shows no temporary file left.
TEST_F(NoteFileTest, ForcedSaveOfAnUnchangedFileIsByteIdentical) {
    const Bytes original = NoteFile(kThree, AppInfoWithCategories(3), SortInfo(12));
    Put(original);
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    m->SetChangedMark(true);
    ASSERT_EQ(m->SaveNoteDatabase(), kOk);
    EXPECT_FALSE(m->IsChanged());
    EXPECT_FALSE(m->IsSaving());
    EXPECT_EQ(Note(), original);
    EXPECT_EQ(testing::ReadAll(BackupPath()), original);
    EXPECT_EQ(Listing(), (std::set<std::string>{"GenericDB.DAT", "GenericDB.BAK"}));
}

// MarkDeleted keeps record 1001 with the deleted flag, while DeleteRecord drops 1003, so the
// header count becomes 2.
TEST_F(NoteFileTest, SaveWritesFlagsCountsAndBlockSizes) {
    Put(NoteFile(kThree));
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    CDbRecord r;
    r.SetId(1001);
    ASSERT_EQ(m->MarkDeleted(&r), kOk);
    r.SetId(1003);
    ASSERT_EQ(m->DeleteRecord(r), kOk);
    ASSERT_EQ(m->SaveNoteDatabase(), kOk);

    const Bytes saved = Note();
    EXPECT_EQ(bytes::GetLE32(saved, kHdrRecordCount), 2u);
    EXPECT_EQ(bytes::GetLE32(saved, kHdrAppInfoSize), AppInfoWithCategories().size());
    EXPECT_EQ(bytes::GetLE32(saved, kHdrSortInfoSize), 0u);
    EXPECT_EQ(bytes::GetLE32(saved, kHdrValueG), 77u) << "header values are carried";
    // Records follow the 84-byte header and the application block. The first record is 40 + 10
    // bytes, so the second starts 50 bytes later and the file ends 46 bytes after that.
    const std::size_t rec0 = kHeaderSize + AppInfoWithCategories().size();
    EXPECT_EQ(bytes::GetLE16(saved, rec0 + kRecFlags), 0x02);
    const std::size_t rec1 = rec0 + kRecordHeadSize + kThree[0].data.size();
    EXPECT_EQ(bytes::GetLE16(saved, rec1 + kRecFlags), 0x10);
    EXPECT_EQ(saved.size(), rec1 + kRecordHeadSize + kThree[1].data.size());
    // The backup holds the new content, not the file as it was before the save.
    EXPECT_EQ(testing::ReadAll(BackupPath()), saved);

    auto again = Manager();
    ASSERT_EQ(again->OpenDatabase(), kOk);
    EXPECT_EQ(again->Count(), 2u);
    // The deleted record is still stored and reads back with its deleted flag.
    EXPECT_TRUE(again->At(0)->IsDeleted());
}

TEST_F(NoteFileTest, SaveWithoutChangesLeavesTheNoteFileAndStillBacksUp) {
    const Bytes original = NoteFile(kThree);
    Put(original);
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    // Writes are counted from here, so only the save's own writes are compared.
    const int writes = files::fault::Count(files::fault::Op::Write);
    ASSERT_EQ(m->SaveNoteDatabase(), kOk);
    EXPECT_EQ(Note(), original);
    EXPECT_EQ(testing::ReadAll(BackupPath()), original);
    // Only the backup copy wrote anything.
    EXPECT_LE(files::fault::Count(files::fault::Op::Write) - writes, 1);
}

// No note file exists and the manager was never opened. The saved file has the header and one
// 43-byte record block but no application block, 84 + 40 + 3 = 127 bytes, and a backup is made as
// well.
TEST_F(NoteFileTest, SavingANewFileCreatesIt) {
    auto m = Manager();
    CDbRecord r;
    r.SetId(5);
    // SetData returns 0 on success here.
    EXPECT_EQ(0, r.SetData(3, "new"));
    ASSERT_EQ(m->AddRecord(&r), kOk);
    ASSERT_EQ(m->SaveNoteDatabase(), kOk);
    const Bytes saved = Note();
    EXPECT_EQ(saved.size(), kHeaderSize + kRecordHeadSize + 3);
    EXPECT_EQ(bytes::GetLE32(saved, 0), kHeaderSize);
    EXPECT_EQ(Listing(), (std::set<std::string>{"GenericDB.DAT", "GenericDB.BAK"}));
}

// Each case fails the n-th call of one file operation with the given error. Failures while the
// note file is written or renamed into place leave the old file, keep the changed mark and let a
// later save succeed. The second rename is the backup's: when it fails, the note file has already
// been replaced, the changes count as saved and only the backup is missing.
TEST_F(NoteFileTest, FailedWritesLeaveThePreviousFile) {
    using files::fault::Op;
    struct Case {
        const char* what;
        Op op;
        int n;
        std::uint32_t error;
        std::int32_t status;
        bool noteChanged;
    };
    const Case cases[] = {
        {"first write", Op::Write, 1, files::kErrorWriteFault, kWriteFailed, false},
        {"the record writes", Op::Write, 3, files::kErrorDiskFull, kWriteFailed, false},
        {"putting the file in place", Op::Rename, 1, files::kErrorAccessDenied, kWriteFailed, false},
        {"creating the temporary file", Op::Create, 1, files::kErrorAccessDenied, kWriteFailed, false},
        {"the backup copy", Op::Rename, 2, files::kErrorAccessDenied, kBackupFailed, true},
    };
    for (const Case& c : cases) {
        // Clears the previous case's injected failure before this case reads the file.
        files::fault::Reset();
        // The backup is removed each round so the listing shows whether this save made one.
        fs::remove(BackupPath());
        const Bytes original = NoteFile(kThree);
        Put(original);
        auto m = Manager();
        ASSERT_EQ(m->OpenDatabase(), kOk);
        CDbRecord r;
        r.SetId(1002);
        ASSERT_EQ(m->MarkDeleted(&r), kOk);
        // Armed only after the read, so the injected failure hits the save.
        files::fault::FailNth(c.op, c.n, c.error);
        EXPECT_EQ(m->SaveNoteDatabase(), c.status) << c.what;
        files::fault::Reset();
        if (c.noteChanged) {
            EXPECT_NE(Note(), original) << c.what;
            EXPECT_FALSE(m->IsChanged()) << c.what;
            EXPECT_EQ(Listing(), std::set<std::string>{"GenericDB.DAT"}) << c.what;
        } else {
            EXPECT_EQ(Note(), original) << c.what;
            EXPECT_TRUE(m->IsChanged()) << c.what;
            EXPECT_EQ(Listing(), std::set<std::string>{"GenericDB.DAT"}) << c.what;
            // A later save tries again and succeeds.
            EXPECT_EQ(m->SaveNoteDatabase(), kOk) << c.what;
            EXPECT_NE(Note(), original) << c.what;
        }
    }
}

// What a save asks of the system, as the send's budget is held: the note
// file and its backup are each written beside their place and flushed once,
// and their folder is flushed once for both renames (on a disk; where the
// folder lies in memory only the folder's flush reaches for it).
TEST_F(NoteFileTest, ASaveFlushesEachFileOnceAndTheirFolderOnce) {
    Put(NoteFile(kThree));
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    m->SetChangedMark(true);
    // Whether the note file lies in memory decides the flush count expected below: only the
    // folder's flush, or one each for the note file, its backup and their folder.
    const bool inMemory =
        files::File::Open(NotePath(), files::kRead, files::kShareAll, files::Disposition::OpenExisting).KeptInMemory();
    // Calls are counted as a difference, so those made while opening and reading are left out.
    const files::SystemCalls before = files::CountedSystemCalls();
    ASSERT_EQ(m->SaveNoteDatabase(), kOk);
    const files::SystemCalls made = files::CountedSystemCalls() - before;
    std::printf("a note save: %llu calls: %llu flushes, %llu writes, %llu reads, %llu opens\n",
                static_cast<unsigned long long>(made.Total()), static_cast<unsigned long long>(made.flush),
                static_cast<unsigned long long>(made.write), static_cast<unsigned long long>(made.read),
                static_cast<unsigned long long>(made.open));
    EXPECT_EQ(made.flush, inMemory ? 1u : 3u);
    // The note file's header, its application block and its records; the
    // backup's copy in one.
    EXPECT_EQ(made.write, 4u);
    EXPECT_EQ(testing::ReadAll(BackupPath()), Note());
}

// A note file reached through a link from another folder: the save writes
// the file at the link's end, the backup goes beside that file, and the link
// stays a link with nothing left beside it.
TEST_F(NoteFileTest, ASaveThroughALinkWritesTheFileAndItsBackupAtTheLinksEnd) {
    testing::ScratchDir elsewhere("real");
    const std::string end = (elsewhere.path() / kDefaultNoteFileName).string();
    testing::WriteAll(end, NoteFile(kThree));
    // The note path in the scratch folder becomes a symbolic link to a real file in another
    // folder.
    ASSERT_EQ(::symlink(end.c_str(), NotePath().c_str()), 0);
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    CDbRecord r;
    r.SetId(1002);
    ASSERT_EQ(m->MarkDeleted(&r), kOk);
    ASSERT_EQ(m->SaveNoteDatabase(), kOk);
    EXPECT_TRUE(fs::is_symlink(NotePath()));
    // The file at the link's end holds the new save.
    EXPECT_NE(testing::ReadAll(end), NoteFile(kThree));
    EXPECT_EQ(testing::ReadAll(elsewhere.path() / "GenericDB.BAK"), testing::ReadAll(end));
    EXPECT_EQ(Listing(), std::set<std::string>{"GenericDB.DAT"});
    std::set<std::string> there;
    for (const auto& e : fs::directory_iterator(elsewhere.path())) there.insert(e.path().filename().string());
    EXPECT_EQ(there, (std::set<std::string>{"GenericDB.DAT", "GenericDB.BAK"}));
}

// The fault hooks shorten reads and writes (7 and 5 here) before the manager opens, so both the
// read and the forced save run under them. An identical result shows both keep going until every
// byte has moved.
TEST_F(NoteFileTest, ShortWritesAndReadsStillMoveEverything) {
    const Bytes original = NoteFile(kThree, AppInfoWithCategories(2), SortInfo(9));
    Put(original);
    files::fault::ShortIo(files::fault::Op::Read, 7);
    files::fault::ShortIo(files::fault::Op::Write, 5);
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    m->SetChangedMark(true);
    ASSERT_EQ(m->SaveNoteDatabase(), kOk);
    files::fault::Reset();
    EXPECT_EQ(Note(), original);
}

// Builds 400 records with data lengths (i * 997) % 3001, so i = 0 gives 0, i = 3 gives 2991 and i
// = 4 gives 987. Record 123 is at the 65480-byte maximum. Flags i % 32 cover every combination of
// the five flag bits, and categories i % 16 cover all sixteen.
TEST_F(NoteFileTest, ManyRecordsOfMixedSizesRoundTrip) {
    std::vector<StoredRec> recs;
    for (std::uint32_t i = 0; i < 400; ++i) {
        const std::size_t len = i == 123 ? kMaxRecordData : (i * 997u) % 3001u;
        const auto pattern = testing::PatternBytes(len, i + 1);
        recs.push_back(
            {5000 + i, static_cast<std::uint16_t>(i % 32), i % 16, std::string(pattern.begin(), pattern.end())});
    }
    const Bytes original = NoteFile(recs);
    Put(original);
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    ASSERT_EQ(m->Count(), 400u);
    EXPECT_EQ(m->At(123)->GetDataLength(), kMaxRecordData);
    EXPECT_EQ(m->At(399)->GetId(), 5399);
    m->SetChangedMark(true);
    ASSERT_EQ(m->SaveNoteDatabase(), kOk);
    EXPECT_EQ(Note(), original);

    // A record too large for the transfer buffer is refused on reading.
    recs[7].data.assign(kMaxRecordData + 1, 'x');
    Put(NoteFile(recs));
    auto big = Manager();
    EXPECT_EQ(big->OpenDatabase(), kBadRecordHeader);
    EXPECT_EQ(big->Count(), 7u);
}

// The last error another process gets when it opens `path` for reading
// (0 when it could open it).
std::uint32_t OpenErrorInAnotherProcess(const std::string& path) {
    // The child's exit status carries the error; exit statuses hold 8 bits, so errors are clamped
    // to 255, and a child that does not exit normally also counts as 255.
    const pid_t pid = ::fork();
    if (pid == 0) {
        files::File f = files::File::Open(path, files::kRead, files::kShareAll, files::Disposition::OpenExisting);
        ::_exit(f.valid() ? 0 : static_cast<int>(std::min<std::uint32_t>(files::GetLastError(), 255)));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 255;
}

// Probes the file that is open at the first read or write.
class ProbingManager : public CNoteDbFileManager {
public:
    explicit ProbingManager(const std::string& folder)
        : CNoteDbFileManager(nullptr, 3, "MemoDB", "", folder, 6, false) {}
    // Both overrides probe before the first transfer, so the file is tested while the manager
    // holds it open.
    std::int32_t ReadUpTo(void* buffer, std::uint32_t* count) override {
        Probe();
        return CNoteDbFileManager::ReadUpTo(buffer, count);
    }
    std::int32_t WriteExact(const void* buffer, std::uint32_t count) override {
        Probe();
        return CNoteDbFileManager::WriteExact(buffer, count);
    }
    // Runs once. It records Path() at that moment and whether another process can open it. It also
    // records whether another process can open the note file itself, and whether a second open in
    // this process succeeds.
    void Probe() {
        if (probed_.has_value()) return;
        probedPath_ = text::ToNative(Path());
        probed_ = OpenErrorInAnotherProcess(probedPath_);
        noteFile_ = OpenErrorInAnotherProcess(noteFilePath_);
        sameProcess_ =
            files::File::Open(probedPath_, files::kRead, files::kShareAll, files::Disposition::OpenExisting).valid();
    }
    std::optional<std::uint32_t> probed_;
    std::string probedPath_;
    std::string noteFilePath_;
    std::uint32_t noteFile_ = 0;
    bool sameProcess_ = true;
};

// While it is read, the note file refuses other openers in this process and in another. Once
// OpenDatabase returns, another process can open it again. The writer saves without having read,
// with its changed mark set.
TEST_F(NoteFileTest, AnotherOpenerIsRefusedWhileTheFileIsReadOrWritten) {
    Put(NoteFile(kThree));
    ProbingManager reader(folder_.str());
    reader.noteFilePath_ = NotePath();
    ASSERT_EQ(reader.OpenDatabase(), kOk);
    ASSERT_TRUE(reader.probed_.has_value());
    EXPECT_EQ(*reader.probed_, files::kErrorSharingViolation);
    EXPECT_FALSE(reader.sameProcess_);
    EXPECT_EQ(OpenErrorInAnotherProcess(NotePath()), 0u) << "released after reading";

    ProbingManager writer(folder_.str());
    writer.noteFilePath_ = NotePath();
    writer.SetChangedMark(true);
    ASSERT_EQ(writer.SaveNoteDatabase(), kOk);
    ASSERT_TRUE(writer.probed_.has_value());
    EXPECT_EQ(*writer.probed_, files::kErrorSharingViolation) << writer.probedPath_;
    EXPECT_EQ(writer.noteFile_, files::kErrorSharingViolation) << "the note file is held while its copy is written";
    EXPECT_FALSE(writer.sameProcess_);
    EXPECT_EQ(OpenErrorInAnotherProcess(NotePath()), 0u) << "released after writing";
}

// Replaces the note file from another process, the way every replacing
// write of ours goes (a copy renamed over it), at the first write of a save.
class RacedManager : public CNoteDbFileManager {
public:
    RacedManager(const std::string& folder, std::string note)
        : CNoteDbFileManager(nullptr, 3, "MemoDB", "", folder, 6, false), note_(std::move(note)) {}
    // At the first write only, a forked child replaces the note file with three bytes. The parent
    // waits, so the replacement is finished before the save's own write goes ahead, and
    // otherWrite_ keeps the child's result (0 for success).
    std::int32_t WriteExact(const void* buffer, std::uint32_t count) override {
        if (!raced_) {
            raced_ = true;
            const pid_t pid = ::fork();
            if (pid == 0) {
                const bool ok = files::WriteWholeFile(note_, Bytes{'n', 'e', 'w'});
                ::_exit(ok ? 0 : static_cast<int>(std::min<std::uint32_t>(files::GetLastError(), 255)));
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            otherWrite_ = WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 255;
        }
        return CNoteDbFileManager::WriteExact(buffer, count);
    }
    std::string note_;
    bool raced_ = false;
    std::uint32_t otherWrite_ = 0;
};

// A save that takes its time: at its first write (the note file held) it
// writes a byte to `ready`, then waits 300 ms.
class SlowSaver : public CNoteDbFileManager {
public:
    SlowSaver(const std::string& folder, int ready)
        : CNoteDbFileManager(nullptr, 3, "MemoDB", "", folder, 6, false), ready_(ready) {}
    std::int32_t WriteExact(const void* buffer, std::uint32_t count) override {
        // Only the first write signals and sleeps, since ready_ is then set negative; the ! and
        // the void cast discard the pipe write's result.
        if (ready_ >= 0) {
            (void)!::write(ready_, "x", 1);
            ready_ = -1;
            ::usleep(300 * 1000);
        }
        return CNoteDbFileManager::WriteExact(buffer, count);
    }
    int ready_;
};

// A program that replaces the note file while it is saved (its handle
// shares delete access, for the save's own rename) keeps its file: the save
// sees it and refuses instead of putting its copy over it.
TEST_F(NoteFileTest, ANoteFileReplacedWhileItIsSavedIsKept) {
    // otherWrite_ of 0 shows the replacement succeeded during the save. The save then refuses,
    // keeps the other program's three bytes, reports the reason through SaveFailure and leaves no
    // temporary file.
    Put(NoteFile(kThree));
    RacedManager m(folder_.str(), NotePath());
    ASSERT_EQ(m.OpenDatabase(), kOk);
    CDbRecord r;
    r.SetId(1002);
    ASSERT_EQ(m.MarkDeleted(&r), kOk);
    EXPECT_EQ(m.SaveNoteDatabase(), kWriteFailed);
    ASSERT_TRUE(m.raced_);
    EXPECT_EQ(m.otherWrite_, 0u);
    EXPECT_TRUE(m.ChangedSinceRead());
    EXPECT_EQ(m.SaveFailure(), "Another program changed the note file since it was read.");
    EXPECT_EQ(Note(), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(Listing(), std::set<std::string>{"GenericDB.DAT"});
}

// Two savers of one note file, each from what it read: the second finds
// the file changed since and keeps the first one's save, whether it saves
// after the first (two managers in turn) or while the first still holds the
// file (another process, which it waits for).
TEST_F(NoteFileTest, ASaveOverAFileSavedSinceItWasReadIsRefused) {
    Put(NoteFile(kThree));
    auto first = Manager();
    auto second = Manager();
    ASSERT_EQ(first->OpenDatabase(), kOk);
    ASSERT_EQ(second->OpenDatabase(), kOk);
    CDbRecord r;
    r.SetId(1001);
    ASSERT_EQ(first->MarkDeleted(&r), kOk);
    // This save changes the file under the second manager, which read it before.
    ASSERT_EQ(first->SaveNoteDatabase(), kOk);
    const Bytes saved = Note();
    r.SetId(1003);
    ASSERT_EQ(second->MarkDeleted(&r), kOk);
    EXPECT_EQ(second->SaveNoteDatabase(), kWriteFailed);
    EXPECT_TRUE(second->ChangedSinceRead());
    EXPECT_EQ(Note(), saved);
    // The first saves again over its own save.
    r.SetId(1002);
    ASSERT_EQ(first->MarkDeleted(&r), kOk);
    // The first manager's own save counts as what it last read, so its next save over it is
    // accepted.
    EXPECT_EQ(first->SaveNoteDatabase(), kOk);
    EXPECT_FALSE(first->ChangedSinceRead());

    // A file that appears after a store found none is another program's.
    fs::remove(NotePath());
    auto fresh = Manager();
    // The manager records that no note file exists, so a file that appears afterwards makes its
    // save refused.
    fresh->TakeFileAsFound();
    Put(NoteFile(kThree));
    fresh->SetChangedMark(true);
    EXPECT_EQ(fresh->SaveNoteDatabase(), kWriteFailed);
    EXPECT_TRUE(fresh->ChangedSinceRead());
    EXPECT_EQ(Note(), NoteFile(kThree));

    // Another process holds the file while it saves it: the save waits for
    // it, then finds it changed.
    auto late = Manager();
    ASSERT_EQ(late->OpenDatabase(), kOk);
    int ready[2];
    // The pipe tells the parent when the child has reached its first write and so holds the note
    // file.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        SlowSaver other(folder_.str(), ready[1]);
        bool ok = other.OpenDatabase() == kOk;
        other.SetChangedMark(true);
        ::_exit(ok && other.SaveNoteDatabase() == kOk ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent's write end is closed first, so a child that dies before writing gives end of
    // file here instead of a hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    late->SetChangedMark(true);
    // This save waits for the child's hold on the file to end, then finds the child's save and
    // refuses.
    EXPECT_EQ(late->SaveNoteDatabase(), kWriteFailed);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(late->ChangedSinceRead());
}

// Another handle holds the note file for reading and writing and shares only reading. A second
// manager cannot open it, and the save fails with the changes still marked. After the handle
// closes, the file is unchanged with nothing beside it.
TEST_F(NoteFileTest, AFileInUseElsewhereIsNeitherReadNorReplaced) {
    const Bytes original = NoteFile(kThree);
    Put(original);
    auto m = Manager();
    ASSERT_EQ(m->OpenDatabase(), kOk);
    files::File held =
        files::File::Open(NotePath(), files::kReadWrite, files::kShareRead, files::Disposition::OpenExisting);
    ASSERT_TRUE(held.valid());
    auto other = Manager();
    EXPECT_EQ(other->OpenDatabase(), kOpenFailed);
    m->SetChangedMark(true);
    EXPECT_EQ(m->SaveNoteDatabase(), kWriteFailed);
    EXPECT_TRUE(m->IsChanged());
    EXPECT_TRUE(held.Close());
    EXPECT_EQ(Note(), original);
    EXPECT_EQ(Listing(), std::set<std::string>{"GenericDB.DAT"});
}

// An empty folder and file name give an empty path and kEmptyFileName. With a name but nothing
// opened, ReadNoteDatabase returns kNoOpenFile, and OpenDatabase fails because no file exists yet.
TEST_F(NoteFileTest, ReadRefusesMissingNamesAndHandles) {
    CNoteDbFileManager unnamed(nullptr, 3, "MemoDB", "", "", 6, false);
    EXPECT_EQ(unnamed.ReadNoteDatabase(), kEmptyFileName);
    auto m = Manager();
    EXPECT_EQ(m->ReadNoteDatabase(), kNoOpenFile);
    EXPECT_EQ(m->OpenDatabase(), kOpenFailed) << "no file yet";
}

TEST(NoteFilePaths, PathsAndBackupNames) {
    struct PathCase {
        const char* folder;
        const char* file;
        const char* path;
    };
    // A separator is added only when the folder lacks one, and an empty file name means
    // kDefaultNoteFileName. An empty folder leaves the file name alone, and both empty give an
    // empty path.
    const PathCase paths[] = {
        {"C:\\Orvo\\User", "", "C:\\Orvo\\User\\GenericDB.DAT"},
        {"C:\\Orvo\\User\\", "Memo.dat", "C:\\Orvo\\User\\Memo.dat"},
        {"/home/u/notes/", "", "/home/u/notes/GenericDB.DAT"},
        {"", "Memo.dat", "Memo.dat"},
        {"", "", ""},
    };
    for (const PathCase& c : paths) {
        CNoteDbFileManager m(nullptr, 3, "MemoDB", c.file, c.folder, 6, false);
        EXPECT_EQ(m.Path(), c.path);
    }
    struct BackupCase {
        const char* path;
        const char* backup;
    };
    // Only the file name's last extension is replaced, dots in folder names are ignored, and a
    // name without an extension gets .BAK appended.
    const BackupCase backups[] = {
        {"C:\\Orvo\\User\\GenericDB.DAT", "C:\\Orvo\\User\\GenericDB.BAK"},
        {"C:\\Orvo.1\\User\\Notes", "C:\\Orvo.1\\User\\Notes.BAK"},
        {"/a.b/c/notes", "/a.b/c/notes.BAK"},
        {"notes.tar.dat", "notes.tar.BAK"},
    };
    for (const BackupCase& c : backups) EXPECT_EQ(BackupPathOf(c.path), c.backup);
}

TEST_F(NoteFileTest, ModeTableOfTransferOpening) {
    struct Case {
        std::int32_t mode;
        bool fileExists;
        std::int32_t status;
    };
    // With mode-driven opening on, the mode and whether the file exists decide the status. Mode 0
    // needs the file, mode 3 fails without it, and modes 2 and 6 succeed without it. Mode 4 opens
    // an existing file, and 8 and -1 are refused as bad modes.
    const Case cases[] = {
        {0, false, kFileMissing}, {0, true, kOk},  {3, false, kOpenFailed}, {4, true, kOk},
        {2, false, kOk},          {6, false, kOk}, {8, true, kBadMode},     {-1, true, kBadMode},
    };
    for (const Case& c : cases) {
        fs::remove(NotePath());
        if (c.fileExists) Put(NoteFile({}));
        CNoteDbFileManager m(nullptr, 3, "MemoDB", "", folder_.str(), c.mode, true);
        EXPECT_EQ(m.OpenForTransfer(), c.status) << "mode " << c.mode;
        (void)m.CloseFile();
    }
}

TEST_F(NoteFileTest, LoadOnceReadsOnlyOnceAndSaveAtCloseFollowsTheMode) {
    Put(NoteFile(kThree));
    CNoteDbFileManager m(nullptr, 3, "MemoDB", "", folder_.str(), 1, true);
    ASSERT_EQ(m.LoadOnce(), kFileMissing) << "mode 1 reads an already open file";
    // A second mode-1 manager opens first, then LoadAll reads and marks the three records. A
    // LoadOnce after that adds nothing, and the category manager exists after loading.
    CNoteDbFileManager reader(nullptr, 3, "MemoDB", "", folder_.str(), 1, true);
    ASSERT_EQ(reader.Open(), kOk);
    ASSERT_EQ(reader.LoadAll(), kOk);
    EXPECT_EQ(reader.Count(), 3u);
    EXPECT_TRUE(reader.At(0)->IsMarked()) << "mode 1 marks what it reads";
    EXPECT_EQ(reader.LoadOnce(), kOk);
    EXPECT_EQ(reader.Count(), 3u);
    ASSERT_NE(reader.GetCategoryManager(), nullptr);

    // A mode-6 store with changes pending returns kOk from SaveAtClose yet leaves the file as it
    // was, and it expects no file.
    CNoteDbFileManager noteStore(nullptr, 3, "MemoDB", "", folder_.str(), 6, false);
    noteStore.SetChangedMark(true);
    EXPECT_EQ(noteStore.SaveAtClose(), kOk);
    EXPECT_FALSE(noteStore.FileExpected());
    EXPECT_EQ(Note(), NoteFile(kThree)) << "mode 6 writes nothing at close";
}

// Values written after OpenFile(3) are read back after OpenFile(0). WriteTagged6 writes the tag 6
// and the value in 8 bytes. WriteTagged5 writes 5, a 32-bit value and then the text, so "short"
// starts at 16 and the next text at 22.
TEST_F(NoteFileTest, TaggedValuesAndTextsReadBack) {
    CNoteDbFileManager m(nullptr, 3, "MemoDB", "tagged.bin", folder_.str(), 6, false);
    ASSERT_EQ(m.OpenFile(3), kOk);
    const std::string longText(300, 'L');
    ASSERT_EQ(m.WriteTagged6(0x01020304), kOk);
    ASSERT_EQ(m.WriteTagged5(7, "short"), kOk);
    ASSERT_EQ(m.WriteText(std::string(255, 'x')), kOk);
    ASSERT_EQ(m.WriteText(longText), kOk);
    ASSERT_EQ(m.WriteU16(0xBEEF), kOk);
    // WriteU8 takes a wider value and stores its low byte, so 0x1FF reads back as 0xFF.
    ASSERT_EQ(m.WriteU8(0x1FF), kOk);
    EXPECT_EQ(0, m.CloseFile());

    const Bytes raw = testing::ReadAll(folder_.path() / "tagged.bin");
    EXPECT_EQ(bytes::GetLE32(raw, 0), 6u);
    EXPECT_EQ(bytes::GetLE32(raw, 4), 0x01020304u);
    EXPECT_EQ(raw[16], 5) << "short texts carry one length byte";
    // A length of 255 no longer fits one byte: the byte 255 marks it and a 16-bit length follows.
    EXPECT_EQ(raw[22], 255);
    EXPECT_EQ(bytes::GetLE16(raw, 23), 255);

    ASSERT_EQ(m.OpenFile(0), kOk);
    std::uint32_t u32 = 0;
    ASSERT_EQ(m.ReadU32(&u32), kOk);
    EXPECT_EQ(u32, 6u);
    ASSERT_EQ(m.ReadU32(&u32), kOk);
    ASSERT_EQ(m.ReadU32(&u32), kOk);
    EXPECT_EQ(u32, 5u);
    ASSERT_EQ(m.ReadU32(&u32), kOk);
    char text[8];
    std::uint32_t size = sizeof text;
    ASSERT_EQ(m.ReadText(text, &size), kOk);
    EXPECT_STREQ(text, "short");
    CGlobalTextBuffer buf;
    ASSERT_EQ(m.ReadTextToBuffer(&buf), kOk);
    EXPECT_EQ(std::string(buf.Text()), std::string(255, 'x'));
    // A buffer too small gets kBufferTooSmall and the size needed, 300 characters plus the
    // terminator, and the read position stays at the text.
    size = 10;
    char small[10];
    EXPECT_EQ(m.ReadText(small, &size), kBufferTooSmall);
    EXPECT_EQ(size, 301u);
    std::vector<char> big(size);
    ASSERT_EQ(m.ReadText(big.data(), &size), kOk) << "the text is still there to read";
    EXPECT_EQ(std::string(big.data()), longText);
    std::uint16_t u16 = 0;
    ASSERT_EQ(m.ReadU16(&u16), kOk);
    EXPECT_EQ(u16, 0xBEEF);
    std::uint8_t u8 = 0;
    ASSERT_EQ(m.ReadU8(&u8), kOk);
    EXPECT_EQ(u8, 0xFF);
    // After the last value the file is at its end, and ReadU8 reports that no byte was read.
    EXPECT_EQ(m.ReadU8(&u8), kReadNoBytes);
    EXPECT_EQ(0, m.CloseFile());
}

// The numbers differ so each field shows which argument filled it. After the name, the arguments
// go to kHdrValueC, kHdrValueB, kHdrValueA, the attributes, kHdrValueE, kHdrValueF, kHdrValueD and
// kHdrValueG. Setting the header marks the store changed.
TEST_F(NoteFileTest, SetDatabaseHeaderTakesItsArgumentsInOrder) {
    auto m = Manager();
    ASSERT_EQ(m->SetDatabaseHeader("NoteDB", 3, 2, 1, 0x1234, 5, 6, 4, 7), kOk);
    const Bytes& h = m->Header();
    EXPECT_EQ(bytes::GetFixedText(h, kHdrName, 32), "NoteDB");
    EXPECT_EQ(bytes::GetLE16(h, kHdrType), 1);
    EXPECT_EQ(bytes::GetLE32(h, kHdrAttributes), 0x1234u);
    EXPECT_EQ(bytes::GetLE32(h, kHdrValueA), 1u);
    EXPECT_EQ(bytes::GetLE32(h, kHdrValueB), 2u);
    EXPECT_EQ(bytes::GetLE16(h, kHdrValueC), 3);
    EXPECT_EQ(bytes::GetLE32(h, kHdrValueD), 4u);
    EXPECT_EQ(bytes::GetLE32(h, kHdrValueE), 5u);
    EXPECT_EQ(bytes::GetLE32(h, kHdrValueF), 6u);
    EXPECT_EQ(bytes::GetLE32(h, kHdrValueG), 7u);
    EXPECT_TRUE(m->IsChanged());
}

// With its last argument true the copy refuses an existing target and returns 0; with false it
// replaces the target and returns nonzero. A missing source returns 0 and creates nothing.
TEST_F(NoteFileTest, CopyFileReplacingRefusesAnExistingTargetWhenAsked) {
    Put(NoteFile({}));
    testing::WriteAll(BackupPath(), std::string("old"));
    auto m = Manager();
    EXPECT_EQ(m->CopyFileReplacing(NotePath(), BackupPath(), true), 0);
    EXPECT_NE(m->CopyFileReplacing(NotePath(), BackupPath(), false), 0);
    EXPECT_EQ(testing::ReadAll(BackupPath()), Note());
    EXPECT_EQ(m->CopyFileReplacing(NotePath() + ".missing", BackupPath(), false), 0);
    EXPECT_EQ(Listing(), (std::set<std::string>{"GenericDB.DAT", "GenericDB.BAK"}));
}

// The backup of a note file is as private as the notes: a backup made new
// takes the note file's owner, group and mode, never the defaults of a new
// file (which would let every user read private notes).
TEST_F(NoteFileTest, ABackupMadeNewHasTheNoteFilesOwnerGroupAndMode) {
    // Giving the note file an owner other than the test's own needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the note file another owner (CI runs as root)";
    Put(NoteFile({}));
    // The owner and group ids only need to differ from the test's own, so a backup that took the
    // defaults would show.
    ASSERT_EQ(::chown(NotePath().c_str(), 1234, 2345), 0);
    ASSERT_EQ(::chmod(NotePath().c_str(), 0600), 0);
    auto m = Manager();
    ASSERT_NE(m->CopyFileReplacing(NotePath(), BackupPath(), false), 0);
    struct stat st;
    ASSERT_EQ(::stat(BackupPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(testing::ReadAll(BackupPath()), Note());
}

}  // namespace
}  // namespace orvo::notepad
