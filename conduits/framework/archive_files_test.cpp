// The archive files: one per category, appended to and never rewritten,
// every record in category 0; a file that does not read left alone with
// its records written beside it; a save that fails; the expense flavour's
// extension; reserved device names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conduits/framework/log_texts.h"
#include "conduits/framework/run_test_support.h"
#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits {
namespace {

using runtest::Hex;
using runtest::PassEngine;
using runtest::Properties;
using runtest::RecordData;
using runtest::Rows;

// "id status archive-bit name category" of each row of a file.
std::string FileRows(const std::string& path) {
    // Each row comes out as its id in IdText form, its name and its category id, rows joined by
    // "|". A file the table cannot open gives "unreadable", so a test can tell a damaged file from
    // an empty table, which gives "".
    rectables::CAddressTable t;
    if (t.OpenFrom(path, 0) != 0) return "unreadable";
    std::string out;
    rectables::CAddressRecord r(t);
    rectables::CBaseIterator it(t);
    // FindFirst and FindNext answer 0 while a row was found, and the first nonzero status ends the
    // walk.
    for (int st = it.FindFirst(r, 0); st == 0; st = it.FindNext(r, 0))
        out += (out.empty() ? "" : "|") + runtest::IdText(r.GetRecordId()) + " " + r.GetName() + " " +
               std::to_string(r.GetCategoryId());
    return out;
}

// Each test builds a fresh engine through Open and fills the archive table through Archive.
// nextId_ is a member, so ids keep counting from 0x301 across the Open calls of one test and every
// archived record gets a distinct id.
class Archives : public runtest::RunTest {
protected:
    // An engine with its tables open over an empty handheld and a desktop
    // file whose categories are 0 "Unfiled", 1 "Business", 2 "Personal".
    std::unique_ptr<PassEngine> Open(EngineFlavour flavour = EngineFlavour::Address) {
        (void)syncmgr::EndSession();
        // The handheld holds only the empty AddressDB database, so the records the tests archive
        // are the ones Archive adds.
        LoadHandheld("database \"AddressDB\" creator=addr type=DATA\n");
        rectables::CAddressTable desk;
        // Index i gets id i and the name shown; false leaves each category not name-dirty.
        for (auto [index, name] : {std::pair<int, const char*>{0, "Unfiled"}, {1, "Business"}, {2, "Personal"}})
            EXPECT_EQ(desk.GetCategoryManager()->Add(index, index, name, false), 0);
        // The desktop file is saved again on each Open, so every run's archive walk sees these
        // three categories.
        EXPECT_EQ(desk.SaveTo(Folder() + "Addresses.dat"), 0);
        // p_ is a member rather than a local, so the properties outlive Open for as long as the
        // engine may use them.
        p_ = std::make_unique<Properties>(kSyncFast, Folder(), "Addresses.dat", std::vector<std::string>{"AddressDB"});
        auto e = std::make_unique<PassEngine>(p_->p, flavour);
        // Both tables must be open before Archive, which appends to e.Archive().
        OpenBothSides(*e);
        return e;
    }
    // Archived records "name" in `category`, with ids from 0x301.
    void Archive(PassEngine& e, std::initializer_list<std::pair<const char*, int>> records) {
        // A reference, so the fixture's counter advances and a later call continues where this one
        // stopped.
        std::uint32_t& next = nextId_;
        for (auto [name, category] : records) {
            // Each record is bound to the engine's archive table, cast to the address table so an
            // address record can be made on it.
            rectables::CAddressRecord r(static_cast<rectables::CAddressTable&>(*e.Archive()));
            ASSERT_EQ(e.Archive()->AppendBlankRecord(r), 0);
            r.SetName(name);
            r.SetCategoryId(category);
            // The tests expect ids 0x301, 0x302 and so on, in the order records are passed, across
            // all calls of one test.
            r.SetRecordId(next++);
            // A nonzero status fails the ASSERT and returns only from this void helper, which is
            // why callers wrap Archive in ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(r.SetStatus(0), 0);
        }
    }
    std::unique_ptr<Properties> p_;
    std::uint32_t nextId_ = 0x301;
};

TEST_F(Archives, OneFilePerCategoryEachAppendedTo) {
    // An earlier archive of "Business".
    rectables::CAddressTable earlier;
    rectables::CAddressRecord old(earlier);
    ASSERT_EQ(earlier.AppendBlankRecord(old), 0);
    old.SetName("Old");
    old.SetRecordId(0x1FF);
    ASSERT_EQ(earlier.SaveTo(Folder() + "Business.ABA"), 0);

    auto e = Open();
    // Ids go 0x301 B1, 0x302 P1, 0x303 U1, 0x304 B2, 0x305 X, 0x306 Y; X is in category 9 and Y in
    // 40.
    ASSERT_NO_FATAL_FAILURE(Archive(*e, {{"B1", 1}, {"P1", 2}, {"U1", 0}, {"B2", 1}, {"X", 9}, {"Y", 40}}));
    EXPECT_EQ(e->WriteArchiveFiles(), 0);
    // The old row stays first, and B1 and B2 follow in id order, each stored with category 0.
    EXPECT_EQ(FileRows(Folder() + "Business.ABA"), "1ff Old 0|301 B1 0|304 B2 0");
    EXPECT_EQ(FileRows(Folder() + "Personal.ABA"), "302 P1 0");
    // Category 9 is not in the desktop's list; 40 counts as 0. The walk is
    // by category, so the file is opened three times and appended to each.
    EXPECT_EQ(FileRows(Folder() + "Unfiled.ABA"), "303 U1 0|305 X 0|306 Y 0");
    // A second run appends again.
    e = Open();
    // B3 takes id 0x307 because the counter carried on from the first run.
    ASSERT_NO_FATAL_FAILURE(Archive(*e, {{"B3", 1}}));
    EXPECT_EQ(e->WriteArchiveFiles(), 0);
    EXPECT_EQ(FileRows(Folder() + "Business.ABA"), "1ff Old 0|301 B1 0|304 B2 0|307 B3 0");
    // Nothing to archive: no file is touched.
    e = Open();
    // The log is cleared after Open so only the table calls made by WriteArchiveFiles are counted;
    // an empty log shows it made none.
    rectables::ClearCallLogForTesting();
    EXPECT_EQ(e->WriteArchiveFiles(), 0);
    EXPECT_TRUE(rectables::CallLogForTesting().empty());
}

// The expense flavour writes the archive under the extension .EXA instead of .ABA.
TEST_F(Archives, ExpenseArchivesEndInEXA) {
    auto e = Open(EngineFlavour::Expense);
    ASSERT_NO_FATAL_FAILURE(Archive(*e, {{"T1", 2}}));
    EXPECT_EQ(e->WriteArchiveFiles(), 0);
    EXPECT_EQ(FileRows(Folder() + "Personal.EXA"), "301 T1 0");
    // No .ABA file appears, so the flavour changes the name rather than writing both.
    EXPECT_FALSE(files::Exists(Folder() + "Personal.ABA"));
}

TEST_F(Archives, AFileThatDoesNotReadStaysAsItIs) {
    // Two files in the way are not tables: the plain name and the "(2)" name.
    const std::string damaged = "not a table file";
    ASSERT_TRUE(files::WriteWholeFile(Folder() + "Business.ABA", damaged));
    ASSERT_TRUE(files::WriteWholeFile(Folder() + "Business (2).ABA", damaged));
    auto e = Open();
    ASSERT_NO_FATAL_FAILURE(Archive(*e, {{"B1", 1}, {"P1", 2}, {"B2", 1}}));
    // The run answers nonzero because Business.ABA could not be read, yet it still writes every
    // category.
    EXPECT_NE(e->WriteArchiveFiles(), 0);
    std::string now;
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Business.ABA", &now));
    EXPECT_EQ(now, damaged);
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Business (2).ABA", &now));
    EXPECT_EQ(now, damaged);
    // Business (2).ABA is taken too, so the Business records land in the next number, 3.
    EXPECT_EQ(FileRows(Folder() + "Business (3).ABA"), "301 B1 0|303 B2 0") << "the next free number";
    EXPECT_EQ(FileRows(Folder() + "Personal.ABA"), "302 P1 0") << "archiving goes on";
}

TEST_F(Archives, ASaveThatFailsLeavesEarlierFilesWritten) {
    // "Business" holds an earlier archive and is read-only.
    rectables::CAddressTable earlier;
    rectables::CAddressRecord old(earlier);
    ASSERT_EQ(earlier.AppendBlankRecord(old), 0);
    old.SetName("Old");
    ASSERT_EQ(earlier.SaveTo(Folder() + "Business.ABA"), 0);
    // Read-only makes saving the Business archive fail while the file itself still reads.
    ASSERT_TRUE(files::SetAttributes(Folder() + "Business.ABA", files::kAttrReadOnly));
    std::string before;
    // The bytes before the run, kept to show the failed save changed nothing.
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Business.ABA", &before));
    auto e = Open();
    // Unfiled is written, Business fails and Personal never appears, so the walk goes category 0,
    // then 1, then 2 and stops at the failure.
    ASSERT_NO_FATAL_FAILURE(Archive(*e, {{"B1", 1}, {"P1", 2}, {"U1", 0}}));
    EXPECT_NE(e->WriteArchiveFiles(), 0);
    EXPECT_EQ(FileRows(Folder() + "Unfiled.ABA"), "303 U1 0") << "written before the failure";
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Business.ABA", &after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(files::Exists(Folder() + "Personal.ABA")) << "the failure ends the archiving";
}

TEST_F(Archives, TheRunLogsAFailureAndSavesTheDesktopFileAllTheSame) {
    // A Business.ABA that is not a table, so the one archived record has to go to a numbered file.
    ASSERT_TRUE(files::WriteWholeFile(Folder() + "Business.ABA", "not a table file"));
    (void)syncmgr::EndSession();
    // The handheld has three categories and two records in category 1: 0x101 archived and dirty,
    // 0x102 plain.
    LoadHandheld("database \"AddressDB\" creator=addr type=DATA\nappinfo " +
                 Hex(runtest::CategoryBlock({{0, "Unfiled", 0}, {1, "Business", 1}, {2, "Personal", 2}})) +
                 "\nrecord id=0x000101 category=1 flags=archived,dirty data=" + Hex(RecordData({"Gone"})) +
                 "\nrecord id=0x000102 category=1 data=" + Hex(RecordData({"Kept"})) + "\n");
    // The desktop already holds Kept as 0x102 in category 1, matching the handheld's plain record.
    rectables::CAddressTable desk;
    for (auto [index, name] : {std::pair<int, const char*>{0, "Unfiled"}, {1, "Business"}, {2, "Personal"}})
        ASSERT_EQ(desk.GetCategoryManager()->Add(index, index, name, false), 0);
    rectables::CAddressRecord kept(desk);
    ASSERT_EQ(desk.AppendBlankRecord(kept), 0);
    kept.SetName("Kept");
    kept.SetCategoryId(1);
    kept.SetRecordId(0x102);
    ASSERT_EQ(kept.SetStatus(0), 0);
    ASSERT_EQ(desk.SaveTo(Folder() + "Addresses.dat"), 0);
    // The log is cleared so the indices read below count from this run only.
    ClearLog();
    Properties p(kSyncFast, Folder(), "Addresses.dat", {"AddressDB"});
    PassEngine e(p.p, EngineFlavour::Address);
    // Engage answers 0 although archiving failed: the failure is logged, not returned.
    EXPECT_EQ(e.Engage(), 0);
    std::vector<synclog::LogLine> log;
    ASSERT_TRUE(synclog::ReadLog(&log));
    // At least four entries, since entries 2 and 3 are read.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[2].activity, 16);
    EXPECT_EQ(log[2].text, SyncLogStrings().at(logtext::kNotArchived));
    EXPECT_EQ(log[3].text, SyncLogStrings().at(logtext::kDiskFull));
    // The desktop file is still saved: Kept stays in category 1 and Gone is no longer in it.
    EXPECT_EQ(FileRows(Folder() + "Addresses.dat"), "102 Kept 1");
    // As with the damaged file earlier, the record is written beside the unreadable file, with
    // category 0, even though the run logs that it was not archived.
    EXPECT_EQ(FileRows(Folder() + "Business (2).ABA"), "101 Gone 0");
}

// Matching ignores case (CON, Prn, lpt1). A longer name, one with an extension, one with a leading
// space, lpt4, com5 and the empty string stay as they are.
TEST(ReservedFileNames, DeviceNamesGetAnUnderscore) {
    struct Case {
        const char* name;
        const char* fixed;
    } cases[] = {
        {"aux", "aux_"},
        {"CON", "CON_"},
        {"Prn", "Prn_"},
        {"lpt1", "lpt1_"},
        {"LPT3", "LPT3_"},
        {"clock$", "clock$_"},
        {"COM4", "COM4_"},
        {"nul", "nul_"},
        {"lpt4", "lpt4"},
        {"com5", "com5"},
        {"auxiliary", "auxiliary"},
        {"con.txt", "con.txt"},
        {" nul", " nul"},
        {"", ""},
    };
    // A value-initialised properties struct is enough here, as the engine is used only for
    // FixReservedFileName.
    syncmgr::SyncProperties p{};
    CProbeEngine e(1, &p, 0, EngineFlavour::Address);
    for (const Case& c : cases) {
        std::string name = c.name;
        // The call answers 0 whether or not the name changed.
        EXPECT_EQ(e.FixReservedFileName(name), 0);
        EXPECT_EQ(name, c.fixed) << c.name;
    }
}

}  // namespace
}  // namespace orvo::conduits
