// The settings list over the password policy: reading a missing record,
// writing each setting, who may write, and logins obeying what was written.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/testing/testing.h"
#include "postoffice/api/post_office_test_support.h"
#include "postoffice/objects/password_policy.h"
#include "postoffice/objects/settings_list.h"
#include "postoffice/storage/po_check.h"

namespace orvo::postoffice {
namespace {

// ReadAll reports values in this order, so the expected vectors read: flag 2, change at next
// login, minimum length, lifetime, failed-login limit.
constexpr std::uint32_t kAllSettings[] = {kSettingPolicyFlag2, kSettingChangeAtNextLogin, kSettingMinimumLength,
                                          kSettingLifetime, kSettingFailedLimit};

class SettingsListTest : public testsupport::PostOfficeTest {
protected:
    // Logs in under the post office's own name, the login type that may write in both kinds of
    // session; `service` asks for a post-office session.
    std::unique_ptr<CSession> Admin(bool service = false) {
        auto s = NewSession(service);
        EXPECT_EQ(s->Login("Eastside", "secret"), 0);
        return s;
    }
    static std::int16_t Read(CSettingsList& list, std::uint32_t id) {
        // The sentinel shows up if GetAttribute never filled the buffer; it must also hand back
        // the caller's own pointer.
        std::int16_t v = -999;
        EXPECT_EQ(list.GetAttribute(id, &v), &v) << std::hex << id;
        return v;
    }
    static std::int16_t Write(CSettingsList& list, std::uint32_t id, std::int16_t v) {
        return list.SetAttribute(id, &v);
    }
    std::vector<std::int16_t> ReadAll(CSettingsList& list) {
        std::vector<std::int16_t> values;
        for (std::uint32_t id : kAllSettings) values.push_back(Read(list, id));
        return values;
    }
    // The directory file's raw bytes, compared before and after a write to prove that nothing
    // reached the disk.
    std::vector<std::uint8_t> Directory() { return testing::ReadAll(File("clandata")); }
    // The records of kind 2 in the settings chain, and the stored record.
    int PolicyRecords() {
        CNamedDbFile& db = Db();
        // Drops cached blocks so the count sees what the list's session wrote to the file.
        db.InvalidateCache();
        int n = 0;
        const std::uint32_t root = db.ReadLink(kHdrSettingsRoot);
        // A zero root means there is no chain yet, so the count is 0; otherwise each record's
        // first link leads to the next, ending at 0, and the word at offset 4 holds its kind.
        for (std::uint32_t rec = root ? db.ReadLink(root + kProfileRootData) : 0; rec; rec = db.ReadLink(rec))
            if (db.ReadWord(rec + 4) == kPolicyKind) ++n;
        return n;
    }
    PasswordPolicy Stored() {
        // Decoded fresh from the file, not from the list's own reading.
        Db().InvalidateCache();
        return ReadPasswordPolicy(Db());
    }
};

TEST_F(SettingsListTest, AMissingRecordReadsAsZerosAndTheFirstWriteMakesIt) {
    Create();
    auto admin = Admin();
    CSettingsList list(admin.get());
    EXPECT_EQ(list.Kind(), 20000u);
    EXPECT_EQ(list.Database(), admin->DirectoryDatabase());
    // With no policy record, the defaults read flag 2 as 1 and minimum length as 1, and the rest
    // as 0.
    EXPECT_EQ(ReadAll(list), (std::vector<std::int16_t>{1, 0, 1, 0, 0}));
    // Given a null buffer, the list allocates the value itself, and the caller releases it with
    // EngineFree.
    void* made = list.GetAttribute(kSettingMinimumLength, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(*static_cast<std::int16_t*>(made), 1);
    EngineFree(made);
    // Ids the list does not answer give null even when a buffer is supplied.
    for (std::uint32_t id : {1u, 0x30000003u, 0x30000020u, 0x20000004u}) {
        std::int16_t v = 0;
        EXPECT_EQ(list.GetAttribute(id, &v), nullptr) << std::hex << id;
    }
    // Reading every setting, and the allocated read, created nothing.
    EXPECT_EQ(PolicyRecords(), 0);
    // The first write creates the one record; the settings not written still read their defaults.
    EXPECT_EQ(Write(list, kSettingLifetime, 30), 0);
    EXPECT_EQ(PolicyRecords(), 1);
    EXPECT_EQ(ReadAll(list), (std::vector<std::int16_t>{1, 0, 1, 30, 0}));
    const CheckReport r = CheckDatabaseFile(File("clandata"));
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
    EXPECT_EQ(r.settings, 2u);  // the chain's root and the policy
}

TEST_F(SettingsListTest, EachSettingIsStoredAsItReadsBack) {
    Create();
    // Gives a policy record up front so that FindSetting below finds it.
    Policy(0);
    auto admin = Admin();
    CSettingsList list(admin.get());
    // Bytes of the record that no setting names stay as they are.
    {
        CNamedDbFile& db = Db();
        // The hand-made bytes go in under an update of their own, so they are on disk before the
        // list reads them.
        db.BeginUpdate();
        std::uint32_t address = 0;
        const std::uint32_t data = FindSetting(&db, kPolicyKind, &address);
        db.WriteWord(data + 0, 0xBEEF);
        // 0x8001 sets the high bit and bit 0, and every case expects both to survive. Flag 2 is
        // bit 1, read inverted (written 0 → 0x8003, reads 0), and change at next login is bit 2,
        // read as its masked value (written 1 → 0x8005, reads 4).
        db.WriteWord(data + kPolicyFlags, 0x8001);
        db.WriteWord(data + 10, 0xCAFE);
        db.WriteWord(data + 16, 0xF00D);
        db.EndUpdate();
    }
    struct Case {
        const char* what;
        std::uint32_t id;
        std::int16_t value;
        std::int16_t status;
        std::int16_t reads;
        std::uint16_t flags;  // stored afterwards
        std::int16_t threshold, lifetime, limit;
    };
    // The cases run in order, and each expects the state the earlier ones left. The stored
    // threshold is the minimum less one (6 → 5, 0 → -1). A negative minimum gives 0 but changes
    // nothing, while a negative lifetime or limit gives -1.
    const Case cases[] = {
        {"flag 2 written 0 is set", kSettingPolicyFlag2, 0, 0, 0, 0x8003, 0, 0, 0},
        {"flag 2 written nonzero is clear", kSettingPolicyFlag2, 9, 0, 1, 0x8001, 0, 0, 0},
        {"change at next login", kSettingChangeAtNextLogin, 1, 0, 4, 0x8005, 0, 0, 0},
        {"change at next login off", kSettingChangeAtNextLogin, 0, 0, 0, 0x8001, 0, 0, 0},
        {"minimum length", kSettingMinimumLength, 6, 0, 6, 0x8001, 5, 0, 0},
        {"a negative minimum is ignored", kSettingMinimumLength, -5, 0, 6, 0x8001, 5, 0, 0},
        {"minimum length 0: passwords optional", kSettingMinimumLength, 0, 0, 0, 0x8001, -1, 0, 0},
        {"lifetime", kSettingLifetime, 90, 0, 90, 0x8001, -1, 90, 0},
        {"a negative lifetime is refused", kSettingLifetime, -1, -1, 90, 0x8001, -1, 90, 0},
        {"failed-login limit", kSettingFailedLimit, 3, 0, 3, 0x8001, -1, 90, 3},
        {"a negative limit is refused", kSettingFailedLimit, -3, -1, 3, 0x8001, -1, 90, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Directory();
        EXPECT_EQ(Write(list, c.id, c.value), c.status);
        EXPECT_EQ(Read(list, c.id), c.reads);
        const PasswordPolicy p = Stored();
        EXPECT_EQ(p.flags, c.flags);
        EXPECT_EQ(p.threshold, c.threshold);
        EXPECT_EQ(p.lifetime, c.lifetime);
        EXPECT_EQ(p.failedLimit, c.limit);
        // A refused write, or a negative value that was quietly ignored, must leave the file byte
        // for byte as it was.
        if (c.status != 0 || c.value < 0) {
            EXPECT_EQ(Directory(), before);
        }
    }
    const auto before = Directory();
    // Ids the list does not answer give -40, and a null buffer gives -1; none of the three writes
    // anything.
    EXPECT_EQ(Write(list, 0x30000003, 1), -40);
    EXPECT_EQ(Write(list, 0x30000020, 1), -40);
    EXPECT_EQ(list.SetAttribute(kSettingLifetime, nullptr), -1);
    EXPECT_EQ(Directory(), before);
    CNamedDbFile& db = Db();
    db.InvalidateCache();
    std::uint32_t address = 0;
    const std::uint32_t data = FindSetting(&db, kPolicyKind, &address);
    // The words that no setting names came through every rewrite untouched.
    EXPECT_EQ(db.ReadWord(data + 0), 0xBEEF);
    EXPECT_EQ(db.ReadWord(data + 10), 0xCAFE);
    EXPECT_EQ(db.ReadWord(data + 16), 0xF00D);
    // The rewrites updated the one record and never added a second.
    EXPECT_EQ(PolicyRecords(), 1);
}

TEST_F(SettingsListTest, AShortRecordIsGrownInPlaceOfTheOld) {
    Create();
    {
        CNamedDbFile& db = Db();
        db.BeginUpdate();
        // A 6-byte record holding only flags and threshold; the threshold 3 below reads back as
        // minimum length 4.
        const std::uint32_t data = SettingForWrite(&db, kPolicyKind, 6, 0);  // flags and threshold only
        db.WriteWord(data + kPolicyThreshold, 3);
        db.EndUpdate();
    }
    auto admin = Admin();
    CSettingsList list(admin.get());
    // Lifetime and limit lie past the short record's end and read 0.
    EXPECT_EQ(ReadAll(list), (std::vector<std::int16_t>{1, 0, 4, 0, 0}));
    EXPECT_EQ(Write(list, kSettingFailedLimit, 5), 0);
    EXPECT_EQ(ReadAll(list), (std::vector<std::int16_t>{1, 0, 4, 0, 5}));
    // The grown record took the old one's place instead of joining the chain beside it.
    EXPECT_EQ(PolicyRecords(), 1);
    const CheckReport r = CheckDatabaseFile(File("clandata"));
    EXPECT_EQ(r.verdict, CheckVerdict::Consistent) << FormatCheckReport(r);
}

// Who may write: each login of a post office made by an ordinary or a
// post-office session writes every setting, or gets -13 with nothing written
// (before the value is even looked at).
struct WriterCase {
    const char* name;
    std::uint32_t type;
    std::int16_t status;
};

// The parameter is true for a post-office session and false for an ordinary one; Bool runs false
// first.
class SettingsWritersTest : public SettingsListTest, public ::testing::WithParamInterface<bool> {
protected:
    void CheckWriters(const std::vector<WriterCase>& cases) {
        const bool service = GetParam();
        Create(0, service);
        Seed("Reed", "Alma");  // number 1: the owner, type 2 when logged in with a password
        Seed("Ives", "Nora");
        Policy(0);
        // Each case writes a value one higher, so a passing read shows that this case's own write
        // landed.
        std::int16_t value = 0;
        for (const WriterCase& c : cases) {
            SCOPED_TRACE(c.name);
            auto s = NewSession(service);
            (void)s->Login(c.name, c.type == kLoginPostOfficeName ? "secret" : "first");
            ASSERT_EQ(s->LoginType(), c.type);
            CSettingsList list(s.get());
            const auto before = Directory();
            ++value;
            for (std::uint32_t id : kAllSettings) EXPECT_EQ(Write(list, id, value), c.status) << std::hex << id;
            // A permitted writer gets -1 for the negative lifetime, while a refused one gets its
            // permission status, because permission is checked before the value.
            EXPECT_EQ(Write(list, kSettingLifetime, -1), c.status == 0 ? -1 : c.status);
            if (c.status != 0) {
                EXPECT_EQ(Directory(), before);
            } else {
                EXPECT_EQ(Read(list, kSettingFailedLimit), value);
            }
        }
    }
};

TEST_P(SettingsWritersTest, OnlyTheAdministratorsOfTheSessionsKindWrite) {
    // An ordinary user is always refused, and the post office's name always writes; only the
    // owner's result depends on the kind of session.
    if (GetParam()) {
        // A post-office session: type 2 or 3.
        CheckWriters(
            {{"Nora Ives", kLoginUser, -13}, {"Alma Reed", kLoginAdmin, 0}, {"Eastside", kLoginPostOfficeName, 0}});
    } else {
        // An ordinary session: only the administrator under the post office's name.
        CheckWriters(
            {{"Nora Ives", kLoginUser, -13}, {"Alma Reed", kLoginAdmin, -13}, {"Eastside", kLoginPostOfficeName, 0}});
    }
}

INSTANTIATE_TEST_SUITE_P(OrdinaryAndPostOfficeSessions, SettingsWritersTest, ::testing::Bool());

TEST_F(SettingsListTest, LoginsObeyWhatIsWritten) {
    Create();
    Seed("Reed", "Alma");
    const testsupport::Seeded nora = Seed("Ives", "Nora");
    Policy(0);
    {
        auto s = NewSession();
        (void)s->Login("Nora Ives", "five5");  // her first password
        ASSERT_EQ(s->LoginType(), kLoginUser);
    }
    auto admin = Admin();
    CSettingsList list(admin.get());
    ASSERT_EQ(Write(list, kSettingMinimumLength, 6), 0);
    {
        auto s = NewSession();
        // The five-character password falls below the new minimum of 6; the login gives -7 but
        // still comes out as a user login.
        EXPECT_EQ(s->Login("Nora Ives", "five5"), -7);  // below the minimum, the login kept
        EXPECT_EQ(s->LoginType(), kLoginUser);
    }
    ASSERT_EQ(Write(list, kSettingMinimumLength, 5), 0);
    EXPECT_EQ(NewSession()->Login("Nora Ives", "five5"), 0);

    ASSERT_EQ(Write(list, kSettingFailedLimit, 2), 0);
    // With the limit at 2, two wrong passwords give -6 each, and after that even the right
    // password gives -10.
    EXPECT_EQ(NewSession()->Login("Nora Ives", "wrong"), -6);
    EXPECT_EQ(NewSession()->Login("Nora Ives", "wrong"), -6);
    EXPECT_EQ(NewSession()->Login("Nora Ives", "five5"), -10);  // disabled after two
    (void)nora;
}

TEST_F(SettingsListTest, TheListHasNoEntries) {
    Create();
    auto admin = Admin();
    CSettingsList list(admin.get());
    const std::int32_t anything = 5;
    // Navigation answers 0, Count and Capacity 0, and Add and Destroy -1, because the list holds
    // no entries.
    EXPECT_EQ(list.First(), 0);
    EXPECT_EQ(list.Last(), 0);
    EXPECT_EQ(list.Next(), 0);
    EXPECT_EQ(list.Prev(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Match(kAttrPosition, &anything, kMatchPosition), 0);
    EXPECT_EQ(list.Add(nullptr, 1, nullptr), -1);
    EXPECT_EQ(list.Destroy(), -1);
    EXPECT_EQ(list.IsValidEntry(1), 0);
    EXPECT_EQ(list.StepBack(), 0);
    EXPECT_EQ(list.StepForward(), 0);
    EXPECT_EQ(list.FirstEntry(), 0);
    EXPECT_EQ(list.Current(), 0);
    // A position set by hand is what the steps answer, and still nothing is found.
    list.SetPosition(7);
    // StepForward, FirstEntry and Current all answer the stored position, while First still finds
    // nothing.
    EXPECT_EQ(list.StepForward(), 7);
    EXPECT_EQ(list.FirstEntry(), 7);
    EXPECT_EQ(list.First(), 0);
    EXPECT_EQ(list.Current(), 7);
}

}  // namespace
}  // namespace orvo::postoffice
