/*
 * Implements the file-link calls over one process-wide State behind a single mutex: one loaded
 * subscription list, one loaded log of record ids, a call log, one-shot injected faults and an
 * init counter. Each exported call locks, records itself through Enter, and answers an injected
 * status instead of working when one is set for its name. Load calls replace the Loaded descriptor
 * first, read the file under its folder's ".lock", parse it and keep the outcome in loadStatus.
 * Edits set changed. Save calls ask SaveRefusal whether to write before calling WriteFile. A file
 * call that fails keeps the file layer's error code in fileError for FailureText.
 */
#include "platform/standins/feedwire/feedwire.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/base/faults/faults.h"
#include "platform/base/files/files.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"

namespace orvo::feedwire {
namespace {

// A loaded file: where it came from and whether it may be written.
struct Loaded {
    // False until a load call after construction or a reset; SaveRefusal then answers
    // kErrNotLoaded.
    bool loaded = false;
    std::string path;      // native
    int loadStatus = kOk;  // a failure other than kErrNoSuchFile locks the file against writes
    // Set by every edit; cleared only by a successful save to the same native path.
    bool changed = false;
    // kErrNoSuchFile is excluded because an absent file loads an empty, editable list or log. Any
    // other failed load, such as kErrDamaged, blocks edits and saves until a load succeeds.
    bool Unreadable() const { return loaded && loadStatus != kOk && loadStatus != kErrNoSuchFile; }
};

struct State {
    std::mutex mu;
    Loaded list;
    std::vector<CSubInfo> subs;
    Loaded log;
    // The loaded log's ids in their order, and each id's position: a run
    // marks and looks up a whole category's records in one log.
    std::vector<std::uint32_t> ids;
    // Maps an id to its index in ids; emplace keeps one entry per id, so ids holds no duplicates
    // that were added through it.
    std::unordered_map<std::uint32_t, std::size_t> positions;
    standin::CallLines calls;
    faults::FailSwitches<std::string, int> failing;
    int inits = 0;
    // The file layer's code of the last failed read or write of a list or
    // log; 0 after one that did not fail in the file system.
    std::uint32_t fileError = 0;
};

State& Process() {
    static State* s = new State;  // never destroyed: callers may run during static destruction
    return *s;
}

// Both containers are cleared together so that SubFindInLog and SubLogGetRecordCount agree.
void ForgetIds(State& s) {
    s.ids.clear();
    s.positions.clear();
}

// System text is converted to UTF-8 first, then to native path form.
std::string NativeOf(std::string_view systemPath) { return text::ToNative(text::AnsiToUtf8(systemPath)); }

// Used only to build call-log text.
std::string Quoted(const char* s) { return s ? s : "(null)"; }

// Records the call; the injected status when a fault is set for `op`.
std::optional<int> Enter(State& s, std::string_view op, const std::string& args) {
    // The call is logged before the fault is taken, so a faulted call still appears in the call
    // log.
    s.calls.Add(std::string(op) + (args.empty() ? "" : " " + args));
    return s.failing.Take(op);
}

std::string LockPathOf(const std::string& native) {
    std::string folder = text::FolderPart(native);
    // A bare name has no folder part, so "Subsc.dat" locks "./.lock".
    return text::JoinPath(folder.empty() ? "." : folder, ".lock");
}

// `status`, the file layer's reason of a failed file call kept for
// FailureText.
int FileFailed(State& s, int status) {
    // Read at once, before any other file call can replace the code.
    s.fileError = files::GetLastError();
    return status;
}

// Whether a failed open of `native` means no file is there: not for a link
// that points nowhere (its file is lost, not absent) nor one that loops.
bool Absent(const std::string& native) {
    const std::uint32_t code = files::GetLastError();
    // IsSymbolicLink may change the last error, so the open's code is restored for a later
    // FileFailed to record.
    const bool absent = files::IsNotFound(code) && !files::IsSymbolicLink(native);
    files::SetLastError(code);
    return absent;
}

// Reads a whole file under its folder's lock: kOk, kErrNoSuchFile or
// kErrReadFailure. Links that cannot be followed are no absent file.
int ReadFile(State& s, const std::string& native, std::size_t maxBytes, std::string* data) {
    data->clear();
    s.fileError = 0;
    // A missing file is caught before the lock is taken, which separates an absent file from one
    // that exists but cannot be read.
    if (files::GetAttributes(native) == files::kInvalidAttributes)
        return FileFailed(s, Absent(native) ? kErrNoSuchFile : kErrReadFailure);
    files::StateLock lock(LockPathOf(native), false);
    if (!lock.ok()) return FileFailed(s, kErrReadFailure);
    if (!files::ReadWholeFile(native, data)) return FileFailed(s, Absent(native) ? kErrNoSuchFile : kErrReadFailure);
    // An oversized file answers kErrDamaged with fileError still 0, so FailureText adds no system
    // reason.
    return data->size() > maxBytes ? kErrDamaged : kOk;
}

int WriteFile(State& s, const std::string& native, const std::string& data) {
    s.fileError = 0;
    files::StateLock lock(LockPathOf(native), true);
    if (!lock.ok()) return FileFailed(s, kErrWriteFailure);
    if (files::WriteWholeFile(native, data)) return kOk;
    // Access denied gets its own status, whose StatusText already carries the system's wording.
    return FileFailed(s, files::GetLastError() == files::kErrorAccessDenied ? kErrAccessDenied : kErrWriteFailure);
}

// Whether a save of `loaded` to `native` writes, and what it answers when not.
std::optional<int> SaveRefusal(const Loaded& loaded, const std::string& native) {
    // Order matters: a missing load is checked first, then a failed load answers its own status,
    // then an unchanged save to the loaded path is an empty kOk.
    if (!loaded.loaded) return kErrNotLoaded;
    if (loaded.Unreadable()) return loaded.loadStatus;
    if (!loaded.changed && loaded.path == native) return kOk;
    return std::nullopt;
}

bool Due(const CSubInfo& r) {
    // A set update mark makes the subscription due without looking at the file.
    if (r.updateMark != 0) return true;
    if (r.file.empty()) return false;
    files::FileStamp stamp = files::GetFileStamp(NativeOf(r.file));
    if (!stamp.exists()) return false;
    const std::int64_t seconds = stamp.mtimeNs / 1000000000, rest = stamp.mtimeNs % 1000000000;
    // The file time is in nanoseconds and lastUpdate in seconds. A time of 100.5 s against 100 is
    // due because the remainder is above 0; exactly 100.0 s is not due.
    return seconds > r.lastUpdate || (seconds == r.lastUpdate && rest > 0);
}

// The first subscription from position `from` that `keep` accepts.
template <typename Keep>
int FindFrom(State& s, std::int64_t from, CSubInfo& record, Keep keep) {
    // A negative start is clamped to 0. Callers widen index+1 to 64 bits so that the largest int32
    // cursor cannot overflow.
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < static_cast<std::int64_t>(s.subs.size()); ++i) {
        const CSubInfo& r = s.subs[static_cast<std::size_t>(i)];
        if (!keep(r)) continue;
        record = r;
        // The returned index is the cursor that the next Next call starts after.
        record.index = static_cast<std::int32_t>(i);
        return kOk;
    }
    return kNotFound;
}

// A non-zero flag accepts everything; flag 0 keeps only the records whose removalRequest is -1.
bool WithRemovals(int flag, const CSubInfo& r) { return flag != 0 || r.removalRequest == -1; }
bool PendingImport(const CSubInfo& r) { return r.removalRequest == -1 && Due(r); }

// The native path of a subscription's log in `folder`, or nothing when its
// name would leave the folder.
std::optional<std::string> LogPathOf(const CSubInfo& record, const char* folder) {
    // No separator is inserted, so the folder text must end in one.
    if (!folder || !IsOneNamePart(record.logFile)) return std::nullopt;
    return NativeOf(std::string(folder) + record.logFile);
}

void Renumber(std::vector<CSubInfo>& subs) {
    // Keeps each index equal to its position after an erase.
    for (std::size_t i = 0; i < subs.size(); ++i) subs[i].index = static_cast<std::int32_t>(i);
}

bool ValidRecord(const CSubInfo& r) { return r.logFile.empty() || IsOneNamePart(r.logFile); }

}  // namespace

std::string StatusText(int status) {
    switch (status) {
        case kOk: return "";
        case kNotFound: return "Not found.";
        case kErrNoSuchFile: return "The file does not exist.";
        case kErrDamaged: return "The file is damaged.";
        case kErrReadFailure: return "The file cannot be read.";
        case kErrWriteFailure: return "The file cannot be written.";
        case kErrAccessDenied: return "The file cannot be written. " + files::ErrorText(files::kErrorAccessDenied);
        case kErrNotLoaded: return "Nothing is loaded.";
        case kErrBadArgument: return "Bad argument.";
        // Injected statuses that match no code end up here.
        default: return "Unknown status " + std::to_string(status) + ".";
    }
}

std::string FailureText(int status) {
    std::string text = StatusText(status);
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    const std::uint32_t e = s.fileError;
    // A status whose own text is the system's needs it only once.
    const bool said = (status == kErrAccessDenied && e == files::kErrorAccessDenied) ||
                      (status == kErrNoSuchFile && e == files::kErrorFileNotFound);
    // For example, kErrWriteFailure after a path error gets the system's path text appended, while
    // kErrAccessDenied with the matching code does not repeat it.
    if (status != kOk && e != 0 && !said) text += " " + files::ErrorText(e);
    return text;
}

void InitFLnk5DLL() {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    // A faulted init is not counted.
    if (!Enter(s, "InitFLnk5DLL", "")) ++s.inits;
}

int SubLoadInfo(const char* path) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubLoadInfo", Quoted(path))) return *f;
    if (!path) return kErrBadArgument;
    // The descriptor is replaced before reading, so even a failed load counts as loaded and its
    // status then governs saves and edits.
    s.list = Loaded{true, NativeOf(path), kOk, false};
    s.subs.clear();
    std::string data;
    int st = ReadFile(s, s.list.path, kMaxListBytes, &data);
    // Parsing runs only on kOk; an absent file leaves the cleared, empty list.
    if (st == kOk && !ParseSubscriptionList(data, &s.subs)) st = kErrDamaged;
    s.list.loadStatus = st;
    return st;
}

int SubSaveInfo(const char* path) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubSaveInfo", Quoted(path))) return *f;
    if (!path) return kErrBadArgument;
    std::string native = NativeOf(path);
    if (auto refused = SaveRefusal(s.list, native)) return *refused;
    int st = WriteFile(s, native, FormatSubscriptionList(s.subs));
    // A save to another path leaves changed set, so the loaded file still counts as unsaved.
    if (st == kOk && native == s.list.path) s.list.changed = false;
    return st;
}

int SubGetFirstSubscription(CSubInfo& record, int flag) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubGetFirstSubscription", std::to_string(flag))) return *f;
    return FindFrom(s, 0, record, [flag](const CSubInfo& r) { return WithRemovals(flag, r); });
}

int SubGetNextSubscription(CSubInfo& record, int flag) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubGetNextSubscription", std::to_string(record.index) + " " + std::to_string(flag)))
        return *f;
    // The record's index is the cursor; a record the caller built with index -1 restarts from 0.
    return FindFrom(s, std::int64_t{record.index} + 1, record,
                    [flag](const CSubInfo& r) { return WithRemovals(flag, r); });
}

int SubGetFirstPending(CSubInfo& record) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubGetFirstPending", "")) return *f;
    return FindFrom(s, 0, record, PendingImport);
}

int SubGetNextPending(CSubInfo& record) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubGetNextPending", std::to_string(record.index))) return *f;
    return FindFrom(s, std::int64_t{record.index} + 1, record, PendingImport);
}

int SubIsPending(const CSubInfo& record) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubIsPending", std::to_string(record.index))) return *f;
    // Checks the record that was passed in, not the list's copy, so it works with no list loaded.
    return Due(record) ? 1 : 0;
}

int SubUpdateInfo(int index, const CSubInfo& record) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubUpdateInfo", std::to_string(index))) return *f;
    if (!s.list.loaded || s.list.Unreadable()) return kErrNotLoaded;
    if (index < 0 || static_cast<std::size_t>(index) >= s.subs.size() || !ValidRecord(record)) return kErrBadArgument;
    s.subs[static_cast<std::size_t>(index)] = record;
    // The stored index is always the position, whatever the caller put in the record.
    s.subs[static_cast<std::size_t>(index)].index = index;
    s.list.changed = true;
    return kOk;
}

int SubDeleteSubsc(int index, const char* folder) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubDeleteSubsc", std::to_string(index) + " " + Quoted(folder))) return *f;
    if (!s.list.loaded || s.list.Unreadable()) return kErrNotLoaded;
    if (index < 0 || static_cast<std::size_t>(index) >= s.subs.size()) return kErrBadArgument;
    const CSubInfo gone = s.subs[static_cast<std::size_t>(index)];
    s.subs.erase(s.subs.begin() + index);
    // Later records move down one place, so a caller's cursor beyond the erased record now points
    // one further along.
    Renumber(s.subs);
    s.list.changed = true;
    // The log goes with its subscription; a name that would leave the
    // folder is not followed.
    if (auto logPath = LogPathOf(gone, folder)) {
        // A missing log file is not an error.
        if (files::FileExists(*logPath)) {
            files::StateLock flock(LockPathOf(*logPath), true);
            // The subscription is already gone from the list and changed is set when this answers
            // kErrWriteFailure.
            if (!flock.ok() || !files::DeleteFile(*logPath)) return kErrWriteFailure;
        }
        // A loaded log of the deleted subscription is dropped, so a later log save cannot write it
        // again.
        if (s.log.loaded && s.log.path == *logPath) {
            s.log = Loaded{};
            ForgetIds(s);
        }
    }
    return kOk;
}

int SubAddSubscription(CSubInfo& record) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubAddSubscription", record.categoryName)) return *f;
    if (!s.list.loaded || s.list.Unreadable()) return kErrNotLoaded;
    if (!ValidRecord(record)) return kErrBadArgument;
    record.index = static_cast<std::int32_t>(s.subs.size());
    s.subs.push_back(record);
    s.list.changed = true;
    return kOk;
}

int SubDupSubscCategory(const char* name) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubDupSubscCategory", Quoted(name))) return *f;
    // A null name counts as unused.
    if (!name) return 0;
    return std::any_of(s.subs.begin(), s.subs.end(), [name](const CSubInfo& r) { return r.categoryName == name; }) ? 1
                                                                                                                   : 0;
}

int SubFindInfo(const char* name, CSubInfo& record) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubFindInfo", Quoted(name))) return *f;
    if (!name) return kNotFound;
    return FindFrom(s, 0, record, [name](const CSubInfo& r) { return r.categoryName == name; });
}

int SubFindInfoById(int categoryId, CSubInfo& record) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubFindInfoById", std::to_string(categoryId))) return *f;
    return FindFrom(s, 0, record, [categoryId](const CSubInfo& r) { return r.categoryId == categoryId; });
}

int SubLogLoadRecordList(const CSubInfo& record, const char* folder) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubLogLoadRecordList", record.logFile + " " + Quoted(folder))) return *f;
    // The name is checked before anything is replaced, so a refused name leaves the current log
    // loaded.
    auto path = LogPathOf(record, folder);
    if (!path) return kErrBadArgument;
    s.log = Loaded{true, *path, kOk, false};
    ForgetIds(s);
    std::string data;
    int st = ReadFile(s, *path, kMaxLogBytes, &data);
    // An absent log is not an error here, unlike an absent list, which answers kErrNoSuchFile.
    if (st == kErrNoSuchFile) st = kOk;  // a subscription's log starts empty
    if (st == kOk && !ParseSubscriptionLog(data, &s.ids)) st = kErrDamaged;
    // emplace keeps the first position of an id that is repeated in the file: ids 5, 9, 5 map 5 to
    // 0 and 9 to 1.
    for (std::size_t i = 0; i < s.ids.size(); ++i) s.positions.emplace(s.ids[i], i);
    s.log.loadStatus = st;
    return st;
}

int SubLogSaveRecordList(const CSubInfo& record, const char* folder) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubLogSaveRecordList", record.logFile + " " + Quoted(folder))) return *f;
    auto path = LogPathOf(record, folder);
    if (!path) return kErrBadArgument;
    if (auto refused = SaveRefusal(s.log, *path)) return *refused;
    int st = WriteFile(s, *path, FormatSubscriptionLog(s.ids));
    if (st == kOk && *path == s.log.path) s.log.changed = false;
    return st;
}

int SubLogMarkRecord(std::uint32_t recordId) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubLogMarkRecord", std::to_string(recordId))) return *f;
    if (!s.log.loaded || s.log.Unreadable()) return kErrNotLoaded;
    // The new id's position is the current size. An id already present is not appended and leaves
    // changed as it was.
    if (s.positions.emplace(recordId, s.ids.size()).second) {
        s.ids.push_back(recordId);
        s.log.changed = true;
    }
    return kOk;
}

int SubFindInLog(std::uint32_t recordId) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubFindInLog", std::to_string(recordId))) return *f;
    auto it = s.positions.find(recordId);
    // Positions start at 0, so they never collide with kNotFound, which is -1.
    return it == s.positions.end() ? kNotFound : static_cast<int>(it->second);
}

int SubLogGetRecordCount() {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    if (auto f = Enter(s, "SubLogGetRecordCount", "")) return *f;
    // Gives 0 when no log is loaded.
    return static_cast<int>(s.ids.size());
}

std::vector<std::string> CallLogForTesting() {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.calls.Lines();
}

void ClearCallLogForTesting() {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    s.calls.Clear();
}

void FailNextCallForTesting(std::string_view op, int status) {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    s.failing.FailNext(std::string(op), status);
}

int InitCountForTesting() {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.inits;
}

void ResetForTesting() {
    State& s = Process();
    std::lock_guard<std::mutex> lock(s.mu);
    s.list = Loaded{};
    s.subs.clear();
    s.log = Loaded{};
    // fileError is not reset here.
    ForgetIds(s);
    s.calls.Clear();
    s.failing.Clear();
    s.inits = 0;
}

}  // namespace orvo::feedwire
