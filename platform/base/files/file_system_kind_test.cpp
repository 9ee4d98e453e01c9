// The file-system kind: asked of the system for what a handle's reads and
// flushes reach, and remembered only where a device number cannot come to
// name another file system while the process runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::Make;
using testing::ScratchDir;

// The fstatfs calls a new handle on `path` makes to learn its kind, and
// that kind.
struct Asked {
    std::uint64_t calls = 0;
    bool inMemory = false;
};
Asked AskKind(const std::string& path) {
    File f = File::Open(path, kRead, kShareAll, Disposition::OpenExisting);
    EXPECT_TRUE(f) << path;
    const SystemCalls before = CountedSystemCalls();
    Asked asked;
    asked.inMemory = f.KeptInMemory();
    asked.calls = (CountedSystemCalls() - before).stat;
    return asked;
}

bool OnBlockDevice(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return major(st.st_dev) != 0;
}

// A memory file system's device number is anonymous: once it is unmounted
// the next memory, network or overlay mount gets it, and a remembered kind
// would then answer for a file system it never asked about (a disk's
// flushes skipped as if it were memory). Every handle there asks again; a
// file system on a block device is asked once per process.
TEST(FilesSystemKind, OnlyABlockDevicesKindIsRemembered) {
    // Every Linux system with POSIX shared memory mounts a memory file
    // system there.
    ASSERT_TRUE(DirectoryExists("/dev/shm"));
    const std::string shm = "/dev/shm/orvo-kind-" + std::to_string(::getpid());
    testing::WriteAll(shm, std::string("data"));
    ASSERT_FALSE(OnBlockDevice(shm));
    for (int handle = 1; handle <= 3; ++handle) {
        const Asked asked = AskKind(shm);
        EXPECT_TRUE(asked.inMemory) << "handle " << handle;
        EXPECT_EQ(asked.calls, 1u) << "handle " << handle << ": the kind is asked again";
    }
    EXPECT_TRUE(DeleteFile(shm));

    // The scratch folder's own file system: remembered after the first
    // question where a block device holds it, asked by every handle where
    // it has an anonymous number too.
    ScratchDir dir;
    const std::string p = Make(dir, "k.dat");
    const bool block = OnBlockDevice(p);
    const bool inMemory = AskKind(p).inMemory;
    for (int handle = 2; handle <= 3; ++handle) {
        const Asked asked = AskKind(p);
        EXPECT_EQ(asked.inMemory, inMemory) << "handle " << handle;
        EXPECT_EQ(asked.calls, block ? 0u : 1u) << "handle " << handle << (block ? ": remembered" : ": asked");
    }
}

}  // namespace
}  // namespace orvo::files
