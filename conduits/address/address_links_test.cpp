// The address engine's file links: the scans of a linked category, the
// imports of due links, the list kept in step with the handheld's
// categories and the outside caller's update of the desktop file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "conduits/address/address_engine.h"
#include "conduits/framework/run_test_support.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/transito/transito.h"

namespace orvo::conduits::address {
namespace {

using feedwire::CSubInfo;
using rectables::CAddressRecord;
using rectables::CAddressTable;
using runtest::Properties;

// Exposes the engine's protected local table so the tests can inspect the rows it scanned or
// imported. Local() and Table() dereference localTable_, so they are only usable after
// OpenLocalTables has succeeded; Table() also assumes the table is an address table.
class LinkEngine : public CAddressSyncEngine {
public:
    explicit LinkEngine(const syncmgr::SyncProperties& p) : CAddressSyncEngine(1, &p, 0) {}
    rectables::CBaseTable* Local() { return localTable_.get(); }
    CAddressTable& Table() { return static_cast<CAddressTable&>(*localTable_); }
};

// Counts the events of an activity in the log.
int Events(const std::vector<synclog::LogLine>& lines, int activity) {
    // Counts the lines carrying one activity code. For example, in scan mode 4 of the first test,
    // five lines carry activity 23.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [activity](const synclog::LogLine& l) { return l.activity == activity; }));
}

// Each test starts from the run fixture's setup, then clears the transito call log so calls made
// by an earlier test do not show up in this one.
class Links : public runtest::RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        transito::ClearCallLogForTesting();
    }

    // A desktop file with "Unfiled", "Club" (index 1, id 21) and "Work"
    // (index 2, id 22), holding `rows` (name, status, archived, id,
    // category).
    struct Row {
        std::string name;
        int status;
        bool archived;
        std::uint32_t id;
        int category;
    };
    // Records refer to their category by index (1 for Club, 2 for Work), while links name the
    // category id (21, 22). Each ASSERT here leaves only this helper on failure, not the whole
    // test, which is how gtest treats ASSERT in a void function. The status is set before the
    // archive bit, so archived rows keep their given status.
    void WriteDesktop(const std::vector<Row>& rows, const std::string& club = "Club") {
        CAddressTable t;
        ASSERT_EQ(t.GetCategoryManager()->Add(0, 0, "Unfiled", false), 0);
        ASSERT_EQ(t.GetCategoryManager()->Add(1, 21, club, false), 0);
        ASSERT_EQ(t.GetCategoryManager()->Add(2, 22, "Work", false), 0);
        for (const Row& row : rows) {
            CAddressRecord r(t);
            ASSERT_EQ(t.AppendBlankRecord(r), 0);
            r.SetName(row.name);
            r.SetCategoryId(row.category);
            r.SetRecordId(row.id);
            ASSERT_EQ(r.SetStatus(row.status), 0);
            r.SetArchiveBit(row.archived ? 1 : 0);
        }
        // The desktop file written here is the one the engine opens through props_, so every
        // engine built afterwards sees exactly these rows.
        ASSERT_EQ(t.SaveTo(DesktopFile()), 0);
    }
    // A list with one link per entry, written to the conduit folder.
    void WriteLinks(const std::vector<CSubInfo>& links) {
        (void)feedwire::SubLoadInfo(ListPath().c_str());
        for (CSubInfo link : links) ASSERT_EQ(feedwire::SubAddSubscription(link), feedwire::kOk);
        ASSERT_EQ(feedwire::SubSaveInfo(ListPath().c_str()), feedwire::kOk);
    }
    // Builds a due link (updateMark 1) whose formerName equals its name. The rename test sets
    // formerName apart and sets renamed itself.
    static CSubInfo Link(const std::string& category, int id, const std::string& file, const std::string& log) {
        CSubInfo link;
        link.categoryName = category;
        link.categoryId = id;
        link.file = file;
        link.logFile = log;
        link.formerName = category;
        link.updateMark = 1;
        return link;
    }
    // Reads the list back from disk, so the result shows what the engine saved, not what this test
    // added. Iteration stops at the first nonzero status.
    std::vector<CSubInfo> ReadLinks() {
        EXPECT_EQ(feedwire::SubLoadInfo(ListPath().c_str()), feedwire::kOk);
        std::vector<CSubInfo> out;
        CSubInfo link;
        for (int st = feedwire::SubGetFirstSubscription(link, 1); st == 0;
             st = feedwire::SubGetNextSubscription(link, 1))
            out.push_back(link);
        return out;
    }
    // The ids of a log file in the conduit folder.
    std::vector<std::uint32_t> LogIds(const std::string& name) {
        std::string data;
        EXPECT_TRUE(files::ReadWholeFile(Folder() + name, &data)) << name;
        std::vector<std::uint32_t> ids;
        EXPECT_TRUE(feedwire::ParseSubscriptionLog(data, &ids));
        return ids;
    }
    void WriteLog(const std::string& name, const std::vector<std::uint32_t>& ids) {
        testing::WriteAll(Folder() + name, feedwire::FormatSubscriptionLog(ids));
    }
    std::string ListPath() const { return Folder() + "Subsc.dat"; }
    // "name:status" of the rows of a category, in table order.
    static std::string CategoryRows(rectables::CBaseTable* table, int category) {
        std::string out;
        CAddressRecord r(static_cast<CAddressTable&>(*table));
        rectables::CBaseIterator it(*table);
        for (int st = it.FindFirst(r, 0); st == 0; st = it.FindNext(r, 0))
            if (r.GetCategoryId() == category)
                out += (out.empty() ? "" : " ") + r.GetName() + ":" + std::to_string(r.GetStatus());
        return out;
    }
    std::unique_ptr<Properties> props_ =
        std::make_unique<Properties>(0, Folder(), "Addresses.dat", std::vector<std::string>{"AddressDB"});
};

// Each case rewrites the desktop file and the log and builds a fresh engine, so one mode's
// deletions or marks never carry into the next.
TEST_F(Links, ScanModesDecideEachRecordsFateMarksAndLogLines) {
    // Unchanged, added, modified, deleted and archived records, each out of
    // the log (…0, ids 0x30x) and in it (…1, ids 0x31x); one of Work beside.
    const std::vector<Row> rows = {
        {"U0", 0, false, 0x301, 1}, {"A0", 1, false, 0x302, 1}, {"M0", 2, false, 0x303, 1}, {"D0", 4, false, 0x304, 1},
        {"R0", 0, true, 0x305, 1},  {"U1", 0, false, 0x311, 1}, {"A1", 1, false, 0x312, 1}, {"M1", 2, false, 0x313, 1},
        {"D1", 4, false, 0x314, 1}, {"R1", 0, true, 0x315, 1},  {"W", 0, false, 0x320, 2},
    };
    // club holds the expected statuses of the ten Club rows. marks is the log after the scan.
    // modifiedLines is the expected number of activity-23 lines.
    struct Case {
        int mode;
        std::string club;                  // statuses after, in row order
        std::vector<std::uint32_t> marks;  // the log after
        int modifiedLines;
    };
    // The five "…1" rows (0x311–0x315) are the logged ones. The "…0" rows are not in the log.
    const std::vector<std::uint32_t> logged = {0x311, 0x312, 0x313, 0x314, 0x315};
    // Tracing mode 2: U0 and R0, outside the log, become 4, while U1 and R1, logged, stay 0. M0
    // keeps 2 and its id 0x303 joins the log. Mode 1 turns every Club row to 4. Modes 3 and 4
    // differ from mode 2 on U0, A0 and R0, and only mode 4 writes the five modified lines.
    const std::vector<Case> cases = {
        {1, "U0:4 A0:4 M0:4 D0:4 R0:4 U1:4 A1:4 M1:4 D1:4 R1:4", logged, 0},
        {2, "U0:4 A0:1 M0:2 D0:4 R0:4 U1:0 A1:1 M1:2 D1:4 R1:0", {0x311, 0x312, 0x313, 0x314, 0x315, 0x303}, 0},
        {3, "U0:0 A0:3 M0:2 D0:4 R0:0 U1:0 A1:1 M1:2 D1:4 R1:0", {0x311, 0x312, 0x313, 0x314, 0x315, 0x303}, 0},
        {4, "U0:4 A0:3 M0:2 D0:4 R0:0 U1:0 A1:1 M1:2 D1:4 R1:0", {0x311, 0x312, 0x313, 0x314, 0x315, 0x303}, 5},
    };
    for (const Case& c : cases) {
        WriteDesktop(rows);
        LinkEngine e(props_->p);
        ASSERT_EQ(e.OpenLocalTables(), 0);
        ClearLog();
        // The log must be on disk before SubLogLoadRecordList reads it into the list the scan
        // consults. The save after the scan is what puts the new marks into the file that LogIds
        // reads.
        WriteLog("Club.LOG", logged);
        const CSubInfo link = Link("Club", 21, "", "Club.LOG");
        ASSERT_EQ(feedwire::SubLogLoadRecordList(link, Folder().c_str()), 0);
        EXPECT_EQ(e.ScanSubscriptionCategories("Club", *e.Local(), c.mode), 0);
        EXPECT_EQ(CategoryRows(e.Local(), 1), c.club) << "mode " << c.mode;
        // The Work row is checked in every mode, so a scan that reaches outside the named category
        // shows up here.
        EXPECT_EQ(CategoryRows(e.Local(), 2), "W:0") << "mode " << c.mode;
        ASSERT_EQ(feedwire::SubLogSaveRecordList(link, Folder().c_str()), 0);
        EXPECT_EQ(LogIds("Club.LOG"), c.marks) << "mode " << c.mode;
        const auto lines = Log();
        // In mode 4 the expected modified lines include one naming M0 followed by its empty
        // fields, which the search below looks for.
        EXPECT_EQ(Events(lines, 23), c.modifiedLines) << "mode " << c.mode;
        if (c.modifiedLines > 0) {
            EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                                   [](const synclog::LogLine& l) {
                                       return l.activity == 23 && l.text.find("M0, , ") != std::string::npos;
                                   }),
                      lines.end());
        }
    }
    // A category the table lacks is 1; a table of another kind 4101.
    LinkEngine e(props_->p);
    ASSERT_EQ(e.OpenLocalTables(), 0);
    // A category name the table lacks, or a null name, answers 1. A table that is not an address
    // table answers kErrLocalTable.
    EXPECT_EQ(e.ScanSubscriptionCategories("Golf", *e.Local(), 4), 1);
    EXPECT_EQ(e.ScanSubscriptionCategories(nullptr, *e.Local(), 4), 1);
    rectables::CExpenseTable expense;
    EXPECT_EQ(e.ScanSubscriptionCategories("Club", expense, 4), kErrLocalTable);
}

// Only Club's file exists. gone.csv is never written, so Work's link fails to open and its
// category stays untouched.
TEST_F(Links, ADueLinkReplacesTheUnchangedRecordsAndKeepsTheChangedOnes) {
    WriteDesktop({{"Old", 0, false, 0x301, 1}, {"Kept", 2, false, 0x302, 1}, {"Work", 0, false, 0x303, 2}});
    // The first row fills name, first name, title and company, skips one field and puts 555-1 in
    // the next. The trailing blank line yields no record, so only Lee and Moss are imported.
    testing::WriteAll(Folder() + "club.csv", std::string("Lee,Ann,Dr,Acme,,555-1\r\nMoss,Bob\r\n\r\n"));
    WriteLinks(
        {Link("Club", 21, Folder() + "club.csv", "Club.LOG"), Link("Work", 22, Folder() + "gone.csv", "Work.LOG")});
    LinkEngine e(props_->p);
    e.SetSubscriptionMode(0);
    ASSERT_EQ(e.OpenLocalTables(), 0);
    ClearLog();
    ASSERT_EQ(e.ProcessSubscriptions(), 0);
    // The unchanged record goes, the changed one stays (and is noted), the
    // rows come in as added records of Club; Work's file does not open.
    EXPECT_EQ(CategoryRows(e.Local(), 1), "Old:4 Kept:2 Lee:1 Moss:1");
    EXPECT_EQ(CategoryRows(e.Local(), 2), "Work:0");
    EXPECT_EQ(LogIds("Club.LOG"), (std::vector<std::uint32_t>{0x302}));
    CAddressRecord r(e.Table());
    rectables::CBaseIterator it(*e.Local());
    // Position 2 in table order is expected to hold Lee's record, and the checks below verify how
    // its CSV fields landed.
    ASSERT_EQ(it.GetAt(r, 2), 0);
    EXPECT_EQ(r.GetFirst(), "Ann");
    EXPECT_EQ(r.GetTitle(), "Dr");
    EXPECT_EQ(r.GetCompany(), "Acme");
    EXPECT_EQ(r.GetPhone(2), "555-1");
    EXPECT_EQ(r.GetShownPhone(), 2);
    // An imported record carries id 0, as a record that has never been on the handheld.
    EXPECT_EQ(r.GetRecordId(), 0u);
    // Both links are still due: the rows are not saved yet.
    std::vector<CSubInfo> links = ReadLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].updateMark, 1);
    EXPECT_EQ(links[1].updateMark, 1);
    // Once the desktop file is saved, Club's import is logged and it is no
    // longer due; Work still is. One 3382 event (the kept record) came first.
    e.FinishSubscriptionImports(true);
    const std::vector<synclog::LogLine> lines = Log();
    EXPECT_EQ(Events(lines, 23), 1);
    std::vector<std::string> texts;
    // The filter drops activity-19 lines and the detail lines that follow an activity-23 note, up
    // to the next 24 line. What remains is the header and the two link outcomes, with Work's
    // failure listed before Club's success.
    bool afterModified = false;
    for (const auto& l : lines) {
        if (l.activity == 23) afterModified = true;
        if (l.activity == 24) afterModified = false;
        if (l.activity != 19 && l.activity != 23 && !afterModified)
            texts.push_back(std::to_string(l.activity) + " " + l.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"-1 -- Rolodyne", "24    - Failed to update the file link category",
                                               "-1      Work  with data from  " + Folder() + "gone.csv",
                                               "-1    The file may be inaccessible or invalid.",
                                               "24    - Successfully updated the file link category",
                                               "-1      Club  with data from  " + Folder() + "club.csv"}));
    links = ReadLinks();
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].updateMark, 0);
    EXPECT_GT(links[0].lastUpdate, 0);
    EXPECT_EQ(links[1].updateMark, 1);
}

// A link is imported only when its rows are saved: a run whose desktop file
// is not saved logs the link as not updated and leaves it due.
TEST_F(Links, AnImportWhoseDesktopFileIsNotSavedStaysDue) {
    WriteDesktop({{"Old", 0, false, 0x301, 1}});
    testing::WriteAll(Folder() + "club.csv", std::string("Lee,Ann\r\n"));
    WriteLinks({Link("Club", 21, Folder() + "club.csv", "Club.LOG")});
    LinkEngine e(props_->p);
    e.SetSubscriptionMode(0);
    ASSERT_EQ(e.OpenLocalTables(), 0);
    ClearLog();
    ASSERT_EQ(e.ProcessSubscriptions(), 0);
    // Passing false reports an unsaved desktop file. The expected log ends with the "will be
    // imported again" reason, and the link keeps updateMark 1.
    e.FinishSubscriptionImports(false);
    std::vector<std::string> texts;
    for (const auto& l : Log()) texts.push_back(std::to_string(l.activity) + " " + l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"-1 -- Rolodyne", "24    - Failed to update the file link category",
                                               "-1      Club  with data from  " + Folder() + "club.csv",
                                               "-1    The Desktop file was not saved. The file will be imported "
                                               "again at the next Zumlink operation."}));
    EXPECT_EQ(ReadLinks().at(0).updateMark, 1);
}

// Three separate reasons to import nothing, each failing on its own: Golf's category id 30 is not
// on the desktop, club.txt has an extension the engine does not import, and big.csv is one byte
// past kMaxImportBytes.
TEST_F(Links, ALinkWithoutItsCategoryOrWithAnUnknownFileImportsNothing) {
    WriteDesktop({{"Old", 0, false, 0x301, 1}, {"W", 0, false, 0x302, 2}});
    testing::WriteAll(Folder() + "golf.csv", std::string("Lee\r\n"));
    testing::WriteAll(Folder() + "club.txt", std::string("Lee\r\n"));
    // A file past 16 MiB is not imported either (its records stay).
    testing::WriteAll(Folder() + "big.csv", std::string(CAddressSyncEngine::kMaxImportBytes + 1, 'x'));
    WriteLinks({Link("Golf", 30, Folder() + "golf.csv", "Golf.LOG"),
                Link("Club", 21, Folder() + "club.txt", "Club.LOG"),
                Link("Work", 22, Folder() + "big.csv", "Work.LOG")});
    LinkEngine e(props_->p);
    e.SetSubscriptionMode(0);
    ASSERT_EQ(e.OpenLocalTables(), 0);
    ClearLog();
    ASSERT_EQ(e.ProcessSubscriptions(), 0);
    EXPECT_EQ(e.Local()->GetRecordCount(), 2);
    EXPECT_EQ(CategoryRows(e.Local(), 1), "Old:0");  // an unknown extension scans in mode 3
    EXPECT_EQ(CategoryRows(e.Local(), 2), "W:0");
    const auto lines = Log();
    // Each of the three links logs one failure (activity 24) and one "inaccessible" line.
    EXPECT_EQ(Events(lines, 24), 3);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const synclog::LogLine& l) { return l.text.find("inaccessible") != std::string::npos; }),
              3);
    // Subscriptions off: nothing is read.
    feedwire::ClearCallLogForTesting();
    LinkEngine off(props_->p);
    // With mode -1, the test expects ProcessSubscriptions to make no feedwire call at all. The
    // call log was cleared just before, so any call would show up here.
    off.SetSubscriptionMode(-1);
    ASSERT_EQ(off.OpenLocalTables(), 0);
    ASSERT_EQ(off.ProcessSubscriptions(), 0);
    EXPECT_TRUE(feedwire::CallLogForTesting().empty());
}

// A due link's file is read before anything is removed: one that does not
// read as its kind, holds no record or would not fit the handheld leaves
// its category as it is, with the reason in the log.
TEST_F(Links, ADueLinkWhoseFileWillNotImportKeepsItsCategory) {
    std::string many;
    // 65535 one-field rows, "r0\n" through "r65534\n".
    for (int i = 0; i < 65535; ++i) many += "r" + std::to_string(i) + "\n";
    const struct Case {
        std::string name, bytes, reason;
    } cases[] = {
        {"club.aba", "not an address archive\n", "   The file may be inaccessible or invalid."},
        {"club.csv", "", "   The file holds no records. The category was left as it is."},
        {"club.csv", "\r\n\n\r\n", "   The file holds no records. The category was left as it is."},
        // With the Work record beside, one row too many.
        {"club.csv", many,
         "   The file holds 65535 records: with the other records that is more than the 65535 a handheld "
         "database can hold. The category was left as it is."},
    };
    for (const Case& c : cases) {
        // Only the first 20 bytes go into the trace, because the large case holds hundreds of
        // kilobytes.
        SCOPED_TRACE(c.name + " " + c.bytes.substr(0, 20));
        WriteDesktop({{"Old", 0, false, 0x301, 1}, {"W", 0, false, 0x302, 2}});
        testing::WriteAll(Folder() + c.name, c.bytes);
        (void)files::DeleteFile(ListPath());
        WriteLinks({Link("Club", 21, Folder() + c.name, "Club.LOG")});
        LinkEngine e(props_->p);
        e.SetSubscriptionMode(0);
        ASSERT_EQ(e.OpenLocalTables(), 0);
        ClearLog();
        ASSERT_EQ(e.ProcessSubscriptions(), 0);
        e.FinishSubscriptionImports(true);
        EXPECT_EQ(CategoryRows(e.Local(), 1), "Old:0");
        EXPECT_EQ(e.Local()->GetRecordCount(), 2);
        const auto lines = Log();
        ASSERT_GE(lines.size(), 3u);
        // The failure header is followed by the "with data from" line and then the reason. That
        // puts the header third from the end.
        EXPECT_EQ(lines[lines.size() - 3].text, "   - Failed to update the file link category");
        EXPECT_EQ(lines.back().text, c.reason);
        EXPECT_EQ(ReadLinks().at(0).updateMark, 1);
    }
    // One row fewer fits.
    WriteDesktop({{"Old", 0, false, 0x301, 1}, {"W", 0, false, 0x302, 2}});
    // Dropping the first row leaves 65534 rows. With the Work record that makes 65535, which fits.
    // GetRecordCount also still counts Old, hence 2 + 65534.
    testing::WriteAll(Folder() + "club.csv", many.substr(many.find('\n') + 1));
    LinkEngine e(props_->p);
    e.SetSubscriptionMode(0);
    ASSERT_EQ(e.OpenLocalTables(), 0);
    ASSERT_EQ(e.ProcessSubscriptions(), 0);
    EXPECT_EQ(e.Local()->GetRecordCount(), 2 + 65534);
}

// No desktop file is involved here. UpdateSubscriptionList matches each link against the
// handheld's categories alone.
TEST_F(Links, TheListFollowsRenamedAndDeletedHandheldCategories) {
    // Club keeps its id under a new name, Work keeps its name under a new id, Gone's id 23 is
    // absent, and "con" matches id 24.
    WriteLinks({Link("Club", 21, "C:\\club.csv", "Club.LOG"), Link("Gone", 23, "C:\\gone.csv", "Gone.LOG"),
                Link("Work", 22, "C:\\work.csv", "Work.LOG"), Link("con", 24, "C:\\con.csv", "con.LOG")});
    WriteLog("Club.LOG", {0x301});
    WriteLog("con.LOG", {0x302});
    rectables::CCategoryMgr handheld;
    ASSERT_EQ(handheld.Add(1, 21, "Golf", false), 0);  // Club renamed on the handheld
    ASSERT_EQ(handheld.Add(2, 32, "Work", false), 0);  // Work's id changed
    ASSERT_EQ(handheld.Add(3, 24, "CON", false), 0);   // a device name
    LinkEngine e(props_->p);
    ClearLog();
    ASSERT_EQ(e.UpdateSubscriptionList(handheld), 0);
    const std::vector<CSubInfo> links = ReadLinks();
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].categoryName, "Golf");
    EXPECT_EQ(links[0].formerName, "Golf");
    EXPECT_EQ(links[0].logFile, "Golf.LOG");
    // Club's log moves with the rename: its ids reappear in Golf.LOG and Club.LOG is gone.
    EXPECT_EQ(LogIds("Golf.LOG"), (std::vector<std::uint32_t>{0x301}));
    EXPECT_FALSE(files::Exists(Folder() + "Club.LOG"));
    EXPECT_EQ(links[1].categoryName, "Work");
    EXPECT_EQ(links[1].categoryId, 32);
    EXPECT_EQ(links[2].categoryName, "CON");
    // The log for a category named CON gets a trailing underscore, and its contents carry over
    // from con.LOG.
    EXPECT_EQ(links[2].logFile, "CON_.LOG");
    EXPECT_EQ(LogIds("CON_.LOG"), (std::vector<std::uint32_t>{0x302}));
    const auto lines = Log();
    // Only the link whose category vanished (Gone) is dropped, with a single activity-25 line,
    // leaving three links.
    ASSERT_EQ(Events(lines, 25), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        synclog::LogLine{25,
                                         "   - The file link for category 'Gone' to the file 'C:\\gone.csv' was "
                                         "terminated."}),
              lines.end());
}

// Club asks for removal request 1 and Work for request 2. Golf and con are new links: id 0 and an
// empty log file. Golf also has an empty formerName.
TEST_F(Links, UpdateTablesAppliesRemovalRequestsRenamesAndNewCategories) {
    WriteDesktop(
        {{"U", 0, false, 0x301, 1}, {"M", 2, false, 0x302, 1}, {"L", 0, false, 0x303, 1}, {"W", 0, false, 0x304, 2}});
    CSubInfo club = Link("Club", 21, "C:\\club.csv", "Club.LOG");
    club.removalRequest = 1;
    CSubInfo work = Link("Work", 22, "C:\\work.csv", "Work.LOG");
    work.removalRequest = 2;
    CSubInfo golf = Link("Golf", 0, "C:\\golf.csv", "");
    golf.formerName = "";
    WriteLinks({club, work, golf, Link("con", 0, "C:\\con.csv", "")});
    WriteLog("Club.LOG", {0x303});
    LinkEngine e(props_->p);
    // UpdateTables saves the desktop file itself, so the results are read back from disk through
    // OpenFrom.
    ASSERT_EQ(e.UpdateTables(), 0);

    CAddressTable saved;
    ASSERT_EQ(saved.OpenFrom(DesktopFile(), 0), 0);
    // Request 1: unchanged records out of the log go, the modified one is
    // noted and the logged one stays; the category stays (its log holds
    // records). Request 2: all go, with the category.
    EXPECT_EQ(CategoryRows(&saved, 1), "U:4 M:2 L:0");
    EXPECT_EQ(LogIds("Club.LOG"), (std::vector<std::uint32_t>{0x303, 0x302}));
    EXPECT_EQ(CategoryRows(&saved, 2), "W:4");
    rectables::CCategoryMgr& categories = *saved.GetCategoryManager();
    ASSERT_NE(categories.FindName("Club"), nullptr);
    EXPECT_EQ(categories.FindName("Work"), nullptr);
    // New links get their categories, new on the desktop.
    const rectables::CCategory* made = categories.FindName("Golf");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsNameDirty());
    const std::vector<CSubInfo> links = ReadLinks();
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[2].logFile, "Golf.LOG");
    // The new link takes the id of the category created for it, and its log name follows the
    // category name.
    EXPECT_EQ(links[2].categoryId, made->GetId());
    EXPECT_EQ(links[2].formerName, "Golf");
    // Like CON on the handheld, a link named con gets "con_.LOG".
    EXPECT_EQ(links[3].logFile, "con_.LOG");

    // Request 1 with an empty log deletes the category too.
    WriteDesktop({{"U", 0, false, 0x301, 1}});
    ASSERT_EQ(files::DeleteFile(ListPath()), true);
    ASSERT_TRUE(files::DeleteFile(Folder() + "Club.LOG"));
    WriteLinks({club});
    LinkEngine again(props_->p);
    ASSERT_EQ(again.UpdateTables(), 0);
    CAddressTable emptied;
    ASSERT_EQ(emptied.OpenFrom(DesktopFile(), 0), 0);
    EXPECT_EQ(emptied.GetCategoryManager()->FindName("Club"), nullptr);
    EXPECT_EQ(CategoryRows(&emptied, 1), "U:4");
}

// renamed set to 1, with formerName Club and name Golf, is the pending rename. The category at
// index 1 takes the new name, and the link's flag, formerName and log file follow it.
TEST_F(Links, UpdateTablesRenamesAPendingCategoryAndWritesNothingWhenTheFileDoesNotOpen) {
    WriteDesktop({{"U", 0, false, 0x301, 1}});
    CSubInfo club = Link("Golf", 21, "C:\\club.csv", "Club.LOG");
    club.formerName = "Club";
    club.renamed = 1;
    WriteLinks({club});
    WriteLog("Club.LOG", {0x301});
    LinkEngine e(props_->p);
    ASSERT_EQ(e.UpdateTables(), 0);
    CAddressTable saved;
    ASSERT_EQ(saved.OpenFrom(DesktopFile(), 0), 0);
    ASSERT_NE(saved.GetCategoryManager()->FindName("Golf"), nullptr);
    EXPECT_EQ(saved.GetCategoryManager()->FindName("Golf")->GetIndex(), 1);
    std::vector<CSubInfo> links = ReadLinks();
    EXPECT_EQ(links[0].renamed, 0);
    EXPECT_EQ(links[0].formerName, "Golf");
    EXPECT_EQ(links[0].logFile, "Golf.LOG");
    EXPECT_EQ(LogIds("Golf.LOG"), (std::vector<std::uint32_t>{0x301}));

    // A desktop file that does not read: 4101, neither file written.
    testing::WriteAll(DesktopFile(), std::string("not a table"));
    CSubInfo more = Link("Chess", 0, "C:\\chess.csv", "");
    (void)feedwire::SubLoadInfo(ListPath().c_str());
    ASSERT_EQ(feedwire::SubAddSubscription(more), 0);
    ASSERT_EQ(feedwire::SubSaveInfo(ListPath().c_str()), 0);
    std::string listBefore;
    ASSERT_TRUE(files::ReadWholeFile(ListPath(), &listBefore));
    LinkEngine bad(props_->p);
    EXPECT_EQ(bad.UpdateTables(), kErrLocalTable);
    std::string listAfter, desk;
    ASSERT_TRUE(files::ReadWholeFile(ListPath(), &listAfter));
    ASSERT_TRUE(files::ReadWholeFile(DesktopFile(), &desk));
    EXPECT_EQ(listAfter, listBefore);
    EXPECT_EQ(desk, "not a table");
    syncmgr::SyncProperties none{};
    // Properties with an empty folder and file name fail the same way.
    EXPECT_EQ(LinkEngine(none).UpdateTables(), kErrLocalTable);
}

TEST_F(Links, CreateCategoryTakesAFreeIndexOrAnswersMinusOne) {
    CAddressTable table;
    LinkEngine e(props_->p);
    EXPECT_EQ(e.CreateCategory("A", table), 1);
    EXPECT_TRUE(table.GetCategoryManager()->FindIndex(1)->IsNameDirty());
    // Indexes 1 through 15 are handed out in order on a fresh table. The sixteenth request, and a
    // null name, answer -1.
    for (int i = 2; i <= 15; ++i) EXPECT_EQ(e.CreateCategory(("C" + std::to_string(i)).c_str(), table), i);
    EXPECT_EQ(e.CreateCategory("Full", table), -1);
    EXPECT_EQ(e.CreateCategory(nullptr, table), -1);
}

// The Club record is marked three times and the Work record once, against a list holding only
// Club's link.
TEST_F(Links, MarkSubscriptionRecordNotesARecordOfALinkedCategory) {
    WriteDesktop({{"A", 2, false, 0x301, 1}, {"B", 2, false, 0x302, 2}});
    WriteLinks({Link("Club", 21, "C:\\club.csv", "Club.LOG")});
    feedwire::ClearCallLogForTesting();
    {
        LinkEngine e(props_->p);
        ASSERT_EQ(e.OpenLocalTables(), 0);
        CAddressRecord r(e.Table());
        rectables::CBaseIterator it(*e.Local());
        ASSERT_EQ(it.GetAt(r, 0), 0);
        // Repeated marks of one record still leave its id in the log only once.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(e.MarkSubscriptionRecord(r, 0), 0);
        ASSERT_EQ(it.GetAt(r, 1), 0);
        // Marking a record of a category with no link answers 0 but writes no log for it.
        EXPECT_EQ(e.MarkSubscriptionRecord(r, 1), 0);  // Work has no link
    }
    EXPECT_EQ(LogIds("Club.LOG"), (std::vector<std::uint32_t>{0x301}));
    EXPECT_FALSE(files::Exists(Folder() + "Work.LOG"));
    // The log was read and written once for the three marks.
    int loads = 0, saves = 0;
    // Only calls whose text begins with the function name are counted, because rfind with position
    // 0 matches just a prefix.
    for (const std::string& call : feedwire::CallLogForTesting()) {
        loads += call.rfind("SubLogLoadRecordList ", 0) == 0;
        saves += call.rfind("SubLogSaveRecordList ", 0) == 0;
    }
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace orvo::conduits::address
