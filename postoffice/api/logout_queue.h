// CLogoutQueue: the directory work a session keeps for its logout. The
// change log of an administrator's ordinary session (items of 4 or 10 bytes,
// and their count) feeds the automatic directory update; a post-office
// session in deferred mode keeps a deferred-work word and the entry numbers
// whose release it puts off. CLogoutWork runs them at the logout, and the
// queue is empty after every logout. Owned by its session, used under the
// engine lock.
#pragma once

#include <cstdint>
#include <vector>

namespace orvo::postoffice {

class CSession;

// The directory work a logout runs (automatic directory update, deferred
// work of a post-office session, deferred entry releases). It belongs to the
// directory maintenance; a session without one runs none of it.
class CLogoutWork {
public:
    virtual ~CLogoutWork() = default;
    // Sends the change log as the automatic directory update; its status is
    // not reported.
    virtual std::int16_t AutomaticUpdate(CSession& session) = 0;
    virtual void RunDeferredWork(CSession& session, std::uint32_t pending) = 0;
    // Releases one entry number in its own update of the directory database.
    virtual void ReleaseEntry(CSession& session, std::uint32_t number) = 0;
};

class CLogoutQueue {
public:
    void SetLogoutWork(CLogoutWork* work) { work_ = work; }
    std::vector<std::uint8_t>& ChangeLog() { return changeLog_; }
    std::uint32_t& ChangeCount() { return changeCount_; }
    std::uint32_t& PendingWork() { return pendingWork_; }
    const std::vector<std::uint32_t>& ReleaseQueue() const { return releaseQueue_; }
    // Puts an entry number's release off to the logout: 1, or 0 when there
    // is no memory for it.
    std::uint16_t DeferEntryRelease(std::uint32_t number);
    // The logout's directory work on `session`: the automatic update when
    // `update` and the log holds changes, the deferred work and releases when
    // `deferred`; then the queue and the log are emptied.
    void Run(CSession& session, bool update, bool deferred);

private:
    CLogoutWork* work_ = nullptr;
    std::vector<std::uint8_t> changeLog_;
    std::uint32_t changeCount_ = 0;
    std::vector<std::uint32_t> releaseQueue_;
    std::uint32_t pendingWork_ = 0;
};

}  // namespace orvo::postoffice
