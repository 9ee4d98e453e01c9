/*
 * Builds one NFT report line and routes it. Every line goes to the file's report writer. Errors
 * then also go to the host's NFT error procedure, or to the writer's Discard when no procedure is
 * set. A file without a writer raises on its session.
 */
#include "postoffice/storage/io_report.h"

#include <cstdio>

#include "postoffice/storage/errors.h"

namespace orvo::postoffice {

std::string_view NameWithoutDirectory(std::string_view name) {
    // "C:clandata" and "D:\po\clandata" both give "clandata". A name ending in a separator gives
    // an empty view.
    const std::size_t at = name.find_last_of(":\\/");
    return at == std::string_view::npos ? name : name.substr(at + 1);
}

std::string FormatIoReportLine(const std::string& fileName, std::uint32_t osError, std::uint32_t offset,
                               std::uint16_t severity, std::uint16_t operation, std::uint16_t tries,
                               std::uint16_t condition) {
    // Any severity other than 1, including 0, prints as a warning. Any operation other than
    // writing or verifying prints as reading, including 7. The operation words end in a space, so
    // the line has two spaces before the name.
    const char* level = severity == kReportSeverityError ? "NFT ERROR:" : "NFT WARNING:";
    const char* op = operation == kReportWriting     ? "Writing "
                     : operation == kReportVerifying ? "Verifying "
                                                     : "Reading ";
    char tail[64];
    if (osError != 0)
        std::snprintf(tail, sizeof tail, "(OS error = %x)\r\n", static_cast<unsigned>(osError));
    else
        std::snprintf(tail, sizeof tail, "\r\n");
    const std::string name(NameWithoutDirectory(fileName));
    // The first call only measures the line. The buffer gets one more byte for the terminator,
    // which the resize then drops.
    int n = std::snprintf(nullptr, 0, "%s %s %s offset %lx tried %d condition = %04X%s", level, op, name.c_str(),
                          static_cast<unsigned long>(offset), static_cast<int>(tries), static_cast<unsigned>(condition),
                          tail);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%s %s %s offset %lx tried %d condition = %04X%s", level, op, name.c_str(),
                  static_cast<unsigned long>(offset), static_cast<int>(tries), static_cast<unsigned>(condition), tail);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

void ReportIoError(CReportWriter* writer, CSessionLink* session, const void* reporter, const std::string& fileName,
                   std::uint32_t osError, std::uint32_t offset, std::uint16_t severity, std::uint16_t operation,
                   std::uint16_t tries, std::uint16_t condition) {
    std::string line = FormatIoReportLine(fileName, osError, offset, severity, operation, tries, condition);
    // RaiseError never returns, so the writer is non-null below. A null session raises on the
    // process fatal path.
    if (!writer) RaiseError(session, kGeneral);
    writer->WriteLine(reporter, line);
    if (severity != kReportSeverityError) return;
    if (MeNftErrorProc proc = NftErrorProc())
        proc(offset, operation, severity, tries, std::string(NameWithoutDirectory(fileName)).c_str());
    else
        writer->Discard(reporter, line);
}

}  // namespace orvo::postoffice
