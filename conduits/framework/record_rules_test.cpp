// The rules of one record, through the fast and slow passes: a handheld
// record in each state against a desktop record in each state and a backup
// that is missing, equal or different, in both flavours. Each case states
// the desktop rows the rules leave, the rows after the desktop's changes
// were sent, the archive table, the handheld calls, the journal and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conduits/framework/run_test_support.h"
#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits {
namespace {

using runtest::Hex;
using runtest::Properties;
using runtest::RecordData;

using runtest::HandheldCalls;
using runtest::Journal;
using runtest::kId;
using runtest::LogEvents;
using runtest::PassEngine;
using runtest::Rows;

enum class Hh { Unchanged, Dirty, Deleted, Archived, ArchivedDirty };
const char* const kHhFlags[] = {"", " flags=dirty", " flags=deleted,dirty", " flags=archived", " flags=archived,dirty"};
const char* const kHhNames[] = {"unchanged", "dirty", "deleted", "archived", "archived+dirty"};

// A desktop record: status, archive bit and whether its contents are the
// handheld record's ("Hand") or its own ("Desk").
struct Desk {
    const char* label;
    int status;  // -1: no desktop record
    bool archived;
    bool same;
};
const Desk kNone{"none", -1, false, false}, kD0{"0", 0, false, false}, kD1{"1", 1, false, false},
    kD2{"2", 2, false, false}, kD2Same{"2 same", 2, false, true}, kD3{"3", 3, false, false}, kD4{"4", 4, false, false},
    kD8{"8", 8, false, false}, kA0{"archived 0", 0, true, false}, kA2{"archived 2", 2, true, false},
    kA2Same{"archived 2 same", 2, true, true};

struct Out {
    const char* decided;  // desktop rows when the rules are done
    const char* after;    // desktop rows after the pass
    const char* archive;
    const char* calls;
    const char* journal;  // address flavour; the expense flavour keeps none
    const char* log;
};

// Outcomes that many cases share.
const Out kHandStored{"101 0 0 Hand", "101 0 0 Hand", "", "P", "", ""};
const Out kNothing{"", "", "", "P", "", ""};
const Out kTakenAsDeleted{"101 0 0 Hand", "101 0 0 Hand", "", "P", "", "2"};
const Out kPendingGone{"101 8 0 Desk", "", "", "P", "8:101", ""};
const Out kHandArchivedDeskGone{"101 8 0 Desk", "", "101 0 0 Hand", "P", "8:101", ""};
const Out kBothKept{"0 3 0 Desk|101 0 0 Hand", "N 0 0 Desk|101 0 0 Hand", "", "P W0", "0:N", "0"};
// Added, modified and copied records are one group to the status order.
const Out kBothKeptNotArchived{"0 3 0 Desk|101 2 0 Hand", "N 0 0 Desk|101 0 0 Hand", "", "P W0 W101", "0:N 2:101", "1"};
const Out kDeskChangeWins{"101 2 0 Desk", "101 0 0 Desk", "", "P W101", "2:101", "2"};
const Out kDeskArchived{"101 2 1 Desk", "", "101 0 0 Desk", "D101 P", "8:101", ""};

struct Case {
    Hh hh;
    Desk desk;
    Out fast;         // type 0, whatever the backup
    Out slowChanged;  // type 1 without a backup or with a different one
    Out slowEqual;    // type 1 with a backup equal to the handheld record
};

// The handheld record is "Hand", id 0x101. Fast runs never read an
// unchanged record and never read the backup; slow runs first mark every
// unchanged desktop record not archived as pending.
const Case kCases[] = {
    // ---- unchanged on the handheld
    {Hh::Unchanged, kNone, {"", "", "", "P", "", ""}, kHandStored, kHandStored},
    {Hh::Unchanged,
     kD0,
     {"101 0 0 Desk", "101 0 0 Desk", "", "P", "", ""},
     kHandStored,
     {"101 0 0 Desk", "101 0 0 Desk", "", "P", "", ""}},
    {Hh::Unchanged,
     kD1,
     {"101 1 0 Desk", "N 0 0 Desk", "", "P W0", "0:N", ""},
     kHandStored,
     {"101 1 0 Desk", "N 0 0 Desk", "", "P W0", "0:N", ""}},
    {Hh::Unchanged,
     kD2,
     {"101 2 0 Desk", "101 0 0 Desk", "", "P W101", "2:101", ""},
     kBothKept,
     {"101 2 0 Desk", "101 0 0 Desk", "", "P W101", "2:101", ""}},
    {Hh::Unchanged,
     kD2Same,
     {"101 2 0 Hand", "101 0 0 Hand", "", "P W101", "2:101", ""},
     kHandStored,
     {"101 2 0 Hand", "101 0 0 Hand", "", "P W101", "2:101", ""}},
    {Hh::Unchanged,
     kD3,
     {"101 3 0 Desk", "N 0 0 Desk", "", "P W0", "0:N", ""},
     kHandStored,
     {"101 3 0 Desk", "N 0 0 Desk", "", "P W0", "0:N", ""}},
    {Hh::Unchanged,
     kD4,
     {"101 4 0 Desk", "", "", "D101 P", "8:101", ""},
     kTakenAsDeleted,
     {"101 4 0 Desk", "", "", "D101 P", "8:101", ""}},
    {Hh::Unchanged,
     kD8,
     {"101 8 0 Desk", "", "", "P", "8:101", ""},
     kHandStored,
     {"101 0 0 Desk", "101 0 0 Desk", "", "P", "", ""}},
    {Hh::Unchanged,
     kA0,
     {"101 0 1 Desk", "", "101 0 0 Desk", "D101 P", "8:101", ""},
     kTakenAsDeleted,
     {"101 4 0 Desk", "", "101 0 0 Desk", "D101 P", "8:101", ""}},
    {Hh::Unchanged, kA2, kDeskArchived, kBothKept, {"101 4 0 Desk", "", "101 0 0 Desk", "D101 P", "8:101", ""}},
    {Hh::Unchanged,
     kA2Same,
     {"101 2 1 Hand", "", "101 0 0 Hand", "D101 P", "8:101", ""},
     {"101 4 0 Hand", "", "101 0 0 Hand", "D101 P", "8:101", ""},
     {"101 4 0 Hand", "", "101 0 0 Hand", "D101 P", "8:101", ""}},
    // ---- changed on the handheld: the backup plays no part
    {Hh::Dirty, kNone, kHandStored, kHandStored, kHandStored},
    {Hh::Dirty, kD0, kHandStored, kHandStored, kHandStored},
    {Hh::Dirty, kD1, kHandStored, kHandStored, kHandStored},
    {Hh::Dirty, kD2, kBothKept, kBothKept, kBothKept},
    {Hh::Dirty, kD2Same, kHandStored, kHandStored, kHandStored},
    {Hh::Dirty, kD3, kHandStored, kHandStored, kHandStored},
    {Hh::Dirty, kD4, kTakenAsDeleted, kTakenAsDeleted, kTakenAsDeleted},
    {Hh::Dirty, kD8, kHandStored, kHandStored, kHandStored},
    {Hh::Dirty, kA0, kTakenAsDeleted, kTakenAsDeleted, kTakenAsDeleted},
    {Hh::Dirty, kA2, kBothKept, kBothKept, kBothKept},
    {Hh::Dirty,
     kA2Same,
     {"101 4 0 Hand", "", "101 0 0 Hand", "D101 P", "8:101", ""},
     {"101 4 0 Hand", "", "101 0 0 Hand", "D101 P", "8:101", ""},
     {"101 4 0 Hand", "", "101 0 0 Hand", "D101 P", "8:101", ""}},
    // ---- deleted on the handheld
    {Hh::Deleted, kNone, kNothing, kNothing, kNothing},
    {Hh::Deleted, kD0, kPendingGone, kPendingGone, kPendingGone},
    {Hh::Deleted, kD1, kPendingGone, kPendingGone, kPendingGone},
    {Hh::Deleted, kD2, kDeskChangeWins, kDeskChangeWins, kDeskChangeWins},
    {Hh::Deleted,
     kD2Same,
     {"101 2 0 Hand", "101 0 0 Hand", "", "P W101", "2:101", "2"},
     {"101 2 0 Hand", "101 0 0 Hand", "", "P W101", "2:101", "2"},
     {"101 2 0 Hand", "101 0 0 Hand", "", "P W101", "2:101", "2"}},
    {Hh::Deleted, kD3, kPendingGone, kPendingGone, kPendingGone},
    {Hh::Deleted, kD4, kPendingGone, kPendingGone, kPendingGone},
    {Hh::Deleted, kD8, kPendingGone, kPendingGone, kPendingGone},
    {Hh::Deleted,
     kA0,
     {"101 8 0 Desk", "", "101 0 0 Desk", "P", "8:101", ""},
     {"101 8 0 Desk", "", "101 0 0 Desk", "P", "8:101", ""},
     {"101 8 0 Desk", "", "101 0 0 Desk", "P", "8:101", ""}},
    {Hh::Deleted,
     kA2,
     {"101 8 0 Desk", "", "101 0 0 Desk", "P", "8:101", ""},
     {"101 8 0 Desk", "", "101 0 0 Desk", "P", "8:101", ""},
     {"101 8 0 Desk", "", "101 0 0 Desk", "P", "8:101", ""}},
    {Hh::Deleted,
     kA2Same,
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""},
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""},
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""}},
    // ---- archived on the handheld, unchanged: a slow run checks it against
    // the backup when the desktop changed the record
    {Hh::Archived,
     kNone,
     {"", "", "101 0 0 Hand", "P", "", ""},
     {"", "", "101 0 0 Hand", "P", "", ""},
     {"", "", "101 0 0 Hand", "P", "", ""}},
    {Hh::Archived, kD0, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::Archived, kD1, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::Archived, kD2, kDeskChangeWins, kBothKeptNotArchived, kDeskChangeWins},
    {Hh::Archived,
     kD2Same,
     {"101 2 0 Hand", "101 0 0 Hand", "", "P W101", "2:101", "2"},
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""},
     {"101 2 0 Hand", "101 0 0 Hand", "", "P W101", "2:101", "2"}},
    {Hh::Archived, kD3, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::Archived, kD4, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::Archived, kD8, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::Archived, kA0, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::Archived,
     kA2,
     {"101 2 1 Desk", "", "101 0 0 Desk", "D101 P", "8:101", "2"},
     kBothKeptNotArchived,
     {"101 2 1 Desk", "", "101 0 0 Desk", "D101 P", "8:101", "2"}},
    {Hh::Archived,
     kA2Same,
     {"101 2 1 Hand", "", "101 0 0 Hand", "D101 P", "8:101", "2"},
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""},
     {"101 2 1 Hand", "", "101 0 0 Hand", "D101 P", "8:101", "2"}},
    // ---- archived and changed on the handheld
    {Hh::ArchivedDirty,
     kNone,
     {"", "", "101 0 0 Hand", "P", "", ""},
     {"", "", "101 0 0 Hand", "P", "", ""},
     {"", "", "101 0 0 Hand", "P", "", ""}},
    {Hh::ArchivedDirty, kD0, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::ArchivedDirty, kD1, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::ArchivedDirty, kD2, kBothKeptNotArchived, kBothKeptNotArchived, kBothKeptNotArchived},
    {Hh::ArchivedDirty,
     kD2Same,
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""},
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""},
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""}},
    {Hh::ArchivedDirty, kD3, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::ArchivedDirty, kD4, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::ArchivedDirty, kD8, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::ArchivedDirty, kA0, kHandArchivedDeskGone, kHandArchivedDeskGone, kHandArchivedDeskGone},
    {Hh::ArchivedDirty, kA2, kBothKeptNotArchived, kBothKeptNotArchived, kBothKeptNotArchived},
    {Hh::ArchivedDirty,
     kA2Same,
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""},
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""},
     {"101 8 0 Hand", "", "101 0 0 Hand", "P", "8:101", ""}},
};

enum class Backup { None, Equal, Different };
const char* const kBackupNames[] = {"no backup", "equal backup", "different backup"};

// What the expense flavour makes of an outcome: the desktop version of a
// record changed on both sides is added at once (1, not 3), and it keeps
// no journal.
Out ForExpense(Out o, std::string* decided) {
    *decided = o.decided;
    for (std::size_t at = 0; (at = decided->find("0 3 0", at)) != std::string::npos; at += 5) (*decided)[at + 2] = '1';
    o.decided = decided->c_str();
    o.journal = "";
    return o;
}

class RecordRules : public runtest::RunTest {
protected:
    void Check(const Case& c, std::int32_t type, Backup backup, EngineFlavour flavour) {
        const bool expense = flavour == EngineFlavour::Expense;
        SCOPED_TRACE(std::string(kHhNames[static_cast<int>(c.hh)]) + " / desktop " + c.desk.label + " / type " +
                     std::to_string(type) + " / " + kBackupNames[static_cast<int>(backup)] +
                     (expense ? " / expense" : " / address"));
        (void)syncmgr::EndSession();  // the last case's database is still open
        // A deleted handheld record keeps no data.
        const std::string data = c.hh == Hh::Deleted ? "" : " data=" + Hex(RecordData({"Hand"}));
        ASSERT_NO_FATAL_FAILURE(
            LoadHandheld("device os=0x03000000\ndatabase \"AddressDB\" creator=addr type=DATA\n"
                         "record id=0x000101" +
                         std::string(kHhFlags[static_cast<int>(c.hh)]) + data + "\n"));
        std::vector<DeskRow> desk;
        if (c.desk.status >= 0) desk.push_back({kId, c.desk.status, c.desk.archived, c.desk.same ? "Hand" : "Desk"});
        ASSERT_NO_FATAL_FAILURE(WriteTable("Addresses.dat", desk));
        if (backup != Backup::None) {
            ASSERT_NO_FATAL_FAILURE(
                WriteTable("Addresses.bak", {{kId, 0, false, backup == Backup::Equal ? "Hand" : "Old"}}));
        }
        Properties p(type, Folder(), "Addresses.dat", {"AddressDB"});
        PassEngine e(p.p, flavour);
        ASSERT_NO_FATAL_FAILURE(OpenBothSides(e));
        const int st = type == kSyncFast ? e.FastSync() : e.SlowSync();
        Out want = type == kSyncFast ? c.fast : backup == Backup::Equal ? c.slowEqual : c.slowChanged;
        std::string decided;
        if (expense) want = ForExpense(want, &decided);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(e.decided, want.decided) << "the rules";
        EXPECT_EQ(Rows(e.Local()), want.after) << "after the pass";
        EXPECT_EQ(Rows(e.Archive()), want.archive);
        EXPECT_EQ(HandheldCalls(), want.calls);
        EXPECT_EQ(Journal(), want.journal);
        EXPECT_EQ(LogEvents(), want.log);
    }

    void CheckAll(EngineFlavour flavour) {
        for (const Case& c : kCases) {
            // The expense flavour never makes status 3 and does not send it.
            if (flavour == EngineFlavour::Expense && c.desk.status == 3) continue;
            for (std::int32_t type : {kSyncFast, kSyncSlow})
                for (Backup b : {Backup::None, Backup::Equal, Backup::Different}) Check(c, type, b, flavour);
        }
    }
};

TEST_F(RecordRules, AddressFlavour) { CheckAll(EngineFlavour::Address); }
TEST_F(RecordRules, ExpenseFlavour) { CheckAll(EngineFlavour::Expense); }

}  // namespace
}  // namespace orvo::conduits
