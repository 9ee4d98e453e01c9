// The UI library's category management dialog (stand-in): a table's
// categories in a list, with a name to add a category by or to rename the
// chosen one to, and deleting the chosen one, within the category
// manager's rules (sixteen slots, "Unfiled" in slot 0 stays as it is, no
// two categories of one name, no empty name). Changes go to the manager
// only on OK. Run modally through the answerer as "CategoryDialog"
// (controls "HostText", "Categories", "Name", "Add", "Rename", "Delete",
// "OK", "Cancel").
//
// The manager is borrowed; interface thread only.
#pragma once

#include <string>

#include "platform/standins/rectables/category.h"

namespace orvo::orvoui {

class COrvoUICatMgmtDlg {
public:
    // `current`: the category chosen when the dialog opens (none when it
    // is no category of the manager); `hostText`: the desktop's text the
    // dialog shows.
    COrvoUICatMgmtDlg(rectables::CCategoryMgr* manager, std::string title, std::string hostText, int current);
    // IDOK (1) or IDCANCEL (2).
    int DoModal();

    // On OK: whether the categories changed; the category chosen in the
    // low 16 bits, 0xFFFF when none is; whether one was deleted; whether a
    // name changed (the second change flag).
    int m_edited = 0;
    unsigned m_chosen = kNoneChosen;
    int m_removed = 0;
    int m_renamed = 0;
    static constexpr unsigned kNoneChosen = 0xFFFF;

private:
    rectables::CCategoryMgr* manager_;
    std::string title_, hostText_;
    int current_;
};

}  // namespace orvo::orvoui
