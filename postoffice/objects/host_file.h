// Files the engine writes or sizes for a host: the free space of the
// temporary folder where spool files live, and a host's output file, made
// beside its target and put in place whole by the file layer's durable
// replacement, so a failure leaves an existing file as it was and no
// partial one, and leaves why as the file layer's last error for the host
// to name (a read-only target: 5). Names are the system's 8-bit texts.
// Used under the engine lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/files/files.h"

namespace orvo::postoffice {

class CSessionLink;

// The free space of the engine's temporary folder (0 without one), asked
// through a file named `probe` in it (the file itself is never made).
std::uint64_t TempFreeSpace(CSessionLink* session, const char* probe = "x");

class CHostOutFile {
public:
    // Makes the temporary file beside `name` (nothing for a null or empty name).
    explicit CHostOutFile(const char* name);
    // Deletes the temporary file unless it was committed; then the file
    // layer's last error is the code of the first step that failed (0 when
    // none did: the caller gave up for a reason of its own).
    ~CHostOutFile();
    CHostOutFile(const CHostOutFile&) = delete;
    CHostOutFile& operator=(const CHostOutFile&) = delete;

    bool Made() const { return out_.valid(); }
    // False once any write fell short (later writes do nothing).
    bool Write(const void* data, std::size_t n);
    // Writes over bytes written before, from `offset` (a header that is
    // known only once the rest is written); later writes go on at the end.
    // False, as Write, once any write fell short.
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);
    // True when every write went whole and the file is in place.
    bool Commit();

private:
    // Notes the failure: the first one's code is kept, later writes do nothing.
    void Fail(std::uint32_t error);

    std::string path_;
    files::Replacement out_;
    bool short_ = false;
    bool committed_ = false;
    std::uint32_t error_ = 0;
};

}  // namespace orvo::postoffice
