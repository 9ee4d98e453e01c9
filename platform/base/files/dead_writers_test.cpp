// The leftovers of writers that died: removed beside a target before a
// save and by a sweep of a folder; those of live writers stay.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::Content;
using test_support::Names;
using testing::ScratchDir;

// The process number of a process that has ended (and been reaped).
pid_t DeadProcess() {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

TEST(DurableReplace, LeftoversOfDeadWritersGoAndThoseOfLiveOnesStay) {
    ScratchDir dir;
    std::string target = (dir / "GenericDB.DAT").string();
    testing::WriteAll(target, std::string("old"));
    testing::ForkedChild live = testing::ForkedChild::Fork();
    if (live.inChild()) {
        ::pause();
        ::_exit(0);
    }
    const std::string dead = ".GenericDB.DAT.~" + std::to_string(DeadProcess()) + "-3";
    const std::string living = ".GenericDB.DAT.~" + std::to_string(live.pid()) + "-0";
    const std::string mine = ".GenericDB.DAT.~" + std::to_string(::getpid()) + "-77";
    // Not ours to judge: another target's temporary file and names that only
    // look like the pattern.
    const std::string other = ".Other.DAT.~" + std::to_string(DeadProcess()) + "-1";
    const std::string unlike = ".GenericDB.DAT.~x-1";
    for (const auto& n : {dead, living, mine, other, unlike}) testing::WriteAll(dir / n, std::string("part"));

    ASSERT_TRUE(WriteWholeFile(target, std::string_view("saved")));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"GenericDB.DAT", living, mine, other, unlike}));
    EXPECT_EQ(Content(target), "saved");

    (void)live.Kill();
    Replacement r = Replacement::Begin(target);
    ASSERT_TRUE(r);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"GenericDB.DAT", mine, other, unlike,
                                                 r.temporaryPath().substr(dir.str().size() + 1)}));
}

// A program's start sweeps a folder it writes: every target's leftovers of
// writers that are gone, and nothing else.
TEST(DurableReplace, AFolderSweepRemovesTheDeadWritersLeftoversOfEveryTarget) {
    ScratchDir dir;
    const std::string deadPid = std::to_string(DeadProcess()), myPid = std::to_string(::getpid());
    const std::vector<std::string> gone = {".7.msg.~" + deadPid + "-0", ".store.~" + deadPid + "-12",
                                           ".MyPhotos.dat.~" + deadPid + "-3"};
    const std::vector<std::string> kept = {".7.msg.~" + myPid + "-1", ".store.~x-1", "store.~" + deadPid + "-1",
                                           ".~" + deadPid + "-1",     "7.msg",       ".store.~" + deadPid + "-"};
    for (const auto& n : gone) testing::WriteAll(dir / n, std::string("part"));
    for (const auto& n : kept) testing::WriteAll(dir / n, std::string("keep"));
    EXPECT_EQ(RemoveDeadWritersTempsIn(dir.str()), 3);
    EXPECT_EQ(Names(dir), std::set<std::string>(kept.begin(), kept.end()));
    EXPECT_EQ(RemoveDeadWritersTempsIn((dir / "missing").string()), 0);
    EXPECT_TRUE(ProcessEnded(DeadProcess()));
    EXPECT_FALSE(ProcessEnded(::getpid()));
    EXPECT_FALSE(ProcessEnded(0));
    // One that ended but is not collected yet (killed, its starter not
    // waiting) has ended too, and so have its leftovers.
    const pid_t zombie = ::fork();
    if (zombie == 0) ::_exit(0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(ProcessEnded(zombie));
    const std::string left = ".hive.~" + std::to_string(zombie) + "-0";
    testing::WriteAll(dir / left, std::string("part"));
    EXPECT_EQ(RemoveDeadWritersTempsIn(dir.str()), 1);
    ASSERT_EQ(::waitpid(zombie, nullptr, 0), zombie);
}

// A writer in another process-number space or on another host that shares
// the folder names its temporary file with a number that means nothing
// here (here it names a process that has ended): it is seen alive by the
// lock it holds on the file, and its temporary file stays until it is gone.
TEST(DurableReplace, ALiveWritersTemporaryStaysWhateverItsProcessNumberSays) {
    ScratchDir dir;
    const std::string target = (dir / "Trip.dat").string();
    testing::WriteAll(target, std::string("old"));
    int said[2], release[2];
    ASSERT_EQ(::pipe(said), 0);
    ASSERT_EQ(::pipe(release), 0);
    testing::ForkedChild writer = testing::ForkedChild::Fork();
    if (writer.inChild()) {
        Replacement r = Replacement::Begin(target);
        const char c = r && WriteFully(r.file(), "half", 4) ? 'y' : 'n';
        (void)!::write(said[1], &c, 1);
        char wait;
        (void)!::read(release[0], &wait, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(said[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    std::string made;
    for (const auto& n : Names(dir))
        if (n != "Trip.dat") made = n;
    ASSERT_FALSE(made.empty());
    // The same file under the number another space would give it.
    const std::string foreign = ".Trip.dat.~" + std::to_string(DeadProcess()) + "-0";
    ASSERT_EQ(::rename((dir / made).c_str(), (dir / foreign).c_str()), 0);

    EXPECT_EQ(RemoveDeadWritersTempsIn(dir.str()), 0);
    ASSERT_TRUE(WriteWholeFile(target, std::string_view("saved")));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"Trip.dat", foreign}));

    (void)!::write(release[1], "x", 1);
    ASSERT_NE(writer.Wait(), -1);
    EXPECT_EQ(RemoveDeadWritersTempsIn(dir.str()), 1) << "gone with its writer";
    EXPECT_EQ(Names(dir), std::set<std::string>{"Trip.dat"});
    for (int fd : {said[0], said[1], release[0], release[1]}) ::close(fd);
}

}  // namespace
}  // namespace orvo::files
