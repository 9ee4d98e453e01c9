#include <gtest/gtest.h>

#include <string>

#include "mail/smapi/smapi_app.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"

namespace orvo::mail {
namespace {

// The seconds `date` gives for a local date and time.
std::int64_t DateSeconds(const std::string& when) {
    std::string out;
    EXPECT_EQ(0, testing::RunCommand("date -d '" + when + "' +%s", &out)) << when;
    return std::stoll(out);
}

TEST(ParseMapiDate, ReadsAndClampsAsLocalTime) {
    testing::ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        const char* text;
        const char* local;  // what `date -d` reads, "" for 0
    } cases[] = {
        {"2001/07/04 09:30", "2001-07-04 09:30:00"},
        {"1965/07/04 25:70", "1970-07-04 23:59:00"},
        {"2001/01/15 12:00", "2001-01-15 12:00:00"},  // winter time
        {"2001/13/00 00:00", "2001-12-01 00:00:00"},
        {"2001/7/4", "2001-07-04 04:04:00"},          // the last number fills what is missing
        {"2001/07/04 ", "2001-07-04 00:00:00"},       // the text ended after a separator
        {"2001/xx/04 09:30", "2001-01-04 09:30:00"},  // not numeric: 0, then clamped
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::int64_t want = *c.local ? DateSeconds(c.local) : 0;
        EXPECT_EQ(want, ParseMapiDate(c.text)) << c.text;
    }
    // A year read as 2038 lies past the 32-bit range from January 19th.
    EXPECT_EQ(INT32_MAX, ParseMapiDate("99999999999/07/04 09:30"));
}

TEST(FormatRecipient, AddressThenNameInParentheses) {
    struct Case {
        const char* address;
        const char* name;
        const char* shown;
    } cases[] = {
        {"work@example.org", "Work", "work@example.org (Work)"},
        {"", "Name <addr@example.org>", "addr@example.org (Name)"},
        {"addr@example.org (Name)", "", "addr@example.org (Name)"},
        {"addr@example.org", "addr@example.org", "addr@example.org"},
        {"addr@example.org", "ADDR@example.org", "addr@example.org (ADDR@example.org)"},  // with case
        {"", "Just A Name", "Just A Name"},
        {"only@example.org", "", "only@example.org"},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, FormatRecipient(c.address, c.name)) << c.address << "|" << c.name;
}

TEST(IsReadTemporaryFile, OnlyRealFilesInsideThePrivateTemporaryFolder) {
    const std::string temp = root::PrivateTemp();
    const std::string outside = root::Sub("outside");
    testing::WriteAll(temp + "/a.txt", "a");
    testing::WriteAll(outside + "/b.txt", "b");
    ASSERT_EQ(
        0, testing::RunCommand("mkdir -p '" + temp + "/sub' && echo c > '" + temp + "/sub/c.txt' && ln -s '" + outside +
                               "/b.txt' '" + temp + "/link.txt' && ln -s '" + outside + "' '" + temp + "/linked'"));
    struct Case {
        std::string path;
        bool deletable;
    } cases[] = {
        {temp + "/a.txt", true},
        {temp + "/sub/c.txt", true},
        {temp + "/sub/../a.txt", true},
        {outside + "/b.txt", false},
        {temp + "/../outside/b.txt", false},
        {temp + "/link.txt", false},      // a link, whatever it points to
        {temp + "/linked/b.txt", false},  // through a linked folder
        {temp + "/sub", false},           // a folder
        {temp, false},
        {temp + "/missing.txt", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.deletable, IsReadTemporaryFile(c.path)) << c.path;
}

}  // namespace
}  // namespace orvo::mail
