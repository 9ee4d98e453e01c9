// The expense view's find and go-to: the record-matching rule, the host's
// find across the table, the item the host asks to show (a go-to that waits
// while the view is inactive runs when it is activated) and the view's own
// find dialog, which walks the categories of the category box. Owned by its
// view; interface thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocore/category_combo.h"
#include "platform/standins/orvocore/find_dialog.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

class CExpenseView;

class ExpenseFinder {
public:
    explicit ExpenseFinder(CExpenseView& view) : view_(view) {}

    // Registers the own find (command 57636) on the view.
    void RouteCommands(mfc::CCmdTarget& target);
    // 1 when one of the record's texts holds `find`.
    int MatchRecord(const rectables::CExpenseRecord& record, const std::string& find, int flag1, int flag2) const;
    // The host's find starts again from the first record.
    void ResetFind() { findPos_ = 0; }
    int FindPosition() const { return findPos_; }
    // The next matching record from the find position: 1 with `info` filled.
    int FindNextRecord(orvocore::CGlobalFindInfo& info, const std::string& find, int flag1, int flag2);
    // The table index of the record the host asks to show (-1 none).
    void SetGotoItem(int item) { gotoItem_ = item; }
    int GotoItem() const { return gotoItem_; }
    // Shows the go-to item's record; 1 when it was shown. Clears the item.
    int GotoRecord();
    // The own find dialog (command 57636) and its notices.
    void OnFind();
    void OnFindReplace();
    orvocore::COrvoFindReplaceDlg* FindDialog() { return findDialog_.get(); }

private:
    // The own find's walk: the first category after the one shown (from
    // the first for a new search) that holds a match, the category the
    // find started in last; true when one is shown.
    bool FindInCategories(const std::string& find, int matchCase, int wholeWord, bool newSearch);
    // The first row of the list whose record matches, -1 none.
    int FirstMatchingRow(const std::string& find, int matchCase, int wholeWord) const;

    CExpenseView& view_;
    // The next table index of the host's find.
    int findPos_ = 0;
    int gotoItem_ = -1;
    std::unique_ptr<orvocore::COrvoFindReplaceDlg> findDialog_;
    // A dialog that closed, freed once its notice has run.
    std::unique_ptr<orvocore::COrvoFindReplaceDlg> closedFindDialog_;
    // The own find's text and the category it started in.
    std::string ownFindText_;
    int findStartCategory_ = -1;
};

}  // namespace orvo::expense
