/*
 * Tests the first-run installation from outside: install::Ensure and the module route
 * first_run::Ensure are called on the data root named by root::Path(), and the results are read
 * back through the registry, the user-data store, the files and an outside cabinet tool. The tests
 * expect that root to start without the initialisation mark, so each test's first Ensure is a real
 * first run. Several remove "<root>/.initialised" to show that a later run only fills in what is
 * missing. One forks processes that race for the lock, and one makes a write fail to show that an
 * unmarked root is completed by the next call.
 */
#include "platform/standins/install/install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::install {
namespace {
namespace fs = std::filesystem;
using registry::Hive;

// lstat reads the entry's own mode, not a link target's; the mask keeps the permission, setuid,
// setgid and sticky bits and drops the file type, so a folder made with 0700 compares equal to
// 0700u.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(FirstRun, FirstUseCreatesTheDefaultInstallationAndOneUser) {
    const std::string top = root::Path();
    ASSERT_FALSE(fs::exists(top));
    EXPECT_EQ(Ensure(), top);

    EXPECT_EQ(ModeOf(top), 0700u);
    std::string desktop = top + "/suite/Orvo Desktop";
    EXPECT_TRUE(fs::is_directory(desktop));
    EXPECT_EQ(DesktopFolder(), desktop);
    // The registry holds the path converted by text::Utf8ToAnsi, so the expected text goes through
    // the same conversion.
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, "Software\\Orvo\\Desktop", "Path"), text::Utf8ToAnsi(desktop));
    EXPECT_EQ(registry::GetDword(Hive::LocalMachine, "Software\\Orvo\\Desktop", "Version"), 1u);

    std::vector<userstore::User> users;
    ASSERT_EQ(userstore::ListUsers(users), 0);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].id, 1u);
    EXPECT_EQ(users[0].name, "Orvo User");
    EXPECT_EQ(users[0].folder, "OrvoUser");
    EXPECT_EQ(userstore::RootFolder(), top + "/users");
}

TEST(FirstRun, DefaultInstallationHoldsTheFramePackAndTheConduitModule) {
    std::string desktop = DesktopFolder();
    ASSERT_TRUE(fs::is_regular_file(desktop + "/BXAlbum.dll"));
    ASSERT_TRUE(fs::is_regular_file(desktop + "/Kadrpack.cab"));
    // An outside tool reads the pack and finds one valid 24-bit 320 x 240 BMP.
    testing::ScratchDir out;
    std::string listing;
    // gcab extracts into the scratch folder and ls lists it; a listing of exactly "Frame01.bmp\n"
    // means the cabinet held that one file and nothing else.
    ASSERT_EQ(testing::RunCommand("cd '" + out.str() + "' && gcab -x '" + desktop + "/Kadrpack.cab' && ls", &listing),
              0);
    EXPECT_EQ(listing, "Frame01.bmp\n");
    auto bmp = testing::ReadAll(out / "Frame01.bmp");
    // A 54-byte header plus 320 * 240 pixels of 3 bytes: 54 + 230400 = 230454 bytes, with no row
    // padding because 960 is a multiple of 4.
    ASSERT_EQ(bmp.size(), 54u + 320 * 240 * 3);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Width and height are little-endian 32-bit fields at offsets 18 and 22; both values fit in
    // the low two bytes, so only those are combined. Offset 28 is the bit count.
    EXPECT_EQ(bmp[18] | bmp[19] << 8, 320);
    EXPECT_EQ(bmp[22] | bmp[23] << 8, 240);
    EXPECT_EQ(bmp[28], 24);
    // Rows from the bottom, blue-green-red: a coloured border around a black
    // (see-through) inside.
    auto pixel = [&](int x, int y) {
        // The file stores the bottom row first, so y counts down from 239: pixel (0, 0) starts at
        // 54 + (239 * 320 + 0) * 3 = 229494. The lambda turns blue-green-red into red-green-blue.
        std::size_t at = 54 + (static_cast<std::size_t>(239 - y) * 320 + static_cast<std::size_t>(x)) * 3;
        return std::vector<int>{bmp[at + 2], bmp[at + 1], bmp[at]};
    };
    // The border is 12 pixels wide: x = 11 is its last column and x = 12 the first inside one; y =
    // 228 is 240 - 12, the first border row at the bottom, while (307, 227) lies just inside.
    for (auto [x, y] : {std::pair{0, 0}, {319, 239}, {11, 120}, {160, 228}})
        EXPECT_EQ(pixel(x, y), (std::vector<int>{0xA0, 0x30, 0x30})) << x << "," << y;
    for (auto [x, y] : {std::pair{12, 12}, {160, 120}, {307, 227}})
        EXPECT_EQ(pixel(x, y), (std::vector<int>{0, 0, 0})) << x << "," << y;
    // Files already in the install folder are kept when the root is
    // initialised again.
    testing::WriteAll(desktop + "/Kadrpack.cab", "mine");
    // Without the mark the next Ensure runs every seed again; the pack is written only when
    // missing, so the 4-byte "mine" must survive.
    ASSERT_TRUE(fs::remove(root::Path() + "/.initialised"));
    Ensure();
    EXPECT_EQ(testing::ReadAll(desktop + "/Kadrpack.cab").size(), 4u);
}

// While the mark is there, Ensure returns early, so neither the changed version nor the deleted
// user is restored.
TEST(FirstRun, InitialisationRunsOnceAndNeverOverwritesValues) {
    Ensure();
    ASSERT_TRUE(registry::SetDword(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopVersionValue, 5));
    ASSERT_EQ(userstore::DeleteUser(1), 0);
    Ensure();
    EXPECT_EQ(registry::GetDword(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopVersionValue), 5u);
    EXPECT_EQ(userstore::UserCount(), 0);

    // A root that lost its mark is initialised again, filling in only what
    // is missing.
    ASSERT_TRUE(registry::DeleteValue(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue));
    // Removing the mark reruns the seeds: the deleted Path is written again, while the existing
    // Version 5 and the now empty user store are kept.
    ASSERT_TRUE(fs::remove(root::Path() + "/.initialised"));
    Ensure();
    EXPECT_TRUE(fs::exists(root::Path() + "/.initialised"));
    EXPECT_EQ(registry::GetDword(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopVersionValue), 5u);
    EXPECT_TRUE(
        registry::GetString(Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue).has_value());
    EXPECT_EQ(userstore::UserCount(), 0) << "an existing store is left as it is";
}

// All children block on one pipe until the parent closes it. Each child closes its own write end
// first, because otherwise read would never see end of file. Exit code 1 means Ensure threw and 2
// means a wrong user count; _exit skips the test framework's cleanup in the child.
TEST(FirstRun, ProcessesRacingToInitialiseMakeOneInstallation) {
    constexpr int kChildren = 6;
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
    // Exactly these three names show that the desktop key was seeded once; VersionText comes from
    // the installer services seed.
    EXPECT_EQ(registry::ValueNames(Hive::LocalMachine, pictoreg::kDesktopKey),
              (std::vector<std::string>{"Path", "Version", "VersionText"}));
}

TEST(FirstRun, SeedsRunInTheirStatedOrder) {
    std::vector<std::string> names;
    for (const Seed& s : Seeds()) names.push_back(s.what);
    EXPECT_EQ(names, (std::vector<std::string>{"the desktop suite's installation", "the install aide",
                                               "the user-data store", "the conduit manager's registrations",
                                               "the installer services", "the default exchange rates",
                                               "the VIM library", "the import and export templates",
                                               "the word processor and spreadsheet", "the Send To targets"}));
}

// A first run that fails names the seed, leaves the root unmarked and is
// completed by the next call; nothing it wrote is lost or written twice.
TEST(FirstRun, AFailedSeedLeavesTheRootUnmarkedForTheNextTry) {
    {
        files::fault::Scope scope;
        // The first write of the first run is the frame pack's.
        files::fault::FailNth(files::fault::Op::Write, 1, files::kErrorDiskFull);
        try {
            Ensure();
            ADD_FAILURE() << "a failed write must fail the first run";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("the desktop suite's installation"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Kadrpack.cab"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("There is not enough space on the disk."), std::string::npos)
                << e.what();
        }
    }
    EXPECT_FALSE(fs::exists(root::Path() + "/.initialised"));
    // The failed write must leave no partial pack behind, or WriteIfMissing would keep it on the
    // retry.
    EXPECT_FALSE(fs::exists(root::Path() + "/suite/Orvo Desktop/Kadrpack.cab"));
    Ensure();
    EXPECT_TRUE(fs::exists(root::Path() + "/.initialised"));
    EXPECT_EQ(testing::ReadAll(root::Path() + "/suite/Orvo Desktop/Kadrpack.cab").size(), DefaultFramePack().size());
    EXPECT_EQ(userstore::UserCount(), 1);
}

// The first run without the seeds linked: a marked root is only looked at
// (the module is not loaded); an unmarked one is installed by the module,
// whose failure comes back with install::Ensure's own reason.
TEST(FirstRun, ThroughTheModuleLoadsItOnlyForAnUnmarkedRoot) {
    // Counts the loader log lines that load the installation module.
    auto moduleLoads = [] {
        int n = 0;
        for (const std::string& line : loader::CallLogForTesting())
            n += line.find("LoadLibrary libOrvoInstall.so") != std::string::npos;
        return n;
    };
    loader::ClearCallLogForTesting();
    EXPECT_EQ(first_run::Ensure(), root::Path());
    EXPECT_EQ(moduleLoads(), 1);
    EXPECT_TRUE(fs::exists(root::Path() + "/.initialised"));
    EXPECT_EQ(userstore::UserCount(), 1);
    EXPECT_EQ(first_run::DesktopFolder(), root::DesktopFolder());
    // Still one: the second call finds the root marked and does not load the module again.
    EXPECT_EQ(moduleLoads(), 1);

    // A root that cannot be made: a file lies where its folder would go.
    testing::ScopedRoot blocked;
    // A file at the root's own path makes the root impossible to create, so both routes fail
    // before any seed runs.
    testing::WriteAll(blocked.root(), "not a folder");
    std::string reasons[2];
    std::string (*const ways[2])() = {Ensure, first_run::Ensure};
    for (int i = 0; i < 2; ++i) {
        try {
            ways[i]();
            ADD_FAILURE() << "a root that cannot be made must fail the first run";
        } catch (const std::runtime_error& e) {
            reasons[i] = e.what();
        }
    }
    EXPECT_FALSE(reasons[0].empty());
    // The module route must hand back the same reason text that install::Ensure throws directly.
    EXPECT_EQ(reasons[1], reasons[0]);
}

}  // namespace
}  // namespace orvo::install
