// The check list box: a click on an entry's text or on its check box, the
// entries' enabled state, and the driver's --fill and --check.
#include <gtest/gtest.h>

#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/check_list_box.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/driver_test_support.h"
#include "platform/desktop/ui/dump.h"

namespace orvo::ui {
namespace {

// onClick logs the clicked index and onClickCheck logs "check", so events shows what fired and in
// what order.
class TChoose : public Form {
public:
    TChoose() : Form("TChoose") {
        for (const char* e : {"Effect 0", "Effect 1", "Effect 2"}) List.add(e);
        // itemIndex already holds the clicked row here, because select and clickCheck set it
        // before firing.
        List.onClick = [this] { events += "click" + std::to_string(List.itemIndex()) + " "; };
        List.onClickCheck = [this] { events += "check "; };
    }
    CheckListBox List{this, "List"};
    Button Ok{this, "Ok", "OK", Result::Ok};
    std::string events;
};

TEST(CheckListBox, ClicksSelectAndTheCheckBoxFlipsOnlyAnEnabledEntry) {
    TChoose f;
    f.showForm();
    f.List.setChecked(1, true);
    f.List.setItemIndex(2);
    EXPECT_EQ(f.events, "") << "nothing fires from code";
    ASSERT_TRUE(f.List.select(0));
    EXPECT_FALSE(f.List.checked(0)) << "a click on the text only selects";
    ASSERT_TRUE(f.List.clickCheck(1));
    EXPECT_FALSE(f.List.checked(1));
    EXPECT_EQ(f.List.itemIndex(), 1);
    f.List.setItemEnabled(2, false);
    ASSERT_TRUE(f.List.clickCheck(2));
    EXPECT_FALSE(f.List.checked(2)) << "a disabled entry keeps its check";
    // The order traced: select(0) gives click0; clickCheck(1) unchecks entry 1, giving check and
    // click1; the disabled entry 2 gives only click2.
    EXPECT_EQ(f.events, "click0 check click1 click2 ");
    EXPECT_FALSE(f.List.clickCheck(3));
    f.List.setEnabled(false);
    EXPECT_FALSE(f.List.select(0));
    // A disabled list refuses the driver as it refuses a person.
    EXPECT_EQ(f.List.selectRow(RowRef::Parse("#0")), Drive::Refused);
    f.List.setEnabled(true);
    EXPECT_EQ(f.List.selectRow(RowRef::Parse("Effect 9")), Drive::Refused);
    // checkRow clicks entry 0's check box, leaving 1 of 3 checked with index 0, as the dump lines
    // below show.
    EXPECT_EQ(f.List.checkRow(RowRef::Parse("Effect 0")), Drive::Done);
    EXPECT_TRUE(f.List.checked(0));
    const std::string dump = DumpText(f);
    EXPECT_NE(dump.find("CheckListBox List index=0 checked=1/3\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[x] \"Effect 0\" selected\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("[ ] \"Effect 2\" disabled\n"), std::string::npos) << dump;
    f.List.clear();
    EXPECT_EQ(f.List.count(), 0);
    EXPECT_EQ(f.List.itemIndex(), -1);
}

TEST(CheckListBox, TheDriversFillClicksTheEntrysCheckBox) {
    std::vector<bool> checks;
    std::string log;
    // "List=Effect 2" matches entry 2 by text; "#0" matches no entry's text and so becomes entry
    // 0; --answer OK ends the modal run with Ok.
    const std::vector<std::string> args = {"--click", "Go",      "--fill",   "List=Effect 2",
                                           "--fill",  "List=#0", "--answer", "OK"};
    const int code = testutil::RunGoProgram(
        args,
        [&] {
            TChoose dlg;
            dlg.create();
            if (dlg.showModal() == Result::Ok)
                for (int i = 0; i < dlg.List.count(); ++i) checks.push_back(dlg.List.checked(i));
        },
        &log);
    EXPECT_EQ(code, 0) << log;
    // Entries 0 and 2 end up checked; entry 1 was never clicked.
    EXPECT_EQ(checks, (std::vector<bool>{true, false, true})) << log;
}

}  // namespace
}  // namespace orvo::ui
