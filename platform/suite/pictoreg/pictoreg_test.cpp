/*
 * Checks the registration reads against values written straight to the registry, how a data root
 * that cannot be made shows up, the one-shot faults, and the UTF-16 conversions.
 */
#include "platform/suite/pictoreg/pictoreg.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/root/root.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace orvo::pictoreg {
namespace {

// What an installer records (the first run of a data root writes the same
// values, see platform/suite/install).
void RecordInstallation() {
    // The path is written as ANSI bytes, so reading it back also exercises the ANSI-to-UTF-16
    // conversion.
    ASSERT_TRUE(registry::SetString(registry::Hive::LocalMachine, kDesktopKey, kDesktopPathValue,
                                    "/opt/Orvo Caf\xE9"));
    ASSERT_TRUE(registry::SetDword(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue, kDesktopVersion));
}

TEST(Pictoreg, AnswersWhatTheInstallerRecorded) {
    ClearCallLog();
    // A root that was never installed records nothing.
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    EXPECT_EQ(GetOrvoDesktopVersion(), 0);
    RecordInstallation();
    EXPECT_EQ(GetOrvoInstDirectory(), std::u16string(u"/opt/Orvo Caf\u00E9"));
    EXPECT_EQ(GetOrvoDesktopVersion(), 1);
    EXPECT_TRUE(registry::SetDword(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue, 2));
    EXPECT_EQ(GetOrvoDesktopVersion(), 2);
    EXPECT_TRUE(registry::DeleteValue(registry::Hive::LocalMachine, kDesktopKey, kDesktopPathValue));
    EXPECT_TRUE(registry::DeleteValue(registry::Hive::LocalMachine, kDesktopKey, kDesktopVersionValue));
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    EXPECT_EQ(GetOrvoDesktopVersion(), 0);
    // Only the library's own calls are logged, not the direct registry writes: seven reads, in
    // order.
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"GetOrvoInstDirectory", "GetOrvoDesktopVersion",
                                                    "GetOrvoInstDirectory", "GetOrvoDesktopVersion",
                                                    "GetOrvoDesktopVersion", "GetOrvoInstDirectory",
                                                    "GetOrvoDesktopVersion"}));
}

TEST(Pictoreg, ADataRootThatCannotBeMadeRaises) {
    // A file sits where the registry folder would be. The read still answers empty rather than
    // raising, since the root itself exists.
    ASSERT_EQ(::mkdir(root::Path().c_str(), 0700), 0);
    std::string blocker = root::Path() + "/registry";
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The registry folder is a file: the registry cannot be read.
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    ::setenv("ORVO_ROOT", (blocker + "/below").c_str(), 1);
    EXPECT_THROW(GetOrvoInstDirectory(), Error);
    EXPECT_THROW(GetOrvoDesktopVersion(), Error);
}

TEST(Pictoreg, InjectedFaultsHitOnlyTheNextCall) {
    RecordInstallation();
    FailNextCall(Fault::kRaise);
    EXPECT_THROW(GetOrvoInstDirectory(), Error);
    FailNextCall(Fault::kEmpty);
    // The empty answer lasts one call; the next read returns the recorded path again.
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    EXPECT_FALSE(GetOrvoInstDirectory().empty());
    FailNextCall(Fault::kWrongVersion);
    EXPECT_EQ(GetOrvoDesktopVersion(), 0);
    EXPECT_EQ(GetOrvoDesktopVersion(), 1);
}

TEST(Pictoreg, WideTextsRoundTripThroughUtf8) {
    for (std::string s : {"", "C:\\Orvo Desktop", "Caf\xC3\xA9", "\xF0\x9F\x98\x80 x"})
        EXPECT_EQ(WideToUtf8(Utf8ToWide(s)), s);
    // The four-byte UTF-8 sequence becomes two UTF-16 units.
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80").size(), 2u);
    // A lone high surrogate and a truncated UTF-8 sequence each become the replacement character.
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToWide("a\xC3"), std::u16string(u"a\uFFFD"));
}

}  // namespace
}  // namespace orvo::pictoreg
