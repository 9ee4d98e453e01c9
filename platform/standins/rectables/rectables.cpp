/*
 * Keeps the library's process-wide state in heap objects that are reached through function-local
 * statics and never freed: a fault switch set, a mutex-guarded block of counters and the resource
 * source, and a separate call log. Library calls log a line through detail::EnterCall, which also
 * takes any pending fault for the operation it names. ResourceText copies the installed source out
 * under the lock and calls it unlocked, then falls back to a built-in map of numbered texts and
 * finally to an empty string. The test hooks read these same objects, and ResetForTesting clears
 * switches, counters, source, log and file-layer faults together.
 */
#include "platform/standins/rectables/rectables.h"

#include <map>
#include <mutex>

#include "platform/base/faults/faults.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/standin/journal.h"
#include "platform/base/text/text.h"
#include "platform/standins/rectables/state.h"

namespace orvo::rectables {

namespace {

// All of it lives in one object reached through Process(); mu guards only yieldDepth, inits and
// source, while failing does its own locking.
struct State {
    // Taken by many calls (each record appended, each sort): locked on its
    // own, so that while no test sets it a call pays one relaxed load.
    faults::LockedFailSwitches<FaultOp, int> failing;
    std::mutex mu;  // the members below
    // Nesting depth of basetable_DisableYield; it never drops below 0 because a decrement at 0 is
    // skipped.
    int yieldDepth = 0;
    // Number of InitTables5DLL calls since the last ResetForTesting.
    int inits = 0;
    // An empty function means no source is installed, and ResourceText then uses only the built-in
    // texts.
    ResourceSource source;
};

State& Process() {
    static State* s = new State;  // never destroyed: tables may outlive static destruction
    return *s;
}

// Kept apart from State, so logging a call never takes mu.
standin::CallLog<int>& Log() {
    static auto* log = new standin::CallLog<int>;
    return *log;
}

// The built-in English texts (Windows-1252 bytes), by number.
const std::map<int, std::string>& BuiltInTexts() {
    // Built once by an immediately invoked lambda; C++ initializes a function-local static exactly
    // once even when several threads make the first call together.
    static const auto* texts = [] {
        auto* m = new std::map<int, std::string>;
        // put stores its list under consecutive numbers starting at first: 413 takes five texts
        // (413-417), 418 takes 24 (418-441), 442 takes 24 (442-465), 466 takes 28 (466-493) and
        // 494 takes 8 (494-501), so each run ends just before the next one starts and none
        // overwrites another.
        auto put = [m](int first, std::initializer_list<const char*> list) {
            for (const char* s : list) (*m)[first++] = s;
        };
        put(413, {"Trips", "Currency", "Trip", "Expenses", "End"});
        put(418, {"Australia", "Austria", "Belgium",    "Brazil",      "Canada",         "Denmark",
                  "Finland",   "France",  "Germany",    "Hong Kong",   "Iceland",        "Ireland",
                  "Italy",     "Japan",   "Luxembourg", "Mexico",      "Netherlands",    "New Zealand",
                  "Norway",    "Spain",   "Sweden",     "Switzerland", "United Kingdom", "United States"});
        put(442, {"$",  "S",    "BF", "RS", "$", "kr", "Mk", "F",   "DM", "$",   "kr",   "IR\xA3",
                  "L.", "\xA5", "F",  "$",  "F", "S",  "kr", "Pts", "kr", "SFr", "\xA3", "$"});
        put(466, {"Airfare", "Breakfast", "Bus",     "Business Meals", "Car Rental",  "Dinner",  "Entertainment",
                  "Fax",     "Gas",       "Gifts",   "Hotel",          "Incidentals", "Laundry", "Limo",
                  "Lodging", "Lunch",     "Mileage", "Other",          "Parking",     "Postage", "Snack",
                  "Subway",  "Supplies",  "Taxi",    "Telephone",      "Tips",        "Tolls",   "Train"});
        put(494, {"American Express", "Cash", "Check", "Credit Card", "MasterCard", "Prepaid", "VISA", "Unfiled"});
        // These 20 texts fill 502-521. Numbers outside every run find nothing, and ResourceText
        // answers them with an empty string.
        put(502, {"EU",          "\x80",      "India",    "Indonesia", "Korea", "Malaysia", "P.R.C.",
                  "Philippines", "Singapore", "Thailand", "Taiwan",    "Rs",    "Rp",       "KRW",
                  "RM",          "RMB",       "P",        "$",         "BHT",   "NT$"});
        return m;
    }();
    return *texts;
}

}  // namespace

namespace detail {

// The line is logged before the fault is taken, so a call that then fails by injection still shows
// in the call log. Without an op, nothing is taken and any pending fault stays set.
std::optional<int> EnterCall(std::string line, std::optional<FaultOp> op) {
    Log().Enter(std::move(line));
    if (!op) return std::nullopt;
    return TakeFault(*op);
}

// Answers the code set for op, which is cleared once taken, so one FailNextCallForTesting affects
// only the next call of that op.
std::optional<int> TakeFault(FaultOp op) { return Process().failing.Take(op); }

// The path arrives as Windows-1252 bytes, so it is turned into UTF-8 first and only then handed to
// text::ToNative.
std::string NativePath(std::string_view path) { return text::ToNative(text::AnsiToUtf8(path)); }

}  // namespace detail

// kErrAccessDenied reuses the file layer's wording for its own access-denied error. Any unlisted
// code, e.g. 7, becomes "Error 7.".
std::string ErrorText(int code) {
    switch (code) {
        case kOk: return "";
        case kNotFound: return "No such record.";
        case kErrCategoryRefused: return "The category index is outside 0-15 or already taken.";
        case kErrNoSuchFile: return "The file does not exist.";
        case kErrDamaged: return "The file is not a table file of this kind or is damaged.";
        case kErrUnknownVersion: return "The file was written in a format version this library does not know.";
        case kErrReadFailure: return "The file could not be read.";
        case kErrWriteFailure: return "The file could not be written.";
        case kErrFileInUse: return "The file is in use by another program.";
        case kErrTooLarge: return "The file is too large.";
        case kErrBadRecord: return "The record is not bound to a row of a table of its kind.";
        case kErrBadArgument: return "A value is outside the range the call accepts.";
        case kErrAccessDenied: return files::ErrorText(files::kErrorAccessDenied);
        default: return "Error " + std::to_string(code) + ".";
    }
}

void InitTables5DLL() {
    standin::Journal("Lattice", "InitTables5DLL");
    // No fault op is passed, so no injected fault can make this call fail.
    detail::EnterCall("InitTables5DLL");
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    ++s.inits;
}

// Calls nest: 1, 1, 0 leaves depth 1, and a 0 at depth 0 is ignored, so unbalanced brackets cannot
// drive the count negative.
void basetable_DisableYield(int disable) {
    detail::EnterCall("basetable_DisableYield " + std::to_string(disable));
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (disable)
        ++s.yieldDepth;
    else if (s.yieldDepth > 0)
        --s.yieldDepth;
}

void SetResourceSource(ResourceSource source) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    s.source = std::move(source);
}

// The source is copied under the lock and called after the lock is released. A source that itself
// calls SetResourceSource or ResourceText therefore cannot deadlock on mu, and a concurrent
// SetResourceSource cannot destroy the function while it runs.
std::string ResourceText(int id) {
    ResourceSource source;
    {
        State& s = Process();
        std::lock_guard<std::mutex> lock(s.mu);
        source = s.source;
    }
    std::string text;
    // A false answer, or no installed source, falls through to the built-in map; a true answer
    // wins even when its text is empty.
    if (source && source(id, &text)) return text;
    const auto& builtIn = BuiltInTexts();
    auto it = builtIn.find(id);
    return it == builtIn.end() ? std::string() : it->second;
}

void FailNextCallForTesting(FaultOp op, int code) { Process().failing.FailNext(op, code); }

std::vector<std::string> CallLogForTesting() { return Log().Lines(); }
void ClearCallLogForTesting() { Log().Clear(); }

int YieldDisableDepthForTesting() {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.yieldDepth;
}

int InitCountForTesting() {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.inits;
}

void FailFileCallForTesting(files::fault::Op op, int n, std::uint32_t error) { files::fault::FailNth(op, n, error); }
void ResetFileFaultsForTesting() { files::fault::Reset(); }

void ResetForTesting() {
    {
        State& s = Process();
        // failing is cleared before mu is taken because it carries its own lock; the log and the
        // file faults below are cleared outside the block because neither is under mu.
        s.failing.Clear();
        std::lock_guard<std::mutex> lock(s.mu);
        s.yieldDepth = 0;
        s.inits = 0;
        // Assigning nullptr empties the std::function, which ResourceText then treats as no
        // source.
        s.source = nullptr;
    }
    Log().Clear();
    files::fault::Reset();
}

}  // namespace orvo::rectables
