/*
 * Runs the combo inside a real ui Application. The tests cover the entry lists for each mode and
 * for a null manager, the round trip of selection by id, the WM_COMMAND notices that a person's
 * pick sends to the parent, and a table of CompareStrings cases.
 */
#include "platform/standins/orvocore/category_combo.h"

#include <gtest/gtest.h>

#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/controls.h"

namespace orvo::orvocore {
namespace {

TEST(CategoryCombo, ModesEntriesAndSelection) {
    ui::Application app;
    ui::Panel panel(nullptr, "P");
    CCategoryCombo combo(&panel, 18302);
    rectables::CCategoryMgr mgr;
    // Add's first argument is the category index. "Paris" is added first at 3, yet "New York" at 1
    // is listed before it.
    ASSERT_EQ(mgr.Add(3, 7, "Paris", false), 0);
    ASSERT_EQ(mgr.Add(1, 5, "New York", false), 0);
    combo.SetCategoryManager(&mgr, 3);
    EXPECT_EQ(combo.items, (std::vector<std::string>{"All", "New York", "Paris", "Edit Categories..."}));
    // Filling leaves nothing selected, so the id is -1 and the name "".
    EXPECT_EQ(combo.GetSelID(), -1);
    EXPECT_EQ(combo.GetSelName(), "");
    for (int id : {16, 1, 3, 17}) {
        ASSERT_TRUE(combo.SelCatID(id)) << id;
        EXPECT_EQ(combo.GetSelID(), id);
    }
    EXPECT_EQ(combo.GetSelName(), "Edit Categories...");
    // The failed select also clears the selection that 17 had left.
    EXPECT_FALSE(combo.SelCatID(2));
    EXPECT_EQ(combo.GetCurSel(), -1);
    combo.SetCategoryManager(&mgr, 2);
    EXPECT_EQ(combo.items, (std::vector<std::string>{"New York", "Paris"}));
    EXPECT_EQ(combo.GetItemID(1), 3);
    EXPECT_EQ(combo.GetItemID(2), -1);
    // Mode 2 has no "All" entry, so 16 is not found.
    EXPECT_FALSE(combo.SelCatID(16));
    // A null manager in mode 3 still gives the two fixed entries.
    combo.SetCategoryManager(nullptr, 3);
    EXPECT_EQ(combo.items, (std::vector<std::string>{"All", "Edit Categories..."}));
}

// A person's pick sends its four notices in order to the parent window.
TEST(CategoryCombo, APersonsPickNotifiesTheParentInOrder) {
    ui::Application app;
    ui::Form form("F");
    form.show();
    ui::Panel panel(&form, "P");
    CCategoryCombo combo(&panel, 18302);
    rectables::CCategoryMgr mgr;
    ASSERT_EQ(mgr.Add(1, 5, "Paris", false), 0);
    combo.SetCategoryManager(&mgr, 3);
    std::vector<std::string> seen;
    // Decodes each notice: the low word of wParam is the control id, the high word the notice
    // code, and lParam the combo itself.
    panel.messageHandlers[ui::WM_COMMAND] = [&](ui::Message& m) {
        EXPECT_EQ(m.lParam, reinterpret_cast<std::intptr_t>(&combo));
        seen.push_back(std::to_string(m.wParam & 0xFFFF) + ":" + std::to_string(m.wParam >> 16) + ":" +
                       std::to_string(combo.GetSelID()));
    };
    EXPECT_EQ(combo.selectRow(ui::RowRef::ByText("Paris")), ui::Drive::Done);
    // Code 7 arrives while the selection is still -1, and code 1 once it has become 1; codes 9 and
    // 8 follow.
    EXPECT_EQ(seen, (std::vector<std::string>{"18302:7:-1", "18302:1:1", "18302:9:1", "18302:8:1"}));
    seen.clear();
    // The same entry again: no change notice.
    EXPECT_EQ(combo.selectRow(ui::RowRef::ByText("Paris")), ui::Drive::Done);
    // Picking the entry already selected sends the other three codes but not 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"18302:7:1", "18302:9:1", "18302:8:1"}));
    seen.clear();
    // An unknown text and a disabled combo are both refused and send nothing; the check at the end
    // confirms it.
    EXPECT_EQ(combo.selectRow(ui::RowRef::ByText("Rome")), ui::Drive::Refused);
    combo.setEnabled(false);
    EXPECT_EQ(combo.selectRow(ui::RowRef::ByText("All")), ui::Drive::Refused);
    EXPECT_TRUE(seen.empty());
}

TEST(CategoryCombo, CompareStringsFindsCaseAndWholeWords) {
    // Cases for CompareStrings. The accented pair matches only through the code page's case table.
    // "caf" fails as a whole word because the next byte has two cases. "18.4" matches inside
    // "$18.40" at byte 1.
    struct Case {
        const char* find;
        const char* field;
        int matchCase, wholeWord, want;
    } cases[] = {
        {"deli", "The Deli", 0, 0, 4},        {"deli", "The Deli", 1, 0, -1},
        {"Deli", "The Deli", 1, 0, 4},        {"del", "The Deli", 0, 1, -1},
        {"deli", "Delis, deli", 0, 1, 7},     {"deli", "deli", 0, 1, 0},
        {"", "anything", 0, 0, -1},           {"x", "", 0, 0, -1},
        {"caf\xe9", "CAF\xc9 noir", 0, 0, 0}, {"caf", "caf\xe9", 0, 1, -1},
        {"18.4", "$18.40", 0, 0, 1},          {"a-b", "x a-b y", 0, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareStrings(c.find, c.field, c.matchCase, c.wholeWord, 0), c.want) << c.find << " in " << c.field;
    // A nonzero reserved gives -1 even when the texts match.
    EXPECT_EQ(CompareStrings("a", "a", 0, 0, 1), -1);
}

}  // namespace
}  // namespace orvo::orvocore
