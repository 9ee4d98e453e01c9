// The launcher run as a person runs it, from a disc make-disc writes, with
// the disc's stand-in setups started as real processes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/registry/registry.h"
#include "platform/standins/install/install.h"
#include "platform/standins/instsvc/instsvc.h"
#include "platform/standins/pictoreg/pictoreg.h"
#include "platform/standins/zlapi/zlapi.h"

namespace orvo::launcher {
namespace {

namespace fs = std::filesystem;

class InstallProgram : public ::testing::Test {
protected:
    void SetUp() override {
        install::Ensure();
        disc_ = scratch_.path() / "disc";
        std::string out;
        ASSERT_EQ(testing::RunCommand(std::string(MAKE_DISC_EXE) + " '" + disc_.string() + "'", &out), 0);
        log_ = fs::path(root::Path()) / "disc" / "setups.log";
    }
    // Runs the disc's launcher from another folder; its output and log.
    std::string Run(const std::string& actions, int expectCode = 0) {
        std::string out;
        int code = testing::RunCommand("cd / && '" + (disc_ / "install").string() + "' " + actions + " 2>&1", &out);
        EXPECT_EQ(code, expectCode) << out;
        return out;
    }
    std::string Log() const {
        if (!fs::exists(log_)) return "";
        auto b = testing::ReadAll(log_);
        return std::string(b.begin(), b.end());
    }
    void ClearLog() const { (void)files::DeleteFile(log_.string()); }

    testing::ScratchDir scratch_{"install"};
    fs::path disc_;
    fs::path log_;
};

TEST_F(InstallProgram, TheDiscHoldsTheLauncherItsTextsAndEverySetup) {
    auto autorun = testing::ReadAll(disc_ / "autorun.inf");
    EXPECT_EQ(std::string(autorun.begin(), autorun.end()), "[autorun]\r\nopen=install\r\nicon=install\r\n");
    for (const char* p :
         {"OrvoDesktop/setup.exe", "Pictorin/setup.exe", "ZavevevOR41/setup.exe", "Datalift.exe",
          "ISLite/ENG/Disk1/setup.exe", "ISLite/ITA/Disk1/setup.exe", "ISLite/Patch(EC)/ISLite_outlook2003.exe",
          "AcrobatReader/AdbeRdr60_deu.exe", "Information_SPA.doc", "LicenseGER.txt", "install.ini"})
        EXPECT_TRUE(fs::exists(disc_ / p)) << p;
    std::string gb, big5;
    ASSERT_EQ(testing::RunCommand("iconv -f GB2312 -t UTF-8 '" + (disc_ / "LicenseGB.txt").string() + "'", &gb), 0);
    ASSERT_EQ(testing::RunCommand("iconv -f BIG5 -t UTF-8 '" + (disc_ / "LicenseBIG5.txt").string() + "'", &big5), 0);
    EXPECT_EQ(gb.rfind("最终用户许可协议\r\n", 0), 0u);
    EXPECT_EQ(big5.rfind("最終用戶許可協議\r\n", 0), 0u);
}

// The album's setup runs once and is waited for, with the suite and the
// manager closed; the manager runs again afterwards.
TEST_F(InstallProgram, TheAlbumSetupRunsWithTheSuiteAndManagerClosed) {
    ASSERT_TRUE(pictoreg::SetDesktopRunning(true));
    zlapi::SetManagerRunningForTesting(true);
    std::string out = Run("--click sButton2 --dump");
    EXPECT_NE(out.find("Form TFInstall \"Install Launcher\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Button sButton1 \"Install Orvo Desktop 4.1\" cursor=HandPoint disabled\n"), std::string::npos);
    EXPECT_NE(out.find("Button sButton2 \"Install Pictorin,Conduits and other tools\" cursor=HandPoint\n"),
              std::string::npos);
    EXPECT_EQ(Log(), "Pictorin/setup.exe suite=0 manager=0\n");
    EXPECT_EQ(pictoreg::DesktopRunning(), std::optional<bool>(false));
    EXPECT_TRUE(zlapi::ManagerRunning());
    EXPECT_EQ(out.find("Open help file failed !"), std::string::npos) << out;

    // Neither document: the shell cannot open it (an error box: the run
    // ends with 1).
    ASSERT_TRUE(files::DeleteFile((disc_ / "Information_ENG.doc").string()));
    out = Run("--click sButton2", 1);
    EXPECT_NE(out.find("\"Open help file failed !\""), std::string::npos) << out;
    // No setup.
    ASSERT_TRUE(files::DeleteFile((disc_ / "Pictorin" / "setup.exe").string()));
    out = Run("--click sButton2", 1);
    EXPECT_NE(out.find("\"Album Install file not found !\""), std::string::npos) << out;
    // The second start closed the manager the first had started again.
    EXPECT_EQ(Log(), "Pictorin/setup.exe suite=0 manager=0\nPictorin/setup.exe suite=0 manager=0\n");
}

// On a machine without the suite only its setup's button works; the setup
// installs it, and the notes follow since the store has a user.
TEST_F(InstallProgram, TheSuitesSetupInstallsTheSuite) {
    instsvc::UnregisterServer();
    ASSERT_TRUE(
        registry::DeleteValue(registry::Hive::LocalMachine, pictoreg::kDesktopKey, pictoreg::kDesktopPathValue));
    std::string out = Run("--dump");
    EXPECT_NE(out.find("Button sButton2 \"Install Pictorin,Conduits and other tools\" cursor=HandPoint disabled\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Dialog TForm2"), std::string::npos);
    out = Run("--click sButton1 --dump");
    EXPECT_EQ(Log(), "OrvoDesktop/setup.exe suite=0 manager=0\n");
    EXPECT_NE(out.find("Dialog TForm2 \"Important Notice\""), std::string::npos) << out;
    EXPECT_NE(out.find("Button sButton1 \"Install Orvo Desktop 4.1\" cursor=HandPoint disabled\n"), std::string::npos);
    EXPECT_NE(out.find("Button sButton2 \"Install Pictorin,Conduits and other tools\" cursor=HandPoint\n"),
              std::string::npos);
}

// The agreement accepted, the synchronisation application's setup starts
// (not waited for) and registers its address conduit, which turns the
// button off at the next start.
TEST_F(InstallProgram, TheSupportSetupStartsAfterTheAgreement) {
    std::string out = Run("--click sButton3 --answer \"I Disagree\"");
    EXPECT_NE(out.find("Dialog TForm1 \"END-USER LICENSE AGREEMENT\""), std::string::npos) << out;
    EXPECT_EQ(Log(), "");
    Run("--click sButton3 --answer \"I Agree\" --dump");
    EXPECT_EQ(testing::WaitForLine(log_), "ISLite/ENG/Disk1/setup.exe suite=0 manager=0\n");
    // The setup registers the conduit after its log line; a start after that
    // sees it. The retries are bounded, so a launcher that never turns the
    // button off fails here with its last dump.
    const std::string disabled = "(IntelliSync)\" cursor=HandPoint disabled";
    for (int tries = 0; tries < 100 && out.find(disabled) == std::string::npos; ++tries) {
        if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        out = Run("--dump");
    }
    EXPECT_NE(out.find(disabled), std::string::npos) << out;
}

}  // namespace
}  // namespace orvo::launcher
