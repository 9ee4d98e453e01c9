#include "platform/standins/syncmgr/syncmgr.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::syncmgr {
namespace {

// AddressDB's five records carry no flag, dirty, private, archived and deleted, so counting,
// change reading, purging and flag clearing each meet every case. MemoDB has one record and no
// application information. The device's remote=7 is what SyncCallRemoteModule answers later.
const char* kTwoDatabases =
    "device os=0x03000000 capacity=64 product=\"Orvo Handheld\" remote=7\n"
    "database \"AddressDB\" creator=addr type=DATA\n"
    "appinfo 0102030405\n"
    "record id=0x000101 category=1 data=414243\n"
    "record id=0x000102 category=2 flags=dirty data=44\n"
    "record id=0x000103 flags=private data=45\n"
    "record id=0x000104 flags=archived data=46\n"
    "record id=0x000105 category=2 flags=deleted\n"
    "database \"MemoDB\" creator=memo type=DATA\n"
    "record id=1 data=4d\n";

class SyncMgr : public ::testing::Test {
protected:
    // Ensure runs before the reset so the store has a first user for the empty selection to reach;
    // the reset then drops whatever an earlier test left behind.
    void SetUp() override {
        install::Ensure();  // the default desktop user and its handheld
        ResetForTesting();
    }
    void TearDown() override { ResetForTesting(); }

    // An ASSERT inside a void helper returns only from the helper. It must run before any Open,
    // since WriteHandheld answers kErrAttached while a database is open.
    static void Load(const std::string& script) {
        Handheld h;
        ScriptError e;
        ASSERT_TRUE(ParseScript(script, &h, &e)) << e.reason;
        ASSERT_EQ(WriteHandheld(h), kOk);
    }
    // Goes through ReadHandheld, so it sees the session's state while one is loaded and the file
    // otherwise. An absent name records a failure and returns an empty database, so the
    // comparisons that follow fail instead of indexing past the end.
    static HandheldDatabase Db(const std::string& name) {
        Handheld h;
        EXPECT_EQ(ReadHandheld(&h), kOk);
        for (const HandheldDatabase& d : h.databases)
            if (d.name == name) return d;
        ADD_FAILURE() << "no database " << name;
        return {};
    }
    // Every test opens on card 0 with mode 224; a handle of 0 is checked because every
    // handle-taking call refuses 0.
    static std::uint8_t Open(const char* name) {
        std::uint8_t h = 0;
        EXPECT_EQ(SyncOpenDatabase(name, 0, &h, 224), kOk) << name;
        EXPECT_NE(h, 0);
        return h;
    }
};

// A record block with its own buffer.
struct Block {
    // Zeroed in the constructor, so the id and index start at 0, which makes it a new record on
    // write and the first record on read.
    RemoteRecordBlock b;
    std::uint8_t buf[64];
    explicit Block(std::uint8_t handle, std::uint16_t room = 64) {
        std::memset(&b, 0, sizeof b);
        std::memset(buf, 0xEE, sizeof buf);
        b.handle = handle;
        b.bufferSize = room;
        b.data = buf;
    }
    // Sets recordSize to the data's length, so a write sends exactly these bytes. Returns the
    // block so a call can be chained.
    Block& Data(const std::string& d) {
        std::memcpy(buf, d.data(), d.size());
        b.recordSize = static_cast<std::uint32_t>(d.size());
        return *this;
    }
    // Takes recordSize bytes, the size the last read reported.
    std::string Got() const { return std::string(reinterpret_cast<const char*>(buf), b.recordSize); }
};

// A handle of 0, a closed handle and a never-issued handle are each refused by every handle-taking
// call. An open database can be neither reopened nor deleted.
TEST_F(SyncMgr, HandlesAreNeverZeroAndUnknownHandlesAreRefused) {
    Load(kTwoDatabases);
    std::uint8_t a = Open("AddressDB");
    std::uint8_t again = 0;
    EXPECT_EQ(SyncOpenDatabase("AddressDB", 0, &again, 224), kErrAlreadyOpen);
    EXPECT_EQ(SyncOpenDatabase("NoSuchDB", 0, &again, 224), kNotFound);
    EXPECT_EQ(SyncOpenDatabase("MemoDB", 1, &again, 224), kNotFound);  // only card 0
    std::uint8_t m = Open("MemoDB");
    EXPECT_NE(a, m);
    ASSERT_EQ(SyncCloseDatabase(m), kOk);
    // m is closed by now, so it stands for a handle that was once valid; 200 was never issued.
    for (std::uint8_t bad : {std::uint8_t(0), m, std::uint8_t(200)}) {
        std::uint16_t n;
        Block blk(bad);
        AppInfoBlock app{};
        EXPECT_EQ(SyncGetDBRecordCount(bad, &n), kErrBadHandle) << int(bad);
        EXPECT_EQ(SyncReadRecordAt(&blk.b), kErrBadHandle);
        EXPECT_EQ(SyncReadNextChanged(&blk.b), kErrBadHandle);
        EXPECT_EQ(SyncWriteRecord(&blk.b), kErrBadHandle);
        EXPECT_EQ(SyncDeleteRecord(&blk.b), kErrBadHandle);
        EXPECT_EQ(SyncPurgeDeleted(bad), kErrBadHandle);
        EXPECT_EQ(SyncPurgeAll(bad), kErrBadHandle);
        EXPECT_EQ(SyncReadAppInfo(bad, &app), kErrBadHandle);
        EXPECT_EQ(SyncWriteAppInfo(bad, &app), kErrBadHandle);
        EXPECT_EQ(SyncChangeCategory(bad, 1, 0), kErrBadHandle);
        EXPECT_EQ(SyncClearSyncFlags(bad), kErrBadHandle);
        EXPECT_EQ(SyncCloseDatabase(bad), kErrBadHandle);
    }
    // Delete is refused while AddressDB is open, works once it is closed, and a second delete
    // finds nothing.
    EXPECT_EQ(SyncDeleteDatabase("AddressDB", 0), kErrAlreadyOpen);
    EXPECT_EQ(SyncCloseDatabase(a), kOk);
    EXPECT_EQ(SyncDeleteDatabase("AddressDB", 0), kOk);
    EXPECT_EQ(SyncDeleteDatabase("AddressDB", 0), kNotFound);
    // Null blocks are refused, never followed.
    EXPECT_EQ(SyncReadRecordAt(nullptr), kErrBadArgument);
    EXPECT_EQ(SyncWriteRecord(nullptr), kErrBadArgument);
    EXPECT_EQ(SyncReadSystemInfo(nullptr), kErrBadArgument);
    EXPECT_EQ(SyncOpenDatabase(nullptr, 0, &again, 224), kErrBadArgument);
    EXPECT_EQ(SyncAttachConduit(nullptr), kErrBadArgument);
}

TEST_F(SyncMgr, ReadingByIndexAndChangedRecords) {
    Load(kTwoDatabases);
    std::uint8_t h = Open("AddressDB");
    std::uint16_t count = 0;
    ASSERT_EQ(SyncGetDBRecordCount(h, &count), kOk);
    EXPECT_EQ(count, 5) << "flagged records count until purged";

    Block r(h);
    r.b.index = 0;
    ASSERT_EQ(SyncReadRecordAt(&r.b), kOk);
    EXPECT_EQ(+r.b.recordId, 0x101u);
    EXPECT_EQ(+r.b.category, 1);
    EXPECT_EQ(+r.b.attributes, 0);
    EXPECT_EQ(r.Got(), "ABC");
    // Index 5 is one past the last of five records, so the read answers 16387.
    r.b.index = 5;
    EXPECT_EQ(SyncReadRecordAt(&r.b), kNotFound);
    // Room 2 against the 3-byte record at index 0.
    Block small(h, 2);
    small.b.index = 0;
    EXPECT_EQ(SyncReadRecordAt(&small.b), kErrTooSmall);
    EXPECT_EQ(small.buf[0], 0xEE) << "nothing copied into a buffer too small";

    // Dirty, archived and deleted records, in order; then 16387.
    std::vector<std::uint32_t> changed;
    Block c(h);
    while (SyncReadNextChanged(&c.b) == kOk) changed.push_back(+c.b.recordId);
    // 0x101 carries no flag and 0x103 only private, so neither counts as changed.
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{0x102, 0x104, 0x105}));
    EXPECT_EQ(SyncReadNextChanged(&c.b), kNotFound);
    // Opening again starts over.
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    h = Open("AddressDB");
    Block d(h);
    // A change read also reports the record's index: 0x102 sits at index 1.
    ASSERT_EQ(SyncReadNextChanged(&d.b), kOk);
    EXPECT_EQ(+d.b.recordId, 0x102u);
    EXPECT_EQ(+d.b.index, 1);
}

TEST_F(SyncMgr, WritingRecords) {
    Load(kTwoDatabases);
    std::uint8_t h = Open("AddressDB");
    struct Case {
        std::uint32_t id;
        std::uint8_t attributes;
        std::uint16_t category;
        std::string data;
        std::int32_t status;
        const char* what;
    } cases[] = {
        {0, 0x40, 3, "new", kOk, "id 0 appends with a fresh id"},
        {0x101, 0x10, 4, "xyz", kOk, "a known id replaces data, attributes and category"},
        {0x00ABCD, 0, 0, "q", kOk, "an unknown id appends with that id"},
        {0x1000000, 0, 0, "q", kErrBadArgument, "ids have 24 bits"},
        {0, 0, 16, "q", kErrBadArgument, "categories 0-15"},
        {0, 0, 0, std::string(64, 'z'), kErrFull, "past the capacity"},
    };
    std::uint32_t fresh = 0;
    for (const Case& c : cases) {
        Block w(h);
        w.Data(c.data);
        w.b.recordId = c.id;
        w.b.attributes = c.attributes;
        w.b.category = c.category;
        ASSERT_EQ(SyncWriteRecord(&w.b), c.status) << c.what;
        if (c.id == 0 && c.status == kOk) fresh = w.b.recordId;
    }
    // The fresh id is non-zero and fits the 24 bits that the 0x1000000 case shows ids are limited
    // to.
    EXPECT_NE(fresh, 0u);
    EXPECT_LE(fresh, 0xFFFFFFu);
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    HandheldDatabase db = Db("AddressDB");
    // Five loaded records plus two appended, the fresh one and 0xABCD. Replacing 0x101 keeps it at
    // index 0, and the refused writes add nothing.
    ASSERT_EQ(db.records.size(), 7u);
    EXPECT_EQ(db.records[0], (HandheldRecord{0x101, 0x10, 4, "xyz"}));
    EXPECT_EQ(db.records[5], (HandheldRecord{fresh, 0x40, 3, "new"}));
    EXPECT_EQ(db.records[6], (HandheldRecord{0xABCD, 0, 0, "q"}));
    EXPECT_EQ(
        std::count_if(db.records.begin(), db.records.end(), [&](const HandheldRecord& r) { return r.id == fresh; }), 1)
        << "fresh ids are unique";
    // The changed database gets a modification number above 0 by the time it is closed.
    EXPECT_GT(db.modNumber, 0u);
}

TEST_F(SyncMgr, DeletingPurgingAndCategories) {
    Load(kTwoDatabases);
    std::uint8_t h = Open("AddressDB");
    Block del(h);
    // Deletion goes by record id, not by index.
    del.b.recordId = 0x101;
    ASSERT_EQ(SyncDeleteRecord(&del.b), kOk);
    del.b.recordId = 0x999;
    EXPECT_EQ(SyncDeleteRecord(&del.b), kNotFound);
    std::uint16_t n = 0;
    ASSERT_EQ(SyncGetDBRecordCount(h, &n), kOk);
    // Still 5: a deleted record stays, flagged, until purged.
    EXPECT_EQ(n, 5);
    // Category 2 moves to 0, dirty flags as they were.
    ASSERT_EQ(SyncChangeCategory(h, 2, 0), kOk);
    EXPECT_EQ(SyncChangeCategory(h, 16, 0), kErrBadArgument);
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    HandheldDatabase db = Db("AddressDB");
    EXPECT_EQ(db.records[0], (HandheldRecord{0x101, 0xC0, 1, ""})) << "deletion: 0x80 | 0x40, data dropped";
    // 0x102 moved from category 2 to 0 and kept its dirty flag.
    EXPECT_EQ(db.records[1], (HandheldRecord{0x102, 0x40, 0, "D"}));
    EXPECT_EQ(db.records[2], (HandheldRecord{0x103, 0x10, 0, "E"}));

    h = Open("AddressDB");
    // Purging drops deleted and archived records: 0x101 and 0x105 (deleted) and 0x104 (archived)
    // go, leaving 0x102 and 0x103.
    ASSERT_EQ(SyncPurgeDeleted(h), kOk);
    ASSERT_EQ(SyncGetDBRecordCount(h, &n), kOk);
    EXPECT_EQ(n, 2) << "deleted and archived records go";
    ASSERT_EQ(SyncClearSyncFlags(h), kOk);
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    db = Db("AddressDB");
    ASSERT_EQ(db.records.size(), 2u);
    EXPECT_EQ(db.records[0], (HandheldRecord{0x102, 0, 0, "D"})) << "dirty cleared";
    EXPECT_EQ(db.records[1], (HandheldRecord{0x103, 0x10, 0, "E"})) << "private kept";
    // Clearing the sync flags stamps the backup time, so backup is no longer 0.
    EXPECT_NE(db.backup, 0u);
    std::uint32_t mod = db.modNumber;

    h = Open("AddressDB");
    // Even with the flags already clean, clearing them and purging everything must raise the
    // modification number above the saved one.
    ASSERT_EQ(SyncClearSyncFlags(h), kOk);
    ASSERT_EQ(SyncPurgeAll(h), kOk);
    ASSERT_EQ(SyncGetDBRecordCount(h, &n), kOk);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    EXPECT_GT(Db("AddressDB").modNumber, mod);
}

TEST_F(SyncMgr, ApplicationInformation) {
    Load(kTwoDatabases);
    std::uint8_t a = Open("AddressDB");
    std::uint8_t m = Open("MemoDB");
    std::uint8_t buf[16];
    std::memset(buf, 0xEE, sizeof buf);
    AppInfoBlock info{};
    info.data = buf;
    // size goes in as the buffer's room: 4 bytes against AddressDB's 5-byte application
    // information.
    info.size = 4;
    EXPECT_EQ(SyncReadAppInfo(a, &info), kErrTooSmall) << "larger than the buffer";
    EXPECT_EQ(buf[0], 0xEE);
    // MemoDB has no appinfo line. The call answers 16387, leaves the buffer as it was and leaves
    // size at 4.
    EXPECT_EQ(SyncReadAppInfo(m, &info), kNotFound) << "absent";
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(+info.size, 4);
    info.size = sizeof buf;
    ASSERT_EQ(SyncReadAppInfo(a, &info), kOk);
    // On success size becomes the number of bytes read.
    EXPECT_EQ(+info.size, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "\x01\x02\x03\x04\x05");
    std::memcpy(buf, "cats", 4);
    info.size = 4;
    ASSERT_EQ(SyncWriteAppInfo(m, &info), kOk);
    std::vector<std::uint8_t> big(70, 1);
    AppInfoBlock large{};
    large.data = big.data();
    large.size = 70;
    // 70 bytes of application information are past the handheld's capacity, so the write is
    // refused.
    EXPECT_EQ(SyncWriteAppInfo(m, &large), kErrFull);
    ASSERT_EQ(SyncCloseDatabase(m), kOk);
    ASSERT_EQ(SyncCloseDatabase(a), kOk);
    EXPECT_EQ(Db("MemoDB").appInfo, std::string("cats"));
}

TEST_F(SyncMgr, CreatingFindingAndTheDevice) {
    Load(kTwoDatabases);
    CreateBlock c{};
    c.creator = 0x61646472;
    c.type = 0x53594442;
    std::strcpy(c.name, "AddrSyncDB");
    // The handle comes back in the block; the database stays open until the close below.
    ASSERT_EQ(SyncCreateDatabase(&c), kOk);
    EXPECT_NE(+c.handle, 0);
    EXPECT_EQ(SyncCreateDatabase(&c), kErrExists);
    CreateBlock unnamed{};
    // A zeroed block has an empty name, which is refused.
    EXPECT_EQ(SyncCreateDatabase(&unnamed), kErrBadArgument);
    ASSERT_EQ(SyncCloseDatabase(c.handle), kOk);

    // Sets flag 128 on the first call only and 0 after that. A zero type or creator matches any
    // database, and the loop ends on the first non-zero answer.
    auto findAll = [](std::uint32_t type, std::uint32_t creator) {
        std::vector<std::string> names;
        SearchBlock s{};
        s.mode = 224;
        s.flag = 128;
        s.type = type;
        s.creator = creator;
        DatabaseInfo info;
        while (SyncFindDbByTypeCreator(&s, &info) == kOk) {
            names.push_back(info.name);
            s.flag = 0;
        }
        return names;
    };
    // Matches come in the handheld's order, with the created database last.
    EXPECT_EQ(findAll(0, 0x61646472), (std::vector<std::string>{"AddressDB", "AddrSyncDB"}));
    EXPECT_EQ(findAll(0x44415441, 0), (std::vector<std::string>{"AddressDB", "MemoDB"}));
    EXPECT_EQ(findAll(0, 0), (std::vector<std::string>{"AddressDB", "MemoDB", "AddrSyncDB"}));
    EXPECT_TRUE(findAll(0x6170706C, 0).empty());
    // The information of one database, and a search restarted by flag 128.
    SearchBlock s{};
    s.flag = 128;
    s.creator = 0x61646472;
    DatabaseInfo info;
    ASSERT_EQ(SyncFindDbByTypeCreator(&s, &info), kOk);
    EXPECT_EQ(+info.recordCount, 5);
    EXPECT_EQ(+info.type, 0x44415441u);
    EXPECT_EQ(+info.index, 0);
    // flag stays 128 on the second call, so the search restarts instead of moving to the next
    // match.
    ASSERT_EQ(SyncFindDbByTypeCreator(&s, &info), kOk);
    EXPECT_STREQ(info.name, "AddressDB") << "128 starts over";

    // The whole list at once, as the search gives it, from the session and
    // from the file alike.
    auto searched = [] {
        std::vector<DatabaseInfo> all;
        SearchBlock s{};
        s.flag = 128;
        DatabaseInfo info;
        while (SyncFindDbByTypeCreator(&s, &info) == kOk) {
            all.push_back(info);
            s.flag = 0;
        }
        return all;
    };
    const std::vector<DatabaseInfo> expected = searched();
    ASSERT_EQ(expected.size(), 3u);
    // The first pass reads the loaded session; after EndSession the second reads the file. Both
    // must equal the search byte for byte, including the reserved bytes.
    for (bool session : {true, false}) {
        if (!session) {
            ASSERT_EQ(EndSession(), kOk);
        }
        // Starts with one element, so the size check shows ReadDatabaseInfo replaces the vector's
        // contents: an append would give 4.
        std::vector<DatabaseInfo> list(1);
        ASSERT_EQ(ReadDatabaseInfo(&list), kOk);
        ASSERT_EQ(list.size(), expected.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(std::memcmp(&list[i], &expected[i], sizeof list[i]), 0) << session << " " << expected[i].name;
    }
    // The created database is third, at index 2, with no records.
    EXPECT_EQ(+expected[2].recordCount, 0);
    EXPECT_EQ(+expected[2].index, 2);

    char text[255] = {};
    SystemInfoBlock sys{};
    // A buffer of 5 takes "Orvo" and a terminator, so productLength is 4 and the rest of the
    // product text is cut.
    sys.bufferSize = 5;
    sys.productText = text;
    ASSERT_EQ(SyncReadSystemInfo(&sys), kOk);
    EXPECT_EQ(+sys.osVersion, 0x03000000u);
    EXPECT_STREQ(text, "Orvo");
    EXPECT_EQ(+sys.productLength, 4);

    // The host-to-handheld conversion swaps the bytes: 0x00000102 becomes 0x02010000.
    EXPECT_EQ(SyncHostToHHDWord(0x00000102u), 0x02010000u);
    EXPECT_EQ(SyncYieldCycles(100), kOk);
    EXPECT_EQ(SyncYieldCycles(100), kOk);
    // YieldCount counts from the fixture's reset, so the two calls above give 2.
    EXPECT_EQ(YieldCount(), 2);
    CallBlock call{};
    EXPECT_EQ(SyncCallRemoteModule(&call), 7) << "answered by the scripted status";
    EXPECT_EQ(SyncCallRemoteModule(nullptr), kErrBadArgument);
}

TEST_F(SyncMgr, SessionsWriteBackAndReadWhatWasWritten) {
    Load(kTwoDatabases);
    std::uint32_t conduit = 0;
    ASSERT_EQ(SyncAttachConduit(&conduit), kOk);
    EXPECT_NE(conduit, 0u);
    std::uint32_t second = 0;
    // Only one attachment at a time.
    EXPECT_EQ(SyncAttachConduit(&second), kErrAttached);
    EXPECT_EQ(WriteHandheld(Handheld()), kErrAttached) << "a session holds the handheld";
    std::uint8_t h = Open("MemoDB");
    Block w(h);
    w.Data("zz");
    ASSERT_EQ(SyncWriteRecord(&w.b), kOk);
    // A value other than the issued handle is refused; after a detach the issued handle is refused
    // as well.
    EXPECT_EQ(SyncDetachConduit(conduit + 1), kErrBadHandle);
    ASSERT_EQ(SyncDetachConduit(conduit), kOk);
    EXPECT_EQ(SyncDetachConduit(conduit), kErrBadHandle);
    // The file holds the write: a new session (as another process would) reads it.
    std::string folder = HandheldFolder();
    // The reset drops the session without writing it, so the file now holds what the detach wrote.
    ResetForTesting();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(files::ReadWholeFile(text::JoinPath(folder, "state.txt"), &bytes));
    std::string state(bytes.begin(), bytes.end());
    // rfind from position 0 tests the prefix: the version line first, the end line last, and
    // MemoDB's new record in hex.
    EXPECT_EQ(state.rfind("ORVO-HANDHELD 2\n", 0), 0u) << state;
    EXPECT_EQ(state.substr(state.size() - 6), "# end\n") << state;
    EXPECT_NE(state.find("data=7a7a"), std::string::npos) << state;
    EXPECT_EQ(Db("MemoDB").records.size(), 2u);

    // A state file written before the version line (the script alone), or
    // of version 1 (no end line), reads as before; the next write gives it
    // the version line and the end line.
    std::string old = state.substr(state.find('\n') + 1);
    old.resize(old.size() - 6);
    ASSERT_TRUE(files::WriteWholeFile(text::JoinPath(folder, "state.txt"), "ORVO-HANDHELD 1\n" + old));
    ResetForTesting();
    EXPECT_EQ(Db("MemoDB").records.size(), 2u);
    ASSERT_TRUE(files::WriteWholeFile(text::JoinPath(folder, "state.txt"), old));
    ResetForTesting();
    EXPECT_EQ(Db("MemoDB").records.size(), 2u);
    Handheld before;
    ASSERT_EQ(ReadHandheld(&before), kOk);
    ASSERT_EQ(WriteHandheld(before), kOk);
    ASSERT_TRUE(files::ReadWholeFile(text::JoinPath(folder, "state.txt"), &bytes));
    // Writing what the old-format file read gives back the version-2 text byte for byte.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), state);
    // Another version, and a version-2 file cut short (at a line's end, so
    // that what is left reads as a smaller handheld; empty; or after its
    // end line, which must be the last).
    const std::string cut = state.substr(0, state.rfind("record "));
    for (const std::string& damaged : {"ORVO-HANDHELD 3\n" + old, "ORVO-HANDHELD x\n" + old, cut, std::string(),
                                       state.substr(0, state.size() - 3), state + "record id=9\n"}) {
        ASSERT_TRUE(files::WriteWholeFile(text::JoinPath(folder, "state.txt"), damaged));
        ResetForTesting();
        EXPECT_EQ(ReadHandheld(&before), kErrState);
    }
    ASSERT_TRUE(files::WriteWholeFile(text::JoinPath(folder, "state.txt"), state));
    ResetForTesting();

    // A state file that does not read is refused and left alone.
    std::string broken = "database \"A\"\nrecord id=0\n";
    ASSERT_TRUE(files::WriteWholeFile(text::JoinPath(folder, "state.txt"),
                                      std::vector<std::uint8_t>(broken.begin(), broken.end())));
    ResetForTesting();
    std::uint8_t none = 0;
    // Each call that needs the handheld tries to load it and answers kErrState. EndSession then
    // has nothing to write, answers 0 and leaves the file untouched.
    EXPECT_EQ(SyncAttachConduit(&conduit), kErrState);
    EXPECT_EQ(SyncOpenDatabase("A", 0, &none, 224), kErrState);
    EXPECT_EQ(EndSession(), kOk);
    ASSERT_TRUE(files::ReadWholeFile(text::JoinPath(folder, "state.txt"), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), broken);
}

// The state is written back only when the session changed it: a session
// that only reads leaves the very file it found (no replacement: the same
// inode and time stamp); clearing the change flags (which also stamps the
// backup time) replaces it.
TEST_F(SyncMgr, OnlyAChangedStateIsWrittenBack) {
    Load(kTwoDatabases);
    const std::string path = text::JoinPath(HandheldFolder(), "state.txt");
    std::string before;
    ASSERT_TRUE(files::ReadWholeFile(path, &before));
    const files::FileStamp stamp = files::GetFileStamp(path);
    ASSERT_TRUE(stamp.exists());
    std::uint32_t conduit = 0;
    ASSERT_EQ(SyncAttachConduit(&conduit), kOk);
    std::uint8_t h = Open("AddressDB");
    Block r(h);
    // Reading every changed record and one by index changes nothing, so nothing is written back.
    while (SyncReadNextChanged(&r.b) == kOk) {
    }
    r.b.index = 0;
    ASSERT_EQ(SyncReadRecordAt(&r.b), kOk);
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    ASSERT_EQ(SyncDetachConduit(conduit), kOk);
    ASSERT_EQ(EndSession(), kOk);
    // An equal stamp shows no file was written.
    EXPECT_EQ(files::GetFileStamp(path), stamp);
    std::string after;
    ASSERT_TRUE(files::ReadWholeFile(path, &after));
    EXPECT_EQ(after, before);

    // (The new file is made while the old one still stands: its inode
    // differs.)
    const std::uint64_t inode = files::GetFileStamp(path).inode;
    ASSERT_EQ(SyncAttachConduit(&conduit), kOk);
    h = Open("AddressDB");
    ASSERT_EQ(SyncClearSyncFlags(h), kOk);
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    ASSERT_EQ(SyncDetachConduit(conduit), kOk);
    ASSERT_EQ(EndSession(), kOk);
    // The temporary file is made while the old one stands, so the renamed replacement has a
    // different inode.
    EXPECT_NE(files::GetFileStamp(path).inode, inode) << "replaced";
    ASSERT_TRUE(files::ReadWholeFile(path, &after));
    // The clear counts as a modification, and no record is flagged dirty afterward.
    EXPECT_NE(after.find("modnum=1\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("flags=dirty"), std::string::npos) << after;
}

TEST_F(SyncMgr, EachUserHasAHandheld) {
    // Load still writes OrvoUser's handheld because the selection is empty, which reaches the
    // store's first user.
    ASSERT_EQ(userstore::AddUser("Second User", nullptr, "Second"), userstore::kOk);
    Load(kTwoDatabases);
    EXPECT_EQ(CurrentUserFolder(), "OrvoUser");
    ASSERT_EQ(SelectUser("Second"), kOk);
    Handheld h;
    ASSERT_EQ(ReadHandheld(&h), kOk);
    // A user with no state file reads as a default device with no databases.
    EXPECT_TRUE(h.databases.empty());
    // An unknown folder answers kErrNoUser and leaves the selection on Second.
    EXPECT_EQ(SelectUser("Nobody"), kErrNoUser);
    EXPECT_EQ(CurrentUserFolder(), "Second");
    // An empty name selects the first user again, whose two databases Load wrote.
    ASSERT_EQ(SelectUser(""), kOk);
    ASSERT_EQ(ReadHandheld(&h), kOk);
    EXPECT_EQ(h.databases.size(), 2u);
}

TEST_F(SyncMgr, FaultRulesAndTheTrace) {
    Load(kTwoDatabases);
    struct Case {
        const char* rule;
        bool ok;
    } parses[] = {
        {"SyncWriteRecord#2=0x2001", true},  {"SyncOpenDatabase=16404", true}, {"SyncWriteRecord=drop", true},
        {"SyncClearSyncFlags#1=kill", true}, {"SyncWriteRecord#0=1", false},   {"=5", false},
        {"SyncWriteRecord", false},          {"SyncWriteRecord=x", false},     {"SyncWriteRecord#x=1", false}};
    for (const Case& c : parses) {
        FaultRule r;
        std::string err;
        EXPECT_EQ(ParseFaultRule(c.rule, &r, &err), c.ok) << c.rule;
    }
    FaultRule second;
    std::string err;
    ASSERT_TRUE(ParseFaultRule("SyncWriteRecord#2=0x2001", &second, &err));
    EXPECT_EQ(second.nth, 2);
    EXPECT_EQ(second.status, 0x2001);
    AddFaultRule(second);
    FaultRule memo;  // by predicate: every open of MemoDB
    memo.op = "SyncOpenDatabase";
    memo.when = [](const CallInfo& c) { return c.database == "MemoDB"; };
    memo.status = 16403;
    AddFaultRule(memo);
    // Cleared after Load so the trace holds only the calls below.
    ClearTrace();

    std::uint8_t h = Open("AddressDB");
    std::uint8_t m = 0;
    // The predicate rule has nth 0, so it fires on each open of MemoDB.
    EXPECT_EQ(SyncOpenDatabase("MemoDB", 0, &m, 224), 16403);
    EXPECT_EQ(SyncOpenDatabase("MemoDB", 0, &m, 224), 16403);
    std::int32_t got[3];
    for (std::int32_t& g : got) {
        Block w(h);
        w.Data("n");
        g = SyncWriteRecord(&w.b);
    }
    EXPECT_EQ(got[0], kOk);
    EXPECT_EQ(got[1], 0x2001) << "the second write";
    EXPECT_EQ(got[2], kOk) << "an n-th call rule fires once";
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    // Seven records: five loaded plus the first and third writes; the injected second added
    // nothing.
    EXPECT_EQ(Db("AddressDB").records.size(), 7u) << "the injected call did nothing";
    std::vector<std::string> trace = Trace();
    // Three opens, three writes and one close. The second write's line shows 0x2001 in decimal,
    // and AddressDB holds handle 1.
    ASSERT_EQ(trace.size(), 7u);
    EXPECT_EQ(trace[0], "SyncOpenDatabase \"AddressDB\" 0 224 = 0");
    EXPECT_EQ(trace[1], "SyncOpenDatabase \"MemoDB\" 0 224 = 16403 (injected)");
    EXPECT_EQ(trace[4], "SyncWriteRecord 1 id=0x000000 size=1 = 8193 (injected)");
    EXPECT_EQ(trace[6], "SyncCloseDatabase 1 = 0");

    // Writes accepted and dropped: 0 and a fresh id, the handheld unchanged.
    ClearFaultRules();
    FaultRule drop;
    ASSERT_TRUE(ParseFaultRule("SyncWriteRecord=drop", &drop, &err));
    AddFaultRule(drop);
    h = Open("AddressDB");
    Block w(h);
    w.Data("lost");
    ASSERT_EQ(SyncWriteRecord(&w.b), kOk);
    // A dropped id-0 write still hands back a fresh id.
    EXPECT_NE(+w.b.recordId, 0u);
    w.b.recordId = 0x101;
    ASSERT_EQ(SyncWriteRecord(&w.b), kOk);
    ASSERT_EQ(SyncCloseDatabase(h), kOk);
    HandheldDatabase db = Db("AddressDB");
    // Both writes were dropped: still seven records, and 0x101 keeps its data.
    EXPECT_EQ(db.records.size(), 7u);
    EXPECT_EQ(db.records[0].data, "ABC");
    trace = Trace();
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.find(" = 0 (dropped)") != std::string::npos; }),
              2);

    // A kill rule (it ends the process at its call: the zumlink kill runs
    // use it) is read as such.
    FaultRule kill;
    ASSERT_TRUE(ParseFaultRule("SyncWriteRecord#2=kill", &kill, &err));
    EXPECT_TRUE(kill.kill);
    EXPECT_EQ(kill.nth, 2);
}

// A host that never prints the trace turns it off: the calls and their
// fault rules work as before and leave no line.
TEST_F(SyncMgr, ATraceTurnedOffTakesNoLine) {
    Load(kTwoDatabases);
    FaultRule rule;
    std::string err;
    ASSERT_TRUE(ParseFaultRule("SyncOpenDatabase=16404", &rule, &err));
    AddFaultRule(rule);
    ClearTrace();
    // With the trace off, the injected open still answers 16404, and AddTraceLine adds no line
    // either.
    KeepTrace(false);
    std::uint8_t h = 0;
    EXPECT_EQ(SyncOpenDatabase("MemoDB", 0, &h, 224), 16404);
    AddTraceLine("SyncLogWrite 19 \"\" 0 = 0");
    EXPECT_TRUE(Trace().empty());
    // Back on, the next call is traced again and stands alone in the cleared trace.
    KeepTrace(true);
    EXPECT_EQ(SyncOpenDatabase("MemoDB", 0, &h, 224), 16404);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"SyncOpenDatabase \"MemoDB\" 0 224 = 16404 (injected)"}));
}

TEST_F(SyncMgr, AModuleSharesTheSession) {
    Load(kTwoDatabases);
    // RTLD_LOCAL keeps the module's symbols to itself, yet its manager calls still reach this
    // library's session, rules and trace.
    void* module = dlopen(SYNCMGR_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Fn = int (*)(const char*, std::uint32_t*);
    auto write = reinterpret_cast<Fn>(dlsym(module, "ModuleWriteRecord"));
    ASSERT_NE(write, nullptr);
    FaultRule r;
    r.op = "SyncWriteRecord";
    r.nth = 2;
    r.status = 16404;
    AddFaultRule(r);  // set by the host, met inside the module
    std::uint32_t id = 0;
    // The module's first write is the first SyncWriteRecord since the rule was added; its second
    // is the rule's nth 2.
    EXPECT_EQ(write("MemoDB", &id), kOk);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(write("MemoDB", &id), 16404);
    std::vector<std::string> trace = Trace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "SyncWriteRecord 1 id=0x000000 size=3 = 16404 (injected)"),
              trace.end());
    // MemoDB's one loaded record plus the module's first write; the injected second added nothing.
    EXPECT_EQ(Db("MemoDB").records.size(), 2u);
    dlclose(module);
}

}  // namespace
}  // namespace orvo::syncmgr
