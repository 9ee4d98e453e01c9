/*
 * Marks record ids in a link's log, loading that log once for a run of marks on the same link and
 * writing it back only after a mark changed it.
 */
#include "conduits/framework/link_log_marks.h"

#include "platform/standins/feedwire/feedwire.h"

namespace orvo::conduits {

void CLinkLogMarks::Mark(const feedwire::CSubInfo& link, std::uint32_t recordId) {
    // An empty held log name means no log is held; a mark for a different link first saves the
    // held one.
    if (link_.logFile.empty() || link_.logFile != link.logFile) {
        Save();
        link_ = link;
        loaded_ = feedwire::SubLogLoadRecordList(link, folder_.c_str()) == feedwire::kOk;
    }
    if (loaded_ && feedwire::SubLogMarkRecord(recordId) == feedwire::kOk) changed_ = true;
}

void CLinkLogMarks::Save() {
    if (loaded_ && changed_) (void)feedwire::SubLogSaveRecordList(link_, folder_.c_str());
    link_ = feedwire::CSubInfo{};
    loaded_ = changed_ = false;
}

}  // namespace orvo::conduits
