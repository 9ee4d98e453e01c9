// Lock files and state locks.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::ModeOf;
using testing::ScratchDir;

TEST(StateLocks, ExclusiveHoldersExcludeEachOtherEvenInOneProcess) {
    ScratchDir dir;
    std::string path = (dir / ".lock").string();
    StateLock held(path, true);
    ASSERT_TRUE(held.ok());
    // The lock file is created readable and writable by its owner only.
    EXPECT_EQ(ModeOf(path), 0600u);
    OwnedFd other = OpenLockFile(path);
    ASSERT_TRUE(other);
    // An flock lock belongs to the open file description, so a second open in the same process is
    // refused even a shared lock without waiting.
    EXPECT_FALSE(LockWholeFile(other, false, false));
    EXPECT_EQ(GetLastError(), kErrorLockViolation);
    std::string link = (dir / "link").string();
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    // O_NOFOLLOW makes the open through a symbolic link fail.
    EXPECT_FALSE(OpenLockFile(link));
}

}  // namespace
}  // namespace orvo::files
