#include "platform/suite/pictoreg/pictoreg.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "platform/root/root.h"

namespace orvo::pictoreg {
namespace {

TEST(Pictoreg, AnswersWhatTheDefaultInstallationRecorded) {
    ClearCallLog();
    EXPECT_EQ(WideToUtf8(GetOrvoInstDirectory()), root::DesktopFolder());
    EXPECT_EQ(GetOrvoDesktopVersion(), 1);
    registry::SetDword(registry::Hive::LocalMachine, root::kDesktopKey, root::kDesktopVersionValue, 2);
    EXPECT_EQ(GetOrvoDesktopVersion(), 2);
    registry::DeleteValue(registry::Hive::LocalMachine, root::kDesktopKey, root::kDesktopPathValue);
    registry::DeleteValue(registry::Hive::LocalMachine, root::kDesktopKey, root::kDesktopVersionValue);
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    EXPECT_EQ(GetOrvoDesktopVersion(), 0);
    EXPECT_EQ(CallLog(), (std::vector<std::string>{"GetOrvoInstDirectory", "GetOrvoDesktopVersion",
                                                    "GetOrvoDesktopVersion", "GetOrvoInstDirectory",
                                                    "GetOrvoDesktopVersion"}));
}

TEST(Pictoreg, InjectedFaultsHitOnlyTheNextCall) {
    FailNextCall(Fault::kRaise);
    EXPECT_THROW(GetOrvoInstDirectory(), Error);
    FailNextCall(Fault::kEmpty);
    EXPECT_TRUE(GetOrvoInstDirectory().empty());
    EXPECT_FALSE(GetOrvoInstDirectory().empty());
    FailNextCall(Fault::kWrongVersion);
    EXPECT_EQ(GetOrvoDesktopVersion(), 0);
    EXPECT_EQ(GetOrvoDesktopVersion(), 1);
}

TEST(Pictoreg, WideTextsRoundTripThroughUtf8) {
    for (std::string s : {"", "C:\\Orvo Desktop", "Caf\xC3\xA9", "\xF0\x9F\x98\x80 x"})
        EXPECT_EQ(WideToUtf8(Utf8ToWide(s)), s);
    EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80").size(), 2u);
    EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToWide("a\xC3"), std::u16string(u"a\uFFFD"));
}

}  // namespace
}  // namespace orvo::pictoreg
