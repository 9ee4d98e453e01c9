// Radio buttons grouped by their parent: one checked per group, the click
// rules from code and from a person, and the driver's --fill.
#include <gtest/gtest.h>

#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/driver_test_support.h"
#include "platform/desktop/ui/radio_button.h"

namespace orvo::ui {
namespace {

// Two groups: A and B share Group1, C is alone in Group2. Each onClick appends its button's name,
// so clicks spells the events in order; they are set in the constructor body, after A was already
// created checked.
class TPick : public Form {
public:
    TPick() : Form("TPick") {
        for (RadioButton* b : {&A, &B, &C}) b->onClick = [this, b] { clicks += b->name(); };
    }
    Panel Group1{this, "Group1"};
    RadioButton A{&Group1, "A", "&Alpha", true};
    RadioButton B{&Group1, "B", "&Beta"};
    Panel Group2{this, "Group2"};
    RadioButton C{&Group2, "C", "&Gamma"};
    Button Ok{this, "Ok", "OK", Result::Ok};
    std::string clicks;
};

TEST(RadioButton, CheckingOneClearsItsSiblingsOnlyAndFiresItsClick) {
    TPick f;
    f.showForm();
    EXPECT_TRUE(f.A.checked()) << "checked as designed";
    f.clicks.clear();
    f.B.setChecked(true);
    EXPECT_EQ(f.clicks, "B") << "code checking fires the click of the one checked";
    EXPECT_FALSE(f.A.checked());
    f.C.setChecked(true);
    EXPECT_TRUE(f.B.checked()) << "another parent is another group";
    f.clicks.clear();
    // B is already checked, so this is no change; the unchecking that follows fires nothing
    // either.
    f.B.setChecked(true);
    f.B.setChecked(false);
    EXPECT_EQ(f.clicks, "") << "no change, and unchecking, fire nothing";
    ASSERT_TRUE(f.A.click());
    EXPECT_TRUE(f.A.checked());
    EXPECT_FALSE(f.B.checked());
    EXPECT_EQ(f.clicks, "A");
    f.A.setEnabled(false);
    EXPECT_FALSE(f.A.click());
    EXPECT_EQ(f.A.toggleTo(true), Drive::Refused);
    f.A.setEnabled(true);
    // A is checked, so a person's clear is refused; B is clear, so asking to clear it is Done.
    EXPECT_EQ(f.A.toggleTo(false), Drive::Refused) << "a person cannot clear a checked radio button";
    EXPECT_EQ(f.B.toggleTo(false), Drive::Done);
    EXPECT_EQ(f.B.dumpState(), "\"&Beta\"");
    EXPECT_EQ(f.A.dumpState(), "\"&Alpha\" checked");
}

// Runs the driver with --fill B=1 against a modal TPick; picked is B only when B ended checked and
// A was cleared by it, and the log is printed on failure.
TEST(RadioButton, TheDriverFillsOne) {
    std::string picked, log;
    const int code = testutil::RunGoProgram(
        {"--click", "Go", "--fill", "B=1", "--answer", "OK"},
        [&] {
            TPick dlg;
            dlg.create();
            if (dlg.showModal() == Result::Ok) picked = dlg.B.checked() && !dlg.A.checked() ? "B" : "?";
        },
        &log);
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(picked, "B") << log;
}

}  // namespace
}  // namespace orvo::ui
