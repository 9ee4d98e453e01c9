// Spendix's view settings in the suite's profile (OrvoDesktop.ini) as a
// person meets them through orvo-desktop: a setting that cannot be saved is
// said, with the file and the system's reason, and the run does not end as
// done; a run writes only the files whose bytes it changes, and what a run
// costs in replacements and flushes is held here. Each case runs the real
// programs, with the step library preloaded where a run is counted.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/cmdline/exit_codes.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::expense {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;

class SpendixSettings : public ::testing::Test {
protected:
    // orvo-desktop on the data root `root` with Spendix's control, the
    // user's expense file opened, `steps`, the file closed (the view's
    // settings are written as it closes). Output and errors go to files of
    // the scratch folder; `exec` so a counted run counts the program.
    std::string Host(const fs::path& root, const std::string& steps, bool install = false) const {
        return "ORVO_ROOT='" + root.string() + "' exec " + ORVO_DESKTOP_PROGRAM +
               (install ? std::string(" --install ") + SPENDIX_MODULE : std::string()) +
               " --module SPENDIX.SpendixCtrl.1 --user 'Orvo User' --data '" + Trip() + "' " + steps +
               " --event CloseUserFile >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    }
    // A data root where Spendix was installed and its view closed once, so
    // the profile holds every setting the view writes.
    fs::path InstalledRoot(const std::string& name) const {
        fs::path root = dir_ / name;
        EXPECT_EQ(RunCommand(Host(root, "", true)), 0) << Said();
        EXPECT_TRUE(fs::is_regular_file(Profile(root)));
        return root;
    }
    static fs::path Profile(const fs::path& root) { return root / "suite" / "Orvo Desktop" / "OrvoDesktop.ini"; }
    std::string Trip() const { return (dir_ / "trip.dat").string(); }
    std::string Said() const {
        auto bytes = testing::ReadAll(dir_ / "err");
        return std::string(bytes.begin(), bytes.end());
    }
    void SetUp() override {
        std::string out;
        ASSERT_EQ(RunCommand(std::string(RECTABLE_PROGRAM) + " --add '" + Trip() +
                                 "' date=2024-03-04 type=23 amount=32 vendor=Cab category=Paris 2>&1",
                             &out),
                  0)
            << out;
    }

    testing::ScratchDir dir_{"spendix-settings"};
};

std::string Text(const fs::path& p) {
    auto bytes = testing::ReadAll(p);
    return std::string(bytes.begin(), bytes.end());
}

// The card pane hidden (Show Details) is the one setting the run changes:
// where the profile cannot take it, the run names the setting, the file
// and the system's reason on standard error, exits 1 and leaves the file
// (and the link to it) as it was. Writable, the same run saves it and says
// nothing; a read-only profile that already holds every value is no loss.
TEST_F(SpendixSettings, ASettingThatCannotBeSavedIsSaidAndTheRunFails) {
    const std::string hide = "--click 1095";
    struct Case {
        const char* name;
        // Makes the case of the profile; gives the file whose bytes must stay.
        std::function<fs::path(const fs::path& profile)> make;
        std::uint32_t code;  // the reason said (0: what reading the profile gives)
        bool unwritableFolder = false;
    };
    const Case cases[] = {
        {"a profile of mode 0444",
         [](const fs::path& p) {
             fs::permissions(p, static_cast<fs::perms>(0444));
             return p;
         },
         files::kErrorAccessDenied},
        {"a link to a profile of mode 0444",
         [](const fs::path& p) {
             fs::path end = p.parent_path().parent_path() / "kept.ini";
             fs::rename(p, end);
             fs::create_symlink("../kept.ini", p);
             fs::permissions(end, static_cast<fs::perms>(0444));
             return end;
         },
         files::kErrorAccessDenied},
        {"a profile that is a loop of links",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_symlink("Loop.ini", p);
             fs::create_symlink("OrvoDesktop.ini", p.parent_path() / "Loop.ini");
             return p;
         },
         0},
        {"a profile in a folder that cannot be written", [](const fs::path& p) { return p; }, files::kErrorAccessDenied,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = InstalledRoot(std::string("root-") + std::to_string(&c - cases));
        const fs::path profile = Profile(root);
        const fs::path kept = c.make(profile);
        const bool isLink = fs::is_symlink(profile);
        std::error_code loop;
        const std::string before = fs::exists(kept, loop) ? Text(kept) : std::string();
        std::uint32_t code = c.code;
        if (code == 0) {
            std::string data;
            ASSERT_FALSE(files::ReadWholeFile(profile.string(), &data));
            code = files::GetLastError();
        }
        int rc = -1;
        if (c.unwritableFolder) {
            std::string reason;
            ASSERT_TRUE(
                testing::RunWithFolderUnwritable(profile.parent_path().string(), Host(root, hide), &rc, &reason))
                << "no way to make a folder unwritable here";
        } else {
            rc = RunCommand(Host(root, hide));
        }
        EXPECT_EQ(rc, cmdline::kExitRefused) << Said();
        const std::string line = "OrvoUI: cannot save [Expense] ShowCardPane=0 in " + profile.string() + ": " +
                                 files::ErrorText(code) + "\n";
        EXPECT_NE(Said().find(line), std::string::npos) << line << Said();
        EXPECT_EQ(fs::is_symlink(profile), isLink);
        if (!before.empty()) {
            EXPECT_EQ(Text(kept), before);
        }
    }

    // The same run on a profile it may write: saved, nothing said.
    const fs::path root = InstalledRoot("writable");
    ASSERT_EQ(RunCommand(Host(root, hide)), 0) << Said();
    EXPECT_EQ(Said().find("cannot save"), std::string::npos) << Said();
    EXPECT_NE(Text(Profile(root)).find("ShowCardPane=0\r\n"), std::string::npos) << Text(Profile(root));
    // Read-only, and the run changes nothing: every setting is where it was.
    fs::permissions(Profile(root), static_cast<fs::perms>(0444));
    const std::string before = Text(Profile(root));
    ASSERT_EQ(RunCommand(Host(root, "")), 0) << Said();
    EXPECT_EQ(Said().find("cannot save"), std::string::npos) << Said();
    EXPECT_EQ(Text(Profile(root)), before);
}

// A file replaced is a new file: the inode tells whether a run replaced it.
ino_t Inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What a run of orvo-desktop with Spendix may cost on a data root that has
// it installed: the renames (each file replaced is one) and flushes (two a
// replacement: the file, then its folder). The expense file is saved as it
// closes; the profile only when a setting changed, the registry's hives and
// the module's language library only when their bytes would change. Before
// they were compared with what they held, a run with --install made 34
// flushes in 17 renames: OrvoDesktop.ini 7 times (a setting at a time), the
// machine's hive 6 (the host's type libraries and the module registered
// again), the user's hive 2 (the current user set again), the language
// library and the expense file once each; without --install, 24 in 12.
struct RunBudget {
    const char* name;
    const char* steps;
    bool install;
    long renames, flushes;
    bool profileReplaced, expenseChanged;
};

TEST_F(SpendixSettings, ARunReplacesOnlyTheFilesWhoseBytesItChanges) {
    const fs::path root = InstalledRoot("root");
    const fs::path registry = root / "registry";
    const RunBudget runs[] = {
        {"installed again, the view closed", "", true, 1, 2, false, false},
        {"the card pane hidden (one setting)", "--click 1095", true, 2, 4, true, false},
        {"an expense deleted and saved", "--select 18300=#0 --command 32904 --answer OK", false, 1, 2, false, true},
    };
    for (const RunBudget& r : runs) {
        SCOPED_TRACE(r.name);
        const ino_t profile = Inode(Profile(root)), machine = Inode(registry / "machine.reg"),
                    user = Inode(registry / "user.reg");
        const std::string expense = Text(Trip());
        int rc = -1;
        const testing::RunSteps made = testing::CountRunSteps(Host(root, r.steps, r.install), &rc);
        ASSERT_EQ(rc, 0) << Said();
        std::printf("%s: %ld renames, %ld flushes, %ld steps\n", r.name, made.renames, made.flushes, made.steps);
        EXPECT_LE(made.renames, r.renames);
        EXPECT_LE(made.flushes, r.flushes);
        EXPECT_GT(made.flushes, 0) << "the flushes were not counted";
        EXPECT_EQ(Inode(Profile(root)) != profile, r.profileReplaced);
        EXPECT_EQ(Inode(registry / "machine.reg"), machine);
        EXPECT_EQ(Inode(registry / "user.reg"), user);
        if (r.expenseChanged) {
            EXPECT_NE(Text(Trip()), expense) << "the expense was not saved";
        }
    }
}

}  // namespace
}  // namespace orvo::expense
