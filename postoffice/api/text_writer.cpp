#include "postoffice/api/text_writer.h"

#include <vector>

#include "platform/base/text/text.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {

CTextWriter::CTextWriter(CSessionLink* session, const std::string& postOfficePath, const std::string& applicationName)
    : log_(session, text::JoinPath(postOfficePath, kReportLogName).c_str()), application_(applicationName) {}

std::string CTextWriter::LogLine(const std::string& line) const {
    PackedDate date;
    date.SetToday();
    PackedTime time;
    time.SetNow();
    return FormatDateTime(date, time) + " " + user_ + ", " + application_ + ", " + line;
}

void CTextWriter::WriteLine(const void*, const std::string& line) {
    std::string full = LogLine(line);
    if (!log_.Open(kModeReadWrite | kShareDenyNone)) return;
    log_.Lock(0);
    log_.Seek(0, 2);
    std::vector<std::uint8_t> bytes(full.begin(), full.end());
    if (bytes.size() > 0xFFFF) bytes.resize(0xFFFF);
    // The report log is written as well as it can be: a line has no status to
    // give back, and a failed write must not fail the operation it reports.
    (void)log_.Write(static_cast<std::uint16_t>(bytes.size()), bytes.data());
    log_.Unlock(0);
    (void)log_.Close();
}

}  // namespace orvo::postoffice
