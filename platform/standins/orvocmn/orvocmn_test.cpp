// The common library's font face and preference queries.
#include "platform/standins/orvocmn/orvocmn.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/base/text/text.h"

namespace orvo::orvocmn {
namespace {

TEST(OrvoCmn, FontFaceAndPreferencesLoggedAndFailingOnRequest) {
    testing::ScopedRoot root;
    ClearCallLogForTesting();
    EXPECT_EQ(kUiFontFace, QueryUiFontFace(30018, 12533));
    // A missing profile, a value, a text that is no number.
    EXPECT_EQ(1, ReadSuitePreference("Preferences", "Private", 1));
    ASSERT_TRUE(files::WriteWholeFile(text::JoinPath(root::DesktopFolder(), "OrvoDesktop.ini"),
                                      std::string("[Preferences]\r\nPrivate=0\r\nMask=yes\r\n")));
    EXPECT_EQ(0, ReadSuitePreference("Preferences", "Private", 1));
    EXPECT_EQ(7, ReadSuitePreference("Preferences", "Mask", 7));
    FailNextCallForTesting();
    EXPECT_EQ("", QueryUiFontFace(30018, 12533));
    FailNextCallForTesting();
    EXPECT_EQ(1, ReadSuitePreference("Preferences", "Private", 1));
    EXPECT_EQ(
        (std::vector<std::string>{"QueryUiFontFace 30018 12533", "ReadSuitePreference Preferences Private",
                                  "ReadSuitePreference Preferences Private", "ReadSuitePreference Preferences Mask",
                                  "QueryUiFontFace 30018 12533", "ReadSuitePreference Preferences Private"}),
        CallLogForTesting());
}

}  // namespace
}  // namespace orvo::orvocmn
