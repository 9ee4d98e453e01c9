/*
 * Implements the shared library's entry points: its start, path trimming, its fixed texts, sorted
 * insertion, the category and Send To menus, the host menu lookups, the import and export file
 * dialogs and the category mapping of an import. Several entries first pass a line through Enter,
 * which writes it to the journal and to one function-static call log that the testing calls read
 * and clear. The file dialogs take their answers from the current answerer and write to the call
 * log only. Menus are found by comparing captions with the strings LoadShareString gives.
 */
#include "platform/standins/orvoshare/orvoshare.h"

#include <algorithm>

#include "platform/base/standin/call_log.h"
#include "platform/base/standin/journal.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/ui/file_choice.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/rectables/category.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::orvoshare {
namespace {

standin::CallLog<bool>& Log() {
    // An object, not a leaked pointer: the library may be unloaded with
    // the module that loaded it.
    static standin::CallLog<bool> log;
    return log;
}
standin::StartCall& Start() {
    static standin::StartCall start;
    return start;
}

// Each logged entry goes to both places with the same text, so a test's call log matches what the
// journal shows.
void Enter(const std::string& line) {
    standin::Journal("OrvoShare", line);
    (void)Log().Enter(line);
}

}  // namespace

// The line Run returns is what gets recorded, whether the start counted or was made to fail by
// FailNextInitForTesting.
void ShareLibraryInit() { Enter(Start().Run("ShareLibraryInit")); }
int InitCountForTesting() { return Start().Started(); }
void FailNextInitForTesting() { Start().FailNext(); }

std::string DeleteBackslashOrSlash(std::string_view path) {
    Enter("DeleteBackslashOrSlash \"" + std::string(path) + "\"");
    // A three-byte path with ':' second, such as "C:\" or "C:/", is a root and keeps its
    // separator. Only one separator goes: "a\\" gives "a\", and "" comes back empty.
    bool driveRoot = path.size() == 3 && path[1] == ':';
    if (!path.empty() && !driveRoot && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    return std::string(path);
}

std::string LoadShareString(int id) {
    switch (id) {
        case IDS_UNFILED: return "Unfiled";
        case IDS_PASTE_APPEND_FAILED: return "Not every record could be pasted: the file could take no more records.";
        case IDS_CLIPBOARD_UNREADABLE: return "The data on the clipboard could not be read.";
        case IDS_APPEND_FAILED: return "Not every record could be added: the file could take no more records.";
        case IDS_SEND_TO_MENU: return "Sen&d To";
        case IDS_HOST_FILE_MENU: return "&File";
        case IDS_HOST_EDIT_MENU: return "&Edit";
        case IDS_HOST_VIEW_MENU: return "&View";
        // An unknown number gives "", which GetMenuPosition takes as no such menu.
        default: return {};
    }
}

int GetSortedIndexToInsert(int count, const std::function<int(int row)>& compareWithRow) {
    // A negative count is read as 0, so the result is 0. With 3 rows where rows 0 and 1 compare >=
    // 0 and row 2 < 0: mid 1 sets low 2, mid 2 sets high 2, and the result is 2.
    int low = 0, high = std::max(count, 0);
    while (low < high) {
        const int mid = low + (high - low) / 2;
        // A tie (0) moves low past the row, so a new item lands after every equal row.
        if (compareWithRow(mid) < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

int FillCategoryMenu(mfc::CMenu& menu, rectables::CCategoryMgr& categories, unsigned firstId) {
    Enter("FillCategoryMenu " + std::to_string(firstId));
    int items = 0;
    for (int index = 0; index < rectables::kCategoryCount; ++index) {
        const rectables::CCategory* c = categories.FindIndex(index);
        // Index 0 always gets an item, named "Unfiled" when no category has it. Other empty
        // indices are skipped, so the command numbers can have gaps.
        if (!c && index != 0) continue;
        menu.AppendMenu(mfc::MF_STRING, firstId + static_cast<unsigned>(index),
                        c ? c->GetName() : LoadShareString(IDS_UNFILED));
        ++items;
    }
    return items;
}

int FillSendToMenu(mfc::CMenu& menu, const orvocore::CDragManager& targets, unsigned firstId, int most) {
    Enter("FillSendToMenu " + std::to_string(firstId));
    // A negative `most` is read as 0. Otherwise the item count is the smaller of the target count
    // and `most`.
    const int n = std::min(targets.GetReceptacleCount(), std::max(most, 0));
    for (int i = 0; i < n; ++i)
        menu.AppendMenu(mfc::MF_STRING, firstId + static_cast<unsigned>(i), targets.GetReceptacleName(i));
    return n;
}

namespace {

bool SameCaption(const std::string& a, const std::string& b) {
    // Every '&' is dropped from both sides, so "&File" matches "File".
    auto plain = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != '&') out += c;
        return out;
    };
    return plain(a) == plain(b);
}

// The Send To menu's position in `menu`, -1 none.
int SendToPosition(const mfc::CMenu& menu) {
    const std::string caption = LoadShareString(IDS_SEND_TO_MENU);
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        if (menu.GetSubMenu(i) && menu.GetMenuString(i) == caption) return i;
    return -1;
}

}  // namespace

int CMenuItemLocater::GetMenuPosition(int menuId) const {
    const std::string caption = LoadShareString(menuId);
    // A null bar, or a number without a text, finds nothing.
    if (!bar_ || caption.empty()) return -1;
    for (int i = 0; i < bar_->GetMenuItemCount(); ++i)
        if (bar_->GetSubMenu(i) && SameCaption(bar_->GetMenuString(i), caption)) return i;
    return -1;
}

int CMenuItemLocater::GetMenuItemPosition(int menuPos, unsigned itemId) const {
    const mfc::CMenu* menu = bar_ ? bar_->GetSubMenu(menuPos) : nullptr;
    if (!menu) return -1;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        // Submenus and separators are skipped, so only command items are compared with `itemId`.
        const bool command = !menu->GetSubMenu(i) &&
                             !(menu->GetMenuState(static_cast<unsigned>(i), mfc::MF_BYPOSITION) & mfc::MF_SEPARATOR);
        if (command && menu->GetMenuItemID(i) == itemId) return i;
    }
    return -1;
}

bool AddSendToMenu(mfc::CMenu* bar, const orvocore::CDragManager& targets, int menuPos, int itemPos) {
    Enter("AddSendToMenu " + std::to_string(menuPos) + " " + std::to_string(itemPos));
    mfc::CMenu* menu = bar ? bar->GetSubMenu(menuPos) : nullptr;
    // Nothing is inserted when the menu is missing or there are no targets.
    if (!menu || targets.GetReceptacleCount() <= 0) return false;
    mfc::CMenu* sendTo = menu->InsertPopup(itemPos, LoadShareString(IDS_SEND_TO_MENU));
    (void)FillSendToMenu(*sendTo, targets, kSendToFirstCommand, kSendToMost);
    return true;
}

bool RemoveSendToMenu(mfc::CMenu* bar, int menuPos) {
    Enter("RemoveSendToMenu " + std::to_string(menuPos));
    mfc::CMenu* menu = bar ? bar->GetSubMenu(menuPos) : nullptr;
    const int at = menu ? SendToPosition(*menu) : -1;
    // The short-circuit reaches DeleteMenu only when a position was found, so `menu` is then
    // non-null.
    return at >= 0 && menu->DeleteMenu(static_cast<unsigned>(at), mfc::MF_BYPOSITION);
}

std::vector<std::string> CallLogForTesting() { return Log().Lines(); }
void ClearCallLogForTesting() { Log().Clear(); }

namespace {

constexpr int kIdOk = 1, kIdCancel = 2;

// The number of filters in a "text|pattern|...|" filter.
int FilterCount(const std::string& filter) {
    // Each filter is a text and a pattern, which is two bars: "Text|*.txt|All|*.*|" has four bars,
    // so it holds 2 filters.
    int bars = 0;
    for (char c : filter) bars += c == '|';
    return bars / 2;
}

}  // namespace

CImportFileDialog::CImportFileDialog(std::string filter, void*, std::string text)
    : filter_(std::move(filter)), text_(std::move(text)) {}

int CImportFileDialog::DoModal() {
    (void)Log().Enter("CImportFileDialog " + text_);
    ui::FileDialogRequest req;
    req.title = text_;
    req.filter = filter_;
    // An empty answer means cancel. Only the first file chosen is kept.
    const std::vector<std::string> files = ui::CurrentAnswerer().openFiles(req);
    if (files.empty()) return kIdCancel;
    path_ = files.front();
    const int chosen = ui::LastChosenFilter();
    // A choice outside 1..FilterCount falls back to 1. With 2 filters, a choice of 3 gives 1.
    filterIndex_ = chosen >= 1 && chosen <= FilterCount(filter_) ? chosen : 1;
    return kIdOk;
}

std::string CImportFileDialog::GetFileExt() const {
    const std::string ext = text::ExtensionOf(path_);
    // Drops the extension's first character, the dot, so "a.txt" gives "txt"; no extension gives
    // "".
    return ext.empty() ? ext : ext.substr(1);
}

CExportFileDialog::CExportFileDialog(void*, std::string text, std::string filter, void*, int rangeChoices,
                                     int defaultRange)
    : text_(std::move(text)), filter_(std::move(filter)), rangeChoices_(rangeChoices), range_(defaultRange) {}

int CExportFileDialog::DoModal() {
    (void)Log().Enter("CExportFileDialog " + text_ + " range " + std::to_string(range_));
    ui::FileDialogRequest req;
    req.title = text_;
    req.filter = filter_;
    req.save = true;
    const std::vector<std::string> files = ui::CurrentAnswerer().openFiles(req);
    if (files.empty()) return kIdCancel;
    path_ = files.front();
    const int chosen = ui::LastChosenFilter();
    filterIndex_ = chosen >= 1 && chosen <= FilterCount(filter_) ? chosen : 1;
    // The selection is offered only with choices 3.
    const int range = ui::LastChosenRange();
    // Range 1 is always accepted and range 2 only when rangeChoices_ is 3. Any other answer keeps
    // defaultRange.
    if (range == 1 || (range == 2 && rangeChoices_ == 3)) range_ = range;
    return kIdOk;
}

void AdjustCategoryIndices(int shownCategory, rectables::CCategoryMgr& document, rectables::CCategoryMgr& imported,
                           int (&map)[16]) {
    (void)Log().Enter("AdjustCategoryIndices " + std::to_string(shownCategory));
    // The fallback is shownCategory only when it is 0 or a category the document has. Shown
    // category 5 with no category 5 in the document gives 0.
    const int fallback = shownCategory >= 0 && shownCategory < rectables::kCategoryCount &&
                                 (shownCategory == 0 || document.FindIndex(shownCategory))
                             ? shownCategory
                             : 0;
    for (int i = 0; i < rectables::kCategoryCount; ++i) {
        const rectables::CCategory* c = imported.FindIndex(i);
        if (!c) {
            map[i] = fallback;
            continue;
        }
        // A name match reuses the document's index, slot 0 included.
        if (rectables::CCategory* same = document.FindName(c->GetName())) {
            map[i] = same->GetIndex();
            continue;
        }
        if (i == 0) {  // the unfiled slot: never a new category
            map[i] = 0;
            continue;
        }
        rectables::CCategory added(c->GetName());
        // When Add fails because no index is free, the category maps to 0. On success, the index
        // Add gave `added` is used.
        map[i] = document.Add(added) == rectables::kOk ? added.GetIndex() : 0;
    }
}

}  // namespace orvo::orvoshare
