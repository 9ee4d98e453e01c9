// The facade's menus and image lists: menus loaded from a module's
// resources, greyed, given sub-menus by position and clicked; pictures
// loaded by number and kept with their masks.
#include "platform/desktop/mfc/menu.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/desktop/com/ole.h"
#include "platform/desktop/mfc/image_list.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/driver.h"
#include "platform/desktop/ui/form.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::mfc {
namespace {

const MenuTable kMenus = {{7, {{10, "&Cut", {}}, {0, "-", {}}, {11, "&More", {{12, "Deep", {}}}}}}};

BitmapTable MakePictures() {
    graphics::Bitmap b(3, 2);
    std::uint8_t* p = b.row(0);
    p[0] = 255, p[1] = 0, p[2] = 255;  // magenta at (0, 0)
    return {{40, b}};
}
const BitmapTable kPictures = MakePictures();

class Resources : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModuleMenus(&kMenus, &kMenus);
        RegisterModuleBitmaps(&kPictures, &kPictures);
        AfxGetModuleState()->resourceFile = com::ModuleFileOfAddress(&kMenus);
        form.create();
        form.showForm();
    }
    void TearDown() override { AfxGetModuleState()->resourceFile.clear(); }
    ui::Application app;
    ui::Form form{"Host"};
    std::vector<unsigned> chosen;
    CMenu menu{&form, "TheMenu", [this](unsigned id) { chosen.push_back(id); }};
};

TEST_F(Resources, MenusLoadGreyInsertAndSendTheirCommands) {
    EXPECT_FALSE(menu.LoadMenu(8));
    ASSERT_TRUE(menu.LoadMenu(7));
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    EXPECT_EQ(menu.GetMenuItemID(0), 10u);
    EXPECT_EQ(menu.GetMenuItemID(1), 0u);           // a separator
    EXPECT_EQ(menu.GetMenuItemID(2), kNoMenuItem);  // a pop-up
    EXPECT_EQ(menu.GetMenuItemID(3), kNoMenuItem);
    EXPECT_EQ(menu.GetMenuState(1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(menu.GetSubMenu(2)->GetMenuString(0), "Deep");

    // Greying by command reaches into sub-menus; a greyed item does nothing.
    EXPECT_EQ(menu.EnableMenuItem(12, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(menu.GetMenuState(12, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(menu.EnableMenuItem(99, MF_GRAYED), kNoMenuItem);
    CMenu* inserted = menu.InsertPopup(1, "Inserted");
    inserted->AppendMenu(MF_STRING, 20, "Twenty");
    EXPECT_EQ(menu.GetMenuString(1), "Inserted");
    EXPECT_EQ(menu.root().items()[1]->caption(), "Inserted");
    menu.AppendMenu(MF_STRING | MF_GRAYED, 30, "Thirty");
    EXPECT_EQ(menu.GetMenuState(4, MF_BYPOSITION), MF_GRAYED);

    // What a person clicks in the shown menu, the driver included.
    EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, 5, 8));
    EXPECT_TRUE(menu.shown());
    EXPECT_EQ(menu.shownY(), 8);
    EXPECT_TRUE(menu.root().items()[0]->click());
    EXPECT_FALSE(menu.root().items()[4]->click());
    std::ostringstream out, log;
    ui::ActionDriver driver(out, log);
    ASSERT_TRUE(driver.parse({"--click", "TheMenu/Inserted/Twenty", "--click", "TheMenu/More/Deep"}));
    EXPECT_EQ(driver.run(app), ui::ActionDriver::kActionFailed);  // Deep is greyed
    EXPECT_EQ(chosen, (std::vector<unsigned>{10, 20}));
    menu.DestroyMenu();
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    EXPECT_TRUE(menu.root().items().empty());
}

// A window's menu bar: items inserted and taken away by position or
// command, the key after a TAB, the bar found by the window's handle and
// clicked through the form's menu (by caption or by its key).
TEST_F(Resources, AMenuBarTakesItemsByPositionAndIsFoundByItsWindow) {
    const com::HWND window = uistate::HandleOfWindow(&form);
    EXPECT_EQ(GetMenu(window), nullptr);
    {
        CMenu bar{form.mainMenu(), [this](unsigned id) { chosen.push_back(id); }};
        SetMenu(window, &bar);
        EXPECT_EQ(GetMenu(window), &bar);
        CMenu* edit = bar.AppendPopup("&Edit");
        ASSERT_TRUE(edit->AppendMenu(MF_STRING, 1, "One"));
        ASSERT_TRUE(edit->AppendMenu(MF_STRING, 3, "Three"));
        ASSERT_TRUE(edit->InsertMenu(1, MF_BYPOSITION | MF_STRING, 2, "&New...\tCtrl+N"));
        ASSERT_TRUE(edit->InsertMenu(9, MF_BYPOSITION | MF_SEPARATOR));  // past the end: appended
        EXPECT_FALSE(edit->InsertMenu(0, MF_BYCOMMAND | MF_STRING, 4, "By command"));
        ASSERT_EQ(edit->GetMenuItemCount(), 4);
        EXPECT_EQ(edit->GetMenuString(1), "&New...\tCtrl+N");
        EXPECT_EQ(edit->GetMenuItemID(3), 0u);
        const std::vector<ui::MenuItem*>& items = form.mainMenu().items()[0]->items();
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[1]->caption(), "&New...");
        EXPECT_EQ(items[1]->shortcut, ui::Shortcut::Ctrl('N'));
        EXPECT_EQ(items[2]->caption(), "Three");
        // A text after a TAB that names no key stays in the caption.
        ASSERT_TRUE(edit->AppendMenu(MF_STRING, 5, "Odd\tnot a key"));
        EXPECT_EQ(edit->GetMenuString(4), "Odd\tnot a key");

        std::ostringstream out, log;
        ui::ActionDriver driver(out, log);
        ASSERT_TRUE(driver.parse({"--click", "Edit/New...", "--key", "Ctrl+N", "--click", "Edit/Three"}));
        EXPECT_EQ(driver.run(app), 0) << log.str();
        EXPECT_EQ(chosen, (std::vector<unsigned>{2, 2, 3}));

        EXPECT_TRUE(edit->DeleteMenu(2, MF_BYCOMMAND));
        EXPECT_TRUE(edit->DeleteMenu(0, MF_BYPOSITION));
        EXPECT_FALSE(edit->DeleteMenu(9, MF_BYPOSITION));
        EXPECT_FALSE(edit->DeleteMenu(2, MF_BYCOMMAND));
        ASSERT_EQ(edit->GetMenuItemCount(), 3);
        EXPECT_EQ(edit->GetMenuItemID(0), 3u);
        EXPECT_EQ(form.mainMenu().items()[0]->count(), 3);
        EXPECT_TRUE(bar.DeleteMenu(0, MF_BYPOSITION));  // the pop-up with its items
        EXPECT_TRUE(form.mainMenu().items().empty());
        SetMenu(window, nullptr);
    }
    EXPECT_EQ(GetMenu(window), nullptr);
}

TEST_F(Resources, PicturesLoadByNumberAndKeepTheirMasks) {
    EXPECT_EQ(FindBitmapResource(41), nullptr);
    const graphics::Bitmap* b = FindBitmapResource(40);
    ASSERT_NE(b, nullptr);
    CImageList list;
    EXPECT_EQ(list.Add(*b, {255, 0, 255}), -1);  // not made yet
    EXPECT_FALSE(list.Create(0, 2, ILC_MASK));
    ASSERT_TRUE(list.Create(3, 2, ILC_COLOR24 | ILC_MASK));
    EXPECT_EQ(list.Add(graphics::Bitmap(2, 2), {255, 0, 255}), -1);  // another size
    EXPECT_EQ(list.Add(*b, {255, 0, 255}), 0);
    EXPECT_EQ(list.GetImageCount(), 1);
    EXPECT_FALSE(list.Opaque(0, 0, 0));
    EXPECT_TRUE(list.Opaque(0, 1, 0));
    EXPECT_FALSE(list.Opaque(0, 3, 0));
    graphics::Bitmap target(4, 4);
    graphics::Canvas canvas(target);
    canvas.FillRect({0, 0, 4, 4}, graphics::kBlack);
    EXPECT_TRUE(list.Draw(canvas, 0, 1, 1));
    EXPECT_FALSE(list.Draw(canvas, 1, 1, 1));
    EXPECT_EQ(canvas.Pixel(1, 1), graphics::kBlack);  // masked out
    EXPECT_EQ(canvas.Pixel(2, 1), graphics::kWhite);
}

}  // namespace
}  // namespace orvo::mfc
