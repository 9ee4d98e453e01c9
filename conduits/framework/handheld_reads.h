// What the handheld reads of a run met: whether a read of the current pass
// failed (and the manager's answer to it), and the handheld records left
// out as damaged during the whole run. Owned by a run's engine; not
// thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>

#include "conduits/framework/sync_codes.h"

namespace orvo::conduits {

class CHandheldReads {
public:
    // A pass begins: none of its reads has failed yet.
    void BeginPass() { failed_ = false; }
    void Failed(int status) {
        failed_ = true;
        status_ = status;
    }
    // A read of this pass failed: what was not read is not taken as gone.
    bool AnyFailed() const { return failed_; }
    // What a pass whose read failed answers: a lost link's own status, else
    // 4100.
    int FailureStatus() const { return IsCommsError(status_) ? status_ : kErrRemoteDatabase; }

    // Notes a record left out as damaged; false when it already was.
    bool LeaveOut(std::uint32_t recordId) { return damaged_.insert(recordId).second; }
    // Damaged records stay on the handheld and never reach the desktop: the
    // counts agree without them.
    long CountWithoutDamaged(std::uint16_t count) const {
        return std::max<long>(0, static_cast<long>(count) - static_cast<long>(damaged_.size()));
    }

private:
    bool failed_ = false;
    int status_ = 0;
    std::set<std::uint32_t> damaged_;
};

}  // namespace orvo::conduits
