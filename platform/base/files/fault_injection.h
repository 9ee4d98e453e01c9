// The file layer's fault table, for tests (one member of the family of
// fault hooks that platform/base/faults/faults.h describes): the n-th call
// of an operation fails (or ends the process), reads and writes come
// short, the disk fills up, moves between two folders act as if across
// file systems, folders act as if on a network or a memory file system,
// calls on a path fail, and the calls of each operation are counted.
// Process-wide and thread-safe; what is set holds until Reset.
//
// The table is armed by anything set here, by a Scope and by a first
// Count, and disarmed by Reset: while it is not armed, each file call pays
// one relaxed atomic load for it and nothing is counted.
// Callers include platform/base/files/files.h, which includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvo::files {

namespace fault {
// Open: File::Open; Create: a folder created, or a file created by Open
// (counted besides Open); Rename: MoveFile/ReplaceFile; Delete: DeleteFile
// and RemoveDirectory; SetAttributes: the free function of that name; the
// others are the File methods of the same name (Write also counts
// SetEndOfFile). A failing Close still releases the handle.
enum class Op { Open, Read, Write, Seek, Rename, Lock, Unlock, Delete, Flush, Close, Create, SetAttributes };
// The n-th call (1 = the next one) of `op` from now fails with `error`.
void FailNth(Op op, int n, std::uint32_t error);
// The n-th call of `op` from now ends the process with SIGKILL before it
// acts, as a crash there would (for tests run in a child process).
void KillNth(Op op, int n);
// Every call of `op` from the n-th on fails with `error` until Reset.
void FailFrom(Op op, int n, std::uint32_t error);
// Reads or writes move at most `maxBytes` per call.
void ShortIo(Op op, std::size_t maxBytes);
// Files may grow by `bytesLeft` more bytes in total (over every handle);
// a write that would grow past that writes what fits and fails with
// kErrorDiskFull.
// A negative value lifts the limit.
void DiskFull(std::int64_t bytesLeft);
// Moves and replaces between these two folders (or anything below them)
// act as if they were on two file systems (kErrorNotSameDevice).
void CrossDevice(const std::string& folderA, const std::string& folderB);
// Files in this folder (or below it) act as if on a network file system:
// File::ServedFromPageCache is false for them.
void UncachedReads(const std::string& folder);
// Files in this folder (or below it) act as if on a memory file system:
// File::KeptInMemory is true for them.
void MemoryOnly(const std::string& folder);
// Every call of `op` on `path` or anything below it fails with `error` until
// Reset (a rename counts for its target, a file handle's calls for the
// handle's path; opening a lock file is an Open here, though Count and the
// n-th call rules leave lock files out).
void FailOn(Op op, const std::string& path, std::uint32_t error);
// Calls of `op` counted since the last Reset while the table was armed
// (also when no fault is set): a test reads a count before and after what
// it measures, the first reading arming the table, or inside a Scope.
int Count(Op op);
// Clears every fault and count, and disarms the table.
void Reset();

class Scope {  // resets on entry (then counts the calls) and on exit
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};
}  // namespace fault

}  // namespace orvo::files
