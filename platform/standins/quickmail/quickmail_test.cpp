#include "platform/standins/quickmail/quickmail.h"

#include <gtest/gtest.h>

#include "platform/base/testing/testing.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/install/install.h"
#include "platform/standins/mapi/mapi32.h"
#include "platform/standins/mapi/simple_mapi.h"
#include "platform/standins/mapi/store.h"

namespace orvo::quickmail {
namespace {

namespace ms = orvo::mapi::store;

class QuickMail : public ::testing::Test {
protected:
    void SetUp() override {
        (void)install::Ensure();
        std::string error;
        ASSERT_TRUE(mapi::Install(&error)) << error;
        home = ms::AddProfile("Home", true, "Home", "home@example.org");
        // Faults set by an earlier test must not reach this one.
        mapi::ClearFaultsForTesting();
        testing::WriteAll(dir / "a.jpg", std::string("AAAA"));
        testing::WriteAll(dir / "b.jpg", std::string("BBBBBBBB"));
        mail.Subject = "My Photos";
        mail.Attachments = {(dir / "a.jpg").string(), (dir / "b.jpg").string()};
    }
    void TearDown() override {
        loader::ClearMissingForTesting();
        mapi::ClearFaultsForTesting();
        // A load count of zero means each Send freed the library it loaded, on failure paths as
        // well as on success.
        EXPECT_EQ(0, loader::LoadCountForTesting("mapi32.dll"));  // freed after each sending
    }
    // What reached the Home profile's Sent folder, each message paired with a number.
    std::vector<std::pair<std::uint32_t, ms::Message>> Sent() { return ms::ReadFolder(home.store, ms::Folder::Sent); }

    testing::ScratchDir dir;
    ms::Profile home;
    ui::ScriptedAnswerer answers;
    TAFQuickMail mail{nullptr, "AFQuickMail1"};
};

TEST_F(QuickMail, TheComposeWindowSendsTheFilesToWhomThePersonNames) {
    // The answer fills the window's "To" edit, so the recipient comes from the person while
    // Recipients stays empty.
    answers.modalAnswers.push_back([](ui::Form& f) {
        static_cast<ui::Edit*>(f.findComponent("To"))->setText("friend@example.org");
        return ui::Result::Ok;
    });
    ASSERT_TRUE(mail.Send());
    EXPECT_TRUE(answers.boxes.empty());
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const ms::Message& m = sent[0].second;
    EXPECT_EQ(ms::Text(m.props, mapi::PR_SUBJECT), "My Photos");
    ASSERT_EQ(m.attachments.size(), 2u);
    // Attachments keep the order of Attachments, and the stored name is the file-name part, not
    // the whole path.
    EXPECT_EQ(ms::Text(m.attachments[0], mapi::PR_ATTACH_LONG_FILENAME), "a.jpg");
    // The second attachment carries b.jpg's eight bytes.
    EXPECT_EQ(ms::Text(m.attachments[1], mapi::PR_ATTACH_DATA_BIN), "BBBBBBBB");
}

TEST_F(QuickMail, CancelSendsNothingAndShowsNoBox) {
    // Cancelling makes the call answer MAPI_USER_ABORT, which Send treats as no error and so shows
    // no box.
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    EXPECT_FALSE(mail.Send());
    EXPECT_EQ(mail.lastResult(), smapi::MAPI_USER_ABORT);
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(QuickMail, EveryFailureShowsTheErrorText) {
    struct Case {
        const char* what;
        std::function<void()> inject;
    } cases[] = {
        {"library missing", [] { loader::SetMissingForTesting("mapi32.dll"); }},
        {"call missing", [] { loader::SetMissingForTesting("mapi32.dll", "MAPISendMail"); }},
        {"call fails", [] { mapi::FailCallForTesting("MAPISendMail", 1, smapi::MAPI_E_FAILURE); }},
        {"no recipient", [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.boxes.clear();
        c.inject();
        // Ok is pressed without filling "To", so the no-recipient case injects nothing and still
        // fails.
        answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Ok; });
        EXPECT_FALSE(mail.Send());
        ASSERT_EQ(answers.boxTexts(), std::vector<std::string>{"Error sending mail"});
        EXPECT_EQ(answers.boxes[0].icon, ui::Icon::Error);
        // Faults and queued answers are cleared for each case, so one case's fault or an answer
        // left unused does not carry into the next.
        loader::ClearMissingForTesting();
        mapi::ClearFaultsForTesting();
        answers.modalAnswers.clear();
    }
    // No case sent anything.
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace orvo::quickmail
