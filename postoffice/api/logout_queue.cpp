/*
 * Queues entry numbers whose release waits for the logout. At the logout it hands them, the change
 * log's update and the deferred-work word to the set CLogoutWork, then empties every part of the
 * queue.
 */
#include "postoffice/api/logout_queue.h"

#include <new>

namespace orvo::postoffice {

std::uint16_t CLogoutQueue::DeferEntryRelease(std::uint32_t number) {
    try {
        releaseQueue_.push_back(number);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

void CLogoutQueue::Run(CSession& session, bool update, bool deferred) {
    if (update && changeCount_ != 0 && work_) work_->AutomaticUpdate(session);
    if (deferred && work_) {
        work_->RunDeferredWork(session, pendingWork_);
        // Releases follow the deferred work, in the order they were queued.
        for (std::uint32_t number : releaseQueue_) work_->ReleaseEntry(session, number);
    }
    // Every logout ends with the queue and the change log empty.
    releaseQueue_.clear();
    releaseQueue_.shrink_to_fit();
    pendingWork_ = 0;
    changeLog_.clear();
    changeCount_ = 0;
}

}  // namespace orvo::postoffice
