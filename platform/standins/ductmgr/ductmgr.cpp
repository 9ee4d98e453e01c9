/*
 * Implements the conduit manager's calls over one registrations file below the data root. Each
 * public call first logs itself through Enter, which may hand back an injected fault code instead
 * of running. It then checks its arguments and runs a body inside WithStore. WithStore takes the
 * store's lock, loads the whole file into a vector, lets the body read or change it, and saves it
 * only when the body marks it changed. Text results leave through CopyOut's length rule.
 */
#include "platform/standins/ductmgr/ductmgr.h"

#include "platform/base/standin/call_log.h"
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/root/state_file.h"
#include "platform/base/text/text.h"

namespace orvo::ductmgr {
namespace {

// Load accepts a file only when its first line equals this exactly, and Save always writes it
// first.
const char* kMagic = "ORVO-CONDUITS 1";

// One log and one fault queue for the whole process; every Cm call except SeedRegistrations goes
// through it.
standin::CallLog<int> gCalls;

// A value means an injected fault is due, and the caller returns it before touching the store.
std::optional<int> Enter(const std::string& line) { return gCalls.Enter(line); }

// The leading "=" keeps an empty value a non-empty token, so an empty title is written as "=" and
// still fills its place when Load splits the line on whitespace.
std::string Field(const std::string& s) { return "=" + root::EscapeText(s); }

bool ParseField(const std::string& tok, std::string& out) {
    // A token without the "=" prefix, or one the unescaping rejects, makes the line unreadable.
    if (tok.empty() || tok[0] != '=') return false;
    return root::UnescapeText(std::string_view(tok).substr(1), out);
}

// The whole token must be a number that fits 32 bits: "12x" fails on the used count, "" and "x"
// fail through stol's exception, and 3000000000 fails the range check.
bool ParseInt(const std::string& tok, int& out) {
    try {
        std::size_t used = 0;
        long v = std::stol(tok, &used);
        if (used != tok.size() || v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<int>(v);
        return true;
    } catch (...) {
        return false;
    }
}

// Reads the registrations; kOk, or kErrCannotAccess for a damaged file.
int Load(const std::string& file, std::vector<Registration>& regs) {
    regs.clear();
    std::string data;
    // A missing file is an empty store (kOk), so a new root starts with no registrations; any
    // other read error is kErrCannotAccess.
    if (!files::ReadWholeFile(file, &data)) return files::IsNotFound(files::GetLastError()) ? kOk : kErrCannotAccess;
    std::istringstream in(data);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return kErrCannotAccess;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream ls(line);
        std::string tag, creator, type, name, prio, dir, remote, title, integ, file, extra;
        // Nine tokens headed by "R" are required; a short line or another tag fails the whole
        // file, not just the line.
        if (!(ls >> tag >> creator >> type >> name >> prio >> dir >> remote >> title >> integ) || tag != "R")
            return kErrCannotAccess;
        Registration r;
        if (!ParseField(creator, r.creator) || !ParseInt(type, r.type) || !ParseField(name, r.name) ||
            !ParseInt(prio, r.priority) || !ParseField(dir, r.directory) || !ParseField(remote, r.remote) ||
            !ParseField(title, r.title) || !ParseInt(integ, r.integrate))
            return kErrCannotAccess;
        // The file name came later: a line without it reads it empty.
        if (ls >> file && !ParseField(file, r.file)) return kErrCannotAccess;
        // A token after the file name also fails the file, so fields are never silently dropped.
        if (ls >> extra) return kErrCannotAccess;
        regs.push_back(std::move(r));
    }
    return kOk;
}

// Each line holds ten tokens in Load's order; numbers are written bare and texts through Field.
bool Save(const std::string& file, const std::vector<Registration>& regs) {
    std::string out = std::string(kMagic) + "\n";
    for (const auto& r : regs)
        out += "R " + Field(r.creator) + " " + std::to_string(r.type) + " " + Field(r.name) + " " +
               std::to_string(r.priority) + " " + Field(r.directory) + " " + Field(r.remote) + " " + Field(r.title) +
               " " + std::to_string(r.integrate) + " " + Field(r.file) + "\n";
    return files::WriteWholeFile(file, out);
}

// Runs `body` on the registrations under the store's lock; a body that
// returns true changed them and they are saved.
int WithStore(bool exclusive, const std::function<int(std::vector<Registration>&, bool& changed)>& body) {
    std::string folder;
    try {
        // A throwing root lookup becomes kErrCannotAccess, keeping the calls free of exceptions.
        folder = root::Sub("conduits");
    } catch (const std::exception&) {
        return kErrCannotAccess;  // no data root, or its folder cannot be made
    }
    // The lock lives until return, so load, body and save happen as one step against other
    // processes.
    files::StateLock lock(root::StateLockFile(folder), exclusive);
    if (!lock.ok()) return kErrCannotAccess;
    std::vector<Registration> regs;
    int st = Load(text::JoinPath(folder, "registrations"), regs);
    // The body never runs on a damaged file, so nothing can overwrite it.
    if (st != kOk) return st;
    bool changed = false;
    int r = body(regs, changed);
    // A failed save replaces the body's result, even kOk, with kErrCannotAccess.
    if (changed && !Save(text::JoinPath(folder, "registrations"), regs)) return kErrCannotAccess;
    return r;
}

// Exactly four bytes by strlen; null, "ABC" and "ABCDE" are rejected.
bool ValidCreator(const char* c) { return c && std::strlen(c) == 4; }

// For "BXAB" five bytes are needed: with *length 4 it becomes 5 and kErrBufferTooSmall comes back;
// with *length 8 the five bytes are copied and *length becomes 4.
int CopyOut(const std::string& value, char* buffer, int* length) {
    if (!buffer || !length || *length < 0) return kErrBadArgument;
    int needed = static_cast<int>(value.size());
    if (*length < needed + 1) {
        *length = needed + 1;
        return kErrBufferTooSmall;
    }
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    *length = needed;
    return kOk;
}

// Logs, checks the creator, then changes the first registration with that creator under the
// exclusive lock; kErrUnknownCreator leaves the file unchanged.
int SetField(const char* creator, const std::string& logArgs, const std::function<void(Registration&)>& set) {
    // Copied before the null check so the comparison in the body has a string to use.
    std::string c = creator ? creator : "";
    if (auto f = Enter(logArgs)) return *f;
    if (!ValidCreator(creator)) return kErrBadArgument;
    return WithStore(true, [&](std::vector<Registration>& regs, bool& changed) {
        for (auto& r : regs) {
            if (r.creator == c) {
                set(r);
                changed = true;
                return kOk;
            }
        }
        return kErrUnknownCreator;
    });
}

// Turns a null argument into empty text for the log lines.
std::string Str(const char* s) { return s ? s : ""; }

// The registration of `creator` handed to `give`, or kErrUnknownCreator.
int ReadCreator(const char* creator, const std::function<int(const Registration&)>& give) {
    // Does not log; each caller has already passed through Enter.
    if (!ValidCreator(creator)) return kErrBadArgument;
    return WithStore(false, [&](std::vector<Registration>& regs, bool&) {
        for (const auto& r : regs)
            if (r.creator == creator) return give(r);
        return kErrUnknownCreator;
    });
}

}  // namespace

int CmGetConduitCount() {
    if (auto f = Enter("CmGetConduitCount")) return *f;
    // A damaged or inaccessible store yields the negative kErrCannotAccess rather than a count.
    return WithStore(false, [](std::vector<Registration>& regs, bool&) { return static_cast<int>(regs.size()); });
}

int CmGetConduitCreatorID(int index, char* buffer, int* length) {
    if (auto f =
            Enter("CmGetConduitCreatorID " + std::to_string(index) + " " + (length ? std::to_string(*length) : "null")))
        return *f;
    return WithStore(false, [&](std::vector<Registration>& regs, bool&) {
        // Checked against the list just loaded, so a concurrent removal gives kErrIndexOutOfRange
        // rather than a stale entry.
        if (index < 0 || index >= static_cast<int>(regs.size())) return kErrIndexOutOfRange;
        return CopyOut(regs[static_cast<std::size_t>(index)].creator, buffer, length);
    });
}

int CmGetCreatorDirectory(const char* creator, char* buffer, int* length) {
    if (auto f = Enter("CmGetCreatorDirectory " + Str(creator))) return *f;
    return ReadCreator(creator, [&](const Registration& r) { return CopyOut(r.directory, buffer, length); });
}

int CmReadCreatorFolder(const char* creator, char* buffer, int* length) {
    if (auto f = Enter("CmReadCreatorFolder " + Str(creator))) return *f;
    // Reads the same directory field as CmGetCreatorDirectory; only the log line differs.
    return ReadCreator(creator, [&](const Registration& r) { return CopyOut(r.directory, buffer, length); });
}

int CmReadCreatorFile(const char* creator, char* buffer, int* length) {
    if (auto f = Enter("CmReadCreatorFile " + Str(creator))) return *f;
    return ReadCreator(creator, [&](const Registration& r) { return CopyOut(r.file, buffer, length); });
}

int CmReadCreatorRemote(const char* creator, char* buffer, int* length) {
    if (auto f = Enter("CmReadCreatorRemote " + Str(creator))) return *f;
    return ReadCreator(creator, [&](const Registration& r) { return CopyOut(r.remote, buffer, length); });
}

int CmGetCreatorName(const char* creator, char* buffer, int* length) {
    if (auto f = Enter("CmGetCreatorName " + Str(creator))) return *f;
    return ReadCreator(creator, [&](const Registration& r) { return CopyOut(r.name, buffer, length); });
}

int CmInstallCreator(const char* creator, int type) {
    if (auto f = Enter("CmInstallCreator " + Str(creator) + " " + std::to_string(type))) return *f;
    if (!ValidCreator(creator)) return kErrBadArgument;
    // Duplicates are refused; a new creator is appended with empty texts and zero priority and
    // integrate.
    return WithStore(true, [&](std::vector<Registration>& regs, bool& changed) {
        for (const auto& r : regs)
            if (r.creator == creator) return kErrCreatorExists;
        Registration r;
        r.creator = creator;
        r.type = type;
        regs.push_back(r);
        changed = true;
        return kOk;
    });
}

int CmSetCreatorName(const char* creator, const char* moduleName) {
    // A null text returns before the call is logged or can take an injected fault.
    if (!moduleName) return kErrBadArgument;
    return SetField(creator, "CmSetCreatorName " + Str(creator) + " " + moduleName,
                    [&](Registration& r) { r.name = moduleName; });
}
int CmSetCreatorPriority(const char* creator, int priority) {
    return SetField(creator, "CmSetCreatorPriority " + Str(creator) + " " + std::to_string(priority),
                    [&](Registration& r) { r.priority = priority; });
}
int CmSetCreatorDirectory(const char* creator, const char* folder) {
    if (!folder) return kErrBadArgument;
    return SetField(creator, "CmSetCreatorDirectory " + Str(creator) + " " + folder,
                    [&](Registration& r) { r.directory = folder; });
}
int CmSetCreatorRemote(const char* creator, const char* remoteDatabase) {
    if (!remoteDatabase) return kErrBadArgument;
    return SetField(creator, "CmSetCreatorRemote " + Str(creator) + " " + remoteDatabase,
                    [&](Registration& r) { r.remote = remoteDatabase; });
}
int CmSetCreatorFile(const char* creator, const char* fileName) {
    if (!fileName) return kErrBadArgument;
    return SetField(creator, "CmSetCreatorFile " + Str(creator) + " " + fileName,
                    [&](Registration& r) { r.file = fileName; });
}
int CmSetCreatorTitle(const char* creator, const char* title) {
    if (!title) return kErrBadArgument;
    return SetField(creator, "CmSetCreatorTitle " + Str(creator) + " " + title,
                    [&](Registration& r) { r.title = title; });
}
int CmSetCreatorIntegrate(const char* creator, int integrate) {
    return SetField(creator, "CmSetCreatorIntegrate " + Str(creator) + " " + std::to_string(integrate),
                    [&](Registration& r) { r.integrate = integrate; });
}

int CmRemoveConduitByCreatorID(const char* creator) {
    if (auto f = Enter("CmRemoveConduitByCreatorID " + Str(creator))) return *f;
    if (!ValidCreator(creator)) return kErrBadArgument;
    // Erases the first match; the others keep their install order, which CmGetConduitCreatorID
    // indexes by.
    return WithStore(true, [&](std::vector<Registration>& regs, bool& changed) {
        for (auto it = regs.begin(); it != regs.end(); ++it) {
            if (it->creator == creator) {
                regs.erase(it);
                changed = true;
                return kOk;
            }
        }
        return kErrUnknownCreator;
    });
}

// Uses the same lock and file as the calls but bypasses the log; `root` only appears in the error
// message.
void SeedRegistrations(const std::string& root, const std::vector<Registration>& defaults) {
    const int st = WithStore(true, [&](std::vector<Registration>& regs, bool& changed) {
        for (const Registration& d : defaults) {
            // Creators already present are kept as they are, so running the seeding twice adds
            // nothing.
            if (std::any_of(regs.begin(), regs.end(), [&](const Registration& r) { return r.creator == d.creator; }))
                continue;
            regs.push_back(d);
            changed = true;
        }
        return kOk;
    });
    if (st != kOk)
        throw std::runtime_error("cannot register the default conduits with the conduit manager in " + root + " (" +
                                 std::to_string(st) + ")");
}

int CmReadHostPath(char* buffer, int* size) {
    // A null size is logged as -1.
    if (auto f = Enter("CmReadHostPath " + std::to_string(size ? *size : -1))) return *f;
    if (!buffer || !size) return kErrBadArgument;
    std::string path;
    try {
        // The install folder is converted to the ANSI encoding before the program name is joined
        // on.
        path = text::JoinSystemPath(text::Utf8ToAnsi(root::DesktopFolder()), kHostProgram);
    } catch (const std::exception&) {
        return kErrCannotAccess;
    }
    // For a 20-byte path, need is 21: a size of 20 returns kErrHostPathShort with 21, and a size
    // of 21 copies it and returns 20.
    const int need = static_cast<int>(path.size()) + 1;
    if (*size < need) {
        *size = need;
        return kErrHostPathShort;
    }
    std::memcpy(buffer, path.c_str(), static_cast<std::size_t>(need));
    *size = need - 1;
    return kOk;
}

bool ReadAll(std::vector<Registration>& out) {
    // `out` is assigned only when the load succeeds, so on false it keeps what it held.
    return WithStore(false, [&](std::vector<Registration>& regs, bool&) {
               out = regs;
               return kOk;
           }) == kOk;
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }

void ClearCallLogForTesting() { gCalls.Clear(); }

// `skip` lets that many logged calls pass before the fault applies.
void FailNextCallForTesting(int code, int skip) { gCalls.FailNext(code, skip); }

}  // namespace orvo::ductmgr
