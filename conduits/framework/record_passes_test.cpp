// The record passes: the sending of the desktop's changes (records the
// handheld does not hold, in each state), failures of the handheld, the
// buffers and the converters, and what the two overwrite passes leave on
// each side.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conduits/framework/run_test_support.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::conduits {
namespace {

using runtest::HandheldCalls;
using runtest::Hex;
using runtest::Journal;
using runtest::LogEvents;
using runtest::PassEngine;
using runtest::Properties;
using runtest::RecordData;
using runtest::Rows;

// The log's activities of the failures below.
constexpr const char* kReadFailed = "8";
constexpr const char* kAddFailed = "9";
constexpr const char* kPurgeFailed = "10";
constexpr const char* kChangeFailed = "11";
constexpr const char* kDeleteFailed = "12";

// The handheld holds `records` ("id flags name" lines made by Record).
std::string Handheld(const std::vector<std::string>& records = {}) {
    std::string s = "device os=0x03000000\ndatabase \"AddressDB\" creator=addr type=DATA\n";
    for (const std::string& r : records) s += r + "\n";
    return s;
}
std::string Record(std::uint32_t id, const std::string& flags, const std::string& name) {
    char head[32];
    std::snprintf(head, sizeof head, "record id=0x%06x", static_cast<unsigned>(id));
    std::string line = head;
    if (!flags.empty()) line += " flags=" + flags;
    if (flags.find("deleted") == std::string::npos) line += " data=" + Hex(RecordData({name}));
    return line;
}

// A converter that refuses every handheld record.
class RefusingConverter : public CProbeConverter {
public:
    RefusingConverter() : CProbeConverter(0) {}
    int ConvertFromRemote(rectables::CBaseRecord&, syncmgr::RemoteRecordBlock&) override { return 77; }
};

class Passes : public runtest::RunTest {
protected:
    // One pass of `type` (0 fast, 1 slow, 2 and 3 the overwrites) over the
    // handheld and desktop given; `set` prepares the engine.
    int Pass(std::int32_t type, const std::string& handheld, const std::vector<DeskRow>& desk,
             EngineFlavour flavour = EngineFlavour::Address, const std::function<void(PassEngine&)>& set = nullptr) {
        (void)syncmgr::EndSession();
        LoadHandheld(handheld);
        WriteTable("Addresses.dat", desk);
        Properties p(type, Folder(), "Addresses.dat", {"AddressDB"});
        engine_ = std::make_unique<PassEngine>(p.p, flavour);
        OpenBothSides(*engine_);
        if (set) set(*engine_);
        switch (type) {
            case kSyncFast: return engine_->FastSync();
            case kSyncSlow: return engine_->SlowSync();
            case kSyncHandheldOverwrites: return engine_->CopyHandheldToDesktop();
            default: return engine_->CopyDesktopToHandheld();
        }
    }
    // The handheld's records after the pass: "id flags name", "|" between.
    static std::string HandheldRecords() {
        std::string out;
        for (const syncmgr::HandheldRecord& r : HandheldDb("AddressDB").records) {
            std::string name(r.data.begin(), r.data.end());
            name = name.substr(0, name.find('\0'));
            out += (out.empty() ? "" : "|") + runtest::IdText(r.id) + " " + std::to_string(r.attributes) + " " + name;
        }
        return out;
    }
    std::unique_ptr<PassEngine> engine_;
};

// The desktop's changes, one record at a time that the handheld does not
// hold (it holds only 0x101, unchanged), sent by a fast run.
TEST_F(Passes, DesktopChangesOfARecordTheHandheldLacks) {
    struct Case {
        const char* name;
        DeskRow row;
        const char* after;
        const char* archive;
        const char* calls;
        const char* journal;
    } cases[] = {
        {"unchanged", {0x300, 0, false, "Desk"}, "300 0 0 Desk", "", "P", ""},
        {"added", {0, 1, false, "Desk"}, "N 0 0 Desk", "", "P W0", "0:N"},
        {"added with an id", {0x300, 1, false, "Desk"}, "N 0 0 Desk", "", "P W0", "0:N"},
        {"modified", {0x300, 2, false, "Desk"}, "300 0 0 Desk", "", "P W300", "2:300"},
        {"second version", {0, 3, false, "Desk"}, "N 0 0 Desk", "", "P W0", "0:N"},
        {"deleted", {0x300, 4, false, "Desk"}, "", "", "D300 P", "8:300"},
        {"deleted, never sent", {0, 4, false, "Desk"}, "", "", "P", "8:0"},
        {"pending", {0x300, 8, false, "Desk"}, "", "", "P", "8:300"},
        {"archived", {0x300, 0, true, "Desk"}, "", "300 0 0 Desk", "D300 P", "8:300"},
        {"archived and modified", {0x300, 2, true, "Desk"}, "", "300 0 0 Desk", "D300 P", "8:300"},
        {"archived, never sent", {0, 2, true, "Desk"}, "", "0 0 0 Desk", "P", "8:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pass(kSyncFast, Handheld({Record(0x101, "", "Hand")}), {c.row}), 0);
        EXPECT_EQ(Rows(engine_->Local()), c.after);
        EXPECT_EQ(Rows(engine_->Archive()), c.archive);
        EXPECT_EQ(HandheldCalls(), c.calls);
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_EQ(LogEvents(), "");
    }
    // All at once: removals, then the purge, then the writes, whatever the
    // order of the file.
    EXPECT_EQ(Pass(kSyncFast, Handheld({Record(0x101, "", "Hand")}),
                   {{0x301, 2, false, "B"},
                    {0x302, 4, false, "C"},
                    {0, 1, false, "D"},
                    {0x303, 0, true, "E"},
                    {0x304, 8, false, "F"},
                    {0x305, 0, false, "G"}}),
              0);
    EXPECT_EQ(HandheldCalls(), "D302 D303 P W301 W0");
    EXPECT_EQ(Journal(), "8:302 8:303 8:304 2:301 0:N");
    EXPECT_EQ(Rows(engine_->Local()), "301 0 0 B|N 0 0 D|305 0 0 G");
    // The expense flavour keeps no journal.
    EXPECT_EQ(Pass(kSyncFast, Handheld(), {{0x301, 2, false, "B"}, {0x302, 4, false, "C"}}, EngineFlavour::Expense), 0);
    EXPECT_EQ(HandheldCalls(), "D302 P W301");
    EXPECT_EQ(Journal(), "");
}

TEST_F(Passes, FailuresOfTheHandheldWhileSending) {
    struct Case {
        const char* name;
        const char* rule;
        std::vector<DeskRow> desk;
        int status;
        const char* after;
        const char* calls;
        const char* journal;
        const char* log;
    } cases[] = {
        // A failed add keeps its status and stops the pass.
        {"add",
         "SyncWriteRecord=16673",
         {{0, 1, false, "A"}, {0x302, 2, false, "B"}},
         16673,
         "0 1 0 A|302 2 0 B",
         "P W0!",
         "0:0",
         kAddFailed},
        // A failed change stops it too, unless the manager says it may go on.
        {"change",
         "SyncWriteRecord#1=16673",
         {{0x301, 2, false, "A"}, {0x302, 2, false, "B"}},
         16673,
         "301 2 0 A|302 2 0 B",
         "P W301!",
         "2:301",
         kChangeFailed},
        {"change, 16403",
         "SyncWriteRecord#1=16403",
         {{0x301, 2, false, "A"}, {0x302, 2, false, "B"}},
         0,
         "301 2 0 A|302 0 0 B",
         "P W301! W302",
         "2:301 2:302",
         kChangeFailed},
        {"change, 16404",
         "SyncWriteRecord#1=16404",
         {{0x301, 2, false, "A"}, {0x302, 2, false, "B"}},
         0,
         "301 2 0 A|302 0 0 B",
         "P W301! W302",
         "2:301 2:302",
         kChangeFailed},
        // A failed delete stops the pass only on a communications error.
        {"delete",
         "SyncDeleteRecord#1=16673",
         {{0x301, 4, false, "A"}, {0x302, 4, false, "B"}},
         0,
         "",
         "D301! D302 P",
         "8:301 8:302",
         ""},
        {"delete, link lost",
         "SyncDeleteRecord#1=0x2001",
         {{0x301, 4, false, "A"}, {0x302, 4, false, "B"}},
         0x2001,
         "",
         "D301!",
         "8:301",
         kDeleteFailed},
        // A purge that fails is logged and stops the pass before the writes.
        {"purge",
         "SyncPurgeDeleted=16673",
         {{0x301, 4, false, "A"}, {0, 1, false, "B"}},
         16673,
         "0 1 0 B",
         "D301 P!",
         "8:301",
         kPurgeFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int st = Pass(kSyncFast, Handheld({Record(0x301, "", "A"), Record(0x302, "", "B")}), c.desk,
                            EngineFlavour::Address, [&](PassEngine&) { Fail(c.rule); });
        syncmgr::ClearFaultRules();
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(Rows(engine_->Local()), c.after);
        EXPECT_EQ(HandheldCalls(), c.calls);
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_EQ(LogEvents(), c.log);
    }
    // The record an add failed on goes at the next run.
    ASSERT_EQ(Pass(kSyncFast, Handheld(), {{0, 1, false, "A"}}, EngineFlavour::Address,
                   [&](PassEngine&) { Fail("SyncWriteRecord=16673"); }),
              16673);
    syncmgr::ClearFaultRules();
    ASSERT_EQ(engine_->SaveLocalTable((Folder() + "Addresses.dat").c_str()), 0);
    (void)syncmgr::EndSession();
    Properties p(kSyncFast, Folder(), "Addresses.dat", {"AddressDB"});
    PassEngine next(p.p, EngineFlavour::Address);
    ASSERT_NO_FATAL_FAILURE(OpenBothSides(next));
    EXPECT_EQ(next.FastSync(), 0);
    EXPECT_EQ(HandheldCalls(), "P W0");
    EXPECT_EQ(Rows(next.Local()), "N 0 0 A");
    (void)syncmgr::EndSession();
    EXPECT_EQ(HandheldDb("AddressDB").records.size(), 1u);
}

TEST_F(Passes, BuffersAndConverters) {
    const std::string handheld = Handheld({Record(0x101, "dirty", "Hand")});
    struct Case {
        const char* name;
        std::int32_t type;
        std::vector<DeskRow> desk;
        int nthBuffer;  // the buffer that cannot be had (1: the reader's)
        bool refuse;    // the converter refuses handheld records
        int status;
        const char* after;  // desktop rows after
    } cases[] = {
        {"no buffer to read into", kSyncFast, {}, 1, false, kErrNoBuffer, ""},
        {"no buffer for an add", kSyncFast, {{0, 1, false, "A"}}, 2, false, kErrAddBuffer, "0 1 0 A|101 0 0 Hand"},
        {"no buffer for a change",
         kSyncFast,
         {{0x301, 2, false, "A"}},
         2,
         false,
         kErrChangeBuffer,
         "301 2 0 A|101 0 0 Hand"},
        {"no buffer for an add, overwriting the handheld",
         kSyncDesktopOverwrites,
         {{0x301, 0, false, "A"}},
         1,
         false,
         kErrAddBuffer,
         "301 0 0 A"},
        {"a handheld record the converter refuses",
         kSyncSlow,
         {{0x301, 0, false, "A"}},
         0,
         true,
         kErrConvertFromRemote,
         "301 8 0 A"},
        {"the same, overwriting the desktop", kSyncHandheldOverwrites, {}, 0, true, kErrConvertFromRemote, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int st = Pass(c.type, handheld, c.desk, EngineFlavour::Address, [&](PassEngine& e) {
            if (c.nthBuffer) e.FailRecordBufferForTesting(c.nthBuffer);
            if (c.refuse) e.SetConverter(std::make_unique<RefusingConverter>());
        });
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(Rows(engine_->Local()), c.after);
    }
    // A record too big for the handheld's buffer: 4111, and it stays added.
    EXPECT_EQ(Pass(kSyncFast, Handheld(), {{0, 1, false, std::string(9100, 'x')}}), kErrConvertToRemote);
    EXPECT_EQ(HandheldCalls(), "P");
    EXPECT_EQ(LogEvents(), kAddFailed);
    rectables::CAddressRecord r(static_cast<rectables::CAddressTable&>(*engine_->Local()));
    ASSERT_EQ(rectables::CBaseIterator(*engine_->Local()).FindFirst(r, 0), 0);
    EXPECT_EQ(r.GetStatus(), kRecordAdded);
}

TEST_F(Passes, TablesThatCannotBeWorkedOn) {
    // No work table, or no row on it: 4100.
    EXPECT_EQ(Pass(kSyncFast, Handheld(), {}, EngineFlavour::Address, [](PassEngine& e) { e.DropWorkTable(); }),
              kErrRemoteDatabase);
    EXPECT_EQ(Pass(kSyncHandheldOverwrites, Handheld(), {}, EngineFlavour::Address,
                   [](PassEngine&) { rectables::FailNextCallForTesting(rectables::FaultOp::AppendBlankRecord, 1); }),
              kErrRemoteDatabase);
    // A sort that fails: the rules return its status, the sending 4107.
    EXPECT_EQ(
        Pass(kSyncFast, Handheld({Record(0x101, "dirty", "Hand")}), {{0x101, 0, false, "Desk"}}, EngineFlavour::Address,
             [](PassEngine&) { rectables::FailNextCallForTesting(rectables::FaultOp::Sort, 55); }),
        55);
    EXPECT_EQ(Rows(engine_->Local()), "101 0 0 Desk") << "nothing decided";
    EXPECT_EQ(Pass(kSyncFast, Handheld(), {{0x301, 2, false, "A"}}, EngineFlavour::Address,
                   [](PassEngine&) { rectables::FailNextCallForTesting(rectables::FaultOp::Sort, 55); }),
              kErrSortByStatus);
    EXPECT_EQ(HandheldCalls(), "");
}

TEST_F(Passes, AReadThatFailsEndsTheLoopAndLosesNothing) {
    const std::string handheld =
        Handheld({Record(0x101, "", "A"), Record(0x102, "archived", "B"), Record(0x103, "", "C")});
    // Slow: the records not read stay on the desktop and the archived one
    // stays on the handheld; the desktop's own change is still sent.
    EXPECT_EQ(Pass(kSyncSlow, handheld, {{0x101, 0, false, "A"}, {0x103, 0, false, "C"}, {0x301, 2, false, "D"}},
                   EngineFlavour::Address, [&](PassEngine&) { Fail("SyncReadRecordAt#2=16673"); }),
              0);
    syncmgr::ClearFaultRules();
    EXPECT_EQ(Rows(engine_->Local()), "301 0 0 D|101 0 0 A|103 0 0 C");
    EXPECT_EQ(HandheldCalls(), "W301");
    EXPECT_EQ(LogEvents(), kReadFailed);
    EXPECT_EQ(Rows(engine_->Archive()), "");
    (void)syncmgr::EndSession();
    EXPECT_EQ(HandheldDb("AddressDB").records.size(), 4u) << "three kept, one added";
    // Overwriting the desktop: a part of the handheld is no copy of it. The
    // pass fails (so the desktop file is not saved) and nothing is purged.
    EXPECT_EQ(Pass(kSyncHandheldOverwrites, handheld, {}, EngineFlavour::Address,
                   [&](PassEngine&) { Fail("SyncReadRecordAt#3=16673"); }),
              kErrRemoteDatabase);
    syncmgr::ClearFaultRules();
    EXPECT_EQ(HandheldCalls(), "");
    EXPECT_EQ(LogEvents(), kReadFailed);
}

TEST_F(Passes, SlowRunsAgainstTheBackup) {
    const std::string handheld = Handheld({Record(0x101, "", "A"), Record(0x102, "", "B")});
    const std::vector<DeskRow> desk = {{0x101, 0, false, "A"}, {0x102, 0, false, "B"}, {0x301, 0, false, "Gone"}};
    struct Case {
        const char* name;
        std::function<void()> backup;
        const char* decided;  // the rows the rules leave
    } cases[] = {
        // Equal to the backup: not changed. The record the handheld no longer
        // holds is deleted from the desktop.
        {"equal",
         [&] {
             WriteTable("Addresses.bak", {{0x101, 0, false, "A"}, {0x102, 0, false, "B"}});
         },
         "101 0 0 A|102 0 0 B|301 8 0 Gone"},
        // No backup, a damaged one or one of the other kind: every matched
        // handheld record counts as changed (and is assigned to the desktop).
        {"none", [] {}, "101 0 0 A|102 0 0 B|301 8 0 Gone"},
        {"damaged", [&] { ASSERT_TRUE(files::WriteWholeFile(Folder() + "Addresses.bak", "damaged")); },
         "101 0 0 A|102 0 0 B|301 8 0 Gone"},
        {"expense kind",
         [&] {
             rectables::CExpenseTable t;
             ASSERT_EQ(t.SaveTo(Folder() + "Addresses.bak"), 0);
         },
         "101 0 0 A|102 0 0 B|301 8 0 Gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)files::DeleteFile(Folder() + "Addresses.bak");
        c.backup();
        EXPECT_EQ(Pass(kSyncSlow, handheld, desk), 0);
        EXPECT_EQ(engine_->decided, c.decided);
        EXPECT_EQ(Rows(engine_->Local()), "101 0 0 A|102 0 0 B");
        EXPECT_EQ(HandheldCalls(), "P");
        EXPECT_EQ(Journal(), "8:301");
        EXPECT_EQ(engine_->changedHooks, std::string(c.name) == "equal" ? 0 : 2) << "records taken as changed";
    }
}

TEST_F(Passes, HandheldOverwritesDesktop) {
    const std::string handheld = Handheld({Record(0x101, "dirty,private", "A"), Record(0x102, "archived", "B"),
                                           Record(0x103, "deleted,dirty", ""), Record(0x104, "archived,dirty", "D")});
    EXPECT_EQ(Pass(kSyncHandheldOverwrites, handheld, {}), 0);
    EXPECT_EQ(Rows(engine_->Local()), "101 0 0 A");
    EXPECT_EQ(Rows(engine_->Archive()), "102 0 0 B|104 0 0 D");
    EXPECT_EQ(HandheldCalls(), "P");
    EXPECT_EQ(Journal(), "");
    (void)syncmgr::EndSession();
    EXPECT_EQ(HandheldRecords(), "101 80 A") << "archived and deleted records purged";
    rectables::CAddressRecord r(static_cast<rectables::CAddressTable&>(*engine_->Local()));
    ASSERT_EQ(rectables::CBaseIterator(*engine_->Local()).FindFirst(r, 0), 0);
    EXPECT_TRUE(r.IsPrivate());
    // A purge that fails is only logged.
    EXPECT_EQ(Pass(kSyncHandheldOverwrites, handheld, {}, EngineFlavour::Address,
                   [&](PassEngine&) { Fail("SyncPurgeDeleted=16673"); }),
              0);
    syncmgr::ClearFaultRules();
    EXPECT_EQ(LogEvents(), kPurgeFailed);
}

TEST_F(Passes, DesktopOverwritesHandheld) {
    const std::vector<DeskRow> desk = {{0x301, 0, false, "A"},
                                       {0, 1, false, "B"},
                                       {0x303, 4, false, "C"},
                                       {0x304, 2, true, "D"},
                                       {0x305, 8, false, "E"}};
    EXPECT_EQ(Pass(kSyncDesktopOverwrites, Handheld({Record(0x101, "", "Old")}), desk), 0);
    // Every visited record has its journal entry, with its id after the write.
    EXPECT_EQ(Journal(), "0:N 0:N 0:303 0:304 0:N");
    EXPECT_EQ(HandheldCalls(), "W0 W0 W0");
    EXPECT_EQ(Rows(engine_->Archive()), "304 0 0 D");
    EXPECT_EQ(Rows(engine_->Local()), "N 0 0 A|N 0 0 B|N 0 0 E");
    (void)syncmgr::EndSession();
    EXPECT_EQ(HandheldDb("AddressDB").records.size(), 3u);
    // A handheld that cannot be emptied: 4113, nothing written.
    EXPECT_EQ(Pass(kSyncDesktopOverwrites, Handheld({Record(0x101, "", "Old")}), desk, EngineFlavour::Address,
                   [&](PassEngine&) { Fail("SyncPurgeAll=16673"); }),
              kErrPurgeRemote);
    syncmgr::ClearFaultRules();
    EXPECT_EQ(HandheldCalls(), "");
    // A failed add stops the pass with its status, logged.
    EXPECT_EQ(Pass(kSyncDesktopOverwrites, Handheld(), desk, EngineFlavour::Address,
                   [&](PassEngine&) { Fail("SyncWriteRecord#2=16673"); }),
              16673);
    syncmgr::ClearFaultRules();
    EXPECT_EQ(HandheldCalls(), "W0 W0!");
    EXPECT_EQ(LogEvents(), kAddFailed);
    // An empty desktop only empties the handheld.
    EXPECT_EQ(Pass(kSyncDesktopOverwrites, Handheld({Record(0x101, "", "Old")}), {}), 0);
    (void)syncmgr::EndSession();
    EXPECT_EQ(HandheldDb("AddressDB").records.size(), 0u);
}

// A record no archive file takes (the archive is read-only) stays on both
// sides, marked archived and unchanged, whatever the pass; the failure and
// its reason are logged.
TEST_F(Passes, WhatNoArchiveFileTakesStaysOnBothSidesMarked) {
    struct Case {
        const char* name;
        std::int32_t type;
        std::vector<std::string> handheld;
        std::vector<DeskRow> desk;
        const char* after;    // desktop rows
        const char* records;  // handheld records: "id attributes name"
    } cases[] = {
        {"archived on the handheld, fast",
         kSyncFast,
         {Record(0x101, "", "A"), Record(0x102, "archived,dirty", "B")},
         {{0x101, 0, false, "A"}, {0x102, 0, false, "B"}},
         "101 0 0 A|102 0 1 B",
         "101 0 A|102 8 B"},
        {"archived on the handheld, slow",
         kSyncSlow,
         {Record(0x101, "", "A"), Record(0x102, "archived", "B")},
         {{0x101, 0, false, "A"}, {0x102, 0, false, "B"}},
         "101 0 0 A|102 0 1 B",
         "101 0 A|102 8 B"},
        {"archived on the handheld, never on the desktop",
         kSyncFast,
         {Record(0x101, "", "A"), Record(0x102, "archived,dirty", "B")},
         {{0x101, 0, false, "A"}},
         "101 0 0 A|102 0 1 B",
         "101 0 A|102 8 B"},
        {"archived on the desktop",
         kSyncFast,
         {Record(0x101, "", "A"), Record(0x102, "", "B")},
         {{0x101, 0, false, "A"}, {0x102, 0, true, "B"}},
         "101 0 0 A|102 0 1 B",
         "101 0 A|102 8 B"},
        {"archived on the desktop, never sent",
         kSyncFast,
         {Record(0x101, "", "A")},
         {{0x101, 0, false, "A"}, {0, 1, true, "B"}},
         "101 0 0 A|N 0 1 B",
         "101 0 A|N 8 B"},
        {"handheld overwrites desktop",
         kSyncHandheldOverwrites,
         {Record(0x101, "", "A"), Record(0x102, "archived", "B")},
         {},
         "101 0 0 A|102 0 1 B",
         "101 0 A|102 8 B"},
        {"desktop overwrites handheld",
         kSyncDesktopOverwrites,
         {Record(0x101, "", "A"), Record(0x102, "", "B")},
         {{0x101, 0, false, "A"}, {0x102, 0, true, "B"}},
         "N 0 0 A|102 0 1 B",
         "N 0 A|102 8 B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)files::SetAttributes(Folder() + "Unfiled.ABA", files::kAttrNormal);
        WriteTable("Unfiled.ABA", {{0x1FF, 0, false, "Old"}});
        ASSERT_TRUE(files::SetAttributes(Folder() + "Unfiled.ABA", files::kAttrReadOnly));
        EXPECT_EQ(Pass(c.type, Handheld(c.handheld), c.desk), 0);
        EXPECT_EQ(Rows(engine_->Local()), c.after);
        (void)syncmgr::EndSession();
        EXPECT_EQ(HandheldRecords(), c.records);
        std::vector<synclog::LogLine> log = Log();
        ASSERT_GE(log.size(), 4u);
        EXPECT_EQ(log[1].activity, 16);
        EXPECT_EQ(log[3].text, "     Access is denied.");
    }
}

}  // namespace
}  // namespace orvo::conduits
