// Outputs that are no regular file (a pipe, a terminal, a character
// device): written as they stand by both ways a writer saves, never
// replaced by a regular file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/base/files/files.h"
#include "platform/base/files/files_test_support.h"
#include "platform/base/testing/testing.h"

namespace orvo::files {
namespace {

using testing::ForkedChild;
using testing::ScratchDir;

enum class Writer { kWholeFile, kReplacement };

bool SaveBy(Writer writer, const std::string& path, std::string_view data) {
    if (writer == Writer::kWholeFile) return WriteWholeFile(path, data);
    Replacement r = Replacement::Begin(path);
    return r && WriteFully(r.file(), data.data(), data.size()) && r.Commit();
}

// Everything that arrives at the read end of a pipe until every writer
// has closed it.
std::string Drain(int fd) {
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    return got;
}

unsigned KindOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

TEST(FilesOutputs, APipeOrADeviceIsWrittenAsItStandsNeverReplaced) {
    for (Writer writer : {Writer::kWholeFile, Writer::kReplacement}) {
        SCOPED_TRACE(writer == Writer::kWholeFile ? "whole-file write" : "replacement");
        ScratchDir dir;
        {
            SCOPED_TRACE("a named pipe with a reader at the other end");
            const std::string fifo = (dir / "OUT").string();
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            int back[2];
            ASSERT_EQ(::pipe(back), 0);
            ForkedChild reader = ForkedChild::Fork();
            if (reader.inChild()) {
                ::close(back[0]);
                const int in = ::open(fifo.c_str(), O_RDONLY);
                const std::string got = in >= 0 ? Drain(in) : "cannot open";
                (void)!::write(back[1], got.data(), got.size());
                ::_exit(0);
            }
            ::close(back[1]);
            const bool saved = SaveBy(writer, fifo, "through the pipe");
            EXPECT_TRUE(saved) << GetLastError();
            // A reader the save never reached would wait for ever.
            if (!saved || KindOf(fifo) != S_IFIFO) (void)reader.Kill();
            EXPECT_EQ(Drain(back[0]), "through the pipe");
            ::close(back[0]);
            EXPECT_EQ(KindOf(fifo), static_cast<unsigned>(S_IFIFO));
        }
        {
            // As root, a device node of the null device made here (a fault
            // would replace this one, not the system's); else /dev/null,
            // which only root could replace.
            const bool root = ::geteuid() == 0;
            const std::string device = root ? (dir / "null").string() : "/dev/null";
            SCOPED_TRACE(device);
            if (root) {
                ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
            }
            EXPECT_TRUE(SaveBy(writer, device, "gone")) << GetLastError();
            EXPECT_EQ(KindOf(device), static_cast<unsigned>(S_IFCHR));
        }
        {
            SCOPED_TRACE("/dev/stdout on a pipe");
            int out[2];
            ASSERT_EQ(::pipe(out), 0);
            ForkedChild child = ForkedChild::Fork();
            if (child.inChild()) {
                ::close(out[0]);
                if (::dup2(out[1], 1) < 0) ::_exit(2);
                ::close(out[1]);
                ::_exit(SaveBy(writer, "/dev/stdout", "to the standard output") ? 0 : 1);
            }
            ::close(out[1]);
            EXPECT_EQ(Drain(out[0]), "to the standard output");
            ::close(out[0]);
            const int status = child.Wait();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        }
    }
}

// What is neither a file nor a stream is refused before anything is made.
TEST(FilesOutputs, ASocketIsRefused) {
    ScratchDir dir;
    const std::string socket = (dir / "sock").string();
    ASSERT_EQ(::mknod(socket.c_str(), S_IFSOCK | 0600, 0), 0);
    for (Writer writer : {Writer::kWholeFile, Writer::kReplacement}) {
        EXPECT_FALSE(SaveBy(writer, socket, "x"));
        EXPECT_EQ(GetLastError(), kErrorAccessDenied);
        EXPECT_EQ(KindOf(socket), static_cast<unsigned>(S_IFSOCK));
        EXPECT_EQ(test_support::Names(dir), std::set<std::string>{"sock"});
    }
}

}  // namespace
}  // namespace orvo::files
