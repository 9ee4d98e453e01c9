/*
 * Drives the message-store check end to end. Each test builds a store through the fixture's send
 * and allocation helpers, then changes it through the directory, the record heads or the raw file.
 * It then reads the verdict, the counts and the formatted findings that CheckMessageStore returns.
 * Tests with several cases either reset the fixture between cases or write the file back from a
 * saved copy, so no case sees another case's change.
 */
#include <string>
#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/storage/message_test_support.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

class StoreCheckTest : public testsupport::StoreTest {
public:
    // Gives the directory offset of a number's four-byte message-index slot; the damage cases
    // write a record offset straight into it.
    std::uint32_t IndexSlot(std::int32_t number) { return db_->FindIndexEntry2(kHdrMessageIndex, 4, number); }

protected:
    // Checks the directory at path_ against the store file at storePath_, decoding with the
    // fixture's creator record.
    CheckReport Check() { return CheckMessageStore(path_, storePath_, &creator_); }
    // Changes the directory inside one update.
    template <typename F>
    void Change(F f) {
        db_->BeginUpdate();
        f(*db_);
        db_->EndUpdate();
    }
};

TEST_F(StoreCheckTest, AStoreInUseChecksOutWithItsCounts) {
    CheckReport empty = Check();
    EXPECT_EQ(empty.verdict, CheckVerdict::Consistent) << FormatCheckReport(empty);
    EXPECT_EQ(empty.messages, 0u);

    testsupport::MessageFields big;
    big.contents.assign(2000, 3);
    // Four sends give out stamps 1 to 4; a, b and c take 512, 2560 and 512 bytes in turn, so the
    // store ends at 512 + 2560 + 512 = 3584.
    const std::int32_t a = Send(), b = Send(big), c = Send();
    // Raising a's count by 2 gives the live records 3 + 1 + 1 = 5 references once d is sent.
    ASSERT_EQ(Stored(a)->AdjustRefCount(2), 0);
    ASSERT_EQ(Stored(b)->AdjustRefCount(-1), 0);  // freed: an extent of 2560
    const std::int32_t d = Send();                // from its front
    ASSERT_GT(c, 0);
    ASSERT_GT(d, 0);
    // d takes 512 of b's freed 2560 and leaves one extent of 2048; a, c and d are live at 512
    // each, and bytes in use equal their 1536 since nothing is held without a head.
    CheckReport r = Check();
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
    EXPECT_EQ(r.messages, 3u);
    EXPECT_EQ(r.headerMessages, 3u);
    EXPECT_EQ(r.liveRecords, 3u);
    EXPECT_EQ(r.references, 3u + 2u);
    EXPECT_EQ(r.liveBytes, 3u * 512);
    EXPECT_EQ(r.bytesInUse, 3u * 512);
    EXPECT_EQ(r.freeExtents, 1u);
    EXPECT_EQ(r.freeBytes, 2048u);
    EXPECT_EQ(r.storeEnd, 512u + 2560 + 512);
    EXPECT_EQ(r.lastStamp, 4u);
    const std::string text = FormatCheckReport(r);
    EXPECT_NE(text.find("messages 3 (header 3), live 3, references 5, bytes in use 1536 (live 1536), free extents 1 "
                        "(2048 bytes)"),
              std::string::npos)
        << text;
}

TEST_F(StoreCheckTest, SpaceAndNumbersHeldWithoutAHeadAreLeftovers) {
    Send();
    // A client that took space and was killed before writing its record.
    std::int32_t number = 0;
    std::uint32_t stamp = 0;
    int atEnd = 0;
    // Asking for 700 bytes holds two blocks, 1024 bytes, under a number with no record written, so
    // the check finds that number without a valid head.
    ASSERT_GE(AllocMessageSpace(*db_, &number, &stamp, &atEnd, 700), 0);
    CheckReport r = Check();
    EXPECT_EQ(r.verdict, CheckVerdict::Leftovers) << FormatCheckReport(r);
    EXPECT_EQ(r.leakedNumbers, 1u);
    // Leaked bytes are bytes in use less the one live record: 1536 - 512 = 1024.
    EXPECT_EQ(r.leakedBytes, 1024u);
    EXPECT_EQ(r.liveRecords, 1u);
    EXPECT_NE(FormatCheckReport(r).find("leftovers: 1 number(s) and 1024 byte(s) held without a valid head"),
              std::string::npos);

    // One killed after writing a count of 0, before freeing the space.
    const std::int32_t n = Send();
    auto r2 = Stored(n);
    ASSERT_EQ(r2->Seek(-1), 32);
    // The head is written back with a count of 0 and flushed to the file, the state a client
    // leaves when it is stopped before freeing the space.
    r2->SetRefCount(0);
    ASSERT_EQ(r2->WriteHead(), 1);
    ASSERT_EQ(store_->FlushExact(), 32);
    r = Check();
    EXPECT_EQ(r.verdict, CheckVerdict::Leftovers) << FormatCheckReport(r);
    EXPECT_EQ(r.leakedNumbers, 2u);
    // The count-0 record no longer counts as live: its 512 bytes join the earlier 1024 as held
    // space, 1536 in all, and its number is the second one leaked.
    EXPECT_EQ(r.leakedBytes, 1536u);
}

TEST_F(StoreCheckTest, DisagreeingBookkeepingIsDamage) {
    // Each case changes a fresh store holding message 1 at offset 0 and message 2 at 512, and
    // gives a text the formatted report must contain.
    struct Case {
        const char* what;
        void (*change)(StoreCheckTest&, CDbFile&, std::int32_t first, std::int32_t second);
        const char* finding;
    } const cases[] = {
        {"a count the bitmap does not match",
         [](StoreCheckTest&, CDbFile& db, std::int32_t, std::int32_t) { db.WriteLink(kHdrMessageCount, 3); },
         "message count 3 but 2 numbers in use"},
        {"a number freed in the index but in use",
         [](StoreCheckTest& t, CDbFile& db, std::int32_t a, std::int32_t) {
             // A slot of all ones is what the checker reads as a freed number.
             db.WriteLink(t.IndexSlot(a), 0xFFFFFFFFu);
         },
         "message 1 is in use but indexed as freed"},
        {"an offset off a block",
         [](StoreCheckTest& t, CDbFile& db, std::int32_t, std::int32_t b) { db.WriteLink(t.IndexSlot(b), 100); },
         "message 2: offset 64 lies outside the store or off a block"},
        {"an offset past the end",
         [](StoreCheckTest& t, CDbFile& db, std::int32_t, std::int32_t b) { db.WriteLink(t.IndexSlot(b), 8192); },
         "message 2: offset 2000 lies outside the store"},
        {"two numbers for one record",
         [](StoreCheckTest& t, CDbFile& db, std::int32_t, std::int32_t b) { db.WriteLink(t.IndexSlot(b), 0); },
         "message 1 and message 2 overlap"},
        {"a free extent over a record",
         [](StoreCheckTest&, CDbFile& db, std::int32_t, std::int32_t) {
             // Entry 1 of the free-extent index holds a size and then an offset; 512 at 512 covers
             // exactly the block of message 2.
             const std::uint32_t e = db.IndexEntry2(kHdrFreeExtentIndex, 8, 1);
             db.WriteLink(e, 512);
             db.WriteLink(e + 4, 512);
             db.WriteLink(kHdrFreeExtentCount, 1);
         },
         "overlap"},
        {"an empty free extent",
         [](StoreCheckTest&, CDbFile& db, std::int32_t, std::int32_t) {
             // Only the offset word is written, so entry 1 keeps the size 0 that the finding
             // names.
             db.WriteLink(db.IndexEntry2(kHdrFreeExtentIndex, 8, 1) + 4, 1024);
             db.WriteLink(kHdrFreeExtentCount, 1);
         },
         "free extent 1: size 0"},
        {"a free extent the index lacks",
         [](StoreCheckTest&, CDbFile& db, std::int32_t, std::int32_t) { db.WriteLink(kHdrFreeExtentCount, 17); },
         "free extent 17 is not in the index"},
        {"bytes in use below the live records",
         [](StoreCheckTest&, CDbFile& db, std::int32_t, std::int32_t) { db.WriteLink(kHdrStoreInUse, 512); },
         "bytes in use 512 but the live records take 1024"},
        {"bytes in use the store does not hold",
         [](StoreCheckTest&, CDbFile& db, std::int32_t, std::int32_t) { db.WriteLink(kHdrStoreInUse, 2048); },
         "do not account for the store"},
        {"a stamp never given out",
         [](StoreCheckTest&, CDbFile& db, std::int32_t, std::int32_t) { db.WriteLink(kHdrLastStamp, 1); },
         "message 2: stamp 2 was never given out"},
        {"an end of store off a block",
         [](StoreCheckTest&, CDbFile& db, std::int32_t, std::int32_t) { db.WriteLink(kHdrStoreEnd, 1100); },
         "is not a whole number of blocks"},
    };
    // Each case tears the fixture down and sets it up again. Offsets in the findings are printed
    // in hex: 100 appears as 64 and 8192 as 2000, which is past the store's end of 1024.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The two live records fill the whole 1024-byte store. So 512 bytes in use is below them,
        // and 2048 leaves 1024 held that neither live nor free space accounts for.
        const std::int32_t a = Send(), b = Send();
        Change([&](CDbFile& db) { c.change(*this, db, a, b); });
        CheckReport r = Check();
        EXPECT_EQ(r.verdict, CheckVerdict::Damaged) << FormatCheckReport(r);
        EXPECT_NE(FormatCheckReport(r).find(c.finding), std::string::npos) << FormatCheckReport(r);
    }
}

// A store cut short loses committed messages: damage, the first one that
// cannot be read named, never leftovers of a client. Only the last record
// alone cut short is what a power cut while it was written leaves: held
// without a record that reads whole (damage when an entry names it, which
// the folder's check sees).
TEST_F(StoreCheckTest, ACutStoreIsDamageNamingTheFirstUnreadableMessage) {
    struct Case {
        const char* what;
        std::int64_t keep;  // bytes kept; negative: bytes cut off the end
        const char* finding;
        CheckVerdict verdict = CheckVerdict::Damaged;
    } const cases[] = {
        {"the last 300 bytes cut", -300, "leftovers: 1 number(s) and 1024 byte(s) held", CheckVerdict::Leftovers},
        {"the last record cut off a block", -800, "leftovers: 1 number(s)", CheckVerdict::Leftovers},
        {"cut to 0 bytes", 0, "message 1 and 5 more lie past the end of the file (0 bytes): the store was cut"},
        {"cut to one block", 512, "message 2 and 4 more lie past the end of the file (512 bytes)"},
        {"cut inside a record", 700, "message 2: its record runs past the end of the file (700 bytes)"},
        {"cut off a block", 700, "the store file is 700 bytes, not a whole number of blocks: it was cut"},
    };
    testsupport::MessageFields big;
    big.contents.assign(600, 7);  // two blocks: a cut can leave its head
    for (int i = 0; i < 5; ++i) ASSERT_GT(Send(), 0);
    ASSERT_GT(Send(big), 0);
    const std::vector<std::uint8_t> whole = testing::ReadAll(storePath_);
    // Five one-block records lie from 0 to 2048, and message 6 starts at 2560 and spans two
    // blocks: 3584 bytes in all.
    ASSERT_EQ(whole.size(), 5u * 512 + 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cutting 300 or 800 bytes keeps 3284 or 2784, both past offset 2560, so only message 6
        // lies beyond the file. That counts as one held number with 3584 - 2560 = 1024 bytes of
        // leftovers, and the file's size off a block is not reported.
        const std::size_t keep =
            c.keep < 0 ? whole.size() - static_cast<std::size_t>(-c.keep) : static_cast<std::size_t>(c.keep);
        testing::WriteAll(storePath_,
                          std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
        // Keeping 700 leaves message 2's head in the file but its record running to 1024, while
        // messages 3 to 6 lie wholly past the end; five records past the file is a cut.
        CheckReport r = Check();
        EXPECT_EQ(r.verdict, c.verdict) << FormatCheckReport(r);
        // A cut file leaks no number; only the single-record cases count message 6 as held and
        // unreadable.
        EXPECT_EQ(r.leakedNumbers, c.verdict == CheckVerdict::Leftovers ? 1u : 0u) << FormatCheckReport(r);
        EXPECT_EQ(r.unreadableMessages.count(6), c.verdict == CheckVerdict::Leftovers ? 1u : 0u);
        EXPECT_NE(FormatCheckReport(r).find(c.finding), std::string::npos) << FormatCheckReport(r);
    }
    // Writing the saved bytes back must give a consistent store again.
    testing::WriteAll(storePath_, whole);
    EXPECT_EQ(Check().verdict, CheckVerdict::Consistent);
}

TEST_F(StoreCheckTest, ARecordStampedTwiceIsDamage) {
    const std::int32_t a = Send();
    const std::int32_t b = Send();
    auto rb = Stored(b);
    ASSERT_EQ(rb->Seek(-1), 32);
    // Giving b the stamp a already has leaves both records live, with one stamp used twice.
    rb->SetStamp(1);
    ASSERT_EQ(rb->WriteHead(), 1);
    ASSERT_EQ(store_->FlushExact(), 32);
    CheckReport r = Check();
    EXPECT_EQ(r.verdict, CheckVerdict::Damaged);
    EXPECT_NE(FormatCheckReport(r).find("stamp 1 is used twice"), std::string::npos) << FormatCheckReport(r);
    ASSERT_GT(a, 0);
    // Any bytes at all as a store never make the checker read out of bounds.
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        // Each file is seed * 97 bytes long, from 97 to 1940, and none of them may check out
        // consistent.
        testing::WriteAll(storePath_, testing::PatternBytes(seed * 97, seed));
        CheckReport junk = Check();
        EXPECT_NE(junk.verdict, CheckVerdict::Consistent);
    }
    store_->Close();
    store_.reset();
    // With the store file closed and then deleted, the check cannot read it at all.
    ASSERT_TRUE(files::DeleteFile(storePath_));
    EXPECT_EQ(Check().verdict, CheckVerdict::Unreadable);
}

}  // namespace
}  // namespace orvo::postoffice
