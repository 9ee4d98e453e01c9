// Tests only: the small fixtures the file layer's tests share: a file made
// in a scratch folder, a step run in a forked child, the names in a folder,
// a file's content and mode.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/base/testing/testing.h"

namespace orvo::files::test_support {

inline std::string Make(const testing::ScratchDir& dir, const std::string& name, const std::string& content = "data") {
    std::string p = (dir / name).string();
    testing::WriteAll(p, content);
    return p;
}

// Runs `body` in a forked child and gives its exit status (its return value).
inline int InChild(const std::function<int()>& body) {
    testing::ForkedChild child = testing::ForkedChild::Fork();
    if (child.inChild()) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    const int status = child.Wait();
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::set<std::string> Names(const testing::ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename());
    return names;
}

inline std::string Content(const std::string& path) {
    auto bytes = testing::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

}  // namespace orvo::files::test_support
