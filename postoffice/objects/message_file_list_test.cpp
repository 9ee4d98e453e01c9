// Message files through real sessions: opening (missing, empty, too short,
// not a message file), appending from a folder and from another message
// file (positions, the bytes against the store's record with its crypt
// layer removed, statuses of refused and broken appends), reading, copying
// into a folder of this and of another post office, records other writers
// append, damaged tails, and several client processes appending and being
// killed.
#include "postoffice/objects/message_file_list.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/random/random.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/storage/child_process_test_support.h"
#include "postoffice/storage/crypt.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/protection_constants.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::RecordTask;
using testsupport::TaskCodes;

// A child appending with this progress procedure stops after its first piece
// is written (the append lock held), says so on `pausedPipe` and goes on when
// a byte arrives on `resumePipe`.
int pausedPipe[2] = {-1, -1};
int resumePipe[2] = {-1, -1};
// The count is a static of the child process, so only one stepped report in a child's whole life
// pauses it; the third stepped report is the point taken as after the first piece, and the parent
// never runs this procedure, so a forked child starts counting from 0.
std::int16_t PauseAfterFirstPiece(CTaskProgress* progress) {
    static int steps = 0;
    if (progress->state == kTaskStepped && ++steps == 3) {
        char c = 1;
        // If either pipe fails, the child ends at once with 96 through _exit, skipping
        // destructors, so the parent's wait sees a status other than 0 and the test fails instead
        // of hanging.
        if (write(pausedPipe[1], &c, 1) != 1 || read(resumePipe[0], &c, 1) != 1) _exit(96);
    }
    return 0;
}

// The head of a record as the file holds it, untransposed from the column
// order alone.
Bytes UntransposedHead(const Bytes& file, std::size_t at) {
    // Inverse of the file layer's transposition. For each column c taken in kColumnOrder, the next
    // file bytes go to out[c], out[c + 17], out[c + 34] and so on while below kRecordHeadSize, so
    // the head's plain words such as kHeadTotal can be read with GetLE32.
    Bytes out(kRecordHeadSize);
    std::size_t k = 0;
    for (std::uint8_t column : protection::kColumnOrder)
        for (std::size_t i = column; i < kRecordHeadSize; i += 17) out[i] = file[at + k++];
    return out;
}

// Each test gets a fresh post office holding Alma and Nora, with Alma logged in, and its message
// file at export.msg in the test folder.
class MessageFileTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        // RecordTask collects task codes in one shared vector, so it is emptied for each test
        // before any task runs.
        TaskCodes().clear();
        MakeOffice();
    }
    void TearDown() override {
        // Alma's session is closed before the base class tears the post office down, so it never
        // outlives the office it works in.
        alma_.reset();
        PostOfficeTest::TearDown();
    }
    void MakeOffice() {
        Create(100);
        almaSeed_ = Seed("Reed", "Alma");
        noraSeed_ = Seed("Ives", "Nora");
        Policy(-1);
        alma_ = Login("Alma Reed");
    }
    std::unique_ptr<CSession> Login(const char* name) {
        auto s = NewSession();
        const std::int16_t status = s->Login(name, "");
        // Both 0 and -8 count as a usable login; any other status is reported with the name, and
        // the session is returned all the same.
        EXPECT_TRUE(status == 0 || status == -8) << name << " " << status;
        return s;
    }
    // Nora sends Alma a message with a subject and, when given, one file item.
    void SendToAlma(const char* subject, const std::string& body = "") {
        auto nora = Login("Nora Ives");
        CMessageList m(nora.get());
        ASSERT_EQ(m.SetAttribute(kFieldIdSubject, subject), 0);
        // Only a non-empty body adds an item. It adds one item named body.txt, whose store
        // receives the body through WriteScrambled, and the call must report every byte written.
        if (!body.empty()) {
            CItemList items(&m);
            CRefString name("body.txt");
            ASSERT_EQ(items.Add(nullptr, 0, &name), 0);
            CItemStore store(&items);
            ASSERT_EQ(store.Add(nullptr, 0, nullptr), 0);
            ASSERT_EQ(store.WriteScrambled(static_cast<std::uint16_t>(body.size()), body.data()), body.size());
        }
        ASSERT_EQ(m.Header()->AddDestination(almaSeed_.entry, kDeliverTo), 0);
        ASSERT_EQ(m.Send(), 0);
        // Alma's session reads her Inbox afresh.
        if (alma_) alma_ = Login("Alma Reed");
    }
    struct Inbox {
        // folders is declared before messages, so it is built first; messages is made over
        // &folders, so this order must stay.
        explicit Inbox(CSession* s) : folders(s), messages(&folders) {}
        CFolderList folders;
        CMessageList messages;
    };
    // Every message of Alma's Inbox appended to the file; the statuses.
    std::vector<std::int16_t> ExportInbox(CMessageFileList& file) {
        Inbox in(alma_.get());
        std::vector<std::int16_t> statuses;
        // Each Add with value 0 and no name appends the message list's current message, so the
        // file ends up with the Inbox in walk order.
        for (std::int32_t at = in.messages.First(); at != 0; at = in.messages.Next())
            statuses.push_back(file.Add(&in.messages, 0, nullptr));
        return statuses;
    }
    static std::string Text(CObjectList& list, std::uint32_t id) {
        char buffer[kAttributeBufferSize] = {};
        // "(null)" marks an attribute that answered null, so the tests can tell it apart from
        // empty text.
        return list.GetAttribute(id, buffer) ? buffer : "(null)";
    }
    static std::int32_t Position(CObjectList& list) {
        std::int32_t at = 0;
        // -99 marks a list that gave no position; real positions are offset + 1 and so always at
        // least 1.
        return list.GetAttribute(kAttrPosition, &at) ? at : -99;
    }
    static std::string Body(CMessageList& m) {
        CItemStore parts(&m);
        // Only a message with exactly one part is read; any other count comes back as text naming
        // the count, so a comparison with the body fails visibly.
        if (parts.Count() != 1) return "(parts " + std::to_string(parts.Count()) + ")";
        parts.First();
        std::string back(4000, '\0');
        // At most 4000 bytes are read back, and the string is cut to the count ReadScrambled
        // returns; the bodies here are at most 2000 bytes.
        back.resize(parts.ReadScrambled(static_cast<std::uint16_t>(back.size()), back.data()));
        return back;
    }
    std::vector<std::string> Subjects(CMessageFileList& list) {
        std::vector<std::string> out;
        for (std::int32_t at = list.First(); at != 0; at = list.Next()) out.push_back(Text(list, kFieldIdSubject));
        return out;
    }
    std::string FileName() const { return dir_.str() + "/export.msg"; }

    testsupport::Seeded almaSeed_, noraSeed_;
    std::unique_ptr<CSession> alma_;
};

TEST_F(MessageFileTest, OpeningTellsMessageFilesFromOtherFiles) {
    struct Case {
        const char* what;
        std::string name;
        std::optional<Bytes> contents;  // none: no file
        bool opens;
    };
    // The folder path plus 90 characters is always longer than the 80 characters a name may have.
    const std::string longName = text::JoinPath(dir_.str(), std::string(90, 'n'));
    const Case cases[] = {
        {"a missing name is made empty", FileName(), std::nullopt, true},
        {"an empty file", FileName(), Bytes{}, true},
        {"20 bytes", FileName(), Bytes(20, 7), false},
        {"32 bytes", FileName(), Bytes(32, 0), false},
        {"no valid first record", FileName(), testing::PatternBytes(600, 4), false},
        {"a folder that does not exist", dir_.str() + "/none/export.msg", std::nullopt, false},
        {"a name over 80 characters", longName, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)files::DeleteFile(c.name);
        if (c.contents) testing::WriteAll(c.name, *c.contents);
        // OpenMessageFile answers null for every refusal, so the list exists exactly when the case
        // opens.
        std::unique_ptr<CMessageFileList> list(OpenMessageFile(alma_.get(), c.name.c_str()));
        EXPECT_EQ(list != nullptr, c.opens);
        if (c.contents) {
            // Whether it is accepted or refused, a file that existed keeps its bytes; opening
            // never repairs or truncates.
            EXPECT_EQ(testing::ReadAll(c.name), *c.contents);  // never changed
        }
        if (!list) continue;
        EXPECT_TRUE(files::FileExists(c.name));
        // Every case that opens is either missing or has 0 bytes, so an opened list is always
        // empty, with First and Last at 0.
        EXPECT_EQ(list->Count(), 0);
        EXPECT_EQ(list->First(), 0);
        EXPECT_EQ(list->Last(), 0);
        EXPECT_EQ(list->FileSize(), 0u);
        EXPECT_EQ(list->Kind(), kKindMessageFile);
    }
    // The statuses behind the refusals.
    testing::WriteAll(FileName(), Bytes(20, 7));
    // Made directly, the list still exists, and Status tells why OpenMessageFile refused: too
    // short a file is kWrongFormat, while a missing folder (next line) is kGeneral.
    EXPECT_EQ(CMessageFileList(alma_.get(), FileName().c_str()).Status(), kWrongFormat);
    EXPECT_EQ(CMessageFileList(alma_.get(), (dir_.str() + "/none/x").c_str()).Status(), kGeneral);
}

TEST_F(MessageFileTest, AppendsFromAFolderAndReadsThemBack) {
    const std::string body(1500, 'q');
    SendToAlma("First", body);
    SendToAlma("Second");
    // With RecordTask installed, each append's task code is collected, and each append is shown to
    // be one task of kTaskAddMessageFile.
    alma_->SetTaskProc(&RecordTask);
    CMessageFileList file(alma_.get(), FileName().c_str());
    ASSERT_EQ(file.Status(), 0);
    EXPECT_EQ(ExportInbox(file), (std::vector<std::int16_t>{0, 0}));
    EXPECT_EQ(TaskCodes(), (std::vector<std::uint16_t>{kTaskAddMessageFile, kTaskAddMessageFile}));
    // The first record lies at offset 0, so its position is 1, and RecordLength reads the total
    // its head gives.
    const std::uint32_t first = file.RecordLength(1);
    ASSERT_GT(first, body.size());
    // Add leaves the appended record current, so after two appends the current position is 1 plus
    // the first record's total.
    EXPECT_EQ(Position(file), static_cast<std::int32_t>(1 + first));  // the second is current
    EXPECT_EQ(file.Count(), 2);
    // The file holds exactly the two records back to back, which is why TornBytes is 0 next.
    EXPECT_EQ(file.FileSize(), first + file.RecordLength(static_cast<std::int32_t>(1 + first)));
    EXPECT_EQ(file.TornBytes(), 0u);
    EXPECT_EQ(Text(file, kFieldIdSubject), "Second");

    // Reading: the walk, the body from the file, the fixed answers.
    EXPECT_EQ(Subjects(file), (std::vector<std::string>{"First", "Second"}));
    ASSERT_EQ(file.First(), 1);
    EXPECT_EQ(Body(file), body);
    // Each record from a file answers fixed values: read flag 1, stamp 0, and number 0xFFFFFFFF,
    // which is -1 as a 32-bit word, matching EntryRef's number -1.
    for (std::int32_t at = file.First(); at != 0; at = file.Next()) {
        std::uint16_t read = 0;
        ASSERT_NE(file.GetAttribute(kMsgAttrFlags, &read), nullptr);
        EXPECT_EQ(read, 1);
        std::uint32_t stamp = 7, number = 7;
        file.GetAttribute(kMsgAttrStamp, &stamp);
        file.GetAttribute(kMsgAttrNumber, &number);
        EXPECT_EQ(stamp, 0u);
        EXPECT_EQ(number, 0xFFFFFFFFu);
        EXPECT_EQ(file.EntryRef().number, -1);
        EXPECT_EQ(file.EntryRef().stamp, 0u);
    }
    const char* name = nullptr;
    ASSERT_NE(file.GetAttribute(kMsgFileAttrName, &name), nullptr);
    // Pointer equality shows the answer is the list's own copy of the name, not a copy in the
    // caller's buffer.
    EXPECT_EQ(name, file.FileName().Text());
    EXPECT_STREQ(name, FileName().c_str());
    // A null buffer has nowhere to put the pointer, so the attribute answers null.
    EXPECT_EQ(file.GetAttribute(kMsgFileAttrName, nullptr), nullptr);
    // The walk left the second record current: Prev goes to position 1, then gives 0 at the start.
    EXPECT_EQ(file.Prev(), 1);
    EXPECT_EQ(file.Prev(), 0);
    EXPECT_EQ(file.Last(), static_cast<std::int32_t>(1 + first));
    EXPECT_EQ(file.StepBack(), 1);
    EXPECT_EQ(file.StepForward(), 0);
    const std::int32_t one = 1;
    // With kMatchPosition the value is a position, and Match answers it; a subject match answers
    // the position of the record holding it.
    EXPECT_EQ(file.Match(kAttrPosition, &one, kMatchPosition), 1);
    EXPECT_EQ(file.Match(kFieldIdSubject, "Second", 0), static_cast<std::int32_t>(1 + first));

    // Nothing is ever removed or marked; other sets change the loaded copy.
    const std::uint32_t size = file.FileSize();
    EXPECT_EQ(file.Destroy(), -1);
    EXPECT_EQ(file.MayModify(), 0);
    const std::uint16_t yes = 1;
    // Flags and the receipt flag cannot be set (-1), because nothing in the file is ever marked;
    // the subject set succeeds but changes only the loaded copy.
    EXPECT_EQ(file.SetAttribute(kMsgAttrFlags, &yes), -1);
    EXPECT_EQ(file.SetAttribute(kMsgAttrReceiptFlag, &yes), -1);
    EXPECT_EQ(file.SetAttribute(kFieldIdSubject, "Changed"), 0);
    EXPECT_EQ(Text(file, kFieldIdSubject), "Changed");
    EXPECT_EQ(file.FileSize(), size);
    // A fresh list over the same file still finds 2 records, and re-walking this list reloads the
    // original subjects, so the set reached neither the file nor the positions.
    EXPECT_EQ(CMessageFileList(alma_.get(), FileName().c_str()).Count(), 2);
    EXPECT_EQ(Subjects(file), (std::vector<std::string>{"First", "Second"}));

    // Sources that are not stored messages.
    CFolderList folders(alma_.get());
    folders.First();
    // A folder list as the source answers 0, yet the size check below shows nothing was written; a
    // message still being composed is refused with -1.
    EXPECT_EQ(file.Add(&folders, 0, nullptr), 0);
    CMessageList composing(alma_.get());
    EXPECT_EQ(file.Add(&composing, 0, nullptr), -1);
    EXPECT_EQ(file.FileSize(), size);
}

TEST_F(MessageFileTest, EachRecordIsTheStoresRecordWithoutItsCryptLayer) {
    // The store uses keystream protection, so its bytes on disk differ from the plain record, and
    // the comparison below is meaningful.
    ASSERT_EQ(Db().FileKeyRecord().mode, kCryptKeystream);  // the store is protected
    SendToAlma("Plain", std::string(2000, 'z'));
    SendToAlma("Short");
    CMessageFileList file(alma_.get(), FileName().c_str());
    ASSERT_EQ(ExportInbox(file), (std::vector<std::int16_t>{0, 0}));
    // Appending from the file itself copies as it lies.
    ASSERT_EQ(file.First(), 1);
    // With the file's own first record current, Add(&file) appends that record as it lies, which
    // gives the third record checked at the end.
    ASSERT_EQ(file.Add(&file, 0, nullptr), 0);

    Bytes store = testing::ReadAll(File("mlandata"));
    CryptState s;
    SetKey(s, Db().FileKeyRecord());
    // After the key is set, the mode is switched to cipher, so reading undoes the crypt layer and
    // leaves the transposed units the message file keeps.
    s.mode = kCryptCipher;
    CryptBuffer(store.data(), store.size(), s, CryptDirection::Reading);
    const Bytes exported = testing::ReadAll(FileName());
    Inbox in(alma_.get());
    std::size_t at = 0;
    std::vector<std::size_t> starts;
    for (std::int32_t m = in.messages.First(); m != 0; m = in.messages.Next()) {
        std::int32_t number = 0;
        in.messages.GetAttribute(kMsgAttrNumber, &number);
        // The message number gives the record's offset in the decrypted store; the head there is
        // untransposed only to read its total and kind.
        const auto offset = static_cast<std::size_t>(MessageOffset(*alma_->DirectoryDatabase(), number));
        const Bytes head = UntransposedHead(store, offset);
        const std::uint32_t total = bytes::GetLE32(head, kHeadTotal);
        EXPECT_EQ(bytes::GetLE16(head, kHeadKind), 'M');
        ASSERT_LE(at + total, exported.size());
        // The exported bytes at the running offset must equal the store record byte for byte over
        // its whole total, transposed units included.
        EXPECT_TRUE(std::equal(exported.begin() + static_cast<long>(at),
                               exported.begin() + static_cast<long>(at + total),
                               store.begin() + static_cast<long>(offset)))
            << number;
        starts.push_back(at);
        // Records lie back to back, so the next one starts at this one's offset plus its total.
        at += total;
    }
    // The third record repeats the first.
    const std::uint32_t firstTotal = bytes::GetLE32(UntransposedHead(exported, 0), kHeadTotal);
    // The file must end exactly after the third record, whose bytes repeat the first.
    ASSERT_EQ(at + firstTotal, exported.size());
    EXPECT_TRUE(std::equal(exported.begin(), exported.begin() + firstTotal, exported.begin() + static_cast<long>(at)));
    EXPECT_EQ(Subjects(file), (std::vector<std::string>{"Plain", "Short", "Plain"}));
}

TEST_F(MessageFileTest, CopyIntoAFolderStoresAndDeliversAnewAtAnotherPostOffice) {
    const std::string body(1200, 'b');
    SendToAlma("Travels", body);
    SendToAlma("Light");
    {
        CMessageFileList file(alma_.get(), FileName().c_str());
        ASSERT_EQ(ExportInbox(file), (std::vector<std::int16_t>{0, 0}));
    }
    // East's key is kept only to show, after the switch, that west has a key of its own.
    const KeyRecord eastKey = Db().FileKeyRecord();
    alma_.reset();
    // A second post office with a key of its own.
    const std::string west = dir_.str() + "/west";
    ASSERT_TRUE(files::CreateDirectory(west));
    // Setting path_ makes MakeOffice build the second office in west; the reseed comes before it,
    // and the next assertion checks that the keys differ.
    path_ = west;
    random::SeedSystem(77);
    MakeOffice();
    ASSERT_NE(Db().FileKeyRecord(), eastKey);
    CContainerList containers(alma_.get());
    ASSERT_EQ(containers.Create("Restored"), 0);
    // The container's current value serves below as the base address for reading its message and
    // unread counts from the user database.
    const auto restored = static_cast<std::uint32_t>(containers.Current());
    CMessageList target(&containers);
    alma_->SetTaskProc(&RecordTask);

    CMessageFileList file(alma_.get(), FileName().c_str());
    ASSERT_EQ(file.Count(), 2);
    std::vector<std::int16_t> statuses;
    for (std::int32_t at = file.First(); at != 0; at = file.Next())
        statuses.push_back(target.Add(&file, kMsgAddCopy, nullptr));
    EXPECT_EQ(statuses, (std::vector<std::int16_t>{0, 0}));
    // Each copy is one task of code 4 (the contents' own copies aside).
    std::erase(TaskCodes(), kTaskCopyContent);
    EXPECT_EQ(TaskCodes(), (std::vector<std::uint16_t>{kTaskStoreMessageFile, kTaskStoreMessageFile}));
    // Filed as the sender's own container entries are: read, counted.
    CDbFile& db = *alma_->UserDb();
    // The words are read as 16-bit signed values at the container's offsets: 2 messages, 0 unread.
    EXPECT_EQ(static_cast<std::int16_t>(db.ReadWord(restored + kCtrMessages)), 2);
    EXPECT_EQ(static_cast<std::int16_t>(db.ReadWord(restored + kCtrUnread)), 0);
    // The target ends on the copy; both read from the new store.
    EXPECT_EQ(Text(target, kFieldIdSubject), "Light");
    ASSERT_NE(target.First(), 0);
    EXPECT_EQ(Text(target, kFieldIdSubject), "Travels");
    EXPECT_EQ(Body(target), body);
    std::int32_t number = 0;
    target.GetAttribute(kMsgAttrNumber, &number);
    EXPECT_GT(number, 0);
    // Reading the stored record by its number shows it lives in west's store, referenced once by
    // the new container entry.
    CMessageRecord stored(alma_.get(), number, 0, -1);
    ASSERT_NE(stored.Seek(-1), 0);
    EXPECT_EQ(stored.RefCount(), 1);
    // Moving out of a file is refused; a list without a container gets nothing.
    EXPECT_EQ(target.Add(&file, kMsgAddMove, nullptr), kNotPermitted);
    CMessageList loose(alma_.get());
    EXPECT_EQ(file.CopyToContainer(&loose), kNoContainer);
    // The list's size matches the bytes on disk, so copying wrote nothing to the file; the checker
    // then finds west consistent.
    EXPECT_EQ(file.FileSize(), testing::ReadAll(FileName()).size());
    std::string report;
    EXPECT_EQ(Verdict(west, &report), CheckVerdict::Consistent) << report;
}

TEST_F(MessageFileTest, RecordsAnotherWriterAppendsAreFound) {
    for (const char* s : {"one", "two", "three", "four"}) SendToAlma(s);
    Inbox in(alma_.get());
    ASSERT_NE(in.messages.First(), 0);
    CMessageFileList writer(alma_.get(), FileName().c_str());
    // Opened on the empty file before any append, so it knows no positions yet.
    CMessageFileList emptyReader(alma_.get(), FileName().c_str());
    ASSERT_EQ(writer.Add(&in.messages, 0, nullptr), 0);
    CMessageFileList reader(alma_.get(), FileName().c_str());
    ASSERT_EQ(reader.Count(), 1);
    // A list opened on the empty file finds the record from its First.
    EXPECT_EQ(emptyReader.First(), 1);
    EXPECT_EQ(Text(emptyReader, kFieldIdSubject), "one");

    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(in.messages.Next(), 0);
        ASSERT_EQ(writer.Add(&in.messages, 0, nullptr), 0);
    }
    EXPECT_EQ(reader.Count(), 1);  // what it knows
    ASSERT_EQ(reader.First(), 1);
    // Next past the last known position walks on into the file and adds just that one record, so
    // Count grows from 1 to 2.
    const std::int32_t second = reader.Next();  // past the last known
    ASSERT_NE(second, 0);
    EXPECT_EQ(Text(reader, kFieldIdSubject), "two");
    EXPECT_EQ(reader.Count(), 2);
    // Refresh adds the two remaining records and answers 1, while the current position stays on
    // the second record; a second Refresh finds nothing and answers 0.
    EXPECT_EQ(reader.Refresh(0), 1);
    EXPECT_EQ(Position(reader), second);  // kept
    EXPECT_EQ(reader.Count(), 4);
    EXPECT_EQ(reader.Refresh(0), 0);
    ASSERT_NE(reader.Last(), 0);
    EXPECT_EQ(Text(reader, kFieldIdSubject), "four");

    CMessageFileList late(alma_.get(), FileName().c_str());
    ASSERT_EQ(late.Count(), 4);
    ASSERT_NE(in.messages.First(), 0);
    // The writer appends Inbox's first message again, so the fifth record's subject is "one"; Last
    // walks past the 4 known positions to reach it.
    ASSERT_EQ(writer.Add(&in.messages, 0, nullptr), 0);
    ASSERT_NE(late.Last(), 0);
    EXPECT_EQ(Text(late, kFieldIdSubject), "one");
    EXPECT_EQ(late.Count(), 5);
}

// Bytes that follow two whole records: none is ever listed, every later
// append is refused and the file stays as it is.
TEST_F(MessageFileTest, ADamagedTailIsListedAroundAndRefusesAppends) {
    SendToAlma("Kept", std::string(700, 'k'));
    SendToAlma("Also");
    Bytes whole;
    std::uint32_t firstTotal = 0;
    {
        CMessageFileList file(alma_.get(), FileName().c_str());
        ASSERT_EQ(ExportInbox(file), (std::vector<std::int16_t>{0, 0}));
        firstTotal = file.RecordLength(1);
        whole = testing::ReadAll(FileName());
    }
    // A head written as the file layer would, transposed, with a total of `total`.
    auto headWith = [&](std::uint32_t total) {
        // The first record's head is untransposed, its total and trailing offset are changed, and
        // it is transposed back with the inverse of UntransposedHead's loop.
        Bytes plain = UntransposedHead(whole, 0);
        // The trailing part keeps its length where the total allows.
        const std::uint32_t trailing = bytes::GetLE32(plain, kHeadTotal) - bytes::GetLE32(plain, kHeadTrailingOffset);
        bytes::PutLE32(plain, kHeadTotal, total);
        // Where the new total leaves room for the trailing part plus 32 bytes, the trailing part
        // keeps its length; for example, a trailing part of 100 with a total of 5000 gives offset
        // 4900. Otherwise the offset is the total itself, as with a total of 20.
        bytes::PutLE32(plain, kHeadTrailingOffset, total >= trailing + 32 ? total - trailing : total);
        Bytes out(kRecordHeadSize);
        std::size_t k = 0;
        for (std::uint8_t column : protection::kColumnOrder)
            for (std::size_t i = column; i < kRecordHeadSize; i += 17) out[k++] = plain[i];
        return out;
    };
    struct Case {
        const char* what;
        Bytes tail;
    };
    const Case cases[] = {
        {"the first 512 bytes of a record", Bytes(whole.begin(), whole.begin() + 512)},
        {"a few bytes", Bytes{1, 2, 3, 4, 5}},
        {"a head of 20 bytes' length", headWith(20)},
        {"a head reaching past the end", headWith(5000)},
        {"a head past 2^31", headWith(0x90000000u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = whole;
        damaged.insert(damaged.end(), c.tail.begin(), c.tail.end());
        testing::WriteAll(FileName(), damaged);
        CMessageFileList file(alma_.get(), FileName().c_str());
        // The tail does not make the file unusable: Status stays 0, only the two whole records are
        // listed, and TornBytes counts exactly the added bytes.
        ASSERT_EQ(file.Status(), 0);
        EXPECT_EQ(file.Count(), 2);
        EXPECT_EQ(file.TornBytes(), c.tail.size());
        EXPECT_EQ(file.Last(), static_cast<std::int32_t>(1 + firstTotal));
        EXPECT_EQ(file.Status(), 0);
        EXPECT_EQ(file.Next(), 0);
        EXPECT_EQ(file.Refresh(0), 0);
        Inbox in(alma_.get());
        ASSERT_NE(in.messages.First(), 0);
        // Any bytes behind the last listed record refuse an append with kInconsistent, and the
        // file stays byte for byte as written.
        EXPECT_EQ(file.Add(&in.messages, 0, nullptr), kInconsistent);
        EXPECT_EQ(testing::ReadAll(FileName()), damaged);
        // A position inside a record does not read.
        file.SetPosition(3);
        EXPECT_EQ(file.Status(), kBadRecord);
    }
}

TEST_F(MessageFileTest, ACopyThatBreaksOffAnswersTheFileLayersErrorCode) {
    SendToAlma("Long", std::string(1500, 'l'));
    Inbox in(alma_.get());
    ASSERT_NE(in.messages.First(), 0);
    CMessageFileList file(alma_.get(), FileName().c_str());
    // The second piece's write fails: the first stays as a torn tail.
    files::fault::FailNth(files::fault::Op::Write, 2, files::kErrorWriteFault);
    EXPECT_EQ(file.Add(&in.messages, 0, nullptr), static_cast<std::int16_t>(files::kErrorWriteFault));
    files::fault::Reset();
    EXPECT_EQ(file.FileSize(), 512u);
    // The 512 bytes are not a whole record, so nothing is listed, and every later append is
    // refused while the tail remains.
    EXPECT_EQ(file.Count(), 0);
    EXPECT_EQ(file.Add(&in.messages, 0, nullptr), kInconsistent);
    EXPECT_EQ(file.FileSize(), 512u);
    // The torn tail is named first, whatever room the drive has.
    files::fault::DiskFull(100);
    // Even with a full drive, the torn tail is reported as kInconsistent, so that check comes
    // before the space check.
    EXPECT_EQ(file.Add(&in.messages, 0, nullptr), kInconsistent);
    files::fault::Reset();
    // Too little room on the drive.
    const std::string other = dir_.str() + "/other.msg";
    CMessageFileList fresh(alma_.get(), other.c_str());
    files::fault::DiskFull(100);
    // On a fresh empty file, a drive without room answers kNoSpace, and nothing is written.
    EXPECT_EQ(fresh.Add(&in.messages, 0, nullptr), kNoSpace);
    files::fault::Reset();
    EXPECT_EQ(fresh.FileSize(), 0u);
    // A file that cannot be written.
    files::fault::FailOn(files::fault::Op::Open, other, files::kErrorAccessDenied);
    // When the file cannot be opened for writing, Add answers kNotPermitted; once the fault is
    // cleared, the same append succeeds and lists one record.
    EXPECT_EQ(fresh.Add(&in.messages, 0, nullptr), kNotPermitted);
    files::fault::Reset();
    EXPECT_EQ(fresh.Add(&in.messages, 0, nullptr), 0);
    EXPECT_EQ(fresh.Count(), 1);
}

TEST_F(MessageFileTest, AFileLongerThanTheListLimitListsItsFirstRecordsAndTakesNoMore) {
    SendToAlma("Many");
    {
        CMessageFileList one(alma_.get(), FileName().c_str());
        ASSERT_EQ(ExportInbox(one), (std::vector<std::int16_t>{0}));
    }
    const Bytes record = testing::ReadAll(FileName());
    Bytes many;
    // The loop runs kMaxElements + 1 times, so the file holds one whole record more than a list
    // can hold.
    for (int i = 0; i <= CDynArray::kMaxElements; ++i) many.insert(many.end(), record.begin(), record.end());
    testing::WriteAll(FileName(), many);
    CMessageFileList file(alma_.get(), FileName().c_str());
    ASSERT_EQ(file.Status(), 0);
    EXPECT_EQ(file.Count(), CDynArray::kMaxElements);
    // The records are equal in size, so the last listed one starts at (kMaxElements - 1) × size;
    // if, say, kMaxElements were 3 and a record 1000 bytes, Last would be 2001.
    const auto last = static_cast<std::int32_t>(1 + record.size() * (CDynArray::kMaxElements - 1));
    EXPECT_EQ(file.Last(), last);
    EXPECT_EQ(file.Next(), 0);
    EXPECT_EQ(file.Refresh(0), 0);
    Inbox in(alma_.get());
    ASSERT_NE(in.messages.First(), 0);
    // A list already at the most it holds refuses to append with kFull, even though the record
    // behind would read, and the file is left unchanged.
    EXPECT_EQ(file.Add(&in.messages, 0, nullptr), kFull);
    EXPECT_EQ(file.FileSize(), many.size());
}

class MessageFileProcessTest : public MessageFileTest {
protected:
    void SetUp() override {
        MessageFileTest::SetUp();
        if (IsSkipped()) return;
        SendToAlma("Process", std::string(1500, 'p'));
        // After the one message is sent, the parent keeps no session open; every child logs in for
        // itself.
        alma_.reset();
        creator_.reset();
    }
    // In a child: appends Alma's first Inbox message `n` times; 0 when each
    // answered 0. `before` runs right before the first append.
    int AppendTimes(int n, void (*before)() = nullptr, MeTaskProc progress = nullptr) {
        auto alma = Login("Alma Reed");
        alma->SetTaskProc(progress);
        Inbox in(alma.get());
        // Distinct exit codes tell the failures apart: 20 for an empty Inbox, 21 for an append
        // that answered anything but 0.
        if (in.messages.First() == 0) return 20;
        CMessageFileList file(alma.get(), FileName().c_str());
        if (before) before();
        for (int i = 0; i < n; ++i)
            if (file.Add(&in.messages, 0, nullptr) != 0) return 21;
        return 0;
    }
    void AppendBesideOneUnderWay(int before);
};

TEST_F(MessageFileProcessTest, TwoAppendersAndAListerSeeOnlyWholeRecords) {
    testsupport::ChildProcesses children(20);
    {
        auto alma = Login("Alma Reed");
        // The file is created empty first, so the lister and both appenders all open an existing
        // file.
        CMessageFileList made(alma.get(), FileName().c_str());
        ASSERT_EQ(made.Status(), 0);
    }
    const pid_t lister = children.Spawn([&] {
        auto alma = Login("Alma Reed");
        CMessageFileList file(alma.get(), FileName().c_str());
        // Whatever it sees on the way is whole and rising.
        for (;;) {
            (void)file.Refresh(0);
            // Refresh works only with positions known, so while none are known, First is what
            // picks up the first record.
            if (file.Count() == 0) (void)file.First();
            std::int32_t before = 0;
            for (std::int32_t at = file.First(); at != 0; at = file.Next()) {
                // Positions must rise strictly along the walk and every record must read; anything
                // else ends the lister with 30.
                if (at <= before || file.Status() != 0) return 30;
                before = at;
            }
            // The lister ends only once 100 records are listed: 0 when exactly 100, 31 when more
            // appeared.
            if (file.Count() >= 100) return file.Count() == 100 ? 0 : 31;
        }
    });
    const pid_t a = children.Spawn([&] { return AppendTimes(50); });
    const pid_t b = children.Spawn([&] { return AppendTimes(50); });
    const int appendedA = children.Wait(a);
    const int appendedB = children.Wait(b);
    EXPECT_EQ(appendedA, 0);
    EXPECT_EQ(appendedB, 0);
    // The lister waits for all 100 records: after a refused append it would
    // wait for ever.
    ASSERT_TRUE(appendedA == 0 && appendedB == 0);
    EXPECT_EQ(children.Wait(lister), 0);
    auto alma = Login("Alma Reed");
    CMessageFileList file(alma.get(), FileName().c_str());
    EXPECT_EQ(file.Count(), 100);
    EXPECT_EQ(file.TornBytes(), 0u);
    int loaded = 0;
    for (std::int32_t at = file.First(); at != 0; at = file.Next()) {
        ASSERT_EQ(Text(file, kFieldIdSubject), "Process");
        ++loaded;
    }
    EXPECT_EQ(loaded, 100);
}

TEST_F(MessageFileProcessTest, AnAppendBesideOneUnderWayWaitsForIt) {
    // The paused append is the file's first record, then a later one.
    for (int before : {0, 1}) {
        SCOPED_TRACE(before);
        std::remove(FileName().c_str());
        AppendBesideOneUnderWay(before);
    }
}

void MessageFileProcessTest::AppendBesideOneUnderWay(int before) {
    testsupport::ChildProcesses children(20);
    if (before > 0) {
        ASSERT_EQ(children.Wait(children.Spawn([&] { return AppendTimes(before); })), 0);
    }
    // The pipes are made before the spawn, so the child inherits both ends.
    ASSERT_EQ(pipe(pausedPipe), 0);
    ASSERT_EQ(pipe(resumePipe), 0);
    const pid_t first = children.Spawn([&] { return AppendTimes(1, nullptr, &PauseAfterFirstPiece); });
    close(pausedPipe[1]);  // a child that dies early then ends the read below
    char c = 0;
    // Returns only once the first child has paused while holding the append lock, or with 0 when
    // that child died and closed its write end.
    ASSERT_EQ(read(pausedPipe[0], &c, 1), 1);
    // The file now ends in the first piece of a record still being appended:
    // the second append must wait for it, not call it a torn tail.
    const pid_t second = children.Spawn([&] { return AppendTimes(1); });
    // The pause gives the second child time to reach its Add while the first still holds the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(write(resumePipe[1], &c, 1), 1);
    EXPECT_EQ(children.Wait(first), 0);
    EXPECT_EQ(children.Wait(second), 0);
    // pausedPipe[1] was already closed after the first spawn, so only the three other ends are
    // closed here.
    for (int fd : {pausedPipe[0], resumePipe[0], resumePipe[1]}) close(fd);
    auto alma = Login("Alma Reed");
    CMessageFileList file(alma.get(), FileName().c_str());
    EXPECT_EQ(file.Count(), before + 2);
    EXPECT_EQ(file.TornBytes(), 0u);
    EXPECT_EQ(Subjects(file), (std::vector<std::string>(before + 2, "Process")));
}

TEST_F(MessageFileProcessTest, AKilledAppendLeavesItsTornTailAndNoLock) {
    testsupport::ChildProcesses children(1);
    ASSERT_EQ(children.Wait(children.Spawn([&] { return AppendTimes(1); })), 0);
    const Bytes before = testing::ReadAll(FileName());
    const pid_t pid = children.Spawn([&] {
        // Between the first and the second piece.
        return AppendTimes(1, [] { files::fault::KillNth(files::fault::Op::Write, 2); }) + 40;
    });
    int signal = 0;
    EXPECT_EQ(children.Wait(pid, &signal), -1);
    EXPECT_EQ(signal, SIGKILL);
    const Bytes killed = testing::ReadAll(FileName());
    // Exactly one 512-byte piece was left behind the earlier whole record.
    ASSERT_EQ(killed.size(), before.size() + 512);
    // The killed process's append lock is gone, so later appends are not blocked by it.
    EXPECT_EQ(testsupport::LocksOnFiles({FileName()}), 0);
    {
        auto alma = Login("Alma Reed");
        CMessageFileList file(alma.get(), FileName().c_str());
        EXPECT_EQ(file.Count(), 1);
        EXPECT_EQ(file.TornBytes(), 512u);
        Inbox in(alma.get());
        ASSERT_NE(in.messages.First(), 0);
        // The torn piece stays behind the one whole record, so the next append is refused and the
        // file stays as the kill left it.
        EXPECT_EQ(file.Add(&in.messages, 0, nullptr), kInconsistent);
    }
    EXPECT_EQ(testing::ReadAll(FileName()), killed);
}

TEST_F(MessageFileProcessTest, AKilledCopyIntoAFolderLeavesLeftoversAtWorst) {
    testsupport::ChildProcesses children(1);
    ASSERT_EQ(children.Wait(children.Spawn([&] { return AppendTimes(1); })), 0);
    for (const SendStep step : {SendStep::Allocated, SendStep::RecordWritten, SendStep::InsideFiling}) {
        const pid_t pid = children.Spawn([&] {
            auto alma = Login("Alma Reed");
            Inbox in(alma.get());
            CMessageFileList file(alma.get(), FileName().c_str());
            if (file.First() == 0) return 20;
            SetSendStepHookForTesting([step](SendStep s) {
                // The child is killed at the chosen step of storing and filing the copy; +50 on
                // the next line marks a copy that returned instead.
                if (s == step) raise(SIGKILL);
            });
            return in.messages.Add(&file, kMsgAddCopy, nullptr) + 50;
        });
        int signal = 0;
        EXPECT_EQ(children.Wait(pid, &signal), -1);
        EXPECT_EQ(signal, SIGKILL);
        std::string report;
        // LE accepts Consistent or Leftovers through the enum's order: a kill may leave leftovers,
        // but nothing worse.
        EXPECT_LE(Verdict(path_, &report), CheckVerdict::Leftovers) << static_cast<int>(step) << "\n" << report;
    }
    // A survivor copies all the same.
    auto alma = Login("Alma Reed");
    Inbox in(alma.get());
    CMessageFileList file(alma.get(), FileName().c_str());
    ASSERT_EQ(file.First(), 1);
    // After the three kills, the file still lists its record, and a copy into the Inbox succeeds.
    EXPECT_EQ(in.messages.Add(&file, kMsgAddCopy, nullptr), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "Process");
}

}  // namespace
}  // namespace orvo::postoffice
