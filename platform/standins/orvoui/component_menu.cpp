/*
 * Copies the items of one of a module menu's pop-ups into one of a bar's menus, recursing into
 * sub-menus, and removes them again by position and count. Insertion clamps the position, may put
 * one separator first, and reports how many top-level items went in. That count is what a caller
 * later passes to `RemoveComponentMenuItems`.
 */
#include "platform/standins/orvoui/component_menu.h"

#include <algorithm>

#include "platform/desktop/mfc/menu.h"

namespace orvo::orvoui {
namespace {

// A null bar, or a bar without menu `menuPos`, gives null. Every public function then does
// nothing.
mfc::CMenu* MenuOf(mfc::CMenu* bar, int menuPos) { return bar ? bar->GetSubMenu(menuPos) : nullptr; }

// Copies every item of `from` into `to` from position `at` on (sub-menus
// with their items); gives how many.
int CopyItems(const mfc::CMenu& from, mfc::CMenu& to, int at) {
    const int n = from.GetMenuItemCount();
    for (int i = 0; i < n; ++i, ++at) {
        const unsigned state = from.GetMenuState(static_cast<unsigned>(i), mfc::MF_BYPOSITION);
        // A sub-menu becomes a new pop-up with the same text, filled by a recursive copy from its
        // position 0.
        if (const mfc::CMenu* sub = from.GetSubMenu(i))
            (void)CopyItems(*sub, *to.InsertPopup(at, from.GetMenuString(i)), 0);
        else if (state & mfc::MF_SEPARATOR)
            (void)to.InsertMenu(at, mfc::MF_BYPOSITION | mfc::MF_SEPARATOR);
        else
            (void)to.InsertMenu(at, mfc::MF_BYPOSITION | mfc::MF_STRING | (state & (mfc::MF_GRAYED | mfc::MF_DISABLED)),
                                from.GetMenuItemID(i), from.GetMenuString(i));
    }
    // Counts top-level items only; a sub-menu counts once whatever it holds. So "Twenty" plus
    // "Sub" gives 2, or 3 with a separator.
    return n;
}

}  // namespace

int InsertComponentMenuItems(mfc::CMenu* bar, int menuPos, int itemPos, const mfc::CMenu& component, int popup,
                             int separator) {
    mfc::CMenu* menu = MenuOf(bar, menuPos);
    const mfc::CMenu* items = component.GetSubMenu(popup);
    if (!menu || !items) return 0;
    // A negative position becomes 0 and one past the end becomes the end.
    itemPos = std::clamp(itemPos, 0, menu->GetMenuItemCount());
    int put = 0;
    // The post-increment places the copied items after the separator. The separator counts only if
    // it was actually inserted.
    if (separator) put += InsertComponentMenuSeparator(bar, menuPos, itemPos++) ? 1 : 0;
    return put + CopyItems(*items, *menu, itemPos);
}

int AppendComponentMenuItems(mfc::CMenu* bar, int menuPos, const mfc::CMenu& component, int popup, int separator) {
    mfc::CMenu* menu = MenuOf(bar, menuPos);
    return menu ? InsertComponentMenuItems(bar, menuPos, menu->GetMenuItemCount(), component, popup, separator) : 0;
}

int RemoveComponentMenuItems(mfc::CMenu* bar, int menuPos, int itemPos, int count) {
    mfc::CMenu* menu = MenuOf(bar, menuPos);
    int gone = 0;
    // Deletes at the same position each time because later items move up. The loop stops at the
    // menu's end, where the delete fails, or at once for a negative position; deleting 5 from
    // position 1 of a two-item menu gives 1.
    while (menu && itemPos >= 0 && gone < count && menu->DeleteMenu(static_cast<unsigned>(itemPos), mfc::MF_BYPOSITION))
        ++gone;
    return gone;
}

bool InsertComponentMenuSeparator(mfc::CMenu* bar, int menuPos, int itemPos) {
    mfc::CMenu* menu = MenuOf(bar, menuPos);
    return menu && menu->InsertMenu(itemPos, mfc::MF_BYPOSITION | mfc::MF_SEPARATOR);
}

}  // namespace orvo::orvoui
