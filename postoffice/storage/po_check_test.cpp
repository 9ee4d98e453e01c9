/*
 * Checks whole directory files with CheckDatabaseFile. A fixture builds a file of entries, with
 * some removed, plus a settings chain. The tests confirm the exact counts of an untouched file and
 * then break one structure at a time through CDbFile. They also cut the entry-number index across
 * its blocks of links, and flip or append raw bytes. Each time they match the verdict and a text
 * in the formatted report.
 */
#include "postoffice/storage/po_check.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

using testsupport::AddEntry;
using testsupport::RemoveEntry;
using testsupport::StoredName;

class PoCheckTest : public testsupport::DbTest {
protected:
    // A directory of 30 entries (10 then removed), a settings chain of two.
    void Build() {
        auto db = MakeDb(path_);
        db->BeginUpdate();
        for (int i = 0; i < 30; ++i) {
            // Odd i get a two-part name and even i a single one, so the hash and the records see
            // both shapes.
            auto e = AddEntry(
                *db, i % 2 ? StoredName("Name" + std::to_string(i), "First") : StoredName("Solo" + std::to_string(i)));
            if (i == 7) entry7_ = e;
        }
        // Removing every third i (0, 3, ... 27) drops 10 of the 30 and keeps entry 7, whose offset
        // the damage cases use.
        for (int i = 0; i < 30; i += 3)
            ASSERT_TRUE(RemoveEntry(
                *db, i % 2 ? StoredName("Name" + std::to_string(i), "First") : StoredName("Solo" + std::to_string(i))));
        // Adds a settings record of kind 2; one case finds it by that kind and another adds a
        // second one.
        SettingForWrite(db.get(), 2, 18, 0);
        db->EndUpdate();
        (void)db->Close();
    }
    // Offset of entry 7, set by Build for the damage cases.
    std::uint32_t entry7_ = 0;
};

TEST_F(PoCheckTest, AFileTheEngineWroteIsConsistentWithExactCounts) {
    Build();
    CheckReport r = CheckDatabaseFile(path_, &creator_);
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
    EXPECT_EQ(r.entries, 20u);
    EXPECT_EQ(r.headerCount, 20u);
    EXPECT_EQ(r.hashedNames, 20u);
    EXPECT_EQ(r.numbersInUse, 20u);
    EXPECT_EQ(r.settings, 2u);
    EXPECT_EQ(r.blocks * 512 + 512, r.fileSize);  // every block but the key block
    // The wrong creator record: nothing decodes.
    KeyRecord other = testsupport::TestKey(1, 99);
    EXPECT_EQ(CheckDatabaseFile(path_, &other).verdict, CheckVerdict::Damaged);
    // A file that is not there is unreadable rather than damaged.
    EXPECT_EQ(CheckDatabaseFile(dir_ / "missing", &creator_).verdict, CheckVerdict::Unreadable);
}

TEST_F(PoCheckTest, FindsEachKindOfDamage) {
    struct Case {
        const char* what;
        std::function<void(CDbFile&, std::uint32_t entry7)> damage;
        std::string finding;
    };
    // Each case damages a freshly built file inside one update, writing straight through CDbFile,
    // and expects its finding in the report.
    const std::vector<Case> cases = {
        {"back link", [](CDbFile& d, std::uint32_t e) { d.WriteLink(e + 34, 4444); }, "back link"},
        {"count", [](CDbFile& d, std::uint32_t) { d.WriteWord(kHdrEntryCount, 3); }, "entry count 3"},
        {"hash slot",
         [](CDbFile& d, std::uint32_t e) {
             // Taking Name7 out of the hash leaves entry 7 in the directory but not reachable by
             // its name.
             auto name = StoredName("Name7", "First");
             d.HashRemove(name.data(), static_cast<std::uint32_t>(name.size()), e);
         },
         "is not found"},
        {"bitmap", [](CDbFile& d, std::uint32_t) { d.ClearNumber(kHdrEntryBitmap, 2); }, "not in the bitmap"},
        {"number index", [](CDbFile& d, std::uint32_t) { d.WriteLink(d.IndexEntry2(kHdrEntryIndex, 4, 2), 0); },
         "the index does not lead"},
        {"cycle", [](CDbFile& d, std::uint32_t e) { d.WriteLink(e, e); }, "back link"},
        {"link out of the data", [](CDbFile& d, std::uint32_t e) { d.WriteLink(e, 0x7FFFFF00); }, "outside the data"},
        {"settings record at the end of data",
         [](CDbFile& d, std::uint32_t) {
             std::uint32_t kind2 = 0;
             ASSERT_NE(FindSetting(&d, 2, &kind2), 0u);
             d.WriteLink(kind2, d.ReadLink(kHdrEndOfData));  // inside the last block, but never allocated
         },
         "settings: record"},
        {"two settings records of one kind", [](CDbFile& d, std::uint32_t) { SettingForWrite(&d, 2, 18, 0); },
         "a second record of kind 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build();
        auto db = NewDb(path_);
        ASSERT_TRUE(db->Open(kModeReadWrite | kShareDenyNone));
        db->BeginUpdate();
        c.damage(*db, entry7_);
        db->EndUpdate();
        (void)db->Close();
        CheckReport r = CheckDatabaseFile(path_, &creator_);
        EXPECT_EQ(r.verdict, CheckVerdict::Damaged);
        EXPECT_NE(FormatCheckReport(r).find(c.finding), std::string::npos) << FormatCheckReport(r);
    }
}

// Numbers past 256 lie behind the number index's second block of links: the
// lookups go on along the chain of links, and a block of entries that is
// cut off fails for each of its numbers and for no other.
TEST_F(PoCheckTest, LooksNumbersUpAcrossBlocksOfLinks) {
    // 300 numbers need more than the 256 reached through the index's first block of links.
    constexpr int kEntries = 300;
    auto db = MakeDb(path_);
    db->BeginUpdate();
    for (int i = 1; i <= kEntries; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%04d", i);
        AddEntry(*db, StoredName(name));
    }
    db->EndUpdate();
    CheckReport r = CheckDatabaseFile(path_, &creator_);
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
    EXPECT_EQ(r.numbersInUse, static_cast<std::uint32_t>(kEntries));
    EXPECT_EQ(r.hashedNames, static_cast<std::uint32_t>(kEntries));

    // The first link of the second block of links leads to numbers 257-272.
    db->BeginUpdate();
    const std::uint32_t secondLinks = db->ReadLink(db->ReadLink(kHdrEntryIndex));
    ASSERT_NE(secondLinks, 0u);
    // Zeroing that link loses numbers 257 through 272, so 272 - 257 + 1 = 16 lookups fail.
    db->WriteLink(secondLinks + 4, 0);
    db->EndUpdate();
    (void)db->Close();
    r = CheckDatabaseFile(path_, &creator_);
    std::vector<std::string> lost;
    for (const std::string& e : r.errors)
        if (e.find("the index does not lead to its entry") != std::string::npos) lost.push_back(e);
    ASSERT_EQ(lost.size(), 16u) << FormatCheckReport(r);
    EXPECT_EQ(lost.front(), "number 257 is in use but the index does not lead to its entry");
    EXPECT_EQ(lost.back(), "number 272 is in use but the index does not lead to its entry");
    // The error count equals the lost lookups, so no number outside the cut block was affected.
    EXPECT_EQ(r.errors.size(), lost.size()) << FormatCheckReport(r);
}

TEST_F(PoCheckTest, ClassifiesBadBlocksAndLeftoversPastTheEnd) {
    Build();
    std::vector<std::uint8_t> good = Raw();
    std::vector<std::uint8_t> b = good;
    // Flipping one bit at byte 1064, inside the 512-byte block at 1024, makes the block the report
    // calls block 2 fail its check value.
    b[1024 + 40] ^= 1;
    testing::WriteAll(path_, b);
    CheckReport r = CheckDatabaseFile(path_, &creator_);
    EXPECT_EQ(r.verdict, CheckVerdict::Damaged);
    EXPECT_NE(FormatCheckReport(r).find("block 2 fails its check value"), std::string::npos);

    b = good;
    // 1024 bytes past the end form two whole blocks, which the check takes as leftovers rather
    // than damage.
    b.resize(b.size() + 1024, 0x33);
    testing::WriteAll(path_, b);
    r = CheckDatabaseFile(path_, &creator_);
    EXPECT_EQ(r.verdict, CheckVerdict::Leftovers) << FormatCheckReport(r);
    EXPECT_EQ(r.leftoverBlocks, 2u);

    // Ten more bytes leave the file off a whole block, and that is damage.
    b.resize(b.size() + 10);
    testing::WriteAll(path_, b);
    EXPECT_EQ(CheckDatabaseFile(path_, &creator_).verdict, CheckVerdict::Damaged);
}

}  // namespace
}  // namespace orvo::postoffice
