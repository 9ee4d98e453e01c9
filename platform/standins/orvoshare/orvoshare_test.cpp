#include "platform/standins/orvoshare/orvoshare.h"

#include <gtest/gtest.h>

#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/file_choice.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/rectables/category.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::orvoshare {
namespace {

// Only one separator goes: "a" with two backslashes keeps one. A drive root such as "C:\" keeps
// its separator, and the empty string stays empty.
TEST(OrvoShare, DeleteBackslashOrSlashDropsOneFinalSeparator) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {{"C:\\Data\\", "C:\\Data"}, {"C:\\Data", "C:\\Data"}, {"/home/u/", "/home/u"},
                 {"a\\\\", "a\\"},           {"C:\\", "C:\\"},         {"", ""}};
    // The input is streamed after a failure so the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(DeleteBackslashOrSlash(c.in), c.want) << c.in;
}

TEST(OrvoShare, StartIsCountedAndLogged) {
    // The log is cleared first so that it holds only this call, and the counter is checked against
    // its own earlier value so that earlier calls do not matter.
    ClearCallLogForTesting();
    int before = InitCountForTesting();
    ShareLibraryInit();
    EXPECT_EQ(InitCountForTesting(), before + 1);
    EXPECT_EQ(CallLogForTesting(), std::vector<std::string>{"ShareLibraryInit"});
}

}  // namespace
}  // namespace orvo::orvoshare

namespace orvo::orvoshare {
namespace {

// The comparator returns the value minus the row, and the wanted index lies after the last equal
// row. For example, 3 in {1, 3, 3, 3, 7} lands at 4, 0 lands at 0 and 9 lands at 5.
TEST(OrvoShare, SortedInsertionLandsAfterItsEquals) {
    const std::vector<int> rows = {1, 3, 3, 3, 7};
    for (auto [value, want] :
         {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 4}, std::pair{5, 4}, std::pair{7, 5}, std::pair{9, 5}}) {
        int probes = 0;
        EXPECT_EQ(GetSortedIndexToInsert(static_cast<int>(rows.size()),
                                         [&, value = value](int r) {
                                             ++probes;
                                             return value - rows[static_cast<std::size_t>(r)];
                                         }),
                  want)
            << value;
        // Five rows leave six insertion points, so a bisection needs at most three probes.
        EXPECT_LE(probes, 3) << value;  // bisection, not a walk
    }
    // A count of zero or below gives index 0.
    EXPECT_EQ(GetSortedIndexToInsert(0, [](int) { return 0; }), 0);
    EXPECT_EQ(GetSortedIndexToInsert(-3, [](int) { return 0; }), 0);
}

// Item ids are the base plus the category index: Paris at index 2 gets 1574 + 2 = 1576. Index 0
// shows "Unfiled" until a category 0 exists; after "Business" is added at 0 it shows that name.
TEST(OrvoShare, CategoryAndSendToMenus) {
    ui::Application app;
    ui::Form form("Host");
    std::vector<unsigned> chosen;
    mfc::CMenu menu(&form, "Menu", [&](unsigned id) { chosen.push_back(id); });
    rectables::CCategoryMgr categories;
    ASSERT_EQ(categories.Add(2, 130, "Paris", false), rectables::kOk);
    ASSERT_EQ(categories.Add(1, 129, "New York", false), rectables::kOk);
    EXPECT_EQ(FillCategoryMenu(menu, categories, 1574), 3);
    ASSERT_EQ(menu.GetMenuItemCount(), 3);
    // Index 0 is there without a category of its own: the library's name.
    EXPECT_EQ(menu.GetMenuString(0), "Unfiled");
    EXPECT_EQ(menu.GetMenuItemID(0), 1574u);
    EXPECT_EQ(menu.GetMenuString(2), "Paris");
    EXPECT_EQ(menu.GetMenuItemID(2), 1576u);
    ASSERT_EQ(categories.Add(0, 1, "Business", false), rectables::kOk);
    // The menu is emptied before each refill so the item counts stay 3.
    menu.DestroyMenu();
    EXPECT_EQ(FillCategoryMenu(menu, categories, 1574), 3);
    EXPECT_EQ(menu.GetMenuString(0), "Business");
    // The click reaches the menu's callback with the item's id.
    EXPECT_TRUE(menu.root().items()[2]->click());
    EXPECT_EQ(chosen, std::vector<unsigned>{1576});

    orvocore::CDragManager targets;
    menu.DestroyMenu();
    // No targets are loaded, so no item is made.
    EXPECT_EQ(FillSendToMenu(menu, targets, 5824, 41), 0);
    ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Drag", "Word;Excel;Mail"));
    ASSERT_EQ(targets.LoadAllReceptacles("Expense", "Drag"), 3);
    // The last argument caps the items: three targets but two items. The ids run on from 5824, so
    // Excel, the second target, gets 5825.
    EXPECT_EQ(FillSendToMenu(menu, targets, 5824, 2), 2);
    EXPECT_EQ(menu.GetMenuString(1), "Excel");
    EXPECT_EQ(menu.GetMenuItemID(1), 5825u);
    EXPECT_EQ(CallLogForTesting().back(), "FillSendToMenu 5824");
}

// The host's menus by their numbers and its items by command, in a bar
// like the host's; the Send To menu goes in with a target per item (none
// without targets) and comes out again.
TEST(OrvoShare, TheLocaterFindsTheHostsMenusAndSendToComesAndGoes) {
    ui::Application app;
    ui::Form form("Host");
    // The bar is a File popup with Users, an Edit popup with Find, a separator and Preferences,
    // and a plain View item.
    mfc::CMenu bar(form.mainMenu(), [](unsigned) {});
    (void)bar.AppendPopup("&File")->AppendMenu(mfc::MF_STRING, 19013, "Users");
    mfc::CMenu* edit = bar.AppendPopup("&Edit");
    (void)edit->AppendMenu(mfc::MF_STRING, 19028, "Find");
    (void)edit->AppendMenu(mfc::MF_SEPARATOR);
    (void)edit->AppendMenu(mfc::MF_STRING, 19029, "Preferences");
    (void)bar.AppendMenu(mfc::MF_STRING, 7, "&View");  // an item, not a menu

    const CMenuItemLocater locate(&bar);
    // Menus are found by the host's menu numbers. View is -1 because it is an item, not a popup,
    // and number 4 names no menu.
    EXPECT_EQ(locate.GetMenuPosition(IDS_HOST_FILE_MENU), 0);
    EXPECT_EQ(locate.GetMenuPosition(IDS_HOST_EDIT_MENU), 1);
    EXPECT_EQ(locate.GetMenuPosition(IDS_HOST_VIEW_MENU), -1);
    EXPECT_EQ(locate.GetMenuPosition(4), -1);
    EXPECT_EQ(locate.GetMenuItemPosition(0, 19013), 0);
    EXPECT_EQ(locate.GetMenuItemPosition(1, 19029), 2);
    // Lookups by command: 0 does not find the separator, a command from another menu is -1, and so
    // is a menu position past the bar.
    EXPECT_EQ(locate.GetMenuItemPosition(1, 0), -1);  // separators have no command
    EXPECT_EQ(locate.GetMenuItemPosition(1, 19013), -1);
    EXPECT_EQ(locate.GetMenuItemPosition(5, 19013), -1);
    // A locater without a bar finds nothing.
    EXPECT_EQ(CMenuItemLocater(nullptr).GetMenuPosition(IDS_HOST_FILE_MENU), -1);

    orvocore::CDragManager targets;
    // Without targets nothing is inserted and the Edit menu keeps its 3 items.
    EXPECT_FALSE(AddSendToMenu(&bar, targets, 1, 2));
    EXPECT_EQ(edit->GetMenuItemCount(), 3);
    ASSERT_TRUE(orvoui::OUIWriteProfileString("Expense", "Drag", "Word;Excel"));
    ASSERT_EQ(targets.LoadAllReceptacles("Expense", "Drag"), 2);
    // Menu position 4 does not exist on the bar, so nothing is added.
    EXPECT_FALSE(AddSendToMenu(&bar, targets, 4, 2));
    // The popup goes into Edit at position 2, just before Preferences, with its ids counted from
    // kSendToFirstCommand.
    ASSERT_TRUE(AddSendToMenu(&bar, targets, 1, 2));
    ASSERT_EQ(edit->GetMenuItemCount(), 4);
    EXPECT_EQ(edit->GetMenuString(2), "Sen&d To");
    ASSERT_NE(edit->GetSubMenu(2), nullptr);
    EXPECT_EQ(edit->GetSubMenu(2)->GetMenuItemID(1), kSendToFirstCommand + 1);
    EXPECT_EQ(edit->GetSubMenu(2)->GetMenuString(1), "Excel");
    // The locater reads the live menu, so Preferences is now found one place later.
    EXPECT_EQ(locate.GetMenuItemPosition(1, 19029), 3);
    // Removal works once. A second call, or a call on a menu without the popup, returns false.
    EXPECT_TRUE(RemoveSendToMenu(&bar, 1));
    EXPECT_FALSE(RemoveSendToMenu(&bar, 1));
    EXPECT_FALSE(RemoveSendToMenu(&bar, 0));
    EXPECT_EQ(edit->GetMenuItemCount(), 3);
    EXPECT_EQ(locate.GetMenuItemPosition(1, 19029), 2);
}

TEST(OrvoShare, TheLibrarysTexts) {
    EXPECT_EQ(LoadShareString(IDS_UNFILED), "Unfiled");
    EXPECT_FALSE(LoadShareString(IDS_PASTE_APPEND_FAILED).empty());
    EXPECT_FALSE(LoadShareString(IDS_CLIPBOARD_UNREADABLE).empty());
    // An unknown string number gives the empty string.
    EXPECT_EQ(LoadShareString(280), "");
}

TEST(OrvoShare, AdjustCategoryIndicesMatchesByNameAddsAtTheLowestFreeIndexOrFallsToUnfiled) {
    rectables::CCategoryMgr document, imported;
    ASSERT_EQ(document.Add(1, 10, "Paris", false), rectables::kOk);
    ASSERT_EQ(document.Add(3, 11, "Rome", false), rectables::kOk);
    ASSERT_EQ(imported.Add(1, 20, "Rome", false), rectables::kOk);
    ASSERT_EQ(imported.Add(2, 21, "Oslo", false), rectables::kOk);
    ASSERT_EQ(imported.Add(5, 22, "Paris", false), rectables::kOk);
    // The map runs from an imported index to the document's index.
    int map[16] = {};
    // Rome (imported 1) matches document 3 by name. Oslo is new and is added at the lowest free
    // index, 2. Paris (imported 5) maps to 1.
    AdjustCategoryIndices(1, document, imported, map);
    EXPECT_EQ(map[1], 3);  // by name
    EXPECT_EQ(map[2], 2);  // added at the lowest free index
    EXPECT_EQ(map[5], 1);
    ASSERT_NE(document.FindName("Oslo"), nullptr);
    EXPECT_EQ(document.FindName("Oslo")->GetIndex(), 2);
    // Indices without a category go to the shown category when the
    // document has it, else to 0 ("all categories" included).
    EXPECT_EQ(map[0], 1);
    EXPECT_EQ(map[9], 1);
    AdjustCategoryIndices(16, document, imported, map);
    EXPECT_EQ(map[0], 0);
    AdjustCategoryIndices(7, document, imported, map);
    EXPECT_EQ(map[9], 0);
    // A full document: a new name goes to 0.
    rectables::CCategoryMgr full;
    for (int i = 1; i < 16; ++i) ASSERT_EQ(full.Add(i, 100 + i, "C" + std::to_string(i), false), rectables::kOk);
    rectables::CCategoryMgr one;
    ASSERT_EQ(one.Add(4, 1, "New", false), rectables::kOk);
    // All of 1 to 15 are taken, so "New" maps to 0 and nothing is added: the count stays 15.
    AdjustCategoryIndices(16, full, one, map);
    EXPECT_EQ(map[4], 0);
    EXPECT_EQ(full.GetCount(), 15);
}

TEST(OrvoShare, FileDialogsTakeTheChosenFilterAndOfferedRangesOnly) {
    ui::ScriptedFileAnswerer answers;
    const std::string filter = "A (*.a)|*.a|B (*.b)|*.b||";
    struct Case {
        int choices, defaultRange, filter, range;
        int wantFilter, wantRange;
    } cases[] = {
        {3, 2, 2, 1, 2, 1},  // the chosen ones
        {3, 2, 0, 0, 1, 2},  // nothing chosen: the first filter, the default range
        {1, 1, 9, 2, 1, 1},  // a filter that is not there; the selection not offered
    };
    for (const Case& c : cases) {
        // Each DoModal takes one queued answer of each kind, so they are queued just before the
        // dialog.
        answers.fileAnswers.push_back({"/tmp/x.b"});
        answers.filterAnswers.push_back(c.filter);
        answers.rangeAnswers.push_back(c.range);
        CExportFileDialog dialog(nullptr, "Export", filter, nullptr, c.choices, c.defaultRange);
        ASSERT_EQ(dialog.DoModal(), 1);
        EXPECT_EQ(dialog.GetPathName(), "/tmp/x.b");
        EXPECT_EQ(dialog.GetFilterIndex(), c.wantFilter);
        EXPECT_EQ(dialog.GetRange(), c.wantRange);
    }
    // Export dialogs are save dialogs; the import dialog below is not.
    EXPECT_TRUE(answers.fileDialogs.back().save);
    answers.fileAnswers.push_back({"/tmp/dir.v1/name"});
    CImportFileDialog open(filter, nullptr, "Import");
    ASSERT_EQ(open.DoModal(), 1);
    // The extension is taken from the file name only, and "name" has none.
    EXPECT_EQ(open.GetFileExt(), "");  // a dot in a folder is no extension
    EXPECT_FALSE(answers.fileDialogs.back().save);
    // No answer is left in the queue, so DoModal gives 2, not the 1 of a chosen file.
    EXPECT_EQ(CImportFileDialog(filter, nullptr, "Import").DoModal(), 2);
}

}  // namespace
}  // namespace orvo::orvoshare
