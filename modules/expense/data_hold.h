// The expense data file's writer rule: one host at a time may change a data
// file. The document holds the file it shows with a byte-range lock (the
// file layer's, with Windows meaning) on a lock file beside the file itself:
// ".<name>.hold" in the folder of the file at the end of the path's links.
// So every host on the machine that opens the file meets on one lock,
// whatever its temporary folder, its user or the name it reaches the file
// by, and a missing file can be held before it is first saved. The lock
// file takes the data file's permission bits (and its owner's write bit),
// so whoever may write the data file may hold it.
//
// The holder deletes the lock file as it lets go, so none is left behind
// per run; a host that locked a lock file another just deleted finds that
// the name no longer names it and starts again, since a lock on a file
// nobody can find is no hold. A holder that dies leaves its lock file, which
// the next holder takes over and deletes. Readers are not stopped: a second
// host may show the file, read-only.
//
// A hold is owned by one document; interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/files/files.h"

namespace orvo::expense {

class DataFileHold {
public:
    // How often, 100 ms apart, a host asks again for a file another holds.
    static constexpr int kTries = 200;

    DataFileHold() = default;
    ~DataFileHold() { Release(); }
    DataFileHold(const DataFileHold&) = delete;
    DataFileHold& operator=(const DataFileHold&) = delete;

    // Holds the file at the native path `path`, asking up to `tries` times
    // (sleeping 100 ms between, on the suite's clock) or until Ctrl-C or
    // SIGTERM is noted. False with the last error: 33 while another holds it, 3 when its folder does not exist,
    // 1921 for links that loop, another code (5 for a folder this user may
    // not write) when the lock file cannot be made, or when one is there
    // that cannot be opened (then UnusableLockFile names it).
    [[nodiscard]] bool Take(const std::string& path, int tries = kTries);
    // The lock file the last Take found there and could not open (one of
    // mode 0444, another user's): the hold's own obstacle, not the data
    // file's. Empty otherwise.
    const std::string& UnusableLockFile() const { return unusableLock_; }
    // Deletes the lock file, then lets the lock go.
    void Release();
    bool Held() const { return lock_.valid(); }

    // The lock file of the file at the native path `path` (links followed);
    // empty with the last error when it cannot be named.
    static std::string LockPathOf(const std::string& path);

private:
    files::File lock_;
    std::string lockPath_;
    std::string unusableLock_;
};

}  // namespace orvo::expense
