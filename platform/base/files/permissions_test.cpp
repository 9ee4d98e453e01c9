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

// A file made with a mode of its own ends with exactly that mode whatever
// the umask takes away (the open asks for it, and sets it again where the
// umask narrowed it); a file that was there keeps the mode it had.
TEST(NewFileModeTest, AFileMadeNewGetsExactlyItsModeWhateverTheUmask) {
    testing::ScratchDir dir;
    const std::string existing = (dir / "existing.dat").string();
    {
        File f = File::Open(existing, kReadWrite, kShareAll, Disposition::CreateNew);
        ASSERT_TRUE(f.valid());
        ASSERT_TRUE(SetPermissions(f, 0644));
    }
    const mode_t saved = ::umask(022);
    struct Case {
        mode_t umask;
        unsigned mode;
        Disposition disp;
    };
    int n = 0;
    for (const Case& c : {Case{0, 0600, Disposition::CreateNew}, Case{022, 0600, Disposition::CreateNew},
                          Case{077, 0600, Disposition::CreateNew}, Case{0277, 0600, Disposition::CreateNew},
                          Case{0777, 0640, Disposition::CreateAlways}, Case{027, 0660, Disposition::OpenAlways}}) {
        ::umask(c.umask);
        const std::string path = (dir / ("new" + std::to_string(n++) + ".dat")).string();
        File f = File::Open(path, kReadWrite, kShareAll, c.disp, 0, c.mode);
        ::umask(022);
        ASSERT_TRUE(f.valid()) << c.umask;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << "umask " << std::oct << c.umask;
        // The same ask of a file that exists leaves its mode alone.
        ::umask(c.umask);
        File again = File::Open(existing, kReadWrite, kShareAll,
                                c.disp == Disposition::CreateNew ? Disposition::OpenAlways : c.disp, 0, c.mode);
        ::umask(022);
        ASSERT_TRUE(again.valid());
        ASSERT_EQ(::stat(existing.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
    ::umask(saved);
}

}  // namespace
}  // namespace orvo::files
