// The message object and the send on seeded post offices, through real
// sessions: composing, storing and delivering into users' Inboxes and the
// sender's containers, the stored record as a decoder reads it, delivery
// flags, failed deliveries and their report lines, and the list side: walking,
// read state, copy, move and removal with their counts.
#include "postoffice/objects/message_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/compose_test_support.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_send.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/po_check.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

// One file item of `type` named `name` on a message being composed.
void AddItem(CMessageList& m, const char* name, std::uint16_t type) {
    CItemList items(&m);
    CRefString text(name);
    ASSERT_EQ(items.Add(nullptr, 0, &text), 0);
    CItemStore store(&items);
    ASSERT_EQ(store.Add(nullptr, 0, nullptr), 0);
    std::uint8_t* e = store.CurrentEntry();
    ASSERT_NE(e, nullptr);
    bytes::PutLE16(std::span<std::uint8_t>(e, kPartEntryDataSize), kPartItemType, type);
}

// The content summary of a message being composed with these items.
std::string Summary(CSession* session, const std::vector<std::pair<const char*, std::uint16_t>>& items) {
    CMessageList m(session);
    for (const auto& [name, type] : items) AddItem(m, name, type);
    char buffer[kAttributeBufferSize] = {};
    return m.GetAttribute(kMsgAttrContentSummary, buffer) ? buffer : "(null)";
}

class MessageListTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create();
        alma_ = Seed("Reed", "Alma");
        nora_ = Seed("Ives", "Nora");
        ivo_ = Seed("Berg", "Ivo");
        Policy(-1);
        sender_ = Login("Nora Ives");
    }
    void TearDown() override {
        sender_.reset();
        PostOfficeTest::TearDown();
    }
    std::unique_ptr<CSession> Login(const char* name) {
        auto s = NewSession();
        const std::int16_t status = s->Login(name, "");
        EXPECT_TRUE(status == 0 || status == -8) << name << " " << status;
        return s;
    }
    // A composed message with a subject and one file item of `body`.
    static void Compose(CMessageList& m, const char* subject, const std::string& body = "") {
        testsupport::ComposeMessage(m, subject, body);
    }
    // The Inbox of a session's user, as a message list.
    struct Inbox {
        explicit Inbox(CSession* s) : folders(s), messages(&folders) {}
        CFolderList folders;
        CMessageList messages;
    };
    std::int16_t StoredCount(CSession& s, const StoredMessage& m) {
        CMessageRecord record(&s, m.number, m.stamp, -1);
        return record.Seek(-1) != 0 ? record.RefCount() : -99;
    }
    std::string ReportLog() {
        std::vector<std::uint8_t> bytes;
        if (!files::ReadWholeFile(File(kReportLogName), &bytes)) return "";
        return std::string(bytes.begin(), bytes.end());
    }
    static std::string Text(CObjectList& list, std::uint32_t id) {
        char buffer[kAttributeBufferSize] = {};
        return list.GetAttribute(id, buffer) ? buffer : "(null)";
    }
    static std::uint16_t Flags(CObjectList& list) {
        std::uint16_t v = 0xFFFF;
        return list.GetAttribute(kMsgAttrFlags, &v) ? v : 0xFFFF;
    }
    // The container record's message count and unread count.
    static std::pair<int, int> Counts(CSession& s, std::uint32_t container) {
        CDbFile& db = *s.UserDb();
        return {static_cast<std::int16_t>(db.ReadWord(container + kCtrMessages)),
                static_cast<std::int16_t>(db.ReadWord(container + kCtrUnread))};
    }

    testsupport::Seeded alma_, nora_, ivo_;
    std::unique_ptr<CSession> sender_;
};

TEST_F(MessageListTest, NewMessageCarriesOriginatorRouteAndSender) {
    CMessageList m(sender_.get());
    EXPECT_EQ(Text(m, kFieldIdSender), "Nora Ives");  // the originator's text
    EXPECT_EQ(Text(m, 0x10000003), "Nora Ives");
    EXPECT_EQ(Text(m, 0x8000), "Eastside");
    char subject[62];
    std::memset(subject, 'a', 60);
    subject[60] = 0;
    EXPECT_EQ(m.SetAttribute(kFieldIdSubject, subject), 0);
    subject[60] = 'a';
    subject[61] = 0;
    EXPECT_EQ(m.SetAttribute(kFieldIdSubject, subject), kTooLong);
    EXPECT_EQ(Text(m, kFieldIdSubject).size(), 60u);
    // Set fields go in front of the sender: they are the leading fields.
    std::uint16_t at = 0;
    const std::uint16_t subjectAt = m.HeldRecord()->ReadField(0x20, &at);
    at = 0;
    EXPECT_LT(subjectAt, m.HeldRecord()->ReadField(0x2, &at));
    // Unpositioned: no flags, and setting them changes nothing.
    EXPECT_EQ(Flags(m), 0xFFFF);
    const std::uint16_t one = 1;
    EXPECT_EQ(m.SetAttribute(kMsgAttrFlags, &one), kNoContainer);
    // A message that is not stored, with no destination: nothing is stored.
    EXPECT_EQ(m.Add(nullptr, 0, nullptr), -1);
    EXPECT_EQ(m.LastStored().number, 0);
}

TEST_F(MessageListTest, SendStoresOnceAndFilesIntoEachInboxAndTheLog) {
    CContainerList containers(sender_.get());
    ASSERT_EQ(containers.Create("message log"), 0);
    const auto log = static_cast<std::uint32_t>(containers.Current());
    const std::string body(1500, 'q');
    CMessageList m(sender_.get());
    Compose(m, "Quarterly figures", body);
    ASSERT_EQ(m.Header()->AddDestination(alma_.entry, kDeliverTo), 0);
    ASSERT_EQ(m.Header()->AddDestination(ivo_.entry, 0x800), 0);
    ASSERT_EQ(m.Header()->AddDestination(alma_.entry, kDeliverTo), 0);  // held: its use count rises
    EXPECT_EQ(m.Header()->Count(), 2);
    ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
    const StoredMessage first = m.LastStored();
    ASSERT_NE(first.number, 0);
    EXPECT_EQ(StoredCount(*sender_, first), 3);              // two Inboxes and the log
    EXPECT_EQ(Counts(*sender_, log), std::make_pair(1, 0));  // filed read

    // The record as stored: the head's words, and the part's bytes behind
    // the leading fields.
    {
        CMessageRecordParser stored(sender_.get(), first.number, first.stamp);
        ASSERT_GT(stored.Length(), 0);
        const std::uint8_t* head = stored.Bytes();
        const auto h = std::span<const std::uint8_t>(head, kRecordHeadSize);
        const std::uint16_t p = bytes::GetLE16(h, kHeadFirstPartEnd);
        std::uint16_t at = 0;
        EXPECT_EQ(stored.ReadField(0x2, &at), p);  // P: the sender field
        EXPECT_EQ(bytes::GetLE32(h, kHeadTrailingOffset), p + body.size());
        EXPECT_EQ(bytes::GetLE32(h, kHeadTotal), stored.Length() + body.size());
        EXPECT_EQ(bytes::GetLE16(h, kHeadSpoolCounter), 1);
        EXPECT_EQ(bytes::GetLE32(h, kHeadStamp), first.stamp);
    }
    for (CSession* who : {Login("Alma Reed").release(), Login("Ivo Berg").release()}) {
        std::unique_ptr<CSession> s(who);
        Inbox in(s.get());
        ASSERT_NE(in.messages.First(), 0);
        EXPECT_EQ(Text(in.messages, kFieldIdSubject), "Quarterly figures");
        EXPECT_EQ(Text(in.messages, 0x10000003), "Nora Ives");
        std::int32_t number = 0;
        in.messages.GetAttribute(kMsgAttrNumber, &number);
        EXPECT_EQ(number, first.number);
        EXPECT_EQ(Flags(in.messages), 0);
        EXPECT_EQ(Text(in.messages, kMsgAttrContentSummary), "  f ");
        EXPECT_EQ(in.messages.Count(), 1);
        EXPECT_EQ(Counts(*s, in.messages.Container()), std::make_pair(1, 1));
        // The part reads back from the store.
        CItemStore parts(&in.messages);
        ASSERT_EQ(parts.Count(), 1);
        parts.First();
        std::string back(body.size() + 10, '\0');
        EXPECT_EQ(parts.ReadScrambled(static_cast<std::uint16_t>(back.size()), back.data()), body.size());
        back.resize(body.size());
        EXPECT_EQ(back, body);
    }
    // Sending again stores a second message with its own stamp.
    ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
    EXPECT_NE(m.LastStored().number, first.number);
    EXPECT_NE(m.LastStored().stamp, first.stamp);
    EXPECT_EQ(StoredCount(*sender_, m.LastStored()), 3);
}

// A session files into a chain from the tail it left there: past what
// others appended since, back over entries removed since, and by the walk
// from the root when the tail's chain is gone (nothing filed is lost, the
// order stays the filing order, the counts check out).
TEST_F(MessageListTest, FilingGoesOnFromTheTailItLeftAndWalksWhenInDoubt) {
    auto send = [&](CSession* from, const std::string& subject) {
        CMessageList m(from);
        Compose(m, subject.c_str());
        ASSERT_EQ(m.Header()->AddDestination(alma_.entry, kDeliverTo), 0);
        ASSERT_EQ(m.Send(), 0);
    };
    auto subjects = [&] {
        auto s = Login("Alma Reed");
        Inbox in(s.get());
        std::vector<std::string> out;
        for (std::int32_t at = in.messages.First(); at != 0; at = in.messages.Next())
            out.push_back(Text(in.messages, kFieldIdSubject));
        EXPECT_EQ(Counts(*s, in.messages.Container()).first, static_cast<int>(out.size()));
        return out;
    };
    auto removeNewest = [&](int n) {
        auto s = Login("Alma Reed");
        Inbox in(s.get());
        for (int i = 0; i < n; ++i) {
            ASSERT_NE(in.messages.Last(), 0);
            ASSERT_EQ(in.messages.Destroy(), 0);
        }
    };
    auto consistent = [&] { return WorstVerdict(CheckPostOfficeFolder(path_)) == CheckVerdict::Consistent; };
    const CFilingTails& tails = *sender_->FilingTails();
    for (const char* subject : {"1", "2", "3"}) send(sender_.get(), subject);
    EXPECT_EQ(tails.Walks(), 1u);
    EXPECT_EQ(tails.Shortcuts(), 2u);
    // Another client appends meanwhile: the next filing goes past it.
    send(Login("Ivo Berg").get(), "4");
    send(sender_.get(), "5");
    EXPECT_EQ(tails.Shortcuts(), 3u);
    EXPECT_EQ(subjects(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // The remembered tail and the entry before it removed.
    removeNewest(2);
    send(sender_.get(), "6");
    EXPECT_EQ(tails.Shortcuts(), 4u);
    EXPECT_EQ(subjects(), (std::vector<std::string>{"1", "2", "3", "6"}));
    EXPECT_TRUE(consistent());
    // Every entry removed: back to the root, and the chain is walked.
    removeNewest(4);
    send(sender_.get(), "7");
    send(sender_.get(), "8");
    EXPECT_EQ(tails.Walks(), 2u);
    EXPECT_EQ(tails.Shortcuts(), 5u);
    EXPECT_EQ(subjects(), (std::vector<std::string>{"7", "8"}));
    EXPECT_TRUE(consistent());
}

// The system calls of a send through the session (a subject and a 1 KB item to
// three users, none of them the sender) may not grow past these, per send of
// sends 6 to 25 (per send: 102.1 calls, 4 opens and closes, 8.6 reads, 11.45
// writes, 36 lock changes, 17.6 lock probes, 7 stats, 7 attribute reads, 6.45
// flushes on a local disk, none on a memory file system; the record's count,
// written once its first entry is filed, is one flush of its own). The
// directory's update and the record's lock take write access in place, their
// lock and one probe once each and give them back once; each user file is
// opened, read in one call under its update lock (its key block and header with
// its records), written and closed; the spool file is made, written in one
// call, read back once through the same handle and deleted through it (a delete
// by name opened it once more, uncounted here as the layer counts no name
// operation's calls). The budget is what the sends reach. Before, the session
// reopened the directory twice and the store twice per send, a delivery read
// its user file's key block and header before its update, and the spool file
// was opened again to be copied: the send benchmark's send (BM_Send, a memory
// file system) made 154 calls.
TEST_F(MessageListTest, ASendStaysWithinItsSystemCallBudget) {
    const auto kim = Seed("Kent", "Kim");
    const std::string body(1024, 'x');
    const auto send = [&] {
        CMessageList m(sender_.get());
        Compose(m, "Figures", body);
        for (std::uint32_t e : {alma_.entry, ivo_.entry, kim.entry})
            ASSERT_EQ(m.Header()->AddDestination(e, kDeliverTo), 0);
        ASSERT_EQ(m.Send(), 0);
    };
    for (int i = 0; i < 5; ++i) send();
    constexpr int kSends = 20;
    const files::SystemCalls before = files::CountedSystemCalls();
    for (int i = 0; i < kSends; ++i) send();
    const files::SystemCalls made = files::CountedSystemCalls() - before;
    const auto per = [](std::uint64_t n) { return static_cast<double>(n) / kSends; };
    std::printf(
        "per send: %.2f calls: %.2f opens, %.2f closes, %.2f reads, %.2f writes, %.2f lock changes, %.2f lock "
        "probes, %.2f stats, %.2f attribute reads, %.2f flushes\n",
        per(made.Total()), per(made.open), per(made.close), per(made.read), per(made.write), per(made.lock),
        per(made.lockProbe), per(made.stat), per(made.attributes), per(made.flush));
    struct Budget {
        double total, open, close, read, write, lock, lockProbe, stat, attributes, flush;
    };
    constexpr Budget kPerSend = {102.1, 4, 4, 8.6, 11.45, 36, 17.6, 7, 7, 6.45};
    // Where the file system's cache cannot vouch for a write (a network
    // share) each block written to a database file is read back.
    const std::uint64_t readBacks = sender_->DirectoryDb()->ReadsServedFromPageCache() ? 0 : made.write;
    // Where no block device holds the post office (a memory or overlay
    // mount), each handle asks its file system's kind anew: such a device
    // number can name another mount later.
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    const std::uint64_t kindAsks = major(st.st_dev) != 0 ? 0 : made.open;
    const auto within = [&](std::uint64_t n, double budget, std::uint64_t more = 0) {
        return static_cast<double>(n) <= budget * kSends + static_cast<double>(more);
    };
    EXPECT_TRUE(within(made.Total(), kPerSend.total, 2 * readBacks + kindAsks)) << made.Total();
    EXPECT_TRUE(within(made.open, kPerSend.open)) << made.open;
    EXPECT_TRUE(within(made.close, kPerSend.close)) << made.close;
    EXPECT_TRUE(within(made.read, kPerSend.read, readBacks)) << made.read;
    EXPECT_TRUE(within(made.write, kPerSend.write)) << made.write;
    EXPECT_TRUE(within(made.lock, kPerSend.lock)) << made.lock;
    EXPECT_TRUE(within(made.lockProbe, kPerSend.lockProbe, readBacks)) << made.lockProbe;
    EXPECT_TRUE(within(made.stat, kPerSend.stat, kindAsks)) << made.stat;
    EXPECT_TRUE(within(made.attributes, kPerSend.attributes)) << made.attributes;
    EXPECT_TRUE(within(made.flush, kPerSend.flush)) << made.flush;
    EXPECT_EQ(made.seek + made.resize, 0u);
}

// The checker holds each stored message's count against the entries naming
// it in the user files and the shared containers.
TEST_F(MessageListTest, TheCheckerHoldsEachCountToTheEntriesNamingTheMessage) {
    {
        auto admin = NewSession();
        ASSERT_EQ(admin->Login("Eastside", "secret"), 0);
        CSharedContainerList shared(admin.get());
        ASSERT_EQ(shared.Create("Notices"), 0);
        admin->Logout();
    }
    std::uint32_t notices = 0;
    StoredMessage sent;
    {
        CSharedContainerList shared(sender_.get());
        notices = static_cast<std::uint32_t>(shared.FindName(kMatchExactName, "Notices"));
        ASSERT_NE(notices, 0u);
        CMessageList m(sender_.get());
        Compose(m, "counted");
        ASSERT_EQ(m.Header()->AddDestination(alma_.entry, kDeliverTo), 0);
        ASSERT_EQ(m.Header()->AddDestination(ivo_.entry, kDeliverTo), 0);
        ASSERT_EQ(m.Header()->AddDestination(notices, kDeliverSharedContainer), 0);
        ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
        sent = m.LastStored();
        ASSERT_EQ(StoredCount(*sender_, sent), 3);
    }
    sender_->Logout();
    sender_.reset();
    ASSERT_EQ(WorstVerdict(CheckPostOfficeFolder(path_)), CheckVerdict::Consistent);

    // Each damage is made through a session and undone after its verdict.
    auto alma = Login("Alma Reed");
    CDbFile& directory = *alma->DirectoryDatabase();
    CDbFile& user = *alma->UserDb();
    const std::uint32_t inbox = user.ReadLink(kHdrFirstFolder);
    const std::uint32_t entry = user.ReadLink(inbox + kContainerMessageRoot);
    const std::uint32_t slot = directory.ReadLink(notices + kContainerMessageRoot);  // the first block of links
    ASSERT_NE(entry, 0u);
    ASSERT_NE(slot, 0u);
    const std::uint32_t sharedEntry = directory.ReadLink(slot + 4) + 4;  // ordinal 1
    ASSERT_EQ(directory.ReadLink(sharedEntry), static_cast<std::uint32_t>(sent.number));
    auto write32 = [](CDbFile& db, std::uint32_t at, std::uint32_t v) {
        db.BeginUpdate();
        db.WriteLink(at, v);
        db.EndUpdate();
    };
    auto write16 = [](CDbFile& db, std::uint32_t at, std::uint16_t v) {
        db.BeginUpdate();
        db.WriteWord(at, v);
        db.EndUpdate();
    };
    const std::uint16_t unread = user.ReadWord(inbox + kCtrUnread);
    const std::uint32_t owner = user.ReadLink(kHdrPostOfficeRecord);
    const std::uint32_t total = user.ReadLink(owner + kOwnerMessageTotal);
    const std::string almaFile = CDirectory::UserFileName(path_, alma_.number);
    auto count = [&](std::int16_t delta) {
        CMessageRecord record(alma.get(), sent.number, sent.stamp, -1);
        ASSERT_NE(record.Seek(-1), 0);
        ASSERT_EQ(record.AdjustRefCount(delta), 0);
    };
    // The stored record's head and first part (as the engine writes them:
    // from the record's start, the head a piece of its own), their plain
    // form changed by `change`, or put back as kept in *kept.
    CMessageStoreFile& store = *alma->MessageStore();
    const std::int32_t recordAt = MessageOffset(directory, sent.number);
    ASSERT_GE(recordAt, 0);
    std::uint16_t firstEnd = 0;
    {
        CMessageRecord record(alma.get(), sent.number, sent.stamp, -1);
        ASSERT_NE(record.Seek(-1), 0);
        firstEnd = record.HeadLength();
    }
    ASSERT_GT(firstEnd, kRecordHeadSize);
    auto patch = [&](std::vector<std::uint8_t>* kept, const std::function<void(std::uint8_t*)>& change) {
        const std::uint32_t rest = firstEnd - kRecordHeadSize;
        store.LockForUpdate(static_cast<std::uint32_t>(recordAt), alma->ReadOnlyOutsideUpdates());
        std::vector<std::uint8_t> plain(firstEnd);
        store.Seek(recordAt, 0);
        ASSERT_EQ(store.UntransposeBlock(kRecordHeadSize, plain.data()), kRecordHeadSize);
        ASSERT_EQ(store.UntransposeBlock(rest, plain.data() + kRecordHeadSize), rest);
        if (change) {
            *kept = plain;
            change(plain.data());
        } else {
            plain = *kept;
        }
        store.Seek(recordAt, 0);
        ASSERT_EQ(store.TransposeBlock(kRecordHeadSize, plain.data()), kRecordHeadSize);
        ASSERT_EQ(store.TransposeBlock(rest, plain.data() + kRecordHeadSize), rest);
        ASSERT_EQ(store.FlushExact(), firstEnd);
        store.Flush();
        store.UnlockAfterUpdate(static_cast<std::uint32_t>(recordAt), alma->ReadOnlyOutsideUpdates());
    };
    std::vector<std::uint8_t> kept;
    const std::string unreadable = "folders \"Inbox\": an entry names message " + std::to_string(sent.number) +
                                   ", whose record cannot be read whole";
    const struct {
        const char* what;
        std::function<void()> damage, undo;
        std::string file;
        CheckVerdict verdict;
        std::string finding;
    } cases[] = {
        // What a power cut leaves when the record never reached the disk but
        // an entry did: the entries name a message no reader can open.
        {"entries naming a record whose head is lost",
         [&] { patch(&kept, [](std::uint8_t* p) { std::memset(p, 0, kRecordHeadSize); }); },
         [&] { patch(&kept, nullptr); }, almaFile.substr(path_.size() + 1), CheckVerdict::Damaged, unreadable},
        {"entries naming a record whose fields do not read whole",
         [&] { patch(&kept, [](std::uint8_t* p) { p[kRecordHeadSize + 1] = 0xFF; }); }, [&] { patch(&kept, nullptr); },
         almaFile.substr(path_.size() + 1), CheckVerdict::Damaged, unreadable},
        {"a count below the entries", [&] { count(-1); }, [&] { count(1); }, "mlandata", CheckVerdict::Damaged,
         "message " + std::to_string(sent.number) + ": count 2, but 3 entries name it"},
        {"a count above the entries", [&] { count(1); }, [&] { count(-1); }, "mlandata", CheckVerdict::Leftovers,
         "message " + std::to_string(sent.number) + ": count 4, 3 entries name it"},
        {"an Inbox entry with another stamp", [&] { write32(user, entry + kMsgEntryStamp, sent.stamp + 7); },
         [&] { write32(user, entry + kMsgEntryStamp, sent.stamp); },
         CDirectory::UserFileName(path_, alma_.number).substr(path_.size() + 1), CheckVerdict::Damaged,
         "folders \"Inbox\": an entry names message " + std::to_string(sent.number) + " with stamp " +
             std::to_string(sent.stamp + 7) + ", the message has stamp " + std::to_string(sent.stamp)},
        {"a shared entry naming a number not in use", [&] { write32(directory, sharedEntry, 77); },
         [&] { write32(directory, sharedEntry, static_cast<std::uint32_t>(sent.number)); }, "clandata",
         CheckVerdict::Damaged, "shared containers \"Notices\": an entry names message 77, which is not in use"},
        // The engine keeps these as hints: a difference is a note.
        {"an unread count that disagrees", [&] { write16(user, inbox + kCtrUnread, 5); },
         [&] { write16(user, inbox + kCtrUnread, unread); }, almaFile.substr(path_.size() + 1),
         CheckVerdict::Consistent, "note: folders \"Inbox\": unread count 5, unread entries 1"},
        {"owner totals that disagree", [&] { write32(user, owner + kOwnerMessageTotal, 77); },
         [&] { write32(user, owner + kOwnerMessageTotal, total); }, almaFile.substr(path_.size() + 1),
         CheckVerdict::Consistent, "note: owner totals 77 messages"},
        // What a deletion killed before its end leaves beside the place.
        {"a user file set aside",
         [&] { ASSERT_TRUE(files::CopyFile(almaFile, almaFile + kUserFileDeletingMark, true)); },
         [&] { ASSERT_TRUE(files::DeleteFile(almaFile + kUserFileDeletingMark)); }, "clandata", CheckVerdict::Leftovers,
         almaFile.substr(path_.size() + 1) + kUserFileDeletingMark + ": a user file whose deletion did not finish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
        std::string all;
        for (const FileCheck& f : checks) all += f.name + ":\n" + FormatCheckReport(f.report);
        EXPECT_EQ(WorstVerdict(checks), c.verdict) << all;
        bool found = false;
        for (const FileCheck& f : checks)
            if (f.name == c.file) found = FormatCheckReport(f.report).find(c.finding) != std::string::npos;
        EXPECT_TRUE(found) << all;
        c.undo();
        EXPECT_EQ(WorstVerdict(CheckPostOfficeFolder(path_)), CheckVerdict::Consistent);
    }
}

TEST_F(MessageListTest, TheContentSummaryNamesTheItemTypes) {
    const struct {
        std::vector<std::pair<const char*, std::uint16_t>> items;
        std::string summary;
    } cases[] = {
        {{}, "    "},
        {{{"a", 1}}, "t   "},
        {{{"a", 2}, {"b", 4}}, " g x"},
        {{{"a", 4}, {"b", 3}, {"c", 2}, {"d", 1}}, "tgfx"},
        {{{"a", 3}}, "  f "},
        {{{"a", 5}}, "    ?"},
        {{{"a", 0}, {"b", 1}}, "t   ?"},
        // A directory update is a file like any other outside post-office
        // sessions.
        {{{"TSVUPDAT", 3}}, "  f "},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& [name, type] : c.items) what += std::string(" ") + name + "/" + std::to_string(type);
        EXPECT_EQ(Summary(sender_.get(), c.items), c.summary) << what;
    }
}

// A post office made by the service programs, for post-office sessions.
class ServiceMessageTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        Create(0, true);
        Policy(-1);
        creator_.reset();
    }
};

TEST_F(ServiceMessageTest, ALoneDirectoryUpdateSummarisesAsUInAPostOfficeSession) {
    CPostOfficeSession office(path_, "Tester", 0, 0);
    ASSERT_EQ(office.Login("Eastside", "secret"), 0);
    const struct {
        std::vector<std::pair<const char*, std::uint16_t>> items;
        std::string summary;
    } cases[] = {
        {{{"TSVUPDAT", 3}}, "u   "}, {{{"tsvupdat.txt", 3}}, "u   "}, {{{"TSVUPDAT", 3}, {"b", 1}}, "t f "},
        {{{"TSVUPDAT", 1}}, "t   "}, {{{"update", 3}}, "  f "},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& [name, type] : c.items) what += std::string(" ") + name + "/" + std::to_string(type);
        EXPECT_EQ(Summary(&office, c.items), c.summary) << what;
    }
    office.Logout();
}

TEST_F(MessageListTest, TheMessageLogIsFiledUnlessProfileRecordThreeTurnsItOff) {
    CContainerList containers(sender_.get());
    ASSERT_EQ(containers.Create("MESSAGE LOG"), 0);  // the name in any case
    const auto log = static_cast<std::uint32_t>(containers.Current());
    CDbFile& directory = *sender_->DirectoryDatabase();
    auto logByte = [&](std::uint16_t value) {
        directory.BeginUpdate();
        std::uint32_t address = 0;
        (void)FindSetting(&directory, 3, &address);
        const std::uint32_t data = SettingForWrite(&directory, 3, 6, address);
        ASSERT_NE(data, 0u);
        directory.WriteWord(data + 4, value);
        directory.EndUpdate();
    };
    const struct {
        const char* what;
        bool record;
        std::uint16_t value;
        int filed;
    } cases[] = {
        {"no profile record 3", false, 0, 1},
        {"byte 4 without bit value 1", true, 0x0002, 1},
        {"byte 4 with bit value 1", true, 0x0001, 0},
        {"bit value 1 among others", true, 0x00FF, 0},
    };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.record) logByte(c.value);
        CMessageList m(sender_.get());
        Compose(m, c.what);
        ASSERT_EQ(m.Header()->AddDestination(alma_.entry, kDeliverTo), 0);
        ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
        expected += c.filed;
        EXPECT_EQ(Counts(*sender_, log).first, expected);
        EXPECT_EQ(StoredCount(*sender_, m.LastStored()), 1 + c.filed);
    }
}

TEST_F(MessageListTest, SharedFilingTakesTheNextOrdinalUpToTheLimit) {
    {
        auto admin = NewSession();
        ASSERT_EQ(admin->Login("Eastside", "secret"), 0);
        CSharedContainerList shared(admin.get());
        ASSERT_EQ(shared.Create("Board"), 0);
        admin->Logout();
    }
    CSharedContainerList shared(sender_.get());
    const auto board = static_cast<std::uint32_t>(shared.FindName(kMatchExactName, "Board"));
    ASSERT_NE(board, 0u);
    CDbFile& db = *sender_->DirectoryDatabase();
    auto word = [&](std::uint32_t at) { return static_cast<std::int16_t>(db.ReadWord(at)); };
    auto setWord = [&](std::uint32_t at, std::int16_t v) {
        db.BeginUpdate();
        db.WriteWord(at, static_cast<std::uint16_t>(v));
        db.EndUpdate();
    };
    auto mark = [&](std::int32_t reader) {
        const std::uint32_t at = db.FindIndexEntry2(board + kCtrReadMarks, 2, reader);
        return at ? static_cast<std::int16_t>(db.ReadWord(at)) : std::int16_t{0};
    };
    auto send = [&](const char* subject, bool toAlma = false) {
        CMessageList m(sender_.get());
        Compose(m, subject);
        EXPECT_EQ(m.Header()->AddDestination(board, kDeliverSharedContainer), 0);
        if (toAlma) {
            EXPECT_EQ(m.Header()->AddDestination(alma_.entry, kDeliverTo), 0);
        }
        const std::int16_t status = m.Add(nullptr, 0, nullptr);
        return std::make_pair(status, m.LastStored());
    };
    // The poster had read everything (mark 0 = highest 0): her mark follows.
    auto [first, one] = send("one");
    ASSERT_EQ(first, 0);
    EXPECT_EQ(word(board + kCtrUnread), 1);
    EXPECT_EQ(word(board + kCtrMessages), 1);
    EXPECT_EQ(mark(nora_.number), 1);
    const std::uint32_t entry = db.FindIndexEntry2(board + kCtrFirstMessage, 8, 1);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(db.ReadLink(entry), static_cast<std::uint32_t>(one.number));
    EXPECT_EQ(db.ReadLink(entry + 4), one.stamp);
    // Behind in her reading, her mark stays.
    setWord(board + kCtrUnread, 5);
    ASSERT_EQ(send("six").first, 0);
    EXPECT_EQ(word(board + kCtrUnread), 6);
    EXPECT_EQ(mark(nora_.number), 1);
    // The last ordinal is still given.
    setWord(board + kCtrUnread, 32766);
    ASSERT_EQ(send("last").first, 0);
    EXPECT_EQ(word(board + kCtrUnread), 32767);
    EXPECT_NE(db.FindIndexEntry2(board + kCtrFirstMessage, 8, 32767), 0u);
    // Full: undelivered there, -2, the other addressee served; the count
    // holds Alma's entry only.
    const std::int16_t messagesBefore = word(board + kCtrMessages);
    auto [full, over] = send("over", true);
    EXPECT_EQ(full, kFull);
    EXPECT_EQ(word(board + kCtrUnread), 32767);
    EXPECT_EQ(word(board + kCtrMessages), messagesBefore);
    EXPECT_EQ(StoredCount(*sender_, over), 1);
    auto alma = Login("Alma Reed");
    Inbox in(alma.get());
    ASSERT_NE(in.messages.Last(), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "over");
}

TEST_F(MessageListTest, OnlyAnAdministratorSetsAnotherSender) {
    auto admin = NewSession();
    ASSERT_EQ(admin->Login("Eastside", "secret"), 0);
    ASSERT_EQ(sender_->LoginType(), kLoginUser);
    const struct {
        const char* who;
        CSession* session;
        std::string shown;  // the name the sender id reads after the change
        bool originatorKept;
    } cases[] = {
        {"a user", sender_.get(), "Nora Ives", true},
        {"the administrator", admin.get(), "Alma Reed", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        CMessageList m(c.session);
        ASSERT_EQ(m.SetAttribute(kFieldIdSender, "Alma Reed"), 0);
        EXPECT_EQ(Text(m, kFieldIdSender), c.shown);
        std::uint16_t at = 0;
        EXPECT_EQ(m.HeldRecord()->ReadField(kFieldIdOriginator, &at) != 0, c.originatorKept);
        // The sender field holds the name set either way.
        at = 0;
        const std::uint16_t sender = m.HeldRecord()->ReadField(SelectorOfCode(kFieldSender), &at);
        ASSERT_NE(sender, 0);
        const std::uint8_t* field = m.HeldRecord()->WritableField(sender);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field + 2)), "Alma Reed");
        // A route goes behind the sender and the routes already there.
        ASSERT_EQ(m.SetAttribute(kFieldIdRoute, "Northside"), 0);
        ASSERT_EQ(m.SetAttribute(kFieldIdRoute, "Southside"), 0);
        at = 0;
        ASSERT_NE(m.HeldRecord()->ReadField(SelectorOfCode(kFieldSender), &at), 0);
        const std::uint8_t* next = m.HeldRecord()->WritableField(at);  // the field behind the sender
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next[0], kFieldRoute);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(next + 2)), "Northside");
        const std::uint8_t* last = m.HeldRecord()->WritableField(static_cast<std::uint16_t>(at + 2 + next[1]));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last[0], kFieldRoute);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(last + 2)), "Southside");
    }
    admin->Logout();
}

TEST_F(MessageListTest, DeliveryFlagsFollowReceiptKindAndPriority) {
    struct Case {
        std::int8_t priority;
        bool receipt;
        std::uint32_t kind;
        std::uint16_t flags;
    } cases[] = {
        {0, false, kDeliverTo, 0},     {1, false, kDeliverTo, 8}, {2, false, kDeliverTo, 16},
        {5, true, kDeliverTo, 2 | 16}, {0, true, 0x800, 0},       {1, true, 0x2000, 8},
    };
    std::uint32_t filed = 0;
    for (const Case& c : cases) {
        CMessageList m(sender_.get());
        Compose(m, "flags");
        ASSERT_EQ(m.SetAttribute(kFieldIdPriority, &c.priority), 0);
        std::uint16_t receipt = c.receipt ? 1 : 0;
        ASSERT_EQ(m.SetAttribute(kFieldIdReceipt, &receipt), 0);
        EXPECT_EQ(receipt, 0);
        ASSERT_EQ(m.Header()->AddDestination(alma_.entry, c.kind), 0);
        ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
        ++filed;
        auto alma = Login("Alma Reed");
        Inbox in(alma.get());
        ASSERT_NE(in.messages.Last(), 0);
        EXPECT_EQ(Flags(in.messages), c.flags) << int(c.priority) << " " << c.receipt << " " << c.kind;
        EXPECT_EQ(static_cast<std::uint32_t>(in.messages.Count()), filed);
    }
}

TEST_F(MessageListTest, MissingOrForeignUserFileIsReportedAndTheOthersServed) {
    const auto ghost = Seed("Gray", "Gus", 0, 0, false);  // no user file
    // Ivo's file claims to be someone else's.
    WithUserFile(ivo_.number, [](CDbFile& db) { db.WriteLink(kHdrOwner, 4242); });
    CMessageList m(sender_.get());
    Compose(m, "partly");
    for (std::uint32_t e : {alma_.entry, ghost.entry, ivo_.entry}) ASSERT_EQ(m.Header()->AddDestination(e, 8), 0);
    EXPECT_EQ(m.Add(nullptr, 0, nullptr), kAddresseeFileFailed);
    EXPECT_EQ(StoredCount(*sender_, m.LastStored()), 1);
    const std::string log = ReportLog();
    char a[96], b[128];
    std::snprintf(a, sizeof a, "Delivery ERROR: couldn't open user file %05d\r\n", ghost.number);
    std::snprintf(b, sizeof b, "Delivery ERROR: invalid user file encountered %05d, expecting %05d\r\n", 4242,
                  ivo_.number);
    EXPECT_NE(log.find(a), std::string::npos) << log;
    EXPECT_NE(log.find(b), std::string::npos) << log;
    auto alma = Login("Alma Reed");
    Inbox in(alma.get());
    EXPECT_NE(in.messages.First(), 0);
}

TEST_F(MessageListTest, AUserFileLeftByADeletedEntryGivesItsUsesBackWhenItsNumberIsGivenAgain) {
    auto admin = NewSession();
    ASSERT_EQ(admin->Login("Eastside", "secret"), 0);
    CDirectoryList list(admin.get());
    ASSERT_EQ(MeDirCreate(&list, "Temp, Tia", 'L', "", "", ""), 0);
    const auto tia = static_cast<std::uint32_t>(list.Current());
    const auto number = static_cast<std::int32_t>(admin->DirectoryDatabase()->ReadLink(tia + kEntryNumber));
    const std::string tiaFile = CDirectory::UserFileName(path_, number);
    ASSERT_TRUE(files::FileExists(tiaFile));
    CMessageList first(sender_.get());
    Compose(first, "kept by Tia");
    for (std::uint32_t e : {alma_.entry, tia}) ASSERT_EQ(first.Header()->AddDestination(e, kDeliverTo), 0);
    ASSERT_EQ(first.Add(nullptr, 0, nullptr), 0);
    // A second message addressed to Tia before her entry goes.
    CMessageList second(sender_.get());
    Compose(second, "racing");
    for (std::uint32_t e : {alma_.entry, tia, ivo_.entry}) ASSERT_EQ(second.Header()->AddDestination(e, kDeliverTo), 0);

    // Her entry goes; her file stays behind, holding the first message.
    ASSERT_NE(list.Match(kDirAttrName, "Temp, Tia", kMatchExactName), 0);
    ASSERT_EQ(list.Destroy(), 0);
    ASSERT_TRUE(files::FileExists(tiaFile));
    EXPECT_EQ(StoredCount(*sender_, first.LastStored()), 2);

    // Her number is given again: the old file's message is given back before
    // the new file takes the place. The second message is sent right then:
    // no file is in the place, so her delivery fails and its use goes back.
    std::int16_t status = 1;
    SetMaintenanceStepHookForTesting([&](MaintenanceStep step) {
        if (step == MaintenanceStep::UserFileReleased) status = second.Add(nullptr, 0, nullptr);
    });
    ASSERT_EQ(MeDirCreate(&list, "Temp, Tia", 'L', "", "", ""), 0);
    SetMaintenanceStepHookForTesting(nullptr);
    ASSERT_EQ(admin->DirectoryDatabase()->ReadLink(static_cast<std::uint32_t>(list.Current()) + kEntryNumber),
              static_cast<std::uint32_t>(number));
    EXPECT_EQ(status, kAddresseeFileFailed);
    EXPECT_EQ(StoredCount(*sender_, first.LastStored()), 1);
    EXPECT_EQ(StoredCount(*sender_, second.LastStored()), 2);
    char line[96];
    std::snprintf(line, sizeof line, "Delivery ERROR: couldn't open user file %05d\r\n", number);
    const std::string log = ReportLog();
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("Delivery ERROR", at + 1), std::string::npos) << log;  // one line
    for (const char* name : {"Alma Reed", "Ivo Berg"}) {
        auto reader = Login(name);
        Inbox in(reader.get());
        ASSERT_NE(in.messages.Last(), 0) << name;
        EXPECT_EQ(Text(in.messages, kFieldIdSubject), "racing") << name;
    }
    EXPECT_TRUE(files::FileExists(tiaFile));  // her new, empty file
    EXPECT_FALSE(files::FileExists(tiaFile + kUserFileDeletingMark));
    std::string report;
    const std::vector<FileCheck> checks = CheckPostOfficeFolder(path_);
    for (const FileCheck& c : checks) report += c.name + ":\n" + FormatCheckReport(c.report);
    EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Consistent) << report;
    admin->Logout();
}

TEST_F(MessageListTest, UserFileWithoutOwnerGetsItAtFirstDelivery) {
    WithUserFile(alma_.number, [](CDbFile& db) { db.WriteLink(kHdrOwner, 0); });
    CMessageList m(sender_.get());
    Compose(m, "owner");
    ASSERT_EQ(m.Header()->AddDestination(alma_.entry, 8), 0);
    ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
    WithUserFile(alma_.number,
                 [&](CDbFile& db) { EXPECT_EQ(db.ReadLink(kHdrOwner), static_cast<std::uint32_t>(alma_.number)); });
}

TEST_F(MessageListTest, ReadStateCopyMoveAndDestroyKeepCountsExact) {
    CContainerList containers(sender_.get());
    ASSERT_EQ(containers.Create("Keep"), 0);
    const auto keep = static_cast<std::uint32_t>(containers.Current());
    CMessageList m(sender_.get());
    Compose(m, "copy me");
    ASSERT_EQ(m.Header()->AddDestination(nora_.entry, 8), 0);  // to herself
    ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
    const StoredMessage sent = m.LastStored();
    EXPECT_EQ(StoredCount(*sender_, sent), 1);

    Inbox in(sender_.get());
    ASSERT_NE(in.messages.First(), 0);
    const std::uint32_t inbox = in.messages.Container();
    EXPECT_EQ(Counts(*sender_, inbox), std::make_pair(1, 1));
    const std::uint16_t read = 1, unread = 0;
    EXPECT_EQ(in.messages.SetAttribute(kMsgAttrFlags, &read), 0);
    EXPECT_EQ(Flags(in.messages), kMsgEntryRead);
    EXPECT_EQ(Counts(*sender_, inbox), std::make_pair(1, 0));
    EXPECT_EQ(in.messages.SetAttribute(kMsgAttrFlags, &unread), 0);
    EXPECT_EQ(Counts(*sender_, inbox), std::make_pair(1, 1));

    // Copy: a second entry, the stored count 2.
    CContainerList holder(sender_.get());
    ASSERT_NE(holder.Match(kCtrAttrName, "Keep", 1), 0);
    CMessageList kept(&holder);
    EXPECT_EQ(kept.Container(), keep);
    EXPECT_EQ(kept.Add(&in.messages, kMsgAddCopy, nullptr), 0);
    EXPECT_EQ(StoredCount(*sender_, sent), 2);
    EXPECT_EQ(Counts(*sender_, keep), std::make_pair(1, 0));  // auto-receipt: copies are read
    EXPECT_EQ(Text(kept, kFieldIdSubject), "copy me");

    // Move back into the Inbox: the count stays, the Keep container empties.
    EXPECT_EQ(in.messages.Add(&kept, kMsgAddMove, nullptr), 0);
    EXPECT_EQ(StoredCount(*sender_, sent), 2);
    EXPECT_EQ(Counts(*sender_, keep), std::make_pair(0, 0));
    EXPECT_EQ(Counts(*sender_, inbox), std::make_pair(2, 1));
    EXPECT_EQ(kept.Destroy(), kUnpositioned);

    // Destroy both: the message goes with the second.
    ASSERT_NE(in.messages.First(), 0);
    EXPECT_EQ(in.messages.Destroy(), 0);
    EXPECT_EQ(StoredCount(*sender_, sent), 1);
    ASSERT_NE(in.messages.First(), 0);
    EXPECT_EQ(in.messages.Destroy(), 0);
    EXPECT_EQ(MessageOffset(*sender_->DirectoryDatabase(), sent.number), -1);
    EXPECT_EQ(Counts(*sender_, inbox), std::make_pair(0, 0));
    EXPECT_EQ(in.messages.First(), 0);
    EXPECT_EQ(in.messages.Destroy(), kUnpositioned);
}

TEST_F(MessageListTest, LastFindsWhatOthersAppendedAndSkipsRemovedEntries) {
    auto alma = Login("Alma Reed");
    Inbox in(alma.get());
    const auto send = [&](const char* subject) {
        CMessageList m(sender_.get());
        Compose(m, subject);
        ASSERT_EQ(m.Header()->AddDestination(alma_.entry, 8), 0);
        ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
    };
    send("one");
    send("two");
    ASSERT_NE(in.messages.Last(), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "two");
    send("three");
    ASSERT_NE(in.messages.Last(), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "three");
    // The cached last entry removed: Last steps back over it.
    EXPECT_EQ(in.messages.Destroy(), 0);
    ASSERT_NE(in.messages.Last(), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "two");
    ASSERT_NE(in.messages.Prev(), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "one");
    EXPECT_EQ(in.messages.StepBack(), 0);
    EXPECT_EQ(in.messages.Count(), 2);
}

// A list that has not found its chain's end starts from where its session
// last found it or filed there: a new list's Last reads the chain's last
// blocks rather than every one, and still finds what others appended since
// and steps back over what was removed; another container's chain is not
// taken for it.
TEST_F(MessageListTest, ANewListLooksForTheLastFromTheSessionsTail) {
    const auto send = [&](CSession* from, const std::string& subject) {
        CMessageList m(from);
        Compose(m, subject.c_str());
        ASSERT_EQ(m.Header()->AddDestination(alma_.entry, kDeliverTo), 0);
        ASSERT_EQ(m.Send(), 0);
    };
    constexpr int kMessages = 300;  // entries over a dozen blocks
    for (int i = 0; i < kMessages; ++i) send(sender_.get(), std::to_string(i));
    auto alma = Login("Alma Reed");
    std::uint64_t reads = 0;
    const auto last = [&] {
        Inbox in(alma.get());
        const files::SystemCalls before = files::CountedSystemCalls();
        const bool found = in.messages.Last() != 0;
        reads = (files::CountedSystemCalls() - before).read;
        return found ? Text(in.messages, kFieldIdSubject) : std::string();
    };
    EXPECT_EQ(last(), "299");
    EXPECT_GE(reads, 10u) << "the first walks the chain";
    EXPECT_EQ(last(), "299");
    EXPECT_LE(reads, 3u);
    send(Login("Ivo Berg").get(), "appended");
    EXPECT_EQ(last(), "appended");
    EXPECT_LE(reads, 4u);
    for (int i = 0; i < 2; ++i) {
        Inbox in(alma.get());
        ASSERT_NE(in.messages.Last(), 0);
        ASSERT_EQ(in.messages.Destroy(), 0);
    }
    EXPECT_EQ(last(), "298");
    EXPECT_LE(reads, 4u);
    // A container of the same file holding one message.
    CContainerList containers(alma.get());
    ASSERT_EQ(containers.Create("Keep"), 0);
    {
        Inbox in(alma.get());
        ASSERT_NE(in.messages.First(), 0);
        CMessageList kept(&containers);
        ASSERT_EQ(kept.Add(&in.messages, kMsgAddCopy, nullptr), 0);
    }
    CMessageList kept(&containers);
    ASSERT_NE(kept.Last(), 0);
    EXPECT_EQ(Text(kept, kFieldIdSubject), "0");
    EXPECT_EQ(last(), "298");
    EXPECT_EQ(WorstVerdict(CheckPostOfficeFolder(path_)), CheckVerdict::Consistent);
}

// A walk forward reads the records ahead of it in one call. What it shows
// is what each record holds when it is reached: a record whose space was
// freed and given to another message after the read-ahead is read again
// (from the file, whether the read-ahead is still young enough to be asked
// or not).
TEST_F(MessageListTest, AWalkForwardShowsEachRecordAsItIsWhenReached) {
    const auto send = [&](const char* subject) {
        CMessageList m(sender_.get());
        Compose(m, subject, "same length");
        EXPECT_EQ(m.Header()->AddDestination(alma_.entry, 8), 0);
        EXPECT_EQ(m.Add(nullptr, 0, nullptr), 0);
        return m.LastStored();
    };
    const StoredMessage one = send("one"), two = send("two");
    CDbFile& directory = *sender_->DirectoryDatabase();
    const std::int32_t freed = MessageOffset(directory, two.number);
    ASSERT_LT(freed - MessageOffset(directory, one.number), static_cast<std::int32_t>(kReadAheadFirst));

    auto alma = Login("Alma Reed");
    Inbox in(alma.get());
    ASSERT_NE(in.messages.First(), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "one");  // the read-ahead holds "two" as well
    {
        // Another client of Alma's removes "two"; its space goes to "three".
        auto other = Login("Alma Reed");
        Inbox theirs(other.get());
        ASSERT_NE(theirs.messages.First(), 0);
        ASSERT_NE(theirs.messages.Next(), 0);
        ASSERT_EQ(theirs.messages.Destroy(), 0);
    }
    directory.InvalidateCache();
    ASSERT_EQ(MessageOffset(directory, two.number), -1);
    const StoredMessage three = send("three");
    ASSERT_EQ(MessageOffset(directory, three.number), freed);

    // Alma's view of her file and the directory as they are now.
    (void)in.messages.Refresh(0);
    alma->DirectoryDatabase()->InvalidateCache();
    ASSERT_NE(in.messages.Next(), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "three");
    EXPECT_EQ(Text(in.messages, kFieldIdSender), "Nora Ives");
    std::uint32_t stamp = 0;
    ASSERT_NE(in.messages.GetAttribute(kMsgAttrStamp, &stamp), nullptr);
    EXPECT_EQ(stamp, three.stamp);
    EXPECT_EQ(in.messages.Next(), 0);
}

// Records larger than the first read-ahead (one window is filled over the
// whole record) and than the largest (its parts are read from windows of
// their own), between small ones, and a window another client's lock
// refuses: the walk forward shows what the walk back (which reads each
// record on its own) shows.
TEST_F(MessageListTest, AWalkForwardShowsWhatAWalkBackShows) {
    const auto send = [&](const char* subject, std::size_t body, std::uint32_t to) {
        CMessageList m(sender_.get());
        Compose(m, subject, std::string(body, 'b'));
        EXPECT_EQ(m.Header()->AddDestination(to, 8), 0);
        EXPECT_EQ(m.Add(nullptr, 0, nullptr), 0);
        return m.LastStored();
    };
    send("small", 0, alma_.entry);
    send("over the first window", kReadAheadFirst + 2000, alma_.entry);
    send("over the largest window", kReadAheadLimit + 8000, alma_.entry);
    const StoredMessage locked = send("Ivo's", 10, ivo_.entry);
    send("after the lock", 10, alma_.entry);
    send("last", 0, alma_.entry);
    auto alma = Login("Alma Reed");
    const auto row = [&](CMessageList& m) {
        std::uint32_t date = 0, time = 0;
        (void)m.GetAttribute(kMsgAttrDate, &date);
        (void)m.GetAttribute(kMsgAttrTime, &time);
        return Text(m, kFieldIdSubject) + " | " + Text(m, kFieldIdSender) + " | " + Text(m, kMsgAttrContentSummary) +
               " | " + std::to_string(date) + " " + std::to_string(time);
    };
    for (const bool held : {false, true}) {
        // Another client holds a lock in the middle of the records ahead.
        files::File other = files::File::Open(File(kMessageStoreName), files::kReadWrite, files::kShareAll,
                                              files::Disposition::OpenExisting);
        ASSERT_TRUE(other.valid());
        const auto at = static_cast<std::uint64_t>(MessageOffset(*sender_->DirectoryDatabase(), locked.number));
        if (held) {
            ASSERT_TRUE(other.Lock(at, kLockSize));
        }
        Inbox in(alma.get());
        std::vector<std::string> forward, back;
        for (std::int32_t e = in.messages.First(); e != 0; e = in.messages.Next()) forward.push_back(row(in.messages));
        for (std::int32_t e = in.messages.Last(); e != 0; e = in.messages.Prev())
            back.insert(back.begin(), row(in.messages));
        if (held) {
            EXPECT_TRUE(other.Unlock(at, kLockSize));
        }
        ASSERT_EQ(forward.size(), 5u) << held;
        EXPECT_EQ(forward, back) << held;
        EXPECT_EQ(forward[0].substr(0, 14), "small | Nora I") << held;
        EXPECT_EQ(forward[2].substr(0, 26), "over the largest window | ") << held;
        EXPECT_EQ(forward[3].substr(0, 17), "after the lock | ") << held;
        EXPECT_EQ(forward[4].substr(0, 7), "last | ") << held;
    }
}

// Entries filed by a client that keeps no back links: each is found by a
// walk from the container's first entry, read, marked and removed, the
// chain and the counts as they should be.
TEST_F(MessageListTest, EntriesWithoutBackLinksAreReadMarkedAndRemoved) {
    std::vector<StoredMessage> sent;
    for (const char* subject : {"one", "two", "three"}) {
        CMessageList m(sender_.get());
        Compose(m, subject);
        ASSERT_EQ(m.Header()->AddDestination(alma_.entry, 8), 0);
        ASSERT_EQ(m.Add(nullptr, 0, nullptr), 0);
        sent.push_back(m.LastStored());
    }
    auto alma = Login("Alma Reed");
    Inbox in(alma.get());
    std::vector<std::uint32_t> entries;
    for (std::int32_t at = in.messages.First(); at != 0; at = in.messages.Next())
        entries.push_back(static_cast<std::uint32_t>(at));
    ASSERT_EQ(entries.size(), 3u);
    const std::uint32_t inbox = in.messages.Container();
    CDbFile& db = *alma->UserDb();
    db.BeginUpdate();
    for (const std::uint32_t e : entries) db.WriteLink(e + kMsgEntryPrev, 0);
    db.EndUpdate();
    const std::uint16_t read = 1;
    for (const std::size_t k : {std::size_t{2}, std::size_t{1}}) {
        ASSERT_EQ(in.messages.SetPosition(static_cast<std::int32_t>(entries[k])),
                  static_cast<std::int32_t>(entries[k]));
        EXPECT_EQ(in.messages.SetAttribute(kMsgAttrFlags, &read), 0) << k;
        EXPECT_EQ(in.messages.Destroy(), 0) << k;
        EXPECT_EQ(StoredCount(*alma, sent[k]), -99) << k;  // its last entry: freed
    }
    EXPECT_EQ(Counts(*alma, inbox), std::make_pair(1, 1));
    ASSERT_EQ(in.messages.First(), static_cast<std::int32_t>(entries[0]));
    EXPECT_EQ(in.messages.Next(), 0);
    EXPECT_EQ(Text(in.messages, kFieldIdSubject), "one");
    // The first one: its link is the container's own.
    ASSERT_EQ(in.messages.First(), static_cast<std::int32_t>(entries[0]));
    EXPECT_EQ(in.messages.Destroy(), 0);
    EXPECT_EQ(Counts(*alma, inbox), std::make_pair(0, 0));
    EXPECT_EQ(in.messages.First(), 0);
    EXPECT_EQ(db.ReadLink(inbox + kContainerMessageRoot), 0u);
    alma->Logout();
}

TEST_F(MessageListTest, ListWithoutContainerFindsNothing) {
    CContainerList none(sender_.get());  // no current record
    CMessageList m(&none);
    EXPECT_EQ(m.Container(), 0u);
    EXPECT_EQ(m.First(), 0);
    EXPECT_EQ(m.Count(), 0);
    Inbox in(sender_.get());
    EXPECT_EQ(m.Add(&in.messages, kMsgAddCopy, nullptr), kNoContainer);
}

TEST_F(MessageListTest, DeliveryListFollowsPostOfficesAndRefusesCycles) {
    // A post office entry whose Target leads to a local mailbox entry; an
    // addressee reached through it.
    const auto relay = Seed("Relay", "", 0, 0, false);
    constexpr std::uint16_t kOffice = kEntryNonLocal | kEntryPostOffice | kEntryThroughPostOffice;
    const auto office = Seed("Westside", "", kOffice, relay.number, false);
    const auto remote = Seed("Far", "Fay", kEntryNonLocal | kEntryThroughPostOffice, office.number, false);
    CMessageHeader header(sender_.get());
    ASSERT_EQ(header.AddDestination(remote.entry, 8), 0);
    std::uint32_t kind = 0, user = 0;
    header.First();
    header.GetAttribute(kHeaderAttrKind, &kind);
    header.GetAttribute(kHeaderAttrUser, &user);
    EXPECT_EQ(kind, kDeliverThroughPostOffice);
    EXPECT_EQ(user, static_cast<std::uint32_t>(relay.number));
    // Own containers keep their kind and take the sender's number.
    ASSERT_EQ(header.AddDestination(4242, kDeliverOwnContainer), 0);
    EXPECT_EQ(header.Match(kHeaderAttrKind, &(kind = kDeliverOwnContainer), 0), 4242);
    header.GetAttribute(kHeaderAttrUser, &user);
    EXPECT_EQ(user, static_cast<std::uint32_t>(nora_.number));
    // Two post offices targeting each other: a cycle adds nothing.
    const auto a = Seed("Loop", "A", kOffice, 0, false);
    const auto b = Seed("Loop", "B", kOffice, a.number, false);
    Db().BeginUpdate();
    const std::uint32_t address = Db().AllocRecord(a.entry + kEntryAddress, kAddressRecordSize);
    Db().WriteLink(address + kAddressTarget, static_cast<std::uint32_t>(b.number));
    Db().EndUpdate();
    sender_->DirectoryDatabase()->InvalidateCache();
    EXPECT_EQ(header.AddDestination(a.entry, 8), kNotFound);
    EXPECT_EQ(header.Count(), 2);
}

// The subject of the message an enclosure list's current entry encloses.
std::string EnclosedSubject(CEnclosureList& enclosures) {
    CMessageRecordParser* enclosed = enclosures.EnclosedParser();
    if (!enclosed) return "(none)";
    char buffer[kAttributeBufferSize] = {};
    std::string subject = enclosed->GetAttribute(kFieldIdSubject, buffer, 0) ? buffer : "(null)";
    enclosed->Release();
    return subject;
}

TEST_F(MessageListTest, ContentListEnclosesTheMessageAfterItsItemsAndBeforeItsEnclosures) {
    StoredMessage parent;
    {
        CMessageList m(sender_.get());
        Compose(m, "Quarterly figures", std::string(700, 'q'));
        ASSERT_EQ(m.Header()->AddDestination(alma_.entry, kDeliverTo), 0);
        ASSERT_EQ(m.Send(), 0);
        parent = m.LastStored();
    }
    auto alma = Login("Alma Reed");
    StoredMessage forward;
    {
        Inbox in(alma.get());
        ASSERT_NE(in.messages.First(), 0);
        // A list that is not a message gives an empty new message.
        CMessageContentList none(&in.folders);
        EXPECT_EQ(none.Status(), -1);
        {
            CEnclosureList enclosures(&none);
            EXPECT_EQ(enclosures.Count(), 0);
        }
        const std::int16_t uses = StoredCount(*alma, parent);
        ASSERT_EQ(uses, 1);
        CMessageContentList f(&in.messages);
        ASSERT_EQ(f.Status(), 0);
        // The parent's item is shared and the parent itself enclosed.
        EXPECT_GT(StoredCount(*alma, parent), uses);
        {
            CItemList items(&f);
            EXPECT_EQ(items.Count(), 1);
            CEnclosureList enclosures(&f);
            ASSERT_EQ(enclosures.Count(), 1);
            ASSERT_NE(enclosures.First(), 0);
            EXPECT_EQ(EnclosedSubject(enclosures), "Quarterly figures");
        }
        EXPECT_EQ(Text(f, kFieldIdSender), "Alma Reed");
        ASSERT_EQ(f.SetAttribute(kFieldIdSubject, "Passed on"), 0);
        ASSERT_EQ(f.Header()->AddDestination(ivo_.entry, kDeliverTo), 0);
        ASSERT_EQ(f.Send(), 0);
        forward = f.LastStored();
    }
    // Ivo passes the forward on: it comes first, then the message it encloses.
    auto ivo = Login("Ivo Berg");
    {
        Inbox in(ivo.get());
        ASSERT_NE(in.messages.First(), 0);
        CMessageContentList again(&in.messages);
        ASSERT_EQ(again.Status(), 0);
        CEnclosureList enclosures(&again);
        ASSERT_EQ(enclosures.Count(), 2);
        ASSERT_NE(enclosures.First(), 0);
        EXPECT_EQ(EnclosedSubject(enclosures), "Passed on");
        ASSERT_NE(enclosures.Next(), 0);
        EXPECT_EQ(EnclosedSubject(enclosures), "Quarterly figures");
    }
    // The stored forward holds its own copy of the parent: with the lists
    // gone the parent keeps only Alma's entry's use.
    EXPECT_NE(forward.number, 0);
    EXPECT_EQ(StoredCount(*alma, parent), 1);
    ASSERT_EQ(WorstVerdict(CheckPostOfficeFolder(path_)), CheckVerdict::Consistent);
}

}  // namespace
}  // namespace orvo::postoffice
