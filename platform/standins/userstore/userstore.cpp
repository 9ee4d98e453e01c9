/*
 * Keeps the desktop users, their password texts and their per-user section and key values in one
 * text file that every public call reads afresh under a lock. Each logged call first goes through
 * Enter, which clears this thread's failure text and may give an injected status, then passes a
 * lambda to WithStore. WithStore locks, reads and parses the file into a Store, runs the lambda,
 * and for Write and Create serialises the Store back when the lambda gives 0 or above. Parse and
 * Serialise share the N, U, P and V line format, while AddLocked, ValidName, SafeFolderName and
 * DeriveFolder keep the name and folder rules. The Um calls check their pointers, call the C++
 * functions and copy texts into caller buffers through GiveText.
 */
#include "platform/standins/userstore/userstore.h"

#include "platform/base/standin/call_log.h"
#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/text.h"

namespace orvo::userstore {
namespace {

using root::EscapeText;
using root::UnescapeText;

// First line of the file; Parse rejects data whose lines SplitStateLines cannot split under it,
// and Serialise writes it first.
const char* kMagic = "ORVO-USERS 1";
const char* kStoreName = ".store";
// Byte limits: a user name may hold up to 127 bytes, a given folder name up to 64, and a derived
// folder base up to 32 before any number is added.
constexpr std::size_t kMaxNameBytes = 127;
constexpr std::size_t kMaxFolderBytes = 64;
constexpr std::size_t kMaxDerivedFolderBytes = 32;

struct Setting {
    std::string section, key, value;
};

// One user as held in memory: the public User plus the stored password text and the settings, kept
// in the order they were first written.
struct Record {
    User user;
    std::string password;
    std::vector<Setting> settings;
};

// The whole parsed file. Users keep the order they were added in, and both lookups walk the
// vector, returning a pointer into it that stays valid only until the vector changes.
struct Store {
    std::uint32_t nextId = 1;
    std::vector<Record> users;

    Record* ById(std::uint32_t id) {
        for (auto& r : users)
            if (r.user.id == id) return &r;
        return nullptr;
    }
    // Matches without regard to case through text::EqualsNoCase, so "bob" finds "Bob"; this is
    // what makes names unique without regard to case.
    Record* ByName(std::string_view name) {
        for (auto& r : users)
            if (text::EqualsNoCase(r.user.name, name)) return &r;
        return nullptr;
    }
};

// ---- test hooks --------------------------------------------------------------
standin::CallLog<int> gCalls;

// Why this thread's last call could not read or save the store, in the
// system's words (see FailureText). A plain array: a thread-local object
// with a destructor would keep every module that links the store loaded
// until the thread ends, so a host could not unload and load it again.
thread_local char tFailure[4352];  // a longest path and its words

// Cuts the text to fit the buffer and its zero: a 5000-byte reason keeps its first 4351 bytes and
// puts the zero at index 4351.
void SetFailure(std::string_view why) {
    const std::size_t n = std::min(why.size(), sizeof tFailure - 1);
    std::memcpy(tFailure, why.data(), n);
    tFailure[n] = '\0';
}

// Logs the call; gives the injected failure when one is pending.
std::optional<int> Enter(std::string line) {
    // Cleared at the start of every logged call so that FailureText never gives the reason left by
    // an earlier call on this thread.
    tFailure[0] = '\0';
    return gCalls.Enter(std::move(line));
}

// ---- rules ---------------------------------------------------------------------
bool ValidName(std::string_view name) {
    // Bytes from 0x80 up pass, so Windows-1252 letters are allowed. "   " fails because it holds
    // only spaces, "\tBob" fails because of the control byte, and a 128-byte name fails on length.
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    bool onlySpaces = true;
    for (char ch : name) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
        if (c != ' ') onlySpaces = false;
    }
    return !onlySpaces;
}

bool SafeFolderName(std::string_view f) {
    // The leading-dot rule refuses ".", ".." and any name starting with a dot, such as the store's
    // own ".store". A trailing dot or space refuses "Docs." and "Docs ".
    if (f.empty() || f.size() > kMaxFolderBytes || f.front() == '.' || f.back() == '.' || f.back() == ' ') return false;
    for (char ch : f) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// ---- the file ------------------------------------------------------------------------

bool ParseId(const std::string& s, std::uint32_t& out) {
    // Decimal digits only: "12" reads as 12, while "12x" fails because ptr stops before the end,
    // "" fails on emptiness, and "-1" and "4294967296" fail with an error code.
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Rebuilds the Store from scratch, so a false result leaves it partly filled and the caller must
// not use it. The first field chooses the record kind and the field count must match exactly.
bool Parse(const std::string& data, Store& store) {
    store = Store{};
    std::vector<std::string> lines;
    if (!root::SplitStateLines(data, kMagic, &lines)) return false;
    for (const auto& line : lines) {
        auto f = root::SplitFields(line);
        std::uint32_t id = 0;
        if (f[0] == "N" && f.size() == 2) {
            if (!ParseId(f[1], store.nextId)) return false;
        } else if (f[0] == "U" && f.size() == 4) {
            Record r;
            if (!ParseId(f[1], r.user.id) || !UnescapeText(f[2], r.user.folder) || !UnescapeText(f[3], r.user.name))
                return false;
            if (store.ById(r.user.id)) return false;
            store.users.push_back(std::move(r));
        } else if (f[0] == "P" && f.size() == 3) {
            if (!ParseId(f[1], id)) return false;
            Record* r = store.ById(id);
            if (!r || !UnescapeText(f[2], r->password)) return false;
        } else if (f[0] == "V" && f.size() == 5) {
            if (!ParseId(f[1], id)) return false;
            Record* r = store.ById(id);
            Setting s;
            if (!r || !UnescapeText(f[2], s.section) || !UnescapeText(f[3], s.key) || !UnescapeText(f[4], s.value))
                return false;
            r->settings.push_back(std::move(s));
        } else {
            return false;
        }
    }
    if (data.empty()) return false;  // not even the first line
    // Identifiers must never be handed out twice.
    for (const auto& r : store.users)
        if (r.user.id >= store.nextId) store.nextId = r.user.id + 1;
    return true;
}

// Writes N, then for each user its U line, then its P line and its V lines, matching the order
// Parse needs.
std::string Serialise(const Store& store) {
    std::string out = std::string(kMagic) + "\n";
    out += "N " + std::to_string(store.nextId) + "\n";
    for (const auto& r : store.users) {
        std::string id = std::to_string(r.user.id);
        out += "U " + id + " " + EscapeText(r.user.folder) + " " + EscapeText(r.user.name) + "\n";
        // An empty password writes no P line; Parse then leaves the password empty, so the value
        // survives the round trip.
        if (!r.password.empty()) out += "P " + id + " " + EscapeText(r.password) + "\n";
        for (const auto& s : r.settings)
            out += "V " + id + " " + EscapeText(s.section) + " " + EscapeText(s.key) + " " + EscapeText(s.value) + "\n";
    }
    return out;
}

// Read never writes back; Write needs an existing file; Create treats a missing file as an empty
// store and saves it.
enum class Mode { Read, Write, Create };

// Records the sentence for FailureText and passes the status through, so callers can write return
// Failed(...).
int Failed(int status, std::string why) {
    SetFailure(why);
    return status;
}

// The store's file or lock that could not be opened or read, with the
// system's reason.
int Unreadable(const std::string& what, const std::string& path, const char* how) {
    const std::uint32_t error = files::GetLastError();
    const int st = Failed(kCannotAccess, "the user-data store's " + what + " " + path + " cannot be " + how + ": " +
                                             files::ErrorText(error));
    files::SetLastError(error);  // for callers that give the system's code on
    return st;
}

// Runs `fn` on the store under its lock; for Write and Create the store is
// written back when `fn` gives kOk. Create makes a missing store (empty)
// instead of failing with kNoStore.
template <typename Fn>
int WithStore(Mode mode, Fn&& fn) {
    try {
        std::string folder = root::Sub("users");
        const std::string lockFile = root::StateLockFile(folder);
        // The second argument is true for Write and Create. Each failure return below happens
        // while the lock is still held, and the lock is given up when the function returns.
        files::StateLock lock(lockFile, mode != Mode::Read);
        if (!lock.ok()) return Unreadable("lock", lockFile, "opened");
        std::string file = text::JoinPath(folder, kStoreName);
        std::string data;
        Store store;
        // Only a missing file is no store: a read that fails is named.
        if (files::ReadWholeFile(file, &data)) {
            // A damaged file is neither rewritten nor replaced; the status is kBadStoreFile and
            // the system's last error is set to kErrorFileCorrupt.
            if (!Parse(data, store)) {
                files::SetLastError(files::kErrorFileCorrupt);
                return Failed(kBadStoreFile, "the user-data store " + file + " is damaged.");
            }
        } else if (!files::IsNotFound(files::GetLastError())) {
            return Unreadable("file", file, "read");
        } else if (mode != Mode::Create) {
            return Failed(kNoStore, "the user-data store " + file + " does not exist.");
        }
        int st = fn(store, folder);
        // A negative status from fn leaves the file untouched, so a refused change is never saved,
        // even partly.
        if (st < 0 || mode == Mode::Read) return st;
        if (!files::WriteWholeFile(file, Serialise(store), 0600))
            return Failed(kSaveFailed, "the user-data store " + file +
                                           " could not be saved: " + files::ErrorText(files::GetLastError()));
        return st;
    } catch (const std::exception& e) {
        // Exceptions from root::Sub, the lock, file calls or fn all become kCannotAccess with
        // their text, which keeps the promise that nothing throws.
        return Failed(kCannotAccess, std::string("the user-data store cannot be reached: ") + e.what() + ".");
    }
}

// Checks the store's users and then every entry on disk under usersFolder. Disk names are
// converted from UTF-8 to Windows-1252 so they can be compared with the stored names.
bool FolderTaken(const Store& store, const std::string& usersFolder, std::string_view folder) {
    for (const auto& r : store.users)
        if (text::EqualsNoCase(r.user.folder, folder)) return true;
    // A folder left behind by a deleted user is taken too: a new user must
    // not inherit its files. Any spelling counts.
    for (const auto& e : files::FindAll(text::JoinPath(usersFolder, "*"), 0xFF))
        if (text::EqualsNoCase(text::Utf8ToAnsi(e.name), folder)) return true;
    return false;
}

// Keeps only ASCII letters and digits, up to 32: "Orvo User" gives "OrvoUser", "!!!" gives "User".
// When the name is taken, numbers are tried from 2 upward: "OrvoUser2", "OrvoUser3", and so on.
std::string DeriveFolder(const Store& store, const std::string& usersFolder, std::string_view name) {
    std::string base;
    for (char c : name) {
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum && base.size() < kMaxDerivedFolderBytes) base += c;
    }
    if (base.empty()) base = "User";
    std::string candidate = base;
    for (unsigned n = 2; FolderTaken(store, usersFolder, candidate); ++n) candidate = base + std::to_string(n);
    return candidate;
}

// Runs inside WithStore, so the checks and the insert see one locked Store. The name is checked
// first, then name uniqueness, then the folder.
int AddLocked(Store& store, const std::string& usersFolder, const std::string& name, const std::string& folder,
              std::uint32_t* id) {
    if (!ValidName(name)) return kInvalidName;
    if (store.ByName(name)) return kUserExists;
    std::string f = folder;
    if (f.empty()) {
        f = DeriveFolder(store, usersFolder, name);
    } else {
        // A given folder is compared only with the folders of the store's users, unlike a derived
        // one, which is also checked against disk.
        if (!SafeFolderName(f)) return kInvalidName;
        for (const auto& r : store.users)
            if (text::EqualsNoCase(r.user.folder, f)) return kUserExists;
    }
    Record r;
    // The id is taken before nextId is raised: with nextId 4 the user gets 4 and the next user
    // will get 5.
    r.user.id = store.nextId++;
    r.user.name = name;
    r.user.folder = f;
    if (id) *id = r.user.id;
    store.users.push_back(std::move(r));
    return kOk;
}

// Section and key both compare without regard to case, so the first setting matching both is the
// only one ever read or changed.
Setting* FindSetting(Record& r, const std::string& section, const std::string& key) {
    for (auto& s : r.settings)
        if (text::EqualsNoCase(s.section, section) && text::EqualsNoCase(s.key, key)) return &s;
    return nullptr;
}

}  // namespace

// Not logged, so fault injection never reaches it. The existence check is made without the lock,
// so the lambda checks again under it.
int InitialiseStore() {
    std::string folder;
    try {
        folder = root::Sub("users");
    } catch (const std::exception&) {
        return kCannotAccess;
    }
    if (files::Exists(text::JoinPath(folder, kStoreName))) return kOk;
    return WithStore(Mode::Create, [](Store& store, const std::string& usersFolder) {
        // Another process may have made it between the look and the lock.
        if (!store.users.empty() || store.nextId != 1) return kOk;
        return AddLocked(store, usersFolder, kDefaultUserName, kDefaultUserFolder, nullptr);
    });
}

// root is used only in the exception's message; the store's place comes from root::Sub.
void SeedDefaults(const std::string& root) {
    int st = InitialiseStore();
    if (st != kOk)
        throw std::runtime_error("cannot create the user-data store in " + root + " (" + std::to_string(st) + ")");
}

int UserCount() {
    if (auto f = Enter("UserCount")) return *f;
    // The size fits an int because the result is cast; a negative value is a status from
    // WithStore.
    return WithStore(Mode::Read, [](Store& s, const std::string&) { return static_cast<int>(s.users.size()); });
}

int ListUsers(std::vector<User>& out) {
    out.clear();
    if (auto f = Enter("ListUsers")) return *f;
    return WithStore(Mode::Read, [&](Store& s, const std::string&) {
        for (const auto& r : s.users) out.push_back(r.user);
        return kOk;
    });
}

int UserAt(int index, User& out) {
    if (auto f = Enter("UserAt " + std::to_string(index))) return *f;
    return WithStore(Mode::Read, [&](Store& s, const std::string&) {
        // Index 0 is the first user added; a negative index or one at or past the count gives
        // kIndexOutOfRange.
        if (index < 0 || static_cast<std::size_t>(index) >= s.users.size()) return kIndexOutOfRange;
        out = s.users[static_cast<std::size_t>(index)].user;
        return kOk;
    });
}

int FindUserById(std::uint32_t id, User& out) {
    if (auto f = Enter("FindUserById " + std::to_string(id))) return *f;
    return WithStore(Mode::Read, [&](Store& s, const std::string&) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        out = r->user;
        return kOk;
    });
}

int FindUserByName(std::string_view name, User& out) {
    if (auto f = Enter("FindUserByName " + std::string(name))) return *f;
    return WithStore(Mode::Read, [&](Store& s, const std::string&) {
        Record* r = s.ByName(name);
        if (!r) return kNoSuchUser;
        out = r->user;
        return kOk;
    });
}

std::string RootFolder() {
    try {
        return root::Sub("users");
    } catch (const std::exception&) {
        return {};
    }
}

// Copies the folder out under the lock, then checks it and makes the directory after the lock is
// released.
int UserFolder(std::uint32_t id, std::string& path) {
    path.clear();
    if (auto f = Enter("UserFolder " + std::to_string(id))) return *f;
    std::string folder, usersFolder;
    int st = WithStore(Mode::Read, [&](Store& s, const std::string& uf) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        folder = r->user.folder;
        usersFolder = uf;
        return kOk;
    });
    if (st != kOk) return st;
    // A folder read from the file that breaks the rules is refused here, before it becomes part of
    // a path.
    if (!SafeFolderName(folder)) return kNoUserFolder;
    // Stored names are Windows-1252 while paths are UTF-8, hence the conversion.
    std::string p = text::JoinPath(usersFolder, text::AnsiToUtf8(folder));
    // A directory that already exists counts as success; any other failure gives kCreateFailed and
    // leaves path empty.
    if (!files::CreateDirectory(p, 0700) && files::GetLastError() != files::kErrorAlreadyExists) return kCreateFailed;
    // A link put in place of the folder could lead outside the store.
    if (!files::IsOwnFolder(p)) return kNoUserFolder;
    path = p;
    return kOk;
}

int AddUser(const std::string& name, std::uint32_t* id, const std::string& folder) {
    if (auto f = Enter("AddUser " + name)) return *f;
    return WithStore(Mode::Create, [&](Store& s, const std::string& usersFolder) {
        return AddLocked(s, usersFolder, name, folder, id);
    });
}

int RenameUser(std::uint32_t id, const std::string& name) {
    if (auto f = Enter("RenameUser " + std::to_string(id) + " " + name)) return *f;
    return WithStore(Mode::Write, [&](Store& s, const std::string&) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        if (!ValidName(name)) return kInvalidName;
        Record* other = s.ByName(name);
        // Renaming a user to its own name in another case is allowed because the match is that
        // same record.
        if (other && other != r) return kUserExists;
        r->user.name = name;
        return kOk;
    });
}

int DeleteUser(std::uint32_t id) {
    if (auto f = Enter("DeleteUser " + std::to_string(id))) return *f;
    return WithStore(Mode::Write, [&](Store& s, const std::string&) {
        auto before = s.users.size();
        // Removes the record with its password and settings. The folder on disk stays, and
        // FolderTaken keeps a derived name from reusing it.
        std::erase_if(s.users, [&](const Record& r) { return r.user.id == id; });
        return s.users.size() == before ? kNoSuchUser : kOk;
    });
}

int GetPassword(std::uint32_t id, std::string& out) {
    out.clear();
    if (auto f = Enter("GetPassword " + std::to_string(id))) return *f;
    return WithStore(Mode::Read, [&](Store& s, const std::string&) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        out = r->password;
        return kOk;
    });
}

int SetPassword(std::uint32_t id, const std::string& text) {
    if (auto f = Enter("SetPassword " + std::to_string(id))) return *f;
    return WithStore(Mode::Write, [&](Store& s, const std::string&) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        r->password = text;
        return kOk;
    });
}

int ReadValue(std::uint32_t id, const std::string& section, const std::string& key, const std::string& def,
              std::string& out) {
    // out holds def before anything runs, so a missing key, a failure or an injected status all
    // leave the default in out.
    out = def;
    if (auto f = Enter("ReadValue " + std::to_string(id) + " " + section + " " + key)) return *f;
    return WithStore(Mode::Read, [&](Store& s, const std::string&) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        if (Setting* v = FindSetting(*r, section, key)) out = v->value;
        return kOk;
    });
}

int WriteValue(std::uint32_t id, const std::string& section, const std::string& key, const std::string& value) {
    if (auto f = Enter("WriteValue " + std::to_string(id) + " " + section + " " + key)) return *f;
    return WithStore(Mode::Write, [&](Store& s, const std::string&) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        if (Setting* v = FindSetting(*r, section, key))
            v->value = value;
        else
            r->settings.push_back(Setting{section, key, value});
        return kOk;
    });
}

int ReadNumber(std::uint32_t id, const std::string& section, const std::string& key, std::int32_t def,
               std::int32_t& out) {
    out = def;
    if (auto f = Enter("ReadNumber " + std::to_string(id) + " " + section + " " + key)) return *f;
    return WithStore(Mode::Read, [&](Store& s, const std::string&) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        if (Setting* v = FindSetting(*r, section, key)) {
            std::int32_t n = 0;
            const std::string& t = v->value;
            auto res = std::from_chars(t.data(), t.data() + t.size(), n);
            // "42" and "-7" read as numbers; "+7", "42 ", "" and "3000000000" do not, so out keeps
            // def.
            if (!t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size()) out = n;
        }
        return kOk;
    });
}

int WriteNumber(std::uint32_t id, const std::string& section, const std::string& key, std::int32_t value) {
    if (auto f = Enter("WriteNumber " + std::to_string(id) + " " + section + " " + key)) return *f;
    return WithStore(Mode::Write, [&](Store& s, const std::string&) {
        Record* r = s.ById(id);
        if (!r) return kNoSuchUser;
        // Stored as plain decimal text, so ReadValue sees the same text, for example "-7".
        std::string text = std::to_string(value);
        if (Setting* v = FindSetting(*r, section, key))
            v->value = text;
        else
            r->settings.push_back(Setting{section, key, text});
        return kOk;
    });
}

// tFailure is per thread, so only a status from this thread's most recent call has its own
// sentence; without one the generic text is given.
std::string FailureText(int status) {
    switch (status) {
        case kCannotAccess:
        case kBadStoreFile:
        case kNoStore:
            if (tFailure[0] != '\0') return tFailure;
            return status == kBadStoreFile ? "the user-data store is damaged." : "the user-data store cannot be read.";
        case kIndexOutOfRange: return "no user is at that place in the user-data store.";
        case kBufferTooSmall: return "a text of the user-data store is too long.";
        case kInvalidName: return "the name is not a valid user or folder name.";
        case kNoUserFolder: return "the user's folder name cannot be used.";
        case kNoSuchUser: return "the user-data store holds no such user.";
        case kSaveFailed: return tFailure[0] == '\0' ? "the user-data store could not be saved." : tFailure;
        case kCreateFailed: return "the user's folder could not be made.";
        case kUserExists: return "a user of that name or folder exists.";
        case kBadPointer: return "a missing argument.";
        default: return "status " + std::to_string(status) + ".";
    }
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }

void ClearCallLogForTesting() { gCalls.Clear(); }

// Sets a pending status that a later logged call gives through Enter instead of touching the
// store.
void FailNextCallForTesting(int code, int skip) { gCalls.FailNext(code, skip); }

}  // namespace orvo::userstore

// ---- the store's C calls -------------------------------------------------------

namespace orvo::userstore {
namespace {

// Copies `value` with its zero into the caller's buffer; the text's length,
// or kBufferTooSmall with the room needed.
int GiveText(const std::string& value, char* buffer, std::uint16_t* length) {
    // On success *length becomes the text's length without the zero. Example: "Bob" with *length 3
    // needs 4, so *length becomes 4 and the result is kBufferTooSmall; with 4 it copies 4 bytes
    // and gives 3.
    if (buffer == nullptr || length == nullptr) return kBadPointer;
    if (value.size() + 1 > *length) {
        *length = static_cast<std::uint16_t>(std::min<std::size_t>(value.size() + 1, 0xFFFF));
        return kBufferTooSmall;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    *length = static_cast<std::uint16_t>(value.size());
    return static_cast<int>(value.size());
}

}  // namespace

int UmGetUserCount() {
    const int n = UserCount();
    // Clamped to 0xFFFF for callers that keep the count in 16 bits; a negative status passes
    // through.
    return n < 0 ? n : std::min(n, 0xFFFF);
}

int UmGetUserID(int index, std::uint32_t* id) {
    if (id == nullptr) return kBadPointer;
    User u;
    if (int st = UserAt(index, u); st != kOk) return st;
    *id = u.id;
    return kOk;
}

int UmGetUserName(std::uint32_t id, char* buffer, std::uint16_t* length) {
    // Pointers are checked before the lookup, so a missing argument gives kBadPointer without
    // adding a line to the call log.
    if (buffer == nullptr || length == nullptr) return kBadPointer;
    User u;
    if (int st = FindUserById(id, u); st != kOk) return st;
    return GiveText(u.name, buffer, length);
}

int UmGetUserPassword(std::uint32_t id, char* buffer, std::uint16_t* length) {
    if (buffer == nullptr || length == nullptr) return kBadPointer;
    std::string password;
    if (int st = GetPassword(id, password); st != kOk) return st;
    const int st = GiveText(password, buffer, length);
    // Gives 0 rather than the length, so an empty password is still success, with *length 0.
    return st < 0 ? st : kOk;
}

int UmGetIDFromName(const char* name, std::uint32_t* id) {
    if (name == nullptr || id == nullptr) return kBadPointer;
    User u;
    if (int st = FindUserByName(name, u); st != kOk) return st;
    *id = u.id;
    return kOk;
}

int UmGetUserDirectory(std::uint32_t id, char* buffer, std::uint16_t* length) {
    if (buffer == nullptr || length == nullptr) return kBadPointer;
    User u;
    if (int st = FindUserById(id, u); st != kOk) return st;
    // A folder name the store's rules refuse never becomes part of a path.
    if (!SafeFolderName(u.folder)) return kNoUserFolder;
    return GiveText(u.folder, buffer, length);
}

int UmGetRootDirectory(char* buffer, std::uint16_t* length) {
    if (buffer == nullptr || length == nullptr) return kBadPointer;
    const std::string folder = RootFolder();
    if (folder.empty()) return kCannotAccess;
    // The separator is added so that the root and a user's folder name, joined, name that folder.
    return GiveText(text::Utf8ToAnsi(folder) + text::kNativeSeparator, buffer, length);
}

int UmReadUserSetting(std::uint32_t id, const char* section, const char* key, char* buffer, std::uint16_t* size,
                      const char* def) {
    if (section == nullptr || key == nullptr || buffer == nullptr || size == nullptr) return kBadPointer;
    std::string value;
    // A null def reads as an empty default.
    if (int st = ReadValue(id, section, key, def ? def : "", value); st != kOk) return st;
    // When the value does not fit, what fits is copied, cut by text::CutBytes to *size - 1 bytes,
    // and *size gets the full room. Example: "abcdef" with *size 4 gets "abc" and *size 7. With
    // *size 0 the buffer is not touched.
    if (value.size() + 1 > *size) {
        if (*size > 0) {
            const std::string cut = text::CutBytes(value, *size - 1u);
            std::memcpy(buffer, cut.c_str(), cut.size() + 1);
        }
        *size = static_cast<std::uint16_t>(std::min<std::size_t>(value.size() + 1, 0xFFFF));
        return kBufferTooSmall;
    }
    return GiveText(value, buffer, size);
}

int UmWriteUserSetting(std::uint32_t id, const char* section, const char* key, const char* value) {
    if (section == nullptr || key == nullptr || value == nullptr) return kBadPointer;
    // The C strings become std::string here, so the value is stored up to its first zero byte.
    return WriteValue(id, section, key, value);
}

}  // namespace orvo::userstore
