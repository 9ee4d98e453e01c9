// The expense data file's writer rule: one host at a time may change a data
// file. The document holds the file it shows with an exclusive lock on a
// lock file named after the file's folder (its device and inode) and name,
// in the user's private temporary folder, so two names of one folder meet
// on one lock and a missing file can be held before it is first saved. The
// lock goes with the hold (also when the process dies). Readers are not
// stopped: a second host may show the file, read-only.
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

    // Holds the file at the native path `path`, asking up to `tries` times
    // (sleeping 100 ms between, on the suite's clock). False with the last
    // error: 33 while another holds it, 3 when its folder does not exist,
    // another code when the lock cannot be made.
    [[nodiscard]] bool Take(const std::string& path, int tries = kTries);
    void Release() { lock_.reset(); }
    bool Held() const { return lock_.valid(); }

private:
    files::OwnedFd lock_;
};

}  // namespace orvo::expense
