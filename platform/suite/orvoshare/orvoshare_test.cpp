/*
 * Checks the shared library's path trimming, and that its start is counted and logged.
 */
#include "platform/suite/orvoshare/orvoshare.h"

#include <gtest/gtest.h>

namespace orvo::orvoshare {
namespace {

TEST(OrvoShare, DeleteBackslashOrSlashDropsOneFinalSeparator) {
    // Only one trailing separator goes: a path ending in two backslashes keeps one, a drive root
    // keeps its own, and an empty path stays empty.
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {{"C:\\Data\\", "C:\\Data"}, {"C:\\Data", "C:\\Data"}, {"/home/u/", "/home/u"},
                 {"a\\\\", "a\\"},          {"C:\\", "C:\\"},         {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(DeleteBackslashOrSlash(c.in), c.want) << c.in;
}

TEST(OrvoShare, StartIsCountedAndLogged) {
    ClearCallLogForTesting();
    int before = InitCountForTesting();
    ShareLibraryInit();
    EXPECT_EQ(InitCountForTesting(), before + 1);
    EXPECT_EQ(CallLogForTesting(), std::vector<std::string>{"ShareLibraryInit"});
}

}  // namespace
}  // namespace orvo::orvoshare
