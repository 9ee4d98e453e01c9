/*
 * Keeps one icon per tab, in a list parallel to the base control's tab texts. Every selection,
 * from the onChange hook or SetCurSel, is sent to the parent as kTabSelected with the tab index.
 */
#include "platform/standins/orvoui/tab_ctrl.h"

namespace orvo::orvoui {

COrvoUITabCtrl::COrvoUITabCtrl(ui::Control* parent, unsigned windowStyle, unsigned tabStyle, int id)
    : ui::TabControl(parent, "TabStrip"), windowStyle_(windowStyle), tabStyle_(tabStyle), id_(id) {
    // Starts with no tab selected.
    setTabIndex(-1);
    onChange = [this] { Report(); };
}

int COrvoUITabCtrl::AddTab(const std::string& text, int icon) {
    tabs.push_back(text);
    icons_.push_back(icon);
    return GetTabCount() - 1;
}

int COrvoUITabCtrl::GetTabIcon(int i) const {
    // An index outside the tabs gives icon 0.
    return i >= 0 && i < GetTabCount() ? icons_[static_cast<std::size_t>(i)] : 0;
}

bool COrvoUITabCtrl::SetCurSel(int i) {
    if (i < 0 || i >= GetTabCount()) return false;
    setTabIndex(i);
    // A selection made by the program is reported here as well.
    Report();
    return true;
}

void COrvoUITabCtrl::Report() {
    // Without a parent there is no one to tell.
    if (!parent()) return;
    ui::Message m;
    m.msg = kTabSelected;
    m.target = parent();
    m.wParam = tabIndex();
    parent()->handleMessage(m);
}

std::string COrvoUITabCtrl::dumpState() const {
    std::string s = ui::TabControl::dumpState();
    // Icons are listed only when the strip has the icon style bit.
    if (tabStyle_ & kTabStyleIcons) {
        s += " icons=";
        for (std::size_t i = 0; i < icons_.size(); ++i) s += (i ? "," : "") + std::to_string(icons_[i]);
    }
    return s;
}

}  // namespace orvo::orvoui
