// The desktop suite's shared-services library (stand-in): its start, the
// path helper the modules use for dialog folders, its few texts, the
// insertion place in a sorted list, the category and Send To menus a
// module's list shows, and the places of the host's menus in its menu bar.
// A shared library, so a host and its modules read one call log. The texts
// and the sorted insertion are thread-safe; the menus belong to the
// interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::mfc {
class CMenu;
}
namespace orvo::rectables {
class CCategoryMgr;
class CBaseRecord;
}  // namespace orvo::rectables
namespace orvo::orvocore {
class CDragManager;
}

namespace orvo::orvoshare {

// The library's start (ordinal 201; no arguments, no result): counted when
// it succeeds; a failed one is recorded as "ShareLibraryInit failed".
ORVO_EXPORT void ShareLibraryInit();
ORVO_EXPORT int InitCountForTesting();
ORVO_EXPORT void FailNextInitForTesting();

// `path` without one final "\" or "/" (a drive root such as "C:\" keeps
// its separator, as it names the root).
ORVO_EXPORT std::string DeleteBackslashOrSlash(std::string_view path);

// The library's texts by number: 279 the name shown for a record without
// a known category ("Unfiled"), 369 and 370 the messages of a paste that
// could not add a record and of clipboard data that could not be read;
// "" for any other number.
inline constexpr int IDS_UNFILED = 279, IDS_PASTE_APPEND_FAILED = 369, IDS_CLIPBOARD_UNREADABLE = 370;
// 4010: records that could not all be added to a file (an import).
inline constexpr int IDS_APPEND_FAILED = 4010;
// The host's menus (File, Edit, View) by the numbers the locater takes,
// and the Send To menu a module puts into the host's Edit menu.
inline constexpr int IDS_HOST_FILE_MENU = 18001, IDS_HOST_EDIT_MENU = 18002, IDS_HOST_VIEW_MENU = 18003;
inline constexpr int IDS_SEND_TO_MENU = 4011;
ORVO_EXPORT std::string LoadShareString(int id);

// Where a new item goes among `count` sorted rows: bisection with
// `compareWithRow(row)` (negative: the new item sorts before that row), so
// it lands after every row it ties with; 0 for an empty list.
ORVO_EXPORT int GetSortedIndexToInsert(int count, const std::function<int(int row)>& compareWithRow);

// Appends an item per category to `menu`, by index: the category's name
// (string 279 for index 0 when no category has it), command `firstId` +
// index. Gives the number of items.
ORVO_EXPORT int FillCategoryMenu(mfc::CMenu& menu, rectables::CCategoryMgr& categories, unsigned firstId);
// Appends an item per Send To target of `targets`, command `firstId` + its
// number, at most `most` of them. Gives the number of items.
ORVO_EXPORT int FillSendToMenu(mfc::CMenu& menu, const orvocore::CDragManager& targets, unsigned firstId, int most);

// ---- the host's menu bar

// Where the host's menus and items are in its menu bar (mfc::GetMenu of
// the host's main window; the locater finds nothing in a null bar).
class ORVO_EXPORT CMenuItemLocater {
public:
    explicit CMenuItemLocater(mfc::CMenu* bar) : bar_(bar) {}
    // The position of the host's menu IDS_HOST_FILE_MENU, _EDIT_ or _VIEW_
    // (its caption, "&" ignored); -1 when the bar has none.
    int GetMenuPosition(int menuId) const;
    // The position of command `itemId` in the menu at `menuPos`; -1 none.
    int GetMenuItemPosition(int menuPos, unsigned itemId) const;

private:
    mfc::CMenu* bar_;
};

// The Send To commands: target i is command kSendToFirstCommand + i.
inline constexpr unsigned kSendToFirstCommand = 5824;
inline constexpr int kSendToMost = 41;
// Puts the Send To menu (string IDS_SEND_TO_MENU, an item per target of
// `targets`) at `itemPos` of the bar's menu `menuPos`. False, with nothing
// added, when there is no target or no such menu.
ORVO_EXPORT bool AddSendToMenu(mfc::CMenu* bar, const orvocore::CDragManager& targets, int menuPos, int itemPos);
// Takes the Send To menu out of the bar's menu `menuPos`; false when it
// holds none.
ORVO_EXPORT bool RemoveSendToMenu(mfc::CMenu* bar, int menuPos);

// The import file dialog: an open dialog over `filter` (the class
// library's "text|pattern|...|"), `text` its title, answered through the
// answerer. DoModal gives IDOK (1) with a path, else IDCANCEL (2).
class ORVO_EXPORT CImportFileDialog {
public:
    CImportFileDialog(std::string filter, void* parent, std::string text);
    int DoModal();
    const std::string& GetPathName() const { return path_; }
    // The extension of the chosen file's name part, without the dot.
    std::string GetFileExt() const;
    // The chosen filter, from 1.
    int GetFilterIndex() const { return filterIndex_; }

private:
    std::string filter_, text_, path_;
    int filterIndex_ = 1;
};

// The export file dialog: a save dialog that also asks which records
// (range 1 all, 2 the selection). `rangeChoices` 1 offers all records
// only, 3 both; `defaultRange` is preselected.
class ORVO_EXPORT CExportFileDialog {
public:
    CExportFileDialog(void* instance, std::string text, std::string filter, void* parent, int rangeChoices,
                      int defaultRange);
    int DoModal();
    const std::string& GetPathName() const { return path_; }
    int GetFilterIndex() const { return filterIndex_; }
    int GetRange() const { return range_; }

private:
    std::string text_, filter_, path_;
    int rangeChoices_, range_;
    int filterIndex_ = 1;
};

// Where the categories of `imported` go in `document`: map[i] is the
// document's index for the imported index i. A category the document has
// by name keeps the document's index; one it lacks is added at the lowest
// free index, or maps to 0 when no index is free. An index without a
// category in `imported` (0 included) maps to `shownCategory` when that
// names a category of the document, else to 0.
ORVO_EXPORT void AdjustCategoryIndices(int shownCategory, rectables::CCategoryMgr& document,
                                       rectables::CCategoryMgr& imported, int (&map)[16]);

// ---- what the modules' automation objects share (automation_helpers.cpp)

// The category number of `name` among `categories`: "All" is 16 (every
// category); else the index of the first category whose name has exactly
// those bytes; -1 for none.
inline constexpr int kAllCategoriesIndex = 16;
ORVO_EXPORT int GetCategoryIndexHelper(rectables::CCategoryMgr& categories, std::string_view name);
// Adds a category named `name` (lowest free index from 1, a fresh id, the
// name marked as new). 0, or: 0x80006013 for a name that is empty, longer
// than 15 bytes or has blanks at either end; 0x80006010 when a category of
// that name exists; 0x8000600F when all 16 places are taken.
inline constexpr long kCategoryLimitReached = static_cast<long>(0x8000600F);
inline constexpr long kCategoryExists = static_cast<long>(0x80006010);
inline constexpr long kCategoryNameInvalid = static_cast<long>(0x80006013);
ORVO_EXPORT long CreateCategoryHelper(rectables::CCategoryMgr& categories, std::string_view name);
// A record object a script may use: bound to a live row that is neither
// deleted (status 4) nor marked for the archive.
ORVO_EXPORT bool IsRecordValid(const rectables::CBaseRecord& record);
// Time values (seconds since 1970) and automation dates (days since
// 1899-12-30), both in local time (TZ). OrvoVb2CDate gives 0xFFFFFFFF for
// a date a time value cannot hold (before 1970, after 2106, not a number).
inline constexpr std::uint32_t kNoTime = 0xFFFFFFFFu;
ORVO_EXPORT double C2VbDateHelper(std::uint32_t time);
ORVO_EXPORT std::uint32_t OrvoVb2CDate(double date);
// 1970-01-01 00:00:00 to 2031-12-31 23:59:59 local time.
ORVO_EXPORT bool IsDateWithOrvoRange(std::int64_t time);

ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();

}  // namespace orvo::orvoshare
