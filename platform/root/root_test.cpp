/*
 * Tests the data root: how the path is chosen from the environment, first-use initialisation and
 * its defaults, re-initialisation that only fills gaps, several processes initialising at once,
 * subfolder name checks, and the private temporary folder. EnvGuard puts back any variable a test
 * changes. The frame pack is unpacked with an outside cabinet tool, so its format is checked by
 * something other than this code.
 */
#include "platform/root/root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/suite/userstore/userstore.h"
#include "platform/testing/testing.h"
#include "platform/text/text.h"

namespace orvo::root {
namespace {
namespace fs = std::filesystem;
using registry::Hive;

// Sets or unsets environment variables for one test, restoring them after.
class EnvGuard {
public:
    void Set(const char* name, const std::optional<std::string>& value) {
        // Only the first Set of a name saves the old value, so after many Sets in a loop the
        // destructor still restores what was there before the test; std::nullopt means unset.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    // lstat reports a symbolic link's own mode, and the mask drops the file-type bits, leaving
    // permissions such as 0700.
    return st.st_mode & 07777;
}

TEST(DataRoot, ChoosesOrvoRootThenXdgThenHomeOnEveryCall) {
    struct Case {
        std::optional<std::string> orvoRoot, xdg, home;
        std::string expected;
    };
    // The cases follow the precedence. An empty ORVO_ROOT counts as unset, a relative or empty
    // XDG_DATA_HOME falls through to HOME, and the last case changes HOME to show that nothing is
    // cached.
    const Case cases[] = {
        {"/r/orvo-root", "/x/data", "/h/me", "/r/orvo-root"},
        {"", "/x/data", "/h/me", "/x/data/orvo"},
        {std::nullopt, "/x/data", "/h/me", "/x/data/orvo"},
        {std::nullopt, "relative/data", "/h/me", "/h/me/.local/share/orvo"},  // XDG ignores relative paths
        {std::nullopt, "", "/h/me", "/h/me/.local/share/orvo"},
        {std::nullopt, std::nullopt, "/h/other", "/h/other/.local/share/orvo"},
    };
    EnvGuard env;
    for (const auto& c : cases) {
        env.Set("ORVO_ROOT", c.orvoRoot);
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(Path(), c.expected) << "ORVO_ROOT=" << c.orvoRoot.value_or("(unset)")
                                      << " XDG_DATA_HOME=" << c.xdg.value_or("(unset)");
    }
}

TEST(DataRoot, FirstUseCreatesTheDefaultInstallationAndOneUser) {
    std::string root = Path();
    // The root must not exist yet, so that Ensure both creates it with 0700 and writes every
    // default.
    ASSERT_FALSE(fs::exists(root));
    EXPECT_EQ(Ensure(), root);

    EXPECT_EQ(ModeOf(root), 0700u);
    std::string desktop = root + "/suite/Orvo Desktop";
    EXPECT_TRUE(fs::is_directory(desktop));
    EXPECT_EQ(DesktopFolder(), desktop);
    // The stored path is the Windows-1252 conversion of the native path, so it is compared with
    // the same conversion.
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, "Software\\Orvo\\Desktop", "Path"), text::Utf8ToAnsi(desktop));
    EXPECT_EQ(registry::GetDword(Hive::LocalMachine, "Software\\Orvo\\Desktop", "Version"), 1u);

    std::vector<userstore::User> users;
    ASSERT_EQ(userstore::ListUsers(users), 0);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].id, 1u);
    EXPECT_EQ(users[0].name, "Orvo User");
    EXPECT_EQ(users[0].folder, "OrvoUser");
    EXPECT_EQ(userstore::RootFolder(), root + "/users");
}

TEST(DataRoot, DefaultInstallationHoldsTheFramePackAndTheConduitModule) {
    std::string desktop = DesktopFolder();
    ASSERT_TRUE(fs::is_regular_file(desktop + "/BXAlbum.dll"));
    ASSERT_TRUE(fs::is_regular_file(desktop + "/Kadrpack.cab"));
    // An outside tool reads the pack and finds one valid 24-bit 320 x 240 BMP.
    testing::ScratchDir out;
    std::string listing;
    // gcab unpacks into an empty scratch folder, so the ls output must name exactly one file.
    ASSERT_EQ(testing::RunCommand("cd '" + out.str() + "' && gcab -x '" + desktop + "/Kadrpack.cab' && ls", &listing), 0);
    EXPECT_EQ(listing, "Frame01.bmp\n");
    auto bmp = testing::ReadAll(out / "Frame01.bmp");
    // The size is 54 header bytes plus 320 * 240 pixels of 3 bytes, with no padding since 960 is a
    // multiple of 4.
    ASSERT_EQ(bmp.size(), 54u + 320 * 240 * 3);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Width and height are little-endian at offsets 18 and 22, of which only the two low bytes are
    // checked; offset 28 holds the bits per pixel.
    EXPECT_EQ(bmp[18] | bmp[19] << 8, 320);
    EXPECT_EQ(bmp[22] | bmp[23] << 8, 240);
    EXPECT_EQ(bmp[28], 24);
    // Rows from the bottom, blue-green-red: a coloured border around a black
    // (see-through) inside.
    auto pixel = [&](int x, int y) {
        // Rows are stored bottom-up, so image row y is file row 239 - y; (0, 0) starts at 54 + 239
        // * 320 * 3 = 229494. The vector holds red, green, blue.
        std::size_t at = 54 + (static_cast<std::size_t>(239 - y) * 320 + static_cast<std::size_t>(x)) * 3;
        return std::vector<int>{bmp[at + 2], bmp[at + 1], bmp[at]};
    };
    // Border samples sit on the corners and on the inner edge of the 12-pixel band (x = 11, y =
    // 228); inside samples sit just past the band, at (12, 12) and (307, 227).
    for (auto [x, y] : {std::pair{0, 0}, {319, 239}, {11, 120}, {160, 228}})
        EXPECT_EQ(pixel(x, y), (std::vector<int>{0xA0, 0x30, 0x30})) << x << "," << y;
    for (auto [x, y] : {std::pair{12, 12}, {160, 120}, {307, 227}})
        EXPECT_EQ(pixel(x, y), (std::vector<int>{0, 0, 0})) << x << "," << y;
    // Files already in the install folder are kept when the root is
    // initialised again.
    testing::WriteAll(desktop + "/Kadrpack.cab", "mine");
    // Removing the mark makes WriteDefaults run again; the 4-byte "mine" pack must survive because
    // a pack is written only when absent.
    ASSERT_TRUE(fs::remove(Path() + "/.initialised"));
    Ensure();
    EXPECT_EQ(testing::ReadAll(desktop + "/Kadrpack.cab").size(), 4u);
}

TEST(DataRoot, InitialisationRunsOnceAndNeverOverwritesValues) {
    Ensure();
    ASSERT_TRUE(registry::SetDword(Hive::LocalMachine, kDesktopKey, kDesktopVersionValue, 5));
    ASSERT_EQ(userstore::DeleteUser(1), 0);
    // This Ensure finds the mark and does nothing, so version 5 and the deleted user stay as they
    // are.
    Ensure();
    EXPECT_EQ(registry::GetDword(Hive::LocalMachine, kDesktopKey, kDesktopVersionValue), 5u);
    EXPECT_EQ(userstore::UserCount(), 0);

    // A root that lost its mark is initialised again, filling in only what
    // is missing.
    ASSERT_TRUE(registry::DeleteValue(Hive::LocalMachine, kDesktopKey, kDesktopPathValue));
    ASSERT_TRUE(fs::remove(Path() + "/.initialised"));
    // With the mark gone, only the deleted Path is written back; Version keeps 5 and the empty
    // store is not refilled.
    Ensure();
    EXPECT_TRUE(fs::exists(Path() + "/.initialised"));
    EXPECT_EQ(registry::GetDword(Hive::LocalMachine, kDesktopKey, kDesktopVersionValue), 5u);
    EXPECT_TRUE(registry::GetString(Hive::LocalMachine, kDesktopKey, kDesktopPathValue).has_value());
    EXPECT_EQ(userstore::UserCount(), 0) << "an existing store is left as it is";
}

TEST(DataRoot, ProcessesRacingToInitialiseMakeOneInstallation) {
    constexpr int kChildren = 6;
    // Closing both pipe ends in the parent makes every child's blocked read return at once, so all
    // children call Ensure together.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> kids;
    for (int i = 0; i < kChildren; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char c;
            // Every child starts when the parent closes the pipe.
            (void)!::read(go[0], &c, 1);
            int rc = 0;
            try {
                Ensure();
                // A child exits with 1 on an exception and with 2 when the store does not hold
                // exactly one user; _exit skips the test framework's cleanup in the forked copy.
                if (userstore::UserCount() != 1) rc = 2;
            } catch (...) {
                rc = 1;
            }
            _exit(rc);
        }
        kids.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t pid : kids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    std::vector<userstore::User> users;
    ASSERT_EQ(userstore::ListUsers(users), 0);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].id, 1u);
    // The exact list, in write order, shows the key holds just the two defaults after all the
    // racing runs.
    EXPECT_EQ(registry::ValueNames(Hive::LocalMachine, kDesktopKey), (std::vector<std::string>{"Path", "Version"}));
}

TEST(DataRoot, SubfoldersAreMadeInsideTheRootAndBadNamesRefused) {
    std::string reg = Sub("conduits");
    EXPECT_EQ(reg, Path() + "/conduits");
    EXPECT_TRUE(fs::is_directory(reg));
    EXPECT_EQ(ModeOf(reg), 0700u);
    EXPECT_TRUE(fs::exists(Path() + "/.initialised"));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/etc"})
        EXPECT_THROW(Sub(bad), std::invalid_argument) << bad;
}

TEST(DataRoot, UnusableRootIsReported) {
    // A regular file at the root path makes MakeFolders throw "not a folder", which must come out
    // as std::runtime_error.
    testing::WriteAll(fs::path(Path()), std::string("a file, not a folder"));
    EXPECT_THROW(Ensure(), std::runtime_error);
    EnvGuard env;
    env.Set("ORVO_ROOT", std::nullopt);
    env.Set("XDG_DATA_HOME", std::nullopt);
    // HOME set to "" counts as unset, so HomeFolder must fall back to the password database.
    env.Set("HOME", "");
    // With no HOME the password database names the home folder.
    EXPECT_FALSE(Path().empty());
}

class PrivateTempTest : public ::testing::Test {
protected:
    // Assumes TMPDIR is set without a trailing slash, matching the path PrivateTemp builds from
    // it.
    std::string Expected() const { return std::string(std::getenv("TMPDIR")) + "/orvo-" + std::to_string(geteuid()); }
};

TEST_F(PrivateTempTest, IsCreatedPrivateAndNarrowedWhenWide) {
    std::string p = PrivateTemp();
    EXPECT_EQ(p, Expected());
    EXPECT_EQ(ModeOf(p), 0700u);
    // Widening the mode by hand checks that a second call narrows it back instead of refusing the
    // folder.
    ASSERT_EQ(::chmod(p.c_str(), 0777), 0);
    EXPECT_EQ(PrivateTemp(), p);
    EXPECT_EQ(ModeOf(p), 0700u);
}

TEST_F(PrivateTempTest, RefusesALinkAFileAndAForeignFolder) {
    std::string p = Expected();
    testing::ScratchDir elsewhere("elsewhere");
    // With a link at the path, mkdir fails with EEXIST, then the O_NOFOLLOW open fails and lstat
    // shows a link.
    ASSERT_EQ(::symlink(elsewhere.str().c_str(), p.c_str()), 0);
    EXPECT_THROW(PrivateTemp(), std::runtime_error);
    ASSERT_EQ(::unlink(p.c_str()), 0);

    // A regular file at the path fails the O_DIRECTORY open.
    testing::WriteAll(fs::path(p), std::string("x"));
    EXPECT_THROW(PrivateTemp(), std::runtime_error);
    ASSERT_EQ(::unlink(p.c_str()), 0);

    // Giving the folder to another uid needs chown, so this last case runs only as root.
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
    ASSERT_EQ(::chown(p.c_str(), 54321, 54321), 0);
    EXPECT_THROW(PrivateTemp(), std::runtime_error);
}

}  // namespace
}  // namespace orvo::root
