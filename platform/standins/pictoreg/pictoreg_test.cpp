#include "platform/standins/pictoreg/pictoreg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/instance/instance.h"
#include "platform/desktop/registry/registry.h"
#include "platform/desktop/shell/shell.h"
#include "platform/standins/install/install.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace orvo::pictoreg {
namespace {

// Reads the whole file into a string so that state texts can be compared byte for byte, line ends
// included.
std::string ReadText(const std::string& path) {
    auto bytes = testing::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// What an installer records (the first run of a data root writes the same
// values, see platform/standins/install).
void RecordInstallation() {
    // The path is stored as Windows-1252 bytes, as the registry holds them. Its last byte is a
    // single character that GetOrvoInstDirectory must widen to one UTF-16 unit, which the
    // comparison below checks.
    ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, kDesktopKey, kDesktopPathValue, "/opt/Orvo Caf\xE9"));
    ASSERT_TRUE(registry::SetDword(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue, kDesktopVersion));
}

TEST(Pictoreg, AnswersWhatTheInstallerRecorded) {
    ClearCallLogForTesting();
    // A root that was never installed records nothing.
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    // A missing Version value answers 0 rather than raising.
    EXPECT_EQ(GetOrvoDesktopVersion(), 0);
    RecordInstallation();
    EXPECT_EQ(GetOrvoInstDirectory(), std::u16string(u"/opt/Orvo Caf\u00E9"));
    EXPECT_EQ(GetOrvoDesktopVersion(), 1);
    // A version written outside the installer is read back as it is, not checked against
    // kDesktopVersion.
    EXPECT_TRUE(registry::SetDword(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue, 2));
    EXPECT_EQ(GetOrvoDesktopVersion(), 2);
    // Deleting both values brings the answers back to empty and 0, the same as on a root that was
    // never installed.
    EXPECT_TRUE(registry::DeleteValue(registry::Hive::LocalMachine, kDesktopKey, kDesktopPathValue));
    EXPECT_TRUE(registry::DeleteValue(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue));
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    EXPECT_EQ(GetOrvoDesktopVersion(), 0);
    // Every call logs one line, including those that answer empty or 0. The direct registry calls
    // add nothing to the log.
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"GetOrvoInstDirectory", "GetOrvoDesktopVersion", "GetOrvoInstDirectory",
                                        "GetOrvoDesktopVersion", "GetOrvoDesktopVersion", "GetOrvoInstDirectory",
                                        "GetOrvoDesktopVersion"}));
}

TEST(Pictoreg, ADataRootThatCannotBeMadeRaises) {
    // mkdir must succeed, so the data root must not exist yet. A plain file is then planted where
    // the registry folder would go.
    ASSERT_EQ(::mkdir(root::Path().c_str(), 0700), 0);
    std::string blocker = root::Path() + "/registry";
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The registry folder is a file: the registry cannot be read, which is
    // no install folder left unrecorded.
    EXPECT_THROW(GetOrvoInstDirectory(), Error);
    EXPECT_THROW(GetOrvoDesktopVersion(), Error);
    ::setenv("ORVO_ROOT", (blocker + "/below").c_str(), 1);
    EXPECT_THROW(GetOrvoInstDirectory(), Error);
    EXPECT_THROW(GetOrvoDesktopVersion(), Error);
}

TEST(Pictoreg, InjectedFaultsHitOnlyTheNextCall) {
    RecordInstallation();
    FailNextCallForTesting(Fault::kRaise);
    EXPECT_THROW(GetOrvoInstDirectory(), Error);
    FailNextCallForTesting(Fault::kEmpty);
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    // The recorded folder comes back on the next call, so a fault is spent on the one call it
    // hits.
    EXPECT_FALSE(GetOrvoInstDirectory().empty());
    FailNextCallForTesting(Fault::kWrongVersion);
    EXPECT_EQ(GetOrvoDesktopVersion(), 0);
    // kWrongVersion changed only the previous answer; this call reads the recorded 1.
    EXPECT_EQ(GetOrvoDesktopVersion(), 1);
}

TEST(Pictoreg, SuiteStartsAndShutsDownThroughOneStateFile) {
    ClearCallLogForTesting();
    const std::string state = root::Sub("suite") + "/desktop.state";
    EXPECT_FALSE(IsOrvoDesktoprunning()) << "a new root has the suite stopped";
    // Shutting down a stopped suite is not an error; it answers kShutDownNotRunning.
    EXPECT_EQ(ShutDownOrvoDesktop(), kShutDownNotRunning);
    EXPECT_EQ(StartOrvoDesktop(), 0);
    EXPECT_TRUE(IsOrvoDesktoprunning());
    // Starting writes the whole file, with the version line first.
    EXPECT_EQ(ReadText(state), "ORVO-DESKTOP 1\nrunning 1\n");
    EXPECT_EQ(StartOrvoDesktop(), 0) << "already running";
    EXPECT_EQ(ShutDownOrvoDesktop(), kShutDownClosed);
    EXPECT_EQ(ReadText(state), "ORVO-DESKTOP 1\nrunning 0\n");
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{"IsOrvoDesktoprunning", "ShutDownOrvoDesktop", "StartOrvoDesktop",
                                        "IsOrvoDesktoprunning", "StartOrvoDesktop", "ShutDownOrvoDesktop"}));
    struct stat st;
    // The state file is created readable and writable by its owner only.
    ASSERT_EQ(::stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another process (or stand-in) sees and sets the same state.
    ASSERT_TRUE(SetDesktopRunning(true));
    EXPECT_EQ(DesktopRunning(), true);
    EXPECT_TRUE(IsOrvoDesktoprunning());
}

TEST(Pictoreg, RefusedAndFailedShutDownsLeaveTheSuiteRunning) {
    ASSERT_TRUE(SetDesktopRunning(true));
    // The canned answer replaces one shut-down. A refusal leaves the state at running.
    AnswerNextShutDownForTesting(kShutDownRefused);
    EXPECT_EQ(ShutDownOrvoDesktop(), kShutDownRefused);
    EXPECT_EQ(DesktopRunning(), true);
    EXPECT_EQ(ShutDownOrvoDesktop(), kShutDownClosed) << "only one shut-down is refused";
    ASSERT_TRUE(SetDesktopRunning(true));
    // A canned kShutDownNotRunning acts like a suite that ended by itself, so the state is cleared
    // as well.
    AnswerNextShutDownForTesting(kShutDownNotRunning);
    EXPECT_EQ(ShutDownOrvoDesktop(), kShutDownNotRunning);
    EXPECT_EQ(DesktopRunning(), false) << "it ended on its own";

    ASSERT_TRUE(SetDesktopRunning(true));
    // Under both kFail and kRaise, IsOrvoDesktoprunning answers false instead of raising, and
    // ShutDownOrvoDesktop answers -1 without touching the state.
    for (Fault f : {Fault::kFail, Fault::kRaise}) {
        FailNextCallForTesting(f);
        EXPECT_FALSE(IsOrvoDesktoprunning());
        FailNextCallForTesting(f);
        EXPECT_EQ(ShutDownOrvoDesktop(), -1);
        EXPECT_EQ(DesktopRunning(), true);
    }
    ASSERT_TRUE(SetDesktopRunning(false));
    FailNextCallForTesting(Fault::kFail);
    // A failed start leaves the suite stopped.
    EXPECT_EQ(StartOrvoDesktop(), -1);
    EXPECT_EQ(DesktopRunning(), false);

    // A damaged state file is neither trusted nor overwritten.
    const std::string state = root::Sub("suite") + "/desktop.state";
    // This text has no version line and is neither "running 0" nor "running 1". DesktopRunning
    // therefore answers nullopt, the query answers false, both changes answer -1, and the file
    // keeps its bytes.
    testing::WriteAll(state, "running yes\n");
    EXPECT_EQ(DesktopRunning(), std::nullopt);
    EXPECT_FALSE(IsOrvoDesktoprunning());
    EXPECT_EQ(ShutDownOrvoDesktop(), -1);
    EXPECT_EQ(StartOrvoDesktop(), -1);
    EXPECT_EQ(ReadText(state), "running yes\n");
}

// A state file written before the version line reads as it did; the next
// change writes the version line. Other texts stay damaged.
TEST(Pictoreg, AStateFileWithoutVersionLineReadsAsBefore) {
    const std::string state = root::Sub("suite") + "/desktop.state";
    // The old one-line form still reads correctly.
    testing::WriteAll(state, "running 1\n");
    EXPECT_EQ(DesktopRunning(), true);
    // Any change rewrites the file in the current form, version line included.
    EXPECT_EQ(ShutDownOrvoDesktop(), kShutDownClosed);
    EXPECT_EQ(ReadText(state), "ORVO-DESKTOP 1\nrunning 0\n");
    testing::WriteAll(state, "running 0\n");
    EXPECT_EQ(DesktopRunning(), false);
    EXPECT_EQ(StartOrvoDesktop(), 0);
    EXPECT_EQ(ReadText(state), "ORVO-DESKTOP 1\nrunning 1\n");
    // Each of these reads as damaged: an empty text, another version number, a version line with
    // no running line, and two running lines.
    for (const char* damaged : {"", "ORVO-DESKTOP 2\nrunning 1\n", "ORVO-DESKTOP 1\n", "running 1\nrunning 0\n"}) {
        testing::WriteAll(state, damaged);
        EXPECT_EQ(DesktopRunning(), std::nullopt) << damaged;
    }
}

// The suite's main window, as this library registers it with the window
// layer: it shows while the suite runs, and WM_CLOSE stops the suite.
TEST(Pictoreg, TheSuitesWindowShowsWhileItRunsAndClosesOnItsMessage) {
    // While the suite is stopped, no window has the suite's class or title.
    ASSERT_TRUE(SetDesktopRunning(false));
    EXPECT_TRUE(instance::FindWindow(instance::kSuiteWindowClass).empty());
    EXPECT_TRUE(instance::FindWindowByTitle(instance::kSuiteWindowTitle).empty());
    ASSERT_TRUE(SetDesktopRunning(true));
    // Once the suite runs, one window carries both the class and the title, and both lookups find
    // that same window.
    instance::Window suite = instance::FindWindow(instance::kSuiteWindowClass);
    EXPECT_EQ(suite.title, instance::kSuiteWindowTitle);
    EXPECT_EQ(instance::FindWindowByTitle(instance::kSuiteWindowTitle), suite);
    EXPECT_EQ(instance::SendMessage(suite, instance::kZumlinkManagerMessage, 1, 0), 0) << "not the suite's message";
    EXPECT_EQ(DesktopRunning(), true);
    // WM_CLOSE clears the running state, and the window goes away with it.
    EXPECT_EQ(instance::SendMessage(suite, instance::WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(DesktopRunning(), false);
    EXPECT_TRUE(instance::FindWindow(instance::kSuiteWindowClass).empty());
}

TEST(Pictoreg, ProgramFolderIsRecordedAndRemoved) {
    using registry::Hive;
    // install::Ensure records the suite's key, so the check below can show that removing the
    // program's key leaves the suite's key in place.
    install::Ensure();
    ClearCallLogForTesting();
    // The running program's own key below the suite's.
    const std::string key = ProgramKey();
    EXPECT_EQ(key, std::string(kDesktopKey) + "\\" + shell::ProgramTitle());
    // The folder is passed in UTF-8. The registry stores the two-byte sequence as its single
    // Windows-1252 byte.
    const std::string folder = "/opt/Caf\xC3\xA9 album/";
    EXPECT_EQ(RegisterToOrvoDesktop(folder, 0), 0);
    EXPECT_EQ(registry::GetString(Hive::LocalMachine, key, kProgramPathValue),
              std::optional<std::string>("/opt/Caf\xE9 album/"));
    // Mode 1 removes the program's whole key, not only its Path value.
    EXPECT_EQ(RegisterToOrvoDesktop(folder, 1), 0);
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, key));
    EXPECT_TRUE(registry::KeyExists(Hive::LocalMachine, kDesktopKey)) << "the suite's own key stays";
    EXPECT_EQ(RegisterToOrvoDesktop(folder, 1), 0) << "nothing to remove";
    // An unknown mode and an empty folder are both refused with -1.
    EXPECT_EQ(RegisterToOrvoDesktop(folder, 2), -1);
    EXPECT_EQ(RegisterToOrvoDesktop("", 0), -1);
    // An injected failure writes nothing, so the key stays absent.
    FailNextCallForTesting(Fault::kFail);
    EXPECT_EQ(RegisterToOrvoDesktop(folder, 0), -1);
    EXPECT_FALSE(registry::KeyExists(Hive::LocalMachine, key));
    // Six calls are logged, failed ones included, with the folder as given in UTF-8. ProgramKey
    // adds no line.
    EXPECT_EQ(CallLogForTesting()[0], "RegisterToOrvoDesktop " + folder + " 0");
    EXPECT_EQ(CallLogForTesting().size(), 6u);
}

TEST(Pictoreg, WideTextsRoundTripThroughUtf8) {
    // Round trips keep an empty text, ASCII with a backslash, a two-byte sequence and a four-byte
    // sequence.
    for (std::string s : {"", "C:\\Orvo Desktop", "Caf\xC3\xA9", "\xF0\x9F\x98\x80 x"})
        EXPECT_EQ(WideToUtf8(Utf8ToWide(s)), s);
    // A character beyond 16 bits becomes a surrogate pair, which is two units.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80").size(), 2u);
    // A lone high surrogate becomes U+FFFD, which is three bytes in UTF-8.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    // A truncated UTF-8 sequence at the end also becomes U+FFFD, and the bytes before it are kept.
    EXPECT_EQ(Utf8ToWide("a\xC3"), std::u16string(u"a\uFFFD"));
}

}  // namespace
}  // namespace orvo::pictoreg
