#include "platform/standins/orvoui/component_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/form.h"

namespace orvo::orvoui {
namespace {

// The menu's items as "id text" lines ("-" a separator, "> text" a
// sub-menu with its items indented).
std::vector<std::string> Lines(const mfc::CMenu& m, const std::string& indent = "") {
    std::vector<std::string> out;
    for (int i = 0; i < m.GetMenuItemCount(); ++i) {
        if (const mfc::CMenu* sub = m.GetSubMenu(i)) {
            out.push_back(indent + "> " + m.GetMenuString(i));
            for (const std::string& l : Lines(*sub, indent + "  ")) out.push_back(l);
        } else if (m.GetMenuItemID(i) == 0) {
            out.push_back(indent + "-");
        } else {
            out.push_back(indent + std::to_string(m.GetMenuItemID(i)) + " " + m.GetMenuString(i));
        }
    }
    return out;
}

using Lines_ = std::vector<std::string>;

// A module's three pop-ups copied into a bar's menus (inserted after an
// item, appended, with and without a separator), clicked through the
// bar's own command sink, and taken out again by the counts that put them
// in: the bar is as before.
TEST(ComponentMenu, ItemsGoInWithTheirSubMenusAndComeOutByCount) {
    ui::Application app;
    ui::Form host{"Host"};
    std::vector<unsigned> chosen;
    mfc::CMenu bar(host.mainMenu(), [&](unsigned id) { chosen.push_back(id); });
    mfc::CMenu* file = bar.AppendPopup("&File");
    (void)file->AppendMenu(mfc::MF_STRING, 1, "First");
    (void)file->AppendMenu(mfc::MF_STRING, 2, "Second");
    (void)bar.AppendPopup("&View");
    const Lines_ fileBefore = Lines(*file);

    mfc::CMenu module(&host, "Module", [](unsigned) {});
    mfc::CMenu* one = module.AppendPopup("One");
    (void)one->AppendMenu(mfc::MF_STRING, 10, "&Ten...\tCtrl+T");
    (void)one->AppendMenu(mfc::MF_STRING | mfc::MF_GRAYED, 11, "Eleven");
    (void)one->AppendMenu(mfc::MF_SEPARATOR);
    mfc::CMenu* two = module.AppendPopup("Two");
    (void)two->AppendMenu(mfc::MF_STRING, 20, "Twenty");
    (void)two->AppendPopup("Sub")->AppendMenu(mfc::MF_STRING, 21, "Deep");

    EXPECT_EQ(InsertComponentMenuItems(&bar, 0, 1, module, 0, 0), 3);
    EXPECT_EQ(Lines(*file), (Lines_{"1 First", "10 &Ten...\tCtrl+T", "11 Eleven", "-", "2 Second"}));
    EXPECT_EQ(file->GetMenuState(11, mfc::MF_BYCOMMAND), mfc::MF_GRAYED);
    EXPECT_EQ(InsertComponentMenuItems(&bar, 0, 1, module, 1, 1), 3);
    EXPECT_EQ(Lines(*file)[1], "-");
    EXPECT_EQ(Lines(*file)[2], "20 Twenty");
    EXPECT_EQ(AppendComponentMenuItems(&bar, 1, module, 1, 1), 3);
    EXPECT_EQ(Lines(*bar.GetSubMenu(1)), (Lines_{"-", "20 Twenty", "> Sub", "  21 Deep"}));
    // Nothing goes where the bar or the module has no such menu.
    EXPECT_EQ(InsertComponentMenuItems(&bar, 5, 0, module, 0, 1), 0);
    EXPECT_EQ(InsertComponentMenuItems(&bar, 0, 0, module, 2, 1), 0);
    EXPECT_EQ(AppendComponentMenuItems(nullptr, 0, module, 0, 1), 0);
    EXPECT_FALSE(InsertComponentMenuSeparator(&bar, 5, 0));

    // The copies send their commands through the bar; a greyed one none.
    ui::MenuItem* view = host.mainMenu().find("View");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->find("Sub")->find("Deep")->click());
    EXPECT_FALSE(host.mainMenu().find("File")->find("Eleven")->click());
    EXPECT_TRUE(host.mainMenu().find("File")->find("Ten...")->click());
    EXPECT_EQ(chosen, (std::vector<unsigned>{21, 10}));
    EXPECT_EQ(host.mainMenu().find("File")->find("Ten...")->shortcut, ui::Shortcut::Ctrl('T'));

    // Out again by the counts that went in (the pop-up's items, one more
    // for the separator).
    EXPECT_EQ(RemoveComponentMenuItems(&bar, 0, 1, 2 + 1), 3);
    EXPECT_EQ(Lines(*file)[1], "10 &Ten...\tCtrl+T");
    EXPECT_EQ(RemoveComponentMenuItems(&bar, 0, 1, 3), 3);
    EXPECT_EQ(Lines(*file), fileBefore);
    EXPECT_EQ(RemoveComponentMenuItems(&bar, 1, bar.GetSubMenu(1)->GetMenuItemCount() - 3, 3), 3);
    EXPECT_EQ(bar.GetSubMenu(1)->GetMenuItemCount(), 0);
    EXPECT_EQ(host.mainMenu().find("View")->count(), 0);
    // No further than the end.
    EXPECT_EQ(RemoveComponentMenuItems(&bar, 0, 1, 5), 1);
    EXPECT_EQ(RemoveComponentMenuItems(&bar, 0, -1, 5), 0);
}

}  // namespace
}  // namespace orvo::orvoui
