// The suite's category combo box and its find helpers (stand-in, the
// window part of the common services library): an owner-drawn drop-down
// list of a table's categories, the text comparison every module's find
// uses, and the record a module hands the desktop's find for one hit.
//
// These are windows and plain functions of the module that uses them, so
// they build into a static library beside the shared one (its state is the
// module's, as its windows are). The combo borrows the category manager;
// interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/mfc/controls.h"
#include "platform/standins/rectables/category.h"

namespace orvo::orvocore {

class CCategoryCombo : public mfc::CComboBox {
public:
    // The two entries of mode 3 that are no category.
    static constexpr int kAllCategories = 16, kEditCategories = 17;
    // What those entries read.
    static constexpr const char* kAllText = "All";
    static constexpr const char* kEditText = "Edit Categories...";

    CCategoryCombo(ui::Control* parent, int id) : mfc::CComboBox(parent, id, true, false) {}

    // Fills the list from `manager` (borrowed; null: empty) in category
    // order: mode 2 the categories alone, mode 3 "All" (16) first and
    // "Edit Categories..." (17) last. The selection is dropped.
    void SetCategoryManager(rectables::CCategoryMgr* manager, int mode);
    rectables::CCategoryMgr* GetCategoryManager() const { return manager_; }
    // Selects the entry of category `id` (16 and 17 included); false and
    // nothing selected when none has it.
    bool SelCatID(int id);
    // The selected entry's category, -1 when nothing is selected.
    int GetSelID() const { return GetItemID(GetCurSel()); }
    // The selected entry's text, "" when nothing is selected.
    std::string GetSelName() const;
    // Entry `i`'s category, -1 beyond the entries.
    int GetItemID(int i) const;
    // The entry of category `id`, -1 none.
    int FindID(int id) const;

private:
    rectables::CCategoryMgr* manager_ = nullptr;
    std::vector<int> ids_;  // per entry
};

// Where `find` first occurs in `field` (a byte position), -1 when it does
// not or `find` is empty: case-sensitive when `matchCase` is not 0 (else by
// the Windows-1252 case table), only as a whole word when `wholeWord` is
// not 0 (no letter or digit just before or after it). `reserved` must be 0.
int CompareStrings(std::string_view find, std::string_view field, int matchCase, int wholeWord, int reserved);

// One hit a module gives the desktop's find: the item the module can go to
// later, and two texts the desktop lists (what was found, where).
struct CGlobalFindInfo {
    std::int32_t item = -1;
    std::string text;
    std::string where;
};

}  // namespace orvo::orvocore
