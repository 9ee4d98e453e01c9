/*
 * Shared helpers for the suite's modules: trimming a path's trailing separator, the library's own
 * strings, finding the sorted insertion point, and filling the category and send-to menus. Most
 * calls pass through Enter, which writes both a journal line and a call log line. LoadShareString
 * and GetSortedIndexToInsert write no line. The library's start is counted by a StartCall object.
 */
#include "platform/suite/orvoshare/orvoshare.h"

#include <algorithm>

#include "platform/mfc/menu.h"
#include "platform/standin/call_log.h"
#include "platform/standin/journal.h"
#include "platform/suite/orvocore/orvocore.h"
#include "platform/suite/rectables/category.h"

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

void Enter(const std::string& line) {
    standin::Journal("OrvoShare", line);
    (void)Log().Enter(line);
}

}  // namespace

void ShareLibraryInit() { Enter(Start().Run("ShareLibraryInit")); }
int InitCountForTesting() { return Start().Started(); }
void FailNextInitForTesting() { Start().FailNext(); }

std::string DeleteBackslashOrSlash(std::string_view path) {
    Enter("DeleteBackslashOrSlash \"" + std::string(path) + "\"");
    bool driveRoot = path.size() == 3 && path[1] == ':';
    // A drive root such as "C:\" keeps its separator. Only one trailing separator is removed, so
    // "a\\\\" becomes "a\\".
    if (!path.empty() && !driveRoot && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
    return std::string(path);
}

std::string LoadShareString(int id) {
    switch (id) {
        case IDS_UNFILED: return "Unfiled";
        case IDS_PASTE_APPEND_FAILED: return "Not every record could be pasted: the file could take no more records.";
        case IDS_CLIPBOARD_UNREADABLE: return "The data on the clipboard could not be read.";
        // An unknown id gives an empty text.
        default: return {};
    }
}

// This binary search finds the first row whose comparison is negative, so equal rows come before
// the new one. For example, with comparisons 1, 0, -1, -1 over four rows it gives 2. A count of 0
// or below gives 0.
int GetSortedIndexToInsert(int count, const std::function<int(int row)>& compareWithRow) {
    int low = 0, high = std::max(count, 0);
    while (low < high) {
        const int mid = low + (high - low) / 2;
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
    // Index 0 always gets an item, named "Unfiled" when it holds no category; other missing
    // indexes are skipped. Ids follow the index, so they can have gaps.
    for (int index = 0; index < rectables::kCategoryCount; ++index) {
        const rectables::CCategory* c = categories.FindIndex(index);
        if (!c && index != 0) continue;
        menu.AppendMenu(mfc::MF_STRING, firstId + static_cast<unsigned>(index),
                        c ? c->GetName() : LoadShareString(IDS_UNFILED));
        ++items;
    }
    return items;
}

int FillSendToMenu(mfc::CMenu& menu, const orvocore::CDragManager& targets, unsigned firstId, int most) {
    Enter("FillSendToMenu " + std::to_string(firstId));
    // At most `most` items are added, none when `most` is 0 or negative.
    const int n = std::min(targets.GetReceptacleCount(), std::max(most, 0));
    for (int i = 0; i < n; ++i)
        menu.AppendMenu(mfc::MF_STRING, firstId + static_cast<unsigned>(i), targets.GetReceptacleName(i));
    return n;
}

std::vector<std::string> CallLogForTesting() { return Log().Lines(); }
void ClearCallLogForTesting() { Log().Clear(); }

}  // namespace orvo::orvoshare
