#include "platform/shell/shell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "platform/root/root.h"
#include "platform/testing/testing.h"

namespace orvo::shell {
namespace {

TEST(Shell, SpecialFoldersLieUnderTheDataRootAndExist) {
    std::string docs, pics, none = "unchanged";
    ASSERT_TRUE(SpecialFolder(kCsidlPersonal, &docs));
    ASSERT_TRUE(SpecialFolder(kCsidlMyPictures, &pics));
    EXPECT_NE(docs, pics);
    EXPECT_EQ(0u, docs.rfind(root::Path(), 0));
    EXPECT_TRUE(files::DirectoryExists(docs));
    EXPECT_TRUE(files::DirectoryExists(pics));
    // 12345 is not one of the known folder numbers. The call must fail and leave the string
    // untouched, which is why `none` starts as "unchanged" rather than empty.
    EXPECT_FALSE(SpecialFolder(12345, &none));
    EXPECT_EQ("unchanged", none);
}

TEST(Shell, ProgramFolderIsTheRunningFilesFolderUnlessOverridden) {
    std::string folder = ProgramFolder();
    // ProgramTitle drops the extension. The test binary has none, so folder + "/" + title names
    // the running file itself.
    EXPECT_TRUE(files::FileExists(folder + "/" + ProgramTitle()));
    SetProgramFolderForTests("/somewhere/else");
    EXPECT_EQ(ProgramFolder(), "/somewhere/else");
    SetProgramFolderForTests("");
    EXPECT_EQ(ProgramFolder(), folder);
}

TEST(Shell, DropHandleListsItsFilesUntilFinished) {
    DropHandle drop{{"/a/x.jpg", "/b/y.gif"}};
    EXPECT_EQ(DragQueryFileCount(drop), 2u);
    std::string p;
    EXPECT_TRUE(DragQueryFile(drop, 1, &p));
    EXPECT_EQ(p, "/b/y.gif");
    // The list holds two files, so index 2 is one past the end.
    EXPECT_FALSE(DragQueryFile(drop, 2, &p));
    EXPECT_EQ(DroppedFiles(drop), drop.files);
    DragFinish(drop);
    // Once finished, the drop reports no files even though `files` was only flagged, not cleared.
    EXPECT_EQ(DragQueryFileCount(drop), 0u);
    EXPECT_FALSE(DragQueryFile(drop, 0, &p));
}

using testing::WaitForLine;

// Gives the body a /bin/sh first line. The permissions then decide how ShellExecute treats the
// file: owner_all makes it runnable, and read/write alone later yields access denied.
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
    ClearCallLog();
    // Win32 ShellExecute reports success as any value above 32, so this accepts any success code.
    EXPECT_GT(ShellExecute(nullptr, "open", (dir / "Recorder").string(), "", "", 1), 32);
    // "$#" is 0 and "$*" is empty for an empty parameter text. An empty working folder leaves the
    // child in the test's own current folder.
    EXPECT_EQ(WaitForLine(log), "0||" + std::filesystem::current_path().string() + "\n");
    // A working folder, a parameter text as one argument (never a shell's
    // words), and "\\" as a separator.
    std::filesystem::remove(log);
    std::string backslashed = (dir / "Recorder").string();
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    EXPECT_EQ(ShellExecute(nullptr, "Open", backslashed, "a b; touch x", dir.str(), 1), kShellOpened);
    EXPECT_EQ(WaitForLine(log), "1|a b; touch x|" + dir.str() + "\n");
    // If the parameters had gone through a shell, "; touch x" would have created this file.
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
    // The log keeps each call as given: the verb's casing, the backslashed path, and the quoted
    // arguments, working folder and show flag.
    EXPECT_EQ(CallLog(), (std::vector<std::string>{
                             "ShellExecute open \"" + (dir / "Recorder").string() + "\" \"\" \"\" 1",
                             "ShellExecute Open \"" + backslashed + "\" \"a b; touch x\" \"" + dir.str() + "\" 1"}));
}

TEST(ShellExecute, AnswersForEveryKindOfTarget) {
    testing::ScratchDir dir;
    using std::filesystem::perms;
    // Read and write without execute, so the file exists but cannot be run.
    WriteScript(dir / "Plain", "exit 0\n", perms::owner_read | perms::owner_write);
    // Executable bits on bytes that are neither a script nor a program, which must give the
    // bad-format answer rather than access denied.
    testing::WriteAll(dir / "Garbage.exe", std::string("\x01\x02not a program"));
    std::filesystem::permissions(dir / "Garbage.exe", perms::owner_all);
    testing::WriteAll(dir / "notes.doc", std::string("a document"));
    struct Case {
        const char* what;
        std::string verb, file;
        int result;
    } cases[] = {
        {"missing program", "open", (dir / "Kadrix").string(), kSeErrFileNotFound},
        {"missing folder", "open", (dir / "none" / "Kadrix").string(), kSeErrPathNotFound},
        {"not executable", "open", (dir / "Plain").string(), kSeErrAccessDenied},
        {"not a program", "open", (dir / "Garbage.exe").string(), kSeErrBadFormat},
        {"a document", "open", (dir / "notes.doc").string(), kShellOpened},
        {"a folder", "", dir.str(), kShellOpened},
        {"an address", "open", "https://example.org/x", kShellOpened},
        {"mail", "open", "MAILTO:someone@example.org", kShellOpened},
        {"another verb", "print", (dir / "notes.doc").string(), kSeErrNoAssociation},
    };
    // SCOPED_TRACE names the failing case, since all cases share one EXPECT_EQ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShellExecute(nullptr, c.verb, c.file, "", "", 1), c.result);
    }
    // The skip of 1 lets the next call through. Only the second call fails, and the failure is
    // then cleared, so the third succeeds again.
    FailNextCall(kSeErrOutOfMemory, 1);
    EXPECT_EQ(ShellExecute(nullptr, "open", dir.str(), "", "", 1), kShellOpened);
    EXPECT_EQ(ShellExecute(nullptr, "open", dir.str(), "", "", 1), kSeErrOutOfMemory);
    EXPECT_EQ(ShellExecute(nullptr, "open", dir.str(), "", "", 1), kShellOpened);
}

}  // namespace
}  // namespace orvo::shell
