// The desktop suite's conduit manager (stand-in): the registrations of the
// conduits that the synchronisation manager loads, one per creator
// identifier (a four-character code), with the conduit module's file name,
// priority, folder below each user's folder, file name in that folder,
// handheld database name, title and integrate value.
//
// A new data root holds the registrations the first-run installation gives
// it (SeedRegistrations, run by platform/standins/install, which holds the
// table); the manager itself knows no conduit.
//
// Storage: "<root>/conduits/registrations", a line-based text file
// ("ORVO-CONDUITS 1", then one "R" line per creator in the order they were
// installed, fields escaped byte by byte; the file name is the last field,
// and lines written before it existed read it empty), replaced through a temporary file
// under a flock on "<root>/conduits/.lock"; every call reads the file, so
// processes see each other's changes. A file that cannot be parsed is never
// overwritten: every call on it fails with kErrCannotAccess.
//
// Results: 0 or above on success, the negative codes below on failure;
// nothing throws. A call log and fault injection serve tests. A shared
// library (libDuctMgr): the programs and the conduit modules they load see
// one call log and one set of injected faults. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/base/standin/export.h"

namespace orvo::ductmgr {

inline constexpr int kOk = 0;
inline constexpr int kErrCannotAccess = -1001;  // no data root, lock or readable file
inline constexpr int kErrIndexOutOfRange = -1003;
inline constexpr int kErrBufferTooSmall = -1004;  // the needed length goes back in the length
inline constexpr int kErrBadArgument = -1005;     // null pointer, bad creator or text
inline constexpr int kErrCreatorExists = -1009;
inline constexpr int kErrUnknownCreator = -1012;
inline constexpr int kErrHostPathShort = -1010;  // CmReadHostPath: the needed size goes back in the size

// The number of registered conduits.
[[nodiscard]] ORVO_EXPORT int CmGetConduitCount();
// Copies the creator identifier of the conduit at `index` (0-based, in the
// order installed) into `buffer` with a terminating zero; `*length` gives
// the buffer's size in bytes and comes back as the identifier's length
// without the zero (so a caller that passes it on unchanged to the next call
// has a buffer one byte too small).
[[nodiscard]] ORVO_EXPORT int CmGetConduitCreatorID(int index, char* buffer, int* length);
// The conduit's folder name below each user's folder, same length rules.
[[nodiscard]] ORVO_EXPORT int CmGetCreatorDirectory(const char* creator, char* buffer, int* length);
// The registration's folder, file name and handheld database name, same
// length rules (an empty value is an empty text).
[[nodiscard]] ORVO_EXPORT int CmReadCreatorFolder(const char* creator, char* buffer, int* length);
[[nodiscard]] ORVO_EXPORT int CmReadCreatorFile(const char* creator, char* buffer, int* length);
[[nodiscard]] ORVO_EXPORT int CmReadCreatorRemote(const char* creator, char* buffer, int* length);
// The conduit module's file name (as CmSetCreatorName set it), same length
// rules.
[[nodiscard]] ORVO_EXPORT int CmGetCreatorName(const char* creator, char* buffer, int* length);
// The desktop suite's program: its install folder (a Windows-1252 text) +
// "\OrvoDesktop.exe", with a terminating zero, into `buffer` of `*size`
// bytes. kOk with `*size` the bytes written without the zero;
// kErrHostPathShort with `*size` the bytes needed (zero included) when the
// buffer is too small; kErrBadArgument for a null argument;
// kErrCannotAccess without a data root.
[[nodiscard]] ORVO_EXPORT int CmReadHostPath(char* buffer, int* size);
inline constexpr const char* kHostProgram = "OrvoDesktop.exe";

// Registration: install the creator first (kErrCreatorExists when it is
// already there), then set its values.
[[nodiscard]] ORVO_EXPORT int CmInstallCreator(const char* creator, int type);
[[nodiscard]] ORVO_EXPORT int CmSetCreatorName(const char* creator, const char* moduleName);
[[nodiscard]] ORVO_EXPORT int CmSetCreatorPriority(const char* creator, int priority);
[[nodiscard]] ORVO_EXPORT int CmSetCreatorDirectory(const char* creator, const char* folder);
[[nodiscard]] ORVO_EXPORT int CmSetCreatorRemote(const char* creator, const char* remoteDatabase);
[[nodiscard]] ORVO_EXPORT int CmSetCreatorFile(const char* creator, const char* fileName);
[[nodiscard]] ORVO_EXPORT int CmSetCreatorTitle(const char* creator, const char* title);
[[nodiscard]] ORVO_EXPORT int CmSetCreatorIntegrate(const char* creator, int integrate);
[[nodiscard]] ORVO_EXPORT int CmRemoveConduitByCreatorID(const char* creator);

struct Registration {
    std::string creator;
    int type = 0;
    std::string name;
    int priority = 0;
    std::string directory;
    std::string remote;
    std::string title;
    int integrate = 0;
    std::string file;
};
// Every registration, in order (tests and tools); false when unreadable.
[[nodiscard]] ORVO_EXPORT bool ReadAll(std::vector<Registration>& out);

// First-run defaults of the data root `root`: registers each of `defaults`,
// in order, unless a registration of its creator is already there (never
// logged, no fault injection). Throws std::runtime_error when the
// registrations cannot be read or written.
ORVO_EXPORT void SeedRegistrations(const std::string& root, const std::vector<Registration>& defaults);

// ---- for tests ----------------------------------------------------------
// One line per call, e.g. "CmGetConduitCreatorID 0 8", "CmSetCreatorName BXAB BXAlbum.dll".
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// The next logged call does nothing and gives `code`.
ORVO_EXPORT void FailNextCallForTesting(int code, int skip = 0);  // the call after `skip` more calls

}  // namespace orvo::ductmgr
