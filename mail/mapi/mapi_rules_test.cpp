/*
 * Table tests for the mapping rules. They cover recipient texts, list joining, relation and
 * priority, file times checked under several time zones, and the size and value rule for the
 * installation value. The file-time test changes TZ and sets it back before its zone-free checks.
 */
#include "mail/mapi/mapi_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace orvo::mail::mapirules {
namespace {

// The cases include exact-case name comparison, the EX rule with and without a name, prefixes for
// types other than smtp, and braces around texts that hold a comma.
TEST(MapiRules, RecipientTextFromTypeAddressAndName) {
    const struct {
        const char *type, *address, *name, *expected;
    } cases[] = {
        {"SMTP", "ann@example.org", "Ann", "ann@example.org (Ann)"},
        {"smtp", "ann@example.org", "", "ann@example.org"},
        {"SMTP", "", "Ann", "Ann"},
        {"smtp", "ann@example.org", "ann@example.org", "ann@example.org"},
        {"smtp", "Ann@example.org", "ann@example.org", "Ann@example.org (ann@example.org)"},  // with case
        {"EX", "/o=Org/cn=ann", "Ann", "Ann"},
        {"ex", "/o=Org/cn=ann", "", "ex:/o=Org/cn=ann"},
        {"X400", "c=us;a=x", "Ann", "X400:c=us;a=x (Ann)"},
        {"X400", "", "Ann", "Ann"},
        {"", "ann@example.org", "Ann", "ann@example.org (Ann)"},
        {"", "", "Ann", "Ann"},
        {"", "", "", ""},
        {"SMTP", "ann@example.org", "Smith, Ann", "{ann@example.org (Smith, Ann)}"},
        {"EX", "x", "Smith, Ann", "{Smith, Ann}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, RecipientText(c.type, c.address, c.name)) << c.type << "|" << c.address << "|" << c.name;
}

TEST(MapiRules, ListsJoinAndSkipEmptyTexts) {
    std::string list;
    AppendRecipient(list, "");
    AppendRecipient(list, "a");
    AppendRecipient(list, "");
    // This text keeps its inner comma. Only one comma is added between entries.
    AppendRecipient(list, "{b, c}");
    EXPECT_EQ("a,{b, c}", list);
    std::string names;
    AppendAttachment(names, "one.txt");
    AppendAttachment(names, "Unknown Attachment");
    EXPECT_EQ("\tone.txt\n\tUnknown Attachment", names);
}

TEST(MapiRules, RelationAndPriorityMapping) {
    using B = std::optional<bool>;
    // The first two cases show that once `toMe` is true, `ccMe` does not matter.
    EXPECT_EQ(0, Relation(B(true), B()));
    EXPECT_EQ(0, Relation(B(true), B(true)));
    EXPECT_EQ(1, Relation(B(false), B(true)));
    EXPECT_EQ(2, Relation(B(false), B(false)));
    EXPECT_EQ(std::nullopt, Relation(B(), B(true)));
    EXPECT_EQ(std::nullopt, Relation(B(false), B()));

    EXPECT_EQ(0, PriorityOfImportance(2));
    EXPECT_EQ(1, PriorityOfImportance(1));
    EXPECT_EQ(2, PriorityOfImportance(0));
    EXPECT_EQ(1, PriorityOfImportance(7));
    EXPECT_EQ(1, PriorityOfImportance(-1));
    // Priorities 0 to 2 map to importance and back unchanged. Out-of-range values only come back
    // as normal.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(p, PriorityOfImportance(ImportanceOfPriority(p)));
    EXPECT_EQ(1, ImportanceOfPriority(3));
    EXPECT_EQ(1, ImportanceOfPriority(-1));
}

TEST(MapiRules, FileTimesBecomeTheLocalCalendarSeconds) {
    // 2026-03-01 12:00:00 UTC.
    const std::uint64_t ft = (1772366400ULL + 11644473600ULL) * 10000000ULL + 1234567;
    const char* oldTz = std::getenv("TZ");
    const std::string kept = oldTz ? oldTz : "";
    // The same instant must give the same result in each zone, since every expectation here is the
    // UTC second count.
    for (const char* tz : {"UTC", "Europe/Berlin", "America/New_York"}) {
        setenv("TZ", tz, 1);
        tzset();
        EXPECT_EQ(1772366400, MessageTimeOfFileTime(ft)) << tz;
    }
    // TZ is restored, or unset when it was unset before, so later tests see the original zone.
    oldTz ? setenv("TZ", kept.c_str(), 1) : unsetenv("TZ");
    tzset();
    // Zero seconds since 1601 lies before 1970, so `utc` is negative and the function returns 0.
    EXPECT_EQ(0, MessageTimeOfFileTime(0));
    EXPECT_EQ(0, MessageTimeOfFileTime(UINT64_MAX));
    // 2^31 seconds after 1970 is over INT32_MAX - 86400, so it is refused before any local
    // conversion.
    EXPECT_EQ(0, MessageTimeOfFileTime((0x80000000ULL + 11644473600ULL) * 10000000ULL));
}

TEST(MapiRules, InstalledValueFitsTenBytesAndSaysOne) {
    using S = std::optional<std::string>;
    EXPECT_TRUE(InstalledValueSaysYes(S("1")));
    // The size is 9, and 9 + 1 = 10 is not over the buffer. `strcmp` stops at the NUL and sees
    // "1".
    EXPECT_TRUE(InstalledValueSaysYes(S(std::string("1\0abcdefg", 9))));  // 9 bytes and the NUL fit
    // Ten bytes plus the NUL need 11, which is over the buffer of 10.
    EXPECT_FALSE(InstalledValueSaysYes(S(std::string("1\0abcdefgh", 10))));
    EXPECT_FALSE(InstalledValueSaysYes(S("0")));
    EXPECT_FALSE(InstalledValueSaysYes(S("")));
    EXPECT_FALSE(InstalledValueSaysYes(S("11")));
    EXPECT_FALSE(InstalledValueSaysYes(S()));
}

}  // namespace
}  // namespace orvo::mail::mapirules
