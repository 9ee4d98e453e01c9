// The checker's directory checks beyond the chain and the name hash, on a
// directory built here: a post-office record, a name-prefix index of two
// levels, entries with flags, counts and address targets, and a reference
// chain; then one kind of damage at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "postoffice/storage/db_test_support.h"
#include "postoffice/storage/directory_format.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

using testsupport::AddEntry;
using testsupport::RemoveEntry;
using testsupport::StoredName;

// The same flag values the checker tests at entry+28.
constexpr std::uint16_t kNonLocalFlag = 0x0001;
constexpr std::uint16_t kPostOfficeFlag = 0x0002;
constexpr std::uint16_t kTargetFlag = 0x0080;

class PoCheckDirectoryTest : public testsupport::DbTest {
protected:
    // Adams (local), Baker (a post office), Cook (remote, through Baker),
    // Dane (local, removed again), Eve; two references to Cook and Baker in
    // their order.
    void Build() {
        auto db = MakeDb(path_);
        db->BeginUpdate();
        // The post-office record is allocated from its header link, so the rest and last-entry
        // fields the checker reads lie inside it.
        po_ = db->AllocRecord(kHdrPostOfficeRecord, 128);
        const std::uint32_t top = db->AllocRecord(kHdrPrefixIndex, kPrefixTableBytes);
        // Each slot of the top table gets its own second-level table through the slot's next link
        // at top+8k. This is the two-level index that PrefixIndex walks.
        for (std::uint32_t k = 0; k < kPrefixTableSlots; ++k) db->AllocRecord(top + 8 * k, kPrefixTableBytes);
        for (const char* n : {"Adams", "Baker", "Cook", "Dane", "Eve"}) entry_.push_back(AddEntry(*db, StoredName(n)));
        // Dane is added and then removed, so its offset and its number at +10 stay at hand for
        // damage that points at an unlinked entry.
        ASSERT_TRUE(RemoveEntry(*db, StoredName("Dane")));
        removed_ = entry_[3];
        db->WriteWord(entry_[1] + 28, kNonLocalFlag | kPostOfficeFlag | kTargetFlag);
        // Cook is non-local but not a post office. With Baker this makes the two non-local entries
        // that the header count below states.
        db->WriteWord(entry_[2] + 28, kNonLocalFlag | 0x0008);
        // Cook's address record is allocated from entry+30, and its target field at +6 gets
        // Baker's number. That is why Baker carries 0x0080.
        db->WriteLink(db->AllocRecord(entry_[2] + 30, 22) + 6, db->ReadLink(entry_[1] + 10));
        db->WriteWord(kHdrNonLocalCount, 2);
        db->WriteWord(kHdrPostOfficeCount, 1);
        // References: (7, 0, 0) to Baker, then (7, 0, 0) to Cook: the names decide.
        std::uint32_t link = kHdrFirstReference, prev = 0;
        // The reference chain is built by allocating each record from `link`, which starts at the
        // header's first-reference field and then becomes the record just made. Each back link is
        // set to the record before it.
        for (std::uint32_t e : {entry_[1], entry_[2]}) {
            const std::uint32_t r = db->AllocRecord(link, kReferenceRecordSize);
            db->WriteLink(r + kReferenceKey32, 7);
            db->WriteLink(r + kReferenceEntryNumber, db->ReadLink(e + 10));
            db->WriteLink(r + kReferencePrev, prev);
            reference_.push_back(r);
            prev = link = r;
        }
        db->WriteWord(kHdrReferenceCount, 2);
        db->EndUpdate();
        EXPECT_EQ(db->Close(), 1);
    }
    std::uint32_t po_ = 0, removed_ = 0;
    std::vector<std::uint32_t> entry_, reference_;
};

TEST_F(PoCheckDirectoryTest, ADirectoryKeptAsTheEngineKeepsItIsConsistent) {
    Build();
    const CheckReport r = CheckDatabaseFile(path_, &creator_);
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
    EXPECT_TRUE(r.directoryChecked);
    EXPECT_EQ(r.nonLocal, 2u);
    EXPECT_EQ(r.postOffices, 1u);
    EXPECT_EQ(r.referenceRecords, 2u);
    // Five entries were added and Dane was removed, so four remain on the chain.
    EXPECT_EQ(r.entryFlags.size(), 4u);
    // A, B, C, E in the top table, each also in its letter's second table.
    EXPECT_EQ(r.prefixSlots, 8u);
    EXPECT_NE(FormatCheckReport(r).find("non-local 2 (header 2), post offices 1 (header 1), references 2 (header 2), "
                                        "prefix slots 8\n"),
              std::string::npos)
        << FormatCheckReport(r);
}

TEST_F(PoCheckDirectoryTest, FindsEachKindOfDamage) {
    struct Case {
        const char* what;
        std::function<void(CDbFile&)> damage;
        std::string finding;
    };
    const std::vector<Case> cases = {
        {"two names out of order",
         [&](CDbFile& d) {
             // Baker gets a stored "Zed", so it now sorts after Cook, which follows it in the
             // chain.
             d.WriteWord(entry_[1] + 4, 4);
             d.WriteLink(entry_[1] + 6, d.StoreText(4, "Zed"));
         },
         "sorts before entry"},
        {"one name twice",
         [&](CDbFile& d) {
             // Baker takes Adams's length and text link, so two neighbouring entries bear one
             // name.
             d.WriteWord(entry_[1] + 4, d.ReadWord(entry_[0] + 4));
             d.WriteLink(entry_[1] + 6, d.ReadLink(entry_[0] + 6));
         },
         "bear the same name"},
        {"the non-local count", [&](CDbFile& d) { d.WriteWord(entry_[0] + 28, kNonLocalFlag); },
         "non-local count 2 but 3"},
        {"a rest beside a low part", [&](CDbFile& d) { d.WriteLink(po_ + kPoNonLocalCountRest, 5); },
         "non-local count: a rest of 5 beside a low part of 2"},
        {"the post-office count", [&](CDbFile& d) { d.WriteWord(kHdrPostOfficeCount, 2); },
         "post-office count 2 but 1"},
        {"the last-entry link", [&](CDbFile& d) { d.WriteLink(po_ + kPoLastEntry, entry_[1]); },
         "is not the chain's last entry"},
        {"a prefix slot naming an unlinked entry",
         [&](CDbFile& d) { d.WriteLink(d.ReadLink(kHdrPrefixIndex) + 8 * 3 + 4, removed_); },
         "which is not a chained entry"},
        {"a prefix table outside the data",
         [&](CDbFile& d) { d.WriteLink(d.ReadLink(kHdrPrefixIndex) + 8 * 5, 0x7FFFFF00); }, "lies outside the data"},
        {"a prefix table reached twice",
         [&](CDbFile& d) {
             const std::uint32_t top = d.ReadLink(kHdrPrefixIndex);
             // Slot 6 now leads to slot 5's second-level table, so the walk meets that table
             // twice.
             d.WriteLink(top + 8 * 6, d.ReadLink(top + 8 * 5));
         },
         "is reached twice"},
        {"an address target without an entry", [&](CDbFile& d) { d.WriteLink(d.ReadLink(entry_[2] + 30) + 6, 99); },
         "names no chained entry"},
        {"an address target without 0x0080",
         [&](CDbFile& d) { d.WriteWord(entry_[1] + 28, kNonLocalFlag | kPostOfficeFlag); }, "lacks flag 0x0080"},
        {"references out of order", [&](CDbFile& d) { d.WriteLink(reference_[0] + kReferenceKey32, 8); },
         "belongs before record"},
        {"a reference count", [&](CDbFile& d) { d.WriteWord(kHdrReferenceCount, 3); }, "reference count 3 but 2"},
        {"a reference back link", [&](CDbFile& d) { d.WriteLink(reference_[1] + kReferencePrev, 0); },
         "back link 0, expected"},
        {"a reference to no entry",
         [&](CDbFile& d) { d.WriteLink(reference_[1] + kReferenceEntryNumber, d.ReadLink(removed_ + 10)); },
         "which no chained entry has"},
        {"a reference cycle", [&](CDbFile& d) { d.WriteLink(reference_[1] + kReferenceNext, reference_[0]); },
         "is reached again (a cycle)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Build appends to these vectors, so they are emptied before each fresh build.
        entry_.clear();
        reference_.clear();
        Build();
        auto db = NewDb(path_);
        // The damage is written through a fresh read-write handle inside an update, and the file
        // is closed before the check reads it.
        ASSERT_TRUE(db->Open(kModeReadWrite | kShareDenyNone));
        db->BeginUpdate();
        c.damage(*db);
        db->EndUpdate();
        EXPECT_EQ(db->Close(), 1);
        const CheckReport r = CheckDatabaseFile(path_, &creator_);
        // Each damage is applied alone to an otherwise consistent directory, and each one alone
        // must turn the verdict to Damaged.
        EXPECT_EQ(r.verdict, CheckVerdict::Damaged);
        EXPECT_NE(FormatCheckReport(r).find(c.finding), std::string::npos) << FormatCheckReport(r);
    }
}

}  // namespace
}  // namespace orvo::postoffice
