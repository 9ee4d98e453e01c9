// Names and folders: moves, deletes, copies, folders, private folders,
// dates, sizes and paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::Make;
using test_support::ModeOf;
using testing::ScratchDir;

TEST(FilesNames, MoveReplaceDeleteAndFolders) {
    ScratchDir dir;
    std::string a = Make(dir, "a.txt", "A"), b = Make(dir, "b.txt", "B");
    // MoveFile never replaces, so the existing b refuses the move.
    EXPECT_FALSE(MoveFile(a, b));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    EXPECT_FALSE(MoveFile((dir / "none").string(), (dir / "x").string()));
    // A missing source is reported as file not found.
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    EXPECT_FALSE(MoveFile(a, (dir / "no/x").string()));
    // The source exists but the target's folder does not, so the error is path not found.
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    // ReplaceFile does what MoveFile refused: a's name is gone and b now holds a's content.
    ASSERT_TRUE(ReplaceFile(a, b));
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(testing::ReadAll(b), std::vector<std::uint8_t>{'A'});

    std::string one = (dir / "one").string(), two = (dir / "two").string();
    ASSERT_TRUE(CreateDirectory(one));
    // A second create of the same folder fails with kErrorAlreadyExists.
    EXPECT_FALSE(CreateDirectory(one));
    EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
    const std::string own = (dir / "own").string();
    ASSERT_TRUE(CreateDirectory(own, 0700));
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(CreateDirectories((dir / "two/deep/er").string()));
    // Creating folders that are all already there counts as success.
    EXPECT_TRUE(CreateDirectories((dir / "two/deep").string()));
    // two still holds deep, so it cannot be removed.
    EXPECT_FALSE(RemoveDirectory(two));
    EXPECT_EQ(GetLastError(), kErrorDirNotEmpty);
    std::string inOne = (dir / "one/b.txt").string();
    ASSERT_TRUE(MoveFile(b, inOne));
    fault::Scope scope;
    // From here on, moves between one and two report a cross-device error without any rename being
    // tried.
    fault::CrossDevice(one, two);
    EXPECT_FALSE(MoveFile(inOne, (dir / "two/b.txt").string()));
    EXPECT_EQ(GetLastError(), kErrorNotSameDevice);
    EXPECT_FALSE(ReplaceFile(inOne, (dir / "two/deep/b.txt").string()));
    EXPECT_EQ(GetLastError(), kErrorNotSameDevice);
    // This move goes from one to the scratch folder itself, not into two, so it goes through.
    EXPECT_TRUE(MoveFile(inOne, (dir / "b.txt").string()));
    EXPECT_TRUE(MoveFile(two, (dir / "three").string()));  // folders move too
    EXPECT_TRUE(DirectoryExists((dir / "three/deep/er").string()));
    // DeleteFile refuses a folder even when it is empty.
    EXPECT_FALSE(DeleteFile(one));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_TRUE(RemoveDirectory(one));
    // Once the folder is removed, it is reported as file not found.
    EXPECT_FALSE(DeleteFile(one));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST(FilesNames, MoveAcrossRealFileSystemsGives17) {
    // /dev/shm is a tmpfs on Linux hosts; the others are tried when the
    // scratch folder happens to live on it.
    ScratchDir dir;
    std::string src = Make(dir, "x.txt");
    for (const char* other : {"/dev/shm", "/run", "/tmp"}) {
        if (!DirectoryExists(other)) continue;
        struct stat s1, s2;
        // A candidate on the scratch folder's own device would not cross file systems, so it is
        // passed over.
        if (::stat(dir.str().c_str(), &s1) != 0 || ::stat(other, &s2) != 0 || s1.st_dev == s2.st_dev) continue;
        // The process id keeps test runs held at the same time from using the same name.
        std::string to = std::string(other) + "/orvo-files-xdev-" + std::to_string(::getpid());
        EXPECT_FALSE(MoveFile(src, to));
        EXPECT_EQ(GetLastError(), kErrorNotSameDevice);
        // A refused cross-device move leaves the source in place and makes nothing at the target.
        EXPECT_TRUE(FileExists(src));
        EXPECT_FALSE(Exists(to));
        return;
    }
    // Reached only when no candidate lies on another device.
    FAIL() << "no second file system found to move across";
}

TEST(FilesWhole, CopyFileKeepsContentAttributesAndTime) {
    ScratchDir dir;
    std::string a = Make(dir, "a", "content"), b = (dir / "b").string();
    ASSERT_TRUE(SetAttributes(a, kAttrReadOnly));
    // With failIfExists the copy is made new, and its attributes and time come from a.
    ASSERT_TRUE(CopyFile(a, b, true));
    EXPECT_EQ(testing::ReadAll(b), testing::ReadAll(a));
    // The copy gains the archive bit besides a's read-only one.
    EXPECT_EQ(GetAttributes(b), kAttrReadOnly | kAttrArchive);
    EXPECT_EQ(GetModifiedDate(a), GetModifiedDate(b));
    EXPECT_FALSE(CopyFile(a, b, true));
    EXPECT_EQ(GetLastError(), kErrorFileExists);
    EXPECT_FALSE(CopyFile(a, b, false));  // the target is read-only now
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    // Copying a onto itself is caught by SameFile.
    EXPECT_FALSE(CopyFile(a, a, false));
    EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    std::string hidden = Make(dir, "h", "old");
    ASSERT_TRUE(SetAttributes(hidden, kAttrHidden));
    EXPECT_FALSE(CopyFile(a, hidden, false));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    std::string plain = Make(dir, "p", "old");
    ASSERT_TRUE(SetAttributes(a, kAttrNormal));
    ASSERT_TRUE(CopyFile(a, plain, false));
    EXPECT_EQ(testing::ReadAll(plain), testing::ReadAll(a));
    EXPECT_EQ(GetAttributes(plain), kAttrArchive);
    // Two spellings of one path name the same file.
    EXPECT_TRUE(SameFile(a, (dir / "." / "a").string()));
    EXPECT_FALSE(SameFile(a, b));
    fault::Scope scope;
    // A write error is set, so the copy's block write fails.
    fault::FailNth(fault::Op::Write, 1, kErrorWriteFault);
    std::string c = (dir / "c").string();
    EXPECT_FALSE(CopyFile(a, c, false));
    EXPECT_EQ(GetLastError(), kErrorWriteFault);
    // The failed copy leaves no file named c.
    EXPECT_FALSE(Exists(c));
    // A failed copy over a file leaves that file as it was, and nothing beside it.
    fault::FailNth(fault::Op::Write, 1, kErrorWriteFault);
    testing::WriteAll(plain, std::string("old"));
    EXPECT_FALSE(CopyFile(a, plain, false));
    EXPECT_EQ(GetLastError(), kErrorWriteFault);
    EXPECT_EQ(test_support::Content(plain), "old");
    // Only the four names made in this test remain.
    EXPECT_EQ(test_support::Names(dir), (std::set<std::string>{"a", "b", "h", "p"}));
}

// A copy made new is as private as its source, whatever the umask gives a
// new file; a copy over a file keeps that file's own mode.
TEST(FilesWhole, ACopyMadeNewTakesItsSourcesMode) {
    ScratchDir dir;
    const std::string source = Make(dir, "Notes.dat", "private"), copy = (dir / "Notes.BAK").string();
    const std::string kept = Make(dir, "Shared.BAK", "old");
    // Each mode is tried on a new copy and on a replaced one, and kept is reset to 0664 each pass
    // so its own mode has to survive.
    for (unsigned mode : {0600u, 0640u, 0604u}) {
        ASSERT_EQ(::chmod(source.c_str(), mode), 0);
        ASSERT_EQ(::chmod(kept.c_str(), 0664), 0);
        (void)DeleteFile(copy);
        ASSERT_TRUE(CopyFile(source, copy, true));
        EXPECT_EQ(test_support::ModeOf(copy), mode);
        ASSERT_TRUE(CopyFile(source, kept, false));
        // Replacing kept leaves it at 0664 even though its content now comes from a narrower
        // source.
        EXPECT_EQ(test_support::ModeOf(kept), 0664u);
        EXPECT_EQ(test_support::Content(kept), "private");
    }
}

TEST(FilesNames, DatesPathsAndDirectories) {
    ScratchDir dir;
    std::string p = Make(dir, "d");
    // UTIME_OMIT leaves the access time alone, and the modification time gets half a second past a
    // whole second.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1054258226, 500000000}};  // 2003-05-30 01:30:26.5 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    const char* oldTz = std::getenv("TZ");
    std::string savedTz = oldTz ? oldTz : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // The date is a whole day count plus the part of the day gone by: 1:30:26.5 is 5426.5 seconds,
    // about 0.0628 of 86400.
    double expected = 37771 + (1 * 3600 + 30 * 60 + 26.5) / 86400.0;
    EXPECT_DOUBLE_EQ(GetModifiedDate(p), expected);
    // An open file gives the same date as the name does.
    EXPECT_DOUBLE_EQ(File::Open(p, kRead, kShareAll, Disposition::OpenExisting).ModifiedDate(), expected);
    ::setenv("TZ", "EST5EDT", 1);  // local time follows TZ: 2003-05-29 21:30:26.5
    ::tzset();
    // Both parts move with the zone: one day fewer, and 77426.5 seconds into that day.
    EXPECT_DOUBLE_EQ(GetModifiedDate(p), 37770 + (21 * 3600 + 30 * 60 + 26.5) / 86400.0);
    // TZ is put back as it was, or removed if it was unset, so later tests see the same zone.
    if (oldTz) {
        ::setenv("TZ", savedTz.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    // A missing file gives the date 0 and, below, the size -1.
    EXPECT_EQ(GetModifiedDate((dir / "none").string()), 0.0);
    EXPECT_EQ(GetFileSize(p), 4);
    EXPECT_EQ(GetFileSize((dir / "none").string()), -1);
    EXPECT_EQ(FullPath("/a/./b/../c//d/"), "/a/c/d");
    // A ".." at the root stays at the root.
    EXPECT_EQ(FullPath("/.."), "/");
    std::string cwd = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectory(dir.str()));
    // A relative path is joined to the current folder before ".." is applied.
    EXPECT_EQ(FullPath("x/../y"), FullPath(dir.str()) + "/y");
    EXPECT_TRUE(FileExists("d"));
    ASSERT_TRUE(SetCurrentDirectory(cwd));
    EXPECT_FALSE(SetCurrentDirectory((dir / "none").string()));
    EXPECT_TRUE(Exists(dir.str()));
    EXPECT_FALSE(FileExists(dir.str()));
    EXPECT_TRUE(DirectoryExists(dir.str()));
    EXPECT_FALSE(DirectoryExists(p));
    // RemoveDirectory on a file reports kErrorDirectory.
    EXPECT_FALSE(RemoveDirectory(p));
    EXPECT_EQ(GetLastError(), kErrorDirectory);
}

TEST(PrivateFolder, IsMadeOrNarrowedAndRefusedWhenNotOurs) {
    ScratchDir dir;
    std::string p = (dir / "private").string();
    // The folder is made new at mode 0700.
    ASSERT_TRUE(EnsurePrivateFolder(p));
    EXPECT_EQ(ModeOf(p), 0700u);
    EXPECT_TRUE(IsOwnFolder(p));
    ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    // An existing folder of ours with a wider mode is narrowed back to 0700.
    ASSERT_TRUE(EnsurePrivateFolder(p));
    EXPECT_EQ(ModeOf(p), 0700u);

    std::string link = (dir / "link").string();
    ASSERT_EQ(::symlink(p.c_str(), link.c_str()), 0);
    // IsOwnFolder uses lstat, so a link to our own folder is not counted as ours.
    EXPECT_FALSE(IsOwnFolder(link));
    // A link is refused with kErrorInvalidName even though its target is a good private folder.
    EXPECT_FALSE(EnsurePrivateFolder(link));
    EXPECT_EQ(GetLastError(), kErrorInvalidName);
    std::string file = (dir / "file").string();
    testing::WriteAll(file, std::string("x"));
    // A file in the way is reported as not a folder.
    EXPECT_FALSE(EnsurePrivateFolder(file));
    EXPECT_EQ(GetLastError(), kErrorDirectory);
    // A fault set on a path hits that path and what lies below it only.
    fault::Scope scope;
    fault::FailOn(fault::Op::Create, (dir / "new").string(), kErrorAccessDenied);
    // newer starts with the text of new, yet it is not hit, because paths are matched by whole
    // components.
    EXPECT_TRUE(EnsurePrivateFolder((dir / "newer").string()));
    EXPECT_FALSE(EnsurePrivateFolder((dir / "new").string()));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    // A file below new is hit as well.
    EXPECT_FALSE(File::Open((dir / "new" / "x").string(), kWrite, kShareNone, Disposition::CreateNew));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

}  // namespace
}  // namespace orvo::files
