// The desktop suite's install aide (stand-in): it keeps a queue of files per
// desktop user and carries them to the handheld at that user's next
// synchronisation. Programs hand it finished handheld database files and
// delete their own copy right after, so the aide keeps a copy of its own.
//
// The queue of a user is the folder "Install" inside the user's folder of the
// user-data store ("<root>/users/<folder>/Install"); a queued file keeps its
// name there, and a newer file of the same name replaces the older copy
// whole (written beside it, then renamed over it). The user list and folders
// come from the user-data store (platform/standins/userstore).
//
// The entry points are reached through the module loader as the library
// "Placer.dll" (by name, or by the ordinals below); a fresh data root's
// installation holds a placeholder file of that name in the suite's install
// folder (SeedDefaults), and removing it uninstalls the aide. Texts are
// Windows-1252 bytes; buffers and lengths follow the rules at each function.
//
// A call log, "fail the next call" and a hook for how user names are
// reported serve tests. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::placer {

// The suite's install folder, same length rule as MrvGetUserDirectory.
[[nodiscard]] int MrvGetPath(char* path, int* length);
// The number of desktop users; -1 when the store cannot be read (a store
// that fails to read is no store without users), the file layer's last
// error saying why.
int MrvGetUserCount();
// Writes user `index`'s name: at most *length - 1 bytes and a zero, then the
// name's whole length into *length. 0, or -1 for an index beyond the users
// (nothing written), -2 when the store cannot be read (the last error says
// why).
[[nodiscard]] int MrvGetUser(int index, char* name, unsigned short* length);
// The user's folder, without a trailing separator, when it fits *length
// bytes with its zero: 1, with the folder's length written back. A folder
// that does not fit gives 0 with the bytes it needs (zero included); an
// unknown user -1.
[[nodiscard]] int MrvGetUserDirectory(const char* name, char* directory, int* length);
// Queues a copy of the file `path` for the user: 0; -1 unknown user, -2 the
// source cannot be read, -3 the copy could not be written.
[[nodiscard]] int MrvInstallFile(const char* name, const char* path);

using MrvGetPathFn = int (*)(char*, int*);
using MrvGetUserCountFn = int (*)();
using MrvGetUserFn = int (*)(int, char*, unsigned short*);
using MrvGetUserDirectoryFn = int (*)(const char*, char*, int*);
using MrvInstallFileFn = int (*)(const char*, const char*);

inline constexpr const char* kLibraryName = "Placer.dll";
// Ordinals of the library's exports.
inline constexpr std::uint16_t kOrdinalGetPath = 100;
inline constexpr std::uint16_t kOrdinalGetUserCount = 101;
inline constexpr std::uint16_t kOrdinalGetUser = 102;
inline constexpr std::uint16_t kOrdinalInstallFile = 103;
inline constexpr std::uint16_t kOrdinalGetUserDirectory = 300;
// The queue folder's name inside a user's folder.
inline constexpr const char* kQueueFolderName = "Install";

// A fresh data root's contribution (run by platform/standins/install): the
// placeholder "Placer.dll" in the suite's install folder of the data root
// `root` (root::DesktopFolder), written when missing. Throws
// std::runtime_error when it cannot be written.
void SeedDefaults(const std::string& root);

struct QueuedFile {
    std::string name;  // Windows-1252
    std::int64_t size = 0;
};
// The files waiting in the user's queue, by name; an empty list when the
// queue folder does not exist. A negative user-data store status on failure.
[[nodiscard]] int ListQueue(std::uint32_t userId, std::vector<QueuedFile>& out);

// ---- for tests ------------------------------------------------------------------
// One line a call, e.g. "MrvGetUser 0 260", "MrvGetUserDirectory Orvo User",
// "MrvInstallFile Orvo User song.pdb".
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The call after `skip` more calls does nothing and gives `result`.
void FailNextCallForTesting(int result, int skip = 0);
// How MrvGetUser reports names: as they are; in two steps (the first call
// for a user writes half the name with the whole length, later calls the
// whole name); or never agreeing (the length written back is one more than
// the name's).
enum class NameReport { kNormal, kTwoSteps, kNeverAgrees };
void SetNameReportForTesting(NameReport r);

}  // namespace orvo::placer
