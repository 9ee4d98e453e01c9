// The synchronisation log's routines: the lines each writes, the heading,
// the texts and how they are filled in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "conduits/framework/log_texts.h"
#include "conduits/framework/run_test_support.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::conduits {
namespace {

using runtest::Properties;
using runtest::StepEngine;
using synclog::LogLine;

// Looks a text up in the built-in table; at() throws for a missing id, so a case naming an absent
// text fails loudly instead of matching an empty string.
std::string T(int id) { return SyncLogStrings().at(id); }

// Each test gets its own address table holding one record, named Lee with first name Ann, for the
// routines that describe a record.
class LogRoutines : public runtest::RunTest {
protected:
    // The base set-up runs first, and appending must succeed before the record's fields are set.
    void SetUp() override {
        RunTest::SetUp();
        ASSERT_EQ(table_.AppendBlankRecord(record_), 0);
        record_.SetName("Lee");
        record_.SetFirst("Ann");
    }
    // Clears the log, builds a fresh engine of the given flavour on sync-type-0 properties, sets
    // its OS version, runs the routine and returns only the lines it wrote. Every call starts a
    // new engine on an empty log, so each one writes its heading anew.
    std::vector<LogLine> Lines(EngineFlavour flavour, std::uint32_t os,
                               const std::function<void(StepEngine&, rectables::CBaseRecord&)>& write) {
        ClearLog();
        Properties p(0, Folder(), "Addresses.dat", {"AddressDB"});
        StepEngine e(p.p, flavour);
        e.SetOsVersion(os);
        write(e, record_);
        return Log();
    }
    rectables::CAddressTable table_;
    // Bound to table_, which is declared above it and so is constructed first.
    rectables::CAddressRecord record_{table_};
};

// One case per routine, each with the exact lines and activity codes expected from a fresh log;
// routines that skip the heading expect no head line.
TEST_F(LogRoutines, EachRoutineWritesItsLines) {
    using R = rectables::CBaseRecord;
    // "Engine probe" is the probe engine's log name, as the do-nothing case shows.
    const LogLine head{-1, "-- Engine probe"};
    // How the fixture record is described: seven spaces and the last name.
    const std::string lee = "       Lee";
    struct Case {
        const char* name;
        std::function<void(StepEngine&, R&)> write;
        std::vector<LogLine> lines;
        EngineFlavour flavour = EngineFlavour::Address;
        // The default OS version is above 0x02FFFFFF, so add-failed uses the menu wording unless a
        // case sets the older version.
        std::uint32_t os = 0x03000000;
    } cases[] = {
        {"do nothing",
         [](StepEngine& e, R&) { e.LogDoNothing(); },
         {{-1, "Engine probe - sync configured to Do Nothing"}}},
        {"both modified",
         [](StepEngine& e, R& r) { e.LogBothModified(r); },
         {head,
          {0, "   - The following record was modified on both the Orvo Desktop and the handheld:\n" + lee +
                  "\n       Both versions of this record were copied to the Orvo Desktop and the handheld. "
                  "Delete the unwanted record and perform a Zumlink operation again."}}},
        {"both modified, not archived",
         [](StepEngine& e, R& r) { e.LogBothModifiedNotArchived(r); },
         {head,
          {1, "   - The following record was modified on both the Orvo Desktop and the handheld:\n" + lee +
                  "\n       Both versions of this record were copied to the Orvo Desktop and the handheld. The "
                  "record marked to be archived was not archived.  Delete the unwanted record and perform a "
                  "Zumlink operation again."}}},
        {"modified and deleted",
         [](StepEngine& e, R& r) { e.LogModifiedAndDeleted(r); },
         {head,
          {2, "   - The following record was modified on one platform and deleted on the other:\n" + lee +
                  "\n       The modified version will appear on both platforms."}}},
        {"category limit",
         [](StepEngine& e, R&) { e.LogCategoryLimit("Golf"); },
         {head, {3, T(3324) + " 'Golf'"}, {-1, T(3325)}}},
        {"category deleted",
         [](StepEngine& e, R&) { e.LogCategoryDeleted("Desktop", "Golf"); },
         {head, {4, "   - Desktop category 'Golf' has been deleted."}}},
        {"moved to 1970",
         [](StepEngine& e, R& r) { e.LogMovedTo1970(r); },
         {head,
          {5,
           "   - The Orvo Desktop does not support Expense items before 1970. The following Expense item "
           "was moved to 1970:\n" +
               lee}}},
        {"custom currency",
         [](StepEngine& e, R&) { e.LogCustomCurrencyOverwritten("Kr", "SEK"); },
         {{6, T(3386)}, {-1, "     label 'Kr' was overwritten by the Desktop label 'SEK'"}}},
        {"category move failed",
         [](StepEngine& e, R&) { e.LogCategoryMoveFailed("Golf"); },
         {head, {7, "   - Could not move the records in category 'Golf' to 'Unfiled'."}, {-1, T(3311)}}},
        {"read failed", [](StepEngine& e, R&) { e.LogReadRemoteFailed(); }, {head, {8, T(3323)}, {-1, T(3311)}}},
        {"add failed",
         [](StepEngine& e, R& r) { e.LogAddRemoteFailed(r); },
         {head, {9, T(3316)}, {-1, lee}, {-1, T(3369)}}},
        {"add failed, older handheld",
         [](StepEngine& e, R& r) { e.LogAddRemoteFailed(r); },
         {head, {9, T(3316)}, {-1, lee}, {-1, T(3312)}},
         EngineFlavour::Address,
         0x02FFFFFF},
        {"purge failed", [](StepEngine& e, R&) { e.LogPurgeRemoteFailed(); }, {head, {10, T(3317)}, {-1, T(3311)}}},
        {"change failed",
         [](StepEngine& e, R& r) { e.LogChangeRemoteFailed(r); },
         {head, {11, T(3319)}, {-1, lee}, {-1, T(3311)}}},
        {"delete failed",
         [](StepEngine& e, R& r) { e.LogDeleteRemoteFailed(r); },
         {head, {12, T(3318)}, {-1, lee}, {-1, T(3311)}}},
        {"copy to desktop failed",
         [](StepEngine& e, R& r) { e.LogCopyToDesktopFailed(r); },
         {head, {13, T(3320)}, {-1, lee}}},
        {"handheld records not copied",
         [](StepEngine& e, R&) { e.LogHandheldRecordsNotCopied(2, 5); },
         {head, {14, T(3379)}, {-1, "     Desktop =  2, Orvo organizer =    5"}}},
        {"desktop records not copied",
         [](StepEngine& e, R&) { e.LogDesktopRecordsNotCopied(3, 0); },
         {head, {14, T(3380)}, {-1, "     Desktop =  3, Orvo organizer =    0"}}},
        {"restore from the handheld",
         [](StepEngine& e, R&) { e.LogRestoreAttempt(2, 5); },
         {head, {14, T(3391)}, {-1, "     Desktop =  2, Handheld =    5"}},
         EngineFlavour::Expense},
        {"restore from the desktop",
         [](StepEngine& e, R&) { e.LogRestoreAttempt(5, 2); },
         {head, {14, T(3392)}, {-1, "     Desktop =  5, Handheld =    2"}},
         EngineFlavour::Expense},
        {"sort warning", [](StepEngine& e, R&) { e.LogSortWarning(); }, {head, {15, T(3346)}, {-1, T(3311)}}},
        {"archive failed", [](StepEngine& e, R&) { e.LogArchiveFailed(); }, {head, {16, T(3347)}, {-1, T(3313)}}},
        {"archive failed with its reason",
         [](StepEngine& e, R&) { e.LogArchiveFailed("Access is denied."); },
         {head, {16, T(3347)}, {-1, T(3313)}, {-1, "     Access is denied."}}},
        {"save failed", [](StepEngine& e, R&) { e.LogSaveFailed(); }, {head, {17, T(3348)}, {-1, T(3313)}}},
        {"save failed with its reason",
         [](StepEngine& e, R&) { e.LogSaveFailed("Access is denied."); },
         {head, {17, T(3348)}, {-1, T(3313)}, {-1, "     Access is denied."}}},
        {"desktop file not read",
         [](StepEngine& e, R&) { e.LogReadDesktopFailed("The file is damaged."); },
         {head, {17, "   - Could not read the Desktop file."}, {-1, "     The file is damaged."}}},
        {"file-link record modified",
         [](StepEngine& e, R& r) { e.LogFileLinkRecordModified(r); },
         {head,
          {23, "   - The following record in a File Link category was modified:\n" + lee +
                   "\n       This record may be duplicated if it exists in the linked file."}}},
        {"file link updated",
         [](StepEngine& e, R&) { e.LogFileLinkUpdated("Golf", "C:\\golf.csv", true); },
         {head, {24, T(3361)}, {-1, "     Golf  with data from  C:\\golf.csv"}}},
        {"file link updated, rows left out",
         [](StepEngine& e, R&) { e.LogFileLinkUpdated("Golf", "C:\\golf.csv", true, "   1 row(s) left"); },
         {head, {24, T(3361)}, {-1, "     Golf  with data from  C:\\golf.csv"}, {-1, "   1 row(s) left"}}},
        {"file link not updated",
         [](StepEngine& e, R&) { e.LogFileLinkUpdated("Golf", "C:\\golf.csv", false); },
         {head, {24, T(3362)}, {-1, "     Golf  with data from  C:\\golf.csv"}, {-1, T(3368)}}},
        {"file link terminated",
         [](StepEngine& e, R&) { e.LogFileLinkTerminated("Golf", "C:\\golf.csv"); },
         {head, {25, "   - The file link for category 'Golf' to the file 'C:\\golf.csv' was terminated."}}},
        {"custom label",
         [](StepEngine& e, R&) { e.LogCustomLabelOverwritten("Birthday", "Born"); },
         {{-1,
           "   - A custom label was modified on the Orvo Desktop and the handheld.  The handheld label "
           "'Birthday' was overwritten by the Orvo Desktop label 'Born'."}}},
    };
    // SCOPED_TRACE puts the case name into every failure message, since all cases share one
    // EXPECT_EQ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(c.flavour, c.os, c.write), c.lines);
    }
}

// Three events between a start entry and a failed-end entry give 8 lines: start, one heading, 2
// lines for the sort warning, 2 for the copy failure, 1 for the deleted category, and the end. The
// heading comes second, straight after the start.
TEST_F(LogRoutines, OneHeadingForSeveralEvents) {
    auto lines = Lines(EngineFlavour::Address, 0x03000000, [](StepEngine& e, rectables::CBaseRecord& r) {
        (void)SyncLogWrite("", synclog::kActivityStart, 0);
        e.LogSortWarning();
        e.LogCopyToDesktopFailed(r);
        e.LogCategoryDeleted("Desktop", "Golf");
        (void)SyncLogWrite("Engine probe", synclog::kActivityEndFailed, 0);
    });
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], (LogLine{-1, "-- Engine probe"}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), LogLine{-1, "-- Engine probe"}), 1);
    // A log that says the heading is written gets none.
    Fail("SyncLogQuery=1");
    lines =
        Lines(EngineFlavour::Address, 0x03000000, [](StepEngine& e, rectables::CBaseRecord&) { e.LogSortWarning(); });
    EXPECT_EQ(lines, (std::vector<LogLine>{{15, T(3346)}, {-1, T(3311)}}));
}

TEST_F(LogRoutines, TheLogNameIsCutTo39Bytes) {
    // A conduit whose name is longer than the log takes.
    struct LongName : StepEngine {
        using StepEngine::StepEngine;
        // snprintf cuts the 60 Ns to size-1 bytes; LogName then keeps at most 39 of them.
        void GetLogName(char* text, int size) override {
            const std::string name(60, 'N');
            std::snprintf(text, static_cast<std::size_t>(size), "%s", name.c_str());
        }
    };
    // The handheld holds the one database named in the properties, so a run with sync type 2 can
    // go through.
    LoadHandheld("database \"AddressDB\" creator=addr type=DATA\n");
    ClearLog();
    Properties p(2, Folder(), "Addresses.dat", {"AddressDB"});
    LongName e(p.p, EngineFlavour::Address);
    EXPECT_EQ(e.LogName(), std::string(39, 'N'));
    // The whole run writes only two lines, activity 19 with empty text and activity 20 carrying
    // the cut name, and no heading.
    ASSERT_EQ(e.Engage(), 0);
    EXPECT_EQ(Log(), (std::vector<LogLine>{{19, ""}, {20, std::string(39, 'N')}}));
}

// The file name's length is chosen so that the line and the file total exactly 126 bytes, then
// 127, which sit on either side of the split.
TEST_F(LogRoutines, AFileLinkLineAndItsFileSplitPast126Bytes) {
    const std::string category = "Golf";
    const std::string line = "     Golf  with data from  ";
    for (std::size_t total : {126u, 127u}) {
        SCOPED_TRACE(total);
        // The line is 27 bytes and "C:\\" is 3, so a total of 126 needs 126 - 27 - 3 = 96 x's.
        const std::string file = "C:\\" + std::string(total - line.size() - 3, 'x');
        auto lines = Lines(EngineFlavour::Address, 0x03000000,
                           [&](StepEngine& e, rectables::CBaseRecord&) { e.LogFileLinkUpdated(category, file, true); });
        if (total <= 126)
            EXPECT_EQ(lines, (std::vector<LogLine>{{-1, "-- Engine probe"}, {24, T(3361)}, {-1, line + file}}));
        else
            EXPECT_EQ(lines, (std::vector<LogLine>{{-1, "-- Engine probe"}, {24, T(3361)}, {-1, line}, {-1, file}}));
    }
}

// Long texts come back whole from the language module or the table and match the table; 3300 is in
// neither, so it loads empty.
TEST_F(LogRoutines, TextsAreLoadedWhole) {
    Properties p(0, Folder(), "Addresses.dat", {"AddressDB"});
    StepEngine e(p.p, EngineFlavour::Address);
    for (int id : {3312, 3369, 3371, 3375, 3376, 3377, 3379, 3380, 3382}) {
        EXPECT_GT(e.LoadLogText(id).size(), 128u) << id;
        EXPECT_EQ(e.LoadLogText(id), T(id));
    }
    EXPECT_GT(e.LoadLogText(3376).size(), 256u);
    EXPECT_EQ(e.LoadLogText(3300), "") << "a number the table does not hold";
    // The table's texts byte for byte, by length and a sample.
    EXPECT_EQ(SyncLogStrings().size(), 38u + 10u) << "the table's texts and the conduits' own";
    EXPECT_EQ(T(3370), "sync configured to Do Nothing");
    EXPECT_EQ(T(3311), "     Please check your connections and try again.");
    EXPECT_EQ(T(3387), "     label '%s' was overwritten by the Desktop label '%s'");
}

// FormatLogText fills %s and %d or %ld, with an optional width and a left-justify flag, and turns
// %% into %. A conversion with no argument left, an argument of the wrong kind, any other
// conversion and a trailing % are all copied as they stand.
TEST(LogFormat, PrintfConversionsWithAWidth) {
    struct Case {
        const char* format;
        std::vector<LogArg> args;
        const char* out;
    } cases[] = {
        {kCountLineFormat,
         {std::string("Desktop"), 3L, std::string("Orvo organizer"), 0L},
         "     Desktop =  3, Orvo organizer =    0"},
        {kCountLineFormat,
         {std::string("Desktop"), 12345L, std::string("Handheld"), 123456L},
         "     Desktop = 12345, Handheld = 123456"},
        {"%1s|%5s|%-5s|", {std::string(""), std::string("ab"), std::string("ab")}, " |   ab|ab   |"},
        {"%d %ld %3d", {7L, -12L, 5L}, "7 -12   5"},
        {"100%% %s", {std::string("done")}, "100% done"},
        {"%s and %s", {std::string("one")}, "one and %s"},  // no second argument
        {"%d", {std::string("text")}, "%d"},                // an argument of another kind
        {"%x %n %s %", {std::string("a")}, "%x %n a %"},    // other conversions stay as they are
        {"%1", {std::string("a")}, "%1"},
    };
    for (const Case& c : cases) {
        std::string out;
        // FormatLogText takes a braced list, so each argument count the cases use needs its own
        // call; any other count fails the test.
        switch (c.args.size()) {
            case 1: out = FormatLogText(c.format, {c.args[0]}); break;
            case 3: out = FormatLogText(c.format, {c.args[0], c.args[1], c.args[2]}); break;
            case 4: out = FormatLogText(c.format, {c.args[0], c.args[1], c.args[2], c.args[3]}); break;
            default: FAIL();
        }
        EXPECT_EQ(out, c.out) << c.format;
    }
}

}  // namespace
}  // namespace orvo::conduits
