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

#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/standin/export.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/rectables/table.h"

namespace orvo::mfc {
class CWnd;
}
namespace orvo::ui {
class Control;
}

namespace orvo::orvocore {

// The library's start (no arguments, no result): counted when it succeeds;
// a failed one is recorded as "InitOrvocore5DLL failed".
ORVO_EXPORT void InitOrvocore5DLL();
ORVO_EXPORT int InitCountForTesting();
ORVO_EXPORT void FailNextInitForTesting();

// LOCALE_USER_DEFAULT: the user's default locale.
inline constexpr std::uint32_t kLocaleUserDefault = 0x0400;

// `amount` ("-", digits, "." and digits) as a money text of locale `lcid`
// (kLocaleUserDefault: the user's default language's)
// with no symbol, or with `symbol` in front: `digits` decimals (-1: the
// locale's own count), grouped by threes unless `flag` is 0. 0x400 is the
// user's default locale. An amount
// that is no such number, or a locale the suite does not know, comes back
// as it was given.
ORVO_EXPORT std::string csGetLocaleCurrencyFormat(std::uint32_t lcid, std::string_view symbol, std::string_view amount,
                                                  int digits, int flag);

// The wait cursor: shown while at least one is alive.
class ORVO_EXPORT CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
ORVO_EXPORT int WaitCursorDepth();

// Deleted records kept for undo: which rows were deleted, with the status
// and archive bit each had before, and the category they were deleted
// from. Rows are kept by their place in the table, not by record id:
// records made on the desktop all have id 0 until they are synchronised.
class ORVO_EXPORT CUndoDeleteInfo {
public:
    void Clear();
    void SetCategoryID(int category) { category_ = category; }
    int GetCategoryID() const { return category_; }
    // Marks `record` (a live record) deleted now: its archive bit when
    // `archive`, else status 4; and keeps it for undo.
    void Add(rectables::CBaseRecord& record, bool archive);
    bool IsEmpty() const { return entries_.empty(); }
    int GetCount() const { return static_cast<int>(entries_.size()); }
    // The record kept at `i` (in the order added), as a handle to its row.
    const rectables::CBaseRecord* GetAt(int i) const;
    // Gives the last deleted record back its earlier status and archive bit
    // and binds `into` to it; false when there is none or its row is gone
    // (the table was purged or reloaded).
    bool RestoreOne(rectables::CBaseRecord& into);

private:
    struct Entry {
        rectables::CBaseRecord record;
        int status;
        bool archived;
    };
    std::vector<Entry> entries_;
    int category_ = -1;
};

// Dates as the desktop shows them: format type 2 is the user's short date
// (platform/base/clock's regional settings), shown in local time (TZ). Inline,
// so the regional settings read are those of the module that asks, the
// ones its tests pin: each module carries its own copy of them, where the
// real system keeps one for all.
class CIntlTime {
public:
    // `time`: seconds since 1970 (UTC).
    explicit CIntlTime(std::int64_t time) : time_(time) {}
    // The date in format `type`; "" for a type other than 2.
    std::string FormatDate(int type) const {
        return type == kShortDate ? FormatDate(locale::Get().shortDateFormat) : std::string();
    }
    // The date through a picture of the regional settings' kind
    // (platform/base/clock/locale.h); "dddd" alone is the weekday's name.
    std::string FormatDate(std::string_view picture) const {
        if (picture == "dddd") {
            static constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
            const int day = clock::ToLocal(time_).weekday;
            return day >= 0 && day < 7 ? kDays[day] : std::string();
        }
        return locale::FormatDate(clock::ToLocal(time_), picture);
    }
    // The picture of format `type` ("" for a type other than 2); the flag
    // is kept for the callers' form.
    static std::string GetDateFormatA(int type, int flag) {
        (void)flag;
        return type == kShortDate ? locale::Get().shortDateFormat : std::string();
    }
    static char GetDateSeperator() { return locale::Get().dateSeparator; }

private:
    static constexpr int kShortDate = 2;
    std::int64_t time_;
};

// The delete confirmation: a title, a question and the check box "archive
// the deleted records", run through the answerer as the dialog
// "PurgeDialog" (controls "Text", "Archive", "OK", "Cancel").
class ORVO_EXPORT CPurgeDlg {
public:
    CPurgeDlg(std::string title, std::string text, std::string archiveText)
        : title_(std::move(title)), text_(std::move(text)), archiveText_(std::move(archiveText)) {}
    // IDOK (1) or IDCANCEL (2); m_archive takes the box's state on OK.
    int DoModal();
    bool m_archive = false;
    // The box can be changed (else it shows m_archive, greyed).
    bool m_archiveEnabled = true;

private:
    std::string title_, text_, archiveText_;
};

// The synchronisation-action dialog of the conduits: the conduit's name
// above four choices (radio buttons 404-407: synchronise the files, desktop
// overwrites handheld, handheld overwrites desktop, do nothing), the box 411
// that keeps the choice as the default, OK, Cancel and Help (57670, which
// opens m_helpFile). The template is number 133 of the calling module's
// resources (the current module state's) when they hold one, else this
// library's own. Runs modally through the answerer; every run is logged
// ("CZumlinkActionDlg <name> choice=<n>", then "= <result>").
class ORVO_EXPORT CZumlinkActionDlg {
public:
    static constexpr int kTemplateId = 133;
    static constexpr int kNameText = 403, kFirstChoice = 404, kLastChoice = 407, kDefaultBox = 411;
    static constexpr int kHelpButton = 57670;

    explicit CZumlinkActionDlg(mfc::CWnd* parent = nullptr) : parent_(parent) {}
    // IDOK (1) or IDCANCEL (2); -1 when the window cannot be made (or the
    // failure was asked for). On OK the choice and the box are read back.
    std::intptr_t DoModal();

    int m_nActionIndex = 0;       // 0-3, in and out; outside 0-3 shows none chosen
    bool m_bMakeDefault = false;  // out
    std::string m_csConduitName;
    std::string m_helpFile;

private:
    mfc::CWnd* parent_;
};
// The next CZumlinkActionDlg::DoModal fails (-1) without showing anything.
ORVO_EXPORT void FailNextActionDialogForTesting();

// The Send To targets of a module (receptacles): the programs its records
// can be handed to, read from the suite's profile. A profile value lists
// them by name, separated by ";" (blanks around a name dropped, empty
// names skipped); none until a module's setup writes them.
//
// A target may say what it is after its name: "Name=word:ProgID" (a word
// processor's automation object), "Name=sheet:ProgID" (a spreadsheet's),
// "Name=clipboard"; a name alone is a target of no known kind.
enum class ReceptacleKind { Unknown, WordProcessor, Spreadsheet, Clipboard };
struct ORVO_EXPORT CDragReceptacle {
    std::string name;
    ReceptacleKind kind = ReceptacleKind::Unknown;
    std::string progId;
};

class ORVO_EXPORT CDragManager {
public:
    // Reads the targets of `section`, `key`, replacing those held; gives
    // their number.
    int LoadAllReceptacles(const std::string& section, const std::string& key);
    int GetReceptacleCount() const { return static_cast<int>(targets_.size()); }
    // Target i's name ("" beyond the targets).
    std::string GetReceptacleName(int i) const;
    // Target i, null beyond the targets.
    const CDragReceptacle* GetReceptacle(int i) const;

private:
    std::vector<CDragReceptacle> targets_;
};

// The Send To targets a new data root's expense module starts with
// (section "Expense", key "Drag"): word processor, spreadsheet, clipboard.
inline constexpr const char* kDefaultExpenseTargets =
    "Word Processor=word:Word.Basic;Spreadsheet=sheet:Spreadsheet.Application;Clipboard=clipboard";
// A new data root's part of this library (platform/standins/install): the
// default targets in the profile unless it names some. Throws
// std::runtime_error when the profile cannot be written.
ORVO_EXPORT void SeedDefaults(const std::string& root);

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

// Gives the texts of `view`'s windows the plain face of the suite's
// typeface: every label below it drops bold and a size of its own, every
// list of the UI library with a font of its own drops bold. Recorded as
// "UsePlainTypeface <view's name>".
ORVO_EXPORT void UsePlainTypeface(ui::Control& view);

// ---- for tests ---------------------------------------------------------------------
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// The next csGetLocaleCurrencyFormat gives an empty text.
ORVO_EXPORT void FailNextFormatForTesting();

}  // namespace orvo::orvocore
