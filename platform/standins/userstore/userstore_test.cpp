/*
 * Exercises the user store through one seeded data root per test: a store file in RootFolder()
 * holding users with ids, folder names, passwords and per-user values, and the C-style Um* calls
 * layered over the same functions. The UserStore fixture seeds the defaults first, so each of its
 * tests starts with only the default user, while the first-run test begins with no store at all.
 * The tests check result codes, how folder names are derived and kept inside the store, that
 * damaged or unreadable files are reported and left byte-for-byte unchanged, and that injected
 * file-system or call failures come back as the store's own codes.
 */
#include "platform/standins/userstore/userstore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"

namespace orvo::userstore {
namespace {
namespace fs = std::filesystem;

// Collects user names in store order; a failing ListUsers is recorded through EXPECT_EQ rather
// than stopping the test, so the caller's comparison fails as well.
std::vector<std::string> Names() {
    std::vector<User> users;
    EXPECT_EQ(ListUsers(users), kOk);
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u.name);
    return out;
}

// The store's file sits directly in the root folder, so tests can overwrite, read or remove it to
// plant damaged or missing stores.
std::string StoreFile() { return RootFolder() + "/.store"; }

// A store as the first run of a data root leaves it.
class UserStore : public ::testing::Test {
protected:
    // Seeding before each body gives every test one user, kDefaultUserId, named "Orvo User" with
    // folder "OrvoUser".
    void SetUp() override { SeedDefaults(root::Path()); }
};

// Before seeding, UserCount gives the negative code kNoStore rather than 0; the second
// SeedDefaults call checks that seeding an existing store adds no second default user.
TEST(UserStoreFirstRun, ARootNeverInstalledHasNoStoreAndTheSeedMakesIt) {
    EXPECT_EQ(UserCount(), kNoStore);
    SeedDefaults(root::Path());
    SeedDefaults(root::Path());
    EXPECT_EQ(UserCount(), 1) << "seeding again keeps the store";
}

TEST_F(UserStore, TheSeededStoreHoldsTheDefaultUser) {
    EXPECT_EQ(UserCount(), 1);
    User u;
    // UserAt takes a zero-based position in store order, so with one user both 1 and -1 fall
    // outside.
    ASSERT_EQ(UserAt(0, u), kOk);
    EXPECT_EQ(u.id, kDefaultUserId);
    EXPECT_EQ(u.name, "Orvo User");
    EXPECT_EQ(u.folder, "OrvoUser");
    EXPECT_EQ(UserAt(1, u), kIndexOutOfRange);
    EXPECT_EQ(UserAt(-1, u), kIndexOutOfRange);
    // pw starts non-empty so the check proves GetPassword overwrites it with the default user's
    // empty password.
    std::string pw = "x";
    EXPECT_EQ(GetPassword(1, pw), kOk);
    EXPECT_EQ(pw, "");
    // The store holds passwords, so its file must be readable and writable by the owner only
    // (0600).
    struct stat st;
    ASSERT_EQ(::stat(StoreFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(UserStore, AddRenameDeleteKeepOrderAndNeverReuseIds) {
    std::uint32_t bob = 0, carol = 0;
    ASSERT_EQ(AddUser("Bob", &bob), kOk);
    ASSERT_EQ(AddUser("Carol", &carol), kOk);
    // Ids count up from the default user's 1, giving 2 and 3 here.
    EXPECT_EQ(bob, 2u);
    EXPECT_EQ(carol, 3u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Orvo User", "Bob", "Carol"}));

    // Name uniqueness ignores case and covers the default user too; a rename is compared against
    // every other user, so changing only the case of one's own name passes.
    EXPECT_EQ(AddUser("BOB"), kUserExists);
    EXPECT_EQ(RenameUser(bob, "orvo user"), kUserExists);
    EXPECT_EQ(RenameUser(bob, "bob"), kOk) << "a user may change the case of its own name";
    ASSERT_EQ(RenameUser(bob, "Robert"), kOk);
    User u;
    // Name lookup ignores case, and the folder stays the one derived from the name at add time.
    ASSERT_EQ(FindUserByName("ROBERT", u), kOk);
    EXPECT_EQ(u.id, bob);
    EXPECT_EQ(u.folder, "Bob") << "renaming keeps the folder";
    EXPECT_EQ(FindUserByName("Bob", u), kNoSuchUser);

    ASSERT_EQ(DeleteUser(bob), kOk);
    EXPECT_EQ(DeleteUser(bob), kNoSuchUser);
    EXPECT_EQ(RenameUser(bob, "Again"), kNoSuchUser);
    EXPECT_EQ(FindUserById(bob, u), kNoSuchUser);
    // With ids 1 and 3 left after deleting 2, the new user gets 4, so the freed id is not handed
    // out again; the remaining users keep their insertion order.
    std::uint32_t dave = 0;
    ASSERT_EQ(AddUser("Dave", &dave), kOk);
    EXPECT_EQ(dave, 4u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Orvo User", "Carol", "Dave"}));

    // Everything is in the file: another process sees it.
    pid_t pid = fork();
    // The child exits 0 only when count, lookup and name all match, and 1 otherwise; _exit skips
    // the test framework's exit handlers in the forked copy.
    if (pid == 0) {
        User c;
        _exit(UserCount() == 3 && FindUserById(carol, c) == kOk && c.name == "Carol" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child that crashed or exited 1 fails here, since WIFEXITED and WEXITSTATUS must both hold.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(UserStore, InvalidUserNamesAreRefused) {
    // Refused: empty, all blanks, control bytes (newline, tab, DEL) and 128 bytes; 127 bytes is
    // accepted just after, so 127 is the longest name.
    for (const std::string& bad : {std::string(), std::string("   "), std::string("a\nb"), std::string("tab\there"),
                                   std::string("del\x7F"), std::string(128, 'n')}) {
        EXPECT_EQ(AddUser(bad), kInvalidName) << bad;
        EXPECT_EQ(RenameUser(1, bad), kInvalidName) << bad;
    }
    EXPECT_EQ(AddUser(std::string(127, 'n')), kOk);
    EXPECT_EQ(AddUser("J\xF6rg M\xFCller"), kOk);
    // The upper-case escaped bytes match the earlier name without regard to case, so the add is
    // refused as a duplicate.
    EXPECT_EQ(AddUser("J\xD6RG M\xDCLLER"), kUserExists) << "1252 letters compare without case";
    EXPECT_EQ(Names()[0], "Orvo User");
}

// Folder names keep only ASCII letters and digits, cut to 32; "User" stands in when nothing is
// left, and a name already taken in any case gets "2" appended, so "?" becomes User2 after "!!!"
// took User, and "orvo  user" becomes orvouser2 because the seeded OrvoUser exists.
TEST_F(UserStore, FolderNamesAreDerivedUniquelyAndNeverReused) {
    struct Case {
        const char* name;
        const char* folder;
    };
    // The literal is split after the escape because a following 'b' is a hex digit and would
    // otherwise join the escape.
    const Case cases[] = {
        {"Anna-Lena \xC5"
         "berg",
         "AnnaLenaberg"},
        {"!!!", "User"},
        {"?", "User2"},
        {"orvo  user", "orvouser2"},
        {"A very long name that goes well beyond thirty-two letters", "Averylongnamethatgoeswellbeyondt"},
    };
    for (const auto& c : cases) {
        std::uint32_t id = 0;
        ASSERT_EQ(AddUser(c.name, &id), kOk) << c.name;
        User u;
        ASSERT_EQ(FindUserById(id, u), kOk);
        EXPECT_EQ(u.folder, c.folder) << c.name;
    }

    // A deleted user's folder stays on disk with its files; a new user of
    // the same name gets a folder of its own.
    std::uint32_t eve = 0;
    ASSERT_EQ(AddUser("Eve", &eve), kOk);
    std::string path;
    ASSERT_EQ(UserFolder(eve, path), kOk);
    testing::WriteAll(fs::path(path) / "secret.txt", std::string("eve's"));
    ASSERT_EQ(DeleteUser(eve), kOk);
    // Deleting a user leaves its folder and the files in it on disk.
    EXPECT_TRUE(fs::exists(fs::path(path) / "secret.txt"));
    std::uint32_t eve2 = 0;
    ASSERT_EQ(AddUser("Eve", &eve2), kOk);
    User u;
    ASSERT_EQ(FindUserById(eve2, u), kOk);
    // The old Eve folder still exists, so the new user of the same name gets Eve2 instead of the
    // deleted user's folder and files.
    EXPECT_EQ(u.folder, "Eve2");
    // A lower-case folder made directly on disk, unknown to the store, still blocks Frank, so
    // derivation checks the disk without regard to case; eve2 is reused here for Frank's id.
    fs::create_directory(fs::path(RootFolder()) / "frank");
    ASSERT_EQ(AddUser("Frank", &eve2), kOk);
    ASSERT_EQ(FindUserById(eve2, u), kOk);
    EXPECT_EQ(u.folder, "Frank2") << "a folder on disk in any spelling is taken";
}

TEST_F(UserStore, UserFoldersStayInsideTheStore) {
    std::string path;
    // UserFolder gives the root plus "/" plus the stored folder and makes the directory; on
    // failure it clears the path.
    ASSERT_EQ(UserFolder(1, path), kOk);
    EXPECT_EQ(path, RootFolder() + "/OrvoUser");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(UserFolder(99, path), kNoSuchUser);
    EXPECT_EQ(path, "");

    // An explicit folder as AddUser's third argument is refused when it is a dot name, holds a
    // separator, colon or control byte, starts or ends with a dot, ends with a space, or is 70
    // characters long.
    for (const char* bad : {".", "..", "../x", "a/b", "a\\b", "/abs", "C:x", ".hidden", "dot.", "space ", "ctl\x01",
                            "0123456789012345678901234567890123456789012345678901234567890123456789"}) {
        EXPECT_EQ(AddUser("Mallory", nullptr, bad), kInvalidName) << bad;
    }
    // Each refusal added nothing, so only the default user remains.
    EXPECT_EQ(UserCount(), 1);
    // An explicit folder clashing with OrvoUser in another case is refused as taken; spaces inside
    // a folder name are allowed.
    EXPECT_EQ(AddUser("Mallory", nullptr, "orvouser"), kUserExists);
    std::uint32_t id = 0;
    ASSERT_EQ(AddUser("Mallory", &id, "Mal Folder"), kOk);
    ASSERT_EQ(UserFolder(id, path), kOk);
    EXPECT_EQ(path, RootFolder() + "/Mal Folder");

    // A folder name planted in the store file never becomes a path.
    testing::ScratchDir outside("outside");
    // Fields in the store file are percent-escaped, as "Orvo%20User" shows; ids 5 to 7 carry a
    // parent reference, an absolute path and backslash parent steps as folders.
    std::string planted =
        "ORVO-USERS 1\nN 9\nU 1 OrvoUser Orvo%20User\nU 5 .. Dots\nU 6 %2Fetc Abs\nU 7 x%5C..%5C.. Back\n";
    testing::WriteAll(fs::path(StoreFile()), planted);
    // Folders read from the file are checked on every use, so each planted one gives kNoUserFolder
    // with an empty path.
    for (std::uint32_t bad : {5u, 6u, 7u}) {
        EXPECT_EQ(UserFolder(bad, path), kNoUserFolder) << bad;
        EXPECT_EQ(path, "");
    }
    // Nor does a link planted in place of a user's folder.
    fs::remove_all(fs::path(RootFolder()) / "OrvoUser");
    // A symbolic link in place of a real folder is refused as well, so the check covers what is on
    // disk, not just the name.
    fs::create_directory_symlink(outside.path(), fs::path(RootFolder()) / "OrvoUser");
    EXPECT_EQ(UserFolder(1, path), kNoUserFolder);
}

TEST_F(UserStore, PasswordsAndValuesArePerUser) {
    std::uint32_t bob = 0;
    ASSERT_EQ(AddUser("Bob", &bob), kOk);
    // The password holds a high byte, a space and '%', which the file's escaping has to bring back
    // unchanged.
    ASSERT_EQ(SetPassword(bob, "p\xE4ss word %"), kOk);
    std::string out;
    ASSERT_EQ(GetPassword(bob, out), kOk);
    EXPECT_EQ(out, "p\xE4ss word %");
    ASSERT_EQ(GetPassword(1, out), kOk);
    EXPECT_EQ(out, "");
    EXPECT_EQ(SetPassword(99, "x"), kNoSuchUser);
    EXPECT_EQ(GetPassword(99, out), kNoSuchUser);

    ASSERT_EQ(WriteValue(bob, "VimPlugin", "MsgHostName", "Post Office \xA7"), kOk);
    // Sections and keys ignore case, so this second write replaces the first value.
    ASSERT_EQ(WriteValue(bob, "VIMPLUGIN", "msghostname", "Office 2"), kOk);
    ASSERT_EQ(WriteValue(bob, "VimPlugin Office 2", "UserAccount", ""), kOk);
    ASSERT_EQ(ReadValue(bob, "vimplugin", "MSGHOSTNAME", "d", out), kOk);
    EXPECT_EQ(out, "Office 2");
    ASSERT_EQ(ReadValue(bob, "VimPlugin Office 2", "UserAccount", "d", out), kOk);
    // Reading an empty stored value gives "" rather than the default "d", so an empty value counts
    // as present.
    EXPECT_EQ(out, "") << "an empty value is a value";
    ASSERT_EQ(ReadValue(1, "VimPlugin", "MsgHostName", "none", out), kOk);
    EXPECT_EQ(out, "none") << "values belong to their user";
    EXPECT_EQ(ReadValue(99, "VimPlugin", "MsgHostName", "none", out), kNoSuchUser);
    // out still holds "none" from the previous read, so a failed read leaves it untouched.
    EXPECT_EQ(out, "none");

    std::int32_t n = 0;
    ASSERT_EQ(WriteNumber(bob, "Album", "LastIndex", -12), kOk);
    ASSERT_EQ(ReadNumber(bob, "album", "lastindex", 5, n), kOk);
    EXPECT_EQ(n, -12);
    ASSERT_EQ(WriteValue(bob, "Album", "Bad", "12x"), kOk);
    // "12x" is not a whole number, so ReadNumber falls back to the default 5, just as a missing
    // key gives its default.
    ASSERT_EQ(ReadNumber(bob, "Album", "Bad", 5, n), kOk);
    EXPECT_EQ(n, 5);
    ASSERT_EQ(ReadNumber(bob, "Album", "Missing", 6, n), kOk);
    EXPECT_EQ(n, 6);

    // A deleted user's password and values go with it.
    ASSERT_EQ(DeleteUser(bob), kOk);
    auto bytes = testing::ReadAll(fs::path(StoreFile()));
    std::string file(bytes.begin(), bytes.end());
    // The deleted user's value key and part of its password no longer appear anywhere in the file.
    EXPECT_EQ(file.find("LastIndex"), std::string::npos);
    EXPECT_EQ(file.find("word"), std::string::npos);
}

TEST_F(UserStore, DamagedOrMissingStoreFileIsReportedAndKept) {
    // Damaged forms: no version line, a non-numeric id, a password line for an unknown id, a
    // repeated id, and a last line without its newline.
    for (const std::string& bad :
         {std::string("garbage\n"), std::string("ORVO-USERS 1\nU x OrvoUser Name\n"),
          std::string("ORVO-USERS 1\nP 4 secret\n"), std::string("ORVO-USERS 1\nU 1 a b\nU 1 c d\n"),
          std::string("ORVO-USERS 1\nU 1 a b")}) {
        testing::WriteAll(fs::path(StoreFile()), bad);
        // Reads and changes alike report kBadStoreFile, and the file keeps its exact bytes.
        EXPECT_EQ(UserCount(), kBadStoreFile);
        EXPECT_EQ(AddUser("New"), kBadStoreFile);
        auto bytes = testing::ReadAll(fs::path(StoreFile()));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), bad);
    }
    fs::remove(StoreFile());
    EXPECT_EQ(UserCount(), kNoStore);
    std::uint32_t id = 0;
    // A missing store is created by the first add, which makes this user the only one.
    ASSERT_EQ(AddUser("First", &id), kOk) << "adding a user makes a missing store";
    EXPECT_EQ(UserCount(), 1);
}

// Failures of the file system underneath give the store's own codes and
// change nothing.
TEST_F(UserStore, FileFailuresGiveTheStoresCodes) {
    auto before = testing::ReadAll(fs::path(StoreFile()));
    {
        // Scope limits the injected failure to this block; failing the first rename makes the save
        // fail, and the file stays as it was.
        files::fault::Scope scope;
        files::fault::FailNth(files::fault::Op::Rename, 1, files::kErrorAccessDenied);
        EXPECT_EQ(AddUser("Bob"), kSaveFailed);
    }
    EXPECT_EQ(testing::ReadAll(fs::path(StoreFile())), before);
    {
        files::fault::Scope scope;
        // A refused open is kCannotAccess, not kNoStore, since the file exists.
        files::fault::FailNth(files::fault::Op::Open, 1, files::kErrorSharingViolation);
        EXPECT_EQ(UserCount(), kCannotAccess);
    }
    {
        files::fault::Scope scope;
        // A failed directory creation inside UserFolder gives kCreateFailed.
        files::fault::FailNth(files::fault::Op::Create, 1, files::kErrorAccessDenied);
        std::string path;
        EXPECT_EQ(UserFolder(kDefaultUserId, path), kCreateFailed);
    }
    // None of the three failures changed the users.
    EXPECT_EQ(Names(), std::vector<std::string>{"Orvo User"});
}

// A store file that is there but cannot be read is no missing store:
// each failed read gives kCannotAccess (kNoStore only for a file that is not
// there), FailureText names the file and the system's reason, and a change
// asked meanwhile writes nothing.
TEST_F(UserStore, AStoreThatCannotBeReadIsNamedNeverMissing) {
    using files::fault::Op;
    const std::string store = StoreFile();
    // The store's lock is the ".lock" file beside the store file.
    const std::string lock = (fs::path(store).parent_path() / ".lock").string();
    const auto before = testing::ReadAll(fs::path(store));
    struct Case {
        const char* what;
        Op op;
        std::string path;
        std::uint32_t error;
        std::string text;
    };
    // A read error and a refused open of the store both read "cannot be read", while a refused
    // lock reads "cannot be opened", each naming its path and the system's text.
    const std::vector<Case> cases = {
        {"read error", Op::Read, store, files::kErrorIoDevice,
         "the user-data store's file " + store + " cannot be read: " + files::ErrorText(files::kErrorIoDevice)},
        {"open refused", Op::Open, store, files::kErrorAccessDenied,
         "the user-data store's file " + store + " cannot be read: Access is denied."},
        {"lock refused", Op::Open, lock, files::kErrorAccessDenied,
         "the user-data store's lock " + lock + " cannot be opened: Access is denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files::fault::Scope scope;
        // FailOn fails every matching operation on that path inside the scope, so all four calls
        // below meet the failure.
        files::fault::FailOn(c.op, c.path, c.error);
        User u;
        EXPECT_EQ(UserAt(0, u), kCannotAccess);
        EXPECT_EQ(FailureText(kCannotAccess), c.text);
        // The system's error code stays available after the store has turned it into
        // kCannotAccess.
        EXPECT_EQ(files::GetLastError(), c.error) << "the system's code is left for callers";
        EXPECT_EQ(AddUser("Bob"), kCannotAccess);
        EXPECT_EQ(UmGetUserCount(), kCannotAccess);
    }
    // None of the failed adds wrote to the store file.
    EXPECT_EQ(testing::ReadAll(fs::path(store)), before);
    testing::WriteAll(fs::path(store), std::string("garbage\n"));
    EXPECT_EQ(UserCount(), kBadStoreFile);
    // FailureText describes the most recent failure, so it changes as the store goes from damaged
    // to missing.
    EXPECT_EQ(FailureText(kBadStoreFile), "the user-data store " + store + " is damaged.");
    fs::remove(store);
    EXPECT_EQ(UserCount(), kNoStore);
    EXPECT_EQ(FailureText(kNoStore), "the user-data store " + store + " does not exist.");
}

TEST_F(UserStore, CallLogAndInjectedFailures) {
    ClearCallLogForTesting();
    std::string pw;
    std::int32_t n;
    std::string v;
    ASSERT_EQ(SetPassword(1, "hunter2"), kOk);
    ASSERT_EQ(GetPassword(1, pw), kOk);
    ASSERT_EQ(WriteValue(1, "Mail", "Host", "secret-host"), kOk);
    ASSERT_EQ(ReadNumber(1, "Mail", "Port", 0, n), kOk);
    // Only the next call fails, and it is logged like any other; UserCount then shows nothing was
    // added.
    FailNextCallForTesting(kSaveFailed);
    EXPECT_EQ(AddUser("Bob"), kSaveFailed);
    EXPECT_EQ(UserCount(), 1) << "the failed call did nothing";
    EXPECT_EQ(AddUser("Bob"), kOk) << "only the next call fails";

    auto log = CallLogForTesting();
    // Each entry holds the call's name, the user id and the section and key or user name, but
    // never a password or value.
    EXPECT_EQ(log, (std::vector<std::string>{"SetPassword 1", "GetPassword 1", "WriteValue 1 Mail Host",
                                             "ReadNumber 1 Mail Port", "AddUser Bob", "UserCount", "AddUser Bob"}));
    for (const auto& line : log) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos);
        EXPECT_EQ(line.find("secret-host"), std::string::npos);
    }
}

TEST_F(UserStore, CCallsGiveLengthsStatusesAndTheRootWithASeparator) {
    std::uint32_t bob = 0;
    ASSERT_EQ(AddUser("Bob \xE9t\xE9", &bob, "BobFolder"), kOk);
    ASSERT_EQ(SetPassword(bob, "s3cret"), kOk);
    // UmGetUserCount gives the count itself, not kOk.
    EXPECT_EQ(2, UmGetUserCount());

    std::uint32_t id = 0;
    // UmGetUserID takes a zero-based position, so 1 is the second user.
    ASSERT_EQ(kOk, UmGetUserID(1, &id));
    EXPECT_EQ(bob, id);
    EXPECT_EQ(kIndexOutOfRange, UmGetUserID(2, &id));
    EXPECT_EQ(kBadPointer, UmGetUserID(0, nullptr));

    char buf[300];
    // len goes in as the room including the terminating zero and comes back as the length on
    // success, or as the room needed, including the zero, on kBufferTooSmall: a 7-byte name with 7
    // bytes of room needs 8.
    std::uint16_t len = 21;
    EXPECT_EQ(7, UmGetUserName(bob, buf, &len));
    EXPECT_STREQ("Bob \xE9t\xE9", buf);
    EXPECT_EQ(7, len);
    len = 7;  // no room for the zero
    EXPECT_EQ(kBufferTooSmall, UmGetUserName(bob, buf, &len));
    EXPECT_EQ(8, len);
    len = 21;
    EXPECT_EQ(kNoSuchUser, UmGetUserName(99, buf, &len));

    len = 64;
    // The password call answers kOk rather than a length, and len still comes back as the length,
    // 0 for the empty default password.
    EXPECT_EQ(kOk, UmGetUserPassword(bob, buf, &len));
    EXPECT_STREQ("s3cret", buf);
    EXPECT_EQ(6, len);
    len = 64;
    EXPECT_EQ(kOk, UmGetUserPassword(kDefaultUserId, buf, &len));
    EXPECT_EQ(0, len);

    EXPECT_EQ(kOk, UmGetIDFromName("BOB \xC9T\xC9", &id));  // any case, 1252 letters too
    EXPECT_EQ(bob, id);
    EXPECT_EQ(kNoSuchUser, UmGetIDFromName("Nobody", &id));
    EXPECT_EQ(kBadPointer, UmGetIDFromName(nullptr, &id));

    len = 260;
    EXPECT_EQ(9, UmGetUserDirectory(bob, buf, &len));
    EXPECT_STREQ("BobFolder", buf);
    len = 260;
    // The root directory has a trailing separator, and the returned length leaves out the zero, so
    // with 3 bytes of room len becomes the size plus one.
    const int rootLen = UmGetRootDirectory(buf, &len);
    ASSERT_GT(rootLen, 0);
    const std::string root(buf);
    EXPECT_EQ(RootFolder() + "/", root);
    EXPECT_EQ(static_cast<int>(root.size()), rootLen);
    len = 3;
    EXPECT_EQ(kBufferTooSmall, UmGetRootDirectory(buf, &len));
    EXPECT_EQ(root.size() + 1, len);

    // Failures of the functions below come through unchanged.
    FailNextCallForTesting(-518);
    EXPECT_EQ(-518, UmGetUserCount());
    FailNextCallForTesting(-515);
    len = 21;
    EXPECT_EQ(-515, UmGetUserName(bob, buf, &len));
}

TEST_F(UserStore, SettingCallsCutLongValuesAndLeaveTheBufferOnFailure) {
    ASSERT_EQ(kOk, UmWriteUserSetting(kDefaultUserId, "Plug", "Key", "value \xE9"));
    char buf[1024];
    std::uint16_t size = sizeof buf;
    // Setting reads return the length, fill in the given default when the key is absent, and treat
    // a null default as empty.
    EXPECT_EQ(7, UmReadUserSetting(kDefaultUserId, "plug", "KEY", buf, &size, ""));
    EXPECT_STREQ("value \xE9", buf);
    size = sizeof buf;
    EXPECT_EQ(3, UmReadUserSetting(kDefaultUserId, "Plug", "Absent", buf, &size, "def"));
    EXPECT_STREQ("def", buf);
    size = sizeof buf;
    EXPECT_EQ(0, UmReadUserSetting(kDefaultUserId, "Plug", "Absent", buf, &size, nullptr));
    EXPECT_STREQ("", buf);

    // 1,100 bytes read back as the first 1023 with the room needed.
    const std::string longValue(1100, 'x');
    ASSERT_EQ(kOk, UmWriteUserSetting(kDefaultUserId, "Plug", "Long", longValue.c_str()));
    size = sizeof buf;
    // 1,100 bytes into 1,024 bytes of room: the first 1,023 are copied with a zero after them,
    // size becomes 1,101 (value plus zero), and the call reports kBufferTooSmall.
    EXPECT_EQ(kBufferTooSmall, UmReadUserSetting(kDefaultUserId, "Plug", "Long", buf, &size, ""));
    EXPECT_EQ(std::string(1023, 'x'), buf);
    EXPECT_EQ(1101, size);

    // A failed read writes nothing; bad pointers are refused.
    std::strcpy(buf, "previous");
    size = sizeof buf;
    // A failed read leaves the buffer's earlier content; null section or value pointers give
    // kBadPointer before any lookup.
    EXPECT_EQ(kNoSuchUser, UmReadUserSetting(99, "Plug", "Key", buf, &size, ""));
    EXPECT_STREQ("previous", buf);
    EXPECT_EQ(kBadPointer, UmReadUserSetting(kDefaultUserId, nullptr, "Key", buf, &size, ""));
    EXPECT_EQ(kBadPointer, UmWriteUserSetting(kDefaultUserId, "Plug", "Key", nullptr));
    EXPECT_EQ(kNoSuchUser, UmWriteUserSetting(99, "Plug", "Key", "v"));
}

}  // namespace
}  // namespace orvo::userstore
