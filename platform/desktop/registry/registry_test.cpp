/*
 * Tests the registry through its public calls, checking behaviour that a maintainer changing the
 * store must keep. Most tests write and read the CurrentUser or LocalMachine hive, and some look
 * at the hive files under root::Path()/registry directly: their bytes, write times, inodes and
 * modes. Forked children show that values persist across processes and that concurrent writers
 * lose nothing. Fault injection from files::fault and a damaged file on disk show how a failed
 * read differs from a missing value. Report sinks capture or silence the lines the registry
 * reports, and some cases in a loop share hive state, so their order matters.
 */
#include "platform/desktop/registry/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"

namespace orvo::registry {
namespace {
namespace fs = std::filesystem;
using V = std::vector<std::string>;

// Runs `fn` in a child process and gives its exit code.
template <typename Fn>
int InChild(Fn&& fn) {
    pid_t pid = fork();
    // The child leaves through _exit so that it does not run the parent's exit handlers or test
    // teardown a second time; only the low 8 bits of fn's result reach the parent.
    if (pid == 0) _exit(fn());
    int status = 0;
    // Gives -1 when fork failed, when waitpid did not reap this child, or when the child ended by
    // a signal rather than by exiting, so a crash never reads as a 0 or 1 result.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A child process writes and the parent reads, and then the other way round, so each value must
// have reached the hive file rather than only one process's memory.
TEST(Registry, ValuesPersistAcrossProcesses) {
    int rc = InChild([] {
        return SetString(Hive::CurrentUser, "Software\\Orvo\\Album", "Last", "Trip") &&
                       SetDword(Hive::CurrentUser, "Software\\Orvo\\Album", "Count", 42)
                   ? 0
                   : 1;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\Orvo\\Album", "Last"), "Trip");
    EXPECT_EQ(GetDword(Hive::CurrentUser, "Software\\Orvo\\Album", "Count"), 42u);

    // This overwrites the value "Trip" that the child wrote, so the second child can pass only by
    // reading the updated file.
    ASSERT_TRUE(SetString(Hive::CurrentUser, "Software\\Orvo\\Album", "Last", "Home"));
    EXPECT_EQ(InChild([] { return GetString(Hive::CurrentUser, "Software\\Orvo\\Album", "Last") == "Home" ? 0 : 1; }),
              0);
}

std::string ValueName(int child, int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "v%d_%d", child, i);
    return buf;
}

// Four forked children each write 25 distinct values to one key at once; a read-modify-write
// without cross-process locking would drop some of them.
TEST(Registry, ConcurrentWritersLoseNoValue) {
    constexpr int kChildren = 4, kEach = 25;
    std::vector<pid_t> kids;
    for (int c = 0; c < kChildren; ++c) {
        pid_t pid = fork();
        // The ASSERT runs only in the parent, since a child never returns from the if block below.
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i)
                if (!SetDword(Hive::LocalMachine, "Race", ValueName(c, i), static_cast<std::uint32_t>(c * 1000 + i)))
                    _exit(1);
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 4 × 25 = 100 names must all be present.
    EXPECT_EQ(ValueNames(Hive::LocalMachine, "Race").size(), static_cast<std::size_t>(kChildren * kEach));
    // The key and the value name are both given in other case, and the value is ValueName(3, 24) =
    // "v3_24" holding 3 * 1000 + 24 = 3024.
    EXPECT_EQ(GetDword(Hive::LocalMachine, "race", "V3_24"), 3024u);
}

TEST(Registry, KeysAndValueNamesIgnoreCaseAndKeepTheirSpelling) {
    ASSERT_TRUE(SetString(Hive::CurrentUser, "Software\\Orvo\\Album", "Folder", "C:\\Pics"));
    // Key lookup ignores case at every level.
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "SOFTWARE\\orvo\\ALBUM"));
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "\\software\\\\orvo\\"));  // empty levels do not count
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Software\\Orvo\\Albums"));
    EXPECT_EQ(GetString(Hive::CurrentUser, "software\\ORVO\\album", "FOLDER"), "C:\\Pics");

    // "SOFTWARE\\ORVO" matches the existing "Software\\Orvo", so only "Note" is new, and it sits
    // beside "Album" under the first spelling.
    ASSERT_TRUE(CreateKey(Hive::CurrentUser, "SOFTWARE\\ORVO\\Note"));
    // Creating a key that already exists still succeeds.
    ASSERT_TRUE(CreateKey(Hive::CurrentUser, "software\\orvo\\album"));  // already there
    // SubKeys gives the spelling the key was first made with, not the spelling of the query.
    EXPECT_EQ(SubKeys(Hive::CurrentUser, "software"), V{"Orvo"});
    EXPECT_EQ(SubKeys(Hive::CurrentUser, "Software\\Orvo"), (V{"Album", "Note"}));
    // An empty path names the hive's root.
    EXPECT_EQ(SubKeys(Hive::CurrentUser, ""), V{"Software"});

    ASSERT_TRUE(SetString(Hive::CurrentUser, "Software\\Orvo\\Album", "FOLDER", "D:\\Pics"));
    EXPECT_EQ(ValueNames(Hive::CurrentUser, "Software\\Orvo\\Album"), V{"Folder"});
    EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\Orvo\\Album", "folder"), "D:\\Pics");
}

// A key below another is joined with one "\", below the root alone; a
// key so joined names the key made through its parts.
TEST(Registry, JoinedKeysNameTheKeyBelow) {
    EXPECT_EQ(JoinKey("Software", "Orvo"), "Software\\Orvo");
    EXPECT_EQ(JoinKey("", "Software"), "Software");
    EXPECT_EQ(JoinKey("Software\\Classes", "CLSID", "{0}", "InprocServer32"),
              "Software\\Classes\\CLSID\\{0}\\InprocServer32");
    // A part that holds a separator itself, "Orvo\\Album", is joined as is, so the result names
    // the key two levels below "Software".
    ASSERT_TRUE(SetString(Hive::CurrentUser, JoinKey("Software", "Orvo\\Album"), "Folder", "C:\\Pics"));
    EXPECT_EQ(SubKeys(Hive::CurrentUser, JoinKey("", "Software", "Orvo")), V{"Album"});
    EXPECT_EQ(GetString(Hive::CurrentUser, "Software\\Orvo\\Album", "Folder"), "C:\\Pics");
}

TEST(Registry, HivesAreSeparate) {
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "Shared", "x", 1));
    // A key written in the current user's hive must not appear in the machine hive.
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, "Shared"));
    EXPECT_FALSE(GetDword(Hive::LocalMachine, "Shared", "x").has_value());
}

TEST(Registry, ValuesAreTypedKeptInWriteOrderAndBytesExact) {
    std::string allBytes;
    // All 256 byte values, the NUL, CR and LF bytes among them, must come back unchanged from a
    // string value.
    for (int b = 0; b < 256; ++b) allBytes += static_cast<char>(b);
    // The key name holds a percent sign, spaces, an equals sign, brackets and a high byte,
    // characters that a text hive format could misread unless it escapes them.
    const std::string key = "Types\\K%20 =[x]\xE9";
    ASSERT_TRUE(SetString(Hive::CurrentUser, key, "text", "caf\xE9 %41 \"q\"\r\nline"));
    ASSERT_TRUE(SetDword(Hive::CurrentUser, key, "number", 0xFFFFFFFFu));
    // The empty name is an ordinary value name here and keeps its place in write order.
    ASSERT_TRUE(SetString(Hive::CurrentUser, key, "", allBytes));
    ASSERT_TRUE(SetString(Hive::CurrentUser, key, "name with spaces\xC4", ""));

    // ValueNames lists names in the order they were first written, not sorted.
    EXPECT_EQ(ValueNames(Hive::CurrentUser, key), (V{"text", "number", "", "name with spaces\xC4"}));
    EXPECT_EQ(GetString(Hive::CurrentUser, key, "text"), "caf\xE9 %41 \"q\"\r\nline");
    EXPECT_EQ(GetDword(Hive::CurrentUser, key, "number"), 0xFFFFFFFFu);
    EXPECT_EQ(GetString(Hive::CurrentUser, key, ""), allBytes);
    EXPECT_EQ(GetString(Hive::CurrentUser, key, "name with spaces\xE4"), "");  // 1252 case folding
    EXPECT_EQ(SubKeys(Hive::CurrentUser, "types"), V{"K%20 =[x]\xE9"});

    // The other type's getter finds nothing; a new type replaces in place.
    EXPECT_FALSE(GetDword(Hive::CurrentUser, key, "text").has_value());
    EXPECT_FALSE(GetString(Hive::CurrentUser, key, "number").has_value());
    ASSERT_TRUE(SetString(Hive::CurrentUser, key, "number", "7"));
    EXPECT_FALSE(GetDword(Hive::CurrentUser, key, "number").has_value());
    EXPECT_EQ(ValueNames(Hive::CurrentUser, key)[1], "number");

    // Deletion matches names without regard to case; the second attempt fails because the value is
    // gone, and a missing key also gives false.
    EXPECT_TRUE(DeleteValue(Hive::CurrentUser, key, "TEXT"));
    EXPECT_FALSE(DeleteValue(Hive::CurrentUser, key, "text"));
    EXPECT_FALSE(DeleteValue(Hive::CurrentUser, "No\\Such", "text"));
    EXPECT_EQ(ValueNames(Hive::CurrentUser, key), (V{"number", "", "name with spaces\xC4"}));
    EXPECT_FALSE(GetString(Hive::CurrentUser, "No\\Such", "text").has_value());
}

// The test's sibling "A\\Bx" and top-level "AB" share the prefix "A\\B" as text, so deletion must
// match whole key levels, not string prefixes.
TEST(Registry, DeleteKeyRemovesTheWholeBranchOnly) {
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "A\\B\\C", "deep", 1));
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "A\\B", "mid", 2));
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "A\\Bx", "sibling", 3));
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "AB", "other", 4));

    // Deleting "a\\b" also removes "A\\B\\C" and its values.
    EXPECT_TRUE(DeleteKey(Hive::CurrentUser, "a\\b"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "A\\B"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "A\\B\\C"));
    EXPECT_FALSE(GetDword(Hive::CurrentUser, "A\\B\\C", "deep").has_value());
    EXPECT_EQ(GetDword(Hive::CurrentUser, "A\\Bx", "sibling"), 3u);
    EXPECT_EQ(GetDword(Hive::CurrentUser, "AB", "other"), 4u);
    EXPECT_EQ(SubKeys(Hive::CurrentUser, "A"), V{"Bx"});

    // A second delete of a key that is gone reports false.
    EXPECT_FALSE(DeleteKey(Hive::CurrentUser, "A\\B"));
    EXPECT_FALSE(DeleteKey(Hive::CurrentUser, ""));
    EXPECT_FALSE(DeleteKey(Hive::CurrentUser, "\\"));
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, ""));
    EXPECT_TRUE(DeleteKey(Hive::CurrentUser, "A"));
    EXPECT_EQ(SubKeys(Hive::CurrentUser, ""), V{"AB"});
}

TEST(Registry, DamagedHiveFileIsLeftUntouched) {
    // Writes a valid hive first so that the file exists and its path is known before it is
    // overwritten.
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "K", "v", 1));
    fs::path file = fs::path(root::Path()) / "registry" / "user.reg";
    std::vector<std::string> reported;
    report::ScopedSink sink([&](std::string_view line) { reported.emplace_back(line); });
    // Five contents, each of which the reader must reject as damaged rather than read in part.
    for (const std::string& bad : {std::string("ORVO-REGISTRY 1\nK K\nD v 12x\n"), std::string("not a hive\n"),
                                   std::string("ORVO-REGISTRY 1\nK K\nS v %4\n"), std::string("ORVO-REGISTRY 1\nK K"),
                                   std::string("ORVO-REGISTRY 1\nK K\nS w a\nD W 2\n")}) {
        testing::WriteAll(file, bad);
        reported.clear();
        // A damaged file reads as no value, with exactly one report line naming the file.
        EXPECT_FALSE(GetDword(Hive::CurrentUser, "K", "v").has_value());
        ASSERT_EQ(reported.size(), 1u) << "the program's sink hears of it";
        EXPECT_EQ(reported[0], "registry: damaged hive file " + file.string() + " left untouched");
        // Both kinds of write are refused, and the file's bytes must stay exactly as written, so a
        // damaged hive is never replaced by a rebuilt one.
        EXPECT_FALSE(SetDword(Hive::CurrentUser, "K", "v", 2));
        EXPECT_FALSE(DeleteKey(Hive::CurrentUser, "K"));
        auto bytes = testing::ReadAll(file);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), bad);
    }
    // The machine hive is a file of its own and still works.
    EXPECT_TRUE(SetDword(Hive::LocalMachine, "K", "v", 3));
}

// Only a hive file that is not there is an empty hive: a refused open, a
// read error, a lock that cannot be opened or damage is a failed read,
// named with the file and the system's reason, never a missing value.
TEST(Registry, ALookupTellsAMissingValueFromAHiveThatCannotBeRead) {
    const fs::path folder = fs::path(root::Path()) / "registry";
    const std::string hive = (folder / "user.reg").string(), lock = (folder / ".lock").string();
    ASSERT_TRUE(SetString(Hive::CurrentUser, "K", "s", "text"));
    // The valid hive bytes are kept so that each case can start from the same file.
    const auto held = testing::ReadAll(hive);
    // Silences the report lines that the failing cases produce.
    report::ScopedSink quiet([](std::string_view) {});
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string failure;  // "" for a found value
        std::uint32_t error;
    };
    using files::fault::Op;
    // In each case LookupString must give this failure text and error code; the read-error text is
    // built from ErrorText, while the other two fixed texts expect "Access is denied.".
    const std::vector<Case> cases = {
        {"readable", [] {}, "", 0},
        {"read error", [&] { files::fault::FailOn(Op::Read, hive, files::kErrorIoDevice); },
         "the registry hive " + hive + " cannot be read: " + files::ErrorText(files::kErrorIoDevice),
         files::kErrorIoDevice},
        {"open refused", [&] { files::fault::FailOn(Op::Open, hive, files::kErrorAccessDenied); },
         "the registry hive " + hive + " cannot be read: Access is denied.", files::kErrorAccessDenied},
        {"lock refused", [&] { files::fault::FailOn(Op::Open, lock, files::kErrorAccessDenied); },
         "the registry's lock " + lock + " cannot be opened: Access is denied.", files::kErrorAccessDenied},
        {"damaged", [&] { testing::WriteAll(hive, std::string("not a hive\n")); },
         "the registry hive " + hive + " is damaged", files::kErrorFileCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restoring the valid bytes first keeps the damaged case, or any earlier one, from
        // affecting the next.
        testing::WriteAll(hive, held);
        files::fault::Scope faults;
        c.arrange();
        const Lookup<std::string> found = LookupString(Hive::CurrentUser, "K", "s");
        // The value is a text, so LookupDword never finds it, yet it must still report the same
        // read failure as the string lookup.
        const Lookup<std::uint32_t> number = LookupDword(Hive::CurrentUser, "K", "s");
        EXPECT_EQ(found.failure, c.failure);
        EXPECT_EQ(found.error, c.error);
        EXPECT_EQ(number.failed(), !c.failure.empty());
        EXPECT_EQ(found.value.has_value(), c.failure.empty()) << "a failed read gives no value";
        EXPECT_FALSE(number.value.has_value()) << "a text is no number";
    }
    // A hive file that is not there is absence, not a failure.
    fs::remove(hive);
    const Lookup<std::string> missing = LookupString(Hive::CurrentUser, "K", "s");
    EXPECT_FALSE(missing.failed());
    EXPECT_FALSE(missing.value.has_value());
}

TEST(Registry, ABatchAppliesInOrderAsOneChange) {
    ASSERT_TRUE(SetDword(Hive::CurrentUser, "Old\\Branch", "v", 1));
    ASSERT_TRUE(SetString(Hive::CurrentUser, "Keep", "gone", "x"));
    // Each Batch call returns the batch itself, so the steps chain, and nothing reaches the file
    // before Commit.
    Batch b(Hive::CurrentUser);
    b.SetString("Classes\\CLSID\\{A}", "", "Probe")
        .SetDword("Classes\\CLSID\\{A}\\MiscStatus", "1", 7)
        .SetString("Classes\\CLSID\\{A}\\MiscStatus", "1", "seven")  // later wins, type too
        .CreateKey("Classes\\CLSID\\{A}\\Control")
        .DeleteKey("old\\branch")
        .PruneKey("Old")      // empty once its branch went
        .PruneKey("Classes")  // not empty: stays
        .DeleteValue("Keep", "GONE")
        .DeleteKey("No\\Such")  // nothing there: no change, no failure
        .DeleteValue("No", "such");
    ASSERT_TRUE(b.Commit());
    EXPECT_EQ(GetString(Hive::CurrentUser, "Classes\\CLSID\\{A}", ""), "Probe");
    EXPECT_EQ(GetString(Hive::CurrentUser, "Classes\\CLSID\\{A}\\MiscStatus", "1"), "seven");
    EXPECT_FALSE(GetDword(Hive::CurrentUser, "Classes\\CLSID\\{A}\\MiscStatus", "1").has_value());
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Classes\\CLSID\\{A}\\Control"));
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "Old"));
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, "Keep"));
    EXPECT_EQ(ValueNames(Hive::CurrentUser, "Keep"), V{});

    // A batch that changes nothing leaves the file as it was; one that
    // cannot be applied whole (the root deleted) changes nothing at all.
    fs::path file = fs::path(root::Path()) / "registry" / "user.reg";
    auto before = testing::ReadAll(file);
    // A commit that changes nothing must not rewrite the file, so its write time stays the same.
    auto stamp = fs::last_write_time(file);
    Batch none(Hive::CurrentUser);
    none.DeleteKey("No\\Such").PruneKey("Classes").DeleteValue("Keep", "gone");
    EXPECT_TRUE(none.Commit());
    EXPECT_EQ(fs::last_write_time(file), stamp);
    Batch bad(Hive::CurrentUser);
    // Deleting the root cannot be applied, so the whole batch is refused and the earlier SetString
    // in it must not land either.
    bad.SetString("New", "v", "1").DeleteKey("\\");
    EXPECT_FALSE(bad.Commit());
    EXPECT_FALSE(KeyExists(Hive::CurrentUser, "New"));
    // Here the whole file is compared with its state before both commits.
    EXPECT_EQ(testing::ReadAll(file), before);
    // A damaged hive takes no batch.
    testing::WriteAll(file, "not a hive\n");
    Batch later(Hive::CurrentUser);
    later.SetDword("K", "v", 1);
    EXPECT_FALSE(later.Commit());
    auto bytes = testing::ReadAll(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "not a hive\n");
}

// A call that leaves a hive's bytes as they are (a value set to what it
// holds, a key made again, a registration repeated as a batch) writes
// nothing: no flush, the same file. A real change still replaces it.
TEST(Registry, AWriteThatChangesNoByteLeavesTheHiveAlone) {
    ASSERT_TRUE(SetString(Hive::LocalMachine, "Classes\\CLSID\\{A}", "", "Probe"));
    ASSERT_TRUE(SetDword(Hive::LocalMachine, "Classes\\CLSID\\{A}", "MiscStatus", 7));
    ASSERT_TRUE(CreateKey(Hive::LocalMachine, "Classes\\CLSID\\{A}\\Control"));
    const fs::path file = fs::path(root::Path()) / "registry" / "machine.reg";
    // Gives the hive file's inode, or 0 when stat fails; a write that replaces the file gives a
    // new inode, which shows whether a write happened.
    auto inode = [&file] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    struct Case {
        const char* name;
        std::function<bool()> write;
        bool changes;
    };
    // The cases run in order against one hive, so each later case sees the values the earlier ones
    // left.
    const Case cases[] = {
        {"a text set again", [] { return SetString(Hive::LocalMachine, "classes\\clsid\\{a}", "", "Probe"); }, false},
        {"a number set again", [] { return SetDword(Hive::LocalMachine, "Classes\\CLSID\\{A}", "miscstatus", 7); },
         false},
        {"a key made again", [] { return CreateKey(Hive::LocalMachine, "Classes\\CLSID\\{A}\\Control"); }, false},
        {"a registration repeated",
         [] {
             return Batch(Hive::LocalMachine)
                 .SetString("Classes\\CLSID\\{A}", "", "Probe")
                 .SetDword("Classes\\CLSID\\{A}", "MiscStatus", 7)
                 .CreateKey("Classes\\CLSID\\{A}\\Control")
                 .Commit();
         },
         false},
        {"a number changed", [] { return SetDword(Hive::LocalMachine, "Classes\\CLSID\\{A}", "MiscStatus", 8); }, true},
        {"a text's type changed",
         [] { return SetString(Hive::LocalMachine, "Classes\\CLSID\\{A}", "MiscStatus", "8"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = inode();
        // The counted flushes must rise only for a write that changes bytes.
        const std::uint64_t flushes = files::CountedSystemCalls().flush;
        ASSERT_TRUE(c.write());
        EXPECT_EQ(files::CountedSystemCalls().flush > flushes, c.changes);
        EXPECT_EQ(inode() != before, c.changes);
    }
    // The last case left "8" as a text, which confirms that the type change took effect.
    EXPECT_EQ(GetString(Hive::LocalMachine, "Classes\\CLSID\\{A}", "MiscStatus"), "8");
}

TEST(Registry, ChangesLeaveNoTemporaryFilesBehind) {
    // Six writes across two hives must leave only the lock and the two hive files, so any
    // temporary file used to replace a hive must be renamed or removed.
    for (const char* name : {"v0", "v1", "v2", "v3", "v4"}) ASSERT_TRUE(SetDword(Hive::CurrentUser, "K", name, 1));
    ASSERT_TRUE(SetDword(Hive::LocalMachine, "K", "v", 1));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(root::Path()) / "registry")) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{".lock", "machine.reg", "user.reg"}));
}

// A hive or a profile made new is private only where it holds one user's
// settings alone (the current user's hive); replaced, each keeps the mode
// its owner gave it.
TEST(Registry, HivesAndProfilesKeepTheModeOfTheFileTheyReplace) {
    auto modeOf = [](const fs::path& p) {
        return static_cast<unsigned>(fs::status(p).permissions() & fs::perms::mask);
    };
    // umask has no read-only form, so the mask is read by setting 022 and then restored at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const fs::path folder = fs::path(root::Path()) / "registry";
    const fs::path profile = fs::path(root::Path()) / "settings.ini";
    struct Case {
        const char* name;
        fs::path file;
        unsigned made;
        std::function<bool(int)> write;
    };
    // The current user's hive and the private profile are made 0600; the machine hive and a plain
    // profile are made 0666 less the umask, 0644 under a umask of 022.
    const Case cases[] = {
        {"the current user's hive", folder / "user.reg", 0600u,
         [](int n) { return SetDword(Hive::CurrentUser, "K", "v", static_cast<std::uint32_t>(n)); }},
        {"the machine's hive", folder / "machine.reg", 0666u & ~mask,
         [](int n) { return SetDword(Hive::LocalMachine, "K", "v", static_cast<std::uint32_t>(n)); }},
        {"a profile", profile, 0666u & ~mask,
         [&profile](int n) {
             Profile p(profile.string());
             return p.Set("Section", "Key", std::to_string(n)) && p.Save();
         }},
        {"a private profile", fs::path(root::Path()) / "private.ini", 0600u,
         [](int n) {
             Profile p((fs::path(root::Path()) / "private.ini").string());
             return p.Set("Section", "Key", std::to_string(n)) && p.Save(0600);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write(1));
        EXPECT_EQ(modeOf(c.file), c.made);
        int n = 2;
        // Each existing file is set to a mode of its owner's choosing and then rewritten, and that
        // mode must survive the replacement.
        for (unsigned kept : {0644u, 0640u}) {
            fs::permissions(c.file, static_cast<fs::perms>(kept));
            const auto before = testing::ReadAll(c.file);
            ASSERT_TRUE(c.write(n++));
            EXPECT_NE(testing::ReadAll(c.file), before) << "not written";
            EXPECT_EQ(modeOf(c.file), kept);
        }
    }
}

}  // namespace
}  // namespace orvo::registry
