/*
 * Drives BuildDatabaseList and RestoreDatabaseList with a scripted search. The tests check entry
 * order, when the pair replaces the manager's list, and the search block each call receives. They
 * also check how many bytes of each entry are kept, and that Restore hands back the manager's list
 * and empties the module list.
 */
#include "conduits/address/database_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvo::conduits::address {
namespace {

// One database the fake search reports, by name and type.
struct Found {
    std::string name;
    std::uint32_t type;
};

// A search over a fixed list of databases: answers 16387 after the last (or
// `failAt` at that call), recording each search block.
struct FakeSearch {
    std::vector<Found> databases;
    // Zero-based index of the call that answers failStatus; -1 means no call fails.
    int failAt = -1;
    std::int32_t failStatus = 0x2001;
    // Every search block as received, so the first call's flag and the zero flag of later calls
    // can be checked.
    std::vector<syncmgr::SearchBlock> blocks;
    // Index of the next database to report; a failing call does not advance it.
    std::size_t next = 0;

    FindDatabase Finder() {
        return [this](syncmgr::SearchBlock* s, syncmgr::DatabaseInfo* out) -> std::int32_t {
            blocks.push_back(*s);
            for (std::size_t i = 0; i < sizeof *out; ++i)
                EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(out)[i], 0) << "output not zeroed at " << i;
            if (static_cast<int>(blocks.size()) - 1 == failAt) return failStatus;
            if (next >= databases.size()) return syncmgr::kNotFound;
            const Found& f = databases[next++];
            // A non-zero fill lets the check below catch any byte past kEntryBytes that an entry
            // kept.
            std::memset(out, 0x5A, sizeof *out);  // the manager fills all 114 bytes
            std::memset(out->name, 0, sizeof out->name);
            std::strncpy(out->name, f.name.c_str(), sizeof out->name - 1);
            out->type = f.type;
            out->creator = kAddressCreator;
            return 0;
        };
    }
};

constexpr std::uint32_t kData = 0x44415441;

std::vector<std::string> Names(const DatabaseList& list) {
    std::vector<std::string> out;
    for (const auto* e : list.Entries()) out.emplace_back(e->name);
    return out;
}

TEST(DatabaseList, OrdersAndInstallsTheAddressPair) {
    struct Case {
        const char* what;
        std::vector<Found> found;
        int failAt;
        std::vector<std::string> entries;
        bool installed;
    };
    // In "others skipped", Other fails the name test and the application type is skipped.
    // AddrSyncDB is appended, then AddressDB is moved to the front. In "search failure still ends
    // it", the third call fails after two entries, so the non-zero answer installs the pair.
    const std::vector<Case> cases = {
        {"address first", {{"AddressDB", kData}, {"AddrSyncDB", kJournalType}}, -1, {"AddressDB", "AddrSyncDB"}, true},
        {"journal first", {{"AddrSyncDB", kJournalType}, {"AddressDB", kData}}, -1, {"AddressDB", "AddrSyncDB"}, true},
        {"others skipped",
         {{"Other", kData}, {"AddrSyncDB", kJournalType}, {"Address", kApplicationType}, {"AddressDB", kData}},
         -1,
         {"AddressDB", "AddrSyncDB"},
         true},
        {"the application skipped",
         {{"AddressDB", kApplicationType}, {"AddrSyncDB", kJournalType}},
         -1,
         {"AddrSyncDB"},
         false},
        {"only AddressDB", {{"AddressDB", kData}}, -1, {"AddressDB"}, false},
        {"search failure still ends it",
         {{"AddressDB", kData}, {"AddrSyncDB", kJournalType}},
         2,
         {"AddressDB", "AddrSyncDB"},
         true},
        {"failure at once", {{"AddressDB", kData}}, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSearch search;
        search.databases = c.found;
        search.failAt = c.failAt;
        // A one-entry manager list, so the test can see it kept or restored.
        syncmgr::DatabaseInfo managerInfo{};
        syncmgr::DatabaseInfo* managerList[] = {&managerInfo};
        char managerName[] = "AddressDB";
        syncmgr::SyncProperties p{};
        p.databaseInfo = managerList;
        p.databaseCount = 1;
        p.databaseNames[0] = managerName;
        // The module list is shared by every case; the Restore at each case's end leaves it empty
        // for the next.
        const DatabaseList& list = ModuleDatabaseList();
        BuildDatabaseList(p, search.Finder());
        EXPECT_EQ(Names(list), c.entries);
        EXPECT_EQ(list.Installed(), c.installed);
        ASSERT_FALSE(search.blocks.empty());
        EXPECT_EQ(search.blocks[0].mode, 224);
        EXPECT_EQ(search.blocks[0].flag, 128);
        EXPECT_EQ(std::uint32_t{search.blocks[0].creator}, kAddressCreator);
        EXPECT_EQ(std::uint32_t{search.blocks[0].type}, 0u);
        for (std::size_t i = 1; i < search.blocks.size(); ++i) EXPECT_EQ(search.blocks[i].flag, 0);
        for (const auto* e : list.Entries()) {
            EXPECT_EQ(std::uint16_t{e->flags}, 0);  // the u16 at +4 cleared
            const auto* raw = reinterpret_cast<const std::uint8_t*>(e);
            for (std::size_t i = kEntryBytes; i < sizeof *e; ++i) EXPECT_EQ(raw[i], 0) << i;  // 78 bytes kept
        }
        if (c.installed) {
            EXPECT_EQ(p.databaseCount, static_cast<std::int32_t>(c.entries.size()));
            EXPECT_STREQ(p.databaseInfo[0]->name, "AddressDB");
            EXPECT_STREQ(p.databaseNames[0], "AddressDB");
            EXPECT_STREQ(p.databaseNames[1], "AddrSyncDB");
        } else {
            EXPECT_EQ(p.databaseInfo, managerList);  // the manager's list kept
            EXPECT_EQ(p.databaseCount, 1);
        }
        RestoreDatabaseList(p);
        EXPECT_EQ(p.databaseInfo, managerList);
        EXPECT_EQ(p.databaseCount, 1);
        EXPECT_EQ(p.databaseNames[0], managerName);
        // Slot 1, written by Build, returns to null because the whole name array was saved.
        EXPECT_EQ(p.databaseNames[1], nullptr);
        EXPECT_TRUE(list.Entries().empty());
    }
}

TEST(DatabaseList, StopsAtTwoHundredAndFiftySixWithoutInstalling) {
    FakeSearch search;
    // Alternating names give 257 candidates. Build stops after 256 calls with st 0, so more than
    // one entry is held yet nothing is installed.
    for (int i = 0; i < 257; ++i) search.databases.push_back({i % 2 ? "AddrSyncDB" : "AddressDB", kData});
    syncmgr::SyncProperties p{};
    const DatabaseList& list = ModuleDatabaseList();
    BuildDatabaseList(p, search.Finder());
    EXPECT_EQ(list.Entries().size(), 256u);
    EXPECT_EQ(search.blocks.size(), 256u);  // the search did not end by itself
    EXPECT_FALSE(list.Installed());
    EXPECT_EQ(p.databaseInfo, nullptr);
    EXPECT_EQ(p.databaseCount, 0);
    RestoreDatabaseList(p);
    EXPECT_TRUE(list.Entries().empty());
}

}  // namespace
}  // namespace orvo::conduits::address
