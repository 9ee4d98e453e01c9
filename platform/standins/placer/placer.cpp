/*
 * Implements the install aide's entry points on top of the user-data store, the file layer and the
 * module loader. Each entry point first goes through the shared call log, which records its line
 * and may hand back an armed result in place of running the call. The rest of each call converts
 * between Windows-1252 texts and native UTF-8 paths and copies results into caller buffers. A
 * static initializer registers the five entry points with the loader under kLibraryName. A mutex
 * guards the name-report mode and the set of indexes that have already been given a half name.
 */
#include "platform/standins/placer/placer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/text/text.h"
#include "platform/desktop/loader/loader.h"
#include "platform/standins/userstore/userstore.h"

// Pulled into every program that links the stand-in (see CMakeLists.txt), so
// the registration below runs even where nothing calls the aide directly.
extern "C" {
// Its value is not read here; only the symbol's existence matters.
int orvo_placer_anchor = 0;
}

namespace orvo::placer {
namespace {

// Shared by every entry point. Enter answers with the armed result when a failure is due, and
// nullopt otherwise.
standin::CallLog<int> gCalls;

std::mutex gHookMu;
NameReport gReport = NameReport::kNormal;
// Keyed by the index passed to MrvGetUser, and emptied whenever the report mode is set.
std::set<int> gHalfReported;  // users whose first, half report was given

std::optional<int> Enter(std::string line) { return gCalls.Enter(std::move(line)); }

// A caller's Windows-1252 path, converted to UTF-8 and then to the native form the file layer
// opens.
std::string Native(const char* ansiPath) { return text::ToNative(text::AnsiToUtf8(ansiPath)); }

// Copies `value` with its zero when it fits `*length` bytes (1, the text's
// length written back); else 0 with the bytes it needs.
int CopyOut(const std::string& value, char* buffer, int* length) {
    // A null buffer or length gives 0 and writes nothing.
    if (!buffer || !length) return 0;
    const int need = static_cast<int>(value.size()) + 1;
    // For example, a 9-byte folder needs 10 bytes. With *length 9 the answer is 0 and *length
    // becomes 10; with 10 the folder is copied and 9 is written back.
    if (*length < need) {
        *length = need;
        return 0;
    }
    std::memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
    *length = static_cast<int>(value.size());
    return 1;
}

bool FindUser(const char* name, userstore::User& user) {
    // A null name counts as an unknown user.
    return name && userstore::FindUserByName(name, user) == userstore::kOk;
}

// The user's queue folder (native), made when missing; "" when it cannot be.
std::string QueueFolder(const userstore::User& user, bool create) {
    std::string folder;
    if (userstore::UserFolder(user.id, folder) != userstore::kOk) return {};
    std::string queue = text::JoinPath(folder, kQueueFolderName);
    // With create false, the path is returned even when the folder is absent.
    if (create && !files::DirectoryExists(queue) && !files::CreateDirectory(queue)) return {};
    return queue;
}

// Runs during static initialisation. Each entry is known by both name and ordinal, so a lookup
// either way reaches the same function.
const bool kRegistered = loader::RegisterStandIn(
    kLibraryName,
    {
        {"MrvGetPath", kOrdinalGetPath, reinterpret_cast<loader::Proc>(&MrvGetPath)},
        {"MrvGetUserCount", kOrdinalGetUserCount, reinterpret_cast<loader::Proc>(&MrvGetUserCount)},
        {"MrvGetUser", kOrdinalGetUser, reinterpret_cast<loader::Proc>(&MrvGetUser)},
        {"MrvInstallFile", kOrdinalInstallFile, reinterpret_cast<loader::Proc>(&MrvInstallFile)},
        {"MrvGetUserDirectory", kOrdinalGetUserDirectory, reinterpret_cast<loader::Proc>(&MrvGetUserDirectory)},
    });

}  // namespace

int MrvGetPath(char* path, int* length) {
    if (auto f = Enter("MrvGetPath")) return *f;
    std::string folder;
    try {
        // root::DesktopFolder can throw; any exception it raises becomes -1.
        folder = text::Utf8ToAnsi(root::DesktopFolder());
    } catch (const std::exception&) {
        return -1;  // no data root, or its folder cannot be made
    }
    return CopyOut(folder, path, length);
}

int MrvGetUserCount() {
    if (auto f = Enter("MrvGetUserCount")) return *f;
    // Any negative store result becomes -1.
    const int count = userstore::UserCount();
    return count < 0 ? -1 : count;
}

int MrvGetUser(int index, char* name, unsigned short* length) {
    // The length is logged as passed in, or "-" for a null pointer, before any check runs, so
    // rejected calls are logged too.
    if (auto f = Enter("MrvGetUser " + std::to_string(index) + " " + (length ? std::to_string(*length) : "-")))
        return *f;
    userstore::User user;
    if (!name || !length || index < 0) return -1;
    if (const int st = userstore::UserAt(index, user); st != userstore::kOk)
        return st == userstore::kIndexOutOfRange || st == userstore::kNoStore ? -1 : -2;
    std::string shown = user.name;
    std::size_t reported = shown.size();
    {
        std::lock_guard<std::mutex> lock(gHookMu);
        // In two-step mode, the first call for an index shows half the name while reported keeps
        // the whole length. For example, "Orvo User" (9 bytes) is cut to "Orvo" and 9 is reported.
        if (gReport == NameReport::kTwoSteps && gHalfReported.insert(index).second) shown.resize(shown.size() / 2);
        // Never-agree mode reports one byte more than the name holds.
        if (gReport == NameReport::kNeverAgrees) ++reported;
    }
    // A zero length writes nothing to the buffer. Otherwise at most *length - 1 bytes are copied,
    // plus the zero, so a length of 4 gives "Orv".
    if (*length > 0) {
        std::size_t n = std::min<std::size_t>(shown.size(), *length - 1u);
        std::memcpy(name, shown.data(), n);
        name[n] = '\0';
    }
    *length = static_cast<unsigned short>(std::min<std::size_t>(reported, 0xFFFF));
    return 0;
}

int MrvGetUserDirectory(const char* name, char* directory, int* length) {
    if (auto f = Enter(std::string("MrvGetUserDirectory ") + (name ? name : "-"))) return *f;
    userstore::User user;
    std::string folder;
    // An unknown user and a folder the store cannot give both answer -1.
    if (!FindUser(name, user) || userstore::UserFolder(user.id, folder) != userstore::kOk) return -1;
    return CopyOut(text::Utf8ToAnsi(folder), directory, length);
}

int MrvInstallFile(const char* name, const char* path) {
    // Only the file-name part of the path goes into the log line.
    if (auto f = Enter(std::string("MrvInstallFile ") + (name ? name : "-") + " " +
                       (path ? text::FileNamePart(path) : std::string("-"))))
        return *f;
    userstore::User user;
    if (!FindUser(name, user)) return -1;
    // The user is checked first, so an unknown user with a null path answers -1.
    if (!path) return -2;
    const std::string fileName = text::FileNamePart(path);
    std::vector<std::uint8_t> data;
    // "." and ".." and an empty name part are refused before any read. A folder given as the
    // source fails the read.
    if (fileName.empty() || fileName == "." || fileName == ".." || !files::ReadWholeFile(Native(path), &data))
        return -2;
    // The queue folder is created by the first install for that user.
    std::string queue = QueueFolder(user, true);
    if (queue.empty()) return -3;
    // The whole source is held in memory and written in one call under its name converted back to
    // UTF-8.
    return files::WriteWholeFile(text::JoinPath(queue, text::AnsiToUtf8(fileName)), data) ? 0 : -3;
}

void SeedDefaults(const std::string& root) {
    std::string folder;
    try {
        folder = root::DesktopFolder();
    } catch (const std::exception& e) {
        // The error message names the data root as well as the cause.
        throw std::runtime_error("cannot make the suite's install folder in " + root + ": " + e.what());
    }
    std::string path = text::JoinPath(folder, kLibraryName);
    // An existing file is kept whatever it holds.
    if (files::FileExists(path)) return;
    const std::string note = "Placeholder for the install aide library of the desktop suite.\r\n";
    if (!files::WriteWholeFile(path, std::vector<std::uint8_t>(note.begin(), note.end())))
        throw std::runtime_error("cannot write " + path + ": " + files::ErrorText(files::GetLastError()));
}

int ListQueue(std::uint32_t userId, std::vector<QueuedFile>& out) {
    // The list is cleared first, so every failure returns with an empty list.
    out.clear();
    userstore::User user;
    int st = userstore::FindUserById(userId, user);
    if (st != userstore::kOk) return st;
    std::string queue = QueueFolder(user, false);
    // This is reached only when the store cannot give the user's folder, because the queue folder
    // is not created here.
    if (queue.empty()) return userstore::kNoUserFolder;
    for (const files::FindData& f : files::FindAll(text::JoinPath(queue, "*"), 0)) {
        // A copy being written lies beside its file under a name with a dot.
        if ((f.attributes & files::kAttrDirectory) || f.name.empty() || f.name[0] == '.') continue;
        out.push_back({text::Utf8ToAnsi(f.name), f.size});
    }
    // Sorted by the bytes of the Windows-1252 names, so the order does not depend on the order of
    // the directory listing.
    std::sort(out.begin(), out.end(), [](const QueuedFile& a, const QueuedFile& b) { return a.name < b.name; });
    return userstore::kOk;
}

std::vector<std::string> CallLogForTesting() { return gCalls.Lines(); }
void ClearCallLogForTesting() { gCalls.Clear(); }
void FailNextCallForTesting(int result, int skip) { gCalls.FailNext(result, skip); }

// Clearing the set means the next two-step call for each index starts again with the half name.
void SetNameReportForTesting(NameReport r) {
    std::lock_guard<std::mutex> lock(gHookMu);
    gReport = r;
    gHalfReported.clear();
}

}  // namespace orvo::placer
