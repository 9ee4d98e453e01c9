// Attributes: read-only for root too, and kept across opens and processes.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using test_support::InChild;
using test_support::Make;
using testing::ScratchDir;

// The write open, the truncate, the create-always, the delete and the whole-file write are each
// refused with kErrorAccessDenied, while a read-only open still succeeds.
TEST(FilesAttributes, ReadOnlyHoldsEvenForRoot) {
    ScratchDir dir;
    std::string p = Make(dir, "ro.txt");
    ASSERT_TRUE(SetAttributes(p, kAttrReadOnly | kAttrHidden));
    EXPECT_FALSE(File::Open(p, kWrite, kShareAll, Disposition::OpenExisting));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(File::Open(p, kReadWrite, kShareAll, Disposition::TruncateExisting));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    // Create-always is refused even when the attributes it asks for match ones the file already
    // has.
    EXPECT_FALSE(File::Open(p, kWrite, kShareAll, Disposition::CreateAlways, kAttrHidden));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(DeleteFile(p));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_FALSE(WriteWholeFile(p, {1, 2}));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    EXPECT_TRUE(File::Open(p, kRead, kShareAll, Disposition::OpenExisting));
    // Renaming a read-only file is allowed, and the attribute goes with it.
    std::string q = (dir / "moved.txt").string();
    ASSERT_TRUE(MoveFile(p, q));
    EXPECT_EQ(GetAttributes(q), kAttrReadOnly | kAttrHidden);
    // Setting kAttrNormal clears both bits, and only then does the delete that was refused above
    // succeed.
    ASSERT_TRUE(SetAttributes(q, kAttrNormal));
    EXPECT_EQ(GetAttributes(q), kAttrNormal);
    EXPECT_TRUE(DeleteFile(q));
}

// The inner block closes the handle before the attributes are read. A file made by CreateNew with
// kAttrHidden then also carries kAttrArchive.
TEST(FilesAttributes, PersistAcrossReopenAndProcess) {
    ScratchDir dir;
    std::string p = (dir / "new.txt").string();
    {
        File f = File::Open(p, kWrite, kShareNone, Disposition::CreateNew, kAttrHidden);
        ASSERT_TRUE(f);
    }
    EXPECT_EQ(GetAttributes(p), kAttrHidden | kAttrArchive);
    ASSERT_TRUE(SetAttributes(p, kAttrReadOnly | kAttrSystem));
    EXPECT_EQ(InChild([&] { return static_cast<int>(GetAttributes(p)); }),
              static_cast<int>(kAttrReadOnly | kAttrSystem));
    // 5 is the access-denied code, so the read-only bit set here also stops a delete from another
    // process.
    EXPECT_EQ(InChild([&] { return DeleteFile(p) ? 0 : static_cast<int>(GetLastError()); }), 5);
    std::string plain = Make(dir, "plain.txt");
    EXPECT_EQ(GetAttributes(plain), kAttrNormal);
    std::string sub = (dir / "sub").string();
    ASSERT_TRUE(CreateDirectory(sub));
    EXPECT_EQ(GetAttributes(sub), kAttrDirectory);
    ASSERT_TRUE(SetAttributes(sub, kAttrHidden | kAttrArchive));
    // Setting attributes on a folder keeps kAttrDirectory, even though the new set does not name
    // it.
    EXPECT_EQ(GetAttributes(sub), kAttrDirectory | kAttrHidden | kAttrArchive);
    EXPECT_EQ(GetAttributes((dir / "missing").string()), kInvalidAttributes);
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
    // A missing file in an existing folder gives file-not-found, but when the missing part is a
    // folder on the way, the error is path-not-found.
    EXPECT_EQ(GetAttributes((dir / "missing/x").string()), kInvalidAttributes);
    EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

}  // namespace
}  // namespace orvo::files
