// The driver of a run, against the manager's stand-in under its fault
// rules: each sync type, failures and communications errors at each step,
// the save and its backup, the count restores, the journal database, and
// the expense flavour's differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "conduits/framework/log_texts.h"
#include "conduits/framework/run_test_support.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/text/text.h"
#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits {
namespace {

using runtest::CategoryBlock;
using runtest::Hex;
using runtest::Properties;
using runtest::RecordData;
using runtest::StepEngine;
using synclog::LogLine;

// "AddressDB" with three categories and three records.
std::string DriverHandheld(const std::string& extra = "") {
    // The script gives a device OS version of 0x03000000, which is at or above the version from
    // which MarkAllLocalAsNew keeps record ids. It then gives the database, an application block
    // of three categories, and records 0x000101 to 0x000103; the third has no category. `extra`
    // goes after the last record, so a caller can add a record or a second database.
    return "device os=0x03000000\n"
           "database \"AddressDB\" creator=addr type=DATA\n"
           "appinfo " +
           Hex(CategoryBlock({{0, "Unfiled", 0}, {1, "Business", 1}, {2, "Personal", 2}})) +
           "\n"
           "record id=0x000101 category=1 data=" +
           Hex(RecordData({"Lee", "Ann"})) +
           "\n"
           "record id=0x000102 category=2 data=" +
           Hex(RecordData({"Moss", "Bob", "Moss & Co"})) +
           "\n"
           "record id=0x000103 data=" +
           Hex(RecordData({"Ng"})) + "\n" + extra;
}

// The log of a run with nothing to report. It holds the start line with no text, then the end line
// with the engine's log name and the activity for a run that ends with status 0 and no errors; the
// failed end, expected elsewhere, is 21.
std::vector<LogLine> CleanLog() { return {{19, ""}, {20, "Engine probe"}}; }

// Each Run builds fresh properties and a fresh StepEngine. Only the handheld script, the files
// under Folder(), the change journal and the manager's traces and fault rules carry over from one
// run to the next.
class Driver : public runtest::RunTest {
protected:
    // One run of an engine of `flavour` over the handheld as it stands.
    int Run(std::int32_t type, std::vector<std::string> databases = {"AddressDB"},
            EngineFlavour flavour = EngineFlavour::Address, const std::string& file = "Addresses.dat",
            const std::function<void(StepEngine&)>& set = nullptr) {
        Properties p(type, Folder(), file, std::move(databases));
        StepEngine e(p.p, flavour);
        if (set) set(e);
        int st = e.Engage();
        // Read back after Engage because OpenLocalTables turns a two-way run with no desktop file
        // into handheld-overwrites-desktop, and MarkAllLocalAsNew may turn fast into slow.
        lastType_ = e.SyncTypeNow();
        calls_ = e.calls;
        return st;
    }
    // A desktop file from a clean handheld-overwrites-desktop run, then a
    // fresh trace and log.
    void MakeDesktopFile(const std::string& script = DriverHandheld()) {
        (void)syncmgr::EndSession();  // a run stopped by a communications error stays attached
        LoadHandheld(script);
        // Type 2 never reads the desktop file, so this leaves a desktop file and its backup that
        // match the handheld, whatever was in the folder before.
        ASSERT_EQ(Run(2), 0);
        Fresh();
    }
    // Clears every trace and log the assertions read, so Called, Calls, Saved and Log see only the
    // next run.
    void Fresh() {
        (void)syncmgr::EndSession();
        syncmgr::ClearTrace();
        rectables::ClearCallLogForTesting();
        feedwire::ClearCallLogForTesting();
        ClearLog();
    }
    // Reads the saved file back through a new address table, so the count is what reached the disk
    // and not what the engine held.
    int DesktopCount(const std::string& file = "Addresses.dat") {
        rectables::CAddressTable t;
        EXPECT_EQ(t.OpenFrom(DesktopFile(file), 0), 0);
        return t.GetRecordCount();
    }
    // True when the table layer logged a SaveTo since the last Fresh; in the driver SaveTo is
    // reached only through SaveLocalTable from SaveDesktopFile.
    static bool Saved() {
        for (const std::string& l : rectables::CallLogForTesting())
            if (l.rfind("SaveTo ", 0) == 0) return true;
        return false;
    }
    // The sync type the engine held after Engage, -1 before any Run.
    std::int32_t lastType_ = -1;
    // The engine's own step counters, such as FastSync, SlowSync and ProcessSubscriptions, copied
    // out before the engine is destroyed.
    std::map<std::string, int> calls_;
};

TEST_F(Driver, ACleanRunOfEachTypeWritesTwoLines) {
    LoadHandheld(DriverHandheld());
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(lastType_, 2) << "a missing desktop file turns a fast run into handheld overwrites desktop";
    EXPECT_EQ(DesktopCount(), 3);
    EXPECT_EQ(Log(), CleanLog());
    // With the file now present, each type keeps its number: 0 fast, 1 slow, 2 handheld overwrites
    // desktop, 3 desktop overwrites handheld.
    for (std::int32_t type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        Fresh();
        EXPECT_EQ(Run(type), 0);
        EXPECT_EQ(lastType_, type);
        EXPECT_EQ(Log(), CleanLog());
        EXPECT_EQ(DesktopCount(), 3);
        EXPECT_EQ(HandheldDb("AddressDB").records.size(), 3u);
        EXPECT_EQ(Calls("SyncDetachConduit").size(), 1u);
        // ClearHandheldFlags runs only when the database was still open as SaveDesktopFile began,
        // which every clean pass here leaves it.
        EXPECT_EQ(Calls("SyncClearSyncFlags").size(), 1u);
        // Closed before the desktop file is saved, then again once its flags are cleared.
        EXPECT_EQ(Calls("SyncCloseDatabase").size(), 2u);
    }
    // Counters of the last loop run, type 3, which runs CopyDesktopToHandheld rather than a
    // two-way pass.
    EXPECT_EQ(calls_["SlowSync"], 0);
    // The slow pass of type 1 and the fast pass of type 0 were the ones run.
    Fresh();
    ASSERT_EQ(Run(1), 0);
    EXPECT_EQ(calls_["SlowSync"], 1);
    EXPECT_EQ(calls_["FastSync"], 0);
}

TEST_F(Driver, TypesThatDoNoWork) {
    LoadHandheld(DriverHandheld());
    // Types 4, 5 and 7 go to RunTypeFourOrSeven and RunTypeFive, expected here to answer -1; types
    // outside the switch get kErrUnknownSyncType; 6 only logs through DoNothing. None of them
    // attaches, so none writes a start or end line.
    struct Case {
        std::int32_t type;
        int status;
        std::vector<LogLine> log;
    } cases[] = {
        {4, -1, {}},
        {5, -1, {}},
        {7, -1, {}},
        {99, kErrUnknownSyncType, {}},
        {-1, kErrUnknownSyncType, {}},
        {6, 0, {{-1, "Engine probe - sync configured to Do Nothing"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Fresh();
        EXPECT_EQ(Run(c.type), c.status);
        EXPECT_EQ(Log(), c.log);
        // Engage reads the system information before the switch, whatever the type.
        EXPECT_TRUE(Called("SyncReadSystemInfo"));
        EXPECT_FALSE(Called("SyncAttachConduit"));
        EXPECT_FALSE(Called("SyncOpenDatabase"));
    }
    // The system information comes first; its failure is returned at once.
    Fresh();
    // Checked with type 6: the failure returns before DoNothing can log.
    Fail("SyncReadSystemInfo=16673");
    EXPECT_EQ(Run(6), 16673);
    EXPECT_EQ(Log(), std::vector<LogLine>{});
}

TEST_F(Driver, AnAttachFailureIsReturnedWithNothingLogged) {
    LoadHandheld(DriverHandheld());
    Fail("SyncAttachConduit=16680");
    // Synchronize returns the attach status before the start line, so a conduit never attached
    // gets no end line and no detach.
    EXPECT_EQ(Run(2), 16680);
    EXPECT_EQ(Log(), std::vector<LogLine>{});
    EXPECT_FALSE(Called("SyncDetachConduit"));
    EXPECT_FALSE(Called("SyncOpenDatabase"));
}

TEST_F(Driver, AFailureAtEachStep) {
    // Each case fails either a manager call through a fault rule or a named engine step through
    // StepEngine::fail. saved is whether SaveTo was reached; closed is whether SyncCloseDatabase
    // was called at all.
    struct Case {
        const char* name;
        std::int32_t type;
        const char* rule;  // a manager rule, or
        const char* step;  // a step of the engine that fails
        int status;
        bool saved, closed;
    } cases[] = {
        {"open", 0, "SyncOpenDatabase=16673", nullptr, 16673, false, false},
        {"open, saveable", 0, "SyncOpenDatabase=16403", nullptr, 16403, false, false},
        {"subscriptions", 0, nullptr, "ProcessSubscriptions", 4242, false, true},
        {"first-run marks", 0, nullptr, "MarkAllLocalAsNew", 4242, false, true},
        {"reading the categories", 0, "SyncReadAppInfo=16673", nullptr, 16673, false, true},
        {"reading the categories, saveable", 0, "SyncReadAppInfo=16404", nullptr, 16404, true, true},
        {"writing the categories", 0, "SyncWriteAppInfo=16673", nullptr, 16673, false, true},
        {"the pass", 0, nullptr, "FastSync", kErrConvertFromRemote, false, true},
        {"the pass, saveable", 3, "SyncWriteRecord#2=16404", nullptr, 16404, true, true},
        // Part of the handheld is no copy of it: nothing is saved.
        {"a read of the copy from the handheld", 2, "SyncReadRecordAt#2=16673", nullptr, kErrRemoteDatabase, false,
         true},
        {"the restore's count", 0, "SyncGetDBRecordCount#1=16673", nullptr, 16673, false, true},
        {"the restore's count, saveable", 0, "SyncGetDBRecordCount#1=16403", nullptr, 16403, true, true},
    };
    // In both open cases OpenRemoteDatabase fails before OpenLocalTables makes a local table, so
    // SaveDesktopFile returns false even for the saveable status. Nothing is closed because
    // databaseOpen_ stayed false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDesktopFile();
        if (c.rule) Fail(c.rule);
        EXPECT_EQ(Run(c.type, {"AddressDB"}, EngineFlavour::Address, "Addresses.dat",
                      [&](StepEngine& e) {
                          // The named step returns the case's status, which becomes the run's.
                          if (c.step) e.fail[c.step] = c.status;
                      }),
                  c.status);
        // Cleared before the checks so the next case's MakeDesktopFile runs without the rule.
        syncmgr::ClearFaultRules();
        EXPECT_EQ(Saved(), c.saved);
        // ClearHandheldFlags is reached only after a save, and RunDatabase calls SaveDesktopFile
        // only for status 0 or a saveable error.
        EXPECT_EQ(Called("SyncClearSyncFlags"), c.saved);
        // A failure after the open still closes: RunDatabase's last step closes unless the status
        // is a communications error, and a saved run has already closed in SaveDesktopFile.
        EXPECT_EQ(Called("SyncCloseDatabase"), c.closed);
        // None of these statuses is a communications error, so Synchronize reaches the detach in
        // each case.
        EXPECT_TRUE(Called("SyncDetachConduit"));
        ASSERT_FALSE(Log().empty());
        // Any nonzero status gives the failed end line, even in the saveable cases whose desktop
        // file was saved.
        EXPECT_EQ(Log().back(), (LogLine{21, "Engine probe"}));
    }
    // The local table of a file that does not read: its reason, and no
    // count lines, which would count the empty table as the file.
    MakeDesktopFile();
    // OpenFrom failing with anything but kErrNoSuchFile clears desktopCountKnown_.
    // RecountBothSides then returns before counting, so the empty table is never compared with the
    // handheld.
    rectables::FailNextCallForTesting(rectables::FaultOp::OpenFrom, rectables::kErrDamaged);
    EXPECT_EQ(Run(0), kErrLocalTable);
    EXPECT_FALSE(Saved());
    // The database opened before PrepareBothSides failed, so RunDatabase's last step closes it.
    EXPECT_TRUE(Called("SyncCloseDatabase"));
    // Activity 17 carries the desktop-file failure, followed by the table layer's own text for the
    // status.
    EXPECT_EQ(Log(), (std::vector<LogLine>{{19, ""},
                                           {-1, "-- Engine probe"},
                                           {17, "   - Could not read the Desktop file."},
                                           {-1, "     " + rectables::ErrorText(rectables::kErrDamaged)},
                                           {21, "Engine probe"}}));
}

// A copy from the handheld whose read fails leaves the desktop file and its
// backup byte for byte as they were, and counts nothing.
TEST_F(Driver, AHandheldCopyThatStopsHalfWayReplacesNothing) {
    MakeDesktopFile();
    std::string desktop, backup;
    ASSERT_TRUE(files::ReadWholeFile(DesktopFile(), &desktop));
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Addresses.bak", &backup));
    // The second read of CopyHandheldToDesktop fails. The pass returns kErrRemoteDatabase, which
    // does not lead to a save, so neither the desktop file nor its backup is rewritten.
    Fail("SyncReadRecordAt#2=16673");
    EXPECT_EQ(Run(2), kErrRemoteDatabase);
    syncmgr::ClearFaultRules();
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(DesktopFile(), &after));
    EXPECT_EQ(after, desktop);
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Addresses.bak", &after));
    EXPECT_EQ(after, backup);
    EXPECT_EQ(Log(), (std::vector<LogLine>{{19, ""},
                                           {-1, "-- Engine probe"},
                                           {8, "   - Could not read the next handheld record."},
                                           {-1, "     Please check your connections and try again."},
                                           {21, "Engine probe"}}));
    EXPECT_FALSE(Called("SyncPurgeDeleted"));
}

TEST_F(Driver, ACommunicationsErrorStopsAllButTheEndLine) {
    // Each rule hits one manager call with a communications error: the first open, reading and
    // writing the application block, the restore's count, the recount's count, and clearing the
    // flags after the save.
    const char* rules[] = {
        "SyncOpenDatabase=0x2001",       "SyncReadAppInfo=0x2001", "SyncWriteAppInfo=0x2004",
        "SyncGetDBRecordCount#1=0x2001",  // the restore
        "SyncGetDBRecordCount#2=0x2001",  // the recount
        "SyncClearSyncFlags=0x2001",
    };
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        MakeDesktopFile();
        Fail(rule);
        int st = Run(0);
        syncmgr::ClearFaultRules();
        EXPECT_TRUE(IsCommsError(st)) << st;
        std::vector<std::string> trace = syncmgr::Trace();
        auto hit = std::find_if(trace.begin(), trace.end(),
                                [](const std::string& l) { return l.find("(injected)") != std::string::npos; });
        ASSERT_NE(hit, trace.end());
        // Only log calls may follow the injected one. On a communications error RunDatabase skips
        // the recount, the sort warning and the close, and Synchronize writes the end line and
        // returns before the detach.
        for (auto it = hit + 1; it != trace.end(); ++it)
            EXPECT_EQ(it->rfind("SyncLog", 0), 0u) << "sent after the error: " << *it;
        EXPECT_FALSE(Called("SyncDetachConduit"));
        // Closed (the handheld written) only before the desktop file is
        // saved, which comes before the flags are cleared.
        EXPECT_EQ(Called("SyncCloseDatabase"), std::string(rule).rfind("SyncClearSyncFlags", 0) == 0);
        // The end line is still written after a communications error, as the failed one.
        EXPECT_EQ(Log().back(), (LogLine{21, "Engine probe"}));
    }
    // In the passes: a failed add stops the pass; a failed read ends the
    // loop (logged) and the next call meets the lost link.
    for (std::int32_t type : {2, 3}) {
        SCOPED_TRACE(type);
        MakeDesktopFile();
        // A lost link makes every later manager call fail as well; type 3 fails only its second
        // write.
        if (type == 2) {
            LoseLinkAt("SyncReadRecordAt", 2, 0x2001);
        } else {
            Fail("SyncWriteRecord#2=0x2001");
        }
        EXPECT_TRUE(IsCommsError(Run(type)));
        syncmgr::ClearFaultRules();
        EXPECT_FALSE(Saved());
        EXPECT_FALSE(Called("SyncDetachConduit"));
        EXPECT_FALSE(Called("SyncPurgeDeleted")) << "nothing purged after a read that failed";
        // RecountBothSides is skipped on a communications error, so any count call listed must be
        // one the injected failure answered.
        for (const std::string& l : Calls("SyncGetDBRecordCount"))
            EXPECT_NE(l.find("(injected)"), std::string::npos) << "no recount: " << l;
    }
}

TEST_F(Driver, ASaveFailureKeepsTheBackupAndEndsWithErrors) {
    MakeDesktopFile();
    std::string before;
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Addresses.bak", &before));
    std::string desktop;
    ASSERT_TRUE(files::ReadWholeFile(DesktopFile(), &desktop));
    EXPECT_EQ(before, desktop) << "the backup is the saved file";
    // A fourth record makes this run's file differ from the backup, so a backup still equal to
    // `before` shows SaveBackup was not reached.
    LoadHandheld(DriverHandheld("record id=0x000104 data=" + Hex(RecordData({"New"})) + "\n"));
    Fresh();
    // SaveDesktopFile marks the end failed and returns false before ClearHandheldFlags and
    // SaveBackup. The status stays 0, which is why Run returns 0.
    rectables::FailNextCallForTesting(rectables::FaultOp::SaveTo, rectables::kErrWriteFailure);
    EXPECT_EQ(Run(2), 0);
    EXPECT_EQ(Log(), (std::vector<LogLine>{{19, ""},
                                           {-1, "-- Engine probe"},
                                           {17, "   - Could not save the Desktop file."},
                                           {-1,
                                            "     Your disk on your PC may be full.  Check the disk space and "
                                            "perform a Zumlink operation again."},
                                           {21, "Engine probe"}}));
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Addresses.bak", &after));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(Called("SyncClearSyncFlags"));
    // The close comes before the save, so the handheld was written even though the desktop file
    // was not.
    EXPECT_TRUE(Called("SyncCloseDatabase"));
    EXPECT_TRUE(Called("SyncDetachConduit"));
}

// A backup that cannot be replaced is never left behind as if current: the
// run ends with errors and the reason, and the old backup is taken away.
TEST_F(Driver, TheBackupIsReplacedWholeOrTakenAway) {
    MakeDesktopFile();
    ASSERT_TRUE(files::Exists(Folder() + "Addresses.bak"));
    LoadHandheld(DriverHandheld("record id=0x000104 data=" + Hex(RecordData({"New"})) + "\n"));
    Fresh();
    // With Commit failed, SaveBackup takes the file layer's reason text, deletes the old backup
    // and returns false. Only the end activity changes, so the status is still 0.
    files::fault::FailNth(files::fault::Op::Rename, 1, 112);  // the backup's replacement
    EXPECT_EQ(Run(2), 0);
    files::fault::Reset();
    // The desktop file itself was saved with the new record.
    EXPECT_EQ(DesktopCount(), 4);
    std::string after;
    // Deleted rather than moved aside: the move to the ".old" name is tried only when DeleteFile
    // fails for a reason other than not found.
    EXPECT_FALSE(files::Exists(Folder() + "Addresses.bak"));
    const std::vector<LogLine> log = Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3].text,
              "   - Could not save the backup of the Desktop file. The next synchronization compares every record "
              "in full.");
    // The reason line is ErrorText of the error taken before the file handles closed.
    EXPECT_EQ(log[log.size() - 2].text, "     " + files::ErrorText(112));
    EXPECT_EQ(log.back().activity, 21);
    // The next run replaces it.
    Fresh();
    // A run with nothing failing writes the backup again, as a byte copy of the file just saved.
    EXPECT_EQ(Run(2), 0);
    std::string desktop;
    ASSERT_TRUE(files::ReadWholeFile(DesktopFile(), &desktop));
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Addresses.bak", &after));
    EXPECT_EQ(after, desktop);
}

// Only the file name's last extension is replaced, or ".bak" is appended when the name has none;
// dots in folder names are left alone.
TEST(DriverBackupPath, TheLastDotOfTheFileNameOnly) {
    struct Case {
        const char* path;
        const char* backup;
    } cases[] = {
        {"C:\\Orvo\\Address\\address.dat", "C:\\Orvo\\Address\\address.bak"},
        {"C:\\Orvo\\Address\\Addresses", "C:\\Orvo\\Address\\Addresses.bak"},
        {"/home/u/tmp.x1/Address/Addresses", "/home/u/tmp.x1/Address/Addresses.bak"},
        {"C:\\tmp.x1\\Address\\a.b.dat", "C:\\tmp.x1\\Address\\a.b.bak"},
    };
    for (const Case& c : cases) EXPECT_EQ(BackupPathOf(c.path), c.backup) << c.path;
}

TEST_F(Driver, ABackupBesideTheFileUnderAFolderWithADot) {
    // A dotted folder over a file with no extension: cutting the whole path at its last dot would
    // put the backup beside the folder instead.
    testing::ScratchDir dotted("tmp.x1");
    const std::string folder = dotted.str() + "/Address/";
    ASSERT_TRUE(files::CreateDirectories(folder));
    LoadHandheld(DriverHandheld());
    Properties p(2, folder, "Addresses", {"AddressDB"});
    StepEngine e(p.p, EngineFlavour::Address);
    ASSERT_EQ(e.Engage(), 0);
    EXPECT_TRUE(files::FileExists(folder + "Addresses"));
    EXPECT_TRUE(files::FileExists(folder + "Addresses.bak"));
    // That wrong place: the scratch path up to its last dot, plus ".bak".
    EXPECT_FALSE(files::Exists(dotted.str().substr(0, dotted.str().rfind('.')) + ".bak"));
}

TEST_F(Driver, CountsThatDifferAreRestored) {
    // The desktop holds three, the handheld two: the desktop overwrites it.
    MakeDesktopFile();
    // Cut before the third record, so the handheld keeps two records while the desktop file holds
    // three.
    LoadHandheld(DriverHandheld().substr(0, DriverHandheld().find("record id=0x000103")));
    // RestoreCounts finds desktop 3 against handheld 2 and calls CopyDesktopToHandheld. The log
    // stays clean because the address flavour logs no restore attempt.
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(Log(), CleanLog());
    EXPECT_EQ(Calls("SyncPurgeAll").size(), 1u);
    EXPECT_EQ(HandheldDb("AddressDB").records.size(), 3u);
    // The handheld holds more: the desktop is emptied and takes its records.
    Fresh();
    LoadHandheld(DriverHandheld("record id=0x000104 data=" + Hex(RecordData({"Four"})) + "\n"));
    // Slow run with handheld 4 against desktop 3: RestoreCounts purges the local table and calls
    // CopyHandheldToDesktop, so the desktop file ends with four and the handheld is not purged.
    EXPECT_EQ(Run(1), 0);
    EXPECT_EQ(Log(), CleanLog());
    EXPECT_EQ(DesktopCount(), 4);
    EXPECT_FALSE(Called("SyncPurgeAll"));
    // Equal counts: no restore.
    Fresh();
    // Both sides hold four now, so RestoreCounts returns 0 before either copy and neither call
    // appears.
    EXPECT_EQ(Run(0), 0);
    EXPECT_EQ(Calls("SyncReadRecordAt").size(), 0u);
    EXPECT_EQ(Calls("SyncPurgeAll").size(), 0u);
}

TEST_F(Driver, CountsThatStillDifferAreLogged) {
    // The count line gives the desktop count and the manager's count for the handheld, each
    // right-aligned in a fixed width.
    const std::string count = "     Desktop =  3, Orvo organizer =    0";
    // A deleted handheld record is counted there but never copied, and the
    // handheld will not purge it.
    MakeDesktopFile();
    // A deleted record with no data. The manager counts four, and the handheld-to-desktop copy
    // leaves the desktop with three; the failing SyncPurgeDeleted leaves the record on the
    // handheld.
    LoadHandheld(DriverHandheld("record id=0x000104 flags=deleted,dirty\n"));
    Fail("SyncPurgeDeleted=16673");
    // Status 0 despite both: the purge failure is only logged, and RecountBothSides sets the
    // failed end without touching the status.
    EXPECT_EQ(Run(2), 0);
    const std::vector<LogLine> purge = {{10, SyncLogStrings().at(logtext::kCannotPurgeHandheld)},
                                        {-1, SyncLogStrings().at(logtext::kCheckConnections)}};
    std::vector<LogLine> expected = {{19, ""}, {-1, "-- Engine probe"}};
    expected.insert(expected.end(), purge.begin(), purge.end());  // only logged
    // Activity 14 is the count difference. RecountBothSides found the desktop's 3 below the
    // handheld's count less any damaged reads, and it prints the raw count of 4.
    expected.push_back({14, SyncLogStrings().at(logtext::kHandheldRecordsNotCopied)});
    expected.push_back({-1, "     Desktop =  3, Orvo organizer =    4"});
    expected.push_back({21, "Engine probe"});
    EXPECT_EQ(Log(), expected);
    syncmgr::ClearFaultRules();
    // Writes the handheld loses.
    Fresh();
    // Every write is dropped, so after CopyDesktopToHandheld the handheld holds none. Desktop 3
    // above handheld 0 logs the other message, the one keyed 3380.
    Fail("SyncWriteRecord=drop");
    EXPECT_EQ(Run(3), 0);
    EXPECT_EQ(
        Log(),
        (std::vector<LogLine>{
            {19, ""}, {-1, "-- Engine probe"}, {14, SyncLogStrings().at(3380)}, {-1, count}, {21, "Engine probe"}}));
    EXPECT_TRUE(Saved()) << "the desktop file is saved all the same";
}

TEST_F(Driver, AMissingDesktopFile) {
    LoadHandheld(DriverHandheld());
    for (std::int32_t type : {0, 1}) {
        Fresh();
        ASSERT_TRUE(!files::Exists(DesktopFile()) || files::DeleteFile(DesktopFile()));
        EXPECT_EQ(Run(type), 0);
        // OpenLocalTables rewrites both two-way types to 2 on kErrNoSuchFile, before RunModePass
        // picks the pass.
        EXPECT_EQ(lastType_, 2);
        EXPECT_EQ(DesktopCount(), 3);
        EXPECT_EQ(calls_["FastSync"] + calls_["SlowSync"], 0);
    }
    // Desktop overwrites handheld from nothing.
    ASSERT_TRUE(files::DeleteFile(DesktopFile()));
    Fresh();
    // Type 3 is not two-way, so it keeps its type and copies the empty table over the handheld.
    EXPECT_EQ(Run(3), 0);
    EXPECT_EQ(lastType_, 3);
    EXPECT_EQ(HandheldDb("AddressDB").records.size(), 0u);
    // Handheld overwrites desktop never reads the desktop file.
    Fresh();
    // Content OpenFrom could not read. Type 2 never calls OpenFrom, so the run succeeds and saves
    // over it.
    ASSERT_TRUE(files::WriteWholeFile(DesktopFile(), "not a table"));
    LoadHandheld(DriverHandheld());
    EXPECT_EQ(Run(2), 0);
    EXPECT_EQ(DesktopCount(), 3);
}

TEST_F(Driver, TheJournalGoesToTheSecondDatabase) {
    MakeDesktopFile(DriverHandheld("database \"AddrSyncDB\" creator=addr type=SYDB\n"));
    // The step engine adds 205 journal entries during the fast pass. The second database is not
    // the main one, so it takes them and then ends the loop.
    EXPECT_EQ(Run(0, {"AddressDB", "AddrSyncDB"}, EngineFlavour::Address, "Addresses.dat",
                  [](StepEngine& e) { e.fastJournalEntries = 205; }),
              0);
    EXPECT_EQ(Log(), CleanLog());
    const syncmgr::HandheldDatabase journal = HandheldDb("AddrSyncDB");
    ASSERT_EQ(journal.records.size(), 205u);
    for (std::size_t i = 0; i < journal.records.size(); ++i) {
        const std::string& d = journal.records[i].data;
        ASSERT_EQ(d.size(), 8u);
        bytes::ConstSpan s(reinterpret_cast<const std::uint8_t*>(d.data()), d.size());
        // Each 8-byte record holds the record id big-endian, then the change code; the step
        // engine's ids start at 0x100000.
        EXPECT_EQ(bytes::GetBE32(s, 0), 0x100000u + i);
        EXPECT_EQ(bytes::GetBE32(s, 4), kJournalModified);
    }
    EXPECT_EQ(syncmgr::YieldCount(), 2) << "after the 101st and the 202nd";
    // The main database was closed (twice: before the desktop file is saved,
    // and once its flags are cleared) before the second was opened, which
    // was closed too.
    std::vector<std::string> order;
    for (const std::string& l : syncmgr::Trace())
        if (l.rfind("SyncOpenDatabase", 0) == 0 || l.rfind("SyncCloseDatabase", 0) == 0)
            order.push_back(l.substr(0, 16));
    // Traces cut to 16 characters so opens and closes compare at one length. The third pair is the
    // journal database, opened by OpenRemoteDatabase and closed after WriteJournal.
    EXPECT_EQ(order, (std::vector<std::string>{"SyncOpenDatabase", "SyncCloseDatabas", "SyncOpenDatabase",
                                               "SyncCloseDatabas", "SyncOpenDatabase", "SyncCloseDatabas"}));
    // Writing stops at the first failure; the run still ends cleanly.
    Fresh();
    // The journal is not owned by the engine, so it is emptied to leave this run only its 5
    // entries.
    ChangeJournal().Clear();
    // The third write fails with a status that is not a communications error. WriteJournal stops
    // there, and OpenRemoteDatabase still closes the database and returns 0.
    Fail("SyncWriteRecord#3=16676");
    EXPECT_EQ(Run(0, {"AddressDB", "AddrSyncDB"}, EngineFlavour::Address, "Addresses.dat",
                  [](StepEngine& e) { e.fastJournalEntries = 5; }),
              0);
    EXPECT_EQ(Calls("SyncWriteRecord").size(), 3u);
    // The earlier run's 205 records stay; two of the five were written before the failure.
    EXPECT_EQ(HandheldDb("AddrSyncDB").records.size(), 205u + 2u);
    // A communications error there: nothing more is sent, the end line is.
    Fresh();
    ChangeJournal().Clear();
    // A communications error on the second write returns from OpenRemoteDatabase before the close,
    // and Synchronize returns before the detach.
    Fail("SyncWriteRecord#2=0x2001");
    EXPECT_EQ(Run(0, {"AddressDB", "AddrSyncDB"}, EngineFlavour::Address, "Addresses.dat",
                  [](StepEngine& e) { e.fastJournalEntries = 5; }),
              0x2001);
    EXPECT_EQ(Calls("SyncWriteRecord").size(), 2u);
    EXPECT_EQ(Calls("SyncCloseDatabase").size(), 2u) << "the main database only";
    EXPECT_FALSE(Called("SyncDetachConduit"));
    EXPECT_EQ(Log().back(), (LogLine{21, "Engine probe"}));
}

TEST_F(Driver, DatabaseNames) {
    LoadHandheld(DriverHandheld());
    {
        // No information list: the name pointer.
        Properties p(2, Folder(), "Addresses.dat", {"AddressDB"}, false);
        StepEngine e(p.p, EngineFlavour::Address);
        EXPECT_EQ(e.Engage(), 0);
        // CurrentDatabaseName takes the field up to 32 characters or its first zero.
        EXPECT_EQ(Calls("SyncOpenDatabase").at(0).substr(0, 28), "SyncOpenDatabase \"AddressDB\"");
    }
    {
        // A null entry: the name pointer.
        Fresh();
        Properties p(2, Folder(), "Addresses.dat", {"AddressDB"});
        // A null list entry falls back to the same index of databaseNames.
        p.list[0] = nullptr;
        StepEngine e(p.p, EngineFlavour::Address);
        EXPECT_EQ(e.Engage(), 0);
    }
    {
        // Neither: no database to open.
        Fresh();
        Properties p(2, Folder(), "Addresses.dat", {"AddressDB"}, false);
        p.p.databaseNames[0] = nullptr;
        StepEngine e(p.p, EngineFlavour::Address);
        // CurrentDatabaseName finds no name, so RunDatabase returns kErrRemoteDatabase before
        // opening anything; the run still writes its failed end line.
        EXPECT_EQ(e.Engage(), kErrRemoteDatabase);
        EXPECT_FALSE(Called("SyncOpenDatabase"));
        EXPECT_EQ(Log().back(), (LogLine{21, "Engine probe"}));
    }
    {
        // Another name first is a secondary database: the run stops after it.
        Fresh();
        // MemoDB is not the main name: it is opened for the journal and closed, the loop breaks,
        // and AddressDB is never reached. With no local table there is no save.
        EXPECT_EQ(Run(2, {"MemoDB", "AddressDB"}), 0);
        EXPECT_EQ(Calls("SyncOpenDatabase").size(), 1u);
        EXPECT_FALSE(Saved());
    }
}

TEST_F(Driver, AnAbsentDatabaseIsCreatedUnlessItIsToBeCopiedFrom) {
    LoadHandheld("device os=0x03000000\n");
    // SyncOpenDatabase answers kManagerNotFound. For any type but 2, OpenRemoteDatabase creates
    // the database from the properties' creator, card and type, with the name cut to fit the
    // create block.
    EXPECT_EQ(Run(3), 0);
    const syncmgr::HandheldDatabase db = HandheldDb("AddressDB");
    EXPECT_EQ(db.creator, 0x61646472u);
    EXPECT_EQ(db.type, 0x44415441u);
    ASSERT_TRUE(db.appInfo.has_value());
    EXPECT_EQ(db.appInfo->size(), CSyncEngine::kAppInfoSize) << "a new database's block written back whole";
    // Handheld overwrites desktop: nothing to create, the run fails.
    LoadHandheld("device os=0x03000000\n");
    Fresh();
    // Type 2 has nothing to copy from, so the not-found status is returned; Synchronize turns it
    // into 0 only for a flavour whose AbsentDatabaseHoldsNothing holds.
    EXPECT_EQ(Run(2), kManagerNotFound);
    EXPECT_FALSE(Called("SyncCreateDatabase"));
    EXPECT_EQ(Log().back(), (LogLine{21, "Engine probe"}));
}

TEST_F(Driver, ASortWarning) {
    MakeDesktopFile();
    // A sort warning adds two lines but leaves the end line at 20: it does not fail the run.
    EXPECT_EQ(Run(0, {"AddressDB"}, EngineFlavour::Address, "Addresses.dat", [](StepEngine& e) { e.sortWarning = 1; }),
              0);
    EXPECT_EQ(Log(), (std::vector<LogLine>{{19, ""},
                                           {-1, "-- Engine probe"},
                                           {15, SyncLogStrings().at(3346)},
                                           {-1, SyncLogStrings().at(3311)},
                                           {20, "Engine probe"}}));
    // Not after a communications error.
    MakeDesktopFile();
    // The restore's count fails with a communications error, so RunDatabase skips LogSortWarning
    // along with the recount.
    Fail("SyncGetDBRecordCount#1=0x2001");
    EXPECT_EQ(Run(0, {"AddressDB"}, EngineFlavour::Address, "Addresses.dat", [](StepEngine& e) { e.sortWarning = 1; }),
              0x2001);
    EXPECT_EQ(Log(), (std::vector<LogLine>{{19, ""}, {21, "Engine probe"}}));
}

TEST_F(Driver, AShortBlockIsWrittenBackWhole) {
    MakeDesktopFile();
    // An application block of two zero bytes, shorter than a category block.
    LoadHandheld("device os=0x03000000\ndatabase \"AddressDB\" creator=addr type=DATA\nappinfo 0000\n");
    // The run writes back a full kCategoryBlockSize block, which unpacks to Unfiled alone.
    EXPECT_EQ(Run(0), 0);
    const syncmgr::HandheldDatabase db = HandheldDb("AddressDB");
    ASSERT_TRUE(db.appInfo.has_value());
    ASSERT_EQ(db.appInfo->size(), kCategoryBlockSize);
    rectables::CCategoryMgr back;
    ASSERT_EQ(
        UnpackCategoryBlock(
            bytes::ConstSpan(reinterpret_cast<const std::uint8_t*>(db.appInfo->data()), db.appInfo->size()), back),
        0);
    ASSERT_EQ(back.GetCount(), 1) << "only Unfiled: the handheld had lost the others";
    EXPECT_EQ(back.FindIndex(0)->GetName(), "Unfiled");
}

TEST_F(Driver, ASubscriptionListThatDoesNotReadIsLeftAlone) {
    MakeDesktopFile();
    // Content the subscription loader does not accept.
    const std::string damaged = "ORVO-FILELINKS 1\nS =Work\n";
    ASSERT_TRUE(files::WriteWholeFile(Folder() + "Subsc.dat", damaged));
    EXPECT_EQ(Run(0), 0);
    // RunModePass calls SubLoadInfo and SubSaveInfo once each around the pass and ignores both
    // results; the unchanged bytes show the save wrote nothing.
    EXPECT_EQ(feedwire::CallLogForTesting(), (std::vector<std::string>{"SubLoadInfo " + Folder() + "Subsc.dat",
                                                                       "SubSaveInfo " + Folder() + "Subsc.dat"}));
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(Folder() + "Subsc.dat", &after));
    EXPECT_EQ(after, damaged);
}

TEST_F(Driver, TheExpenseFlavour) {
    const auto expense = EngineFlavour::Expense;
    // One database; no journal and no subscriptions.
    MakeDesktopFile(DriverHandheld("database \"AddrSyncDB\" creator=addr type=SYDB\n"));
    feedwire::ClearCallLogForTesting();
    // Two database names for the expense flavour, yet every open names AddressDB and no entry is
    // journalled: AddJournalEntry adds only when KeepsChangeJournal holds.
    EXPECT_EQ(
        Run(0, {"AddressDB", "AddrSyncDB"}, expense, "Addresses.dat", [](StepEngine& e) { e.fastJournalEntries = 3; }),
        0);
    for (const std::string& open : Calls("SyncOpenDatabase"))
        EXPECT_NE(open.find("\"AddressDB\""), std::string::npos) << open;
    EXPECT_TRUE(ChangeJournal().Entries().empty());
    EXPECT_EQ(calls_["ProcessSubscriptions"], 0);
    // HasFileLinks is false for this flavour, so neither ProcessSubscriptions nor the subscription
    // list is touched.
    EXPECT_TRUE(feedwire::CallLogForTesting().empty());
    // The address flavour does both.
    Fresh();
    EXPECT_EQ(Run(0, {"AddressDB"}), 0);
    EXPECT_EQ(calls_["ProcessSubscriptions"], 1);
    EXPECT_EQ(feedwire::CallLogForTesting().size(), 2u);  // the list loaded and saved around the pass

    // First-synchronisation value 1 turns fast into slow.
    for (EngineFlavour f : {expense, EngineFlavour::Address}) {
        Fresh();
        Properties p(0, Folder(), "Addresses.dat", {"AddressDB"});
        // firstSync 1 with a fast run. MarkAllLocalAsNew switches to slow only when
        // RenamedCategoriesNeedSlowSync holds, which here only the expense flavour does.
        p.p.firstSync = 1;
        StepEngine e(p.p, f);
        ASSERT_EQ(e.Engage(), 0);
        EXPECT_EQ(e.calls["SlowSync"], f == expense ? 1 : 0);
        EXPECT_EQ(e.calls["FastSync"], f == expense ? 0 : 1);
    }

    // A notice before each restore.
    const std::string smaller = "     Desktop =  3, Handheld =    4";
    // Desktop 3 against handheld 4: the expense flavour logs the restore attempt (activity 14)
    // before the copy and still ends clean at 20.
    LoadHandheld(DriverHandheld("record id=0x000104 data=" + Hex(RecordData({"Four"})) + "\n"));
    Fresh();
    EXPECT_EQ(Run(0, {"AddressDB"}, expense), 0);
    EXPECT_EQ(
        Log(),
        (std::vector<LogLine>{
            {19, ""}, {-1, "-- Engine probe"}, {14, SyncLogStrings().at(3391)}, {-1, smaller}, {20, "Engine probe"}}));
    // After that restore the desktop holds four and the handheld two, so the other notice comes
    // before CopyDesktopToHandheld.
    LoadHandheld(DriverHandheld().substr(0, DriverHandheld().find("record id=0x000103")));
    Fresh();
    EXPECT_EQ(Run(1, {"AddressDB"}, expense), 0);
    EXPECT_EQ(Log().at(2), (LogLine{14, SyncLogStrings().at(3392)}));
    EXPECT_EQ(Log().at(3), (LogLine{-1, "     Desktop =  4, Handheld =    2"}));

    // Handheld overwrites desktop without the database: no failure, no count asked.
    LoadHandheld("device os=0x03000000\n");
    Fresh();
    EXPECT_EQ(Run(2, {"AddressDB"}, expense), 0);
    EXPECT_EQ(Log(), CleanLog());
    EXPECT_FALSE(Called("SyncCreateDatabase"));
    EXPECT_FALSE(Called("SyncGetDBRecordCount"));
    EXPECT_EQ(DesktopCount(), 4) << "the desktop file is left as it was";
    // Another failure to find it still fails.
    Fresh();
    // Type 0 tries to create the database; the create's failure is returned, and only type 2 is
    // excused, so the end line is the failed one.
    Fail("SyncCreateDatabase=16387");
    EXPECT_EQ(Run(0, {"AddressDB"}, expense), kManagerNotFound);
    EXPECT_EQ(Log().back(), (LogLine{21, "Engine probe"}));
}

TEST_F(Driver, MarkingTheDesktopFileAsAllNew) {
    MakeDesktopFile();
    for (std::uint32_t os : {0x03000000u, 0x01000000u}) {
        SCOPED_TRACE(os);
        Properties p(0, Folder(), "Addresses.dat", {"AddressDB"});
        // firstSync 2 makes MarkAllLocalAsNew mark every record of the desktop file as added.
        p.p.firstSync = 2;
        StepEngine e(p.p, EngineFlavour::Address);
        ASSERT_EQ(e.OpenLocalTables(), 0);
        rectables::CAddressRecord r(static_cast<rectables::CAddressTable&>(*e.Local()));
        rectables::CBaseIterator it(*e.Local());
        ASSERT_EQ(it.FindFirst(r, 0), 0);
        // The first record is marked deleted beforehand; MarkAllLocalAsNew skips deleted records,
        // so it keeps its status and id.
        ASSERT_EQ(r.SetStatus(kRecordDeleted), 0);
        // Engage is never called here, so the OS version is set directly; below 0x02000000 each
        // marked record's id is set to 0.
        e.SetOsVersion(os);
        ASSERT_EQ(e.MarkAllLocalAsNew(), 0);
        std::vector<std::pair<int, bool>> got;
        for (int st = it.FindFirst(r, 0); st == 0; st = it.FindNext(r, 0))
            got.push_back({r.GetStatus(), r.GetRecordId() != 0});
        bool kept = os >= 0x02000000;
        // Status 1 is the added status the other two records take; their ids are kept only for the
        // newer OS.
        EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{kRecordDeleted, true}, {1, kept}, {1, kept}}));
    }
}

}  // namespace
}  // namespace orvo::conduits
