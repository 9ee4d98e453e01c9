// Finding: patterns, attribute masks and the case-insensitive lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::Make;
using testing::ScratchDir;

// secret.jpg is hidden and Sub.jpg a folder, so each of those masks below shows one more name than
// mask 0.
TEST(FilesFind, PatternsAndMasks) {
    ScratchDir dir;
    Make(dir, "Photo1.JPG");
    Make(dir, "photo2.jpg");
    Make(dir, "notes.txt");
    Make(dir, "README");
    std::string hidden = Make(dir, "secret.jpg");
    EXPECT_TRUE(SetAttributes(hidden, kAttrHidden));
    EXPECT_TRUE(CreateDirectory((dir / "Sub.jpg").string()));
    auto names = [&](const std::string& pattern, std::uint32_t mask) {
        std::string all;
        for (const auto& d : FindAll((dir / pattern).string(), mask)) all += d.name + ",";
        return all;
    };
    // Case is ignored: "Photo1.JPG" matches "*.jpg".
    EXPECT_EQ(names("*.jpg", 0), "Photo1.JPG,photo2.jpg,");
    EXPECT_EQ(names("*.jpg", kAttrHidden), "Photo1.JPG,photo2.jpg,secret.jpg,");
    EXPECT_EQ(names("*.jpg", kAttrDirectory), "Photo1.JPG,photo2.jpg,Sub.jpg,");
    EXPECT_EQ(names("PHOTO?.*", 0), "Photo1.JPG,photo2.jpg,");
    // 0xFF names the directory bit, so "." and ".." appear, first, and the other names are sorted
    // ignoring case.
    EXPECT_EQ(names("*", 0xFF), ".,..,notes.txt,Photo1.JPG,photo2.jpg,README,secret.jpg,Sub.jpg,");
    // "*.*" also takes README, which has no extension.
    EXPECT_EQ(names("*.*", 0), "notes.txt,Photo1.JPG,photo2.jpg,README,");
    // "*." takes only names without a dot.
    EXPECT_EQ(names("*.", 0), "README,");
    EXPECT_EQ(names("n*s.t?t", 0), "notes.txt,");

    Finder f;
    FindData d;
    EXPECT_FALSE(f.First((dir / "*.gif").string(), 0xFF, &d));
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    // A missing folder is kErrorPathNotFound, unlike a folder with no match, which gives
    // kErrorFileNotFound.
    EXPECT_FALSE(f.First((dir / "missing/*").string(), 0xFF, &d));
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
    ASSERT_TRUE(f.First((dir / "notes.*").string(), 0, &d));
    EXPECT_EQ(d.name, "notes.txt");
    // Four bytes: the default content Make writes.
    EXPECT_EQ(d.size, 4);
    EXPECT_EQ(d.attributes, kAttrNormal);
    EXPECT_GT(d.modified, 36000.0);
    EXPECT_FALSE(f.Next(&d));
    EXPECT_EQ(GetLastError(), kErrorNoMoreFiles);
}

TEST(FilesNames, ResolveCase) {
    ScratchDir dir;
    ASSERT_TRUE(CreateDirectories((dir / "Data/Album").string()));
    Make(dir, "Data/Album/Picture.JPG");
    EXPECT_EQ(ResolveCase((dir / "data/ALBUM/picture.jpg").string()), (dir / "Data/Album/Picture.JPG").string());
    // New.txt does not exist, so only its folders are corrected.
    EXPECT_EQ(ResolveCase((dir / "DATA/album/New.txt").string()), (dir / "Data/Album/New.txt").string());
    // No entry matches "none", so nothing after it is looked up.
    EXPECT_EQ(ResolveCase((dir / "none/x").string()), (dir / "none/x").string());
    // Non-ASCII letters fold through the system code page.
    EXPECT_TRUE(MatchPattern("ÉTÉ*.jpg", "été 2003.JPG"));
    // '?' needs exactly one character.
    EXPECT_FALSE(MatchPattern("a?c", "ac"));
}

}  // namespace
}  // namespace orvo::files
