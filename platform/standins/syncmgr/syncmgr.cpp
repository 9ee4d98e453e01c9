/*
 * Emulates a handheld's sync manager for conduits. Every exported Sync call goes through Call,
 * which holds the one process-wide State's mutex, checks the fault rules, runs the call's body and
 * appends one trace line. The handheld's contents are read from the user's state file on the first
 * call that needs them. That load also takes the cradle lock, so one process at a time works on a
 * user's handheld. Changes stay in memory until SaveLocked writes them back on a database close or
 * delete, a conduit detach or EndSession. Once a write-back fails, the session is spoiled and
 * keeps nothing more.
 */
#include "platform/standins/syncmgr/syncmgr.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "platform/standins/syncmgr/handheld.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::syncmgr {
namespace {

constexpr const char* kStateFile = "state.txt";
// The kind and version go into the first line that WriteState writes, and both are handed to
// ParseScriptFile when the file is read back.
constexpr const char* kStateKind = "ORVO-HANDHELD";
// Version 2 ends with the script's end line, so a file cut short (at a
// line's end too) is told from a smaller handheld; version 1 has none.
constexpr int kStateVersion = 2;
// Held (a lock on its first byte) by the one process connected to the
// handheld, as a cradle takes one connection at a time.
constexpr const char* kCradleFile = ".cradle";
// Counts lines, not bytes. TraceLocked and TraceCallLocked both stop adding once traceEnds holds
// this many, and later lines are lost until ClearTrace or ResetForTesting.
constexpr std::size_t kTraceLimit = 200000;  // a runaway caller cannot eat the memory

// An open handle's entry in State::open. It names its database rather than pointing at it, and
// DbOf looks the name up on each call, so no pointer into the databases vector outlives a call.
struct OpenDb {
    std::string name;
    // Kept no greater than the record count: EraseRecords clamps it when records go.
    std::size_t cursor = 0;  // next index "read next changed" looks at
};

// A FaultRule with its match count. A rule with nth > 0 fires once, on its nth matching call, and
// is then spent. A rule with nth 0 fires on every match and is never spent.
struct Rule {
    FaultRule rule;
    int seen = 0;
    bool spent = false;
};

// The single per-process state from S(), with every field guarded by mu. The session fields (hh,
// used, open, ids, attached, loaded) are cleared by EndSession. The trace, the rules and the
// selected user outlive sessions and are cleared only by their own calls or by ResetForTesting.
struct State {
    std::mutex mu;
    std::string user;    // selected folder; "" = the store's first user
    files::File cradle;  // the connection, while this process holds it
    // The folder whose .cradle lock is held; ConnectLocked reuses the open handle only for this
    // same folder.
    std::string cradleFolder;
    // True when hh holds what was read from the state file in this session; handle-based calls
    // rely on it, since handles are handed out only after a load.
    bool loaded = false;
    // Set by every change to hh and cleared by a successful write-back; SaveLocked writes nothing
    // while it is false.
    bool dirty = false;
    std::int32_t spoiled = 0;  // the failure of a write-back of this session, which ends its writes
    // Where SaveLocked writes hh back, fixed when the session loads.
    std::string loadedFolder;
    Handheld hh;
    std::uint64_t used = 0;  // UsedBytes(hh), kept up to date by every change
    // One conduit at a time: attachHandle is what it was given, and nextAttach counts up and skips
    // 0 on wrap, so no conduit is ever handed 0, which SyncDetachConduit rejects.
    bool attached = false;
    std::uint32_t attachHandle = 0;
    std::uint32_t nextAttach = 1;
    // Handle to open database, with handles 1 to 255; 0 is never handed out.
    std::map<std::uint8_t, OpenDb> open;
    // Per database name, record id to position in records, built lazily by IdIndex. It is dropped
    // whenever positions shift (EraseRecords, database delete, load) and extended in place when a
    // record is appended.
    std::unordered_map<std::string, std::unordered_map<std::uint32_t, std::size_t>> ids;  // by database
    // The trace, one text with the end of each line: a call adds no
    // allocation of its own, however many records a run reads.
    std::string traceText;
    // End offset of each line in traceText; Trace cuts the text at these, so lines carry no
    // separators.
    std::vector<std::size_t> traceEnds;
    bool keepTrace = true;
    // Checked in the order added; the first rule that matches a call decides it.
    std::vector<Rule> rules;
    // Counts SyncYieldCycles calls for YieldCount.
    int yields = 0;
    // Index of the next database SyncFindDbByTypeCreator looks at. One cursor serves the whole
    // process; it is reset by a "first" search and on load.
    std::size_t findCursor = 0;
};

// A function-local static, so it is built on first use and shared by every thread in the process.
State& S() {
    static State s;
    return s;
}

// Caller holds mu. The line is appended with no separator and its end recorded; nothing is added
// while tracing is off or at the limit.
void TraceLocked(State& s, std::string_view line) {
    if (!s.keepTrace || s.traceEnds.size() >= kTraceLimit) return;
    s.traceText += line;
    s.traceEnds.push_back(s.traceText.size());
}

// True when a rule matches: status gets the rule's status, or kOk for a drop rule, and dropped
// tells the caller to answer without keeping the change. Only calls whose op and predicate match
// count towards nth. For example, "SyncWriteRecord#3" lets two matching writes through, fires on
// the third, and is spent from then on.
bool FaultLocked(State& s, const CallInfo& call, std::int32_t* status, bool* dropped) {
    *dropped = false;
    for (Rule& r : s.rules) {
        if (r.spent || r.rule.op != call.op) continue;
        if (r.rule.when && !r.rule.when(call)) continue;
        if (r.rule.nth > 0) {
            if (++r.seen != r.rule.nth) continue;
            r.spent = true;
        }
        // As a crash or a pulled cable there would: the process ends before
        // the call acts (for runs killed on purpose by tests).
        if (r.rule.kill) std::raise(SIGKILL);
        *status = r.rule.drop ? kOk : r.rule.status;
        *dropped = r.rule.drop;
        return true;
    }
    return false;
}

// The selected folder, or else the store's first user. It is "" when there is none, which FolderOf
// passes on and ReadState, WriteState and ConnectLocked turn into kErrNoUser.
std::string UserFolderLocked(State& s) {
    if (!s.user.empty()) return s.user;
    userstore::User u;
    if (userstore::UserAt(0, u) != userstore::kOk) return {};
    return u.folder;
}

// The handheld folder under the root's "handheld" directory, named by the user folder converted to
// UTF-8. It is "" for no user, or if the conversion or join throws, so callers report kErrNoUser.
std::string FolderOf(const std::string& user) {
    if (user.empty()) return {};
    try {
        return text::JoinPath(root::Sub("handheld"), text::AnsiToUtf8(user));
    } catch (const std::exception&) {
        return {};
    }
}

// Why the state file last failed on this thread: the file system's reason,
// or the script's fault.
thread_local std::string t_stateFailure;

// kErrState, the reason kept: the file layer's last error, or `reason`.
std::int32_t StateFailed(const std::string& reason = std::string()) {
    t_stateFailure = reason.empty() ? files::ErrorText(files::GetLastError()) : reason;
    return kErrState;
}

// A missing folder or a missing state file reads as an empty handheld with kOk. Any other failure
// returns kErrState with its reason kept for FailureText. The read is done under the folder's
// state lock.
std::int32_t ReadState(const std::string& folder, Handheld* out) {
    if (folder.empty()) return kErrNoUser;
    if (!files::DirectoryExists(folder)) {
        *out = Handheld();
        return kOk;
    }
    files::StateLock lock(root::StateLockFile(folder), false);
    if (!lock.ok()) return StateFailed();
    std::string path = text::JoinPath(folder, kStateFile);
    // No file is a handheld with nothing on it; links that cannot be
    // followed are no such thing.
    if (files::GetAttributes(path) == files::kInvalidAttributes) {
        if (!files::IsNotFound(files::GetLastError())) return StateFailed();
        *out = Handheld();
        return kOk;
    }
    // The script after the version line; files written before it are the
    // script alone.
    ScriptError err;
    // Cleared first, so that a parse that failed without touching the file system leaves code 0
    // and the script's own reason is used.
    files::SetLastError(files::kErrorSuccess);
    if (!ParseScriptFile(path, kStateKind, kStateVersion, out, &err, {}, kStateVersion)) {
        const std::uint32_t code = files::GetLastError();
        return StateFailed(err.line > 0 ? "line " + std::to_string(err.line) + ": " + err.reason
                           : code != 0  ? files::ErrorText(code)
                                        : err.reason);
    }
    return kOk;
}

// Creates the folder when needed, takes its state lock with the flag ReadState does not pass, and
// writes the version line, the script and the end mark as one whole file. Access denied maps to
// kErrStateDenied, with no reason kept; every other failure maps to kErrState.
std::int32_t WriteState(const std::string& folder, const Handheld& h) {
    if (folder.empty()) return kErrNoUser;
    if (!files::DirectoryExists(folder) && !files::CreateDirectories(folder)) return StateFailed();
    files::StateLock lock(root::StateLockFile(folder), true);
    if (!lock.ok()) return StateFailed();
    std::string data = root::VersionLine(kStateKind, kStateVersion);
    AppendScript(data, h);
    data += kScriptEndMark;
    data += '\n';
    if (!files::WriteWholeFile(text::JoinPath(folder, kStateFile), data))
        return files::GetLastError() == files::kErrorAccessDenied ? kErrStateDenied : StateFailed();
    return kOk;
}

// Takes the handheld's one connection for this process (kept until the
// session ends): kErrBusy while another process holds it.
std::int32_t ConnectLocked(State& s, const std::string& folder) {
    if (folder.empty()) return kErrNoUser;
    // Already connected to this folder: the session keeps its one lock rather than taking it
    // again.
    if (s.cradle && s.cradleFolder == folder) return kOk;
    // Any connection to another folder is dropped, and its lock released, before the new one is
    // tried, even if the new one then fails.
    s.cradle = files::File();
    if (!files::DirectoryExists(folder) && !files::CreateDirectories(folder)) return StateFailed();
    // OpenAlways creates .cradle the first time. Both share flags let a second process open the
    // file too, so it is told apart at the lock rather than at the open.
    files::File f = files::File::Open(text::JoinPath(folder, kCradleFile), files::kReadWrite,
                                      files::kShareRead | files::kShareWrite, files::Disposition::OpenAlways);
    if (!f) return StateFailed();
    // A lock violation means another process holds byte 0, so the call answers kErrBusy; any other
    // lock failure is kErrState.
    if (!f.Lock(0, 1)) return files::GetLastError() == files::kErrorLockViolation ? kErrBusy : StateFailed();
    s.cradle = std::move(f);
    s.cradleFolder = folder;
    return kOk;
}

void DisconnectLocked(State& s) {
    s.cradle = files::File();  // closing the handle releases its lock
    s.cradleFolder.clear();
}

// Connects before reading, so no other process can write the state file while this session works
// on what it read. On failure hh and the session flags are left as they were. On success the
// session bookkeeping is reset, and ids is cleared because it indexed the previous vectors.
std::int32_t LoadLocked(State& s) {
    std::string folder = FolderOf(UserFolderLocked(s));
    if (std::int32_t st = ConnectLocked(s, folder); st != kOk) return st;
    Handheld h;
    std::int32_t st = ReadState(folder, &h);
    if (st != kOk) return st;
    s.hh = std::move(h);
    s.used = UsedBytes(s.hh);
    s.loaded = true;
    s.dirty = false;
    s.spoiled = kOk;
    s.loadedFolder = folder;
    s.ids.clear();
    s.findCursor = 0;
    return kOk;
}

// Loads at most once per session; every call that needs the handheld but has no handle goes
// through this.
std::int32_t EnsureLoaded(State& s) { return s.loaded ? kOk : LoadLocked(s); }

// Writes the session's changes back. One write that fails ends every later
// one: the handheld keeps none of the session's changes from then on, as a
// conduit that was told of the failure goes on as if they were not there.
std::int32_t SaveLocked(State& s) {
    // A spoiled session returns its first failure on every later save without writing, until
    // EndSession or a new load resets it.
    if (s.spoiled != kOk) return s.spoiled;
    if (!s.loaded || !s.dirty) return kOk;
    std::int32_t st = WriteState(s.loadedFolder, s.hh);
    if (st == kOk) s.dirty = false;
    // Success stores kOk here, so only a failed write spoils the session.
    s.spoiled = st;
    return st;
}

// Linear search by exact name, returning the first match. The pointer is good only until the
// databases vector changes (create pushes, delete erases).
HandheldDatabase* FindDb(State& s, std::string_view name) {
    for (HandheldDatabase& db : s.hh.databases)
        if (db.name == name) return &db;
    return nullptr;
}

// The open database of a handle, or null.
HandheldDatabase* DbOf(State& s, std::uint8_t handle) {
    // Null both for a handle that is not open and for one whose database can no longer be found by
    // its name.
    auto it = s.open.find(handle);
    return it == s.open.end() ? nullptr : FindDb(s, it->second.name);
}

// Built on first use from the records' current positions. Where two records share an id, emplace
// keeps the first one's position.
std::unordered_map<std::uint32_t, std::size_t>& IdIndex(State& s, const HandheldDatabase& db) {
    auto it = s.ids.find(db.name);
    if (it != s.ids.end()) return it->second;
    auto& m = s.ids[db.name];
    m.reserve(db.records.size());
    for (std::size_t i = 0; i < db.records.size(); ++i) m.emplace(db.records[i].id, i);
    return m;
}

// clock::UtcNow's value cut to 32 bits, as stored in the database stamps.
std::uint32_t Now() { return static_cast<std::uint32_t>(clock::UtcNow()); }

// Each change to a database bumps its modNumber, restamps modified and marks the session for
// write-back.
void Touched(State& s, HandheldDatabase& db) {
    ++db.modNumber;
    db.modified = Now();
    s.dirty = true;
}

// A name from a caller's fixed field (not necessarily zero-terminated).
std::string NameOf(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// 1 to kMaxNameBytes bytes. Only SyncCreateDatabase checks this; open and delete simply fail the
// lookup for other names.
bool ValidName(const std::string& name) { return !name.empty() && name.size() <= kMaxNameBytes; }

// Lower-case hex with a "0x" prefix, for trace arguments.
std::string Hex(std::uint32_t v, int digits) { return "0x" + text::HexNumber(v, digits, text::HexCase::kLower); }

// What a call is, for its trace line and the fault rules; the rules' view
// of it (CallInfo) is only made when there are rules.
struct CallSite {
    // A string literal naming the exported call; FaultRule::op is compared with it.
    const char* op;
    std::uint8_t handle = 0;
    std::uint32_t recordId = 0;
    std::string_view database;  // the name the call gives, if it gives one
};

// Leaves database empty; the calls that take a name set it afterwards.
CallSite Info(const char* op, std::uint8_t handle = 0, std::uint32_t id = 0) { return CallSite{op, handle, id, {}}; }

// "<op> <args> = <status><suffix>", appended to the trace in place.
void TraceCallLocked(State& s, const CallSite& site, std::string_view args, std::int32_t st, std::string_view suffix) {
    // Builds a line such as "SyncCloseDatabase 3 = 0" in place. The status goes through to_chars
    // into a 16-byte buffer, which any int32 fits in 11 characters.
    if (!s.keepTrace || s.traceEnds.size() >= kTraceLimit) return;
    std::string& t = s.traceText;
    t += site.op;
    if (!args.empty()) {
        t += ' ';
        t += args;
    }
    t += " = ";
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, st).ptr;
    t.append(number, static_cast<std::size_t>(end - number));
    t += suffix;
    s.traceEnds.push_back(t.size());
}

// Runs one call: the fault rules first, then `body`; one trace line.
template <typename Body>
std::int32_t Call(const CallSite& site, const std::string& args, Body body) {
    // The whole call, body included, runs under mu, so calls from different threads never
    // interleave.
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    std::int32_t st = kOk;
    bool dropped = false;
    // CallInfo copies strings, so it is built only when some rule could match.
    if (!s.rules.empty()) {
        CallInfo call;
        call.op = site.op;
        call.handle = site.handle;
        call.recordId = site.recordId;
        call.database = std::string(site.database);
        // For a call on an open handle the rule sees that handle's database name, so rules can
        // match on a database for handle-based calls too.
        if (auto it = s.open.find(site.handle); site.handle && it != s.open.end()) call.database = it->second.name;
        // An injected status returns before the body runs, so nothing changes. A drop rule lets
        // the body run with dropped set, and the body's own status is returned. A kill rule never
        // returns.
        if (FaultLocked(s, call, &st, &dropped) && !dropped) {
            TraceCallLocked(s, site, args, st, " (injected)");
            return st;
        }
    }
    st = body(s, dropped);
    TraceCallLocked(s, site, args, st, dropped ? " (dropped)" : "");
    return st;
}

// kErrTooSmall leaves the block untouched, as does kErrBadArgument for a null buffer. An empty
// record needs no buffer. The index is cut to 16 bits.
std::int32_t FillRecord(const HandheldRecord& r, std::uint16_t index, RemoteRecordBlock* b) {
    if (r.data.size() > b->bufferSize) return kErrTooSmall;
    if (!r.data.empty() && !b->data) return kErrBadArgument;
    b->recordId = r.id;
    b->index = index;
    b->attributes = r.attributes;
    b->category = r.category;
    b->recordSize = static_cast<std::uint32_t>(r.data.size());
    if (!r.data.empty()) std::memcpy(b->data, r.data.data(), r.data.size());
    return kOk;
}

// Steps db.idSeed through 1 to kMaxRecordId, wrapping to 1, until it finds an id not in ids. For
// example, seed 5 with ids 6 and 7 taken gives 8 and leaves the seed at 8.
std::uint32_t FreshId(const std::unordered_map<std::uint32_t, std::size_t>& ids, HandheldDatabase& db) {
    do {
        db.idSeed = db.idSeed >= kMaxRecordId ? 1 : db.idSeed + 1;
    } while (ids.count(db.idSeed));
    return db.idSeed;
}

// Id 0 adds a record under a fresh id, which is written back into the block. A known id replaces
// that record in place. An unknown nonzero id is appended under that id. Capacity is checked on
// what the result would be, and the record-count limit only applies when adding.
std::int32_t WriteRecordLocked(State& s, RemoteRecordBlock* b, bool dropped) {
    HandheldDatabase* db = DbOf(s, b->handle);
    if (!db) return kErrBadHandle;
    if (b->category > 15 || b->recordId > kMaxRecordId || b->recordSize > kMaxDataBytes ||
        b->recordSize > b->bufferSize || (b->recordSize && !b->data))
        return kErrBadArgument;
    auto& ids = IdIndex(s, *db);
    const std::uint32_t wanted = b->recordId;  // a copy: the block is packed
    auto known = wanted ? ids.find(wanted) : ids.end();
    HandheldRecord r;
    r.attributes = b->attributes;
    r.category = static_cast<std::uint8_t>(b->category);
    // A record written as deleted keeps no data, so it counts nothing against capacity.
    if (!(r.attributes & kRecDeleted)) r.data.assign(reinterpret_cast<const char*>(b->data), b->recordSize);
    // The total after the write. For example, with 900 bytes used of 1000, replacing a 50-byte
    // record with 120 bytes gives 970, which fits.
    std::uint64_t used = s.used + r.data.size();
    if (known != ids.end()) used -= db->records[known->second].data.size();
    if (used > s.hh.device.capacity) return kErrFull;
    if (known == ids.end() && db->records.size() >= kMaxRecords) return kErrFull;
    // A dropped write of a new record still hands back an id, as a kept one would. idSeed is
    // restored afterwards, so the database is left exactly as it was.
    if (b->recordId == 0) {
        if (dropped) {
            // The handheld answers as if it kept the record.
            std::uint32_t seed = db->idSeed;
            b->recordId = FreshId(ids, *db);
            db->idSeed = seed;
            return kOk;
        }
        b->recordId = FreshId(ids, *db);
    }
    if (dropped) return kOk;
    r.id = b->recordId;
    s.used = used;
    if (known != ids.end()) {
        db->records[known->second] = std::move(r);
    } else {
        // The new record's position is its index once pushed, which is the current size.
        ids.emplace(r.id, db->records.size());
        db->records.push_back(std::move(r));
    }
    Touched(s, *db);
    return kOk;
}

template <typename Pred>
void EraseRecords(State& s, HandheldDatabase& db, Pred pred) {
    auto end = std::remove_if(db.records.begin(), db.records.end(), pred);
    if (end == db.records.end()) return;
    db.records.erase(end, db.records.end());
    s.used = UsedBytes(s.hh);
    s.ids.erase(db.name);
    for (auto& [h, o] : s.open)
        if (o.name == db.name) o.cursor = std::min(o.cursor, db.records.size());
    Touched(s, db);
}

// Zeroing first leaves the name zero-terminated, cut to one byte less than the field. Index and
// record count are cut to 16 bits.
void FillInfo(const State& s, const HandheldDatabase& db, std::size_t index, DatabaseInfo* info) {
    std::memset(info, 0, sizeof *info);
    (void)s;
    info->creator = db.creator;
    info->flags = db.attributes;
    info->type = db.type;
    std::memcpy(info->name, db.name.data(), std::min(db.name.size(), sizeof info->name - 1));
    info->version = db.version;
    info->modNumber = db.modNumber;
    info->created = db.created;
    info->modified = db.modified;
    info->backup = db.backup;
    info->index = static_cast<std::uint16_t>(index);
    info->recordCount = static_cast<std::uint16_t>(db.records.size());
}

}  // namespace

// "" for kOk. Any other status with kCommsBit set, except -1 (all bits), reads as a communications
// error, and an unknown status is shown as its number.
std::string StatusText(std::int32_t st) {
    switch (st) {
        case kOk: return "";
        case kNotFound: return "no such database or no record left";
        case kSaveable1: return "the manager stopped the run (16403)";
        case kSaveable2: return "the manager stopped the run (16404)";
        case kErrBadHandle: return "unknown handle";
        case kErrAlreadyOpen: return "the database is open";
        case kErrBadArgument: return "bad argument";
        case kErrFull: return "the handheld is full";
        case kErrTooSmall: return "the buffer is too small";
        case kErrExists: return "a database of that name exists";
        case kErrState: return "the handheld's state cannot be read or written";
        case kErrAttached: return "a conduit is attached already";
        case kErrNoUser: return "no desktop user";
        case kErrTooManyOpen: return "too many open databases";
        case kErrBusy: return "the handheld is busy with another synchronisation";
        case kErrStateDenied: return files::ErrorText(files::kErrorAccessDenied);
        default: break;
    }
    if (st != -1 && (st & kCommsBit)) return "communications error";
    return "status " + std::to_string(st);
}

// Adds the reason StateFailed last recorded on the calling thread, for kErrState only.
std::string FailureText(std::int32_t st) {
    std::string text = StatusText(st);
    if (st == kErrState && !t_stateFailure.empty()) text += ": " + t_stateFailure;
    return text;
}

// A nonempty folder must be one of the store's users, or the call answers kErrNoUser without
// ending the session. "" selects the store's first user, looked up when needed. The user is
// switched even when the save fails, and the save's status is returned.
std::int32_t SelectUser(const std::string& folder) {
    if (!folder.empty()) {
        std::vector<userstore::User> users;
        if (userstore::ListUsers(users) != userstore::kOk) return kErrNoUser;
        bool found =
            std::any_of(users.begin(), users.end(), [&](const userstore::User& u) { return u.folder == folder; });
        if (!found) return kErrNoUser;
    }
    // EndSession takes mu itself, so it must run before this function locks.
    std::int32_t st = EndSession();
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.user = folder;
    return st;
}

std::string CurrentUserFolder() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    return UserFolderLocked(s);
}

std::string HandheldFolder() { return FolderOf(CurrentUserFolder()); }

// Saves first, then drops the connection and every piece of session state whatever the save
// returned. The trace, the rules and the selected user remain. Returns the save's status.
std::int32_t EndSession() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    std::int32_t st = SaveLocked(s);
    DisconnectLocked(s);
    s.open.clear();
    s.attached = false;
    s.loaded = false;
    s.dirty = false;
    s.spoiled = kOk;
    s.hh = Handheld();
    s.used = 0;
    s.ids.clear();
    return st;
}

// Copies each line out of the shared text, cut at the recorded ends.
std::vector<std::string> Trace() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    std::vector<std::string> lines;
    lines.reserve(s.traceEnds.size());
    std::size_t start = 0;
    for (std::size_t end : s.traceEnds) {
        lines.emplace_back(s.traceText, start, end - start);
        start = end;
    }
    return lines;
}

void ClearTrace() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.traceText.clear();
    s.traceEnds.clear();
}

void KeepTrace(bool keep) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.keepTrace = keep;
}

// Appended after the existing rules, so an earlier rule that matches the same call takes
// precedence.
void AddFaultRule(FaultRule rule) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.rules.push_back({std::move(rule)});
}

void ClearFaultRules() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.rules.clear();
}

// Reads "OP", "OP#N" followed by "=STATUS", "=drop" or "=kill", such as "SyncWriteRecord#2=drop".
// *rule is set only on success, and *error only on failure.
bool ParseFaultRule(std::string_view text, FaultRule* rule, std::string* error) {
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        *error = "OP#N=STATUS expected";
        return false;
    }
    std::string_view left = text.substr(0, eq), right = text.substr(eq + 1);
    FaultRule r;
    std::size_t hash = left.find('#');
    r.op = std::string(left.substr(0, hash));
    if (r.op.empty()) {
        *error = "no operation named";
        return false;
    }
    auto number = [](std::string_view s, long long* v) {
        if (s.empty()) return false;
        try {
            std::size_t used = 0;
            *v = std::stoll(std::string(s), &used, 0);
            return used == s.size();
        } catch (const std::exception&) {
            return false;
        }
    };
    long long v = 0;
    if (hash != std::string_view::npos) {
        if (!number(left.substr(hash + 1), &v) || v < 1 || v > 1000000000) {
            *error = "call number of 1 or more expected after #";
            return false;
        }
        r.nth = static_cast<int>(v);
    }
    if (right == "drop") {
        r.drop = true;
    } else if (right == "kill") {
        r.kill = true;
    } else if (number(right, &v) && v >= INT32_MIN && v <= UINT32_MAX) {
        r.status = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    } else {
        *error = "status, \"drop\" or \"kill\" expected after =";
        return false;
    }
    *rule = std::move(r);
    return true;
}

// Consults the same rules from outside Call, under the same lock. Its matches count towards nth
// and spend rules exactly as calls do.
bool CheckFault(const CallInfo& call, std::int32_t* status, bool* dropped) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    return FaultLocked(s, call, status, dropped);
}

void AddTraceLine(std::string line) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    TraceLocked(s, line);
}

int YieldCount() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.yields;
}

// Unlike EndSession it saves nothing: unsaved changes are discarded along with the trace, rules,
// counters and user selection.
void ResetForTesting() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.user.clear();
    DisconnectLocked(s);
    s.loaded = s.dirty = s.attached = false;
    s.spoiled = kOk;
    s.hh = Handheld();
    s.used = 0;
    s.open.clear();
    s.ids.clear();
    s.traceText.clear();
    s.traceEnds.clear();
    s.keepTrace = true;
    s.rules.clear();
    s.yields = 0;
    s.findCursor = 0;
}

// Loads the session and takes the cradle; kErrBusy when another process holds it.
std::int32_t Connect() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    return EnsureLoaded(s);
}

// Inside a session this returns the in-memory handheld, unsaved changes included. Otherwise it
// reads the state file without taking the cradle and without starting a session.
std::int32_t ReadHandheld(Handheld* out) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    if (s.loaded) {
        *out = s.hh;
        return kOk;
    }
    return ReadState(FolderOf(UserFolderLocked(s)), out);
}

// Reads the same way as ReadHandheld; the records' positions in the handheld give each entry's
// index.
std::int32_t ReadDatabaseInfo(std::vector<DatabaseInfo>* out) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    Handheld read;
    if (!s.loaded) {
        if (std::int32_t st = ReadState(FolderOf(UserFolderLocked(s)), &read); st != kOk) return st;
    }
    const Handheld& h = s.loaded ? s.hh : read;
    out->assign(h.databases.size(), DatabaseInfo{});
    for (std::size_t i = 0; i < h.databases.size(); ++i) FillInfo(s, h.databases[i], i, &(*out)[i]);
    return kOk;
}

// Refused while a conduit is attached or a handle is open. It takes the cradle so that it never
// writes under another process's run, and keeps it afterwards only if this process already held
// it. Clearing loaded makes the next call reread the file, so the session's unsaved changes are
// dropped rather than written.
std::int32_t WriteHandheld(const Handheld& h) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.open.empty() || s.attached) return kErrAttached;
    const std::string folder = FolderOf(UserFolderLocked(s));
    // Not under another process's run: the handheld is in its cradle.
    const bool held = static_cast<bool>(s.cradle);
    if (std::int32_t st = ConnectLocked(s, folder); st != kOk) return st;
    std::int32_t st = WriteState(folder, h);
    if (!held) DisconnectLocked(s);
    s.loaded = false;  // the next call reads what was written
    return st;
}

}  // namespace orvo::syncmgr

using namespace orvo::syncmgr;
using orvo::syncmgr::Call;

extern "C" {

// The product text is cut to bufferSize - 1 bytes and zero-terminated: 10 bytes of product with
// bufferSize 4 gives 3 bytes and a zero. With no buffer, or size 0, productLength stays 0.
std::int32_t SyncReadSystemInfo(SystemInfoBlock* info) {
    return Call(Info("SyncReadSystemInfo"), "", [&](State& s, bool) -> std::int32_t {
        if (!info) return kErrBadArgument;
        if (std::int32_t st = EnsureLoaded(s); st != kOk) return st;
        info->osVersion = s.hh.device.osVersion;
        info->productLength = 0;
        if (info->productText && info->bufferSize > 0) {
            std::size_t n = std::min<std::size_t>(s.hh.device.product.size(), info->bufferSize - 1u);
            std::memcpy(info->productText, s.hh.device.product.data(), n);
            info->productText[n] = 0;
            info->productLength = static_cast<std::uint8_t>(n);
        }
        return kOk;
    });
}

// Loads the session before attaching, so the returned handle always belongs to a session whose
// state is read and whose cradle is held.
std::int32_t SyncAttachConduit(std::uint32_t* handle) {
    return Call(Info("SyncAttachConduit"), "", [&](State& s, bool) -> std::int32_t {
        if (!handle) return kErrBadArgument;
        if (s.attached) return kErrAttached;
        // The session holds the connection from its first read of the
        // handheld: no other process wrote since, so what it read stands.
        if (std::int32_t st = EnsureLoaded(s); st != kOk) return st;
        s.attached = true;
        s.attachHandle = s.nextAttach++;
        if (s.nextAttach == 0) s.nextAttach = 1;
        *handle = s.attachHandle;
        return kOk;
    });
}

// Detaching closes every open handle, then writes the session back and returns that status.
std::int32_t SyncDetachConduit(std::uint32_t handle) {
    return Call(Info("SyncDetachConduit"), std::to_string(handle), [&](State& s, bool) -> std::int32_t {
        if (!s.attached || handle == 0 || handle != s.attachHandle) return kErrBadHandle;
        s.attached = false;
        s.open.clear();
        return SaveLocked(s);
    });
}

// The name is read up to 64 bytes before locking, for the trace and the rules; mode is not used.
// card must be 0, or the call answers kNotFound. A database can be open on one handle only, and
// the lowest free handle is used: with 1 and 3 open, the new handle is 2.
std::int32_t SyncOpenDatabase(const char* name, std::int32_t card, std::uint8_t* handle, std::uint8_t mode) {
    std::string n = name ? NameOf(name, 64) : "";
    CallSite c = Info("SyncOpenDatabase");
    c.database = n;
    return Call(c, "\"" + orvo::text::AnsiToUtf8(n) + "\" " + std::to_string(card) + " " + std::to_string(mode),
                [&](State& s, bool) -> std::int32_t {
                    if (!name || !handle) return kErrBadArgument;
                    if (std::int32_t st = EnsureLoaded(s); st != kOk) return st;
                    if (card != 0 || !FindDb(s, n)) return kNotFound;
                    for (auto& [h, o] : s.open)
                        if (o.name == n) return kErrAlreadyOpen;
                    for (int h = 1; h <= 255; ++h) {
                        if (s.open.count(static_cast<std::uint8_t>(h))) continue;
                        s.open[static_cast<std::uint8_t>(h)] = OpenDb{n, 0};
                        *handle = static_cast<std::uint8_t>(h);
                        return kOk;
                    }
                    return kErrTooManyOpen;
                });
}

// A free handle is found before the database is added, so kErrTooManyOpen leaves no new database
// behind. The new database is opened on that handle, with flags cut to 16 bits. It is written back
// only when a later save runs.
std::int32_t SyncCreateDatabase(CreateBlock* b) {
    std::string n = b ? NameOf(b->name, sizeof b->name) : "";
    CallSite c = Info("SyncCreateDatabase");
    c.database = n;
    return Call(c, "\"" + orvo::text::AnsiToUtf8(n) + "\"", [&](State& s, bool) -> std::int32_t {
        if (!b || !ValidName(n) || b->card != 0) return kErrBadArgument;
        if (std::int32_t st = EnsureLoaded(s); st != kOk) return st;
        if (FindDb(s, n)) return kErrExists;
        int free = 0;
        for (int h = 1; h <= 255 && !free; ++h)
            if (!s.open.count(static_cast<std::uint8_t>(h))) free = h;
        if (!free) return kErrTooManyOpen;
        HandheldDatabase db;
        db.name = n;
        db.creator = b->creator;
        db.type = b->type;
        db.attributes = static_cast<std::uint16_t>(b->flags);
        db.version = b->version;
        db.created = db.modified = Now();
        s.hh.databases.push_back(std::move(db));
        s.dirty = true;
        s.open[static_cast<std::uint8_t>(free)] = OpenDb{n, 0};
        b->handle = static_cast<std::uint8_t>(free);
        return kOk;
    });
}

// The handle is gone even when the save that follows fails, and the close answers with that save's
// status.
std::int32_t SyncCloseDatabase(std::uint8_t handle) {
    return Call(Info("SyncCloseDatabase", handle), std::to_string(handle), [&](State& s, bool) -> std::int32_t {
        if (!s.open.erase(handle)) return kErrBadHandle;
        return SaveLocked(s);
    });
}

// An open database cannot be deleted. Deleting drops the database's id index, recomputes used and
// writes back at once.
std::int32_t SyncDeleteDatabase(const char* name, std::int32_t card) {
    std::string n = name ? NameOf(name, 64) : "";
    CallSite c = Info("SyncDeleteDatabase");
    c.database = n;
    return Call(
        c, "\"" + orvo::text::AnsiToUtf8(n) + "\" " + std::to_string(card), [&](State& s, bool) -> std::int32_t {
            if (!name) return kErrBadArgument;
            if (std::int32_t st = EnsureLoaded(s); st != kOk) return st;
            if (card != 0 || !FindDb(s, n)) return kNotFound;
            for (auto& [h, o] : s.open)
                if (o.name == n) return kErrAlreadyOpen;
            auto& dbs = s.hh.databases;
            dbs.erase(std::remove_if(dbs.begin(), dbs.end(), [&](const HandheldDatabase& d) { return d.name == n; }),
                      dbs.end());
            s.ids.erase(n);
            s.used = UsedBytes(s.hh);
            s.dirty = true;
            return SaveLocked(s);
        });
}

// The count is cut to 16 bits.
std::int32_t SyncGetDBRecordCount(std::uint8_t handle, std::uint16_t* count) {
    return Call(Info("SyncGetDBRecordCount", handle), std::to_string(handle), [&](State& s, bool) -> std::int32_t {
        HandheldDatabase* db = DbOf(s, handle);
        if (!db) return kErrBadHandle;
        if (!count) return kErrBadArgument;
        *count = static_cast<std::uint16_t>(db->records.size());
        return kOk;
    });
}

// Reads by position and reports that position back. It does not move the handle's cursor for
// SyncReadNextChanged.
std::int32_t SyncReadRecordAt(RemoteRecordBlock* b) {
    std::uint8_t h = b ? b->handle : 0;
    return Call(Info("SyncReadRecordAt", h), b ? std::to_string(h) + " index=" + std::to_string(b->index) : "null",
                [&](State& s, bool) -> std::int32_t {
                    if (!b) return kErrBadArgument;
                    HandheldDatabase* db = DbOf(s, b->handle);
                    if (!db) return kErrBadHandle;
                    if (b->index >= db->records.size()) return kNotFound;
                    return FillRecord(db->records[b->index], b->index, b);
                });
}

// Scans from the handle's cursor for the first record that is dirty, deleted or archived. The
// cursor moves past that record only when it was filled, so after kErrTooSmall the caller can
// retry the same record with a larger buffer. At the end the cursor rests on the count.
std::int32_t SyncReadNextChanged(RemoteRecordBlock* b) {
    std::uint8_t h = b ? b->handle : 0;
    return Call(Info("SyncReadNextChanged", h), b ? std::to_string(h) : "null", [&](State& s, bool) -> std::int32_t {
        if (!b) return kErrBadArgument;
        HandheldDatabase* db = DbOf(s, b->handle);
        if (!db) return kErrBadHandle;
        // The entry exists, since DbOf found it just above.
        OpenDb& o = s.open[b->handle];
        for (std::size_t i = o.cursor; i < db->records.size(); ++i) {
            if (!(db->records[i].attributes & (kRecDirty | kRecDeleted | kRecArchived))) continue;
            std::int32_t st = FillRecord(db->records[i], static_cast<std::uint16_t>(i), b);
            if (st == kOk) o.cursor = i + 1;
            return st;
        }
        o.cursor = db->records.size();
        return kNotFound;
    });
}

// The trace shows the id as given, so 0 for a new record. The chosen id comes back in the block.
std::int32_t SyncWriteRecord(RemoteRecordBlock* b) {
    std::uint8_t h = b ? b->handle : 0;
    std::string args =
        b ? std::to_string(h) + " id=" + Hex(b->recordId, 6) + " size=" + std::to_string(b->recordSize) : "null";
    return Call(Info("SyncWriteRecord", h, b ? b->recordId : 0), args, [&](State& s, bool dropped) -> std::int32_t {
        if (!b) return kErrBadArgument;
        return WriteRecordLocked(s, b, dropped);
    });
}

// The record stays, marked deleted and dirty with its data freed, until a purge. A dropped delete
// still checks that the id exists.
std::int32_t SyncDeleteRecord(RemoteRecordBlock* b) {
    std::uint8_t h = b ? b->handle : 0;
    return Call(Info("SyncDeleteRecord", h, b ? b->recordId : 0),
                b ? std::to_string(h) + " id=" + Hex(b->recordId, 6) : "null",
                [&](State& s, bool dropped) -> std::int32_t {
                    if (!b) return kErrBadArgument;
                    HandheldDatabase* db = DbOf(s, b->handle);
                    if (!db) return kErrBadHandle;
                    auto& ids = IdIndex(s, *db);
                    const std::uint32_t wanted = b->recordId;  // a copy: the block is packed
                    auto it = ids.find(wanted);
                    if (wanted == 0 || it == ids.end()) return kNotFound;
                    if (dropped) return kOk;
                    HandheldRecord& r = db->records[it->second];
                    r.attributes |= kRecDeleted | kRecDirty;
                    s.used -= r.data.size();
                    r.data.clear();
                    Touched(s, *db);
                    return kOk;
                });
}

// Removes deleted and archived records alike.
std::int32_t SyncPurgeDeleted(std::uint8_t handle) {
    return Call(Info("SyncPurgeDeleted", handle), std::to_string(handle), [&](State& s, bool) -> std::int32_t {
        HandheldDatabase* db = DbOf(s, handle);
        if (!db) return kErrBadHandle;
        EraseRecords(s, *db,
                     [](const HandheldRecord& r) { return (r.attributes & (kRecDeleted | kRecArchived)) != 0; });
        return kOk;
    });
}

std::int32_t SyncPurgeAll(std::uint8_t handle) {
    return Call(Info("SyncPurgeAll", handle), std::to_string(handle), [&](State& s, bool) -> std::int32_t {
        HandheldDatabase* db = DbOf(s, handle);
        if (!db) return kErrBadHandle;
        EraseRecords(s, *db, [](const HandheldRecord&) { return true; });
        return kOk;
    });
}

// On entry info->size is the buffer's capacity; on return it is the block's size. No block gives
// kNotFound, while an empty one gives size 0.
std::int32_t SyncReadAppInfo(std::uint8_t handle, AppInfoBlock* info) {
    return Call(Info("SyncReadAppInfo", handle), std::to_string(handle), [&](State& s, bool) -> std::int32_t {
        HandheldDatabase* db = DbOf(s, handle);
        if (!db) return kErrBadHandle;
        if (!info) return kErrBadArgument;
        if (!db->appInfo) return kNotFound;
        const std::string& a = *db->appInfo;
        if (a.size() > info->size || (!a.empty() && !info->data)) return kErrTooSmall;
        if (!a.empty()) std::memcpy(info->data, a.data(), a.size());
        info->size = static_cast<std::uint16_t>(a.size());
        return kOk;
    });
}

// The old block's bytes are already counted in used, so the unsigned sum cannot go below zero.
// Capacity is checked before a drop, so a dropped write can still answer kErrFull.
std::int32_t SyncWriteAppInfo(std::uint8_t handle, AppInfoBlock* info) {
    return Call(Info("SyncWriteAppInfo", handle),
                std::to_string(handle) + (info ? " size=" + std::to_string(info->size) : " null"),
                [&](State& s, bool dropped) -> std::int32_t {
                    HandheldDatabase* db = DbOf(s, handle);
                    if (!db) return kErrBadHandle;
                    if (!info || (info->size && !info->data)) return kErrBadArgument;
                    std::string a(reinterpret_cast<const char*>(info->data), info->size);
                    std::uint64_t used = s.used + a.size() - (db->appInfo ? db->appInfo->size() : 0);
                    if (used > s.hh.device.capacity) return kErrFull;
                    if (dropped) return kOk;
                    s.used = used;
                    db->appInfo = std::move(a);
                    Touched(s, *db);
                    return kOk;
                });
}

// The database is marked changed only when some record was in category `from`.
std::int32_t SyncChangeCategory(std::uint8_t handle, std::uint8_t from, std::uint8_t to) {
    return Call(Info("SyncChangeCategory", handle),
                std::to_string(handle) + " " + std::to_string(from) + " " + std::to_string(to),
                [&](State& s, bool) -> std::int32_t {
                    HandheldDatabase* db = DbOf(s, handle);
                    if (!db) return kErrBadHandle;
                    if (from > 15 || to > 15) return kErrBadArgument;
                    bool moved = false;
                    for (HandheldRecord& r : db->records) {
                        if (r.category != from) continue;
                        r.category = to;
                        moved = true;
                    }
                    if (moved) Touched(s, *db);
                    return kOk;
                });
}

// Clears every record's dirty bit and stamps backup. modNumber is bumped and the session marked
// dirty, but modified is left as it was, unlike Touched.
std::int32_t SyncClearSyncFlags(std::uint8_t handle) {
    return Call(Info("SyncClearSyncFlags", handle), std::to_string(handle), [&](State& s, bool) -> std::int32_t {
        HandheldDatabase* db = DbOf(s, handle);
        if (!db) return kErrBadHandle;
        for (HandheldRecord& r : db->records) r.attributes &= static_cast<std::uint8_t>(~kRecDirty);
        db->backup = Now();
        ++db->modNumber;
        s.dirty = true;
        return kOk;
    });
}

// Flag bit 0x80 starts over from the first database; otherwise the search goes on after the last
// match. A zero type or creator matches any.
std::int32_t SyncFindDbByTypeCreator(SearchBlock* search, DatabaseInfo* info) {
    std::string args = search ? std::string(search->flag & 0x80 ? "first " : "next ") + CodeText(search->type) + " " +
                                    CodeText(search->creator)
                              : "null";
    return Call(Info("SyncFindDbByTypeCreator"), args, [&](State& s, bool) -> std::int32_t {
        if (!search || !info) return kErrBadArgument;
        if (std::int32_t st = EnsureLoaded(s); st != kOk) return st;
        if (search->flag & 0x80) s.findCursor = 0;
        for (std::size_t i = s.findCursor; i < s.hh.databases.size(); ++i) {
            const HandheldDatabase& db = s.hh.databases[i];
            if ((search->type && db.type != search->type) || (search->creator && db.creator != search->creator))
                continue;
            FillInfo(s, db, i, info);
            s.findCursor = i + 1;
            return kOk;
        }
        s.findCursor = s.hh.databases.size();
        return kNotFound;
    });
}

// Swaps the byte order: 0x11223344 becomes 0x44332211. It goes straight to the trace, not through
// Call, so no fault rule applies.
std::uint32_t SyncHostToHHDWord(std::uint32_t value) {
    // The handheld is big-endian.
    std::uint32_t out = ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
    AddTraceLine("SyncHostToHHDWord " + Hex(value, 8));
    return out;
}

// Only counts the call; the cycle count appears in the trace alone.
std::int32_t SyncYieldCycles(std::uint16_t cycles) {
    return Call(Info("SyncYieldCycles"), std::to_string(cycles), [&](State& s, bool) -> std::int32_t {
        ++s.yields;
        return kOk;
    });
}

// Answers with the handheld's configured remoteStatus whatever creator, type and action are asked
// for, and fills in nothing.
std::int32_t SyncCallRemoteModule(CallBlock* params) {
    std::string args =
        params ? CodeText(params->creator) + " " + CodeText(params->type) + " " + Hex(params->action, 4) : "null";
    return Call(Info("SyncCallRemoteModule"), args, [&](State& s, bool) -> std::int32_t {
        if (!params) return kErrBadArgument;
        if (std::int32_t st = EnsureLoaded(s); st != kOk) return st;
        return s.hh.device.remoteStatus;
    });
}

}  // extern "C"
