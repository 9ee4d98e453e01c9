/*
 * Checks with a fake source that the names are cut to the buffer and converted from UTF-8, and
 * that a zero-sized buffer fails; then checks that the machine source agrees with gethostname,
 * gives a non-empty login, a memory total above 1 MiB in whole kiB, and a counter that never goes
 * back.
 */
#include "platform/desktop/sysinfo/sysinfo.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace orvo::sysinfo {
namespace {

TEST(SysInfo, NamesAreCutToTheBufferNeverInsideACharacter) {
    FakeSource fake;
    ScopedSource scope(fake);
    fake.hostName = std::string(40, 'H');
    fake.loginName = "J\xC3\xBCrgen";  // UTF-8 in, Windows-1252 out
    char buf[32];
    std::uint32_t size = sizeof buf;
    ASSERT_TRUE(GetComputerName(buf, &size));
    // A 32-byte buffer holds 31 name bytes and the terminator.
    EXPECT_EQ(size, 31u);
    EXPECT_EQ(std::string(buf), std::string(31, 'H'));
    size = sizeof buf;
    ASSERT_TRUE(GetUserName(buf, &size));
    EXPECT_EQ(std::string(buf), "J\xFCrgen");
    // Seven UTF-8 bytes come back as six converted ones.
    EXPECT_EQ(size, 6u);
    size = 0;
    EXPECT_FALSE(GetUserName(buf, &size));
}

TEST(SysInfo, TheMachineSourceReadsThisMachine) {
    char host[256] = {};
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(Get().HostName(), host);
    EXPECT_FALSE(Get().LoginName().empty());
    EXPECT_GT(TotalPhysicalMemory(), 1ull << 20);
    EXPECT_EQ(TotalPhysicalMemory() % 1024, 0u);
    const std::uint64_t a = ReadTimeStampCounter(), b = ReadTimeStampCounter();
    EXPECT_GE(b, a);
}

}  // namespace
}  // namespace orvo::sysinfo
