#include <cstring>
#include <string>
#include <vector>

#include "postoffice/storage/crc.h"
#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/name_hash.h"

namespace orvo::postoffice {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Stored(const std::string& last, const std::string& first = "") {
    Bytes b(last.begin(), last.end());
    b.push_back(0);
    if (!first.empty()) {
        b.insert(b.end(), first.begin(), first.end());
        b.push_back(0);
    }
    return b;
}

class RecordsTest : public testsupport::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        db_ = MakeDb(path_, 6, false);
        db_->BeginUpdate();
    }
    // A directory entry as the directory keeps it: stored length at 4, name
    // text record at 6.
    std::uint32_t Entry(const Bytes& stored) {
        std::uint32_t e = db_->AllocRecord(0, 38);
        db_->WriteWord(e + 4, static_cast<std::uint16_t>(stored.size()));
        db_->WriteLink(e + 6, db_->StoreText(static_cast<std::uint32_t>(stored.size()), stored.data()));
        return e;
    }
    std::unique_ptr<CNamedDbFile> db_;
};

TEST_F(RecordsTest, AllocationFollowsTheEndOfDataAndSkipsTheKeyBlock) {
    EXPECT_EQ(db_->AllocRecord(0, 300), 128u);
    EXPECT_EQ(db_->ReadLink(kHdrEndOfData), 428u);
    EXPECT_EQ(db_->AllocRecord(0, 84), 1024u);
    EXPECT_EQ(db_->ReadLink(kHdrEndOfData), 1108u);
    EXPECT_EQ(db_->AllocRecord(kHdrFirstEntry, 100), 1108u);
    EXPECT_EQ(db_->ReadLink(kHdrFirstEntry), 1108u);
    // Texts and odd sizes take even space.
    EXPECT_EQ(db_->StoreText(5, "abcde"), 1208u);
    EXPECT_EQ(db_->ReadLink(kHdrEndOfData), 1214u);
    EXPECT_EQ(db_->AllocRecord(0, 7), 1214u);
    EXPECT_EQ(db_->ReadLink(kHdrEndOfData), 1222u);
    char text[6] = {};
    db_->ReadBytes(1208, text, 5);
    EXPECT_STREQ(text, "abcde");
    // Never over a block's check value: ending at 1534 fits, 1536 moves on.
    db_->WriteLink(kHdrEndOfData, 1500);
    EXPECT_EQ(db_->AllocRecord(0, 34), 1500u);
    db_->WriteLink(kHdrEndOfData, 1502);
    EXPECT_EQ(db_->AllocRecord(0, 34), 1536u);
    // A new record is zero-filled.
    db_->WriteLink(1540, 0xFFFFFFFF);
    db_->WriteLink(kHdrEndOfData, 1536);
    EXPECT_EQ(db_->AllocRecord(0, 10), 1536u);
    EXPECT_EQ(db_->ReadLink(1540), 0u);

    // 510 bytes fill a block up to its check value; 511 would take 512.
    db_->WriteLink(kHdrEndOfData, 1600);
    EXPECT_EQ(RaisedBy([&] { db_->AllocRecord(0, 511); }), -34);
    EXPECT_EQ(RaisedBy([&] { db_->StoreText(511, std::string(511, 'x').c_str()); }), -34);
    EXPECT_EQ(db_->ReadLink(kHdrEndOfData), 1600u);
    EXPECT_EQ(db_->AllocRecord(0, 510), 2048u);
    EXPECT_EQ(db_->ReadLink(kHdrEndOfData), 2558u);
    EXPECT_EQ(RaisedBy([&] { db_->AllocRecord(0, 512); }), -34);
    db_->WriteLink(kHdrEndOfData, 0x7FFFFFF0);
    EXPECT_EQ(RaisedBy([&] { db_->AllocRecord(0, 100); }), -34);
}

TEST_F(RecordsTest, IndexesExtendOneAndTwoLevels) {
    const std::uint32_t root = kHdrEntryIndex;
    EXPECT_EQ(db_->FindIndexEntry(root, 4, 17), 0u);
    std::uint32_t e17 = db_->IndexEntry(root, 4, 17);
    std::uint32_t first = db_->ReadLink(root);
    std::uint32_t second = db_->ReadLink(first);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(e17, second + 4);
    EXPECT_EQ(db_->FindIndexEntry(root, 4, 16), first + 4 + 60);
    EXPECT_EQ(db_->IndexEntry(root, 4, 17), e17);  // no new blocks
    EXPECT_EQ(db_->ReadLink(second), 0u);

    const std::uint32_t root2 = kHdrMessageIndex;
    std::uint32_t n300 = db_->IndexEntry2(root2, 6, 300);
    EXPECT_EQ(db_->FindIndexEntry2(root2, 6, 300), n300);
    // Entry 300 lies in the second-level block of link 19 (0-based 18), slot 11.
    std::uint32_t link19 = db_->FindIndexEntry(root2, 4, 19);
    EXPECT_EQ(n300, db_->ReadLink(link19) + 4 + 6 * 11);
    EXPECT_EQ(db_->FindIndexEntry2(root2, 6, 301), n300 + 6);
    EXPECT_EQ(db_->FindIndexEntry2(root2, 6, 320), 0u);
    EXPECT_EQ(db_->FindIndexEntry2(root2, 6, 17), 0u);
    for (auto f : {+[](CDbFile& d) { d.IndexEntry(14, 4, 0); }, +[](CDbFile& d) { d.FindIndexEntry2(14, 4, -3); },
                   +[](CDbFile& d) { d.WalkChain(10, 38, 0); }})
        EXPECT_EQ(RaisedBy([&] { f(*db_); }), -35);
}

TEST_F(RecordsTest, BitmapsGiveTheLowestFreeNumber) {
    const std::uint32_t root = kHdrEntryBitmap;
    EXPECT_EQ(db_->TakeLowestFreeNumber(root), 1);
    EXPECT_EQ(db_->TakeLowestFreeNumber(root), 2);
    db_->WriteLink(db_->IndexEntry2(root, 4, 1), 0xFFFFFFFF);
    db_->WriteLink(db_->IndexEntry2(root, 4, 2), 0x00000005);
    EXPECT_EQ(db_->TakeLowestFreeNumber(root), 34);
    EXPECT_EQ(db_->ReadLink(db_->FindIndexEntry2(root, 4, 2)), 7u);
    db_->ClearNumber(root, 3);
    EXPECT_EQ(db_->TakeLowestFreeNumber(root), 3);
    // Past the sixteen words of the first block, and clearing far out extends.
    for (std::uint32_t w = 1; w <= 16; ++w)
        db_->WriteLink(db_->IndexEntry2(root, 4, static_cast<std::int32_t>(w)), 0xFFFFFFFF);
    EXPECT_EQ(db_->TakeLowestFreeNumber(root), 513);
    db_->ClearNumber(root, 5000);
    EXPECT_NE(db_->FindIndexEntry2(root, 4, 157), 0u);
    db_->ClearNumber(root, 7);
    EXPECT_EQ(db_->TakeLowestFreeNumber(root), 7);
}

TEST_F(RecordsTest, NumberLookupUsesTheExtendedStructureAboveTwoThousand) {
    // A post-office record with an extended lookup: one group covering
    // numbers 2305..2560 (group 10), its overflow index, and the plain index.
    const std::uint32_t po = db_->AllocRecord(kHdrPostOfficeRecord, 128);
    const std::uint32_t extRoot = po + 24;
    const std::uint32_t group = db_->AllocRecord(0, 68);
    db_->WriteLink(db_->IndexEntry2(extRoot, 4, 10), group);
    const std::uint32_t overflow500 = db_->IndexEntry2(group, 4, 500);
    db_->WriteLink(overflow500, 0xA500);
    const std::uint32_t plain3000 = db_->IndexEntry2(kHdrEntryIndex, 4, 3000);
    db_->WriteLink(plain3000, 0xB300);
    EXPECT_EQ(db_->NumberEntry(kHdrEntryIndex, 2500, extRoot, 3000), overflow500);
    EXPECT_EQ(db_->NumberEntry(kHdrEntryIndex, 0, extRoot, 3000), plain3000);
    // Within the count: the group's chain for (m - 1) mod 256 / 16.
    const std::uint32_t chain = db_->AllocRecord(group + 4 + 4 * 2, 68);  // numbers 2337..2352
    EXPECT_EQ(db_->NumberEntry(kHdrEntryIndex, 2500, extRoot, 2340), chain + 4 + 4 * 3);
    // No group, or a number below 2049: the plain index.
    EXPECT_EQ(db_->NumberEntry(kHdrEntryIndex, 2500, extRoot, 2100), db_->FindIndexEntry2(kHdrEntryIndex, 4, 2100));
    EXPECT_EQ(db_->NumberEntry(kHdrEntryIndex, 2500, extRoot, 0), 0u);
}

TEST_F(RecordsTest, ChainsAreWalkedExtendedAndUnlinked) {
    std::uint32_t third = db_->WalkChain(kHdrFirstEntry, 38, 3);
    std::uint32_t a = db_->ReadLink(kHdrFirstEntry), b = db_->ReadLink(a);
    EXPECT_EQ(db_->ReadLink(b), third);
    EXPECT_EQ(db_->WalkChain(kHdrFirstEntry, 38, 2), b);
    EXPECT_EQ(db_->UnlinkRecord(kHdrFirstEntry, b), a);
    EXPECT_EQ(db_->ReadLink(a), third);
    EXPECT_EQ(db_->UnlinkRecord(kHdrFirstEntry, a), kHdrFirstEntry);
    EXPECT_EQ(db_->ReadLink(kHdrFirstEntry), third);
    EXPECT_EQ(db_->UnlinkRecord(kHdrFirstEntry, a), 0u);
    // A chain that runs in a circle is damage, not a hang.
    db_->WriteLink(third, third);
    EXPECT_EQ(RaisedBy([&] { db_->UnlinkRecord(kHdrFirstEntry, 4000); }), -1);
}

TEST_F(RecordsTest, NameHashKeysAndComparisons) {
    std::string key;
    Bytes ortega = Stored("Ortega", "Lia");
    ASSERT_EQ(ortega.size(), 11u);
    ASSERT_TRUE(HashKeyOf(ortega.data(), 11, &key));
    EXPECT_EQ(key, "Lia Ortega");
    EXPECT_EQ(NameHash("lia ORTEGA"), Crc16("LIA ORTEGA", 10));
    Bytes admin = Stored("Admin");
    ASSERT_TRUE(HashKeyOf(admin.data(), 6, &key));
    EXPECT_EQ(key, "Admin");
    EXPECT_FALSE(HashKeyOf(admin.data(), 5, &key));  // no terminating zero

    struct Case {
        std::string a;
        Bytes b;
        bool equal;
    };
    auto text = [](const std::string& s) {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        return b;
    };
    const Case cases[] = {
        {"LIA ORTEGA", ortega, true}, {"lia ortega", ortega, true}, {"LIA ORTEGB", ortega, false},
        {"ADMIN", admin, true},       {"ADMIX", admin, false},
    };
    for (const Case& c : cases) {
        Bytes a = text(c.a);
        if (a.size() != c.b.size()) continue;
        EXPECT_EQ(CompareNames(a.data(), c.b.data(), static_cast<std::uint32_t>(a.size())), c.equal) << c.a;
        EXPECT_EQ(CompareNames(c.b.data(), a.data(), static_cast<std::uint32_t>(a.size())), c.equal) << c.a;
    }
    Bytes same = Stored("Ortega", "Lia");
    EXPECT_TRUE(CompareNames(ortega.data(), same.data(), 11));
}

TEST_F(RecordsTest, TheHashFindsNamesInAnyCaseSkipsRemovedSlotsAndWorksWithOneBucket) {
    for (std::uint16_t buckets : {16, 1}) {
        SCOPED_TRACE(buckets);
        db_->WriteWord(kHdrBucketCount, buckets);
        db_->WriteLink(kHdrBucketIndex, 0);
        std::vector<Bytes> names;
        std::vector<std::uint32_t> entries;
        for (int i = 0; i < 40; ++i) {
            names.push_back(i % 3 ? Stored("Last" + std::to_string(i), "First") : Stored("Solo" + std::to_string(i)));
            entries.push_back(Entry(names.back()));
            db_->HashInsert(names.back().data(), static_cast<std::uint32_t>(names.back().size()), entries.back());
        }
        Bytes ortega = Stored("Ortega", "Lia");
        std::uint32_t lia = Entry(ortega);
        db_->HashInsert(ortega.data(), 11, lia);
        for (const char* key : {"LIA ORTEGA", "lia ortega", "Lia oRTEGA"}) {
            Bytes k(key, key + 10);
            k.push_back(0);
            EXPECT_EQ(db_->FindName(k.data(), 11), lia) << key;
        }
        EXPECT_EQ(db_->FindName(ortega.data(), 11), lia);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(db_->FindName(names[i].data(), static_cast<std::uint32_t>(names[i].size())), entries[i]) << i;
        // Remove every other name: the rest are still found past the holes.
        for (std::size_t i = 0; i < names.size(); i += 2)
            db_->HashRemove(names[i].data(), static_cast<std::uint32_t>(names[i].size()), entries[i]);
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(db_->FindName(names[i].data(), static_cast<std::uint32_t>(names[i].size())),
                      i % 2 ? entries[i] : 0u)
                << i;
        EXPECT_EQ(db_->FindName(ortega.data(), 11), lia);
        if (buckets == 1) {
            std::uint32_t bucket = db_->FindIndexEntry2(kHdrBucketIndex, 8, 1);
            EXPECT_EQ(db_->ReadLink(bucket + 4), 41u);  // removal never lowers the count
            EXPECT_EQ(db_->ReadLink(db_->FindIndexEntry2(kHdrBucketIndex, 8, 2)), 0u);  // no slots elsewhere
        }
    }
}

TEST_F(RecordsTest, PostOfficeNameAndAdministratorPassword) {
    const char name[] = "Harbour";
    db_->WriteWord(kHdrNameLength, 8);
    db_->WriteLink(kHdrNameText, db_->StoreText(8, name));
    EXPECT_EQ(db_->IsPostOfficeName("HARBOUR"), 1);
    EXPECT_EQ(db_->IsPostOfficeName("harbour"), 1);
    EXPECT_EQ(db_->IsPostOfficeName("Harbours"), 0);
    EXPECT_EQ(db_->IsPostOfficeName("Harbor"), 0);

    EXPECT_EQ(db_->CheckAdminPassword("anything"), 0);  // no record
    std::uint8_t record[64] = {};
    std::memcpy(record, "secret", 7);
    db_->PadPassword(record);
    const std::uint32_t at = db_->AllocRecord(kHdrPasswordRecord, 64);
    db_->WriteBytes(at, record, 64);
    db_->WriteWord(kHdrPasswordLength, 7);
    EXPECT_EQ(db_->CheckAdminPassword("SECRET"), 1);
    EXPECT_EQ(db_->CheckAdminPassword("Secret"), 1);
    EXPECT_EQ(db_->CheckAdminPassword("secrets"), 0);
}

}  // namespace
}  // namespace orvo::postoffice

namespace orvo::postoffice {
namespace {

// A reader looks numbers up outside updates, in the orders a listing and
// other callers use, while another client (its own handle and cache) files
// numbers further on: every lookup names the slot a walk from the root
// names, and a number the index does not reach yet is found once it does.
class NumberLookupTest : public testsupport::DbTest {};

TEST_F(NumberLookupTest, InAnyOrderFindsTheSlotAWalkFromTheRootFinds) {
    const auto valueOf = [](std::int32_t n) { return 0x10000u + static_cast<std::uint32_t>(n); };
    const auto file = [&](CDbFile& db, std::int32_t from, std::int32_t to) {
        db.BeginUpdate();
        for (std::int32_t n = from; n <= to; ++n) db.WriteLink(db.IndexEntry2(kHdrMessageIndex, 4, n), valueOf(n));
        db.EndUpdate();
    };
    const auto reader = MakeDb(path_);
    file(*reader, 1, 1500);
    CBlockCache otherCache;
    auto writer = NewDb(path_, 1, &otherCache);
    ASSERT_TRUE(writer->Open(kModeReadWrite | kShareDenyNone));
    const auto lookUp = [&](std::int32_t n) {
        const std::uint32_t slot = reader->NumberEntry(kHdrMessageIndex, 0, 0, n);
        EXPECT_EQ(slot, reader->FindIndexEntry2(kHdrMessageIndex, 4, n)) << n;
        return slot ? reader->ReadLink(slot) : 0u;
    };
    struct Case {
        const char* order;
        std::vector<std::int32_t> numbers;
    };
    const Case cases[] = {
        {"forward", {1, 2, 16, 17, 256, 257, 300, 1024, 1200, 1500}},
        {"backward", {1500, 1200, 257, 256, 17, 1}},
        {"forward, back, forward", {700, 900, 3, 901, 1499, 20}},
    };
    for (const Case& c : cases)
        for (const std::int32_t n : c.numbers) EXPECT_EQ(lookUp(n), valueOf(n)) << c.order << " " << n;
    // Past the index's end: nothing, until the other client files there.
    EXPECT_EQ(lookUp(5000), 0u);
    file(*writer, 1501, 5000);
    // The reader's cache holds the blocks as it read them, until it drops
    // them (as a record read does when the index named no good record).
    reader->InvalidateCache();
    for (const std::int32_t n : {1400, 1501, 4097, 4999, 5000, 2}) EXPECT_EQ(lookUp(n), valueOf(n)) << n;
    // Inside an update the walk goes from the root, as before.
    reader->BeginUpdate();
    for (const std::int32_t n : {4500, 4600, 10}) EXPECT_EQ(lookUp(n), valueOf(n)) << n;
    reader->EndUpdate();
    EXPECT_TRUE(session_.raised.empty());
}

// A store looks its new number up inside its update; the lookup of that
// number just after the update's end (the sender's) goes on from where that
// walk ended, even once the chain's blocks are no longer among the known
// ones, and walks from the root again once the cache is dropped.
TEST_F(NumberLookupTest, ALookupJustAfterAnUpdateGoesOnFromWhereItsWalkEnded) {
    const auto reader = MakeDb(path_);
    reader->BeginUpdate();
    for (std::int32_t n = 1; n <= 5000; ++n)
        reader->WriteLink(reader->IndexEntry2(kHdrMessageIndex, 4, n), 0x10000u + static_cast<std::uint32_t>(n));
    reader->EndUpdate();
    reader->BeginUpdate();
    const std::uint32_t slot = reader->NumberEntry(kHdrMessageIndex, 0, 0, 4990);
    reader->EndUpdate();
    ASSERT_NE(slot, 0u);
    {
        // Another file of the session writes more blocks than the known ones hold.
        auto other = MakeDb(dir_ / "usr00001", 6, true, 16, 7);
        other->BeginUpdate();
        for (std::uint32_t b = 0; b < 600; ++b) other->WriteLink(other->AllocRecord(0, 500), b);
        other->EndUpdate();
        ASSERT_EQ(other->Close(), 1);
    }
    const auto readsOfLookUp = [&] {
        const files::SystemCalls before = files::CountedSystemCalls();
        EXPECT_EQ(reader->NumberEntry(kHdrMessageIndex, 0, 0, 4990), slot);
        EXPECT_EQ(reader->ReadLink(slot), 0x10000u + 4990);
        return (files::CountedSystemCalls() - before).read;
    };
    // At most the chain's block where the walk ended and the number's own.
    EXPECT_LE(readsOfLookUp(), 2u);
    // The chain has 20 blocks.
    reader->InvalidateCache();
    EXPECT_GE(readsOfLookUp(), 20u);
    EXPECT_TRUE(session_.raised.empty());
}

class DamagedChainsTest : public testsupport::DbTest {};

TEST_F(DamagedChainsTest, IndexAndBitmapWalksEndOnACycleInsteadOfHanging) {
    auto db = MakeDb(path_, 6, false);
    db->BeginUpdate();
    db->IndexEntry(kHdrEntryIndex, 4, 1);
    const std::uint32_t first = db->ReadLink(kHdrEntryIndex);
    db->WriteLink(first, first);  // the chain block links to itself
    EXPECT_EQ(RaisedBy([&] { db->FindIndexEntry(kHdrEntryIndex, 4, 0x7FFFFFF0); }), -1);
    EXPECT_EQ(RaisedBy([&] { db->IndexEntry(kHdrEntryIndex, 4, 0x7FFFFFF0); }), -1);
    // A bitmap whose first-level block loops over full words.
    const std::uint32_t word = db->IndexEntry2(kHdrEntryBitmap, 4, 1);
    for (std::uint32_t k = 0; k < 16; ++k) db->WriteLink(word + 4 * k, 0xFFFFFFFF);
    const std::uint32_t level1 = db->ReadLink(kHdrEntryBitmap);
    db->WriteLink(level1, level1);
    for (std::uint32_t k = 0; k < 16; ++k) db->WriteLink(level1 + 4 + 4 * k, word - 4);
    EXPECT_EQ(RaisedBy([&] { db->TakeLowestFreeNumber(kHdrEntryBitmap); }), -1);
}

}  // namespace
}  // namespace orvo::postoffice
