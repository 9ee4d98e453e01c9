/*
 * Keeps menu items in a tree: each item built with a parent adds itself to that parent's items_,
 * and removes itself again when destroyed. An item is available only when it and each ancestor are
 * visible and enabled. click and findShortcut depend on that availability. dump writes visible
 * items indented by depth, with separators as "-".
 */
#include "platform/desktop/ui/menu.h"

#include <algorithm>

#include "platform/desktop/ui/dump.h"

namespace orvo::ui {

MenuItem::MenuItem(MenuItem* parent, std::string caption, Shortcut sc, std::string name)
    : Component(parent, std::move(name)), shortcut(sc), parent_(parent), caption_(std::move(caption)) {
    // Children are listed in the order they are built.
    if (parent_) parent_->items_.push_back(this);
}

// Built without a menu parent, so it joins no parent's items_.
MenuItem::MenuItem(Component* owner, std::string name, bool) : Component(owner, std::move(name)) {}

MenuItem::~MenuItem() {
    // Orphans the children so their destructors do not touch this item's list.
    for (MenuItem* c : items_) c->parent_ = nullptr;
    if (parent_) {
        auto& v = parent_->items_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

void MenuItem::moveTo(int index) {
    if (!parent_) return;
    auto& v = parent_->items_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // The index is clamped after removal, so any index past the end puts the item last.
    const auto at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(v.size())));
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), this);
}

MenuItem* MenuItem::find(const std::string& caption) const {
    std::string want = StripAccelerator(caption);
    for (MenuItem* m : items_) {
        // Separators never match, and "&" is ignored on both sides, so "&File" matches "File".
        if (!m->isSeparator() && StripAccelerator(m->caption_) == want) return m;
    }
    return nullptr;
}

bool MenuItem::available() const {
    for (const MenuItem* m = this; m; m = m->parent_) {
        if (!m->visible || !m->enabled) return false;
    }
    return true;
}

bool MenuItem::click() {
    if (isSeparator() || !available()) return false;
    // The check state flips before onClick, so the handler sees the new state.
    if (autoCheck) checked = !checked;
    if (onClick) onClick();
    return true;
}

MenuItem* MenuItem::findShortcut(const Shortcut& s) {
    for (MenuItem* m : items_) {
        // Depth-first in item order; a hidden or disabled item hides its whole submenu.
        if (!m->visible || !m->enabled) continue;
        if (!m->shortcut.empty() && m->shortcut == s) return m;
        if (MenuItem* d = m->findShortcut(s)) return d;
    }
    return nullptr;
}

void MenuItem::dump(DumpWriter& w) const {
    if (!visible) return;
    if (isSeparator()) {
        w.line("-");
        return;
    }
    std::string line = Quote(caption_);
    if (!shortcut.empty()) line += " " + shortcut.text();
    if (checked) line += " checked";
    if (!enabled) line += " disabled";
    w.line(line);
    w.indent();
    for (const MenuItem* m : items_) m->dump(w);
    w.outdent();
}

void MainMenu::dump(DumpWriter& w) const {
    // A main menu with no visible item writes nothing, not even the "Menu" line.
    bool any = std::any_of(items().begin(), items().end(), [](const MenuItem* m) { return m->visible; });
    if (!any) return;
    w.line("Menu");
    w.indent();
    for (const MenuItem* m : items()) m->dump(w);
    w.outdent();
}

void PopupMenu::popup() {
    if (onPopup) onPopup();
}

}  // namespace orvo::ui
