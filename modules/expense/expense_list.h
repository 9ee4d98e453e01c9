// The list of expense records in the expense view: one row per record of
// the open table that passes the view's category filter and the
// private-record mode, in date, type or placement order. Each row holds a
// record object of its own (a handle to the table's row), made and freed
// by the list. The list draws its cells (report mode), gives the texts,
// images and tips of the icon modes, keeps its column layout in the
// profile ("Expense", "Heading"), and carries Copy, Cut, Paste, Delete,
// Select All, Change Category, Send To's transfer (SendSelection) and the
// context menus. The list's Send To commands go to the module's main
// window, which hands them to the view; the view checks the password and
// calls SendSelection.
//
// The list works for a view through CExpenseListOwner (its document, the
// Send To targets, the notices the list sends it); without an owner it
// deletes nothing and shows no menu. Interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/expense/expense_doc.h"
#include "platform/desktop/mfc/image_list.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoui/listview.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

class ExpenseRates;

// What the list needs of the view it lies in.
class CExpenseListOwner {
public:
    virtual ~CExpenseListOwner() = default;
    virtual CExpenseDoc* ListDocument() = 0;
    virtual orvocore::CDragManager* ListDragManager() = 0;
    // A notice for the view: a message (WM_ROWS_DELETED, wParam a row) or
    // a command (ID_ENSURE_SELECTION, ID_UPDATE_CARD, ID_EDIT_EXPENSE...),
    // sent at once or posted.
    virtual void NotifyView(unsigned message, std::intptr_t wParam, bool post) = 0;
};

class CExpenseListCtrl : public orvoui::COrvoUIListViewCtrl, public mfc::CCmdTarget {
public:
    // The sort modes: by date, by type, neither.
    static constexpr int kByDate = 0, kByType = 1, kUnsorted = 2;
    static constexpr int kAllCategories = 16;
    static constexpr int kColumnCount = 11;

    CExpenseListCtrl(ui::Control* parent, CExpenseListOwner* owner, int id = 18300);
    ~CExpenseListCtrl() override;

    // ---- set-up
    // The eleven columns, then the library's colours.
    void InitColumns();
    void LoadHeadings();
    // Writes the layout; nothing when no column is shown.
    void SaveHeadings();
    // Pictures of the expense types (29: types 0-27 and the masked private
    // record) for the large (32 x 32) or small (16 x 16) icon mode.
    static bool MakeTypeImageList(mfc::CImageList& list, bool large);
    // The header's three icons (16 x 16).
    static bool MakeHeaderImageList(mfc::CImageList& list);

    // ---- filling and order
    void FillList(rectables::CExpenseTable* table);
    rectables::CExpenseTable* GetTable() const { return table_; }
    // The row made for `record` (the list keeps its own copy): at `row`,
    // or in sort order when `sorted`; -1 without a record or on failure.
    int InsertRecord(int row, const rectables::CExpenseRecord* record, bool sorted);
    void SetSortMode(int mode);
    int GetSortMode() const { return sortMode_; }
    void SortRows();
    // Negative when `a` sorts before `b` (a missing record sorts last).
    int CompareRecords(const rectables::CExpenseRecord* a, const rectables::CExpenseRecord* b) const;
    void SetCategoryFilter(int category) { filter_ = category; }
    int GetCategoryFilter() const { return filter_; }
    // 1 when it changed.
    int SetHidePrivate(int hide);
    int GetHidePrivate() const { return hidePrivate_; }
    int IsRecordInFilter(const rectables::CExpenseRecord& record, int category, int hidePrivate) const;
    int IsRowInFilter(int row, int category, int hidePrivate) const;

    // The record of a row (null for none).
    rectables::CExpenseRecord* RecordAt(int row) const;
    bool SelectionHasPrivate() const;
    // Frees every row's record and empties the list.
    void FreeRows();
    // Deletes one row and frees its record object (the table's row stays).
    void RemoveRow(int row) { DeleteRow(row, true); }

    // ---- commands
    // Send To: the selected records, in row order, to `target` through
    // the data transfer; false when nothing was sent.
    bool SendSelection(const orvocore::CDragReceptacle& target);
    // Copy: false when nothing was put on the clipboard.
    bool CopySelection();
    void CutSelection();
    void Paste();
    void DeleteSelected(int confirm, int undoable);
    void ChangeCategory(unsigned commandId);
    // The Enter key: Edit with a row selected, else New; true (consumed).
    bool PreTranslateMessage(std::uint16_t key);

    // ---- menus
    // A right click at (x, y) on `row` (-1: no row): the context menu
    // ("<id>Menu" to the action driver, which opens it on the focused row),
    // shown 3 pixels below the point; null when the list lies in no view.
    // A chosen item's command is posted to the list.
    mfc::CMenu* OnContextMenu(int row, int x, int y);
    // A click on a cell (report mode): the category pop-up
    // ("<id>Categories") over a Category cell of the one selected row;
    // null when none opens.
    mfc::CMenu* OnClickCell(int row, int columnId, int x);
    mfc::CMenu& ContextMenu() { return contextMenu_; }
    mfc::CMenu& CategoryMenu() { return categoryMenu_; }

    // ---- what the cells show
    void DrawCell(orvoui::COrvoDC& dc, int columnId, std::intptr_t data, const graphics::Rect& cell, int textInset,
                  bool selected) override;
    int IsItemPrivate(std::intptr_t data) const override;
    int GetDispImage(std::intptr_t data) const override;
    void GetDispText(std::intptr_t data, char* buffer, int size) const override;
    void GetInfoTip(std::intptr_t data, char* buffer, int size) const override;
    // The cursor over x in report mode: the category cursor's number over
    // a Category cell, else 0 (the list's own).
    int CursorAt(int x) const;
    // One row's text line as Copy writes it (without the leading "\r\n").
    std::string CopyLine(const rectables::CExpenseRecord& record) const;

private:
    void OnDestroy();
    bool Masked(const rectables::CExpenseRecord& record) const;
    std::string CategoryName(const rectables::CExpenseRecord& record) const;
    int AppendRow(std::unique_ptr<rectables::CExpenseRecord> record, int row);
    void DeleteRow(int row, bool freeRecord = true);
    bool AskPasswordForSelection();
    void PostCommandToList(unsigned id);
    void PasteBlock(unsigned format, int category, bool& appendFailed);
    // The document's refusal of a change (its box shown); false when the
    // change may go on.
    bool RefusedHere();
    // What a record sorts by, read once: its local day, its type's rank and
    // its place in the table.
    struct SortKey {
        int day = 0;
        int rank = 0;
        std::int64_t placement = 0;
    };
    SortKey SortKeyOf(const rectables::CExpenseRecord& record) const;
    int CompareKeys(const SortKey& a, const SortKey& b) const;

    CExpenseListOwner* owner_;
    rectables::CExpenseTable* table_ = nullptr;
    int filter_ = kAllCategories;
    int sortMode_ = kByDate;
    int hidePrivate_ = 0;
    bool cutting_ = false;
    mfc::CMenu contextMenu_;
    mfc::CMenu categoryMenu_;
};

// The display text of a record's date: "" for no date (maxDate); the
// desktop's short date when `shortForm` is not 0, else its month and day
// only (the short date's picture keeping only its D, M, d and m fields,
// joined by the date separator).
void FormatExpenseDate(std::uint32_t date, std::string& text, int shortForm);

}  // namespace orvo::expense
