// Error texts, the errno mapping and the thread's own last error.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using testing::ScratchDir;

// Both tables check numeric codes, so a constant that changes value fails here even if ErrorText
// and ErrorFromErrno still agree with each other.
TEST(FilesErrors, TextsAndErrnoMapping) {
    const std::pair<std::uint32_t, const char*> texts[] = {
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {17, "The system cannot move the file to a different disk drive."},
        {32, "The process cannot access the file because it is being used by another process."},
        {33, "The process cannot access the file because another process has locked a portion of the file."},
        {80, "The file exists."},
        {112, "There is not enough space on the disk."},
        {158, "The segment is already unlocked."},
        {183, "Cannot create a file when that file already exists."},
        {424242, "Unknown error 424242."},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(ErrorText(code), text);
    // Each pair is an errno value and the code it must map to; the streamed errno names the entry
    // that fails.
    const std::pair<int, std::uint32_t> map[] = {
        {ENOSPC, 112},   {EDQUOT, 112},  {EXDEV, 17},       {ENOENT, 2},        {EACCES, 5},
        {EPERM, 5},      {EROFS, 5},     {EEXIST, 183},     {ENOTEMPTY, 145},   {ESTALE, 55},
        {ENOLINK, 55},   {ENETDOWN, 55}, {ENETUNREACH, 55}, {EHOSTUNREACH, 55}, {EHOSTDOWN, 55},
        {ETIMEDOUT, 54}, {ECOMM, 54},    {ECONNRESET, 88},  {EREMOTEIO, 88},
    };
    for (const auto& [err, code] : map) EXPECT_EQ(ErrorFromErrno(err), code) << err;
    SetLastError(5);
    // A new thread reads 0 although this thread set 5, because the last error is thread_local; the
    // check at 494 shows the other thread did not change this thread's value.
    std::thread([] { EXPECT_EQ(GetLastError(), 0u); }).join();
    EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
}  // namespace orvo::files
