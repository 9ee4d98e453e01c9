// The UI library's help for a module's items in the host's menu bar: a
// pop-up of the module's own menu resource copied into one of the bar's
// menus (inserted at a position or appended), optionally with one separator
// before it, and taken out again by position and count. The copies belong
// to the bar; their commands go where the bar sends its own. Interface
// thread only.
#pragma once

namespace orvo::mfc {
class CMenu;
}

namespace orvo::orvoui {

// Copies the items of pop-up `popup` of `component` into the bar's menu
// `menuPos` before position `itemPos` (`separator` 1: a separator first).
// Gives the number of items put in, 0 when the bar has no such menu or the
// component no such pop-up.
int InsertComponentMenuItems(mfc::CMenu* bar, int menuPos, int itemPos, const mfc::CMenu& component, int popup,
                             int separator);
// The same at the end of the bar's menu `menuPos`.
int AppendComponentMenuItems(mfc::CMenu* bar, int menuPos, const mfc::CMenu& component, int popup, int separator);
// Takes `count` items out of the bar's menu `menuPos` from position
// `itemPos` on (no further than its end); gives how many went.
int RemoveComponentMenuItems(mfc::CMenu* bar, int menuPos, int itemPos, int count);
// A separator before position `itemPos` of the bar's menu `menuPos`.
bool InsertComponentMenuSeparator(mfc::CMenu* bar, int menuPos, int itemPos);

}  // namespace orvo::orvoui
