#include "platform/suite/ductmgr/ductmgr.h"

#include <gtest/gtest.h>

#include "platform/root/root.h"
#include "platform/testing/testing.h"

namespace orvo::ductmgr {
namespace {

TEST(ConduitManager, RegistrationsPersistInInstallOrder) {
    EXPECT_EQ(CmGetConduitCount(), 0);
    ASSERT_EQ(CmInstallCreator("ADDR", 1), kOk);
    ASSERT_EQ(CmInstallCreator("BXAB", 1), kOk);
    // Installing a creator that already exists fails and adds nothing, so the count stays 2.
    EXPECT_EQ(CmInstallCreator("BXAB", 1), kErrCreatorExists);
    EXPECT_EQ(CmSetCreatorName("BXAB", "BXAlbum.dll"), kOk);
    EXPECT_EQ(CmSetCreatorPriority("BXAB", 1), kOk);
    EXPECT_EQ(CmSetCreatorDirectory("BXAB", "Album"), kOk);
    EXPECT_EQ(CmSetCreatorRemote("BXAB", "MyPhotos"), kOk);
    EXPECT_EQ(CmSetCreatorTitle("BXAB", "Album V1.0"), kOk);
    EXPECT_EQ(CmSetCreatorIntegrate("BXAB", 0), kOk);
    EXPECT_EQ(CmSetCreatorTitle("NONE", "x"), kErrUnknownCreator);
    // An id of the wrong length is a bad argument, whereas a well-formed unknown id gives
    // kErrUnknownCreator.
    EXPECT_EQ(CmSetCreatorTitle("TOOLONG", "x"), kErrBadArgument);
    EXPECT_EQ(CmGetConduitCount(), 2);

    std::vector<Registration> regs;
    // ReadAll gives the stored registrations in install order, so index 0 is the first creator
    // installed.
    ASSERT_TRUE(ReadAll(regs));
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].creator, "ADDR");
    EXPECT_EQ(regs[1].name, "BXAlbum.dll");
    EXPECT_EQ(regs[1].directory, "Album");
    EXPECT_EQ(regs[1].remote, "MyPhotos");
    EXPECT_EQ(regs[1].title, "Album V1.0");
    EXPECT_EQ(regs[1].priority, 1);

    char dir[256];
    // The length goes in as the buffer size and comes back as the text's length.
    int len = 256;
    ASSERT_EQ(CmGetCreatorDirectory("BXAB", dir, &len), kOk);
    EXPECT_STREQ(dir, "Album");
    len = 256;
    EXPECT_EQ(CmGetCreatorDirectory("ZZZZ", dir, &len), kErrUnknownCreator);
    // Removal by id leaves one registration.
    EXPECT_EQ(CmRemoveConduitByCreatorID("ADDR"), kOk);
    EXPECT_EQ(CmGetConduitCount(), 1);
}

TEST(ConduitManager, CreatorLengthComesBackWithoutTheZero) {
    ASSERT_EQ(CmInstallCreator("ADDR", 1), kOk);
    ASSERT_EQ(CmInstallCreator("BXAB", 1), kOk);
    char buf[8];
    int len = 8;
    ASSERT_EQ(CmGetConduitCreatorID(0, buf, &len), kOk);
    EXPECT_STREQ(buf, "ADDR");
    EXPECT_EQ(len, 4);
    // Passing the length on unchanged leaves no room for the zero.
    EXPECT_EQ(CmGetConduitCreatorID(1, buf, &len), kErrBufferTooSmall);
    EXPECT_EQ(len, 5);
    len = 8;
    ASSERT_EQ(CmGetConduitCreatorID(1, buf, &len), kOk);
    EXPECT_STREQ(buf, "BXAB");
    len = 8;
    // With two registrations, index 2 is out of range.
    EXPECT_EQ(CmGetConduitCreatorID(2, buf, &len), kErrIndexOutOfRange);
    EXPECT_EQ(CmGetConduitCreatorID(0, nullptr, &len), kErrBadArgument);
}

TEST(ConduitManager, DamagedFileIsNeverOverwrittenAndFaultsAreInjectable) {
    std::string file = root::Sub("conduits") + "/registrations";
    testing::WriteAll(file, "garbage\n");
    // A file that does not parse makes every call give kErrCannotAccess, and installing writes
    // nothing.
    EXPECT_EQ(CmGetConduitCount(), kErrCannotAccess);
    EXPECT_EQ(CmInstallCreator("BXAB", 1), kErrCannotAccess);
    EXPECT_EQ(testing::ReadAll(file), std::vector<std::uint8_t>({'g', 'a', 'r', 'b', 'a', 'g', 'e', '\n'}));
    // A file holding only the version line is valid and empty, so the second count is 0. The
    // failed first call is still logged.
    testing::WriteAll(file, "ORVO-CONDUITS 1\n");
    ClearCallLog();
    FailNextCall(-7);
    EXPECT_EQ(CmGetConduitCount(), -7);
    EXPECT_EQ(CmGetConduitCount(), 0);
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"CmGetConduitCount", "CmGetConduitCount"}));
}

}  // namespace
}  // namespace orvo::ductmgr
