// Files the engine writes or sizes for a host: the free space of the
// temporary folder where spool files live, and a host's output file, made
// beside its target and put in place whole by the file layer's durable
// replacement, so a failure leaves an existing file as it was and no
// partial one. Names are the system's 8-bit texts. Used under the engine
// lock.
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
    // Deletes the temporary file unless it was committed.
    ~CHostOutFile();
    CHostOutFile(const CHostOutFile&) = delete;
    CHostOutFile& operator=(const CHostOutFile&) = delete;

    bool Made() const { return file_.valid(); }
    // False once any write fell short (later writes do nothing).
    bool Write(const void* data, std::size_t n);
    // True when every write went whole and the file is in place.
    bool Commit();

private:
    std::string path_, tmp_;
    files::File file_;
    bool short_ = false;
    bool committed_ = false;
};

}  // namespace orvo::postoffice
