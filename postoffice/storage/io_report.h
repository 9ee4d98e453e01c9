// The I/O report of a database file: the report line that the block layer
// hands to the file's report writer ("NFT ERROR:" / "NFT WARNING:" lines of
// "nfterror.log"), and the report operation itself, which also tells the
// host's NFT error procedure about errors.
//
// CReportWriter is what the block layer knows of the session's report writer
// (the writer appends whole lines to the log; see postoffice/api). Runs under
// the engine lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::postoffice {

class CSessionLink;

class CReportWriter {
public:
    virtual ~CReportWriter() = default;
    // Appends one line (date, time, user and application in front).
    virtual void WriteLine(const void* reporter, const std::string& line) = 0;
    // Takes a line that nobody asked for; does nothing.
    virtual void Discard(const void* reporter, const std::string& line) = 0;
};

enum : std::uint16_t { kReportSeverityError = 1 };
enum : std::uint16_t { kReportWriting = 0, kReportVerifying = 2, kReportReading = 1 };

// The part of a name after its last ':', '\' or '/' (a view into `name`).
std::string_view NameWithoutDirectory(std::string_view name);

// "%s %s %s offset %lx tried %d condition = %04X%s": the severity word, the
// operation word, the file name without directory, the offset, the tries,
// the condition bits, then "(OS error = %x)\r\n" when osError is not 0, else
// "\r\n".
std::string FormatIoReportLine(const std::string& fileName, std::uint32_t osError, std::uint32_t offset,
                               std::uint16_t severity, std::uint16_t operation, std::uint16_t tries,
                               std::uint16_t condition);

// The report of one block: the line goes to the writer; errors (severity 1)
// also go to the NFT error procedure, or to the writer's Discard when none is
// set. A file without a writer raises the fatal -1 on its session.
void ReportIoError(CReportWriter* writer, CSessionLink* session, const void* reporter, const std::string& fileName,
                   std::uint32_t osError, std::uint32_t offset, std::uint16_t severity, std::uint16_t operation,
                   std::uint16_t tries, std::uint16_t condition);

}  // namespace orvo::postoffice
