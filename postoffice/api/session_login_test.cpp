// Logins on seeded directory entries: finding the user, aliases, the
// password rules with their policy, failed attempts, the administrator under
// the post office's name, the guest, logout and password changes.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "postoffice/api/post_office_test_support.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

using testsupport::Seeded;

// Drives CSession's logins through a seeded post office: a fixture creates the owner and a second
// user, then each test logs in through fresh sessions and checks the status, the login type and
// what stays open. Policy sets the password policy; its first argument is the threshold, and the
// tests' own comments show it stays in force. Because an unrequired login never reaches
// VerifyPassword, GivePassword raises the policy first so a password gets stored. WithUserFile and
// Db read or patch the files directly to set up or inspect state. A second part records the task
// steps and the logout work.
constexpr std::uint16_t kRemote = kEntryNonLocal;
constexpr std::uint16_t kAliasNoFile = kEntryNonLocal | kEntryAlias | kEntryNoUserFile;
constexpr std::uint16_t kPostOfficeEntry = kEntryNonLocal | kEntryPostOffice;

class LoginTest : public testsupport::PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        if (IsSkipped()) return;  // too deep a temporary folder
        Create();
        // Owner promotion in VerifyPassword compares against the header's owner, read as 1 when it
        // is zero, so this first seed is the one promoted.
        owner_ = Seed("Reed", "Alma");  // number 1: the owner
        nora_ = Seed("Ives", "Nora");
        // With threshold -1, PasswordRequired is false unless a password is stored or the entry is
        // a post-office entry, so CheckPassword logs in without comparing anything.
        Policy(-1);  // passwords optional unless a test says otherwise
    }
    // A user's first password, stored by a first login (under a policy
    // that asks for one; it stays in force afterwards).
    void GivePassword(const char* name, const char* password) {
        Policy(0);
        auto s = NewSession();
        const std::int16_t status = s->Login(name, password);
        // A first login may still end with a password change due or a short-password status; both
        // keep the login, so either counts as having stored it.
        ASSERT_TRUE(status == 0 || status == -8 || status == -7) << status;
        s->Logout();
    }
    std::uint32_t UserRecordWord(std::int32_t number, std::uint32_t field) {
        std::uint32_t v = 0;
        // The user record is reached through the header link kHdrPostOfficeRecord, as UserRecord
        // does, and the field is an offset into it.
        WithUserFile(number, [&](CDbFile& f) { v = f.ReadWord(f.ReadLink(kHdrPostOfficeRecord) + field); });
        return v;
    }
    void SetPasswordDate(std::int32_t number, std::uint32_t packed) {
        WithUserFile(number, [&](CDbFile& f) {
            std::uint8_t b[4];
            PackedDate d;
            d.Set(packed);
            d.ToBytes(b);
            f.WriteBytes(f.ReadLink(kHdrPostOfficeRecord) + kUserPasswordDate, b, 4);
        });
    }

    Seeded owner_, nora_;
};

TEST_F(LoginTest, NamesAreFoundInAnyFormAndAliasesReachTheirTarget) {
    // A non-local alias with no user file of its own, pointing at Nora's number; ResolveEntry
    // follows it and keeps it as FirstAlias.
    const Seeded alias = Seed("Marsh", "", kAliasNoFile, nora_.number, false);
    struct Case {
        const char* name;
        std::int16_t status;
        std::uint32_t type;
        std::int32_t number;
        const char* userName;
    };
    // The owner stays kLoginUser because the unrequired branch sets the type without reaching
    // VerifyPassword's promotion; "Nobody" falls through to AdminLoginByPostOfficeName, which
    // keeps kNotFound.
    const Case cases[] = {
        {"Ives, Nora", -8, kLoginUser, 2, "Nora Ives"},  // no password stored yet: a change is due
        {"  nora   IVES ", -8, kLoginUser, 2, "Nora Ives"},
        {"Marsh", -8, kLoginUser, 2, "Nora Ives"},           // the alias leads to Nora
        {"Alma Reed", -8, kLoginAdmin - 1, 1, "Alma Reed"},  // not required: type 1 even for the owner
        {"Nobody", -14, kLoginNone, 0, ""},
    };
    for (const Case& c : cases) {
        auto s = NewSession();
        EXPECT_EQ(s->Login(c.name, "anything"), c.status) << c.name;
        EXPECT_EQ(s->LoginType(), c.type) << c.name;
        EXPECT_EQ(s->UserNumber(), static_cast<std::uint32_t>(c.number)) << c.name;
        EXPECT_EQ(s->UserName(), c.userName) << c.name;
        EXPECT_EQ(s->FirstAlias(), std::string(c.name) == "Marsh" ? alias.entry : 0u) << c.name;
        // Login closes the files whenever FindUser fails, so a user file exists only when some
        // login type was set.
        EXPECT_EQ(s->UserDb() != nullptr, c.type != kLoginNone) << c.name;
        char buffer[128];
        std::uint32_t number = 99;
        if (c.type != kLoginNone) {
            ASSERT_EQ(s->UserId(&number, buffer, sizeof buffer), 0);
            EXPECT_EQ(number, static_cast<std::uint32_t>(c.number));
            EXPECT_STREQ(s->DisplayName(buffer), c.userName);
        } else {
            EXPECT_EQ(s->UserId(&number, buffer, sizeof buffer), -9);
            EXPECT_EQ(s->DirectoryDb(), nullptr);  // a failed login closes its files
        }
    }
}

TEST_F(LoginTest, EntriesThatCannotLogInAreRefused) {
    // Non-local, not a post-office entry and not an alias: ResolveEntry refuses it as not a login
    // entry.
    Seed("Remote", "", kRemote);
    Seed("Dangling", "", kAliasNoFile, 0, false);                     // an alias without a target
    Seed("OwnFile", "", kEntryNonLocal | kEntryAlias, nora_.number);  // an alias with a user file of its own
    // Local, so ResolveEntry accepts it, but OpenLoginUserFile finds no file and Login returns the
    // user-file status instead.
    Seed("NoFile", "", 0, 0, false);                                  // a local user whose file is missing
    const Seeded loopA = Seed("LoopA", "", kAliasNoFile, 99, false);
    const Seeded loopB = Seed("LoopB", "", kAliasNoFile, loopA.number, false);
    Db().BeginUpdate();
    // LoopA was seeded pointing at a number that does not exist yet; repointing it at LoopB closes
    // a two-entry cycle, which ResolveEntry breaks off once its step limit, the entry count plus
    // 16, runs out.
    Db().WriteLink(Db().ReadLink(loopA.entry + kEntryAddress) + kAddressTarget,
                   static_cast<std::uint32_t>(loopB.number));
    Db().EndUpdate();
    for (const auto& [name, status] : std::vector<std::pair<const char*, std::int16_t>>{
             {"Remote", -33}, {"Dangling", -33}, {"OwnFile", -33}, {"NoFile", -32}, {"LoopB", -33}}) {
        auto s = NewSession();
        EXPECT_EQ(s->Login(name, "x"), status) << name;
        EXPECT_EQ(s->LoginType(), kLoginNone);
        EXPECT_EQ(s->DirectoryDb(), nullptr) << name;
    }
}

TEST_F(LoginTest, PasswordRulesFollowThePolicy) {
    // Optional passwords: any password, empty included, logs in; a change is
    // due because none is stored.
    for (const char* password : {"", "whatever"}) {
        auto s = NewSession();
        EXPECT_EQ(s->Login("Nora Ives", password), -8);
        EXPECT_EQ(s->LoginType(), kLoginUser);
    }
    // Threshold 5: a 7-character password becomes the first password; a
    // 5-character one is refused and nothing is stored.
    Policy(5);
    {
        auto s = NewSession();
        // "fiver" has 5 characters, at or under the threshold; with nothing stored VerifyPassword
        // asks StorePassword, whose refusal logs out, so the login type is none and the files are
        // closed.
        EXPECT_EQ(s->Login("Nora Ives", "fiver"), -11);
        EXPECT_EQ(s->LoginType(), kLoginNone);
        EXPECT_EQ(s->DirectoryDb(), nullptr);
    }
    WithUserFile(nora_.number, [](CDbFile& f) { EXPECT_EQ(f.ReadLink(kHdrPasswordRecord), 0u); });
    {
        auto s = NewSession();
        EXPECT_EQ(s->Login("Nora Ives", "seven77"), 0);
        EXPECT_EQ(s->LoginType(), kLoginUser);
        s->Logout();
        EXPECT_EQ(s->Login("Nora Ives", "SEVEN77"), 0);  // compared without case
        s->Logout();
        // A wrong password makes VerifyPassword count the attempt and log out, and CheckPassword
        // then closes the files.
        EXPECT_EQ(s->Login("Nora Ives", "other77"), -6);
        EXPECT_EQ(s->DirectoryDb(), nullptr);
    }
    // Threshold 6 and a stored 6-character password: -7 with the login kept.
    Policy(-1);
    GivePassword("Alma Reed", "sixsix");
    Policy(6);
    auto s = NewSession();
    // Six characters against threshold 6 marks the password short, yet VerifyPassword has already
    // promoted the owner to administrator, so the login stands.
    EXPECT_EQ(s->Login("Alma Reed", "sixsix"), -7);
    EXPECT_EQ(s->LoginType(), kLoginAdmin);  // the owner with a password
    EXPECT_EQ(s->IsAdmin(), 1);
    // The test shows ChangePassword applies the same length rule as the login.
    EXPECT_EQ(s->ChangePassword("short"), -7);
    EXPECT_EQ(s->ChangePassword("longer7"), 0);
    EXPECT_EQ(s->VerifyOldPassword("longer7"), 0);
    EXPECT_EQ(s->VerifyOldPassword("sixsix"), -6);
    s->Logout();
    EXPECT_EQ(s->Login("Alma Reed", "longer7"), 0);
}

TEST_F(LoginTest, FailedAttemptsCountResetAndDisable) {
    GivePassword("Nora Ives", "right");
    // Threshold 0 requires a password; the third argument is the failed-attempt limit that
    // CountFailedAttempt reads as failedLimit.
    Policy(0, 0, 3);
    auto attempt = [&](const char* password) {
        auto s = NewSession();
        return s->Login("Nora Ives", password);
    };
    EXPECT_EQ(attempt("wrong"), -6);
    EXPECT_EQ(attempt("wrong"), -6);
    EXPECT_EQ(UserRecordWord(nora_.number, kUserFailedAttempts), 2u);
    // FindUser copied the count of 2 into failedAttemptMark_, so CheckPassword calls
    // CountFailedAttempt with 0, which writes 0.
    EXPECT_EQ(attempt("right"), 0);  // resets the count
    EXPECT_EQ(UserRecordWord(nora_.number, kUserFailedAttempts), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(attempt("wrong"), -6);
    // The third failure brings the count to 3, which meets the limit of 3, so the disabled flag is
    // set in the same update.
    EXPECT_EQ(UserRecordWord(nora_.number, kUserFlags) & kUserDisabled, kUserDisabled);
    // FindUser reads the disabled flag before any password check, so even the right password is
    // turned away.
    EXPECT_EQ(attempt("right"), -10);
    // Without a limit nothing is counted.
    Policy(0, 0, 0);
    // Clears the disabled flag; otherwise the attempt below would stop at FindUser and count
    // nothing.
    WithUserFile(nora_.number, [](CDbFile& f) { f.WriteWord(f.ReadLink(kHdrPostOfficeRecord) + kUserFlags, 0); });
    EXPECT_EQ(attempt("wrong"), -6);
    EXPECT_EQ(UserRecordWord(nora_.number, kUserFailedAttempts), 0u);
}

TEST_F(LoginTest, ALoginStampsTheEntryAndASecondLoginChangesNothing) {
    fake_.SetUtc(1104537540);  // 2004-12-31 23:59:00 UTC
    auto s = NewSession();
    ASSERT_EQ(s->Login("Nora Ives", "x"), -8);
    std::uint8_t stamp[8];
    // Drops the session's cached blocks, so the read below goes back to the file StampLogin wrote.
    s->DirectoryDb()->InvalidateCache();
    s->DirectoryDb()->ReadBytes(nora_.entry + kEntryLoginDate, stamp, 8);
    // StampLogin writes 4 date bytes then 4 time bytes at kEntryLoginDate; the date packs day +
    // month*256 + (year-1900)*65536, as the test itself packs dates further on.
    EXPECT_EQ(PackedDate::FromBytes(std::span<const std::uint8_t>(stamp, 4)).Value(), 31u + 12 * 256 + 104 * 65536);
    EXPECT_EQ(PackedTime::FromBytes(std::span<const std::uint8_t>(stamp + 4, 4)).Value(), 0u + 59 * 256 + 23 * 65536);
    // Login refuses anything while a login is active, before it touches the files, so Nora's
    // login, number and open files remain.
    EXPECT_EQ(s->Login("Alma Reed", "x"), -1);
    EXPECT_EQ(s->LoginType(), kLoginUser);
    EXPECT_EQ(s->UserNumber(), 2u);
    EXPECT_EQ(s->LoginGuest(), -1);
    EXPECT_NE(s->DirectoryDb(), nullptr);
}

TEST_F(LoginTest, ThePostOfficesNameAndItsEntriesLogInAsAdministrators) {
    GivePassword("Nora Ives", "nora");
    const Seeded west = Seed("Westside", "", kPostOfficeEntry);
    GivePassword("Westside", "own");  // a post-office entry stores its first password too
    auto s = NewSession();
    // "eastside" is no directory entry, so Login takes AdminLoginByPostOfficeName; the check
    // against the directory's password accepts "SECRET" for "secret".
    EXPECT_EQ(s->Login("eastside", "SECRET"), 0);
    EXPECT_EQ(s->LoginType(), kLoginPostOfficeName);
    char buffer[16];
    std::uint32_t number = 99;
    ASSERT_EQ(s->UserId(&number, buffer, sizeof buffer), 0);
    EXPECT_EQ(number, 0u);
    EXPECT_STREQ(buffer, "eastside");
    // An 8-byte buffer cannot take the name and its terminator, so UserId refuses.
    EXPECT_EQ(s->UserId(&number, buffer, 8), -41);
    EXPECT_EQ(s->VerifyOldPassword("secret"), -1);
    s->Logout();
    EXPECT_EQ(s->Login("Eastside", "wrong"), -6);
    EXPECT_EQ(s->DirectoryDb(), nullptr);
    // A post-office entry with the post office's password: type 2.
    EXPECT_EQ(s->Login("Westside", "secret"), 0);
    EXPECT_EQ(s->LoginType(), kLoginAdmin);
    EXPECT_EQ(s->UserNumber(), static_cast<std::uint32_t>(west.number));
    EXPECT_EQ(s->VerifyOldPassword("own"), 0);
    s->Logout();
    EXPECT_EQ(s->Login("Westside", "own"), 0);
    EXPECT_EQ(s->LoginType(), kLoginUser);
    s->Logout();
    // A user logging in with the post office's password is not let in.
    EXPECT_EQ(s->Login("Nora Ives", "secret"), -6);
}

TEST_F(LoginTest, ThePostOfficesOwnPasswordIsChangedUnderItsName) {
    auto s = NewSession();
    ASSERT_EQ(s->Login("Eastside", "secret"), 0);
    // Under the post office's name the test shows StorePassword replaces the directory's password,
    // which the logins below then require.
    EXPECT_EQ(s->ChangePassword("fresh"), 0);
    s->Logout();
    EXPECT_EQ(s->Login("Eastside", "secret"), -6);
    EXPECT_EQ(s->Login("Eastside", "fresh"), 0);
}

TEST_F(LoginTest, GuestsAndSessionsWithoutACacheAreLimited) {
    auto s = NewSession();
    // Without a login both return kNoLogin before looking at anything else.
    EXPECT_EQ(s->ChangePassword("x"), -9);
    EXPECT_EQ(s->VerifyOldPassword("x"), -9);
    ASSERT_EQ(s->LoginGuest(), 0);
    EXPECT_EQ(s->LoginType(), kLoginGuest);
    EXPECT_EQ(s->IsAdmin(), 0);
    EXPECT_EQ(s->ChangePassword("x"), -1);
    EXPECT_EQ(s->VerifyOldPassword("x"), -1);
    // LoginGuest only opens the shared files through EnsureOpen; a guest never gets a user file.
    EXPECT_EQ(s->UserDb(), nullptr);
    s->Logout();
    EXPECT_EQ(s->DirectoryDb(), nullptr);

    // The session's first allocation is the cache's buffers, so this session's cache is never
    // ready and each login returns kNoBlockCache before opening a file.
    alloc_fault::FailNth(1);  // the block cache's buffers
    auto bare = NewSession();
    alloc_fault::Reset();
    EXPECT_EQ(bare->Login("Nora Ives", "x"), -39);
    EXPECT_EQ(bare->Login("Eastside", "secret"), -39);
    EXPECT_EQ(bare->LoginGuest(), -39);
    EXPECT_EQ(bare->DirectoryDb(), nullptr);
}

TEST_F(LoginTest, PasswordChangesFallDueByDateAndLifetime) {
    GivePassword("Nora Ives", "pass");
    Policy(0, 30);
    // Threshold 0 makes a password required, so PasswordChangeDue runs for each case below.
    fake_.SetUtc(1104537540);  // 2004-12-31
    struct Case {
        const char* stored;  // date of the last change, "YYYY-MM-DD"; "" for none
        std::int16_t lifetime;
        std::int16_t status;
    };
    // days > lifetime means due: 30 days old against lifetime 30 passes, against 29 it is due; a
    // date 30 days ahead gives -30 + 30 = 0, not below zero, and a day further gives -1, due;
    // lifetime 0 skips the age check entirely.
    const Case cases[] = {
        {"2004-12-01", 30, 0},
        {"2004-12-01", 29, -8},
        {"2004-11-30", 31, 0},
        {"2004-11-30", 30, -8},
        {"2004-02-29", 306, 0},
        {"2004-02-29", 305, -8},
        {"2004-03-06", 300, 0},
        {"2005-01-30", 30, 0},
        {"2005-01-31", 30, -8},
        {"1999-12-31", 0, 0},
        {"", 30, 0},
        {"1978-01-01", 9861, 0},
        {"1978-01-01", 9860, -8},
    };
    // The day count the rule uses agrees with the calendar: one python3 run
    // gives the days from each stored date to today, a line each.
    std::string dates;
    for (const Case& c : cases)
        if (*c.stored) dates += std::string(dates.empty() ? "" : ",") + "'" + c.stored + "'";
    std::string out;
    // Counts days from each stored date to today, so a positive number means the stored date lies
    // in the past.
    ASSERT_EQ(testing::RunCommand("python3 -c \"import datetime as t\n"
                                  "for s in [" +
                                      dates + "]: print((t.date(2004,12,31)-t.date.fromisoformat(s)).days)\"",
                                  &out),
              0)
        << "python3 is needed for this cross-check";
    std::istringstream pyDays(out);
    for (const Case& c : cases) {
        std::uint32_t packed = 0;
        if (*c.stored) {
            int y = 0, m = 0, d = 0;
            ASSERT_EQ(std::sscanf(c.stored, "%d-%d-%d", &y, &m, &d), 3);
            // Packs the date the same way PackedDate stores it, day in the low byte, then month,
            // then the year from 1900.
            packed = static_cast<std::uint32_t>(d + m * 256 + (y - 1900) * 65536);
            int days = 0;
            ASSERT_TRUE(pyDays >> days) << "python output ended early";
            PackedDate today, then;
            today.SetToday();
            then.Set(packed);
            EXPECT_EQ(today.DaysBetween(then), days) << c.stored;
        }
        SetPasswordDate(nora_.number, packed);
        Policy(0, c.lifetime);
        auto s = NewSession();
        EXPECT_EQ(s->Login("Nora Ives", "pass"), c.status) << c.stored << " " << c.lifetime;
        EXPECT_EQ(s->LoginType(), kLoginUser);
        if (!*c.stored) {
            // A zero date under a non-zero lifetime is replaced with today before the check; the
            // word read back holds today's day and month.
            EXPECT_EQ(UserRecordWord(nora_.number, kUserPasswordDate), 31u + 12 * 256);  // set to today
        }
    }
    // "Change required" holds whatever the lifetime.
    SetPasswordDate(nora_.number, 0xFFFFFF);
    Policy(0, 0);
    EXPECT_EQ(NewSession()->Login("Nora Ives", "pass"), -8);
}

// The task procedure is a lambda without captures, so it records into a global.
std::vector<std::pair<std::uint16_t, std::uint32_t>> g_task;  // state, remaining

TEST_F(LoginTest, FindingTheUserReportsEachStageToTheTaskProcedure) {
    auto s = NewSession();
    g_task.clear();
    s->SetTaskProc([](CTaskProgress* p) -> std::int16_t {
        EXPECT_EQ(p->taskCode, kTaskLogin);
        EXPECT_EQ(p->object, nullptr);
        g_task.emplace_back(p->state, p->remaining);
        return 0;
    });
    ASSERT_EQ(s->Login("Nora Ives", "x"), -8);
    // The CTask reports state 1 with all 8 stages when it is made, state 2 after each of
    // FindUser's 8 steps with the remaining count falling to 0, and state 3 when it ends.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> want = {{1, 8}};
    for (std::uint32_t left = 7;; --left) {
        want.emplace_back(2, left);
        if (left == 0) break;
    }
    want.emplace_back(3, 0);
    EXPECT_EQ(g_task, want);
}

TEST_F(LoginTest, LogoutEmptiesTheQueueAndWritesNoUpdateForNoChanges) {
    const std::string cwd = files::CurrentDirectory();
    ASSERT_TRUE(files::SetCurrentDirectory(path_));
    auto s = NewSession();
    ASSERT_EQ(s->Login("Eastside", "secret"), 0);
    EXPECT_EQ(s->LogoutQueue().DeferEntryRelease(5), 1);
    EXPECT_EQ(s->LogoutQueue().DeferEntryRelease(6), 1);
    EXPECT_EQ(s->LogoutQueue().ReleaseQueue().size(), 2u);
    s->Logout();
    EXPECT_TRUE(s->LogoutQueue().ReleaseQueue().empty());
    // Nothing changed in the directory, so the logout writes no update file.
    EXPECT_FALSE(files::Exists(File("TSVUPDAT")));
    EXPECT_EQ(s->LoginType(), kLoginNone);
    EXPECT_EQ(s->DirectoryDb(), nullptr);
    ASSERT_TRUE(files::SetCurrentDirectory(cwd));
}

// Records each logout callback in call order so the test can see which ones RunLogoutWork
// triggered.
class RecordingLogoutWork : public CLogoutWork {
public:
    std::int16_t AutomaticUpdate(CSession& session) override {
        calls.push_back("update " + std::to_string(session.LogoutQueue().ChangeCount()));
        return 0;
    }
    void RunDeferredWork(CSession&, std::uint32_t pending) override {
        calls.push_back("deferred " + std::to_string(pending));
    }
    void ReleaseEntry(CSession&, std::uint32_t number) override {
        calls.push_back("release " + std::to_string(number));
    }
    std::vector<std::string> calls;
};

TEST_F(LoginTest, LogoutRunsTheDirectoryWorkThatClosingASessionSkips) {
    RecordingLogoutWork work;
    auto s = NewSession();
    s->LogoutQueue().SetLogoutWork(&work);
    ASSERT_EQ(s->Login("Eastside", "secret"), 0);
    // RunLogoutWork passes the automatic update only for a non-post-office session logged in under
    // the post office's name with the option on.
    s->Logout();  // the automatic update is off (option bit 1 clear), and nothing changed
    Db().BeginUpdate();
    Db().WriteWord(Db().ReadLink(kHdrPostOfficeRecord) + kPoOptions, kOptionsAtCreation | kOptionAutoDirectoryUpdate);
    Db().EndUpdate();
    ASSERT_EQ(s->Login("Eastside", "secret"), 0);
    s->Logout();  // on, but no changed entries
    EXPECT_TRUE(work.calls.empty());
    ASSERT_EQ(s->Login("Eastside", "secret"), 0);
    // A change count of 1 is what makes the automatic update run; the count is 0 again after it.
    s->LogoutQueue().ChangeLog().assign(4, 0);
    s->LogoutQueue().ChangeCount() = 1;
    s->Logout();
    EXPECT_EQ(work.calls, std::vector<std::string>{"update 1"});
    EXPECT_EQ(s->LogoutQueue().ChangeCount(), 0u);
    ASSERT_EQ(s->Login("Eastside", "secret"), 0);
    s->LogoutQueue().ChangeCount() = 1;
    // Detached before the session is destroyed, so nothing can reach the recorder after the reset.
    s->LogoutQueue().SetLogoutWork(nullptr);
    s.reset();  // closing without a logout runs nothing

    // A service session in deferred mode: the deferred work, then the queued
    // releases in their order; closing without a logout runs neither.
    creator_.reset();
    work.calls.clear();
    testsupport::ShortDir other;
    path_ = other.str();
    Create(0, true);
    Seed("Reed", "Alma");
    creator_.reset();
    for (bool logout : {true, false}) {
        CPostOfficeSession ps(path_, "Tester", 0, 1);
        ps.LogoutQueue().SetLogoutWork(&work);
        ASSERT_EQ(ps.Login("Alma Reed", "alma"), 0);
        // FindUser reads both folder links only in a post-office session.
        EXPECT_NE(ps.FirstFolder(), 0u);  // the Inbox, and after it the owner's Outbox
        EXPECT_NE(ps.FirstFolderNext(), 0u);
        // RunLogoutWork passes the deferred work only while a login is active and deferred mode is
        // 1.
        ps.LogoutQueue().PendingWork() = 3;
        ps.LogoutQueue().DeferEntryRelease(9);
        ps.LogoutQueue().DeferEntryRelease(4);
        if (logout) ps.Logout();
    }
    // Only the loop's first pass logs out; the second session is closed without a logout and adds
    // no calls.
    EXPECT_EQ(work.calls, (std::vector<std::string>{"deferred 3", "release 9", "release 4"}));
}

}  // namespace
}  // namespace orvo::postoffice
