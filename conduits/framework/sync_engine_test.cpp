/*
 * Checks CSyncEngine's own behaviour with no driver behind it. A test subclass overrides every
 * operation a driver supplies so that it returns a sentinel, which means only base code runs.
 * Counting subclasses of the address table and the record converter keep global live counts, so a
 * test can see that destroying the engine frees what FillAsARunWould gave it. The tests cover the
 * constructor's starting values and its copy of the properties, destruction, the base defaults,
 * counting and purging the local table, and which status codes are communication or saveable
 * errors.
 */
#include "conduits/framework/sync_engine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits {
namespace {

// Live counts, raised by the counted constructors and lowered by their destructors. They are
// globals shared by every test in the binary, so a leak in one test would also show in a later
// check.
int gTablesAlive = 0;
int gConvertersAlive = 0;

// A real address table that adds its lifetime to gTablesAlive, so it can stand in for each table
// the engine owns.
class CountedTable : public rectables::CAddressTable {
public:
    CountedTable() { ++gTablesAlive; }
    ~CountedTable() override { --gTablesAlive; }
};

// The converter counterpart: it passes the language module on to the base constructor and tracks
// its lifetime in gConvertersAlive.
class CountedConverter : public CRecordConverter {
public:
    explicit CountedConverter(LanguageModule m) : CRecordConverter(m) { ++gConvertersAlive; }
    ~CountedConverter() override { --gConvertersAlive; }
};

// An engine of a conduit whose driver parts are not under test: the
// operations other parts supply answer a value no base behaviour gives.
class TestEngine : public CSyncEngine {
public:
    using CSyncEngine::CSyncEngine;
    // The tests never expect this value from base code, so a driver operation reached by mistake
    // would show as 99 rather than as a plausible status.
    static constexpr int kNotHere = 99;
    int OpenRemoteDatabase() override { return kNotHere; }
    int OpenLocalTables() override { return kNotHere; }
    int CopyRecordToTable(rectables::CBaseRecord&, rectables::CBaseTable&) override { return kNotHere; }
    int AddRemoteRecord(rectables::CBaseRecord&) override { return kNotHere; }
    int ChangeRemoteRecord(rectables::CBaseRecord&) override { return kNotHere; }
    int CopyHandheldToDesktop() override { return kNotHere; }
    int CopyDesktopToHandheld() override { return kNotHere; }
    int FastSync() override { return kNotHere; }
    int SlowSync() override { return kNotHere; }
    int SaveLocalTable(const char*) override { return kNotHere; }
    int SendLocalChanges(rectables::CBaseRecord&) override { return kNotHere; }
    int SyncCategories() override { return kNotHere; }
    int MarkAllLocalAsNew() override { return kNotHere; }
    int WriteArchiveFiles() override { return kNotHere; }
    int ProcessSubscriptions() override { return kNotHere; }
    int ScanSubscriptionCategories(const char*, rectables::CBaseTable&, int) override { return kNotHere; }
    int CreateCategory(const char*, rectables::CBaseTable&) override { return kNotHere; }
    int MarkSubscriptionRecord(rectables::CBaseRecord&, int) override { return kNotHere; }
    int UpdateSubscriptionList(rectables::CCategoryMgr&) override { return kNotHere; }
    int FixReservedFileName(std::string&) override { return kNotHere; }
    int Synchronize() override { return kNotHere; }
    int DoNothing() override { return kNotHere; }
    int SynchronizeRecord(rectables::CBaseRecord*, rectables::CBaseRecord*, rectables::CBaseRecord*) override {
        return kNotHere;
    }

    // Gives the engine everything it owns, as a run would.
    void FillAsARunWould() {
        // Every owned slot gets a counted object, four tables and one converter, which are the
        // numbers DestructionFreesEverythingItOwns expects while the engine lives.
        converter_ = std::make_unique<CountedConverter>(languageModule_);
        localTable_ = std::make_unique<CountedTable>();
        archiveTable_ = std::make_unique<CountedTable>();
        backupTable_ = std::make_unique<CountedTable>();
        workTable_ = std::make_unique<CountedTable>();
        // The desktop categories borrow the local table's category manager, while the handheld
        // manager is a separate allocation the engine holds through a unique_ptr.
        desktopCategories_ = localTable_->GetCategoryManager();
        handheldCategories_ = std::make_unique<rectables::CCategoryMgr>();
        // An 800-byte zero-filled array; the test relies on the sanitizer's leak checker to see
        // that the engine releases it.
        appInfo_.data = new std::uint8_t[800]();
        appInfo_.size = 800;
    }

    // Read access to the fields for the test.
    const syncmgr::AppInfoBlock& AppInfo() const { return appInfo_; }
    const syncmgr::SystemInfoBlock& SystemInfo() const { return systemInfo_; }
    std::int32_t DbCount() const { return dbCount_; }
    std::int32_t DbIndex() const { return dbIndex_; }
    std::uint16_t RecordBudget() const { return recordBudget_; }
    std::int32_t SubscriptionMode() const { return subscriptionMode_; }
    rectables::CBaseTable* Local() { return localTable_.get(); }
};

// Every byte is zeroed first so that padding and unset fields are known, then each field the
// construction test compares gets a distinct value.
syncmgr::SyncProperties SampleProperties() {
    syncmgr::SyncProperties p;
    std::memset(&p, 0, sizeof p);
    p.syncType = 1;
    std::strcpy(p.folder, "C:\\Users\\OrvoUser\\Address\\");
    std::strcpy(p.fileName, "Address.dat");
    p.databaseCount = 2;
    p.creator = 0x61646472;
    p.firstSync = 2;
    p.further = 0xCAFEF00D;
    return p;
}

TEST(SyncEngine, ConstructionSetsTheStartingValues) {
    syncmgr::SyncProperties p = SampleProperties();
    // Manager value 7 and language module 0x10000000 are markers that are read back unchanged
    // through the accessors.
    TestEngine e(7, &p, 0x10000000);
    EXPECT_EQ(e.ManagerValue(), 7);
    EXPECT_EQ(e.GetLanguageModule(), 0x10000000u);
    // The engine starts with a count of 1 and index 0 although the properties say databaseCount 2;
    // the budget starts at 0 and the subscription mode at -1.
    EXPECT_EQ(e.DbCount(), 1);
    EXPECT_EQ(e.DbIndex(), 0);
    EXPECT_EQ(e.RecordBudget(), 0);
    EXPECT_EQ(e.SubscriptionMode(), -1);
    // The properties are the engine's own copy (field by field: the
    // structure's padding is not part of a copy).
    const syncmgr::SyncProperties& q = e.Properties();
    EXPECT_STREQ(q.folder, p.folder);
    EXPECT_STREQ(q.fileName, p.fileName);
    EXPECT_EQ(q.databaseCount, p.databaseCount);
    EXPECT_EQ(q.creator, p.creator);
    EXPECT_EQ(q.firstSync, p.firstSync);
    // Changing the caller's structure after construction does not reach the engine: its syncType
    // stays 1, so the engine holds its own copy.
    p.syncType = 3;
    EXPECT_EQ(e.Properties().syncType, 1);
    EXPECT_EQ(e.Properties().further, 0xCAFEF00Du);
    // Zeroed blocks, but for the system-information text buffer.
    const syncmgr::AppInfoBlock& a = e.AppInfo();
    // The blocks are packed, so each field is cast or promoted with unary plus to pass a copy;
    // EXPECT_EQ takes references, which cannot bind to unaligned members.
    EXPECT_EQ(static_cast<const void*>(a.data), nullptr);  // packed: compare copies
    EXPECT_EQ(+a.size, 0);
    EXPECT_EQ(a.name[0], 0);
    const syncmgr::SystemInfoBlock& s = e.SystemInfo();
    EXPECT_EQ(+s.osVersion, 0u);
    EXPECT_EQ(+s.productLength, 0);
    // The text buffer is the only part that is set up: its size reads 255 and all 255 bytes are
    // zero.
    EXPECT_EQ(+s.bufferSize, 255);
    const char* text = s.productText;
    ASSERT_NE(text, nullptr);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(text[i], 0) << i;

    // A null properties pointer is accepted and leaves the engine's properties zeroed, including
    // the databaseInfo pointer.
    TestEngine none(0, nullptr, 0);
    EXPECT_EQ(none.Properties().syncType, 0);
    EXPECT_EQ(static_cast<const void*>(none.Properties().databaseInfo), nullptr);
}

// The closing brace runs the engine's destructor, and both counts must then be back at zero.
TEST(SyncEngine, DestructionFreesEverythingItOwns) {
    {
        TestEngine e(1, nullptr, 0);
        e.FillAsARunWould();
        EXPECT_EQ(gTablesAlive, 4);
        EXPECT_EQ(gConvertersAlive, 1);
    }
    // The buffers are checked by the leak checker of the sanitizer build.
    EXPECT_EQ(gTablesAlive, 0);
    EXPECT_EQ(gConvertersAlive, 0);
}

// The base answers on an engine with nothing filled in: the creation hooks give -1 and leave their
// output null, counting and purging give 0, the import and record-event hooks give 0, and run
// types four/seven and five give -1.
TEST(SyncEngine, BaseBehaviours) {
    TestEngine e(1, nullptr, 0);
    rectables::CBaseTable* t = nullptr;
    EXPECT_EQ(e.CreateTable(t), -1);
    EXPECT_EQ(t, nullptr);
    rectables::CAddressTable table;
    rectables::CBaseRecord* r = nullptr;
    EXPECT_EQ(e.CreateRecord(r, table, 0), -1);
    EXPECT_EQ(e.GetLocalRecordCount(), 0);  // no local table
    EXPECT_EQ(e.PurgeLocalDeleted(), 0);
    EXPECT_EQ(e.HasSortWarning(), 0);
    std::vector<std::string> row;
    EXPECT_EQ(e.ImportFirstRecord(row), 0);
    EXPECT_EQ(e.ImportNextRecord(row), 0);
    EXPECT_EQ(e.OpenImportFile("x.csv", ""), 0);
    rectables::CAddressRecord rec(table);
    EXPECT_EQ(e.OnLocalRecordAdded(rec, 0), 0);
    EXPECT_EQ(e.OnLocalRecordChanged(rec, 0), 0);
    EXPECT_EQ(e.OnRemoteRecordAdded(rec, 0), 0);
    EXPECT_EQ(e.RunTypeFourOrSeven(), -1);
    EXPECT_EQ(e.RunTypeFive(), -1);
    // Each sampled nonzero status, from -1 to communication code 0x2001, counts as fatal; 0 does
    // not.
    for (int st : {1, -1, 4112, 4176, 0x2001}) EXPECT_NE(e.IsFatalConvertError(st, rec), 0) << st;
    EXPECT_EQ(e.IsFatalConvertError(0, rec), 0);
    // The base GetLogName leaves the buffer untouched, so the caller's "keep" survives.
    char name[8] = "keep";
    e.GetLogName(name, sizeof name);
    EXPECT_STREQ(name, "keep");
}

TEST(SyncEngine, LocalTableCountAndPurge) {
    TestEngine e(1, nullptr, 0);
    e.FillAsARunWould();
    rectables::CBaseTable* t = e.Local();
    // Four records are appended with statuses 0, 4, 1 and 4; purging takes the count from 4 to 2
    // and still reports 0.
    for (int status : {0, 4, 1, 4}) {
        rectables::CAddressRecord r(static_cast<rectables::CAddressTable&>(*t));
        ASSERT_EQ(t->AppendBlankRecord(r), 0);
        ASSERT_EQ(r.SetStatus(status), 0);
    }
    EXPECT_EQ(e.GetLocalRecordCount(), 4);
    EXPECT_EQ(e.PurgeLocalDeleted(), 0);
    EXPECT_EQ(e.GetLocalRecordCount(), 2);
}

// Each case pairs a status with its expected communication and saveable answers, and no sampled
// code is both. 0x2000, 0x2001, 0x6003 and -0x2000 are comms; 16403 and 16404 are saveable; 0, -1,
// 16387 and 4100 are neither.
TEST(SyncCodes, CommsAndSaveableErrors) {
    struct Case {
        std::int32_t status;
        bool comms, saveable;
    } cases[] = {{0, false, false},     {-1, false, false},    {0x2000, true, false}, {0x2001, true, false},
                 {16387, false, false}, {16403, false, true},  {16404, false, true},  {0x6003, true, false},
                 {4100, false, false},  {-0x2000, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsCommsError(c.status), c.comms) << c.status;
        EXPECT_EQ(IsSaveableError(c.status), c.saveable) << c.status;
    }
}

}  // namespace
}  // namespace orvo::conduits
