// Menus of the class-library facade: a CMenu is a pop-up menu (a dialog's
// system menu, a list's context menu) whose items carry command ids and
// send them to the menu's command sink when a person clicks one. Items can
// be appended, inserted by position, greyed and given sub-menus; a menu can
// be loaded from a module's menu resource by number (the current state's
// resource file first, as strings and dialogs load).
//
// Headless: TrackPopupMenu opens nothing a person could wait on. It records
// where the menu was shown and leaves the menu in place, so a test or the
// action driver ("--click NAME/Item") picks an item afterwards, as a person
// picks one from the open menu. A CMenu owns its items and its sub-menus;
// the toolkit's pop-up menu it builds on belongs to `owner`'s form and the
// driver finds it by the menu's name. A menu may also be a window's menu
// bar: it then builds on the form's own main menu, and SetMenu makes it the
// window's, where any module finds it (GetMenu). An item's text after a TAB
// is its shortcut ("&New...\tCtrl+N"). Interface thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/com/ole.h"
#include "platform/desktop/ui/menu.h"

namespace orvo::mfc {

inline constexpr unsigned MF_STRING = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002, MF_ENABLED = 0x0000,
                          MF_BYCOMMAND = 0x0000, MF_POPUP = 0x0010, MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800;
inline constexpr unsigned TPM_LEFTALIGN = 0x0000, TPM_CENTERALIGN = 0x0004, TPM_RIGHTBUTTON = 0x0002;
// GetMenuState's answer for an item that does not exist.
inline constexpr unsigned kNoMenuItem = 0xFFFFFFFFu;

// One line of a menu resource: a command item, a separator (text "-"), or
// a pop-up with its own lines.
struct MenuTemplateItem {
    unsigned id = 0;
    std::string text;
    std::vector<MenuTemplateItem> popup;
};
// A module's menu resources by number; each holds the lines of one pop-up.
using MenuTable = std::map<int, std::vector<MenuTemplateItem>>;
// Registers `table` as the menus of the module holding `inModule` (call
// from a static initialiser of that module).
void RegisterModuleMenus(const MenuTable* table, const void* inModule);
// Menu `id` from the current state's resource file, else the module's own;
// null when neither has it.
const std::vector<MenuTemplateItem>* FindMenuTemplate(int id);

class CMenu {
public:
    // Where a clicked item's command goes.
    using CommandSink = std::function<void(unsigned id)>;

    // A pop-up menu named `name` in `owner`'s form.
    CMenu(ui::Component* owner, std::string name, CommandSink sink);
    // A menu whose items lie under `bar` (a form's main menu): the menu bar
    // of that form. `bar` must outlive the menu.
    CMenu(ui::MenuItem& bar, CommandSink sink);
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Replaces the items with those of menu resource `id`; false (the menu
    // left empty) when there is no such resource.
    bool LoadMenu(int id);
    // Drops every item and sub-menu.
    void DestroyMenu();

    // MF_SEPARATOR, or MF_STRING with a command and its text; MF_GRAYED
    // greys it.
    bool AppendMenu(unsigned flags, unsigned id = 0, const std::string& text = {});
    // A new sub-menu with this text at the end (MF_POPUP), or before
    // position `pos` (InsertPopup); it belongs to this menu.
    CMenu* AppendPopup(const std::string& text);
    CMenu* InsertPopup(int pos, const std::string& text);
    // MF_SEPARATOR or MF_STRING (with MF_GRAYED) before position `pos`
    // (MF_BYPOSITION; past the end: at the end).
    bool InsertMenu(int pos, unsigned flags, unsigned id = 0, const std::string& text = {});
    // Takes away the item (with its sub-menu) at `idOrPos` (MF_BYPOSITION)
    // or of that command in this menu; false when there is none.
    bool DeleteMenu(unsigned idOrPos, unsigned flags);

    int GetMenuItemCount() const { return static_cast<int>(entries_.size()); }
    // The command of the item at `pos`; 0 for a separator,
    // 0xFFFFFFFF for a pop-up or no item.
    unsigned GetMenuItemID(int pos) const;
    // The item's text, its shortcut after a TAB; "" for a separator.
    std::string GetMenuString(int pos) const;
    CMenu* GetSubMenu(int pos) const;
    // MF_BYCOMMAND (this menu and its sub-menus) or MF_BYPOSITION, with
    // MF_GRAYED or MF_ENABLED; the previous state, or kNoMenuItem.
    unsigned EnableMenuItem(unsigned idOrPos, unsigned flags);
    // MF_GRAYED, MF_SEPARATOR, MF_POPUP bits of the item, or kNoMenuItem.
    unsigned GetMenuState(unsigned idOrPos, unsigned flags) const;

    // Shows the menu at (x, y) (see the header's paragraph). True.
    bool TrackPopupMenu(unsigned flags, int x, int y);
    bool shown() const { return shown_; }
    int shownX() const { return shownX_; }
    int shownY() const { return shownY_; }
    unsigned shownFlags() const { return shownFlags_; }

    // The toolkit's pop-up menu of the top menu (a sub-menu's items lie
    // under an item of its parent); not for a menu bar.
    ui::PopupMenu& menu() { return *top_->popup_; }
    // The toolkit item the entries of this menu lie under.
    ui::MenuItem& root() { return *root_; }

private:
    CMenu(ui::MenuItem* root, CMenu* top);
    struct Entry {
        unsigned id = 0;
        unsigned state = 0;  // MF_ bits
        std::unique_ptr<ui::MenuItem> item;
        std::unique_ptr<CMenu> popup;
    };
    Entry* Find(unsigned idOrPos, unsigned flags);
    const Entry* Find(unsigned idOrPos, unsigned flags) const;
    // Adds a toolkit item under root_ at `pos`.
    std::unique_ptr<ui::MenuItem> MakeItem(int pos, const std::string& text);
    Entry MakeEntry(int pos, unsigned flags, unsigned id, const std::string& text);
    void Load(const std::vector<MenuTemplateItem>& lines);

    std::unique_ptr<ui::PopupMenu> popup_;  // the top menu's
    ui::MenuItem* root_;
    CMenu* top_;
    CommandSink sink_;
    std::vector<Entry> entries_;
    bool shown_ = false;
    int shownX_ = 0, shownY_ = 0;
    unsigned shownFlags_ = 0;
};

// The menu bar of a window (SetMenu with nullptr takes it away); nullptr
// when the window has none. The menu is the window owner's.
void SetMenu(com::HWND window, CMenu* menu);
CMenu* GetMenu(com::HWND window);

}  // namespace orvo::mfc
