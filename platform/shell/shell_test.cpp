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

TEST(Shell, ProgramFolderIsTheRunningFilesFolderUnlessOverridden) {
    std::string folder = ProgramFolder();
    EXPECT_TRUE(files::FileExists(folder + "/" + ProgramTitle()));
    SetProgramFolderForTests("/somewhere/else");
    EXPECT_EQ(ProgramFolder(), "/somewhere/else");
    SetProgramFolderForTests("");
    EXPECT_EQ(ProgramFolder(), folder);
}

TEST(Shell, DropHandleListsItsFilesUntilFinished) {
    DropHandle drop{{"/a/x.jpg", "/b/y.gif"}};
    EXPECT_EQ(DragQueryFileCount(drop), 2u);
    std::string p;
    EXPECT_TRUE(DragQueryFile(drop, 1, &p));
    EXPECT_EQ(p, "/b/y.gif");
    EXPECT_FALSE(DragQueryFile(drop, 2, &p));
    EXPECT_EQ(DroppedFiles(drop), drop.files);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileCount(drop), 0u);
    EXPECT_FALSE(DragQueryFile(drop, 0, &p));
}

}  // namespace
}  // namespace orvo::shell
