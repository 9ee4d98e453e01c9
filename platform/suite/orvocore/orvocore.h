// The desktop suite's common services library (stand-in): its start, the
// document base the modules derive their documents from (a text field of
// its own and an undo object for deleted records), money texts by locale
// and the wait cursor.
//
// Built as a shared library, so a host and the modules it loads share one
// call log, one set of injected faults and one wait cursor. Every call
// records a line; the start and csGetLocaleCurrencyFormat can be made to
// fail. A document
// and its undo object belong to their owner; the functions are
// thread-safe, the objects are not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/standin/export.h"
#include "platform/suite/rectables/rectables.h"
#include "platform/suite/rectables/table.h"

namespace orvo::orvocore {

// The library's start (no arguments, no result): counted when it succeeds;
// a failed one is recorded as "InitOrvocore5DLL failed".
ORVO_EXPORT void InitOrvocore5DLL();
ORVO_EXPORT int InitCountForTesting();
ORVO_EXPORT void FailNextInitForTesting();

// `amount` ("-", digits, "." and digits) as a money text of locale `lcid`
// with no symbol, or with `symbol` in front: `digits` decimals (-1: the
// locale's own count), grouped by threes unless `flag` is 0. An amount
// that is no such number, or a locale the suite does not know, comes back
// as it was given.
ORVO_EXPORT std::string csGetLocaleCurrencyFormat(std::uint32_t lcid, std::string_view symbol,
                                                  std::string_view amount, int digits, int flag);

// The wait cursor: shown while at least one is alive.
class ORVO_EXPORT CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
ORVO_EXPORT int WaitCursorDepth();

// Deleted records kept for undo: which were deleted (by record id, with
// the status each had before), and the category they were deleted from.
class ORVO_EXPORT CUndoDeleteInfo {
public:
    void Clear();
    void SetCategoryId(int category) { category_ = category; }
    int GetCategoryId() const { return category_; }
    // Notes `record` (a live record) as deleted now.
    void Add(const rectables::CBaseRecord& record);
    bool IsEmpty() const { return entries_.empty(); }
    // Gives the last deleted record back its earlier status in `table`;
    // false when there is none or it is no longer in the table.
    bool RestoreOne(rectables::CBaseTable& table, rectables::CBaseRecord& into);

private:
    struct Entry {
        std::uint32_t recordId;
        int status;
    };
    std::vector<Entry> entries_;
    int category_ = -1;
};

// The document base: its own text field (the expense module keeps the path
// of the archive on show in it) and the undo object.
class ORVO_EXPORT CComponentDoc {
public:
    CComponentDoc();
    virtual ~CComponentDoc();
    CComponentDoc(const CComponentDoc&) = delete;
    CComponentDoc& operator=(const CComponentDoc&) = delete;

    const std::string& GetArchivePath() const { return archivePath_; }
    void SetArchivePath(std::string_view path) { archivePath_ = path; }
    CUndoDeleteInfo& UndoInfo() { return undo_; }

private:
    std::string archivePath_;
    CUndoDeleteInfo undo_;
};

// ---- for tests ---------------------------------------------------------------------
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// The next csGetLocaleCurrencyFormat gives an empty text.
ORVO_EXPORT void FailNextFormatForTesting();

}  // namespace orvo::orvocore
