// The synchronisation manager's control library (stand-in): whether the
// Zumlink manager runs, starting and shutting it down, and whether a
// synchronisation is in progress. The state lives in
// "<root>/zumlink/state" (the version line "ORVO-ZUMLINK 1", then
// "running <0|1>" and "sync <0|1>" lines; files written before the version
// line read the same), so a test or another process can set it; a new root
// has the manager stopped and no synchronisation running. Every call reads
// (and a change rewrites) the file under the folder's lock file, so threads
// and processes that change the state at once lose no change. A file that
// does not parse is never overwritten: calls on it fail (-1), and the
// manager reads as stopped.
//
// A call log and fault injection serve tests. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace orvo::zlapi {

// 0 while the manager runs, -1 when it does not.
[[nodiscard]] int ZlCheckApiStatus();
// (1, 0) starts the manager, (0, 0) shuts it down; 0 on success.
[[nodiscard]] int ZlSetAppStatus(int start, int reserved);
// 0 on success with `*status` 1 while a synchronisation runs, else 0.
[[nodiscard]] int ZlGetSyncStatus(int* status);

// Whether the manager runs, without a call log line or a fault: for other
// stand-ins and tools (false when the state cannot be read).
bool ManagerRunning();

// ---- for tests ----------------------------------------------------------
void SetManagerRunningForTesting(bool running);
void SetSyncRunningForTesting(bool running);
// One line per call: "ZlCheckApiStatus", "ZlSetAppStatus 0 0", "ZlGetSyncStatus".
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The next logged call does nothing and gives `code`.
void FailNextCallForTesting(int code, int skip = 0);  // the call after `skip` more calls
// The manager ignores the next `n` shut-down requests (it keeps running
// while ZlSetAppStatus (0, 0) reports success), as a busy one does.
void IgnoreShutdownsForTesting(int n);

}  // namespace orvo::zlapi
