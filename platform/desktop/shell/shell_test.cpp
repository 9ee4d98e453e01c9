/*
 * Tests the shell layer: special folders under the data root, the program folder and its test
 * override, drop handles, ShellExecute's results for each kind of target, help files sent to the
 * help viewer, and CreateProcessAndWait's exit codes. Tests that start programs write small sh
 * scripts into a scratch folder and read back what the scripts record. The call log is cleared
 * before the calls whose log is compared, and forced failures are armed just before the call they
 * should hit.
 */
#include "platform/desktop/shell/shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/desktop/help/help.h"

namespace orvo::shell {
namespace {

TEST(Shell, SpecialFoldersLieUnderTheDataRootAndExist) {
    std::string docs, pics, none = "unchanged";
    ASSERT_TRUE(SpecialFolder(kCsidlPersonal, &docs));
    ASSERT_TRUE(SpecialFolder(kCsidlMyPictures, &pics));
    EXPECT_NE(docs, pics);
    // rfind with a start of 0 gives 0 only when docs begins with root::Path(), so this checks that
    // the folder lies under the data root.
    EXPECT_EQ(0u, docs.rfind(root::Path(), 0));
    EXPECT_TRUE(files::DirectoryExists(docs));
    EXPECT_TRUE(files::DirectoryExists(pics));
    // An unknown folder number fails and leaves the output string as it was.
    EXPECT_FALSE(SpecialFolder(12345, &none));
    EXPECT_EQ("unchanged", none);
}

TEST(Shell, ProgramFolderIsTheRunningFilesFolderUnlessOverridden) {
    std::string folder = ProgramFolder();
    EXPECT_TRUE(files::FileExists(folder + "/" + ProgramTitle()));
    SetProgramFolderForTesting("/somewhere/else");
    EXPECT_EQ(ProgramFolder(), "/somewhere/else");
    // An empty override gives back the folder of the running file.
    SetProgramFolderForTesting("");
    EXPECT_EQ(ProgramFolder(), folder);
}

TEST(Shell, DropHandleListsItsFilesUntilFinished) {
    DropHandle drop{{"/a/x.jpg", "/b/y.gif"}};
    EXPECT_EQ(DragQueryFileCount(drop), 2u);
    std::string p;
    EXPECT_TRUE(DragQueryFile(drop, 1, &p));
    EXPECT_EQ(p, "/b/y.gif");
    // Index 2 equals the count, one past the last valid index (0 and 1), so the query fails.
    EXPECT_FALSE(DragQueryFile(drop, 2, &p));
    EXPECT_EQ(DroppedFiles(drop), drop.files);
    // After DragFinish the handle lists nothing: the count is 0 and even index 0 fails.
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileCount(drop), 0u);
    EXPECT_FALSE(DragQueryFile(drop, 0, &p));
}

using testing::WaitForLine;

// The shebang makes the kernel run the body with /bin/sh; `perms` decides whether the script may
// be executed at all, which the result-code cases rely on.
void WriteScript(const std::filesystem::path& p, const std::string& body, std::filesystem::perms perms) {
    testing::WriteAll(p, "#!/bin/sh\n" + body);
    std::filesystem::permissions(p, perms);
}

TEST(ShellExecute, StartsAProgramDirectlyWithoutWaiting) {
    testing::ScratchDir dir;
    const auto log = dir / "log";
    using std::filesystem::perms;
    // The program records its arguments and working folder.
    WriteScript(dir / "Recorder", "printf '%s|%s|%s\\n' \"$#\" \"$*\" \"$(pwd)\" >> '" + log.string() + "'\n",
                perms::owner_all);
    ClearCallLogForTesting();
    // No working folder is given, so the program runs in the test's current folder: $# is 0 and $*
    // empty, giving "0||folder". WaitForLine is needed because ShellExecute returns without
    // waiting for the program.
    EXPECT_GT(ShellExecute(nullptr, "open", (dir / "Recorder").string(), "", "", 1), 32);
    EXPECT_EQ(WaitForLine(log), "0||" + std::filesystem::current_path().string() + "\n");
    // A working folder, a parameter text as one argument (never a shell's
    // words), and "\\" as a separator.
    std::filesystem::remove(log);
    // The same path with every '/' turned into '\\' must still find the program.
    std::string backslashed = (dir / "Recorder").string();
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    // "a b; touch x" reaches the program as one argument ($# is 1), and no file "x" appears, so no
    // shell read it.
    EXPECT_EQ(ShellExecute(nullptr, "Open", backslashed, "a b; touch x", dir.str(), 1), kShellOpened);
    EXPECT_EQ(WaitForLine(log), "1|a b; touch x|" + dir.str() + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    // The log keeps the verb's case and the path exactly as passed, backslashes included, with
    // empty parameters and folder shown as "".
    EXPECT_EQ(CallLogForTesting(),
              (std::vector<std::string>{
                  "ShellExecute open \"" + (dir / "Recorder").string() + "\" \"\" \"\" 1",
                  "ShellExecute Open \"" + backslashed + "\" \"a b; touch x\" \"" + dir.str() + "\" 1"}));
}

TEST(ShellExecute, AnswersForEveryKindOfTarget) {
    testing::ScratchDir dir;
    using std::filesystem::perms;
    // Readable but without execute bits, so the result is access denied rather than not found.
    WriteScript(dir / "Plain", "exit 0\n", perms::owner_read | perms::owner_write);
    // Executable but starting with bytes no loader accepts, so the result is a bad format.
    testing::WriteAll(dir / "Garbage.exe", std::string("\x01\x02not a program"));
    std::filesystem::permissions(dir / "Garbage.exe", perms::owner_all);
    testing::WriteAll(dir / "notes.doc", std::string("a document"));
    struct Case {
        const char* what;
        std::string verb, file;
        int result;
    } cases[] = {
        {"missing program", "open", (dir / "Converter").string(), kSeErrFileNotFound},
        {"missing folder", "open", (dir / "none" / "Converter").string(), kSeErrPathNotFound},
        {"not executable", "open", (dir / "Plain").string(), kSeErrAccessDenied},
        {"not a program", "open", (dir / "Garbage.exe").string(), kSeErrBadFormat},
        {"a document", "open", (dir / "notes.doc").string(), kShellOpened},
        {"a folder", "", dir.str(), kShellOpened},
        {"an address", "open", "https://example.org/x", kShellOpened},
        {"mail", "open", "MAILTO:someone@example.org", kShellOpened},
        {"another verb", "print", (dir / "notes.doc").string(), kSeErrNoAssociation},
        {"a name in another case", "open", (dir / "NOTES.DOC").string(), kShellOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every call passes empty parameters and folder and show 1; only the verb and target
        // differ. The last case finds "notes.doc" under an upper-case name, and "print" on the
        // same document has no association.
        EXPECT_EQ(ShellExecute(nullptr, c.verb, c.file, "", "", 1), c.result);
    }
    // As the three calls below show, with 1 the forced failure lets the next call succeed, hits
    // only the one after it, and later calls succeed again.
    FailNextCallForTesting(kSeErrOutOfMemory, 1);
    EXPECT_EQ(ShellExecute(nullptr, "open", dir.str(), "", "", 1), kShellOpened);
    EXPECT_EQ(ShellExecute(nullptr, "open", dir.str(), "", "", 1), kSeErrOutOfMemory);
    EXPECT_EQ(ShellExecute(nullptr, "open", dir.str(), "", "", 1), kShellOpened);
}

TEST(ShellExecute, HelpFilesOpenInTheHelpViewer) {
    testing::ScratchDir dir;
    testing::WriteAll(dir / "Guide.hlp", std::string("help"));
    help::ClearRequestsForTesting();
    const std::string asked = (dir / "GUIDE.HLP").string();
    // The file exists as "Guide.hlp" but is asked for in upper case; the request records the name
    // as asked.
    EXPECT_EQ(ShellExecute(nullptr, "open", asked, "", "", 1), kShellOpened);
    EXPECT_EQ(ShellExecute(nullptr, "open", (dir / "none.hlp").string(), "", "", 1), kSeErrFileNotFound);
    // Only one request is expected: the missing help file gives file-not-found without reaching
    // the help viewer.
    const std::vector<help::Request> want = {{ProgramTitle(), asked, "open", 0, false}};
    EXPECT_EQ(help::RequestsForTesting(), want);
    help::ClearRequestsForTesting();
}

}  // namespace
}  // namespace orvo::shell

namespace orvo::shell {
namespace {

// A program that records its working folder and arguments and ends with
// the code it is given.
std::string WriteRecorder(const testing::ScratchDir& dir) {
    // The script writes its folder to $OUT, appends each argument in brackets, kills itself with
    // signal 9 when the first argument is "kill", and otherwise exits with the first argument as
    // its code.
    std::string p = (dir / "recorder").string();
    testing::WriteAll(p,
                      "#!/bin/sh\n"
                      "pwd > \"$OUT\"\n"
                      "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$OUT\"; done\n"
                      "case \"$1\" in kill) kill -9 $$;; esac\n"
                      "exit \"$1\"\n");
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p;
}

TEST(ShellProcess, WaitsForTheProgramAndGivesItsExitCode) {
    testing::ScratchDir dir("proc");
    std::string program = WriteRecorder(dir);
    std::string out = (dir / "out.txt").string();
    ::setenv("OUT", out.c_str(), 1);
    ClearCallLogForTesting();
    // Arguments reach the program as they are: no interpreter reads them.
    EXPECT_EQ(CreateProcessAndWait(program, {"7", "a b; rm -rf x", "$HOME"}, dir.str(), kHighPriorityClass, 1, true),
              7);
    auto bytes = testing::ReadAll(out);
    std::string recorded(bytes.begin(), bytes.end());
    // The folder the script printed is compared with the canonical form of the scratch folder, and
    // each argument arrived whole, "$HOME" unexpanded.
    EXPECT_EQ(recorded, std::filesystem::canonical(dir.path()).string() + "\n[7][a b; rm -rf x][$HOME]");
    // With the last argument true the log gains a WaitForInputIdle step; kHighPriorityClass is
    // logged as 0x80.
    EXPECT_EQ(CallLogForTesting(), (std::vector<std::string>{
                                       "CreateProcess \"" + program + "\" \"7\" \"a b; rm -rf x\" \"$HOME\" folder=\"" +
                                           dir.str() + "\" priority=0x80 show=1",
                                       "WaitForInputIdle \"" + program + "\"",
                                       "ExitCode \"" + program + "\" 7",
                                   }));

    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        int code;
    };
    testing::WriteAll(dir / "plain.txt", "not a program");
    // A program that cannot start and one killed by a signal both give -1, while a normal exit
    // with 0 gives 0.
    const Case cases[] = {
        {"zero", program, {"0"}, 0},
        {"missing program", (dir / "none.exe").string(), {}, -1},
        {"not executable", (dir / "plain.txt").string(), {}, -1},
        {"killed by a signal", program, {"kill"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateProcessAndWait(c.program, c.args, "", kNormalPriorityClass, 1, false), c.code);
    }
    // Armed with only a code, the very next call fails with -1 although the program would have
    // exited with 5.
    FailNextCallForTesting(-1);
    EXPECT_EQ(CreateProcessAndWait(program, {"5"}, "", kNormalPriorityClass, 1, false), -1);
    ::unsetenv("OUT");
}

}  // namespace
}  // namespace orvo::shell
