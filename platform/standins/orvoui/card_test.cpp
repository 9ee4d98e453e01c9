// The UI library's card base and its password prompts.
#include "platform/standins/orvoui/card.h"

#include <gtest/gtest.h>

#include "platform/desktop/clipboard/clipboard.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/orvoui/password.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::orvoui {
namespace {

// The WS_VISIBLE bit, as card.cpp tests it.
constexpr unsigned kVisible = 0x10000000u;

// The clipboard is reset before and after each test so that block counts start from zero. The card
// is made visible in a shown form with id 2002 at x 10, width 200 and height 100.
class Card : public ::testing::Test {
protected:
    void SetUp() override {
        clipboard::ResetForTesting();
        form.create();
        form.showForm();
        ASSERT_TRUE(card.Create(nullptr, "", kVisible, {10, 0, 200, 100}, &form, 2002));
    }
    void TearDown() override { clipboard::ResetForTesting(); }
    void Fill() {
        card.ClearCardData();
        card.SetHeaderText("Paris");
        card.TitleLines().push_back("Taxi");
        card.SetCardLabeledField("Date:", "3/4/2024", 0, 0);
        card.SetCardLabeledField("Vendor:", "Deli", 0, 0);
        card.SetPrivate(true);
        // The attendees end in "\r\n" to exercise the rule that adds no second line end before the
        // note.
        card.SetAttendees("Attendees:", "Ann\r\n");
        card.SetNote("Receipt lost");
        card.FormatCard();
    }
    ui::Application app;
    ui::Form form{"Host"};
    COrvoUICard card;
};

TEST_F(Card, LaysOutDumpsSelectsAndCopies) {
    Fill();
    // A second Create fails and the earlier bounds stay.
    EXPECT_FALSE(card.Create(nullptr, "", kVisible, {}, &form, 2002));
    EXPECT_EQ(card.window()->bounds(), (ui::Bounds{10, 0, 200, 100}));
    EXPECT_EQ(card.Text(), "Paris\r\nTaxi\r\nDate: 3/4/2024\r\nVendor: Deli\r\nAttendees: Ann\r\nReceipt lost");
    const std::string dump = ui::DumpText(form);
    EXPECT_NE(
        dump.find("  Card 2002 header=\"Paris\" title=\"Taxi\" private\n"
                  "    \"Date: 3/4/2024\"\n    \"Vendor: Deli\"\n    \"Attendees: Ann\"\n    note \"Receipt lost\"\n"),
        std::string::npos)
        << dump;

    struct Probe : mfc::CCmdUI {
        // -1 until OnUpdateCopy calls Enable.
        int enabled = -1;
        void Enable(bool on) override { enabled = on; }
    } probe;
    card.OnUpdateCopy(&probe);
    EXPECT_EQ(probe.enabled, 0);
    EXPECT_FALSE(card.CopySelection());
    // "Paris\r\n" is 7 characters, so offsets 7 to 11 are "Taxi".
    card.SetSel(7, 11);
    EXPECT_EQ(card.GetSelectedText(), "Taxi");
    card.OnUpdateCopy(&probe);
    EXPECT_EQ(probe.enabled, 1);
    EXPECT_TRUE(card.CopySelection());
    EXPECT_EQ(clipboard::TextForTesting(), "Taxi");
    card.SetSel(0, -1);
    EXPECT_EQ(card.GetSelectedText(), card.Text());
    // A start past the text is clamped to its end, leaving nothing selected.
    card.SetSel(500, 2);
    EXPECT_EQ(card.GetSelectedText(), "");
    // A clipboard held elsewhere: nothing copied, and said so by the result.
    card.SetSel(0, 5);
    // The open fails once; the new block must be freed, so only the block from the earlier copy
    // stays live.
    clipboard::FailNextOpenForTesting();
    EXPECT_FALSE(card.CopySelection());
    EXPECT_EQ(clipboard::LiveBlocksForTesting(), 1u);  // the earlier copy's block only
    card.ClearSelection();
    EXPECT_EQ(card.GetSelectedText(), "");

    EXPECT_FALSE(card.HasFocus());
    card.window()->setFocus();
    EXPECT_TRUE(card.HasFocus());
}

TEST_F(Card, AMaskedCardShowsNothingAndAnEmptyOneNoLine) {
    Fill();
    card.MaskCard();
    card.FormatCard();
    EXPECT_TRUE(card.IsMasked());
    EXPECT_TRUE(card.Fields().empty());
    EXPECT_EQ(card.Text(), "");
    EXPECT_NE(ui::DumpText(form).find("  Card 2002 masked\n"), std::string::npos) << ui::DumpText(form);
    card.ClearCardData();
    card.FormatCard();
    EXPECT_FALSE(card.IsMasked());
    EXPECT_NE(ui::DumpText(form).find("  Card 2002 header=\"\"\n"), std::string::npos) << ui::DumpText(form);
}

TEST_F(Card, ADoubleClickAsksTheParentToOpenTheRecord) {
    std::vector<std::intptr_t> commands;
    form.messageHandlers[ui::WM_COMMAND] = [&](ui::Message& m) { commands.push_back(m.wParam); };
    EXPECT_TRUE(card.window()->dblClick());
    // The command was posted, so it arrives only once messages are processed.
    app.processMessages();
    EXPECT_EQ(commands, std::vector<std::intptr_t>{2002});
}

// The password of the desktop's current user: none grants at once; a
// wrong one says so and asks again; Cancel refuses; a store that cannot
// tell asks and grants nothing.
TEST(OrvoPassword, TheCurrentUsersPasswordGuardsMaskedRecords) {
    ui::Application app;
    ui::ScriptedAnswerer answers;
    ASSERT_EQ(userstore::InitialiseStore(), userstore::kOk);
    ASSERT_TRUE(OUISetCurrentUser("Orvo User"));
    EXPECT_EQ(OUIGetCurrentUser(), "Orvo User");
    // The user has no password yet, so access is granted without any dialog.
    EXPECT_TRUE(PromptForPasswordWhileMasking());
    EXPECT_TRUE(answers.modalDialogs.empty());

    userstore::User u;
    ASSERT_EQ(userstore::FindUserByName("Orvo User", u), userstore::kOk);
    ASSERT_EQ(userstore::SetPassword(u.id, "secret"), userstore::kOk);
    // Builds a dialog answer that types the text into the "Password" edit and closes with the
    // given result.
    auto type = [](const char* text, ui::Result r) {
        return [text, r](ui::Form& f) {
            dynamic_cast<ui::Edit*>(f.findComponent("Password"))->setText(text);
            return r;
        };
    };
    answers.modalAnswers = {type("wrong", ui::Result::Ok), type("SECRET", ui::Result::Ok)};
    // The wrong entry brings one message box and a second prompt. "SECRET" is then accepted for
    // "secret", so this check ignores case.
    EXPECT_TRUE(PromptForPassword());
    EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"The password is not correct."});
    answers.modalAnswers = {type("secret", ui::Result::Cancel)};
    EXPECT_FALSE(PromptForPasswordWhileMasking());

    // An unknown or empty user still gets the dialog, but the password cannot be checked, so a
    // message box appears and access is refused.
    for (const char* user : {"Nobody", ""}) {
        ASSERT_TRUE(OUISetCurrentUser(user));
        answers.boxes.clear();
        answers.modalDialogs.clear();
        answers.modalAnswers = {type("secret", ui::Result::Ok)};
        EXPECT_FALSE(PromptForPassword()) << user;
        EXPECT_EQ(answers.modalDialogs, std::vector<std::string>{"PasswordDialog"});
        EXPECT_EQ(answers.boxTexts(), std::vector<std::string>{"The password cannot be checked."});
    }
    ASSERT_TRUE(OUISetCurrentUser("Orvo User"));
    // A failing store refuses access even with the right password.
    userstore::FailNextCallForTesting(userstore::kCannotAccess);
    answers.modalAnswers = {type("secret", ui::Result::Ok)};
    EXPECT_FALSE(PromptForPassword());
}

}  // namespace
}  // namespace orvo::orvoui
