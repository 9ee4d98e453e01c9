/*
 * Tests CPluginSettings and the three plug-in layouts against the user-data store. The tests cover
 * what Load returns and keeps when no mail system is stored, the sections and keys that Save
 * writes and Load reads back, and fields that come from a layout filled in after construction.
 * They also cover incomplete settings that write nothing, two mail systems sharing one base
 * section, and how long, failed and malformed reads come back. Each test first calls
 * install::Ensure. Results are checked by reading the store directly with userstore::ReadValue,
 * not through the class under test.
 */
#include "mail/framework/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mail/framework/scrambler.h"
#include "platform/base/root/root.h"
#include "platform/base/testing/testing.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::mail {
namespace {

// Every test reads and writes the store's default user.
constexpr std::uint32_t kUser = userstore::kDefaultUserId;

// "<absent>" is passed as the default value, so a key that was never written reads as that text,
// while a key written empty reads as "".
std::string Stored(const std::string& section, const std::string& key) {
    std::string v;
    EXPECT_EQ(userstore::kOk, userstore::ReadValue(kUser, section, key, "<absent>", v));
    return v;
}

class PluginSettings : public ::testing::Test {
protected:
    // The result of install::Ensure is ignored.
    void SetUp() override { (void)install::Ensure(); }
};

// Each layout's loadWithoutNameGives is checked: false for Vim, true for MAPI and SMAPI.
TEST_F(PluginSettings, NothingStoredLeavesTheObjectAndGivesEachPluginsResult) {
    struct Case {
        std::unique_ptr<CPluginSettings> s;
        bool result;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<CVimSettings>(), false});
    cases.push_back({std::make_unique<CMapiSettings>(), true});
    cases.push_back({std::make_unique<CSmapiSettings>(), true});
    for (Case& c : cases) {
        // The name is set before Load so the test can see that Load returns without touching the
        // object when it finds no name.
        c.s->SetMailSystem("kept");
        // An empty name makes Load fall back to the base section's MsgHostName key.
        EXPECT_EQ(c.result, c.s->Load(kUser, "")) << c.s->Layout().baseSection;
        EXPECT_EQ("kept", c.s->GetMailSystem());
    }
}

TEST_F(PluginSettings, SaveWritesTheLayoutsKeysAndLoadReadsThemBack) {
    CVimSettings vim;
    vim.SetMailSystem("Ambrel Tessivo 6.0 or higher");
    vim.SetUserAccount("jo");
    vim.SetPassword("s3cret pass");
    // The C++ literal holds the text \\server\po.
    vim.SetPostOfficePath("\\\\server\\po");
    vim.SetGateway("Internet");
    EXPECT_EQ(1, vim.Save(kUser));
    EXPECT_EQ("Ambrel Tessivo 6.0 or higher", Stored("VimPlugin", "MsgHostName"));
    const std::string section = "VimPlugin Ambrel Tessivo 6.0 or higher";
    EXPECT_EQ("jo", Stored(section, "UserAccount"));
    EXPECT_EQ("\\\\server\\po", Stored(section, "PostOfficePath"));
    EXPECT_EQ("Internet", Stored(section, "InternetGateway"));
    // "Membra" is the Vim layout's scrambled key, so the stored text matches the password only
    // after unscrambling.
    EXPECT_EQ("s3cret pass", UnscramblePassword(Stored(section, "Membra")));

    CVimSettings back;
    // The empty name makes Load read the base-section name that the Save above wrote.
    ASSERT_TRUE(back.Load(kUser, ""));
    EXPECT_EQ("jo", back.GetUserAccount());
    EXPECT_EQ("s3cret pass", back.GetPassword());
    EXPECT_EQ("\\\\server\\po", back.GetPostOfficePath());
    EXPECT_EQ("Internet", back.GetGateway());

    CMapiSettings mapi;
    mapi.SetMailSystem("Mail A");
    mapi.SetProfile("ProfileOne");
    EXPECT_EQ(1, mapi.Save(kUser));
    EXPECT_EQ("ProfileOne", Stored("MapiPlugin Mail A", "UserMAPIProfile"));

    CSmapiSettings smapi;
    smapi.SetMailSystem("Mail B");
    smapi.SetUserAccount("kim");
    smapi.SetPassword("pw");
    EXPECT_EQ(1, smapi.Save(kUser));
    EXPECT_EQ("kim", Stored("SmapiPlugin Mail B", "UserAccount"));
    EXPECT_EQ("pw", UnscramblePassword(Stored("SmapiPlugin Mail B", "UserPassword")));

    // No password in clear anywhere in the store's file.
    std::vector<std::uint8_t> file = testing::ReadAll(root::Path() + "/users/.store");
    const std::string bytes(file.begin(), file.end());
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    // The clear profile text is found, which shows the search would find clear text, so the
    // missing "s3cret" means the password really is scrambled.
    EXPECT_NE(bytes.find("ProfileOne"), std::string::npos);
}

TEST_F(PluginSettings, ALayoutMadeAfterTheSettingsObjectStillHoldsItsFields) {
    // An application object of static storage may make its settings before
    // the layout (a static of another file) is made: fields then come to
    // life on first use, and reading one never fails.
    SettingsLayout late{"LatePlugin", "MsgHostName", {}, {}, false};
    // The subclass makes the protected Field and SetField callable from the test.
    struct Late : CPluginSettings {
        using CPluginSettings::CPluginSettings;
        using CPluginSettings::Field;
        using CPluginSettings::SetField;
    } s(late);
    late.fields = {{"UserAccount", false}, {"Word", true}};
    late.required = {0};
    // Field(1) is past values_, so it gives empty text instead of failing.
    EXPECT_EQ("", s.Field(1));
    EXPECT_FALSE(s.IsComplete());
    s.SetMailSystem("M");
    // SetField first resizes values_ to the layout's two fields and then writes index 0.
    s.SetField(0, "jo");
    EXPECT_TRUE(s.IsComplete());
    EXPECT_EQ(1, s.Save(kUser));
    EXPECT_EQ("jo", Stored("LatePlugin M", "UserAccount"));
    // "Word" is a scrambled field and the empty password scrambles to empty text, so "" rather
    // than "<absent>" shows that the key was written.
    EXPECT_EQ("", Stored("LatePlugin M", "Word"));
    s.Clear();
    // Clear sizes values_ by the layout as it now stands.
    EXPECT_EQ("", s.Field(0));
}

TEST_F(PluginSettings, IncompleteSettingsWriteNothingAtAll) {
    // The log is cleared so that only this test's store calls are inspected.
    userstore::ClearCallLogForTesting();
    CVimSettings noPath;
    noPath.SetMailSystem("Ambrel Tessivo 6.0 or higher");
    noPath.SetUserAccount("jo");
    // Save gives 1 either way, so whether anything was written can only be seen in the call log.
    // Here the Vim settings lack the required PostOfficePath, the MAPI settings lack the profile,
    // and the SMAPI settings lack the mail-system name.
    EXPECT_EQ(1, noPath.Save(kUser));
    CMapiSettings noProfile;
    noProfile.SetMailSystem("Mail A");
    EXPECT_EQ(1, noProfile.Save(kUser));
    CSmapiSettings noName;
    noName.SetUserAccount("kim");
    EXPECT_EQ(1, noName.Save(kUser));
    for (const std::string& line : userstore::CallLogForTesting())
        EXPECT_EQ(line.find("WriteValue"), std::string::npos) << line;
    // Smapihand needs the mail-system name only.
    CSmapiSettings nameOnly;
    // The SMAPI layout's required list is empty, so the name alone makes the settings complete.
    nameOnly.SetMailSystem("Mail B");
    EXPECT_EQ(1, nameOnly.Save(kUser));
    EXPECT_EQ("Mail B", Stored("SmapiPlugin", "MsgHostName"));
    // The empty password is written as empty scrambled text, so the key reads "" and not
    // "<absent>".
    EXPECT_EQ("", Stored("SmapiPlugin Mail B", "UserPassword"));
}

TEST_F(PluginSettings, TwoMailSystemsKeepTheirSectionsAndTheBaseTheLastName) {
    CMapiSettings a, b;
    a.SetMailSystem("Mail A");
    a.SetProfile("first");
    b.SetMailSystem("Mail B");
    b.SetProfile("second");
    (void)a.Save(kUser);
    (void)b.Save(kUser);
    // The base section keeps the name of the last Save only.
    EXPECT_EQ("Mail B", Stored("MapiPlugin", "MsgHostName"));
    CMapiSettings s;
    // With a name given, Load reads that section directly and does not consult the base section.
    ASSERT_TRUE(s.Load(kUser, "Mail A"));
    EXPECT_EQ("first", s.GetProfile());
    // With no name given, Load falls back to the base section's name, "Mail B".
    ASSERT_TRUE(s.Load(kUser, ""));
    EXPECT_EQ("Mail B", s.GetMailSystem());
    EXPECT_EQ("second", s.GetProfile());
    s.Clear();
    EXPECT_EQ("", s.GetMailSystem());
    EXPECT_EQ("", s.GetProfile());
}

TEST_F(PluginSettings, ReadsAreCutEmptiedOnFailureAndMalformedPasswordsGiveNothing) {
    ASSERT_EQ(userstore::kOk, userstore::WriteValue(kUser, "MapiPlugin", "MsgHostName", "Mail A"));
    ASSERT_EQ(userstore::kOk,
              userstore::WriteValue(kUser, "MapiPlugin Mail A", "UserMAPIProfile", std::string(1100, 'p')));
    CMapiSettings s;
    ASSERT_TRUE(s.Load(kUser, ""));
    EXPECT_EQ(std::string(1023, 'p'), s.GetProfile());

    // A failed read gives the empty text, never what an earlier read left.
    userstore::FailNextCallForTesting(userstore::kCannotAccess, 1);  // the profile's read
    // The name read succeeds and the profile read fails. Each read starts from an empty buffer, so
    // the profile is "" rather than the 1023 'p's from the earlier Load.
    ASSERT_TRUE(s.Load(kUser, ""));
    EXPECT_EQ("Mail A", s.GetMailSystem());
    EXPECT_EQ("", s.GetProfile());

    ASSERT_EQ(userstore::kOk, userstore::WriteValue(kUser, "SmapiPlugin", "MsgHostName", "Mail B"));
    // A non-digit field, text with no '#', and a value over 255.
    for (const char* stored : {"#1#2#x", "plain", "#999"}) {
        ASSERT_EQ(userstore::kOk, userstore::WriteValue(kUser, "SmapiPlugin Mail B", "UserPassword", stored));
        CSmapiSettings p;
        // "old" is set first so the test shows that Load replaces the password with "" instead of
        // keeping the earlier value.
        p.SetPassword("old");
        ASSERT_TRUE(p.Load(kUser, ""));
        EXPECT_EQ("", p.GetPassword()) << stored;
    }
}

}  // namespace
}  // namespace orvo::mail
