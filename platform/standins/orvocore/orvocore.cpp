/*
 * Implements the library's calls. Most of them first record a line through Enter, which writes
 * both the journal and the shared call log. The start and the money format each have a fail-next
 * switch that tests can set. A counter tracks live wait cursors. The undo list saves a record's
 * status and archive bit before marking it deleted, and gives them back in reverse order. A
 * recursive walk strips bold and own sizes from the labels and lists below a view.
 */
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvocore/call_log.h"

#include <atomic>

#include "platform/base/clock/money.h"
#include "platform/base/faults/faults.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/standin/journal.h"
#include "platform/desktop/ui/controls.h"
#include "platform/standins/orvoui/listview.h"

namespace orvo::orvocore {
namespace {

constexpr const char* kLibrary = "Orvocore";

// Every call writes to this one log, which is built on first use.
standin::CallLog<bool>& Log() {
    // An object, not a leaked pointer: the library may be unloaded with
    // the module that loaded it.
    static standin::CallLog<bool> log;
    return log;
}

// The log's own switch fails whatever call comes next; the format failure
// must wait for its own call.
faults::LockedFailSwitch<> g_failFormat;

// Counts successful starts and holds the start's fail-next switch. The text Run returns is the
// line logged for the start, either its name or its failure.
standin::StartCall& Start() {
    static standin::StartCall start;
    return start;
}
// The number of live CWaitCursor objects. It is atomic so that cursors made on different threads
// count correctly.
std::atomic<int> g_waitDepth{0};

// Writes the line to the journal under the library's name, then to the call log. The log's result
// is ignored, so a failed entry never stops the call.
void Enter(const std::string& line) {
    standin::Journal(kLibrary, line);
    (void)Log().Enter(line);
}

}  // namespace

// Writes to the call log only, not the journal.
void LogLine(const std::string& line) { (void)Log().Enter(line); }

namespace {

// Handles each child and then recurses into it, so labels and lists nested at any depth are
// reached. The window passed in is never changed itself. A list with no font of its own is skipped
// and keeps the system font.
void MakePlain(ui::Control& window) {
    for (ui::Control* c : window.children()) {
        if (auto* label = dynamic_cast<ui::Label*>(c)) {
            label->fontBold = false;
            label->fontSize = 0;
        } else if (auto* list = dynamic_cast<orvoui::COrvoUIListViewCtrl*>(c); list && list->GetFont()) {
            list->SetFont(orvoui::COrvoFont{list->GetFont()->points, false});
        }
        MakePlain(*c);
    }
}

}  // namespace

// The line is logged before the walk, so it appears even for a view with no children.
void UsePlainTypeface(ui::Control& view) {
    Enter("UsePlainTypeface " + view.name());
    MakePlain(view);
}

void InitOrvocore5DLL() { Enter(Start().Run("InitOrvocore5DLL")); }
int InitCountForTesting() { return Start().Started(); }
void FailNextInitForTesting() { Start().FailNext(); }

// Example: lcid 1033, symbol "$", amount "-3", digits -1 and flag 0 make FormatMoney give "-3.00",
// so the result is "$-3.00". When FormatMoney gives nothing, the amount comes back without the
// symbol.
std::string csGetLocaleCurrencyFormat(std::uint32_t lcid, std::string_view symbol, std::string_view amount, int digits,
                                      int flag) {
    Enter("csGetLocaleCurrencyFormat " + std::to_string(lcid) + " \"" + std::string(amount) + "\" " +
          std::to_string(digits) + " " + std::to_string(flag));
    // Logging happens before this check, so a failed call still leaves its line. Only this call
    // takes the switch, so calls to other functions in between leave it set.
    if (g_failFormat.Take()) return {};
    // The user's default locale, as the system resolves it.
    if (lcid == kLocaleUserDefault) lcid = locale::UserDefaultLanguage();
    auto text = locale::FormatMoney(lcid, amount, digits, flag != 0);
    if (!text) return std::string(amount);
    return std::string(symbol) + *text;
}

// Logs and then counts. The destructor reverses the order, so two nested cursors read depth 2
// while both are alive.
CWaitCursor::CWaitCursor() {
    Enter("BeginWaitCursor");
    ++g_waitDepth;
}
CWaitCursor::~CWaitCursor() {
    --g_waitDepth;
    Enter("EndWaitCursor");
}
int WaitCursorDepth() { return g_waitDepth; }

// Resets the category to -1, the same value a new object starts with.
void CUndoDeleteInfo::Clear() {
    entries_.clear();
    category_ = -1;
}

// The status and archive bit are saved before either is changed, because RestoreOne puts back
// exactly these values. Archiving sets only the archive bit and leaves the status as it was.
void CUndoDeleteInfo::Add(rectables::CBaseRecord& record, bool archive) {
    entries_.push_back({record, record.GetStatus(), record.IsArchived()});
    if (archive)
        record.SetArchiveBit(1);
    else
        (void)record.SetStatus(4);  // 4 is a status every record takes
}

// Out-of-range indexes give null. The pointer refers into entries_, so any Add, Clear or
// RestoreOne that changes the vector can invalidate it.
const rectables::CBaseRecord* CUndoDeleteInfo::GetAt(int i) const {
    if (i < 0 || i >= GetCount()) return nullptr;
    return &entries_[static_cast<std::size_t>(i)].record;
}

// Last in, first out. The entry is popped before it is checked, so a row that is gone is dropped
// and the next call moves on to the entry before it. The kind check keeps a record from being
// bound into a record of another kind. If setting the status fails, the archive bit is left
// untouched.
bool CUndoDeleteInfo::RestoreOne(rectables::CBaseRecord& into) {
    if (entries_.empty()) return false;
    Entry e = entries_.back();
    entries_.pop_back();
    if (!e.record.IsValid() || e.record.Kind() != into.Kind()) return false;
    if (e.record.SetStatus(e.status) != rectables::kOk) return false;
    e.record.SetArchiveBit(e.archived ? 1 : 0);
    into = e.record;
    return true;
}

CComponentDoc::CComponentDoc() = default;
CComponentDoc::~CComponentDoc() = default;

std::vector<std::string> CallLogForTesting() { return Log().Lines(); }
void ClearCallLogForTesting() { Log().Clear(); }
// Arms the switch that the next csGetLocaleCurrencyFormat takes.
void FailNextFormatForTesting() { g_failFormat.FailNext(true); }

}  // namespace orvo::orvocore
