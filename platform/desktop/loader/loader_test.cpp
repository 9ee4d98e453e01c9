// The loader with a real shared library of the build (a deliverable and a
// stand-in the table maps to it) and with registered stand-ins.
#include "platform/desktop/loader/loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/shell/shell.h"

namespace orvo::loader {
namespace {

// Points the program folder at a scratch folder holding the probe library
// under `fileName`, for the test's life.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& fileName = "LoaderProbe.so") {
        if (!fileName.empty()) std::filesystem::copy_file(ORVO_LOADER_PROBE, dir_ / fileName);
        shell::SetProgramFolderForTesting(dir_.str());
    }
    ~ProgramFolder() { shell::SetProgramFolderForTesting(""); }
    const testing::ScratchDir& dir() const { return dir_; }

private:
    testing::ScratchDir dir_{"program"};
};

int Two() { return 2; }
int Three() { return 3; }

void Install(const std::string& name) {
    testing::WriteAll(std::filesystem::path(root::DesktopFolder()) / name, "stub");
}

TEST(Loader, DeliverablesLoadFromTheProgramFolderOnceAndAreFreedByTheLastFree) {
    ProgramFolder program;
    ClearCallLogForTesting();
    Module m = LoadLibrary("loaderprobe");  // ".dll" added, case ignored
    ASSERT_GE(m, 32u);
    auto answer = GetProc<int (*)()>(m, "ProbeAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto count = GetProc<int (*)()>(m, "ProbeCount");
    ASSERT_NE(count, nullptr);
    int before = count();
    // A second load is the same module with one more use.
    Module again = LoadLibrary("LoaderProbe.DLL");
    EXPECT_EQ(again, m);
    EXPECT_EQ(GetProc<int (*)()>(again, "ProbeCount")(), before + 1);
    EXPECT_EQ(LoadCountForTesting("LoaderProbe.dll"), 2);

    files::SetLastError(0);
    EXPECT_EQ(GetProcAddress(m, "NoSuchExport"), nullptr);
    EXPECT_EQ(files::GetLastError(), 127u);
    EXPECT_EQ(GetProcOrdinal(m, 1), nullptr);  // shared libraries have no ordinals
    EXPECT_EQ(files::GetLastError(), 127u);

    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_NE(GetProcAddress(m, "ProbeAnswer"), nullptr);  // still loaded once
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(LoadCountForTesting("LoaderProbe.dll"), 0);
    EXPECT_FALSE(FreeLibrary(m));
    EXPECT_EQ(files::GetLastError(), 6u);
    EXPECT_EQ(GetProcAddress(m, "ProbeAnswer"), nullptr);
    EXPECT_EQ(files::GetLastError(), 6u);
    const std::vector<std::string> want = {
        "LoadLibrary loaderprobe.dll = 1",
        "GetProcAddress loaderprobe.dll ProbeAnswer",
        "GetProcAddress loaderprobe.dll ProbeCount",
        "LoadLibrary LoaderProbe.DLL = 2",
        "GetProcAddress loaderprobe.dll ProbeCount",
        "GetProcAddress loaderprobe.dll NoSuchExport failed 127",
        "GetProcAddress loaderprobe.dll #1 failed 127",
        "FreeLibrary loaderprobe.dll",
        "GetProcAddress loaderprobe.dll ProbeAnswer",
        "FreeLibrary loaderprobe.dll",
        "FreeLibrary failed 6",
        "GetProcAddress ProbeAnswer failed 6",
    };
    EXPECT_EQ(CallLogForTesting(), want);
}

TEST(Loader, MissingLibrariesFailWith126AndTheSuiteFolderIsSearchedSecond) {
    {
        ProgramFolder empty("");
        files::SetLastError(0);
        EXPECT_EQ(LoadLibrary("LoaderProbe.dll"), kNoModule);
        EXPECT_EQ(files::GetLastError(), 126u);
        // Installed in the suite's folder instead.
        std::filesystem::copy_file(ORVO_LOADER_PROBE, std::filesystem::path(root::DesktopFolder()) / "LoaderProbe.so");
        Module m = LoadLibrary("LoaderProbe.dll");
        EXPECT_GE(m, 32u);
        EXPECT_TRUE(FreeLibrary(m));
        // A folder the caller names is the only place looked at.
        EXPECT_EQ(LoadLibrary(text::Utf8ToAnsi(empty.dir().str()) + "\\LoaderProbe.dll"), kNoModule);
    }
    ProgramFolder program;
    SetMissingForTesting("LoaderProbe");
    EXPECT_EQ(LoadLibrary("LoaderProbe.dll"), kNoModule);
    EXPECT_EQ(files::GetLastError(), 126u);
    ClearMissingForTesting();
    Module m = LoadLibrary(text::Utf8ToAnsi(program.dir().str()) + "\\LoaderProbe.dll");
    EXPECT_GE(m, 32u);
    SetMissingForTesting("LoaderProbe.dll", "ProbeAnswer");
    EXPECT_EQ(GetProcAddress(m, "ProbeAnswer"), nullptr);
    EXPECT_EQ(files::GetLastError(), 127u);
    EXPECT_NE(GetProcAddress(m, "ProbeCount"), nullptr);
    ClearMissingForTesting();
    EXPECT_TRUE(FreeLibrary(m));
}

TEST(Loader, RegisteredStandInsCountOnlyWhileTheirFileIsInstalled) {
    AddStandInForTesting("Fake.dll");
    ASSERT_TRUE(RegisterStandIn(
        "Fake.dll", {{"Two", 2, reinterpret_cast<Proc>(&Two)}, {"Three", 0, reinterpret_cast<Proc>(&Three)}}));
    EXPECT_FALSE(RegisterStandIn("FAKE.dll", {}));      // once
    EXPECT_FALSE(RegisterStandIn("Unlisted.dll", {}));  // not in the table

    EXPECT_EQ(LoadLibrary("Fake.dll"), kNoModule);  // not installed
    EXPECT_EQ(files::GetLastError(), 126u);
    Install("fake.DLL");
    Module m = LoadLibrary("Fake");
    ASSERT_GE(m, 32u);
    EXPECT_EQ(GetProc<int (*)()>(m, std::uint16_t{2})(), 2);
    EXPECT_EQ(GetProc<int (*)()>(m, "Three")(), 3);
    EXPECT_EQ(GetProcOrdinal(m, 3), nullptr);
    EXPECT_EQ(GetProcOrdinal(m, 0), nullptr);
    SetMissingForTesting("Fake.dll", "#2");
    EXPECT_EQ(GetProcOrdinal(m, 2), nullptr);
    EXPECT_EQ(files::GetLastError(), 127u);
    ClearMissingForTesting();
    EXPECT_TRUE(FreeLibrary(m));

    // Removing the file uninstalls it; a folder the caller names holding the
    // file counts.
    ASSERT_TRUE(files::DeleteFile(text::JoinPath(root::DesktopFolder(), "fake.DLL")));
    EXPECT_EQ(LoadLibrary("Fake.dll"), kNoModule);
    testing::ScratchDir elsewhere;
    testing::WriteAll(elsewhere / "Fake.dll", "stub");
    m = LoadLibrary(text::Utf8ToAnsi(elsewhere.str()) + "\\Fake.dll");
    EXPECT_GE(m, 32u);
    EXPECT_TRUE(FreeLibrary(m));
}

TEST(Loader, AStandInOfTheBuildIsTheSharedLibraryTheTableNames) {
    ProgramFolder program;
    AddStandInForTesting("probe32.dll", "LoaderProbe.so");
    EXPECT_EQ(LoadLibrary("PROBE32.DLL"), kNoModule);  // not installed
    Install("PROBE32.DLL");
    Module m = LoadLibrary("probe32");
    ASSERT_GE(m, 32u);
    EXPECT_EQ(GetProc<int (*)()>(m, "ProbeAnswer")(), 42);
    // The same file loaded under its own name is the same module.
    EXPECT_EQ(LoadLibrary("LoaderProbe.dll"), m);
    EXPECT_EQ(LoadCountForTesting("probe32.dll"), 2);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
}  // namespace orvo::loader
