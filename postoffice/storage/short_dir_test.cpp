#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/text/text.h"
#include "postoffice/storage/storage_test_support.h"

namespace orvo::postoffice {
namespace {

// A temporary folder too deep for the engine's names gives the reason the
// storage fixtures skip with, instead of failing them.
TEST(ShortDirTest, ATemporaryFolderTooDeepGivesTheReason) {
    const std::string base = std::getenv("TMPDIR");
    const std::string deep = text::JoinPath(base, std::string(kMaxNameLength, 'd'));
    std::filesystem::create_directories(deep);
    for (const std::string& tmp : {base, deep}) {
        setenv("TMPDIR", tmp.c_str(), 1);
        testsupport::ShortDir dir;
        EXPECT_TRUE(std::filesystem::is_directory(dir.str())) << tmp;
        if (tmp == deep) {
            EXPECT_EQ(dir.tooDeep(), "temporary folder too deep for the engine's 80-character names: " + dir.str());
        } else if (dir.str().size() + 20 < static_cast<std::size_t>(kMaxNameLength)) {
            EXPECT_EQ(dir.tooDeep(), "") << "room for the names is room enough";
        }
    }
    setenv("TMPDIR", base.c_str(), 1);
}

}  // namespace
}  // namespace orvo::postoffice
