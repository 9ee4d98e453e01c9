// Category reconciliation: the handheld's list against the desktop's in
// each state either side can be in, under each first-synchronisation value
// and on fast and slow runs; the lists both sides end with, where desktop
// records go, the handheld moves asked for and the log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "conduits/framework/log_texts.h"
#include "conduits/framework/run_test_support.h"
#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits {
namespace {

using runtest::Hex;
using runtest::Properties;
using runtest::StepEngine;
using synclog::LogLine;

// One category as a test states it; `dirty` sets the category's bit in the handheld block's
// renamed mask (through BlockOf) or the name-dirty flag of the desktop manager's Add.
struct Cat {
    int index;
    std::string name;
    int id;
    bool dirty = false;  // renamed mask bit / desktop name-dirty
};

// Three categories whose ids equal their indices; most cases are written as changes to this list.
const std::vector<Cat> kBase = {{0, "Unfiled", 0}, {1, "Business", 1}, {2, "Personal", 2}};

// Removes the indices in `drop` first, then puts each change in place of any entry with the same
// index. The entry order can change, but ListOf and BlockOf place entries by index, so it never
// matters. For example, With(kBase, {{3, "Personal", 2}}, {2}) moves Personal from slot 2 to slot
// 3 and keeps its id.
std::vector<Cat> With(std::vector<Cat> list, std::initializer_list<Cat> changes, std::initializer_list<int> drop = {}) {
    for (int i : drop) std::erase_if(list, [i](const Cat& c) { return c.index == i; });
    for (const Cat& c : changes) {
        std::erase_if(list, [&](const Cat& x) { return x.index == c.index; });
        list.push_back(c);
    }
    return list;
}

// Packs a handheld category block of kCategoryBlockSize bytes: a 16-byte name field per index, one
// id byte per index and a big-endian renamed mask in the first two bytes. Dirty entries at indices
// 1 and 3 give mask 0x000A, stored as bytes 0x00, 0x0A.
std::string BlockOf(const std::vector<Cat>& cats) {
    std::string block(kCategoryBlockSize, '\0');
    std::uint16_t mask = 0;
    for (const Cat& c : cats) {
        // The replaced length equals the length of the inserted text, so the block keeps its size.
        // A name of 16 or more bytes fills its field with no terminating zero.
        block.replace(kCategoryNameOffset + 16 * static_cast<std::size_t>(c.index),
                      std::min<std::size_t>(c.name.size(), 16), c.name.substr(0, 16));
        block[kCategoryIdOffset + static_cast<std::size_t>(c.index)] = static_cast<char>(c.id);
        if (c.dirty) mask = static_cast<std::uint16_t>(mask | (1u << c.index));
    }
    block[0] = static_cast<char>(mask >> 8);
    block[1] = static_cast<char>(mask & 0xFF);
    return block;
}

// "index name id" lines of a manager, by index.
std::string ListOf(const rectables::CCategoryMgr& m) {
    std::ostringstream out;
    for (int i = 0; i < rectables::kCategoryCount; ++i)
        if (const auto* c = m.FindIndex(i)) out << i << " " << c->GetName() << " " << c->GetId() << "|";
    return out.str();
}
// Puts the expected list through a manager so that expected and actual lists come out in the same
// format and index order.
std::string ListOf(const std::vector<Cat>& cats) {
    rectables::CCategoryMgr m;
    for (const Cat& c : cats) (void)m.Add(c.index, c.id, c.name, false);
    return ListOf(m);
}

// The expected text of the log line for a deleted category; `side` is the label of the side it was
// deleted on.
std::string Deleted(const char* side, const char* name) {
    return std::string("   - ") + side + " category '" + name + "' has been deleted.";
}

class Categories : public runtest::RunTest {
protected:
    // Everything the category step leaves behind, gathered after one run so that each case can
    // compare all of it.
    struct Outcome {
        int status = 0;
        std::string desktop;             // the desktop list after
        std::string handheld;            // the handheld's block after, as a list
        std::uint16_t mask = 0xFFFF;     // the block's renamed mask after
        std::vector<int> records;        // desktop records' categories after
        std::vector<std::string> moves;  // "from to" of SyncChangeCategory
        std::vector<LogLine> events;     // log lines after the heading
        bool wrote = false;              // the block was written to the handheld
        bool desktopDirty = false;       // a desktop category still marked renamed
    };

    // Runs the category step of a run of `type` with the two lists and one
    // desktop record in each category index of `records`.
    Outcome Reconcile(const std::vector<Cat>& handheld, const std::vector<Cat>& desktop, std::int32_t type,
                      std::int32_t firstSync, const std::vector<int>& records,
                      EngineFlavour flavour = EngineFlavour::Address) {
        // The handheld database starts with the packed block as its application information.
        // SyncCategories reads it back from there through ReadCategories.
        LoadHandheld("database \"AddressDB\" creator=addr type=DATA\nappinfo " + Hex(BlockOf(handheld)) + "\n");
        std::uint8_t handle = 0;
        EXPECT_EQ(SyncOpenDatabase("AddressDB", 0, &handle, 224), 0);
        // Clears the call trace, so Calls and Called below see only the calls the category step
        // makes.
        syncmgr::ClearTrace();
        Properties p(type, Folder(), "Addresses.dat", {"AddressDB"});
        p.p.firstSync = firstSync;
        StepEngine e(p.p, flavour);
        auto* table = new rectables::CAddressTable;
        // The desktop categories keep their dirty flags, because ReconcileDesktopCategories reads
        // IsNameDirty to tell a desktop rename or addition from a handheld deletion.
        for (const Cat& c : desktop) EXPECT_EQ(table->GetCategoryManager()->Add(c.index, c.id, c.name, c.dirty), 0);
        // One blank desktop record per listed category index, in that order; `records` in the
        // outcome is read back in the same iterator order.
        for (int category : records) {
            rectables::CAddressRecord r(*table);
            EXPECT_EQ(table->AppendBlankRecord(r), 0);
            r.SetCategoryId(category);
        }
        e.SetLocal(table);
        e.SetDatabase(handle);
        // Reads the handheld block into the engine's manager first, as a run does before
        // SyncCategories, which fails with kErrHandheldCategories without it.
        EXPECT_EQ(e.ReadCategories(), 0);
        Outcome o;
        o.status = e.SyncCategories();
        o.desktop = ListOf(*table->GetCategoryManager());
        for (int i = 0; i < rectables::kCategoryCount; ++i)
            if (const auto* c = table->GetCategoryManager()->FindIndex(i)) o.desktopDirty |= c->IsNameDirty();
        rectables::CAddressRecord r(*table);
        rectables::CBaseIterator it(*table);
        for (int st = it.FindFirst(r, 0); st == 0; st = it.FindNext(r, 0)) o.records.push_back(r.GetCategoryId());
        // Each trace line is split into the call name, the database handle and the from and to
        // indices; only the last two are kept.
        for (const std::string& l : Calls("SyncChangeCategory")) {
            std::istringstream in(l);
            std::string op, h, from, to;
            in >> op >> h >> from >> to;
            o.moves.push_back(from + " " + to);
        }
        o.wrote = Called("SyncWriteAppInfo");
        EXPECT_EQ(SyncCloseDatabase(handle), 0);
        // The handheld's stored application information is unpacked again, so `handheld` and
        // `mask` show what the engine wrote, not what it holds in memory.
        const syncmgr::HandheldDatabase db = HandheldDb("AddressDB");
        rectables::CCategoryMgr block;
        const auto* data = reinterpret_cast<const std::uint8_t*>(db.appInfo->data());
        EXPECT_EQ(UnpackCategoryBlock(bytes::ConstSpan(data, db.appInfo->size()), block), 0);
        o.handheld = ListOf(block);
        o.mask = ReadRenamedMask(bytes::ConstSpan(data, db.appInfo->size()));
        std::vector<LogLine> log = Log();
        // The probe line is dropped so that `events` holds only the step's own log lines.
        for (const LogLine& l : log)
            if (l.text != "-- Engine probe") o.events.push_back(l);
        blockBytes_ = *db.appInfo;
        // Clears the log so that a second Reconcile in the same test starts with an empty log.
        ClearLog();
        return o;
    }
    std::string blockBytes_;
};

TEST_F(Categories, EachStateOfTheTwoListsOnATwoWayRun) {
    struct Case {
        const char* name;
        std::vector<Cat> handheld, desktop;
        std::int32_t type, firstSync;
        std::vector<Cat> after;    // both lists
        std::vector<int> records;  // desktop records in categories 0, 1, 2, 3 after
        std::vector<std::string> moves;
        std::vector<LogLine> events;
    };
    const std::vector<Cat> renamedOnHandheld = With(kBase, {{1, "Work", 1, true}});
    const std::vector<Cat> renamedOnDesktop = With(kBase, {{1, "Work", 1, true}});
    const std::vector<Cat> work = With(kBase, {{1, "Work", 1}});
    const std::vector<Cat> noPersonal = With(kBase, {}, {2});
    const std::vector<Cat> travel = With(kBase, {{3, "Travel", 130}});
    const std::vector<Cat> all = {{0, "Unfiled", 0}, {1, "Business", 1}, {2, "Personal", 2}, {3, "Travel", 130}};
    // Each case runs with one desktop record in each of categories 0 to 3. For "new on the desktop
    // where the handheld has one": Golf is dirty, so the deletion pass skips it. Desktop Travel at
    // 3 matches nothing on the handheld by name or id and is dirty, but slot 3 is taken, so it
    // goes to free slot 4 with remap 3 to 4. For "an id reused by another name": desktop Personal
    // matches the handheld's Personal at 3 by name, and Old at 5 holds the desktop id 7, so its
    // records move from 5 to 3 and it is deleted.
    Case cases[] = {
        {"same", kBase, kBase, 0, 0, kBase, {0, 1, 2, 3}, {}, {}},
        {"renamed on the handheld", renamedOnHandheld, kBase, 0, 0, work, {0, 1, 2, 3}, {}, {}},
        {"renamed on the handheld, slow", renamedOnHandheld, kBase, 1, 0, work, {0, 1, 2, 3}, {}, {}},
        {"renamed on the handheld, desktop all new", renamedOnHandheld, kBase, 0, 2, kBase, {0, 1, 2, 3}, {}, {}},
        {"renamed on the desktop", kBase, renamedOnDesktop, 0, 0, work, {0, 1, 2, 3}, {}, {}},
        {"renamed on the desktop, slow", kBase, renamedOnDesktop, 1, 0, work, {0, 1, 2, 3}, {}, {}},
        {"renamed on both: the desktop's name",
         With(kBase, {{1, "Job", 1, true}}),
         renamedOnDesktop,
         0,
         0,
         work,
         {0, 1, 2, 3},
         {},
         {}},
        {"new on the handheld", With(kBase, {{3, "Travel", 130, true}}), kBase, 0, 0, travel, {0, 1, 2, 3}, {}, {}},
        {"new on the desktop", kBase, With(kBase, {{3, "Travel", 130, true}}), 0, 0, travel, {0, 1, 2, 3}, {}, {}},
        {"new on the desktop where the handheld has one",
         With(kBase, {{3, "Golf", 3, true}}),
         With(kBase, {{3, "Travel", 130, true}}),
         0,
         0,
         With(kBase, {{3, "Golf", 3}, {4, "Travel", 130}}),
         {0, 1, 2, 4},
         {},
         {}},
        {"deleted on the desktop",
         kBase,
         noPersonal,
         0,
         0,
         noPersonal,
         {0, 1, 2, 3},
         {"2 0"},
         {{4, Deleted("Orvo organizer", "Personal")}}},
        {"deleted on the desktop, handheld counted renamed", kBase, noPersonal, 0, 1, kBase, {0, 1, 2, 3}, {}, {}},
        {"deleted on the desktop, slow", kBase, noPersonal, 1, 0, kBase, {0, 1, 2, 3}, {}, {}},
        {"deleted on the desktop, desktop all new", kBase, noPersonal, 0, 2, kBase, {0, 1, 2, 3}, {}, {}},
        {"deleted on the handheld",
         noPersonal,
         kBase,
         0,
         0,
         noPersonal,
         {0, 1, 0, 3},
         {},
         {{4, Deleted("Desktop", "Personal")}}},
        {"deleted on the handheld, slow",
         noPersonal,
         kBase,
         1,
         0,
         noPersonal,
         {0, 1, 0, 3},
         {},
         {{4, Deleted("Desktop", "Personal")}}},
        {"deleted on the handheld, desktop all new", noPersonal, kBase, 0, 2, kBase, {0, 1, 2, 3}, {}, {}},
        {"deleted on the handheld, desktop all new, slow", noPersonal, kBase, 1, 2, kBase, {0, 1, 2, 3}, {}, {}},
        {"moved on the handheld",
         With(kBase, {{3, "Personal", 2}}, {2}),
         kBase,
         0,
         0,
         With(kBase, {{3, "Personal", 2}}, {2}),
         {0, 1, 3, 3},
         {},
         {}},
        {"an id reused by another name",
         With(kBase, {{3, "Personal", 3}, {5, "Old", 7}}, {2}),
         With(kBase, {{2, "Personal", 7}}),
         0,
         0,
         With(kBase, {{3, "Personal", 3}}, {2}),
         {0, 1, 3, 3},
         {"5 3"},
         {{4, Deleted("Orvo organizer", "Old")}}},
        {"the same id under another name and index",
         With(kBase, {{4, "Private", 2}}, {2}),
         kBase,
         0,
         0,
         With(kBase, {{4, "Private", 2}}, {2}),
         {0, 1, 4, 3},
         {},
         {}},
        {"renamed on the desktop, moved on the handheld",
         With(kBase, {{4, "Private", 2}}, {2}),
         With(kBase, {{2, "Family", 2, true}}),
         0,
         0,
         With(kBase, {{4, "Family", 2}}, {2}),
         {0, 1, 4, 3},
         {},
         {}},
        {"handheld overwrites desktop",
         With(all, {{1, "Work", 1, true}}),
         kBase,
         2,
         0,
         With(all, {{1, "Work", 1}}),
         {0, 1, 2, 3},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // Labels any failed expectation with the case, since all cases share one test.
        SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(c.type) + ", first " +
                     std::to_string(c.firstSync));
        Outcome o = Reconcile(c.handheld, c.desktop, c.type, c.firstSync, {0, 1, 2, 3});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.desktop, ListOf(c.after));
        EXPECT_FALSE(o.desktopDirty);
        // On a handheld-overwrites run the handheld list is copied to the desktop and the block is
        // not written back.
        if (c.type == 2) {
            EXPECT_FALSE(o.wrote) << "nothing goes to the handheld";
        } else {
            EXPECT_EQ(o.handheld, ListOf(c.after));
            // Every written block has a zero renamed mask, whatever marks the two sides started
            // with.
            EXPECT_EQ(o.mask, 0);
        }
        EXPECT_EQ(o.records, c.records);
        EXPECT_EQ(o.moves, c.moves);
        EXPECT_EQ(o.events, c.events);
    }
}

TEST_F(Categories, DesktopOverwritesHandheld) {
    // Desktop overwrites: the handheld's new Golf disappears, Work replaces Business on both sides
    // and no handheld records are moved.
    Outcome o = Reconcile(With(kBase, {{3, "Golf", 3, true}}), With(kBase, {{1, "Work", 1, true}}), 3, 0, {1});
    EXPECT_EQ(o.handheld, ListOf(With(kBase, {{1, "Work", 1}})));
    EXPECT_EQ(o.mask, 0);
    EXPECT_EQ(o.desktop, ListOf(With(kBase, {{1, "Work", 1}})));
    EXPECT_TRUE(o.moves.empty());
}

TEST_F(Categories, UnfiledIsNeverDeleted) {
    // A new desktop table has no slot 0: it receives the handheld's.
    const std::vector<Cat> noUnfiled = With(kBase, {}, {0});
    // The deletion pass starts at index 1, and the desktop has nothing at slot 0 to remap, so the
    // handheld's Unfiled is simply copied down.
    Outcome o = Reconcile(kBase, noUnfiled, 0, 0, {0, 1});
    EXPECT_EQ(o.desktop, ListOf(kBase));
    EXPECT_TRUE(o.events.empty());
    EXPECT_TRUE(o.moves.empty());
    // A handheld without one receives the desktop's, also on a slow run.
    for (std::int32_t type : {0, 1}) {
        // The desktop's Unfiled at 0 is found on the handheld by neither name nor id, so the
        // kUnfiled branch adds it to the handheld, on fast and slow runs alike.
        o = Reconcile(noUnfiled, kBase, type, 0, {0, 1});
        EXPECT_EQ(o.desktop, ListOf(kBase));
        EXPECT_EQ(o.handheld, ListOf(kBase));
        EXPECT_TRUE(o.events.empty());
        EXPECT_EQ(o.records, (std::vector<int>{0, 1}));
    }
    // Another name in slot 0 on the handheld stays there; nothing is moved.
    o = Reconcile(With(kBase, {{0, "Sonstiges", 0}}), kBase, 0, 0, {0});
    EXPECT_EQ(o.desktop, ListOf(With(kBase, {{0, "Sonstiges", 0}})));
    EXPECT_TRUE(o.events.empty());
    EXPECT_TRUE(o.moves.empty());
}

TEST_F(Categories, AFailedMoveKeepsTheCategory) {
    // 16673 does not have bit 0x2000 set, so IsCommsError is false. The failure is logged, the
    // loop goes on and Personal stays on the handheld, which is then copied back to the desktop.
    Fail("SyncChangeCategory=16673");
    Outcome o = Reconcile(kBase, With(kBase, {}, {2}), 0, 0, {});
    EXPECT_EQ(o.desktop, ListOf(kBase)) << "kept on the handheld, so back on the desktop";
    EXPECT_EQ(o.events,
              (std::vector<LogLine>{{7, "   - Could not move the records in category 'Personal' to 'Unfiled'."},
                                    {-1, "     Please check your connections and try again."}}));
    // A communications error stops the step there.
    syncmgr::ClearFaultRules();
    // 0x2001 is a communications error, so the deletion pass returns at its first move (1 to 0),
    // before Personal is tried and before anything is written.
    Fail("SyncChangeCategory=0x2001");
    o = Reconcile(kBase, With(kBase, {}, {1, 2}), 0, 0, {});
    EXPECT_EQ(o.status, 0x2001);
    EXPECT_EQ(o.moves, (std::vector<std::string>{"1 0"}));
    EXPECT_FALSE(o.wrote);
}

TEST_F(Categories, NoPlaceLeftOnTheHandheld) {
    std::vector<Cat> handheld, desktop;
    for (int i = 0; i < 16; ++i) {
        std::string name = i == 0 ? "Unfiled" : "Cat" + std::to_string(i);
        // All 16 slots are taken. Slot 15 is marked renamed, so the deletion pass skips it even
        // though the desktop has no Cat15.
        handheld.push_back({i, name, i, i == 15});  // slot 15 new on the handheld
        if (i < 15) desktop.push_back({i, name, i});
    }
    desktop.push_back({15, "Extra", 200, true});
    // Desktop Extra at 15 is dirty and unknown on the handheld, slot 15 is taken and
    // GetFirstFreeIndex finds nothing. It is remapped to Unfiled with the category-limit message,
    // so the record in 15 ends in 0 and the record in 3 is untouched.
    Outcome o = Reconcile(handheld, desktop, 0, 0, {15, 3});
    EXPECT_EQ(o.events,
              (std::vector<LogLine>{{3, "   - Only 15 categories are allowed.  All records in category 'Extra'"},
                                    {-1, "     were changed to 'Unfiled'."}}));
    EXPECT_EQ(o.records, (std::vector<int>{0, 3}));
    EXPECT_EQ(o.desktop, ListOf(handheld));
}

TEST_F(Categories, TheExpenseFlavourNamesTheHandheldSide) {
    // Same run as "deleted on the desktop", but the expense flavour's handheld label is
    // "Handheld".
    Outcome o = Reconcile(kBase, With(kBase, {}, {2}), 0, 0, {}, EngineFlavour::Expense);
    EXPECT_EQ(o.events, (std::vector<LogLine>{{4, Deleted("Handheld", "Personal")}}));
}

TEST_F(Categories, ARecordMovedIntoAFileLinkCategoryIsMarkedInItsLog) {
    // "Personal" was deleted on the handheld; its records go to Unfiled,
    // which a file link takes its records from.
    feedwire::CSubInfo link;
    // The link is keyed by category id 0. MarkMovedRecordInFileLinks looks the link up by the
    // handheld category id at the record's new index.
    link.categoryName = "Unfiled";
    link.categoryId = 0;
    link.logFile = "Unfiled.LOG";
    (void)feedwire::SubLoadInfo((Folder() + "Subsc.dat").c_str());
    ASSERT_EQ(feedwire::SubAddSubscription(link), feedwire::kOk);
    // The record in 2 is remapped to 0, the file link's category, so one record id is marked in
    // that link's log. The record in 1 keeps its category and is not marked.
    Outcome o = Reconcile(With(kBase, {}, {2}), kBase, 0, 0, {2, 1});
    EXPECT_EQ(o.records, (std::vector<int>{0, 1}));
    ASSERT_EQ(feedwire::SubLogLoadRecordList(link, Folder().c_str()), feedwire::kOk);
    EXPECT_EQ(feedwire::SubLogGetRecordCount(), 1);
    // The expense flavour has no file links.
    ASSERT_TRUE(files::DeleteFile(Folder() + "Unfiled.LOG"));
    // Without file links the remap still moves the record, but MarkMovedRecordInFileLinks is never
    // reached, so no log file is created.
    o = Reconcile(With(kBase, {}, {2}), kBase, 0, 0, {2}, EngineFlavour::Expense);
    EXPECT_FALSE(files::Exists(Folder() + "Unfiled.LOG"));
}

TEST_F(Categories, RemapTakesTheFirstPairAndLeavesMinusOne) {
    LoadHandheld("database \"AddressDB\" creator=addr type=DATA\n");
    Properties p(0, Folder(), "Addresses.dat", {"AddressDB"});
    StepEngine e(p.p, EngineFlavour::Expense);
    auto* table = new rectables::CAddressTable;
    for (int category : {1, 2, 3, 4}) {
        rectables::CAddressRecord r(*table);
        ASSERT_EQ(table->AppendBlankRecord(r), 0);
        r.SetCategoryId(category);
    }
    e.SetLocal(table);
    CategoryRemap remap;
    // Two pairs for index 1: the loop stops at the first pair that matches, so the record in 1
    // goes to 5.
    remap.Add(1, 5);
    remap.Add(1, 6);
    // A target of -1 leaves the record where it is.
    remap.Add(2, -1);
    // The record moved from 3 to 1 is not moved again by the pairs for 1, because each record is
    // matched once, against the category it had before the remap.
    remap.Add(3, 1);
    ASSERT_EQ(e.Remap(remap), 0);
    std::vector<int> got;
    rectables::CAddressRecord r(*table);
    rectables::CBaseIterator it(*table);
    for (int st = it.FindFirst(r, 0); st == 0; st = it.FindNext(r, 0)) got.push_back(r.GetCategoryId());
    EXPECT_EQ(got, (std::vector<int>{5, 2, 1, 4})) << "each record moved once, by its first pair";
}

TEST_F(Categories, AnOutsideReaderOfTheLayoutReadsTheWrittenBlock) {
    // The 22-character name overflows its 16-byte field. The expected output shows only its first
    // 15 characters, so the sixteenth byte of the written field is zero.
    const std::vector<Cat> desktop = With(kBase, {{3, "A name of twenty chars", 130, true}, {4, "Caf\xE9", 9, true}});
    (void)Reconcile(kBase, desktop, 0, 0, {});
    ASSERT_EQ(blockBytes_.size(), kCategoryBlockSize);
    testing::ScratchDir dir("catblock");
    ASSERT_TRUE(files::WriteWholeFile((dir / "block.bin").string(), blockBytes_));
    // The script reads the block as a big-endian 16-bit mask, sixteen 16-byte name fields, sixteen
    // id bytes and a 2-byte tail. It prints only non-empty names, each cut at its first zero byte.
    ASSERT_TRUE(files::WriteWholeFile((dir / "read.py").string(), R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
fields = struct.unpack('>H' + '16s' * 16 + '16B' + '2s', data)
print('mask', fields[0])
for i in range(16):
    name = fields[1 + i].split(b'\0')[0]
    if name:
        print(i, fields[17 + i], name.decode('cp1252'))
print('tail', fields[33].hex())
)"));
    std::string out;
    ASSERT_EQ(
        testing::RunCommand(
            "PYTHONIOENCODING=utf-8 python3 " + (dir / "read.py").string() + " " + (dir / "block.bin").string(), &out),
        0);
    // The mask is 0 and the 2-byte tail stays zero. Ids 130 and 9 are read back as single unsigned
    // bytes at their slots.
    EXPECT_EQ(out,
              "mask 0\n"
              "0 0 Unfiled\n"
              "1 1 Business\n"
              "2 2 Personal\n"
              "3 130 A name of twent\n"
              "4 9 Caf\xC3\xA9\n"
              "tail 0000\n");
}

}  // namespace
}  // namespace orvo::conduits
