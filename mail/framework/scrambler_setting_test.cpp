/*
 * Tests the scrambler setting file. A missing file or key falls back to the built-in value, and a
 * saved setting loads back with a private mode. Malformed values and unreadable paths throw
 * std::runtime_error, and file-layer faults are reported without losing the old setting. The
 * overloads that take no setting read the file under the data root on each call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "mail/framework/scrambler.h"
#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::mail {
namespace {

ScramblerSetting Reversed(std::uint32_t seed) {
    ScramblerSetting s;
    s.seed = seed;
    // std::iota over the reverse iterators fills permutation[31] with 0 up to permutation[0] with
    // 31, so permutation[i] is 31 - i.
    std::iota(s.permutation.rbegin(), s.permutation.rend(), 0);
    return s;
}

// Returns only the permission bits. A failed stat is reported and yields 0 from the zeroed struct.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(ScramblerSetting, MissingFileGivesTheBuiltInValue) {
    testing::ScratchDir dir("scr");
    EXPECT_EQ(LoadScramblerSetting((dir / "scrambler.ini").string()), ScramblerSetting::BuiltIn());
    // Only a seed: the built-in permutation stays.
    testing::WriteAll(dir / "seed.ini", std::string("[Scrambler]\r\nSeed=77\r\n"));
    ScramblerSetting expected = ScramblerSetting::BuiltIn();
    expected.seed = 77;
    EXPECT_EQ(LoadScramblerSetting((dir / "seed.ini").string()), expected);
}

TEST(ScramblerSetting, SavedSettingLoadsBackAndIsPrivate) {
    testing::ScratchDir dir("scr");
    const std::string path = (dir / "scrambler.ini").string();
    const ScramblerSetting s = Reversed(0xFFFFFFFFu);
    ASSERT_TRUE(SaveScramblerSetting(path, s));
    EXPECT_EQ(LoadScramblerSetting(path), s);
    // A newly created file gets mode 0600.
    EXPECT_EQ(ModeOf(path), 0600u);
    // Rewriting an existing file keeps the mode its owner gave it.
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(SaveScramblerSetting(path, Reversed(5)));
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(LoadScramblerSetting(path), Reversed(5));
    ScramblerSetting bad = s;
    // A repeated position makes the permutation invalid, so saving throws before the file is
    // touched.
    bad.permutation[0] = bad.permutation[1];
    EXPECT_THROW(SaveScramblerSetting(path, bad), std::invalid_argument);
}

TEST(ScramblerSetting, MalformedOrUnreadableSettingsAreErrors) {
    // perm31 lists 0 to 30, one entry short, and perm33 adds 31 and a second 0. dup and big
    // replace the missing 31 with a repeat and with 32, one above the largest position.
    std::string perm31, perm33;
    for (int i = 0; i < 31; ++i) perm31 += std::to_string(i) + ",";
    perm33 = perm31 + "31,0";
    perm31.pop_back();
    std::string dup = perm31 + ",0";
    std::string big = perm31 + ",32";
    const std::vector<std::string> bodies = {
        "Seed=abc",
        "Seed=-1",
        "Seed=4294967296",
        "Seed=",
        "Permutation=" + perm31,
        "Permutation=" + perm33,
        "Permutation=" + dup,
        "Permutation=" + big,
        "Permutation=",
        "Permutation=" + perm31 + ",",
    };
    testing::ScratchDir dir("scr");
    const std::string path = (dir / "scrambler.ini").string();
    for (const auto& body : bodies) {
        testing::WriteAll(path, "[Scrambler]\n" + body + "\n");
        EXPECT_THROW(LoadScramblerSetting(path), std::runtime_error) << body;
    }
    // Spaces around the seed and around a list entry are trimmed, so " 12 " and ", 31" parse.
    testing::WriteAll(path, "[Scrambler]\nSeed= 12 \nPermutation=" + perm31 + ", 31\n");
    EXPECT_EQ(LoadScramblerSetting(path).seed, 12u);

    // Something that is there but cannot be read is no missing file.
    const std::string folder = (dir / "folder.ini").string();
    // A directory at the path exists but cannot be read as a file, so loading throws instead of
    // returning the built-in value.
    std::filesystem::create_directory(folder);
    EXPECT_THROW(LoadScramblerSetting(folder), std::runtime_error);
}

// The file is read and replaced through the file layer: its failures are
// errors, and a failed save leaves the old setting.
TEST(ScramblerSetting, FileLayerFailuresAreReportedAndKeepTheOldSetting) {
    testing::ScratchDir dir("scr");
    const std::string path = (dir / "scrambler.ini").string();
    ASSERT_TRUE(SaveScramblerSetting(path, Reversed(7)));
    {
        files::fault::Scope scope;
        // Opening fails with a sharing violation, which is not a not-found error, so the load must
        // throw.
        files::fault::FailOn(files::fault::Op::Open, path, files::kErrorSharingViolation);
        EXPECT_THROW(LoadScramblerSetting(path), std::runtime_error);
    }
    {
        files::fault::Scope scope;
        files::fault::FailOn(files::fault::Op::Rename, path, files::kErrorAccessDenied);
        // A failed rename makes the save return false.
        EXPECT_FALSE(SaveScramblerSetting(path, Reversed(8)));
    }
    // The file still holds the setting saved before the failed save.
    EXPECT_EQ(LoadScramblerSetting(path), Reversed(7));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    // No temporary file from the failed save is left in the folder.
    EXPECT_EQ(names, std::vector<std::string>{"scrambler.ini"});
}

TEST(ScramblerSetting, DefaultFunctionsUseTheFileUnderTheDataRoot) {
    const std::string path = ScramblerSettingPath();
    const char* root = std::getenv("ORVO_ROOT");
    // The test run must set ORVO_ROOT to the data root.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(root) / "mail" / "scrambler.ini");

    const std::string builtIn = ScramblePassword("hunter2", ScramblerSetting::BuiltIn());
    // These expect no setting file under the root yet, so the overloads use the built-in setting.
    EXPECT_EQ(ScramblePassword("hunter2"), builtIn);
    EXPECT_EQ(UnscramblePassword(builtIn), "hunter2");

    ASSERT_TRUE(SaveScramblerSetting(path, Reversed(99)));
    const std::string own = ScramblePassword("hunter2");
    // The overloads reread the file on each call, so the setting just saved applies at once.
    EXPECT_EQ(own, ScramblePassword("hunter2", Reversed(99)));
    EXPECT_NE(own, builtIn);
    EXPECT_EQ(UnscramblePassword(own), "hunter2");
}

}  // namespace
}  // namespace orvo::mail
