// Remote copy and the copy store: the identity value against Python's
// CRC-16 over the upper-cased texts, copies and moves between two post
// offices with and without the duplicate check, the copy read back byte for
// byte, the receipt a copy answers, the target session's rules, and the
// copy store's writer ending short.
#include "postoffice/objects/remote_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/base/bytes/bytes.h"
#include "platform/base/testing/testing.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/filing_list.h"
#include "postoffice/objects/remote_copy_test_support.h"
#include "postoffice/storage/message_space.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/protection_constants.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Task callback installed on the target session that counts duplicate-check tasks reaching the
// started state. The count is one function-local static shared by every test in the process, so
// each case must reset it before copying.
struct DuplicateWalkCounter {
    // Hands out a reference so a test can zero the count by assigning to it.
    static int& Starts() {
        static int n = 0;
        return n;
    }
    // Answers 0 to every progress report; it only counts.
    static std::int16_t Proc(CTaskProgress* p) {
        if (p->taskCode == kTaskDuplicateCheck && p->state == kTaskStarted) ++Starts();
        return 0;
    }
};

class RemoteCopyIdentityTest : public testsupport::RemoteCopyTest {};

// Python's binascii.crc_hqx(text, 0xFFFF) of each upper-cased text.
std::vector<std::uint32_t> PythonCrcs(const std::string& folder, const std::vector<std::string>& texts) {
    // One text per line, with a newline after the last one. The script splits on newlines and
    // drops the empty piece after the final newline, so n texts give n values in the same order. A
    // text that held a newline would break this pairing.
    std::string lines;
    for (const std::string& t : texts) lines += t + "\n";
    const std::string file = folder + "/texts";
    EXPECT_TRUE(files::WriteWholeFile(file, lines));
    std::string out;
    // The script reads the file as raw bytes, upper-cases each line and prints one decimal value
    // per line. That output is read back as whitespace-separated unsigned numbers.
    const int rc = testing::RunCommand(
        "python3 -c \"import binascii,sys\n"
        "for l in open(sys.argv[1],'rb').read().split(b'\\\\n')[:-1]: print(binascii.crc_hqx(l.upper(),0xFFFF))\" " +
            file,
        &out);
    // If python3 fails, the vector comes back short and the caller's size assertion stops the
    // test.
    EXPECT_EQ(rc, 0) << "python3 is needed for this cross-check";
    std::istringstream in(out);
    std::vector<std::uint32_t> crcs;
    for (std::uint32_t v; in >> v;) crcs.push_back(v);
    return crcs;
}

TEST_F(RemoteCopyIdentityTest, AgreesWithPythonsCrcOverTheUpperCasedTexts) {
    auto s = Login(east_, "Nora Ives");
    struct Case {
        const char* sender;
        const char* office;   // null: no route field
        const char* subject;  // null: no subject field
        std::uint32_t date, time;
    };
    // A subject whose name hash has its top bit set, found here.
    std::string topBit;
    // Tries "Lunch 0", "Lunch 1", and so on until the hash of "Nora Ives/Lunch i" has bit 15 set.
    // The loop ends only when such a name turns up.
    for (int i = 0; topBit.empty(); ++i)
        if (NameHash("Nora Ives/Lunch " + std::to_string(i)) & 0x8000) topBit = "Lunch " + std::to_string(i);
    // Dates pack year, month and day as (y << 16) | (m << 8) | d. Times pack hour, minute and
    // second the same way. The second case differs from the first only in letter case. The third
    // case has neither route nor subject.
    const Case cases[] = {
        {"Nora Ives", "Eastside", "Lunch", (126u << 16) | (3u << 8) | 9u, (14u << 16) | (5u << 8) | 7u},
        {"nora ives", "eastside", "lunch", (126u << 16) | (3u << 8) | 9u, (14u << 16) | (5u << 8) | 7u},
        {"Nora Ives", nullptr, nullptr, (78u << 16) | (1u << 8) | 1u, 0},
        {"Nora Ives", "Eastside", topBit.c_str(), (99u << 16) | (12u << 8) | 31u, (23u << 16) | (59u << 8) | 59u},
    };
    std::vector<std::string> texts;
    std::vector<std::uint32_t> values;
    for (const Case& c : cases) {
        // A record built in memory for this session; nothing is stored.
        CMessageRecordParser r(s.get(), 0, 0);
        ASSERT_TRUE(r.WriteField(kFieldIdSender, c.sender));
        if (c.office) {
            ASSERT_TRUE(r.WriteField(kFieldIdRoute, c.office));
        }
        if (c.subject) {
            ASSERT_TRUE(r.WriteField(kFieldIdSubject, c.subject));
        }
        r.SetDate(c.date);
        r.SetTime(c.time);
        values.push_back(IdentityValue(r));
        char when[40];
        // Each packed byte prints as at least two decimal digits. So date (126, 3, 9) with time
        // (14, 5, 7) gives "1260309140507", and 1/1 with time 0 gives "780101000000".
        std::snprintf(when, sizeof when, "%02u%02u%02u%02u%02u%02u", (c.date >> 16) & 0xFF, (c.date >> 8) & 0xFF,
                      c.date & 0xFF, (c.time >> 16) & 0xFF, (c.time >> 8) & 0xFF, c.time & 0xFF);
        // An absent field contributes empty text but keeps its slash. The third case therefore
        // yields "Nora Ives/" and "/780101000000".
        texts.push_back(std::string(c.sender) + "/" + (c.subject ? c.subject : ""));
        texts.push_back(std::string(c.office ? c.office : "") + "/" + when);
    }
    // Two texts per case, so crcs[2i] is case i's expected low half and crcs[2i+1] its expected
    // high half.
    const std::vector<std::uint32_t> crcs = PythonCrcs(path_, texts);
    ASSERT_EQ(crcs.size(), texts.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i] & 0xFFFF, crcs[2 * i]) << texts[2 * i];
        EXPECT_EQ(values[i] >> 16, crcs[2 * i + 1]) << texts[2 * i + 1];
    }
    // Case does not count; the top bit of the low half leaves the high half whole.
    EXPECT_EQ(values[0], values[1]);
    EXPECT_NE(values[3] & 0x8000, 0u);
    EXPECT_EQ(values[3] >> 16, crcs[7]);
}

class RemoteCopyOpTest : public testsupport::RemoteCopyTest {
protected:
    // Copies Alma's n-th Inbox message (or n-th of her container `source`)
    // into Westside as `targetName`.
    std::int16_t CopyNth(int n, std::uint32_t flags, const char* source = nullptr,
                         const char* targetName = "Ivo Berg") {
        // Each call logs in fresh sessions and drops them on return. Anything a later login sees
        // must therefore come from the stored post offices.
        auto alma = Login(east_, "Alma Reed");
        auto target = Login(west_, targetName);
        // Only the target's walks are counted, so the count shows whether Westside searched for a
        // duplicate.
        target->SetTaskProc(&DuplicateWalkCounter::Proc);
        std::unique_ptr<CContainerList> list;
        if (source) {
            list = std::make_unique<CContainerList>(alma.get());
            // The container is found by name with FindName(1, ...), and its messages are then
            // walked.
            list->SetPosition(list->FindName(1, source));
        } else {
            list = std::make_unique<CFolderList>(alma.get());
        }
        CMessageList m(list.get());
        std::int32_t at = m.First();
        // Steps n − 1 times past the first message. An `at` of 0 means the list ran out, which the
        // expectation below flags.
        for (int i = 1; i < n && at != 0; ++i) at = m.Next();
        EXPECT_NE(at, 0);
        return RemoteCopy(m, target.get(), flags);
    }
    // Fresh login each time, so the subjects reflect what Westside has stored, in list order.
    std::vector<std::string> WestInbox(const char* name = "Ivo Berg") {
        auto s = Login(west_, name);
        CFolderList folders(s.get());
        return Subjects(folders);
    }
    // Eastside's administrator makes the shared container "News" and posts
    // "Posted" to it.
    void PostNews() {
        // The post office's own name with "secret" logs in as its administrator.
        auto admin = Login(east_, "Eastside", "secret");
        CSharedContainerList shared(admin.get());
        ASSERT_EQ(shared.Create("News"), 0);
        CMessageList m(admin.get());
        ASSERT_EQ(m.SetAttribute(kFieldIdSubject, "Posted"), 0);
        // The new container's current position is used as the destination with shared-container
        // delivery, so sending posts "Posted" into "News".
        ASSERT_EQ(m.Header()->AddDestination(static_cast<std::uint32_t>(shared.Current()), kDeliverSharedContainer), 0);
        ASSERT_EQ(m.Send(), 0);
    }
    // The report is streamed only when a verdict is not Consistent.
    void ExpectConsistent() {
        std::string report;
        EXPECT_EQ(Verdict(east_, &report), CheckVerdict::Consistent) << report;
        EXPECT_EQ(Verdict(west_, &report), CheckVerdict::Consistent) << report;
    }
};

TEST_F(RemoteCopyOpTest, TheDuplicateCheckRefusesAMessageTheDestinationHolds) {
    ASSERT_EQ(Send("Lunch", Content(700, 1)), 0);
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::int16_t status;
        std::size_t inbox;  // Ivo's Inbox afterwards
        int checks;         // duplicate walks started
    };
    // The cases run in order on one source message and depend on each other. The first checked
    // copy files after one walk. The second checked copy walks once, finds it and returns
    // kDuplicate, leaving one message. The unchecked copy starts no walk and files a second
    // "Lunch".
    const Case cases[] = {
        {"first copy, checked", kRemoteCheckDuplicate, 0, 1, 1},
        {"again, checked", kRemoteCheckDuplicate, kDuplicate, 1, 1},
        {"again, unchecked", 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // Zeroed per case, so each row's `checks` counts only that copy's walks.
        DuplicateWalkCounter::Starts() = 0;
        EXPECT_EQ(CopyNth(1, c.flags), c.status) << c.what;
        EXPECT_EQ(WestInbox().size(), c.inbox) << c.what;
        EXPECT_EQ(DuplicateWalkCounter::Starts(), c.checks) << c.what;
    }
    EXPECT_EQ(WestInbox(), (std::vector<std::string>{"Lunch", "Lunch"}));
    ExpectConsistent();
}

TEST_F(RemoteCopyOpTest, AContainersMessageGoesToTheContainerOfItsNameMadeWithoutACheck) {
    ASSERT_EQ(Send("Plans", Content(100, 2)), 0);
    {
        // Alma makes "Projects" in Eastside and adds her Inbox message to it with kMsgAddCopy. The
        // message is then in both her Inbox and the container.
        auto alma = Login(east_, "Alma Reed");
        CContainerList containers(alma.get());
        ASSERT_EQ(containers.Create("Projects"), 0);
        CFolderList folders(alma.get());
        CMessageList inbox(&folders);
        ASSERT_NE(inbox.First(), 0);
        CMessageList projects(&containers);
        ASSERT_EQ(projects.Add(&inbox, kMsgAddCopy, nullptr), 0);
    }
    // Westside's Alma has no "Projects": it is made and never walked.
    DuplicateWalkCounter::Starts() = 0;
    // The target's container of that name is created for this copy. Since it was just made, no
    // walk is started even though the check was asked for.
    EXPECT_EQ(CopyNth(1, kRemoteCheckDuplicate, "Projects", "Alma Reed"), 0);
    EXPECT_EQ(DuplicateWalkCounter::Starts(), 0);
    // Now it is there (any case of the name finds it) and holds the message.
    EXPECT_EQ(CopyNth(1, kRemoteCheckDuplicate, "PROJECTS", "Alma Reed"), kDuplicate);
    // This time the container exists, so exactly one walk runs and it finds the earlier copy.
    EXPECT_EQ(DuplicateWalkCounter::Starts(), 1);
    auto west = Login(west_, "Alma Reed");
    CContainerList containers(west.get());
    // A lower-case lookup finds the container made as "Projects".
    containers.SetPosition(containers.FindName(1, "projects"));
    EXPECT_EQ(Subjects(containers), std::vector<std::string>{"Plans"});
    ExpectConsistent();
}

TEST_F(RemoteCopyOpTest, TheCopyReadsAsTheSourceButForStampAndCount) {
    // Contents across several 512-byte pieces and the store's 8 KB buffer.
    ASSERT_EQ(Send("Bytes", Content(9000, 3)), 0);
    // An unchecked copy into Ivo's empty Inbox, so the first message on each side is the pair to
    // compare.
    ASSERT_EQ(CopyNth(1, 0), 0);
    auto alma = Login(east_, "Alma Reed");
    auto ivo = Login(west_, "Ivo Berg");
    CFolderList af(alma.get()), wf(ivo.get());
    CMessageList source(&af), copy(&wf);
    ASSERT_NE(source.First(), 0);
    ASSERT_NE(copy.First(), 0);
    // Each entry gives the number and stamp needed to locate its stored record.
    const MessageEntry s = source.EntryRef(), c = copy.EntryRef();
    const Bytes from = StoredBytes(*alma, s.number, s.stamp), to = StoredBytes(*ivo, c.number, c.stamp);
    // The record must be longer than its 9000 content bytes, so the comparison crosses piece and
    // buffer boundaries.
    ASSERT_GT(from.size(), 9000u);
    ASSERT_EQ(from.size(), to.size());
    // Only the head is untransposed, so its fields can be read as little-endian values.
    Bytes headFrom = testsupport::Untransposed(from, 0, kRecordHeadSize),
          headTo = testsupport::Untransposed(to, 0, kRecordHeadSize);
    EXPECT_EQ(bytes::GetLE32(headTo, kHeadStamp), c.stamp);
    // The copy is a record of its own: its own stamp and a reference count of 1, whatever the
    // source's count was.
    EXPECT_EQ(bytes::GetLE16(headTo, kHeadRefCount), 1);
    // Count and stamp apart, the head is the source's; every byte after it too.
    for (Bytes* h : {&headFrom, &headTo}) {
        // Zeroes the bytes from kHeadRefCount up to kHeadDate in both heads. Equality afterwards
        // shows that every other head byte matches.
        std::fill(h->begin() + kHeadRefCount, h->begin() + kHeadDate, 0);
    }
    EXPECT_EQ(headFrom, headTo);
    // The bytes after the head are compared exactly as stored, still transposed. Equal lengths
    // were asserted above.
    EXPECT_TRUE(std::equal(from.begin() + kRecordHeadSize, from.end(), to.begin() + kRecordHeadSize));
    char subject[kAttributeBufferSize] = {};
    ASSERT_NE(copy.GetAttribute(kFieldIdSubject, subject), nullptr);
    EXPECT_STREQ(subject, "Bytes");
    std::uint32_t a = 0, b = 0;
    ASSERT_NE(source.GetAttribute(kMsgAttrIdentity, &a), nullptr);
    ASSERT_NE(copy.GetAttribute(kMsgAttrIdentity, &b), nullptr);
    // The identity is computed from the copied fields and date/time, so source and copy agree.
    EXPECT_EQ(a, b);
    ExpectConsistent();
}

TEST_F(RemoteCopyOpTest, AMoveRemovesTheSourceOnceTheCopyIsFiled) {
    ASSERT_EQ(Send("Move me", Content(600, 4)), 0);
    ASSERT_EQ(Send("Stay", Content(10, 5)), 0);
    // A checked move: the copy lands in Ivo's Inbox and the source leaves Alma's, leaving only
    // "Stay" there.
    EXPECT_EQ(CopyNth(1, kRemoteMove | kRemoteCheckDuplicate), 0);
    EXPECT_EQ(WestInbox(), std::vector<std::string>{"Move me"});
    auto alma = Login(east_, "Alma Reed");
    CFolderList folders(alma.get());
    EXPECT_EQ(Subjects(folders), std::vector<std::string>{"Stay"});
    // Alma's session is dropped before CopyNth logs her in again.
    alma.reset();
    // A refused move keeps its source.
    EXPECT_EQ(CopyNth(1, kRemoteMove), 0);
    EXPECT_EQ(Send("Stay", Content(10, 5)), 0);
    ExpectConsistent();
}

TEST_F(RemoteCopyOpTest, ACopyAnswersTheReceiptItsSourceOwesOnce) {
    struct Case {
        const char* what;
        std::uint16_t autoReceipt;
        std::uint32_t flags;
        bool answered;
    };
    const Case cases[] = {
        {"copied, auto-receipt on", 1, 0, true},
        {"copied, auto-receipt off", 0, 0, false},
        // A move removes the unread source, and that removal answers.
        {"moved", 1, kRemoteMove, true},
        {"moved, auto-receipt off", 0, kRemoteMove, false},
    };
    for (const Case& c : cases) {
        // Each case adds a new receipt-asking message to Alma's Inbox. Earlier cases' messages
        // stay there, so Last() is used to pick this case's message.
        ASSERT_EQ(Send(c.what, Content(20, 6), true), 0) << c.what;
        {
            auto alma = Login(east_, "Alma Reed");
            // The auto-receipt setting is per session, so it is set on the session that does the
            // copy.
            alma->SetAutoReceipt(c.autoReceipt);
            auto ivo = Login(west_, "Ivo Berg");
            CFolderList folders(alma.get());
            CMessageList inbox(&folders);
            ASSERT_NE(inbox.Last(), 0) << c.what;
            ASSERT_EQ(RemoteCopy(inbox, ivo.get(), c.flags), 0) << c.what;
            // Only a copy leaves the source in place to inspect. When answered, the receipt-asked
            // flag is cleared on the source's entry.
            if (!(c.flags & kRemoteMove)) {
                std::uint16_t flags = 0;
                ASSERT_NE(inbox.GetAttribute(kMsgAttrFlags, &flags), nullptr);
                EXPECT_EQ(flags & kMsgEntryReceiptAsked, c.answered ? 0 : kMsgEntryReceiptAsked) << c.what;
                // Owed once: a second copy answers nothing more.
                ASSERT_EQ(RemoteCopy(inbox, ivo.get(), 0), 0) << c.what;
            }
        }
        // Receipts are counted in Nora's Inbox by subject; rfind(prefix, 0) == 0 is a starts-with
        // test.
        auto nora = Login(east_, "Nora Ives");
        CFolderList noraFolders(nora.get());
        const std::vector<std::string> got = Subjects(noraFolders);
        const auto receipts =
            std::count_if(got.begin(), got.end(), [](const std::string& s) { return s.rfind("Receipt of ", 0) == 0; });
        EXPECT_EQ(receipts, c.answered ? 1 : 0) << c.what;
        nora.reset();
        // The next case counts from an empty Inbox.
        auto again = Login(east_, "Nora Ives");
        CFolderList clear(again.get());
        CMessageList each(&clear);
        while (each.First() != 0) ASSERT_EQ(each.Destroy(), 0);
    }
    ExpectConsistent();
}

TEST_F(RemoteCopyOpTest, TheTargetMustBeAnotherLoggedInSession) {
    ASSERT_EQ(Send("Who", {}), 0);
    auto alma = Login(east_, "Alma Reed");
    CFolderList folders(alma.get());
    CMessageList m(&folders);
    ASSERT_NE(m.First(), 0);
    // Constructed but never logged in, so it has no login.
    CSession notLoggedIn(west_, "Tester", 0);
    CSession guest(west_, "Tester", 0);
    // A guest login succeeds, yet RemoteCopy still treats it as no login.
    ASSERT_EQ(guest.LoginGuest(), 0);
    EXPECT_EQ(RemoteCopy(m, &notLoggedIn, 0), kNoLogin);
    EXPECT_EQ(RemoteCopy(m, &guest, 0), kNoLogin);
    EXPECT_EQ(RemoteCopy(m, nullptr, 0), kNoLogin);
    // The source's own session as the target is refused with -1 rather than kNoLogin.
    EXPECT_EQ(RemoteCopy(m, alma.get(), 0), -1);
    // None of the refused calls filed anything in Westside.
    EXPECT_TRUE(WestInbox().empty());
    // A message being composed is no current message of a list.
    CMessageList composing(alma.get());
    auto ivo = Login(west_, "Ivo Berg");
    EXPECT_EQ(RemoteCopy(composing, ivo.get(), 0), -1);
}

TEST_F(RemoteCopyOpTest, ACopyFiledDuringTheCheckIsFoundInsideTheFiling) {
    ASSERT_EQ(Send("Race", Content(900, 8)), 0);
    // Between this copy's walk and its filing another client files the same
    // message: the filing's own look finds it.
    int nested = 0;
    // Starts at 1 so that a hook that never ran fails the expectation that it is 0.
    std::int16_t other = 1;
    // The hook fires at each filing step. `nested` lets only the first BeforeFiling, the outer
    // copy's, start the inner copy. The inner copy's own BeforeFiling sees nested at 1 and
    // returns. The inner copy walks before the outer one has filed, finds nothing and files. The
    // outer filing then finds that copy and returns kDuplicate.
    SetFilingStepHookForTesting([&](FilingStep step) {
        if (step != FilingStep::BeforeFiling || nested++ != 0) return;
        other = CopyNth(1, kRemoteCheckDuplicate);
    });
    const std::int16_t status = CopyNth(1, kRemoteCheckDuplicate);
    // Cleared at once, so no later copy in the process re-enters the hook.
    SetFilingStepHookForTesting(nullptr);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(status, kDuplicate);
    EXPECT_EQ(WestInbox(), std::vector<std::string>{"Race"});
    ExpectConsistent();
}

TEST_F(RemoteCopyOpTest, ASharedContainersMessageNeedsAPostOfficeSession) {
    ASSERT_NO_FATAL_FAILURE(PostNews());
    auto alma = Login(east_, "Alma Reed");
    auto ivo = Login(west_, "Ivo Berg");
    CSharedContainerList shared(alma.get());
    shared.SetPosition(shared.FindName(1, "News"));
    CContainerMessageList posts(&shared);
    ASSERT_NE(posts.Current(), 0);
    // An ordinary session may read the post but may not copy it to another post office.
    EXPECT_EQ(RemoteCopy(posts, ivo.get(), 0), kNotPermitted);
    ExpectConsistent();
}

class RemoteCopyServiceTest : public RemoteCopyOpTest {
protected:
    // Set in the constructor, before SetUp runs, so both offices are made and logged into through
    // post-office sessions.
    RemoteCopyServiceTest() { service_ = true; }
};

TEST_F(RemoteCopyServiceTest, ASharedContainersPostGoesToTheTargetsContainerOfItsName) {
    ASSERT_NO_FATAL_FAILURE(PostNews());
    auto east = Login(east_, "Eastside", "secret");
    auto west = Login(west_, "Westside", "secret");
    CSharedContainerList shared(east.get());
    shared.SetPosition(shared.FindName(1, "News"));
    CContainerMessageList posts(&shared);
    ASSERT_NE(posts.Current(), 0);
    // Made in the target, then found there: the second checked copy is refused.
    EXPECT_EQ(RemoteCopy(posts, west.get(), kRemoteCheckDuplicate), 0);
    EXPECT_EQ(RemoteCopy(posts, west.get(), kRemoteCheckDuplicate), kDuplicate);
    CSharedContainerList there(west.get());
    // A lower-case lookup finds the container made as "News" in the target.
    const std::int32_t news = there.FindName(1, "news");
    ASSERT_NE(news, 0);
    there.SetPosition(news);
    CContainerMessageList copied(&there);
    ASSERT_NE(copied.Current(), 0);
    char subject[kAttributeBufferSize] = {};
    ASSERT_NE(copied.GetAttribute(kFieldIdSubject, subject), nullptr);
    EXPECT_STREQ(subject, "Posted");
    // The refused second copy added nothing, so one message is live.
    EXPECT_EQ(copied.LiveCount(), 1);
    // Sessions are released before the consistency check reads the stores.
    east.reset();
    west.reset();
    ExpectConsistent();
}

// ---- the copy store ---------------------------------------------------------------------

class FilingListTest : public testsupport::RemoteCopyTest {
protected:
    // A writer in Westside on a new message holding Alma's first message's
    // fields; the source's reader stays open in `reader`.
    void SetUp() override {
        RemoteCopyTest::SetUp();
        // A skipped base leaves every member null; TearDown then resets null pointers only.
        if (IsSkipped()) return;
        ASSERT_EQ(Send("Edge", Content(2000, 6)), 0);
        alma_s_ = Login(east_, "Alma Reed");
        ivo_s_ = Login(west_, "Ivo Berg");
        folders_ = std::make_unique<CFolderList>(alma_s_.get());
        source_ = std::make_unique<CMessageList>(folders_.get());
        ASSERT_NE(source_->First(), 0);
        reader_ = std::make_unique<CFilingList>(source_.get());
        // Begin without the writer flag opens the source message for reading.
        ASSERT_EQ(reader_->Begin(0, 0, 0, 0), 0);
        Bytes fields;
        // The source's stored fields, head included, as the bytes a new record is asked to take.
        ASSERT_TRUE(reader_->ReadStoredFields(&fields));
        copy_ = std::make_unique<CMessageList>(ivo_s_.get());
        // Ivo's composing message takes those fields, so the tests' writers store a message
        // carrying the source's fields.
        ASSERT_TRUE(copy_->HeldRecord()->TakeStoredFields(fields.data(), static_cast<std::uint32_t>(fields.size())));
    }
    void TearDown() override {
        // Objects are dropped before the sessions they were made from: reader, then copy, source
        // and folders, then both sessions.
        reader_.reset();
        copy_.reset();
        source_.reset();
        folders_.reset();
        alma_s_.reset();
        ivo_s_.reset();
        RemoteCopyTest::TearDown();
    }
    std::unique_ptr<CSession> alma_s_, ivo_s_;
    std::unique_ptr<CFolderList> folders_;
    std::unique_ptr<CMessageList> source_, copy_;
    std::unique_ptr<CFilingList> reader_;
};

TEST_F(FilingListTest, ANewRecordTakesOnlyFieldsThatEndWhereTheHeadSays) {
    Bytes fields;
    ASSERT_TRUE(reader_->ReadStoredFields(&fields));
    // The first-part end is read from the stored head itself.
    const std::uint16_t firstEnd = bytes::GetLE16(fields, kHeadFirstPartEnd);
    struct Case {
        const char* what;
        std::uint32_t at;  // a byte changed (0: none)
        std::uint8_t value;
        std::size_t cut;  // bytes dropped at the end
        bool taken;
    };
    // Setting byte kHeadFirstPartEnd + 1 (the high byte of that little-endian value) to 0x40 adds
    // at least 0x4000 to the end, taking it past the fields. A length byte of 0x90 is 144, over
    // 127. Cutting one byte shortens the last field.
    const Case cases[] = {
        {"as stored", 0, 0, 0, true},
        {"first-part end past the fields", kHeadFirstPartEnd + 1, 0x40, 0, false},
        {"a field length over 127", kRecordHeadSize + 1, 0x90, 0, false},
        {"the last field cut", 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        Bytes b = fields;
        // An `at` of 0 means no change; no case targets byte 0.
        if (c.at) b[c.at] = c.value;
        b.resize(b.size() - c.cut);
        CMessageList fresh(ivo_s_.get());
        CMessageRecordParser* r = fresh.HeldRecord();
        const std::uint16_t before = r->Length();
        char subject[kAttributeBufferSize] = {};
        EXPECT_EQ(r->TakeStoredFields(b.data(), static_cast<std::uint32_t>(b.size())), c.taken) << c.what;
        // Refused: the message being composed is as it was.
        EXPECT_EQ(r->Length(), c.taken ? b.size() : before) << c.what;
        if (c.taken) {
            // The head length comes from the taken head's first-part end.
            EXPECT_EQ(r->HeadLength(), firstEnd);
            ASSERT_NE(fresh.GetAttribute(kFieldIdSubject, subject), nullptr);
            EXPECT_STREQ(subject, "Edge");
        }
    }
}

TEST_F(FilingListTest, TheListOperationsAnswerFixedValues) {
    // A filing list treated as an ordinary list: each operation answers a constant, whether null,
    // -1 or 0.
    CFilingList f(source_.get());
    std::uint8_t buffer[kAttributeBufferSize] = {};
    EXPECT_EQ(f.GetAttribute(kFieldIdSubject, buffer), nullptr);
    EXPECT_EQ(f.SetAttribute(kFieldIdSubject, "x"), -1);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_EQ(f.FirstEntry(), 0);
    EXPECT_EQ(f.StepBack(), 0);
    EXPECT_EQ(f.StepForward(), 0);
    EXPECT_EQ(f.Add(nullptr, 0, nullptr), -1);
    EXPECT_EQ(f.Destroy(), -1);
    EXPECT_EQ(f.CopyContentTo(nullptr, false), 0u);
    EXPECT_NE(f.CurrentField(), 0);
    EXPECT_EQ(f.Kind(), kKindItemStore);
}

TEST_F(FilingListTest, AWriterStoppingAfterTenBytesGivesItsNumberBack) {
    CFilingList writer(copy_.get());
    // Begin with kFilingWriter takes a message number and a start offset in the store before any
    // content is written.
    ASSERT_EQ(writer.Begin(kFilingWriter, 0, 0, 0), 0);
    const std::int32_t number = writer.Number();
    const std::uint32_t start = writer.Start();
    ASSERT_NE(number, 0);
    CDbFile& db = *ivo_s_->DirectoryDatabase();
    // The directory already maps the new number to the writer's start.
    EXPECT_EQ(MessageOffset(db, number), static_cast<std::int32_t>(start));
    std::uint8_t piece[10];
    // Ten bytes of the source's content, far short of the record.
    ASSERT_EQ(reader_->ReadContent(10, piece), 10);
    ASSERT_EQ(writer.WriteContent(10, piece), 10);
    // A short write ends with -1.
    EXPECT_EQ(writer.End(), -1);
    // The head went out with count 1 and came down to 0: the number is free.
    EXPECT_EQ(MessageOffset(db, number), -1);
    // Reads the head straight from the store at the writer's start, read-only and sharing with
    // others.
    const Bytes stored = [&] {
        CMessageStoreFile store(ivo_s_.get(), ivo_s_->MessageStore()->Name(), &db.FileKeyRecord());
        EXPECT_TRUE(store.Open(kModeRead | kShareDenyNone));
        Bytes b(kRecordHeadSize);
        store.Seek(static_cast<std::int32_t>(start), 0);
        EXPECT_EQ(store.Read(kRecordHeadSize, b.data()), kRecordHeadSize);
        (void)store.Close();
        return b;
    }();
    // The head stays in the store with its count at 0.
    EXPECT_EQ(bytes::GetLE16(testsupport::Untransposed(stored, 0, kRecordHeadSize), kHeadRefCount), 0);
    // The writer forgets the number once it has been given back.
    EXPECT_EQ(writer.Number(), 0);
    std::string report;
    EXPECT_EQ(Verdict(west_, &report), CheckVerdict::Consistent) << report;
}

TEST_F(FilingListTest, AWriterWithoutItsHeadFreesItsSpaceDirectly) {
    CDbFile& db = *ivo_s_->DirectoryDatabase();
    const std::string store = west_ + "/mlandata";
    // The number a writer takes on this store.
    std::int32_t first = 0;
    {
        // Takes a number and abandons it, only to learn which number a writer gets on this store.
        CFilingList probe(copy_.get());
        ASSERT_EQ(probe.Begin(kFilingWriter, 0, 0, 0), 0);
        first = probe.Number();
        probe.Abandon();
    }
    ASSERT_NE(first, 0);
    // The size is recorded so the test can show that the failed writer wrote nothing.
    const std::int64_t storeSize = files::GetFileSize(store);
    {
        // For the scope's lifetime, opening the store file fails with a write fault.
        files::fault::Scope faults;
        files::fault::FailOn(files::fault::Op::Open, store, files::kErrorWriteFault);
        CFilingList writer(copy_.get());
        // Begin fails on the open, so the writer keeps no number and End has nothing to finish.
        EXPECT_EQ(writer.Begin(kFilingWriter, 0, 0, 0), -1);
        EXPECT_EQ(writer.Number(), 0);
        EXPECT_EQ(writer.End(), -1);
    }
    // Nothing reached the store and the number went back: the next writer
    // takes it again.
    EXPECT_EQ(files::GetFileSize(store), storeSize);
    CFilingList again(copy_.get());
    ASSERT_EQ(again.Begin(kFilingWriter, 0, 0, 0), 0);
    // Getting the probe's number again shows that the failed writer gave back whatever it took.
    EXPECT_EQ(again.Number(), first);
    again.Abandon();
    // Abandon leaves no directory offset for the number.
    EXPECT_EQ(MessageOffset(db, first), -1);
    std::string report;
    EXPECT_EQ(Verdict(west_, &report), CheckVerdict::Consistent) << report;
}

TEST_F(FilingListTest, AWholeWriterFilesOneEntryByKind) {
    struct Case {
        std::uint32_t kind;
        std::int16_t status;
    };
    // Each case pairs a kind with the expected End status. 0x80 and 0x400 are written into
    // "Copies"; kKindFolders is written with 0 in place of the container.
    const Case cases[] = {{0x80, 0}, {0x400, -1}, {kKindFolders, 0}};
    CContainerList containers(ivo_s_.get());
    ASSERT_EQ(containers.Create("Copies"), 0);
    const auto copies = static_cast<std::uint32_t>(containers.Current());
    for (const Case& c : cases) {
        // A fresh reader per case, so each writer gets the whole content from the start.
        CFilingList reader(source_.get());
        ASSERT_EQ(reader.Begin(0, 0, 0, 0), 0);
        CFilingList writer(copy_.get());
        ASSERT_EQ(writer.Begin(kFilingWriter, c.kind == kKindFolders ? 0 : copies, c.kind, 0x1), 0);
        std::uint8_t piece[512];
        // Copies in 512-byte pieces until ReadContent returns 0.
        for (std::uint16_t got; (got = reader.ReadContent(sizeof piece, piece)) != 0;)
            ASSERT_EQ(writer.WriteContent(got, piece), got);
        EXPECT_EQ(reader.End(), 0);
        EXPECT_EQ(writer.End(), c.status) << c.kind;
    }
    // One "Edge" in the container and one in the Inbox. The case ending in -1 filed nothing.
    EXPECT_EQ(Subjects(containers), std::vector<std::string>{"Edge"});
    CFolderList folders(ivo_s_.get());
    EXPECT_EQ(Subjects(folders), std::vector<std::string>{"Edge"});
    std::string report;
    EXPECT_EQ(Verdict(west_, &report), CheckVerdict::Consistent) << report;
}

}  // namespace
}  // namespace orvo::postoffice
