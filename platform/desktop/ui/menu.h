// Menus: items with caption, shortcut, checked, enabled and visible state,
// arranged in a tree under a form's main menu or a pop-up menu. A caption of
// "-" makes a separator. Items are owned by whoever declares them (members of
// the form class); the top-level items that Form::menu creates are owned by
// the form. Interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/ui/control.h"

namespace orvo::ui {

class MenuItem : public Component {
public:
    // An item under `parent` (a main menu, a pop-up menu or another item).
    MenuItem(MenuItem* parent, std::string caption, Shortcut shortcut = {}, std::string name = "");
    ~MenuItem() override;
    const char* kind() const override { return "MenuItem"; }

    MenuItem* parent() const { return parent_; }
    const std::vector<MenuItem*>& items() const { return items_; }
    int count() const { return static_cast<int>(items_.size()); }
    MenuItem* item(int i) const { return items_.at(static_cast<std::size_t>(i)); }
    // Moves this item to place `index` among its parent's items (cut to
    // the items there are).
    void moveTo(int index);
    // The child whose caption matches ignoring "&" and surrounding blanks;
    // hidden items included; nullptr when none.
    MenuItem* find(const std::string& caption) const;

    const std::string& caption() const { return caption_; }
    void setCaption(std::string c) { caption_ = std::move(c); }
    bool isSeparator() const { return caption_ == "-"; }
    Shortcut shortcut;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    // Checks itself on every click (a check item).
    bool autoCheck = false;
    int imageIndex = -1;

    std::function<void()> onClick;

    // A person's click: fires onClick when the item and every parent are
    // visible and enabled and it is no separator; false otherwise.
    bool click();
    // Visible and enabled here and up to the root.
    bool available() const;

    // Finds an item below this one with this shortcut (available ones only).
    MenuItem* findShortcut(const Shortcut& s);
    void dump(DumpWriter& w) const override;

protected:
    // A menu root: no parent, no caption.
    MenuItem(Component* owner, std::string name, bool /*root*/);

private:
    MenuItem* parent_ = nullptr;
    std::vector<MenuItem*> items_;
    std::string caption_;
};

// The menu bar of a form.
class MainMenu : public MenuItem {
public:
    MainMenu(Component* owner, std::string name) : MenuItem(owner, std::move(name), true) {}
    const char* kind() const override { return "MainMenu"; }
    void dump(DumpWriter& w) const override;
};

// A context menu; Control::popupMenu points at it.
class PopupMenu : public MenuItem {
public:
    PopupMenu(Component* owner, std::string name) : MenuItem(owner, std::move(name), true) {}
    const char* kind() const override { return "PopupMenu"; }
    // Opens on a right click unless switched off.
    bool autoPopup = true;
    std::function<void()> onPopup;
    // Opens the menu as a right click would: fires onPopup. Pop-up menus
    // close again at once, so they never show in the dump.
    void popup();
    void dump(DumpWriter&) const override {}
};

}  // namespace orvo::ui
