// The install aide as its callers reach it: through the loader by name and
// ordinal, with the buffer rules of each entry point, and the queue checked
// with cmp.
#include "platform/standins/placer/placer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::placer {
namespace {

// Each test starts on an installed root: the placeholder and one user.
class Placer : public ::testing::Test {
protected:
    // Each test starts from install::Ensure, which provides the placeholder and the single user
    // "Orvo User" at index 0.
    void SetUp() override { install::Ensure(); }
};

// Any failed lookup marks the test failed but still returns whatever folder it holds.
std::string UserFolderOf(const char* name) {
    userstore::User u;
    EXPECT_EQ(userstore::FindUserByName(name, u), userstore::kOk);
    std::string folder;
    EXPECT_EQ(userstore::UserFolder(u.id, folder), userstore::kOk);
    return folder;
}

TEST_F(Placer, AFreshRootInstallsTheLibraryWithEveryEntryByNameAndOrdinal) {
    // The placeholder file sits in the suite's install folder of the current root.
    std::string placeholder = text::JoinPath(root::DesktopFolder(), "Placer.dll");
    EXPECT_TRUE(files::FileExists(placeholder));
    loader::Module m = loader::LoadLibrary("Placer.dll");
    // The test treats module handles below 32 as failure.
    ASSERT_GE(m, 32u);
    EXPECT_EQ(loader::GetProc<MrvGetUserCountFn>(m, "MrvGetUserCount"), &MrvGetUserCount);
    EXPECT_EQ(loader::GetProc<MrvGetPathFn>(m, "MrvGetPath"), &MrvGetPath);
    EXPECT_EQ(loader::GetProc<MrvGetUserFn>(m, "MrvGetUser"), &MrvGetUser);
    EXPECT_EQ(loader::GetProc<MrvGetUserDirectoryFn>(m, "MrvGetUserDirectory"), &MrvGetUserDirectory);
    EXPECT_EQ(loader::GetProc<MrvInstallFileFn>(m, "MrvInstallFile"), &MrvInstallFile);
    // Ordinals 101, 102, 103 and 300 resolve to the same functions as the names do.
    EXPECT_EQ(loader::GetProc<MrvGetUserCountFn>(m, std::uint16_t{101}), &MrvGetUserCount);
    EXPECT_EQ(loader::GetProc<MrvGetUserFn>(m, std::uint16_t{102}), &MrvGetUser);
    EXPECT_EQ(loader::GetProc<MrvInstallFileFn>(m, std::uint16_t{103}), &MrvInstallFile);
    EXPECT_EQ(loader::GetProc<MrvGetUserDirectoryFn>(m, std::uint16_t{300}), &MrvGetUserDirectory);
    EXPECT_TRUE(loader::FreeLibrary(m));
    // Seeding again keeps what is there; without the file the aide is gone.
    testing::WriteAll(placeholder, "mine");
    // Seeding again leaves an existing file untouched, even when it holds other bytes.
    SeedDefaults(root::Path());
    EXPECT_EQ(testing::ReadAll(placeholder), std::vector<std::uint8_t>({'m', 'i', 'n', 'e'}));
    ASSERT_TRUE(files::DeleteFile(placeholder));
    // Once the placeholder is gone, the library no longer loads.
    EXPECT_EQ(loader::LoadLibrary("Placer.dll"), loader::kNoModule);
}

TEST_F(Placer, UserNamesCopyAtMostLengthLessOneBytesAndReportTheirLength) {
    // Adding Bob makes two users, with Bob at index 1.
    ASSERT_EQ(userstore::AddUser("Bob"), userstore::kOk);
    EXPECT_EQ(MrvGetUserCount(), 2);
    struct Case {
        int index;
        unsigned short length;
        int result;
        const char* text;      // buffer afterwards
        unsigned short after;  // length afterwards
    };
    // The buffer always starts as "#####" followed by a zero. Length 4 copies "Orv" and reports 9,
    // length 0 copies nothing but still reports 9, and a bad index leaves both buffer and length
    // untouched.
    const Case cases[] = {
        {0, 260, 0, "Orvo User", 9}, {1, 260, 0, "Bob", 3},      {0, 4, 0, "Orv", 9},
        {0, 10, 0, "Orvo User", 9},  {0, 9, 0, "Orvo Use", 9},   {0, 1, 0, "", 9},
        {0, 0, 0, "#####", 9},       {2, 260, -1, "#####", 260}, {-1, 260, -1, "#####", 260},
    };
    for (const Case& c : cases) {
        char buf[300];
        std::memset(buf, '#', sizeof buf);
        // The zero at position 5 lets EXPECT_STREQ see "#####" when the call writes nothing.
        buf[5] = '\0';
        unsigned short len = c.length;
        EXPECT_EQ(MrvGetUser(c.index, buf, &len), c.result) << c.index << " " << c.length;
        EXPECT_STREQ(buf, c.text) << c.index << " " << c.length;
        EXPECT_EQ(len, c.after) << c.index << " " << c.length;
    }
}

TEST_F(Placer, NameReportsInTwoStepsOrNeverAgreeingForTheCallersLoop) {
    char buf[260];
    unsigned short len = 260;
    SetNameReportForTesting(NameReport::kTwoSteps);
    // The first two-step call gives half the name together with the whole length of 9.
    EXPECT_EQ(MrvGetUser(0, buf, &len), 0);
    EXPECT_STREQ(buf, "Orvo");
    EXPECT_EQ(len, 9);
    len = 260;
    // The second call for the same index gives the whole name.
    EXPECT_EQ(MrvGetUser(0, buf, &len), 0);
    EXPECT_STREQ(buf, "Orvo User");
    SetNameReportForTesting(NameReport::kNeverAgrees);
    len = 260;
    EXPECT_EQ(MrvGetUser(0, buf, &len), 0);
    EXPECT_STREQ(buf, "Orvo User");
    // Never-agree mode keeps the full name but reports 10 for its 9 bytes, so a caller that loops
    // until the lengths match never stops on length alone.
    EXPECT_EQ(len, 10);
    // Resetting to normal mode keeps the hook from affecting later tests.
    SetNameReportForTesting(NameReport::kNormal);
}

TEST_F(Placer, FoldersComeWithTheirLengthOrTheBytesTheyNeed) {
    const std::string userFolder = text::Utf8ToAnsi(UserFolderOf("Orvo User"));
    const std::string suite = text::Utf8ToAnsi(root::DesktopFolder());
    for (const auto& [what, folder] : {std::pair{"user", userFolder}, std::pair{"suite", suite}}) {
        // The lowercase name still finds "Orvo User", which shows the lookup ignores case.
        auto call = [&, what = std::string(what)](char* b, int* l) {
            return what == "user" ? MrvGetUserDirectory("orvo user", b, l) : MrvGetPath(b, l);
        };
        char buf[600];
        int len = 600;
        EXPECT_EQ(call(buf, &len), 1) << what;
        EXPECT_EQ(std::string(buf), folder) << what;
        EXPECT_EQ(len, static_cast<int>(folder.size())) << what;
        // Neither folder ends with a separator.
        EXPECT_NE(folder.back(), '/');
        // A length equal to the folder's size leaves no room for the zero. The call then answers
        // 0, asks for one byte more and leaves the buffer untouched.
        len = static_cast<int>(folder.size());  // no room for the zero
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(call(buf, &len), 0) << what;
        EXPECT_EQ(len, static_cast<int>(folder.size()) + 1) << what;
        EXPECT_EQ(buf[0], '#') << what;
    }
    char buf[260];
    int len = 260;
    EXPECT_EQ(MrvGetUserDirectory("Nobody", buf, &len), -1);
    EXPECT_EQ(MrvGetUserDirectory(nullptr, buf, &len), -1);
}

TEST_F(Placer, InstallingQueuesAByteIdenticalCopyAndReplacesAnOlderOne) {
    testing::ScratchDir dir;
    const auto source = dir / "song.pdb";
    // 70000 patterned bytes are enough to need more than one small buffer.
    testing::WriteAll(source, testing::PatternBytes(70000, 7));
    const std::string sourceAnsi = text::Utf8ToAnsi(source.string());
    const std::string queued = text::JoinPath(UserFolderOf("Orvo User"), "Install", "song.pdb");

    EXPECT_EQ(MrvInstallFile("Orvo User", sourceAnsi.c_str()), 0);
    // cmp exits 0 only when the queued copy matches the source byte for byte.
    EXPECT_EQ(testing::RunCommand("cmp '" + source.string() + "' '" + queued + "'"), 0);
    EXPECT_EQ(testing::ReadAll(source), testing::PatternBytes(70000, 7));  // the caller's file is untouched
    // A shorter, newer file replaces the queued one whole, which the 5-byte size in the listing
    // confirms.
    testing::WriteAll(source, std::string("newer"));
    EXPECT_EQ(MrvInstallFile("Orvo User", sourceAnsi.c_str()), 0);
    EXPECT_EQ(testing::RunCommand("cmp '" + source.string() + "' '" + queued + "'"), 0);

    userstore::User user;
    ASSERT_EQ(userstore::FindUserByName("Orvo User", user), userstore::kOk);
    std::vector<QueuedFile> queue;
    ASSERT_EQ(ListQueue(user.id, queue), userstore::kOk);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].name, "song.pdb");
    EXPECT_EQ(queue[0].size, 5);

    // Failures: nothing queued for them.
    const std::string missing = sourceAnsi + ".gone";
    EXPECT_EQ(MrvInstallFile("Nobody", sourceAnsi.c_str()), -1);
    EXPECT_EQ(MrvInstallFile("Orvo User", missing.c_str()), -2);
    // A folder given as the source cannot be read as a file, so the call answers -2.
    EXPECT_EQ(MrvInstallFile("Orvo User", text::Utf8ToAnsi(dir.str()).c_str()), -2);  // a folder
    {
        files::fault::Scope faults;
        files::fault::FailNth(files::fault::Op::Write, 1, files::kErrorDiskFull);
        testing::WriteAll(dir / "other.pdb", std::string("x"));
        // With a write failure armed in the file layer, the install answers -3.
        EXPECT_EQ(MrvInstallFile("Orvo User", text::Utf8ToAnsi((dir / "other.pdb").string()).c_str()), -3);
    }
    ASSERT_EQ(ListQueue(user.id, queue), userstore::kOk);
    // The queue still holds only song.pdb after all three failures.
    EXPECT_EQ(queue.size(), 1u);
}

TEST_F(Placer, CallsAreLoggedAndTheNextOneCanBeMadeToFail) {
    ClearCallLogForTesting();
    char buf[260];
    unsigned short len = 260;
    // With skip 1, MrvGetUserCount runs normally and the MrvGetUser after it gets -7.
    FailNextCallForTesting(-7, 1);
    EXPECT_EQ(MrvGetUserCount(), 1);
    EXPECT_EQ(MrvGetUser(0, buf, &len), -7);
    EXPECT_EQ(len, 260);  // the failed call did nothing
    int ilen = 260;
    EXPECT_EQ(MrvGetUserDirectory("Orvo User", buf, &ilen), 1);
    // A missing source gives -2, and its log line shows only the name part "x.pdb".
    EXPECT_EQ(MrvInstallFile("Orvo User", "/nowhere/x.pdb"), -2);
    const std::vector<std::string> want = {"MrvGetUserCount", "MrvGetUser 0 260", "MrvGetUserDirectory Orvo User",
                                           "MrvInstallFile Orvo User x.pdb"};
    // Calls that failed, by injection or by their own checks, are logged like the others.
    EXPECT_EQ(CallLogForTesting(), want);
}

}  // namespace
}  // namespace orvo::placer
