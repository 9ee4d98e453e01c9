// The desktop users as the album reads them, and the check of a typed
// password; no window.
#include "album/model/users.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "album/model/album_session.h"
#include "album/model/passwords.h"
#include "album/model/settings_file.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album {
namespace {

void AddUser(const std::string& name, const std::string& password = "") {
    std::uint32_t id = 0;
    ASSERT_EQ(userstore::AddUser(name, &id), 0) << name;
    if (!password.empty()) {
        ASSERT_EQ(userstore::SetPassword(id, password), 0);
    }
}

// A store with users never asks for the first one.
bool NoQuestion(std::string*) {
    ADD_FAILURE() << "the first user was asked for";
    return false;
}

TEST(Users, ListHoldsNamesAndStoredPasswordsInStoreOrder) {
    install::Ensure();
    AddUser("Alice", "secret");
    AddUser("Bob");
    std::vector<std::string> names, passwords;
    ASSERT_TRUE(LoadUserList(&names, &passwords, NoQuestion));
    EXPECT_EQ(names, (std::vector<std::string>{"Orvo User", "Alice", "Bob"}));
    EXPECT_EQ(passwords, (std::vector<std::string>{"", "secret", ""}));
    EXPECT_FALSE(LoadUserList(&names, nullptr, NoQuestion));
    EXPECT_EQ(GetUserDirectoryName("alice"), "Alice");
    EXPECT_EQ(GetUserDirectoryName("nobody"), "");
    userstore::FailNextCallForTesting(userstore::kCannotAccess);
    EXPECT_FALSE(LoadUserList(&names, &passwords, NoQuestion)) << "a failing store gives no list";

    // The calls are the count, then per user its entry and its password: the
    // second user's password read fails. A store that fails part-way gives
    // no list (a shorter one would pass for the whole), but every name read
    // keeps a password entry at its index.
    userstore::FailNextCallForTesting(userstore::kCannotAccess, 4);
    EXPECT_FALSE(LoadUserList(&names, &passwords, NoQuestion));
    EXPECT_EQ(names, (std::vector<std::string>{"Orvo User", "Alice"}));
    EXPECT_EQ(passwords, (std::vector<std::string>{"", ""}));
    // A user entry that cannot be read fails the list the same way.
    userstore::FailNextCallForTesting(userstore::kCannotAccess, 3);
    EXPECT_FALSE(LoadUserList(&names, &passwords, NoQuestion));
    EXPECT_EQ(names.size(), passwords.size());
}

TEST(Users, StoreErrorTexts) {
    EXPECT_EQ(UserStoreErrorText(-500), "No users data store was found.");
    EXPECT_EQ(UserStoreErrorText(-523), "The specified user already exists. ");
    EXPECT_EQ(UserStoreErrorText(-521), "A value for the Core\\Path configuration entry does not exist.");
    EXPECT_EQ(UserStoreErrorText(-1), "Unknow Error");
}

TEST(Passwords, CheckFollowsStoredTextFallbackAndLowerCase) {
    install::Ensure();
    AddUser("Alice", "secret");
    AddUser("Marked", std::string(kFallbackMarker, 8));
    struct Case {
        const char* user;
        const char* typed;
        const char* fallback;  // nullptr: none set
        bool ok;
    } cases[] = {
        {"Orvo User", "", nullptr, true},   {"Orvo User", "x", nullptr, false}, {"Alice", "secret", nullptr, true},
        {"Alice", "SeCrEt", nullptr, true}, {"Alice", "", nullptr, false},      {"Alice", "wrong", nullptr, false},
        {"Marked", "open", "open", true},   {"Marked", "open", nullptr, false}, {"Marked", "OPEN", "open", false},
        {"Nobody", "", nullptr, false},
    };
    for (const Case& c : cases) {
        TSettingsFile s(kSettingsKey);
        s.WriteString("FallbackPassword", c.fallback ? c.fallback : "");
        EXPECT_EQ(CheckUserPassword(c.user, c.typed), c.ok) << c.user << " / " << c.typed;
    }
}

}  // namespace
}  // namespace orvo::album
