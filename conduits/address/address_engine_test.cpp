/*
 * Checks the address engine's fixed choices (archive extension, database count, record budget,
 * subscription mode), the table and record it creates, the text it builds to describe a record,
 * and how it copies the conduit name into a caller's buffer. A local subclass exposes the engine's
 * protected fields so the test can read them. The extension is read only after GetArchiveExtension
 * has run.
 */
#include "conduits/address/address_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace orvo::conduits::address {
namespace {

// What a run reads of the engine's own choices.
class Engine : public CAddressSyncEngine {
public:
    using CAddressSyncEngine::CAddressSyncEngine;
    std::string Extension() {
        GetArchiveExtension();
        return archiveExtension_;
    }
    std::int32_t Databases() const { return dbCount_; }
    std::uint16_t Budget() const { return recordBudget_; }
    std::int32_t Subscriptions() const { return subscriptionMode_; }
};

TEST(AddressEngine, TablesExtensionBudgetAndDatabasesOfTheAddressConduit) {
    syncmgr::SyncProperties p{};
    p.databaseCount = 2;
    // The database count comes from the properties, so setting it to 2 here is what the Databases
    // check below reads back.
    Engine e(1, &p, 0);
    EXPECT_EQ(e.Extension(), ".ABA");
    EXPECT_EQ(e.Databases(), 2);
    EXPECT_EQ(e.Budget(), 9000);
    e.SetSubscriptionMode(0);
    EXPECT_EQ(e.Subscriptions(), 0);
    rectables::CBaseTable* raw = nullptr;
    // CreateTable hands back a raw table that the caller owns; the unique_ptr on the next line
    // frees it.
    ASSERT_EQ(e.CreateTable(raw), 0);
    std::unique_ptr<rectables::CBaseTable> table(raw);
    EXPECT_STREQ(table->GetRuntimeClassName(), "CRolodyneTable");
    EXPECT_EQ(table->Kind(), rectables::TableKind::Address);
    rectables::CBaseRecord* record = nullptr;
    ASSERT_EQ(e.CreateRecord(record, *table, 1), 0);
    // Declared after the table, so the record is destroyed before the table it was made for.
    std::unique_ptr<rectables::CBaseRecord> owned(record);
    EXPECT_EQ(owned->Kind(), rectables::TableKind::Address);
    EXPECT_EQ(e.LogName(), "Rolodyne");
}

TEST(AddressEngine, DescriptionCutsEachTextToItsWidth) {
    syncmgr::SyncProperties p{};
    Engine e(1, &p, 0);
    rectables::CAddressTable table;
    rectables::CAddressRecord r(table);
    ASSERT_EQ(table.AppendBlankRecord(r), 0);
    // Each expected text is seven spaces, then name, first name and company joined by ", ", cut to
    // 20, 20 and 30 characters: 25 n's keep 20, 31 c's keep 30. Empty fields still keep both
    // separators.
    struct Case {
        std::string name, first, company, want;
    } cases[] = {
        {"Lee", "Ann", "Acme", "       Lee, Ann, Acme"},
        {"", "", "", "       , , "},
        {std::string(25, 'n'), std::string(21, 'f'), std::string(31, 'c'),
         "       " + std::string(20, 'n') + ", " + std::string(20, 'f') + ", " + std::string(30, 'c')},
    };
    for (const Case& c : cases) {
        r.SetName(c.name);
        r.SetFirst(c.first);
        r.SetCompany(c.company);
        std::string text;
        e.DescribeRecord(r, text);
        EXPECT_EQ(text, c.want);
    }
}

TEST(AddressEngine, TheConduitNameFitsAnyBuffer) {
    // For a size of 1, only the terminator is written, so the text is empty.
    for (std::size_t size : {1u, 4u, 9u, 40u}) {
        char buf[48];
        std::memset(buf, 'x', sizeof buf);
        CopyConduitName(buf, size);
        EXPECT_EQ(std::string(buf), std::string("Rolodyne").substr(0, size - 1)) << size;
        // The byte at buf[size] is still 'x', so nothing is written past the size given.
        EXPECT_EQ(buf[size], 'x') << size;
    }
    char untouched = 'x';
    // A size of zero writes nothing at all, not even a terminator.
    CopyConduitName(&untouched, 0);
    EXPECT_EQ(untouched, 'x');
}

}  // namespace
}  // namespace orvo::conduits::address
