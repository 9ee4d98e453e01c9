/*
 * Builds class-library style menus on top of toolkit menu items, either as a popup menu it owns or
 * over an existing menu bar item. Each CMenu keeps entries in display order, each owning its
 * toolkit item and, for a pop-up, a sub-menu that shares the same top menu. Clicks on any item go
 * to the top menu's command sink with the item's id. Finding by id searches sub-menus too;
 * positions address one level only.
 */
#include "platform/desktop/mfc/menu.h"

#include <algorithm>

#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/uistate/uistate.h"

namespace orvo::mfc {

void RegisterModuleMenus(const MenuTable* table, const void* inModule) {
    RegisterModuleResourceTable("menus", table, inModule);
}

const std::vector<MenuTemplateItem>* FindMenuTemplate(int id) { return FindModuleResource<MenuTable>("menus", id); }

CMenu::CMenu(ui::Component* owner, std::string name, CommandSink sink)
    : popup_(std::make_unique<ui::PopupMenu>(owner, std::move(name))),
      root_(popup_.get()),
      top_(this),
      sink_(std::move(sink)) {}

CMenu::CMenu(ui::MenuItem& bar, CommandSink sink) : root_(&bar), top_(this), sink_(std::move(sink)) {}

CMenu::CMenu(ui::MenuItem* root, CMenu* top) : root_(root), top_(top) {}

CMenu::~CMenu() { DestroyMenu(); }

void CMenu::DestroyMenu() {
    // Sub-menus first: their items lie under items of this menu.
    for (Entry& e : entries_) e.popup.reset();
    entries_.clear();
}

bool CMenu::LoadMenu(int id) {
    DestroyMenu();
    const std::vector<MenuTemplateItem>* lines = FindMenuTemplate(id);
    if (!lines) return false;
    Load(*lines);
    return true;
}

void CMenu::Load(const std::vector<MenuTemplateItem>& lines) {
    for (const MenuTemplateItem& line : lines) {
        if (!line.popup.empty())
            AppendPopup(line.text)->Load(line.popup);
        else if (line.text == "-")
            AppendMenu(MF_SEPARATOR);
        else
            AppendMenu(MF_STRING, line.id, line.text);
    }
}

std::unique_ptr<ui::MenuItem> CMenu::MakeItem(int pos, const std::string& text) {
    // "Caption\tShortcut": the part after the TAB names the item's key.
    ui::Shortcut key;
    std::string caption = text;
    // The shortcut is split off only when the text after the TAB parses; otherwise the whole text,
    // TAB included, stays the caption.
    if (const auto tab = text.find('\t'); tab != std::string::npos && ui::Shortcut::Parse(text.substr(tab + 1), key))
        caption = text.substr(0, tab);
    auto item = std::make_unique<ui::MenuItem>(root_, caption, key);
    item->moveTo(pos);
    return item;
}

CMenu::Entry CMenu::MakeEntry(int pos, unsigned flags, unsigned id, const std::string& text) {
    const bool separator = (flags & MF_SEPARATOR) != 0;
    Entry e;
    e.id = separator ? 0 : id;
    // Only the grayed, disabled and separator bits are kept, so other flags passed in do not show
    // in GetMenuState.
    e.state = flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR);
    e.item = MakeItem(pos, separator ? std::string("-") : text);
    e.item->enabled = (e.state & (MF_GRAYED | MF_DISABLED)) == 0;
    if (!separator) {
        CMenu* top = top_;
        // The top menu is captured, not this one, so items of sub-menus reach the one sink.
        e.item->onClick = [top, id] {
            if (top->sink_) top->sink_(id);
        };
    }
    return e;
}

bool CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
    return InsertMenu(GetMenuItemCount(), flags | MF_BYPOSITION, id, text);
}

bool CMenu::InsertMenu(int pos, unsigned flags, unsigned id, const std::string& text) {
    // Only positional insertion is handled; any call without MF_BYPOSITION returns false.
    if (!(flags & MF_BYPOSITION)) return false;
    // A position out of range is clamped, e.g. -3 inserts first and 99 appends.
    pos = std::clamp(pos, 0, GetMenuItemCount());
    entries_.insert(entries_.begin() + pos, MakeEntry(pos, flags, id, text));
    return true;
}

bool CMenu::DeleteMenu(unsigned idOrPos, unsigned flags) {
    auto at = entries_.end();
    if (flags & MF_BYPOSITION) {
        if (idOrPos < entries_.size()) at = entries_.begin() + static_cast<std::ptrdiff_t>(idOrPos);
    } else {
        at = std::find_if(entries_.begin(), entries_.end(), [idOrPos](const Entry& e) {
            // By id only this level is searched, skipping pop-ups and separators, unlike Find.
            return !e.popup && !(e.state & MF_SEPARATOR) && e.id == idOrPos;
        });
    }
    if (at == entries_.end()) return false;
    at->popup.reset();  // its items lie under the item
    entries_.erase(at);
    return true;
}

CMenu* CMenu::AppendPopup(const std::string& text) { return InsertPopup(GetMenuItemCount(), text); }

CMenu* CMenu::InsertPopup(int pos, const std::string& text) {
    pos = std::clamp(pos, 0, GetMenuItemCount());
    Entry e;
    e.state = MF_POPUP;
    e.item = MakeItem(pos, text);
    // The sub-menu hangs its items under the new pop-up item and shares this menu's top.
    e.popup.reset(new CMenu(e.item.get(), top_));
    CMenu* sub = e.popup.get();
    entries_.insert(entries_.begin() + pos, std::move(e));
    return sub;
}

unsigned CMenu::GetMenuItemID(int pos) const {
    if (pos < 0 || pos >= GetMenuItemCount()) return kNoMenuItem;
    const Entry& e = entries_[static_cast<std::size_t>(pos)];
    return e.popup ? kNoMenuItem : e.id;
}

std::string CMenu::GetMenuString(int pos) const {
    if (pos < 0 || pos >= GetMenuItemCount()) return {};
    const Entry& e = entries_[static_cast<std::size_t>(pos)];
    if (e.state & MF_SEPARATOR) return {};
    const std::string key = e.item->shortcut.text();
    return key.empty() ? e.item->caption() : e.item->caption() + "\t" + key;
}

CMenu* CMenu::GetSubMenu(int pos) const {
    if (pos < 0 || pos >= GetMenuItemCount()) return nullptr;
    return entries_[static_cast<std::size_t>(pos)].popup.get();
}

CMenu::Entry* CMenu::Find(unsigned idOrPos, unsigned flags) {
    return const_cast<Entry*>(static_cast<const CMenu*>(this)->Find(idOrPos, flags));
}

const CMenu::Entry* CMenu::Find(unsigned idOrPos, unsigned flags) const {
    // By position one level is looked at; by id the search goes depth first into sub-menus and the
    // first match wins.
    if (flags & MF_BYPOSITION) return idOrPos < entries_.size() ? &entries_[idOrPos] : nullptr;
    for (const Entry& e : entries_) {
        if (!e.popup && !(e.state & MF_SEPARATOR) && e.id == idOrPos) return &e;
        if (e.popup)
            if (const Entry* d = e.popup->Find(idOrPos, flags)) return d;
    }
    return nullptr;
}

unsigned CMenu::EnableMenuItem(unsigned idOrPos, unsigned flags) {
    Entry* e = Find(idOrPos, flags);
    if (!e) return kNoMenuItem;
    const unsigned before = e->state & (MF_GRAYED | MF_DISABLED);
    // Only the grayed and disabled bits change, and the previous pair is returned, or kNoMenuItem
    // when nothing matched.
    e->state = (e->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    e->item->enabled = (e->state & (MF_GRAYED | MF_DISABLED)) == 0;
    return before;
}

unsigned CMenu::GetMenuState(unsigned idOrPos, unsigned flags) const {
    const Entry* e = Find(idOrPos, flags);
    return e ? e->state : kNoMenuItem;
}

bool CMenu::TrackPopupMenu(unsigned flags, int x, int y) {
    // Showing only records the flags and point; the menu is not displayed here.
    shown_ = true;
    shownX_ = x, shownY_ = y;
    shownFlags_ = flags;
    return true;
}

void SetMenu(com::HWND window, CMenu* menu) { uistate::SetWindowMenu(window, menu); }

CMenu* GetMenu(com::HWND window) { return static_cast<CMenu*>(uistate::WindowMenu(window)); }

}  // namespace orvo::mfc
