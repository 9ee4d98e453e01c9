// CTextWriter: the session's report writer. It appends whole lines to the
// post office's report log "nfterror.log": the local date and time as text
// (regional settings, hours and minutes), a blank, the user name, ", ", the
// application name, ", ", then the line handed in (which brings its own
// "\r\n"). The log is opened, locked at offset 0, appended to and closed for
// every line, so clients on several machines never interleave; a log that is
// missing or cannot be opened loses the line silently. The log itself is
// created with the post office, never here.
//
// One per session, owned by it; used under the engine lock.
#pragma once

#include <string>

#include "postoffice/storage/disk_file.h"
#include "postoffice/storage/io_report.h"
#include "postoffice/storage/me_object.h"

namespace orvo::postoffice {

inline constexpr const char* kReportLogName = "nfterror.log";

class CTextWriter : public CMeObject, public CReportWriter {
public:
    CTextWriter(CSessionLink* session, const std::string& postOfficePath, const std::string& applicationName);

    std::uint32_t Kind() const override { return kKindDefault; }
    void SetUser(const std::string& user) { user_ = user; }
    void WriteLine(const void* reporter, const std::string& line) override;
    void Discard(const void*, const std::string&) override {}

    // The line as it is stored, stamped with the current local time.
    std::string LogLine(const std::string& line) const;
    const CDiskFile& LogFile() const { return log_; }

private:
    CDiskFile log_;
    std::string application_;
    std::string user_;
};

}  // namespace orvo::postoffice
