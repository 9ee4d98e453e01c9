// The converters' side of the install aide: binding by name and ordinal,
// the user box, the "Install" folder and queueing, against the aide's
// stand-in reached through the loader.
#include "converters/common/install_aide.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/ui/application.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::converters {
namespace {

const mfc::DialogTemplate kUserBox = {
    102,
    "Users",
    100,
    100,
    "",
    0,
    {{1009, mfc::ControlKind::ComboBox, "", 0, 0, 80, 139, mfc::CBS_DROPDOWNLIST | mfc::CBS_SORT}}};

struct BoxDialog : mfc::CDialog {
    BoxDialog() : mfc::CDialog("BoxDialog", kUserBox) {}
    mfc::CComboBox& box = Item<mfc::CComboBox>(1009);
};

std::string UserFolder(const char* name) {
    userstore::User u;
    EXPECT_EQ(userstore::FindUserByName(name, u), userstore::kOk);
    std::string folder;
    EXPECT_EQ(userstore::UserFolder(u.id, folder), userstore::kOk);
    return folder;
}

int Count(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

TEST(InstallAide, BindingNeedsTheInstalledLibraryAndEveryEntryPoint) {
    install::Ensure();  // the placeholder and the default user
    {
        InstallAide aide;
        EXPECT_EQ(aide.BindPlacer(), 0);
        EXPECT_GE(aide.handle(), 32u);
        EXPECT_NE(aide.MrvGetPath, nullptr);
        InstallAide byOrdinal;
        ASSERT_TRUE(byOrdinal.BindPlacerByOrdinal());
        EXPECT_EQ(byOrdinal.MrvGetUserCount, aide.MrvGetUserCount);
        EXPECT_EQ(byOrdinal.MrvGetUser, aide.MrvGetUser);
        EXPECT_EQ(byOrdinal.MrvInstallFile, aide.MrvInstallFile);
        EXPECT_EQ(byOrdinal.MrvGetUserDirectory, aide.MrvGetUserDirectory);
        EXPECT_EQ(loader::LoadCountForTesting("Placer.dll"), 2);
    }
    EXPECT_EQ(loader::LoadCountForTesting("Placer.dll"), 0);

    // One missing entry point: the binding fails, the library stays loaded
    // until it is released, and it is freed once.
    for (const char* missing :
         {"MrvGetPath", "MrvGetUserCount", "MrvGetUser", "MrvGetUserDirectory", "MrvInstallFile"}) {
        loader::SetMissingForTesting("Placer.dll", missing);
        loader::ClearCallLogForTesting();
        {
            InstallAide aide;
            EXPECT_EQ(aide.BindPlacer(), 1) << missing;
            EXPECT_EQ(loader::LoadCountForTesting("Placer.dll"), 1) << missing;
            aide.ReleasePlacer();
            aide.ReleasePlacer();
        }
        EXPECT_EQ(Count(loader::CallLogForTesting(), "FreeLibrary Placer.dll"), 1) << missing;
        loader::ClearMissingForTesting();
    }
    for (const char* missing : {"#101", "#102", "#103", "#300"}) {
        loader::SetMissingForTesting("Placer.dll", missing);
        InstallAide aide;
        EXPECT_FALSE(aide.BindPlacerByOrdinal()) << missing;
        EXPECT_EQ(loader::LoadCountForTesting("Placer.dll"), 0) << missing;
        loader::ClearMissingForTesting();
    }
    // Without the placeholder the aide is not installed.
    ASSERT_TRUE(files::DeleteFile(text::JoinPath(root::DesktopFolder(), "Placer.dll")));
    InstallAide aide;
    EXPECT_EQ(aide.BindPlacer(), 1);
    EXPECT_EQ(aide.handle(), loader::kNoModule);
    EXPECT_FALSE(aide.BindPlacerByOrdinal());
}

TEST(InstallAide, UsersComeSortedWithTheFirstSelected) {
    install::Ensure();  // the placeholder and the default user
    ui::Application app;
    InstallAide aide;
    ASSERT_EQ(aide.BindPlacer(), 0);
    for (const char* u : {"Zed", "ann", "Bob"}) ASSERT_EQ(userstore::AddUser(u), userstore::kOk);
    struct Case {
        placer::NameReport report;
        int callsPerUser;
    };
    for (const Case& c : {Case{placer::NameReport::kNormal, 1}, Case{placer::NameReport::kTwoSteps, 2},
                          Case{placer::NameReport::kNeverAgrees, 3}}) {
        placer::SetNameReportForTesting(c.report);
        placer::ClearCallLogForTesting();
        BoxDialog d;
        EXPECT_EQ(aide.FillUserList(d.box), "");
        EXPECT_EQ(d.box.items, (std::vector<std::string>{"ann", "Bob", "Orvo User", "Zed"}));
        EXPECT_EQ(d.box.GetCurSel(), 0);
        std::vector<std::string> log = placer::CallLogForTesting();
        EXPECT_EQ(Count(log, "MrvGetUser 3 260"), c.callsPerUser);
        EXPECT_EQ(log.size(), 1u + 4u * static_cast<unsigned>(c.callsPerUser));
    }
    placer::SetNameReportForTesting(placer::NameReport::kNormal);
    // An empty store gives an empty box with nothing selected.
    std::vector<userstore::User> users;
    ASSERT_EQ(userstore::ListUsers(users), userstore::kOk);
    for (const auto& u : users) ASSERT_EQ(userstore::DeleteUser(u.id), userstore::kOk);
    BoxDialog d;
    EXPECT_EQ(aide.FillUserList(d.box), "");
    EXPECT_EQ(d.box.GetCount(), 0);
    EXPECT_EQ(d.box.GetCurSel(), -1);
    // A store that cannot be read is no store without users: the reason.
    files::fault::Scope faults;
    files::fault::FailOn(files::fault::Op::Read, userstore::RootFolder() + "/.store", files::kErrorIoDevice);
    BoxDialog unread;
    EXPECT_EQ(aide.FillUserList(unread.box),
              "The desktop users cannot be read: " + files::ErrorText(files::kErrorIoDevice));
    EXPECT_EQ(unread.box.GetCount(), 0);
}

TEST(InstallAide, TheInstallFolderIsMadeOneLevelDeepAndOnlyWhenItFits) {
    install::Ensure();  // the placeholder and the default user
    InstallAide aide;
    ASSERT_EQ(aide.BindPlacer(), 0);
    const std::string folder = UserFolder("Orvo User");
    const std::string install = text::Utf8ToAnsi(folder) + "\\Install";
    EXPECT_EQ(aide.UserInstallFolder("Orvo User"), install);
    EXPECT_EQ(aide.GetUserInstallDir("Orvo User"), install);
    EXPECT_EQ(aide.UserInstallFolder("Nobody"), "");

    aide.PrepareInstallFolder("Orvo User");
    EXPECT_TRUE(files::DirectoryExists(folder + "/Install"));
    // An existing folder is left alone.
    testing::WriteAll(folder + "/Install/waiting.pdb", std::string("w"));
    aide.PrepareInstallFolder("Orvo User");
    EXPECT_TRUE(files::FileExists(folder + "/Install/waiting.pdb"));
    // A file of that name: the creation fails and the caller goes on.
    ASSERT_EQ(userstore::AddUser("Filed"), userstore::kOk);
    const std::string filed = UserFolder("Filed");
    testing::WriteAll(filed + "/Install", std::string("not a folder"));
    EXPECT_FALSE(InstallAide::EnsureInstallFolder(text::Utf8ToAnsi(filed) + "\\Install"));
    aide.PrepareInstallFolder("Filed");
    EXPECT_TRUE(files::FileExists(filed + "/Install"));
    // Only the last level is made.
    testing::ScratchDir dir;
    EXPECT_FALSE(InstallAide::EnsureInstallFolder(text::Utf8ToAnsi(dir.str()) + "\\a\\Install"));
    EXPECT_FALSE(files::Exists((dir / "a").string()));
    // Kadrix's "None" rule.
    EXPECT_EQ(aide.GetUserInstallDir("None"), "");
    EXPECT_EQ(aide.GetUserInstallDir("Nonesuch"), "");
}

TEST(InstallAide, AUserFolderWithoutRoomForInstallGivesNoFolder) {
    // A data root so deep that the user's folder (within 260 bytes) leaves
    // no room for "\Install".
    testing::ScratchDir dir;
    std::string deep = dir.str();
    while (deep.size() < 238)
        deep += "/" + std::string(std::min<std::size_t>(40, std::max<std::size_t>(1, 238 - deep.size() - 1)), 'd');
    std::filesystem::create_directories(deep);
    const char* old = std::getenv("ORVO_ROOT");
    std::string saved = old ? old : "";
    setenv("ORVO_ROOT", (deep + "/r").c_str(), 1);
    install::Ensure();
    {
        InstallAide aide;
        ASSERT_EQ(aide.BindPlacer(), 0) << deep;
        const std::string folder = UserFolder("Orvo User");
        ASSERT_GE(folder.size(), 252u);
        ASSERT_LE(folder.size(), 259u);
        EXPECT_EQ(aide.UserInstallFolder("Orvo User"), "");
        aide.PrepareInstallFolder("Orvo User");
        EXPECT_FALSE(files::Exists(folder + "/Install"));
    }
    setenv("ORVO_ROOT", saved.c_str(), 1);
}

TEST(InstallAide, QueueingLeavesAByteIdenticalCopyAndTheCallersFile) {
    install::Ensure();  // the placeholder and the default user
    InstallAide aide;
    ASSERT_EQ(aide.BindPlacer(), 0);
    testing::ScratchDir dir;
    const auto db = dir / "song.pdb";
    testing::WriteAll(db, testing::PatternBytes(5000, 3));
    const std::string dbAnsi = text::Utf8ToAnsi(db.string());
    EXPECT_EQ(aide.InstallFile("Orvo User", dbAnsi), 0);
    const std::string queued = UserFolder("Orvo User") + "/Install/song.pdb";
    EXPECT_EQ(testing::RunCommand("cmp '" + db.string() + "' '" + queued + "'"), 0);
    EXPECT_EQ(testing::ReadAll(db), testing::PatternBytes(5000, 3));
    // An unknown user (or none chosen) gives a negative result and no copy.
    ASSERT_TRUE(files::DeleteFile(queued));
    EXPECT_LT(aide.InstallFile("Nobody", dbAnsi), 0);
    EXPECT_LT(aide.InstallFile("", dbAnsi), 0);
    EXPECT_FALSE(files::Exists(queued));
    // The frame-picture converter queues nothing for a "None..." user.
    placer::ClearCallLogForTesting();
    EXPECT_EQ(aide.InstallFile("None", dbAnsi, true), InstallAide::kSkipped);
    EXPECT_TRUE(placer::CallLogForTesting().empty());
}

}  // namespace
}  // namespace orvo::converters
