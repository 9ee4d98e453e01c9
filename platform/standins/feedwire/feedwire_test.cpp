/*
 * Tests of the subscription-list and record-log calls, run against real files in a scratch folder.
 * The list and log state lives outside the fixture and is cleared before and after each test. The
 * helpers read and write the folder's files directly to check exactly what the calls leave on
 * disk. The calls are driven in the order they need: a list is loaded before it is added to,
 * walked or saved, and a log is loaded for one subscription before records are marked in it.
 * Several tests check that a file which failed to read blocks every later change and write until a
 * load succeeds.
 */
#include "platform/standins/feedwire/feedwire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::feedwire {
namespace {

class FileLinks : public ::testing::Test {
protected:
    // Clearing on both sides means a test that stops early on a failed ASSERT still leaves no
    // loaded list, loaded log, armed failure or call log for the next test.
    void SetUp() override { ResetForTesting(); }
    void TearDown() override { ResetForTesting(); }

    // The conduit folder as a system text, ending in a separator.
    std::string Folder() const { return dir_.str() + "/"; }
    // The list path is always the folder's "Subsc.dat"; tests that write the file by hand use the
    // same name through Write("Subsc.dat", ...).
    std::string List() const { return Folder() + "Subsc.dat"; }
    // A missing or unreadable file records a non-fatal failure naming it and returns an empty
    // string, so the comparison after it also fails but the test goes on.
    std::string Read(const std::string& name) const {
        std::string data;
        EXPECT_TRUE(files::ReadWholeFile(Folder() + name, &data)) << name;
        return data;
    }
    // An ASSERT in a void helper returns only from the helper, so a failed write is reported and
    // the calling test carries on.
    void Write(const std::string& name, const std::string& data) const {
        ASSERT_TRUE(files::WriteWholeFile(Folder() + name, data));
    }
    // Only name, id, log name and linked file are set; for example Sub("Work", 5, "Work.LOG")
    // links "C:\links\Work.csv". Every other field keeps its default, so removalRequest is -1
    // (none) and updateMark is 0.
    static CSubInfo Sub(const std::string& name, int id, const std::string& log) {
        CSubInfo r;
        r.categoryName = name;
        r.categoryId = id;
        r.logFile = log;
        r.file = "C:\\links\\" + name + ".csv";
        return r;
    }
    // Loads (absent: empty), adds the subscriptions and saves the list.
    void MakeList(std::vector<CSubInfo> subs) {
        (void)SubLoadInfo(List().c_str());
        for (CSubInfo& r : subs) ASSERT_EQ(SubAddSubscription(r), kOk);
        ASSERT_EQ(SubSaveInfo(List().c_str()), kOk);
    }
    // Collects names in list order; flag 0 skips subscriptions with a removal request and flag 1
    // shows all of them (see RemovalRequestsShowOnlyWithFlagOne). The walk ends at the first
    // status other than kOk.
    std::vector<std::string> Names(int flag) {
        std::vector<std::string> out;
        CSubInfo r;
        for (int st = SubGetFirstSubscription(r, flag); st == kOk; st = SubGetNextSubscription(r, flag))
            out.push_back(r.categoryName);
        return out;
    }

    // The conduit folder that Folder(), List(), Read and Write all join names to.
    testing::ScratchDir dir_{"feedwire"};
};

// Covers negative and post-2038 times, escaped and non-ASCII texts, and an empty text, so every
// field of CSubInfo must survive a save and a fresh load unchanged.
TEST_F(FileLinks, EveryFieldRoundTripsThroughTheListFile) {
    CSubInfo a;
    a.categoryName = "Caf\xE9 %=[]\" x";  // Windows-1252 bytes and what the form escapes
    a.categoryId = 131;
    a.lastUpdate = -2;
    a.file = "C:\\My Files\\club list.csv";
    a.logFile = "Caf\xE9.LOG";
    a.fieldOrder = "0,1;2,3";
    a.updateMark = 7;
    a.removalRequest = 2;
    a.renamed = 1;
    a.formerName = "";
    CSubInfo b = Sub("Work", 5, "Work.LOG");
    b.lastUpdate = 4102444800;  // past 2038
    EXPECT_EQ(SubLoadInfo(List().c_str()), kErrNoSuchFile) << "an absent list loads empty";
    ASSERT_EQ(SubAddSubscription(a), kOk);
    ASSERT_EQ(SubAddSubscription(b), kOk);
    // Adding writes the assigned position back into the caller's record, in the order of the adds.
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(b.index, 1);
    ASSERT_EQ(SubSaveInfo(List().c_str()), kOk);
    // Dropping the in-memory list makes the next load read the records back from disk rather than
    // keep them from before.
    ResetForTesting();
    ASSERT_EQ(SubLoadInfo(List().c_str()), kOk);
    CSubInfo got;
    ASSERT_EQ(SubGetFirstSubscription(got, 1), kOk);
    // CSubInfo equality covers index too, so the loaded records must also carry positions 0 and 1.
    EXPECT_EQ(got, a);
    ASSERT_EQ(SubGetNextSubscription(got, 1), kOk);
    EXPECT_EQ(got, b);
    EXPECT_EQ(SubGetNextSubscription(got, 1), kNotFound);
    std::string text = Read("Subsc.dat");
    // 17 bytes is the header "ORVO-FILELINKS 1" (16) plus its line end.
    EXPECT_EQ(text.substr(0, 17), "ORVO-FILELINKS 1\n");
    std::vector<CSubInfo> parsed;
    // What the save wrote is in the formatter's own form: parsing it and formatting again
    // reproduces the same bytes.
    ASSERT_TRUE(ParseSubscriptionList(text, &parsed));
    EXPECT_EQ(FormatSubscriptionList(parsed), text);
}

TEST_F(FileLinks, AListThatDoesNotReadIsNeverWrittenOver) {
    const std::string good = FormatSubscriptionList({Sub("Work", 5, "Work.LOG")});
    // A well-formed record with all eleven fields: the "S" tag and ten values, the empty texts
    // written as a lone "=".
    const std::string line = "S =Work 5 0 =f =Work.LOG = 0 -1 0 =\n";
    const char* damaged[] = {
        "ORVO-FILELINKS 2\n",                                                 // another version
        "ORVO-FILELINKS 1\nS =Work 5 0 =f =Work.LOG = 0 -1 0 =",              // cut short: no line end
        "ORVO-FILELINKS 1\nS =Work 5 0 =f =Work.LOG = 0 -1 0\n",              // a field missing
        "ORVO-FILELINKS 1\nS =Work x 0 =f =Work.LOG = 0 -1 0 =\n",            // not a number
        "ORVO-FILELINKS 1\nS =Work 5 0 =f =Work.LOG = 0 -1 0 =%G0\n",         // a broken escape
        "ORVO-FILELINKS 1\nS Work 5 0 =f =Work.LOG = 0 -1 0 =\n",             // a text without its mark
        "ORVO-FILELINKS 1\nT =Work 5 0 =f =Work.LOG = 0 -1 0 =\n",            // an unknown line
        "ORVO-FILELINKS 1\nS =Work 99999999999 0 =f =Work.LOG = 0 -1 0 =\n",  // out of range
    };
    std::vector<CSubInfo> parsed;
    // The same record behind a blank line reads, which shows that each damaged sample below fails
    // on its own fault and not on its shape.
    ASSERT_TRUE(ParseSubscriptionList("ORVO-FILELINKS 1\n\n" + line, &parsed)) << "blank lines are skipped";
    EXPECT_EQ(parsed.size(), 1u);
    // For each damaged list the failed load locks everything: adding is refused, the walk finds
    // nothing, and a save to this path or to any other path is refused and writes nothing. The
    // damaged bytes stay on disk as they were.
    for (const char* bad : damaged) {
        SCOPED_TRACE(bad);
        Write("Subsc.dat", bad);
        EXPECT_EQ(SubLoadInfo(List().c_str()), kErrDamaged);
        CSubInfo r = Sub("New", 9, "New.LOG");
        EXPECT_EQ(SubAddSubscription(r), kErrNotLoaded);
        EXPECT_EQ(SubGetFirstSubscription(r, 1), kNotFound);
        EXPECT_EQ(SubSaveInfo(List().c_str()), kErrDamaged) << "the save answers the load's failure";
        // The lock does not depend on the path, so a damaged list cannot be saved under another
        // name either.
        EXPECT_EQ(SubSaveInfo((Folder() + "Other.dat").c_str()), kErrDamaged) << "nor written elsewhere";
        EXPECT_EQ(Read("Subsc.dat"), bad);
        EXPECT_FALSE(files::Exists(Folder() + "Other.dat"));
    }
    // A load that succeeds lifts the lock.
    Write("Subsc.dat", good);
    ASSERT_EQ(SubLoadInfo(List().c_str()), kOk);
    CSubInfo r = Sub("New", 9, "New.LOG");
    ASSERT_EQ(SubAddSubscription(r), kOk);
    ASSERT_EQ(SubSaveInfo(List().c_str()), kOk);
    // The added subscription follows the loaded one, so adding appends to the end of the list.
    EXPECT_EQ(Names(1), (std::vector<std::string>{"Work", "New"}));
}

TEST_F(FileLinks, AListNotLoadedOrNotChangedIsNotWritten) {
    // A save with no load before it is refused and creates no file.
    EXPECT_EQ(SubSaveInfo(List().c_str()), kErrNotLoaded);
    EXPECT_FALSE(files::Exists(List()));
    // An absent list loads empty, and saving that untouched empty list succeeds without creating
    // the file.
    EXPECT_EQ(SubLoadInfo(List().c_str()), kErrNoSuchFile);
    EXPECT_EQ(SubSaveInfo(List().c_str()), kOk);
    EXPECT_FALSE(files::Exists(List())) << "an empty list nobody changed";
    // A blank line a rewrite would drop shows whether the file was written.
    const std::string kept = "ORVO-FILELINKS 1\n\nS =Work 5 0 =f =Work.LOG = 0 -1 0 =\n";
    Write("Subsc.dat", kept);
    ASSERT_EQ(SubLoadInfo(List().c_str()), kOk);
    // Loading and saving with no change leaves the bytes as they were, blank line included, so no
    // rewrite took place.
    EXPECT_EQ(SubSaveInfo(List().c_str()), kOk);
    EXPECT_EQ(Read("Subsc.dat"), kept);
    CSubInfo r;
    ASSERT_EQ(SubFindInfo("Work", r), kOk);
    r.updateMark = 1;
    // An update marks the list changed, so the next save rewrites it in canonical form without the
    // blank line.
    ASSERT_EQ(SubUpdateInfo(r.index, r), kOk);
    ASSERT_EQ(SubSaveInfo(List().c_str()), kOk);
    EXPECT_NE(Read("Subsc.dat"), kept);
}

// The walk resumes after the record's index, so after a delete the caller lowers r.index by one.
// Deleting B at 1 moves C to 1, and with r.index at 0 the next step returns C. Deleting C moves D
// to 1 and returns D next; deleting E at 2 leaves nothing after index 1, so the walk ends. Each
// record is visited exactly once.
TEST_F(FileLinks, DeletingWhileIteratingVisitsEachOnce) {
    MakeList(
        {Sub("A", 1, "A.LOG"), Sub("B", 2, "B.LOG"), Sub("C", 3, "C.LOG"), Sub("D", 4, "D.LOG"), Sub("E", 5, "E.LOG")});
    // Each subscription gets a valid log file, so the test can see that a delete removes the
    // deleted subscription's log and leaves the kept ones' logs in place.
    for (const char* log : {"A.LOG", "B.LOG", "C.LOG", "D.LOG", "E.LOG"}) Write(log, "ORVO-FILELINK-LOG 1\n7\n");
    std::vector<std::string> visited;
    CSubInfo r;
    for (int st = SubGetFirstSubscription(r, 1); st == kOk; st = SubGetNextSubscription(r, 1)) {
        visited.push_back(r.categoryName);
        if (r.categoryName == "B" || r.categoryName == "C" || r.categoryName == "E") {
            ASSERT_EQ(SubDeleteSubsc(r.index, Folder().c_str()), kOk);
            --r.index;  // the caller steps back over what it deleted
        }
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(Names(1), (std::vector<std::string>{"A", "D"}));
    for (const char* log : {"B.LOG", "C.LOG", "E.LOG"}) EXPECT_FALSE(files::Exists(Folder() + log)) << log;
    EXPECT_TRUE(files::Exists(Folder() + "A.LOG"));
    // Only A and D remain at positions 0 and 1, so index 2 is past the end and is refused.
    EXPECT_EQ(SubDeleteSubsc(2, Folder().c_str()), kErrBadArgument);
}

TEST_F(FileLinks, RemovalRequestsShowOnlyWithFlagOne) {
    CSubInfo keep = Sub("Keep", 1, "Keep.LOG");
    CSubInfo gone = Sub("Gone", 2, "Gone.LOG");
    gone.removalRequest = 1;
    CSubInfo all = Sub("All", 3, "All.LOG");
    all.removalRequest = 2;
    // Both removal kinds (1 and 2) are hidden by flag 0. Flag 1 keeps the order of the adds, which
    // is why "Gone" is found at index 0.
    MakeList({gone, keep, all});
    EXPECT_EQ(Names(0), (std::vector<std::string>{"Keep"}));
    EXPECT_EQ(Names(1), (std::vector<std::string>{"Gone", "Keep", "All"}));
    CSubInfo r;
    EXPECT_EQ(SubFindInfo("Gone", r), kOk);
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(SubFindInfoById(3, r), kOk);
    EXPECT_EQ(r.categoryName, "All");
    EXPECT_EQ(SubFindInfoById(4, r), kNotFound);
    EXPECT_EQ(SubFindInfo("None", r), kNotFound);
    // The duplicate check compares names byte for byte, so a name differing only in case does not
    // count.
    EXPECT_NE(SubDupSubscCategory("Keep"), 0);
    EXPECT_EQ(SubDupSubscCategory("keep"), 0) << "exact bytes";
}

TEST_F(FileLinks, DueSubscriptions) {
    Write("linked.csv", "a,b\n");
    std::string linked = Folder() + "linked.csv";
    // The linked file's modification time in whole seconds, the unit of lastUpdate.
    std::int64_t modified = files::GetFileStamp(linked).mtimeNs / 1000000000;
    struct Case {
        const char* name;
        std::int32_t mark;
        std::int64_t lastUpdate;
        std::string file;
        std::int32_t removal;
        bool due, pending;
    } cases[] = {
        {"marked", 1, modified + 100, linked, -1, true, true},
        {"file changed since", 0, modified - 1, linked, -1, true, true},
        {"file older", 0, modified + 1, linked, -1, false, false},
        {"file absent", 0, 0, Folder() + "none.csv", -1, false, false},
        {"marked but to be removed", 1, 0, linked, 1, true, false},
    };
    std::vector<CSubInfo> subs;
    for (const Case& c : cases) {
        // All cases share id 1 and log "x.LOG"; MakeList's ASSERTs show that adding accepts a
        // repeated category id and log name.
        CSubInfo r = Sub(c.name, 1, "x.LOG");
        r.updateMark = c.mark;
        r.lastUpdate = c.lastUpdate;
        r.file = c.file;
        r.removalRequest = c.removal;
        EXPECT_EQ(SubIsPending(r) != 0, c.due) << c.name;
        subs.push_back(r);
    }
    MakeList(subs);
    std::vector<std::string> pending, want;
    for (const Case& c : cases)
        if (c.pending) want.push_back(c.name);
    CSubInfo r;
    for (int st = SubGetFirstPending(r); st == kOk; st = SubGetNextPending(r)) pending.push_back(r.categoryName);
    EXPECT_EQ(pending, want);
}

TEST_F(FileLinks, TheLoadedLog) {
    CSubInfo r = Sub("Work", 5, "Work.LOG");
    // Marking before any log is loaded is refused.
    EXPECT_EQ(SubLogMarkRecord(1), kErrNotLoaded);
    ASSERT_EQ(SubLogLoadRecordList(r, Folder().c_str()), kOk) << "an absent log starts empty";
    EXPECT_EQ(SubLogGetRecordCount(), 0);
    ASSERT_EQ(SubLogSaveRecordList(r, Folder().c_str()), kOk);
    // An untouched log, like an untouched list, is not written, so no file is created.
    EXPECT_FALSE(files::Exists(Folder() + "Work.LOG")) << "nothing changed";
    // Marking an id already present is accepted but not added again, so four marks give three
    // records.
    for (std::uint32_t id : {0x101u, 0x102u, 0x101u, 0xFFFFFFFFu}) ASSERT_EQ(SubLogMarkRecord(id), kOk);
    EXPECT_EQ(SubLogGetRecordCount(), 3);
    // SubFindInLog answers the id's position in the loaded log: 0x102 was the second distinct id
    // marked.
    EXPECT_EQ(SubFindInLog(0x102), 1);
    EXPECT_EQ(SubFindInLog(0x103), kNotFound);
    ASSERT_EQ(SubLogSaveRecordList(r, Folder().c_str()), kOk);
    // The ids are saved in decimal in the order they were first marked: 0x101 is 257, 0x102 is 258
    // and 0xFFFFFFFF is 4294967295.
    EXPECT_EQ(Read("Work.LOG"), "ORVO-FILELINK-LOG 1\n257\n258\n4294967295\n");
    // Another subscription's log replaces the loaded one.
    CSubInfo other = Sub("Home", 6, "Home.LOG");
    ASSERT_EQ(SubLogLoadRecordList(other, Folder().c_str()), kOk);
    EXPECT_EQ(SubFindInLog(0x101), kNotFound);
    // Loading "Work" again reads back what was saved, with 0xFFFFFFFF still at position 2.
    ASSERT_EQ(SubLogLoadRecordList(r, Folder().c_str()), kOk);
    EXPECT_EQ(SubFindInLog(0xFFFFFFFF), 2);
    // A damaged log is loaded as nothing and never written over.
    for (const char* bad :
         {"ORVO-FILELINK-LOG 1\n12x\n", "ORVO-FILELINK-LOG 1\n-1\n", "7\n", "ORVO-FILELINK-LOG 1\n5"}) {
        SCOPED_TRACE(bad);
        Write("Work.LOG", bad);
        EXPECT_EQ(SubLogLoadRecordList(r, Folder().c_str()), kErrDamaged);
        EXPECT_EQ(SubLogGetRecordCount(), 0);
        EXPECT_EQ(SubLogMarkRecord(9), kErrNotLoaded);
        EXPECT_EQ(SubLogSaveRecordList(r, Folder().c_str()), kErrDamaged);
        // The lock also refuses a save for another subscription, not only for the one whose log
        // failed to read.
        EXPECT_EQ(SubLogSaveRecordList(other, Folder().c_str()), kErrDamaged);
        EXPECT_EQ(Read("Work.LOG"), bad);
    }
}

TEST_F(FileLinks, LogNamesThatWouldLeaveTheFolderAreRefused) {
    const char* bad[] = {"../Work.LOG", "..", ".", "", "a/b.LOG", "a\\b.LOG", "x\nLOG"};
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        CSubInfo r = Sub("Work", 5, name);
        EXPECT_EQ(SubLogLoadRecordList(r, Folder().c_str()), kErrBadArgument);
        EXPECT_EQ(SubLogSaveRecordList(r, Folder().c_str()), kErrBadArgument);
        // The add check runs for every name except the empty one.
        if (*name) {
            (void)SubLoadInfo(List().c_str());
            EXPECT_EQ(SubAddSubscription(r), kErrBadArgument);
        }
    }
    // A list that holds such a name reads, but its log is never followed.
    // A file beside the folder that the name with ".." reaches.
    const std::string victimName = dir_.path().filename().string() + "-victim.LOG";
    const std::string victim = (dir_.path().parent_path() / victimName).string();
    ASSERT_TRUE(files::WriteWholeFile(victim, "keep"));
    CSubInfo r = Sub("Work", 5, "../" + victimName);
    // Writing the list by hand bypasses the add check, so the load must accept the bad name and
    // every later call must refuse to follow it.
    Write("Subsc.dat", FormatSubscriptionList({r}));
    ASSERT_EQ(SubLoadInfo(List().c_str()), kOk);
    ASSERT_EQ(SubGetFirstSubscription(r, 1), kOk);
    EXPECT_EQ(SubLogLoadRecordList(r, Folder().c_str()), kErrBadArgument);
    EXPECT_EQ(SubUpdateInfo(0, r), kErrBadArgument);
    // Deleting the subscription still succeeds, but the file its log name points at is left unread
    // and unchanged, as the check below confirms.
    ASSERT_EQ(SubDeleteSubsc(0, Folder().c_str()), kOk);
    std::string data;
    ASSERT_TRUE(files::ReadWholeFile(victim, &data));
    EXPECT_EQ(data, "keep");
    // The victim lies outside the scratch folder, so the test deletes it itself.
    ASSERT_TRUE(files::DeleteFile(victim));
}

TEST_F(FileLinks, CallLogAndInjectedFailures) {
    InitFLnk5DLL();
    EXPECT_EQ(InitCountForTesting(), 1);
    MakeList({Sub("Work", 5, "Work.LOG")});
    // Clearing the call log after setup means only the calls below are logged.
    ClearCallLogForTesting();
    // The armed failure makes the next SubSaveInfo answer 4242 instead of saving; it is taken
    // once, so the save after it does its work.
    FailNextCallForTesting("SubSaveInfo", 4242);
    CSubInfo r;
    ASSERT_EQ(SubFindInfo("Work", r), kOk);
    r.renamed = 1;
    ASSERT_EQ(SubUpdateInfo(0, r), kOk);
    EXPECT_EQ(SubSaveInfo(List().c_str()), 4242);
    EXPECT_EQ(SubSaveInfo(List().c_str()), kOk) << "once";
    FailNextCallForTesting("SubLogMarkRecord", kErrWriteFailure);
    EXPECT_EQ(SubLogMarkRecord(3), kErrWriteFailure);
    // Every call is logged with its name and main argument, including the calls that were made to
    // fail.
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"SubFindInfo Work", "SubUpdateInfo 0", "SubSaveInfo " + List(),
                                        "SubSaveInfo " + List(), "SubLogMarkRecord 3"}));
    EXPECT_EQ(StatusText(kErrDamaged), "The file is damaged.");
}

}  // namespace
}  // namespace orvo::feedwire
