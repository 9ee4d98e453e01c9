// The UI library's tab strip (stand-in): tabs with a text and an icon each,
// that tell their parent window of every selection, a person's or the
// program's, with message kTabSelected (wParam: the tab). The strip
// belongs to its parent; interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop/ui/controls.h"

namespace orvo::orvoui {

inline constexpr unsigned kTabSelected = 1924;
// The strip's own style bits (beside the window styles).
inline constexpr unsigned kTabStyleIcons = 0x2;

class COrvoUITabCtrl : public ui::TabControl {
public:
    COrvoUITabCtrl(ui::Control* parent, unsigned windowStyle, unsigned tabStyle, int id);
    const char* kind() const override { return "TabStrip"; }
    unsigned WindowStyle() const { return windowStyle_; }
    unsigned TabStyle() const { return tabStyle_; }
    int GetDlgCtrlID() const { return id_; }

    // A tab at the end; its index.
    int AddTab(const std::string& text, int icon);
    int GetTabCount() const { return static_cast<int>(tabs.size()); }
    int GetTabIcon(int i) const;
    // Selects tab `i` and tells the parent; false beyond the tabs.
    bool SetCurSel(int i);
    int GetCurSel() const { return tabIndex(); }

    std::string dumpState() const override;

private:
    void Report();

    unsigned windowStyle_, tabStyle_;
    int id_;
    std::vector<int> icons_;
};

}  // namespace orvo::orvoui
