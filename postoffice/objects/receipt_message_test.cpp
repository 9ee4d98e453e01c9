// Receipts: the two texts as tables (under injected regional settings), a
// receipt answering a read message as its sender receives it (subject, the
// item text byte for byte, the carried request right behind the subject,
// no log, task 1), the occasions that send one and those that do not, and
// a subject too long for a message.
#include "postoffice/objects/receipt_message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "postoffice/objects/container_list.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/object_list_test_support.h"
#include "postoffice/objects/recipient_test_support.h"
#include "postoffice/storage/intl.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using Strings = std::vector<std::string>;

// Regional settings unlike the defaults: day first, dots, a 24-hour clock.
IntlSettings Dotted() {
    IntlSettings s;
    s.iTime = 1;
    s.iTLzero = 0;
    // With sTime "." the time reads "14.07" instead of "14:07", and the date follows the
    // dd.MM.yyyy order with a four-digit year.
    s.sTime = ".";
    s.sShortDate = "dd.MM.yyyy";
    return s;
}

using testsupport::RecordTask;
using testsupport::TaskCodes;

// ReceiptText concatenates exactly as given and does not look for an existing prefix, so "Re: x"
// becomes "AW-Re: x\r\n".
TEST(ReceiptTextTest, TheTextAndTheSubjectFollowTheStringsAndTheSettings) {
    EXPECT_EQ(ReceiptText("Lunch", "Re", ":"), "Re:Lunch\r\n");
    EXPECT_EQ(ReceiptText("", "Re", ":"), "Re:\r\n");
    EXPECT_EQ(ReceiptText("Re: x", "AW", "-"), "AW-Re: x\r\n");
    // Packed as the later check unpacks it: the year offset from 1900 in bits 16 to 23, the month
    // in bits 8 to 15, the day in bits 0 to 7. The time uses the same layout for hour, minute and
    // second, and the seconds never appear in the subject.
    const std::uint32_t date = (126u << 16) | (3u << 8) | 5u;  // 5 March 2026
    const std::uint32_t time = (14u << 16) | (7u << 8) | 9u;   // 14:07:09
    struct Case {
        const char* what;
        IntlSettings settings;
        std::string pattern, subject;
    };
    // Each case runs under its own ScopedIntl, so the expected text follows the settings. The
    // defaults give a two-digit year and a 12-hour clock, Dotted gives a four-digit year and
    // "14.07", and a second "%s" survives as written.
    const std::vector<Case> cases = {
        {"defaults", IntlSettings{}, "Receipt of %s message", "Receipt of 03/05/26 02:07 PM message"},
        {"dotted", Dotted(), "Receipt of %s message", "Receipt of 05.03.2026 14.07 message"},
        {"only the first %s", Dotted(), "%s and %s", "05.03.2026 14.07 and %s"},
        {"no %s", Dotted(), "Receipt", "Receipt"},
    };
    for (const Case& c : cases) {
        ScopedIntl intl(c.settings);
        EXPECT_EQ(ReceiptSubject(c.pattern, date, time), c.subject) << c.what;
    }
}

class ReceiptTest : public testsupport::RecipientTest {
protected:
    // Cleared for each test so that task codes recorded by an earlier test cannot appear in this
    // test's expected order.
    void SetUp() override {
        RecipientTest::SetUp();
        TaskCodes().clear();
    }
    // The pattern override is process-wide, so it is reset here; otherwise a failing test would
    // leak it into later ones. Alma's session logs out before the base fixture tears down the post
    // office.
    void TearDown() override {
        SetReceiptSubjectPatternForTesting("");
        if (alma_) alma_->Logout();
        alma_.reset();
        RecipientTest::TearDown();
    }
    // Sam's message to Alma, asking for a receipt unless told not to.
    void SendToAlma(const char* subject, bool ask = true) {
        CMessageList m(sender_.get());
        ASSERT_EQ(m.SetAttribute(kFieldIdSubject, subject), 0);
        // Setting kFieldIdReceipt to 1 is the request the receipt later answers; without it the
        // message owes no receipt.
        if (ask) {
            std::uint16_t one = 1;
            ASSERT_EQ(m.SetAttribute(kFieldIdReceipt, &one), 0);
        }
        CRecipientList r(&m, kSelComposingRecipients);
        ASSERT_EQ(AddUser(r, "Reed, Alma"), 0);
        ASSERT_EQ(m.Send(), 0);
    }
    // The subjects in Sam's Inbox, read by a session of its own: Alma's
    // receipts are in no cache of Sam's.
    Strings SamsInbox() {
        // Every Inbox entry's subject is collected, so the size of the result is the number of
        // receipts Sam has received.
        auto sam = Login("Sam Cole");
        CFolderList folders(sam.get());
        CMessageList m(&folders);
        Strings out;
        for (std::int32_t e = m.First(); e != 0; e = m.Next()) out.push_back(Attr(m, kFieldIdSubject));
        return out;
    }
    // Part 0 of the first item of the message `m` stands on.
    static std::string FirstItemText(CMessageList& m) {
        // Mirrors AddText: it reads part code 2 of the first item into 256 bytes and uses the
        // returned length, because the stored text has no terminating zero.
        CItemList items(&m);
        if (items.First() == 0) return "(no item)";
        CAttrValueStream stream(&items);
        if (stream.Open(0, 2) != 0) return "(no part 0)";
        char buffer[256];
        const std::int16_t n = stream.Get(2, sizeof buffer, buffer);
        (void)stream.Close(2);
        return n < 0 ? "(unread)" : std::string(buffer, static_cast<std::size_t>(n));
    }
    // The field codes of a message's record in order, from the subject on.
    static std::vector<int> CodesFromSubject(CMessageList& m) {
        std::vector<int> codes;
        CMessageRecordParser* r = m.HeldRecord();
        std::uint16_t position = 0;
        // Selector 0 walks every field. Codes are kept from the first subject field on, so
        // codes[0] is the subject's code and codes[1] the code of whatever follows it.
        for (std::uint16_t at; (at = r->ReadField(0, &position)) != 0;) {
            const std::uint8_t* f = r->WritableField(at);
            if (f && (f[0] == kFieldSubject || !codes.empty())) codes.push_back(f[0]);
        }
        return codes;
    }
    static std::uint16_t Flags(CMessageList& m) {
        // 0xFFFF marks a failed read and differs from every flag value the tests expect.
        std::uint16_t v = 0xFFFF;
        return m.GetAttribute(kMsgAttrFlags, &v) ? v : 0xFFFF;
    }
    // Runs the post-office checker over every file, so a receipt that left a record or index
    // inconsistent fails here even when the visible results are right.
    void ExpectConsistent() {
        for (const FileCheck& c : CheckPostOfficeFolder(path_))
            EXPECT_EQ(c.report.verdict, CheckVerdict::Consistent) << c.name << "\n" << FormatCheckReport(c.report);
    }

    std::unique_ptr<CSession> alma_;
};

TEST_F(ReceiptTest, AReadMessageIsAnsweredByAReceiptToItsSender) {
    {
        // The Message Log container exists only so the test can show that the receipt is never
        // logged into it.
        auto alma = Login("Alma Reed");
        CContainerList containers(alma.get());
        ASSERT_EQ(containers.Create("Message Log"), 0);
    }
    SendToAlma("Lunch");
    alma_ = Login("Alma Reed");
    // Under Dotted settings the subject's date text can be predicted from the stored date and
    // time, which are formatted below.
    ScopedIntl intl(Dotted());
    // RecordTask appends each task code, which lets the test check both the receipt's task and the
    // send nested inside it.
    alma_->SetTaskProc(&RecordTask);
    std::uint32_t date = 0, time = 0;
    {
        CFolderList folders(alma_.get());
        CMessageList inbox(&folders);
        ASSERT_NE(inbox.First(), 0);
        EXPECT_EQ(Flags(inbox) & kMsgEntryReceiptAsked, kMsgEntryReceiptAsked);
        ASSERT_NE(inbox.GetAttribute(kMsgAttrDate, &date), nullptr);
        ASSERT_NE(inbox.GetAttribute(kMsgAttrTime, &time), nullptr);
        // Flag value 1 marks the entry read, the occasion that triggers the receipt; afterwards
        // only the read flag is left and the receipt-owed flag is cleared.
        const std::uint16_t read = 1;
        ASSERT_EQ(inbox.SetAttribute(kMsgAttrFlags, &read), 0);
        EXPECT_EQ(Flags(inbox), kMsgEntryRead);
        // Owed once: reading again answers nothing more.
        ASSERT_EQ(inbox.SetAttribute(kMsgAttrFlags, &read), 0);
    }
    // The receipt's task, and inside it a send (items are added and
    // copied on the way: tasks 5 and 0).
    std::vector<std::uint16_t> sending;
    // Item work records other task codes, so only the receipt, send and save-draft codes are kept.
    // The expected order shows the send inside the receipt's task and no draft save.
    for (std::uint16_t code : TaskCodes())
        if (code == kTaskSendReceipt || code == kTaskSendMessage || code == kTaskSaveDraft) sending.push_back(code);
    EXPECT_EQ(sending, (std::vector<std::uint16_t>{kTaskSendReceipt, kTaskSendMessage}));
    char when[64];
    // Rebuilds the Dotted text from the packed values: day and month with two digits, the year as
    // 1900 plus the high byte, the hour without a leading zero, and the minute with two digits.
    std::snprintf(when, sizeof when, "%02u.%02u.%04u %u.%02u", date & 0xFF, (date >> 8) & 0xFF,
                  1900 + ((date >> 16) & 0xFF), (time >> 16) & 0xFF, (time >> 8) & 0xFF);
    ASSERT_EQ(SamsInbox(), Strings{"Receipt of " + std::string(when) + " message"});
    auto sam = Login("Sam Cole");
    CFolderList folders(sam.get());
    CMessageList receipt(&folders);
    ASSERT_NE(receipt.First(), 0);
    EXPECT_EQ(FirstItemText(receipt), "Re:Lunch\r\n");
    // The request travels as the receipt's mark, right behind the subject;
    // the receipt asks for none itself.
    const std::vector<int> codes = CodesFromSubject(receipt);
    ASSERT_GE(codes.size(), 2u);
    // The field right after the subject must carry the receipt mark's code, not the request's own
    // code.
    EXPECT_EQ(codes[1], 21);
    // The mark is a different field from the request, so the receipt that reaches Sam owes no
    // receipt in return.
    EXPECT_EQ(Flags(receipt) & kMsgEntryReceiptAsked, 0);
    EXPECT_EQ(Attr(receipt, kFieldIdSender), "Alma Reed");
    // Never logged.
    CContainerList containers(alma_.get());
    containers.SetPosition(containers.FindName(kMatchPosition, "Message Log"));
    CMessageList log(&containers);
    EXPECT_EQ(log.Count(), 0);
    ExpectConsistent();
}

// The cases run in order against one growing Inbox of Sam's. `receipts` adds up the expected
// total, so each step checks only the receipts it added.
TEST_F(ReceiptTest, EachOccasionAnswersOnlyWhatIsStillOwed) {
    struct Case {
        const char* what;
        bool ask;
        std::uint16_t autoReceipt;
        std::function<std::int16_t(CMessageList& inbox, CMessageList& archive)> act;
        int receipts;
    };
    auto read = [](std::uint16_t v) {
        return [v](CMessageList& inbox, CMessageList&) { return inbox.SetAttribute(kMsgAttrFlags, &v); };
    };
    auto copy = [](CMessageList& inbox, CMessageList& archive) { return archive.Add(&inbox, kMsgAddCopy, nullptr); };
    auto move = [](CMessageList& inbox, CMessageList& archive) { return archive.Add(&inbox, kMsgAddMove, nullptr); };
    auto destroy = [](CMessageList& inbox, CMessageList&) { return inbox.Destroy(); };
    auto readThenDestroy = [](CMessageList& inbox, CMessageList&) {
        const std::uint16_t v = 1;
        (void)inbox.SetAttribute(kMsgAttrFlags, &v);
        return inbox.Destroy();
    };
    // Reading sends a receipt whether or not auto-receipt is on. A copy, or the removal of an
    // unread entry, sends one only with auto-receipt on. Marking unread, a move, and a message
    // that asked for nothing send none.
    const std::vector<Case> cases = {
        {"read", true, 0, read(1), 1},
        {"marked unread", true, 1, read(0), 0},
        {"read, nothing asked", false, 1, read(1), 0},
        {"copied, auto-receipt on", true, 1, copy, 1},
        {"copied, auto-receipt off", true, 0, copy, 0},
        {"moved", true, 1, move, 0},
        {"removed unread, auto-receipt on", true, 1, destroy, 1},
        {"removed unread, auto-receipt off", true, 0, destroy, 0},
        {"read, then removed", true, 1, readThenDestroy, 1},
    };
    {
        auto alma = Login("Alma Reed");
        CFolderList folders(alma.get());
        ASSERT_EQ(folders.Create("Archive"), 0);
    }
    std::size_t receipts = 0;
    for (const Case& c : cases) {
        SendToAlma(c.what, c.ask);
        // A new login per case picks up that case's auto-receipt setting, and Last() points at the
        // message just delivered.
        alma_ = Login("Alma Reed");
        alma_->SetAutoReceipt(c.autoReceipt);
        CFolderList folders(alma_.get());
        CMessageList inbox(&folders);
        CFolderList archiveList(alma_.get());
        archiveList.SetPosition(archiveList.FindName(kMatchPosition, "Archive"));
        CMessageList archive(&archiveList);
        ASSERT_NE(inbox.Last(), 0) << c.what;
        EXPECT_EQ(c.act(inbox, archive), 0) << c.what;
        receipts += static_cast<std::size_t>(c.receipts);
        EXPECT_EQ(SamsInbox().size(), receipts) << c.what;
    }
    // A copy owes nothing once the receipt went: the source's mark is gone.
    CFolderList folders(alma_.get());
    CMessageList inbox(&folders);
    // The copied entry left in the Inbox must no longer carry the receipt-owed flag once its
    // receipt has gone.
    for (std::int32_t e = inbox.First(); e != 0; e = inbox.Next()) {
        if (Attr(inbox, kFieldIdSubject) == "copied, auto-receipt on") {
            EXPECT_EQ(Flags(inbox) & kMsgEntryReceiptAsked, 0);
        }
    }
    ExpectConsistent();
}

TEST_F(ReceiptTest, ASubjectTooLongLeavesTheReceiptWithoutOne) {
    // Forty-five characters, a space and the date text make a subject longer than a subject may
    // hold. The receipt's SetAttribute therefore fails, and the receipt carries no subject field.
    SetReceiptSubjectPatternForTesting(std::string(45, 'x') + " %s");
    SendToAlma("Soup");
    alma_ = Login("Alma Reed");
    {
        CFolderList folders(alma_.get());
        CMessageList inbox(&folders);
        ASSERT_NE(inbox.First(), 0);
        const std::uint16_t read = 1;
        ASSERT_EQ(inbox.SetAttribute(kMsgAttrFlags, &read), 0);
    }
    auto sam = Login("Sam Cole");
    CFolderList folders(sam.get());
    CMessageList receipt(&folders);
    ASSERT_NE(receipt.First(), 0);
    std::uint16_t position = 0;
    // A zero offset means there is no subject field at all, while the item text still carries the
    // answered subject.
    EXPECT_EQ(receipt.HeldRecord()->ReadField(kFieldIdSubject, &position), 0);
    EXPECT_EQ(FirstItemText(receipt), "Re:Soup\r\n");
    // The mark goes where the subject would have stood: before the sender.
    std::uint16_t at = 0;
    const std::uint16_t mark = receipt.HeldRecord()->ReadField(kFieldIdReceiptMark, &at);
    std::uint16_t sender = 0;
    at = 0;
    sender = receipt.HeldRecord()->ReadField(SelectorOfCode(kFieldSender), &at);
    EXPECT_NE(mark, 0);
    // Offsets are positions in the record, so the mark must stand before the sender field.
    EXPECT_LT(mark, sender);
    ExpectConsistent();
}

}  // namespace
}  // namespace orvo::postoffice
