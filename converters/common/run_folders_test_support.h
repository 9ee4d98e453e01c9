// A check both converters' program tests share: a run killed earlier left
// its private folder "<prefix>-<pid>-<n>" under the private temporary
// folder, and the program's next start removes it, leaving the folders of
// runs that still live and names not of its kind.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"

namespace orvo::converters::test {

// `start` runs the program once (it asserts its own success).
inline void ExpectTheNextStartRemovesKilledRunFolders(const std::string& prefix, const std::function<void()>& start) {
    namespace fs = std::filesystem;
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(dead, &status, 0), dead);
    // A run killed whose starter has not collected it yet: ended all the same.
    const pid_t uncollected = ::fork();
    if (uncollected == 0) ::_exit(0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(uncollected), &info, WEXITED | WNOWAIT), 0);
    const fs::path temp = root::PrivateTemp();
    const fs::path killed = temp / (prefix + "-" + std::to_string(dead) + "-3");
    const fs::path zombie = temp / (prefix + "-" + std::to_string(uncollected) + "-0");
    const fs::path living = temp / (prefix + "-" + std::to_string(::getpid()) + "-0");
    const fs::path other = temp / (prefix + "-" + std::to_string(dead) + "-x");
    for (const fs::path& p : {killed, zombie, living, other}) {
        fs::create_directories(p);
        testing::WriteAll(p / "part.tmp", std::string("left"));
    }
    start();
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_FALSE(fs::exists(zombie));
    EXPECT_TRUE(fs::exists(living / "part.tmp"));
    EXPECT_TRUE(fs::exists(other / "part.tmp"));
    ASSERT_EQ(::waitpid(uncollected, &status, 0), uncollected);
    fs::remove_all(living);
    fs::remove_all(other);
}

}  // namespace orvo::converters::test
