/*
 * Tests the data root's paths and folders on the real file system. EnvGuard changes environment
 * variables for one test and restores the values they had before its first change. The
 * private-temp tests take TMPDIR as set. The subfolder test uses the file layer's fault scope to
 * make one folder creation fail.
 */
#include "platform/base/root/root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::root {
namespace {
namespace fs = std::filesystem;

// Sets or unsets environment variables for one test, restoring them after.
class EnvGuard {
public:
    void Set(const char* name, const std::optional<std::string>& value) {
        // Only the first Set of a name saves its old value, so repeated Sets still restore the
        // value from before the test.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// lstat makes a symbolic link report its own mode, not its target's; the mask keeps the permission
// and special bits.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(DataRoot, ChoosesOrvoRootThenXdgThenHomeOnEveryCall) {
    struct Case {
        std::optional<std::string> orvoRoot, xdg, home;
        std::string expected;
    };
    // An empty ORVO_ROOT counts as unset, and a relative XDG_DATA_HOME falls through to HOME.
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

TEST(DataRoot, CreateMakesAPrivateFolderAndWritesNothingIntoIt) {
    std::string root = Path();
    // Needs a root that is not there yet; Create must make it with 0700 and leave it empty.
    ASSERT_FALSE(fs::exists(root));
    EXPECT_EQ(Create(), root);
    EXPECT_EQ(ModeOf(root), 0700u);
    EXPECT_TRUE(fs::is_empty(root));
    // MakeFolders returns at once for an existing folder, so Create must not reset the wider mode.
    ASSERT_EQ(::chmod(root.c_str(), 0750), 0);
    EXPECT_EQ(Create(), root);
    EXPECT_EQ(ModeOf(root), 0750u) << "a root already there is kept as it is";
}

TEST(DataRoot, SubfoldersAreMadeInsideTheRootAndBadNamesRefused) {
    std::string reg = Sub("conduits");
    EXPECT_EQ(reg, Path() + "/conduits");
    EXPECT_TRUE(fs::is_directory(reg));
    EXPECT_EQ(ModeOf(reg), 0700u);
    // Sub made the root as well, with the same private mode.
    EXPECT_EQ(ModeOf(Path()), 0700u);
    EXPECT_FALSE(fs::exists(Path() + "/.initialised")) << "a subfolder initialises nothing";
    // "/etc" is refused for its slash, not for being absolute.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/etc"}) EXPECT_THROW(Sub(bad), std::invalid_argument) << bad;

    // Folders are made through the file layer; its failure names the folder
    // and the system's text.
    files::fault::Scope scope;
    // The root already exists from Sub("conduits") above, so only the creation of the mail folder
    // fails.
    files::fault::FailOn(files::fault::Op::Create, Path() + "/mail", files::kErrorAccessDenied);
    try {
        Sub("mail");
        ADD_FAILURE() << "a folder that cannot be made must be reported";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot create " + Path() + "/mail: Access is denied.");
    }
}

TEST(DataRoot, UnusableRootIsReported) {
    // A file at the root path makes Create throw; Sub throws too, since it creates the root first.
    testing::WriteAll(fs::path(Path()), std::string("a file, not a folder"));
    EXPECT_THROW(Create(), std::runtime_error);
    EXPECT_THROW(Sub("registry"), std::runtime_error);
    EnvGuard env;
    env.Set("ORVO_ROOT", std::nullopt);
    env.Set("XDG_DATA_HOME", std::nullopt);
    // An empty HOME counts as unset, so HomeFolder asks the password database, which needs an
    // entry for the test's user.
    env.Set("HOME", "");
    // With no HOME the password database names the home folder.
    EXPECT_FALSE(Path().empty());
}

class PrivateTempTest : public ::testing::Test {
protected:
    // Builds the path from TMPDIR directly, so these tests need TMPDIR set and without a trailing
    // slash.
    std::string Expected() const { return std::string(std::getenv("TMPDIR")) + "/orvo-" + std::to_string(geteuid()); }
};

TEST_F(PrivateTempTest, IsCreatedPrivateAndNarrowedWhenWide) {
    std::string p = PrivateTemp();
    EXPECT_EQ(p, Expected());
    EXPECT_EQ(ModeOf(p), 0700u);
    // A wider mode on our own folder is narrowed again by the next call.
    ASSERT_EQ(::chmod(p.c_str(), 0777), 0);
    EXPECT_EQ(PrivateTemp(), p);
    EXPECT_EQ(ModeOf(p), 0700u);
}

TEST_F(PrivateTempTest, RefusesALinkAFileAndAForeignFolder) {
    std::string p = Expected();
    testing::ScratchDir elsewhere("elsewhere");
    ASSERT_EQ(::symlink(elsewhere.str().c_str(), p.c_str()), 0);
    EXPECT_THROW(PrivateTemp(), std::runtime_error);
    ASSERT_EQ(::unlink(p.c_str()), 0);

    testing::WriteAll(fs::path(p), std::string("x"));
    EXPECT_THROW(PrivateTemp(), std::runtime_error);
    ASSERT_EQ(::unlink(p.c_str()), 0);

    // Handing the folder to another uid with chown needs root; 54321 is taken as a uid other than
    // the test's.
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
    ASSERT_EQ(::chown(p.c_str(), 54321, 54321), 0);
    EXPECT_THROW(PrivateTemp(), std::runtime_error);
}

// Each data root has a temporary folder of its own inside the private one,
// the same on every call for one root, so two roots used at once under one
// TMPDIR never empty each other's working files.
TEST_F(PrivateTempTest, EachDataRootHasItsOwnTemporaryFolder) {
    EnvGuard env;
    testing::ScratchDir a("root-a"), b("root-b");
    env.Set("ORVO_ROOT", a.str());
    const std::string tempA = RootTemp();
    EXPECT_EQ(RootTemp(), tempA);
    env.Set("ORVO_ROOT", b.str());
    const std::string tempB = RootTemp();
    EXPECT_NE(tempA, tempB);
    for (const std::string& t : {tempA, tempB}) {
        EXPECT_EQ(t.rfind(Expected() + "/root-", 0), 0u) << t;
        // 6 is the length of "/root-" and 16 the number of hex digits.
        EXPECT_EQ(t.size(), Expected().size() + 6 + 16) << t;
        EXPECT_EQ(ModeOf(t), 0700u) << t;
    }
    // The same root named another way ("x/../x") is the same root.
    env.Set("ORVO_ROOT", a.str() + "/../" + fs::path(a.str()).filename().string());
    EXPECT_EQ(RootTemp(), tempA);
    // A link in its place is refused, never followed.
    env.Set("ORVO_ROOT", b.str());
    testing::ScratchDir elsewhere("elsewhere");
    // The folder is removed first so the link can take its place.
    ASSERT_EQ(::rmdir(tempB.c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.str().c_str(), tempB.c_str()), 0);
    EXPECT_THROW(RootTemp(), std::runtime_error);
    ASSERT_EQ(::unlink(tempB.c_str()), 0);
}

}  // namespace
}  // namespace orvo::root
