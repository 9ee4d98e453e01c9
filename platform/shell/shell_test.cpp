#include "platform/shell/shell.h"

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/root/root.h"

namespace orvo::shell {
namespace {

TEST(Shell, SpecialFoldersLieUnderTheDataRootAndExist) {
    std::string docs, pics, none = "unchanged";
    ASSERT_TRUE(SpecialFolder(kCsidlPersonal, &docs));
    ASSERT_TRUE(SpecialFolder(kCsidlMyPictures, &pics));
    EXPECT_NE(docs, pics);
    EXPECT_EQ(0u, docs.rfind(root::Path(), 0));
    EXPECT_TRUE(files::DirectoryExists(docs));
    EXPECT_TRUE(files::DirectoryExists(pics));
    EXPECT_FALSE(SpecialFolder(12345, &none));
    EXPECT_EQ("unchanged", none);
}

}  // namespace
}  // namespace orvo::shell
