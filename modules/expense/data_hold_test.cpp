// The expense data file's hold: where its lock file lies, who meets on it,
// its mode, and that none is left once the hold goes.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "modules/expense/data_hold.h"
#include "platform/base/clock/clock.h"
#include "platform/base/cmdline/interrupt.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::expense {
namespace {

unsigned ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

// A file reached by its name, through a link to it and through a link to
// its folder is one file with one hold: while one name is held, the others
// are refused (33); the lock file lies beside the file itself and goes when
// the hold does.
TEST(DataFileHold, EveryNameOfOneFileMeetsOnOneLockThatGoesWithTheHold) {
    testing::ScratchDir dir("hold");
    std::filesystem::create_directories(dir / "real");
    const std::string real = (dir / "real" / "trip.dat").string();
    testing::WriteAll(real, std::string("data"));
    std::filesystem::create_symlink("real/trip.dat", dir / "alias.dat");
    std::filesystem::create_symlink("real", dir / "folder");
    const std::string names[] = {real, (dir / "alias.dat").string(), (dir / "folder" / "trip.dat").string()};
    const std::string lock = (dir / "real" / ".trip.dat.hold").string();
    for (const std::string& name : names)
        EXPECT_EQ(std::filesystem::weakly_canonical(DataFileHold::LockPathOf(name)), lock) << name;

    for (const std::string& first : names) {
        SCOPED_TRACE(first);
        DataFileHold a;
        ASSERT_TRUE(a.Take(first, 1));
        EXPECT_TRUE(files::FileExists(lock));
        for (const std::string& other : names) {
            DataFileHold b;
            EXPECT_FALSE(b.Take(other, 1)) << other;
            EXPECT_EQ(files::GetLastError(), files::kErrorLockViolation) << other;
        }
        a.Release();
        EXPECT_FALSE(a.Held());
        EXPECT_EQ(Names(dir / "real"), std::set<std::string>{"trip.dat"});
        DataFileHold b;
        EXPECT_TRUE(b.Take(names[2], 1));
    }
    // The last hold went with its owner.
    EXPECT_EQ(Names(dir / "real"), std::set<std::string>{"trip.dat"});
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"real", "alias.dat", "folder"}));
}

// Whoever may write the data file may hold it: a lock file made new takes
// the data file's permission bits (and its owner's write bit); a missing
// data file's hold gets the default. One a holder that died left behind is
// taken over and goes with the new hold.
TEST(DataFileHold, TheLockFileTakesTheDataFilesModeAndALeftOneIsTakenOver) {
    testing::ScratchDir dir("hold");
    const std::string data = (dir / "trip.dat").string();
    const std::string lock = (dir / ".trip.dat.hold").string();
    testing::WriteAll(data, std::string("data"));
    struct Case {
        unsigned data, lock;
    };
    for (const Case c : {Case{0660, 0660}, Case{0640, 0640}, Case{0600, 0600}, Case{0664, 0664}, Case{0444, 0644}}) {
        ASSERT_EQ(::chmod(data.c_str(), c.data), 0);
        DataFileHold hold;
        ASSERT_TRUE(hold.Take(data, 1)) << std::oct << c.data;
        EXPECT_EQ(ModeOf(lock), c.lock) << std::oct << c.data;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    {
        DataFileHold hold;
        ASSERT_TRUE(hold.Take((dir / "new.dat").string(), 1));
        EXPECT_EQ(ModeOf((dir / ".new.dat.hold").string()), 0666u & ~mask);
    }
    testing::WriteAll(lock, std::string());
    {
        DataFileHold hold;
        EXPECT_TRUE(hold.Take(data, 1));
    }
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"trip.dat"});
}

// What cannot be held: a file whose folder is missing (3, nothing made),
// links that loop (1921).
TEST(DataFileHold, AMissingFolderAndALoopAreRefused) {
    testing::ScratchDir dir("hold");
    DataFileHold hold;
    EXPECT_FALSE(hold.Take((dir / "no" / "trip.dat").string(), 1));
    EXPECT_EQ(files::GetLastError(), files::kErrorPathNotFound);
    EXPECT_FALSE(files::Exists((dir / "no").string()));
    std::filesystem::create_symlink("b.dat", dir / "a.dat");
    std::filesystem::create_symlink("a.dat", dir / "b.dat");
    EXPECT_FALSE(hold.Take((dir / "a.dat").string(), 1));
    EXPECT_EQ(files::GetLastError(), files::kErrorCantResolveFilename);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.dat", "b.dat"}));
}

// A clock whose n-th sleep brings Ctrl-C, as a person who gives up on the
// wait (0: Ctrl-C came before it).
class InterruptingClock : public clock::FakeSource {
public:
    explicit InterruptingClock(int at) : at_(at) {
        if (at_ == 0) cmdline::NoteInterruptForTesting(SIGINT);
    }
    void SleepMs(std::uint32_t ms) override {
        FakeSource::SleepMs(ms);
        if (sleeps() == at_) cmdline::NoteInterruptForTesting(SIGINT);
    }

private:
    int at_;
};

// The wait for a file another host holds ends on Ctrl-C after the sleep
// under way, refused as held (33); without one it asks every time.
TEST(DataFileHold, TheWaitForAHeldFileEndsOnCtrlC) {
    testing::ScratchDir dir("hold");
    const std::string data = (dir / "trip.dat").string();
    testing::WriteAll(data, std::string("data"));
    DataFileHold other;
    ASSERT_TRUE(other.Take(data, 1));
    const struct {
        int interruptAt;  // -1: never
        int sleeps;
    } cases[] = {{0, 0}, {1, 1}, {5, 5}, {-1, DataFileHold::kTries - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interruptAt);
        cmdline::ForgetInterruptForTesting();
        InterruptingClock clock(c.interruptAt);
        clock::ScopedSource scoped(clock);
        DataFileHold hold;
        EXPECT_FALSE(hold.Take(data));
        EXPECT_EQ(files::GetLastError(), files::kErrorLockViolation);
        EXPECT_EQ(clock.sleeps(), c.sleeps);
        cmdline::ForgetInterruptForTesting();
    }
}

}  // namespace
}  // namespace orvo::expense
