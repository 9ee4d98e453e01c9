/*
 * Runs a modal dialog over a copy of the category manager. The buttons edit that copy (`work_`).
 * `Fill` rebuilds the list from it and keeps `slots_` in step, so `Chosen` can map a list row back
 * to a manager slot. `DoModal` fills the list before creating the dialog and writes the copy back
 * into the borrowed manager only when the dialog ends with OK; the change flags and the chosen
 * slot are set only then. Cancel, or a null manager, leaves the manager untouched.
 */
#include "platform/standins/orvoui/category_dialog.h"

#include <vector>

#include "platform/base/text/text.h"
#include "platform/desktop/ui/controls.h"
#include "platform/desktop/ui/form.h"

namespace orvo::orvoui {

namespace {

constexpr int kIdOk = 1, kIdCancel = 2;

class CategoryDialog : public ui::Form {
public:
    // The manager arrives by value, so every edit lands on `work_` and Cancel has nothing to undo.
    explicit CategoryDialog(rectables::CCategoryMgr work) : Form("CategoryDialog"), work_(std::move(work)) {
        borderStyle = ui::BorderStyle::Dialog;
        position = ui::Position::MainFormCenter;
        setBounds(0, 0, 300, 260);
        // Enter ends the dialog as OK and Escape as Cancel, through the buttons' results.
        OK.isDefault = true;
        Cancel.isCancel = true;
        Add.onClick = [this] { AddClick(); };
        Rename.onClick = [this] { RenameClick(); };
        Delete.onClick = [this] { DeleteClick(); };
    }
    ui::Label HostText{this, "HostText"};
    ui::ListBox Categories{this, "Categories"};
    ui::Edit Name{this, "Name"};
    ui::Button Add{this, "Add", "&Add"};
    ui::Button Rename{this, "Rename", "&Rename"};
    ui::Button Delete{this, "Delete", "&Delete"};
    ui::Button OK{this, "OK", "OK", ui::Result::Ok};
    ui::Button Cancel{this, "Cancel", "Cancel", ui::Result::Cancel};

    // Lists only the slots the manager fills, in slot order, so a list row and a slot index can
    // differ; with slots 0, 2 and 5 filled, row 2 is slot 5. A `select` that matches no filled
    // slot, such as -1, sets no row.
    void Fill(int select) {
        Categories.clear();
        slots_.clear();
        for (int i = 0; i < rectables::kCategoryCount; ++i)
            if (const rectables::CCategory* c = work_.FindIndex(i)) {
                Categories.items.push_back(c->GetName());
                slots_.push_back(i);
            }
        for (std::size_t r = 0; r < slots_.size(); ++r)
            if (slots_[r] == select) Categories.setItemIndex(static_cast<int>(r));
    }
    // Gives -1 when no row is chosen or the row is outside `slots_`.
    int Chosen() const {
        const int row = Categories.itemIndex();
        return row >= 0 && row < static_cast<int>(slots_.size()) ? slots_[static_cast<std::size_t>(row)] : -1;
    }

    rectables::CCategoryMgr work_;
    bool edited = false, removed = false, renamed = false;

private:
    // A name the manager may take: not empty, no other category's.
    bool Acceptable(const std::string& name, int except) {
        // The name comparison ignores case, and `except` skips the slot being renamed. So slot 3
        // may be renamed from "home" to "Home", because the later exact comparison in
        // `RenameClick` sees a change.
        if (name.empty()) return false;
        for (int i = 0; i < rectables::kCategoryCount; ++i)
            if (const rectables::CCategory* c = work_.FindIndex(i);
                c && i != except && text::EqualsNoCase(c->GetName(), name))
                return false;
        return true;
    }
    void AddClick() {
        const std::string name = Name.text();
        if (!Acceptable(name, -1)) return;
        rectables::CCategory c(name);
        // A nonzero result means the manager refused the category, and the list stays as it was.
        if (work_.Add(c) != 0) return;
        edited = true;
        // Reselects by the index that `c` reports after `Add`.
        Fill(c.GetIndex());
    }
    void RenameClick() {
        const int slot = Chosen();
        const std::string name = Name.text();
        // Slot 0 and "no row chosen" (-1) are both turned away, so the first slot is never
        // renamed.
        if (slot <= 0 || !Acceptable(name, slot)) return;
        rectables::CCategory* c = work_.FindIndex(slot);
        // An identical name, case included, is no change and sets no flag.
        if (!c || c->GetName() == name) return;
        c->SetName(name);
        edited = renamed = true;
        Fill(slot);
    }
    void DeleteClick() {
        const int slot = Chosen();
        // Slot 0 cannot be deleted. A nonzero result from the manager means nothing was deleted
        // and no flag is set.
        if (slot <= 0 || work_.Delete(slot) != 0) return;
        edited = removed = true;
        // The deleted slot has no row any more, so no row is selected afterwards.
        Fill(-1);
    }

    std::vector<int> slots_;
};

}  // namespace

COrvoUICatMgmtDlg::COrvoUICatMgmtDlg(rectables::CCategoryMgr* manager, std::string title, std::string hostText,
                                     int current)
    : manager_(manager), title_(std::move(title)), hostText_(std::move(hostText)), current_(current) {}

int COrvoUICatMgmtDlg::DoModal() {
    // Without a manager, no dialog is shown and the result is the same as Cancel.
    if (!manager_) return kIdCancel;
    CategoryDialog dialog(*manager_);
    dialog.caption = title_;
    dialog.HostText.caption = hostText_;
    dialog.Fill(current_);
    dialog.create();
    const bool ok = dialog.showModal() == ui::Result::Ok;
    dialog.destroy();
    if (!ok) return kIdCancel;
    *manager_ = dialog.work_;
    m_edited = dialog.edited ? 1 : 0;
    m_removed = dialog.removed ? 1 : 0;
    m_renamed = dialog.renamed ? 1 : 0;
    const int chosen = dialog.Chosen();
    // No chosen row (-1) becomes `kNoneChosen`; otherwise the slot index itself is reported.
    m_chosen = chosen >= 0 ? static_cast<unsigned>(chosen) : kNoneChosen;
    return kIdOk;
}

}  // namespace orvo::orvoui
