/*
 * Checks the settings key's read rules against stored string values under the real current-user
 * key "Nuvex-Album". Each case writes or deletes value "V" and reads it as an integer and as a
 * Boolean with defaults 77 and true. It then checks the raw registry contents of the Boolean and
 * integer writers.
 */
#include "album/model/settings_file.h"

#include <gtest/gtest.h>

#include "platform/desktop/registry/registry.h"

namespace orvo::album {
namespace {

using registry::Hive;

TEST(SettingsFile, ValuesAreStringsReadWithTheClassLibraryRules) {
    TSettingsFile s("Nuvex-Album");
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(registry::KeyExists(Hive::CurrentUser, "Nuvex-Album"));
    struct Case {
        const char* stored;  // nullptr: absent
        int asInt;           // default 77
        bool asBool;         // default true
    } cases[] = {
        {"12", 12, true}, {"-5", -5, true},          {"$1F", 31, true},   {"0", 0, false},  {"12ab", 77, true},
        {"", 77, true},   {"99999999999", 77, true}, {nullptr, 77, true}, {" 1", 77, true}, {"+8", 8, true},
    };
    for (const Case& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(s.WriteString("V", c.stored));
        } else {
            (void)registry::DeleteValue(Hive::CurrentUser, "Nuvex-Album", "V");  // absent or removed
        }
        EXPECT_EQ(s.ReadInteger("V", 77), c.asInt) << (c.stored ? c.stored : "(absent)");
        EXPECT_EQ(s.ReadBool("V", true), c.asBool) << (c.stored ? c.stored : "(absent)");
    }
    s.WriteBool("B", false);
    s.WriteInteger("I", -42);
    EXPECT_EQ(registry::GetString(Hive::CurrentUser, "Nuvex-Album", "B"), "0");
    EXPECT_EQ(registry::GetString(Hive::CurrentUser, "Nuvex-Album", "I"), "-42");
    // No number-typed value exists: the integer was written as a string.
    EXPECT_FALSE(registry::GetDword(Hive::CurrentUser, "Nuvex-Album", "I").has_value());
    EXPECT_EQ(s.ReadString("missing", "def"), "def");
}

}  // namespace
}  // namespace orvo::album
