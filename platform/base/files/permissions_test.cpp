#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/files/files.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

TEST(SetPermissionsTest, SetsModeBitsOfAnOpenHandle) {
    testing::ScratchDir dir;
    std::string path = (dir / "shared.dat").string();
    File f = File::Open(path, kReadWrite, kShareAll, Disposition::CreateAlways);
    ASSERT_TRUE(f.valid());
    for (unsigned mode : {0660u, 0600u, 0644u}) {
        ASSERT_TRUE(SetPermissions(f, mode));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    EXPECT_TRUE(f.Close());
    File closed;
    EXPECT_FALSE(SetPermissions(closed, 0660));
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

}  // namespace
}  // namespace orvo::files
