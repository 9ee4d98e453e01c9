// Creating and removing post offices, and what sessions tell about them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "postoffice/api/post_office_test_support.h"
#include "postoffice/storage/packed_date.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

// Adds chain counting and the folder checker's report to the shared post-office fixture.
class PostOfficeCreationTest : public testsupport::PostOfficeTest {
protected:
    // Follows the link kept at root and then each block's first link until a 0 link, counting the
    // blocks on the way.
    std::uint32_t ChainBlocks(std::uint32_t root) {
        std::uint32_t n = 0;
        for (std::uint32_t b = Db().ReadLink(root); b != 0; b = Db().ReadLink(b)) ++n;
        return n;
    }
    std::vector<FileCheck> Check() { return CheckPostOfficeFolder(path_); }
    // Joins each checked file's name and formatted report into one text, so a failed verdict shows
    // every file's findings.
    std::string Report(const std::vector<FileCheck>& checks) {
        std::string out;
        for (const FileCheck& c : checks) out += c.name + ":\n" + FormatCheckReport(c.report);
        return out;
    }
};

// Each case creates a post office in a fresh folder and reads its header. The numbers fit 256
// slots per bucket: 1000 entries need 4 buckets, and 100000 entries need 391 index blocks.
TEST_F(PostOfficeCreationTest, SizesPrepareBucketsPrefixLevelsAndNumberIndexes) {
    struct Case {
        std::uint32_t size;
        std::uint16_t buckets;
        bool secondPrefixLevel;
        std::uint32_t entryIndexBlocks, bitmapBlocks;
    };
    const Case cases[] = {
        {0, 1, false, 1, 1}, {100, 1, true, 1, 1}, {1000, 4, true, 4, 1}, {100000, 512, true, 391, 13}};
    for (const Case& c : cases) {
        // Each case needs its own empty folder, since creation refuses a folder that already holds
        // a post office.
        testsupport::ShortDir here;
        path_ = here.str();
        Create(c.size);
        CNamedDbFile& db = Db();
        EXPECT_EQ(db.ReadWord(kHdrBucketCount), c.buckets) << c.size;
        // Buckets are made (with their 16 slot blocks) only for a size.
        EXPECT_EQ(db.FindIndexEntry2(kHdrBucketIndex, 8, 1) != 0, c.size != 0) << c.size;
        if (c.size) {
            // The last bucket, numbered by the header's count, exists and has exactly 256 slots,
            // as slot 257 is absent.
            const std::uint32_t bucket = db.FindIndexEntry2(kHdrBucketIndex, 8, c.buckets);
            ASSERT_NE(bucket, 0u);
            EXPECT_NE(db.FindIndexEntry2(bucket, 6, 256), 0u) << c.size;
            EXPECT_EQ(db.FindIndexEntry2(bucket, 6, 257), 0u) << c.size;
        }
        const std::uint32_t prefix = db.ReadLink(kHdrPrefixIndex);
        ASSERT_NE(prefix, 0u);
        // The prefix root has 27 slots of 8 bytes; second levels are made for every slot when a
        // size is given and for none at size 0.
        for (std::uint32_t k = 0; k < 27; ++k)
            EXPECT_EQ(db.ReadLink(prefix + 8 * k) != 0, c.secondPrefixLevel) << c.size;
        EXPECT_EQ(ChainBlocks(kHdrEntryIndex), c.entryIndexBlocks) << c.size;
        EXPECT_EQ(ChainBlocks(kHdrEntryBitmap), c.bitmapBlocks) << c.size;
        // The free extents take 8-byte entries.
        EXPECT_EQ(db.FindIndexEntry2(kHdrFreeExtentIndex, 8, 2) - db.FindIndexEntry2(kHdrFreeExtentIndex, 8, 1), 8u);
        // Dropping the creator closes its directory before the checker reads the folder's files.
        creator_.reset();
        const auto checks = Check();
        EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Consistent) << Report(checks);
    }
}

// Runs once for an ordinary and once for a service session, since the format level and the service
// record depend on the kind.
TEST_F(PostOfficeCreationTest, TheNewPostOfficeHoldsItsNamePasswordAndRecords) {
    for (bool service : {false, true}) {
        testsupport::ShortDir here;
        path_ = here.str();
        Create(0, service, "Eastside", "Secret");
        CNamedDbFile& db = Db();
        EXPECT_EQ(db.ReadWord(kHdrFormatLevel), service ? 7 : 6);
        EXPECT_EQ(db.ReadLink(kHdrOwner), 1u);
        // The name is found in capitals, and the password "Secret" is checked as "secret", so both
        // compare without regard to case.
        EXPECT_EQ(db.IsPostOfficeName("EASTSIDE"), 1);
        // Six letters are stored with their terminator, giving 7.
        EXPECT_EQ(db.ReadWord(kHdrPasswordLength), 7);
        EXPECT_EQ(db.CheckAdminPassword("secret"), 1);
        EXPECT_EQ(db.CheckAdminPassword("secre"), 0);
        const std::uint32_t po = db.ReadLink(kHdrPostOfficeRecord);
        EXPECT_EQ(db.ReadWord(po + kPoOptions), 25);
        const std::uint32_t record = db.ReadLink(po + kPoServiceRecord);
        EXPECT_EQ(record != 0, service);
        if (record) {
            EXPECT_EQ(db.ReadLink(record + kServiceCreated), 1u);
        }
        // Nothing but the directory is held, and nobody is logged in.
        EXPECT_EQ(creator_->MessageStore(), nullptr);
        EXPECT_EQ(creator_->UserDb(), nullptr);
        EXPECT_EQ(creator_->LoginType(), kLoginNone);
        // All four files exist after creation, each with owner and group read and write only.
        for (const char* name : {"clandata", "mlandata", "nftcheck", "nfterror.log"}) {
            struct stat st;
            ASSERT_EQ(stat(File(name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
        }
        // The message store file is made but left empty.
        EXPECT_EQ(testing::ReadAll(File("mlandata")).size(), 0u);
        Seed("Reed", "Alma");
        creator_.reset();
        const auto checks = Check();
        EXPECT_EQ(checks.size(), 3u);
        EXPECT_EQ(WorstVerdict(checks), CheckVerdict::Consistent) << Report(checks);
        // The post office opens for its own kind of session only.
        EXPECT_EQ(NewSession(service)->Open(), 0);
        // A session of the other kind cannot open the post office: -53 is for an ordinary session
        // on a service-made one, -52 for the reverse.
        EXPECT_EQ(NewSession(!service)->Open(), service ? -53 : -52);
    }
}

// The name may hold up to 20 characters and the password up to 10; an empty name is refused too.
// Every refusal gives -41 and leaves no file.
TEST_F(PostOfficeCreationTest, TextsAtTheirLimitsAreTakenAndLongerOnesRefused) {
    struct Case {
        std::string name, password;
        std::int16_t status;
    };
    const Case cases[] = {{std::string(21, 'n'), "pw", -41},
                          {"Eastside", std::string(11, 'p'), -41},
                          {"", "pw", -41},
                          {std::string(20, 'n'), std::string(10, 'p'), 0}};
    for (const Case& c : cases) {
        testsupport::ShortDir here;
        path_ = here.str();
        auto s = NewSession();
        EXPECT_EQ(s->CreatePostOffice(c.name.c_str(), c.password.c_str(), 0), c.status) << c.name;
        EXPECT_EQ(files::FindAll(path_ + "/*", files::kAttrNormal | files::kAttrArchive).size(),
                  c.status == 0 ? 4u : 0u)
            << c.name;
    }
}

TEST_F(PostOfficeCreationTest, AnExistingPostOfficeIsNeverMadeAnew) {
    Create(100);
    Seed("Reed", "Alma");
    // A session holding a directory database already.
    EXPECT_EQ(creator_->CreatePostOffice("Other", "pw", 0), -15);
    creator_.reset();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> before;
    for (const files::FindData& f : files::FindAll(path_ + "/*", files::kAttrNormal | files::kAttrArchive))
        before.emplace_back(f.name, testing::ReadAll(File(f.name)));
    // The four files of creation plus the seeded user's file.
    ASSERT_EQ(before.size(), 5u);
    // -37: both kinds of session refuse a folder that holds a post office, and every file stays
    // byte for byte as it was.
    EXPECT_EQ(NewSession()->CreatePostOffice("Other", "pw", 0), -37);
    EXPECT_EQ(NewSession(true)->CreatePostOffice("Other", "pw", 0), -37);
    for (const auto& [name, bytes] : before) EXPECT_EQ(testing::ReadAll(File(name)), bytes) << name;
}

TEST_F(PostOfficeCreationTest, TheCreatingSessionLogsInAndAnswersFromWhatCreationLeft) {
    Create();
    char name[16];
    std::memset(name, '#', sizeof name);
    // "Eastside" with its terminator needs 9 bytes, so a size of 8 copies nothing and returns 0.
    EXPECT_EQ(PostOfficeNameInto(creator_.get(), name, 8), 0);  // one short: nothing copied
    EXPECT_EQ(name[0], '#');
    EXPECT_EQ(PostOfficeNameInto(creator_.get(), name, 9), 9);
    EXPECT_STREQ(name, "Eastside");
    std::uint32_t date = 0;
    std::int32_t lifetime = -5;
    EXPECT_EQ(creator_->CreateDate(&date), 0);
    // The packed date keeps the day in the low byte, the month in the next and the years since
    // 1900 above them: 30 + 5 * 256 + 103 * 65536.
    EXPECT_EQ(date, 30u + 5 * 256 + 103 * 65536);  // the pinned clock's 2003-05-30
    EXPECT_EQ(creator_->Lifetime(&lifetime), 0);
    EXPECT_EQ(lifetime, 0);
    // Logging in with the post office's name and the administrator password gives the
    // post-office-name login type.
    EXPECT_EQ(creator_->Login("Eastside", "secret"), 0);
    EXPECT_EQ(creator_->LoginType(), kLoginPostOfficeName);
    EXPECT_NE(creator_->MessageStore(), nullptr);  // opened afresh
    EXPECT_EQ(PostOfficeNameInto(creator_.get(), name, sizeof name), 9);
    EXPECT_STREQ(name, "Eastside");
    creator_->Logout();
    // Logging out releases the directory database as well.
    EXPECT_EQ(creator_->DirectoryDb(), nullptr);
}

TEST_F(PostOfficeCreationTest, CreationReportsItsStepsToTheTaskProcedure) {
    // The procedure captures nothing, so it records into statics, which are cleared first because
    // they outlive one run.
    static std::vector<std::uint32_t> remaining;
    static std::vector<std::uint16_t> states;
    static const void* object = nullptr;
    remaining.clear();
    states.clear();
    creator_ = NewSession(true);
    creator_->SetTaskProc([](CTaskProgress* p) -> std::int16_t {
        EXPECT_EQ(p->taskCode, kTaskCreatePostOffice);
        object = p->object;
        states.push_back(p->state);
        remaining.push_back(p->remaining);
        return 0;
    });
    ASSERT_EQ(creator_->CreatePostOffice("Eastside", "pw", 1000), 0);
    // Post-office record, 4 buckets, the prefix root, 27 second levels, the
    // password, the number indexes, the service record.
    const std::uint32_t steps = 1 + 4 + 1 + 27 + 1 + 1 + 1;
    // Besides the 36 steps, one start report and one end report are made.
    ASSERT_EQ(states.size(), steps + 2);
    EXPECT_EQ(states.front(), kTaskStarted);
    EXPECT_EQ(states.back(), kTaskEnded);
    EXPECT_EQ(remaining.front(), steps);
    EXPECT_EQ(remaining.back(), 0u);
    // Each step report counts down, e.g. the first one (i = 1) says 35 remain.
    for (std::size_t i = 1; i + 1 < states.size(); ++i) EXPECT_EQ(remaining[i], steps - i);
    // The progress names the creating session as its object, seen as its CMeObject base.
    EXPECT_EQ(object, static_cast<const void*>(static_cast<CMeObject*>(creator_.get())));
}

TEST_F(PostOfficeCreationTest, SizesAboveTheDirectorysCapacityPrepareForTheCapacity) {
    // The announced steps tell the bucket count without building 2,048
    // buckets: the task procedure stops the creation at its start.
    struct Stop {};
    static std::vector<std::uint32_t> announced;
    announced.clear();
    auto s = NewSession();
    s->SetTaskProc([](CTaskProgress* p) -> std::int16_t {
        announced.push_back(p->remaining);
        // Throwing from the first report stops creation before anything is written, which the
        // empty folder below confirms.
        throw Stop{};
    });
    for (std::uint32_t size : {493214u, 493215u, 0xFFFFFFFFu, 524288u}) {
        EXPECT_THROW((void)s->CreatePostOffice("Eastside", "pw", size), Stop);
    }
    // 493214 / 256 = 1926: 2048 buckets; so for every larger size.
    const std::uint32_t steps = 1 + 2048 + 1 + 27 + 1 + 1;
    EXPECT_EQ(announced, std::vector<std::uint32_t>(4, steps));
    EXPECT_TRUE(files::FindAll(path_ + "/*", files::kAttrNormal | files::kAttrArchive).empty());
}

// -13 for an ordinary session and for a service session logged in as an ordinary user; only the
// owner Alma Reed, logged in as administrator, succeeds.
TEST_F(PostOfficeCreationTest, OnlyAnAdministratorsServiceSessionRemovesThePostOffice) {
    Create(0, true);
    Seed("Reed", "Alma");
    Seed("Ives", "Nora");
    creator_.reset();
    auto ordinary = NewSession();
    EXPECT_EQ(ordinary->DestroyPostOffice(), -13);
    auto user = NewSession(true);
    ASSERT_EQ(user->Login("Nora Ives", "pw"), 0);  // stores her first password
    EXPECT_EQ(user->DestroyPostOffice(), -13);
    user.reset();
    for (const char* name : {"clandata", "mlandata", "nftcheck", "usr00001", "usr00002"})
        EXPECT_TRUE(files::Exists(File(name))) << name;
    auto admin = NewSession(true);
    ASSERT_EQ(admin->Login("Nora Ives", "pw"), 0);
    admin->Logout();
    // Her first login in the service session stores "first" as her password, so the same text logs
    // her in afterwards.
    ASSERT_EQ(admin->Login("Reed, Alma", "first"), 0);
    EXPECT_EQ(admin->LoginType(), kLoginAdmin);
    // Removal also logs the session out and drops its directory.
    EXPECT_EQ(admin->DestroyPostOffice(), 0);
    EXPECT_EQ(admin->LoginType(), kLoginNone);
    EXPECT_EQ(admin->DirectoryDb(), nullptr);
    for (const char* name : {"clandata", "mlandata", "nftcheck", "usr00001"})
        EXPECT_FALSE(files::Exists(File(name))) << name;
    // The error log and the second user's file are left in the folder.
    for (const char* name : {"nfterror.log", "usr00002"}) EXPECT_TRUE(files::Exists(File(name))) << name;
}

TEST_F(PostOfficeCreationTest, InformationCallsNeedWhatTheyRead) {
    auto fresh = NewSession();
    std::uint32_t date = 0, time = 0;
    std::int32_t lifetime = 0;
    // With no directory open, the date and lifetime calls give -1 and no reclaim is due.
    EXPECT_EQ(fresh->CreateDate(&date), -1);  // nothing open yet
    EXPECT_EQ(fresh->Lifetime(&lifetime), -1);
    EXPECT_EQ(fresh->NeedsReclaim(), 0);
    char text[32];
    std::strcpy(text, "untouched");
    // -9 before any login, and the buffer is emptied even so.
    EXPECT_EQ(AdminNameInto(fresh.get(), text, sizeof text), -9);
    EXPECT_STREQ(text, "");
    char path[64];
    // The path needs room for its terminator: a size equal to its length gives -41, one more gives
    // 0.
    EXPECT_EQ(fresh->PostOfficePath(path, static_cast<std::uint16_t>(path_.size())), -41);
    EXPECT_EQ(fresh->PostOfficePath(path, static_cast<std::uint16_t>(path_.size() + 1)), 0);
    EXPECT_EQ(path, path_);

    Create();
    creator_.reset();
    auto s = NewSession();
    // A session not logged in opens the directory just to read the name and closes it again, so
    // DirectoryDb stays null.
    EXPECT_EQ(PostOfficeNameInto(s.get(), text, sizeof text), 9);  // opened for the look, then closed
    EXPECT_STREQ(text, "Eastside");
    EXPECT_EQ(s->DirectoryDb(), nullptr);
    EXPECT_EQ(s->LastReclaim(&date, &time), -9);
    ASSERT_EQ(s->LoginGuest(), 0);
    // Here, with no entry seeded, the owner is missing: the call gives 1 and an empty text.
    EXPECT_EQ(AdminNameInto(s.get(), text, sizeof text), 1);  // no owner entry yet
    EXPECT_STREQ(text, "");
    EXPECT_EQ(s->LastReclaim(&date, &time), 0);
    EXPECT_EQ(date, 0u);
    s->Logout();
}

// A service-made post office whose first entry, Alma Reed, is the owner, plus a non-local
// post-office entry named Westside.
class PostOfficeInfoTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create(0, true);
        Seed("Reed", "Alma");
        west_ = Seed("Westside", "", kEntryNonLocal | kEntryPostOffice);
    }
    testsupport::Seeded west_;
};

TEST_F(PostOfficeInfoTest, TheAdministratorIsTheOwnerEntry) {
    auto s = NewSession(true);
    ASSERT_EQ(s->LoginGuest(), 0);
    char text[16];
    // A size of 9 cannot hold the name's 10 bytes, so 0 is returned.
    EXPECT_EQ(AdminNameInto(s.get(), text, 9), 0);  // "Alma Reed" and its terminator need 10
    EXPECT_EQ(AdminNameInto(s.get(), text, 10), 10);
    EXPECT_STREQ(text, "Alma Reed");
}

TEST_F(PostOfficeInfoTest, AServiceSessionNamesThePostOfficeOnItsLoginsRoute) {
    auto s = NewSession(true);
    std::string name;
    EXPECT_EQ(s->PostOfficeName(&name), 0);  // nobody logged in
    ASSERT_EQ(s->Login("Alma Reed", "a"), 0);
    EXPECT_EQ(s->PostOfficeName(&name), 0);  // a local user has no route
    s->Logout();
    ASSERT_EQ(s->Login("Westside", "w"), 0);
    // Westside's own login routes to Westside, whose 8 letters plus the terminator give 9.
    EXPECT_EQ(s->PostOfficeName(&name), 9);
    EXPECT_EQ(name, "Westside");
}

TEST_F(PostOfficeInfoTest, ReclaimFallsDueBySpaceExtentsAndAge) {
    struct Case {
        std::uint32_t end, inUse, extents;
        std::uint32_t lastReclaim;  // packed date, 0 none
        std::uint16_t due;
    };
    // The pinned clock says 2003-05-30; 2003-05-24 is six days before.
    const std::uint32_t sixDays = 24 + 5 * 256 + 103 * 65536, sevenDays = 23 + 5 * 256 + 103 * 65536;
    // The cases fit these rules: a store of 100000 bytes or less is never due; otherwise it is due
    // when there are many free extents, or when much space is unused (end minus in use, 179520
    // here) and no reclaim is known within six days.
    const Case cases[] = {
        {100000, 0, 5000, 0, 0},             // a store of 100000 bytes or less: never
        {200000, 199680, 2000, sixDays, 1},  // many free extents
        {200000, 20480, 0, sixDays, 0},      // much unused space, but reclaimed six days ago
        {200000, 20480, 0, sevenDays, 1},    // seven days ago
        {200000, 20480, 0, 0, 1},            // never reclaimed
        {200000, 199680, 0, 0, 0},           // little unused space
    };
    for (const Case& c : cases) {
        Db().BeginUpdate();
        Db().WriteLink(kHdrStoreEnd, c.end);
        Db().WriteLink(kHdrStoreInUse, c.inUse);
        Db().WriteLink(kHdrFreeExtentCount, c.extents);
        // The last reclaim date is kept in the post-office record, not in the header.
        Db().WriteLink(Db().ReadLink(kHdrPostOfficeRecord) + kPoReclaimDate, c.lastReclaim);
        Db().EndUpdate();
        EXPECT_EQ(creator_->NeedsReclaim(), c.due)
            << c.end << " " << c.inUse << " " << c.extents << " " << c.lastReclaim;
    }
}

TEST_F(PostOfficeInfoTest, AServiceSessionAnswersThePostOfficesAttributes) {
    auto s = NewSession(true);
    std::uint8_t buffer[128] = {};
    // No login: GetAttribute gives nullptr and SetAttribute -1.
    EXPECT_EQ(s->GetAttribute(0x40000002, buffer), nullptr);  // no login
    EXPECT_EQ(s->SetAttribute(0x40000002, buffer), -1);
    ASSERT_EQ(s->Login("Alma Reed", "a"), 0);
    const auto set16 = [&](std::uint32_t id, std::uint16_t v) { return s->SetAttribute(id, &v); };
    const auto get16 = [&](std::uint32_t id) {
        std::uint16_t v = 0xEEEE;
        return s->GetAttribute(id, &v) ? v : static_cast<std::uint16_t>(0xDEAD);
    };
    EXPECT_EQ(s->SetAttribute(0x40000002, nullptr), -1);
    // Each of the six words is set to its own id, so reading one back shows that it landed at its
    // own offset.
    for (std::uint32_t id = 0x40000006; id <= 0x4000000B; ++id) EXPECT_EQ(set16(id, static_cast<std::uint16_t>(id)), 0);
    EXPECT_EQ(set16(0x40000002, 22), 0);
    EXPECT_EQ(set16(0x40000003, 33), 0);
    EXPECT_EQ(set16(0x4000000E, 14), 0);
    // The length id is accepted with 0 but is not written; it reads back 6, the length of "Depot"
    // plus its terminator.
    EXPECT_EQ(set16(0x4000000D, 99), 0);  // the text length is ignored
    const std::uint32_t stamp = 0x01020304;
    EXPECT_EQ(s->SetAttribute(0x40000004, &stamp), 0);
    EXPECT_EQ(s->SetAttribute(0x5000000C, "Depot"), 0);
    // An unknown id with a service record present returns 0 but stores nothing, and reading it
    // gives nullptr.
    EXPECT_EQ(s->SetAttribute(0x50000099, "x"), 0);  // ignored
    // 128 characters have no terminator within the attribute buffer's bound, so the text is
    // refused with -41.
    EXPECT_EQ(s->SetAttribute(0x5000000C, std::string(128, 'x').c_str()), -41);

    // A second session reads what the first one stored from the file, not from the first session.
    auto other = NewSession(true);  // what is stored, seen afresh
    ASSERT_EQ(other->Login("Alma Reed", "a"), 0);
    const auto get16b = [&](std::uint32_t id) {
        std::uint16_t v = 0xEEEE;
        return other->GetAttribute(id, &v) ? v : static_cast<std::uint16_t>(0xDEAD);
    };
    for (std::uint32_t id = 0x40000006; id <= 0x4000000B; ++id) EXPECT_EQ(get16b(id), static_cast<std::uint16_t>(id));
    EXPECT_EQ(get16b(0x40000002), 22);
    EXPECT_EQ(get16b(0x40000003), 33);
    EXPECT_EQ(get16b(0x4000000E), 14);
    EXPECT_EQ(get16b(0x4000000D), 6);
    std::uint32_t packed = 0;
    ASSERT_NE(other->GetAttribute(0x40000004, &packed), nullptr);
    EXPECT_EQ(packed, 0x020304u);  // the low three bytes
    ASSERT_NE(other->GetAttribute(0x40000001, &packed), nullptr);
    EXPECT_EQ(packed, 0u);
    char text[128];
    EXPECT_EQ(other->GetAttribute(0x5000000C, text), text);
    EXPECT_STREQ(text, "Depot");
    EXPECT_EQ(other->GetAttribute(0x50000099, text), nullptr);

    // Without the service record only the two header values remain.
    Db().BeginUpdate();
    // Clearing the post office's link to the service record leaves only the header values
    // reachable.
    Db().WriteLink(Db().ReadLink(kHdrPostOfficeRecord) + kPoServiceRecord, 0);
    Db().EndUpdate();
    // The other session keeps a cache of the directory, which must be dropped before it sees the
    // cleared link.
    other->DirectoryDb()->InvalidateCache();
    // 0xDEAD marks a nullptr answer.
    EXPECT_EQ(get16b(0x40000006), 0xDEAD);
    std::uint16_t v = 1;
    EXPECT_EQ(other->SetAttribute(0x40000006, &v), -1);
    // Without the service record even an unknown id gets -1.
    EXPECT_EQ(other->SetAttribute(0x50000099, &v), -1);
    // Header value 3 is still answered, since the header needs no service record.
    EXPECT_EQ(get16b(0x40000003), 33);
    (void)get16;
}

TEST_F(PostOfficeInfoTest, DirectoryProfilesAreChangedByAdministratorsOnly) {
    Policy(0);
    Seed("Ives", "Nora");
    auto user = NewSession(true);
    std::int16_t value = 5;
    // Before login both calls give -9.
    EXPECT_EQ(user->SetProfile(0x80020003, &value), -9);
    EXPECT_EQ(user->GetProfile(0x80020003, &value), -9);
    ASSERT_EQ(user->Login("Nora Ives", "nora"), 0);
    const auto before = testing::ReadAll(File("clandata"));
    // -13 for a non-administrator, and the directory file stays byte for byte the same.
    EXPECT_EQ(user->SetProfile(0x80020003, &value), -13);
    EXPECT_EQ(testing::ReadAll(File("clandata")), before);
    std::int16_t read = 0;
    EXPECT_EQ(user->GetProfile(0x80020003, &read), 0);   // reading is for everyone
    EXPECT_EQ(read, 1);                                  // threshold 0 reads as a minimum length of 1
    // Settings of kind 1 in her user file are not found, so reading gives -1.
    EXPECT_EQ(user->GetProfile(0x00010000, &read), -1);  // her file has no settings yet

    auto admin = NewSession(true);
    ASSERT_EQ(admin->Login("Alma Reed", "alma"), 0);
    EXPECT_EQ(admin->SetProfile(0x80020003, &value), 0);
    auto later = NewSession(true);
    // With a threshold of 5, her four-letter password is refused with -7 at login, yet the profile
    // can still be read.
    EXPECT_EQ(later->Login("Nora Ives", "nora"), -7);  // her password is now too short
    EXPECT_EQ(later->GetProfile(0x80020003, &read), 0);
    EXPECT_EQ(read, 5);

    auto guest = NewSession(true);
    ASSERT_EQ(guest->LoginGuest(), 0);
    // A guest has no user file, so user-file settings give -1 for both reading and writing.
    EXPECT_EQ(guest->GetProfile(0x00020000, &read), -1);  // no user file
    EXPECT_EQ(guest->SetProfile(0x00020000, &read), -1);
    EXPECT_EQ(guest->GetProfile(0x80020003, &read), 0);
}

TEST_F(PostOfficeInfoTest, PasswordChangesOfAServiceSessionKeepAHistory) {
    auto s = NewSession(true);
    Policy(0);
    // With threshold 0 any password passes, and this first login stores "first" without a history
    // entry.
    ASSERT_EQ(s->Login("Alma Reed", "first"), 0);  // her first password: no history yet
    auto history = [&] {
        std::vector<std::uint16_t> lengths;
        // The history is a chain of records linked from the user file's service record; each
        // record keeps a length word at offset 4.
        WithUserFile(1, [&](CDbFile& f) {
            const std::uint32_t service = f.ReadLink(f.ReadLink(kHdrPostOfficeRecord) + kUserServiceRecord);
            for (std::uint32_t h = f.ReadLink(service + kServicePasswordHistory); h; h = f.ReadLink(h))
                lengths.push_back(f.ReadWord(h + 4));
        });
        return lengths;
    };
    EXPECT_TRUE(history().empty());
    ASSERT_EQ(s->ChangePassword("second"), 0);
    ASSERT_EQ(s->ChangePassword("third!!"), 0);
    // Stored lengths count the terminator: "second" gives 7 and "first" gives 6.
    EXPECT_EQ(history(), (std::vector<std::uint16_t>{7, 6}));  // newest first: "second", "first"
    s->Logout();
    EXPECT_EQ(s->Login("Alma Reed", "third!!"), 0);
    // A 64-character password is refused with -41.
    EXPECT_EQ(s->ChangePassword(std::string(64, 'x').c_str()), -41);
}

// A post office made with a pinned clock and random source is the same file
// byte for byte on every machine.
TEST_F(PostOfficeCreationTest, APinnedCreationGivesPinnedFiles) {
    // The clock is pinned, the random source is seeded and TZ is set in SetUp, so the files depend
    // only on these calls.
    Create(100);
    ASSERT_EQ(CDirectory(creator_.get()).CreateUserFile(1), 0);
    ASSERT_EQ(CDirectory(creator_.get()).CreateUserFile(2), 0);
    creator_.reset();
    std::string out;
    // The digests of all four files are compared as one text, in the command's order.
    ASSERT_EQ(testing::RunCommand("cd '" + path_ + "' && sha256sum clandata usr00001 usr00002 mlandata", &out), 0);
    EXPECT_EQ(out,
              "947476f8518c85a5f90726dd79fe54d4aea0333ecee5fee57d5298bc2d46a840  clandata\n"
              "d204b166f0c4590f6204addfc2c55f712836e903128273704a14cf07aabddc3a  usr00001\n"
              "81ff2c9e85c20dad9878db102df703dd93b596b62cf9c76df30a6d5f06079c12  usr00002\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  mlandata\n");
}

}  // namespace
}  // namespace orvo::postoffice
