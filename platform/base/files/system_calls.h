// System-call counters of the file layer (tests and benchmarks). Callers
// include platform/base/files/files.h, which includes this.
#pragma once

#include <cstdint>

namespace orvo::files {

// What the file layer asked of the system, counted process-wide (every
// thread) from the first reading on (before it, nothing is counted, so a
// program that never asks pays one relaxed load per call): a test takes a
// reading before and after an operation, a benchmark reports calls per
// operation. Counted are the
// calls made for handles (opening with its share and attribute steps,
// reading, writing, positioning, sizing, flushing, locks and lock probes,
// closing), the flushes of the durable replacement, and the queries
// GetFileStamp, GetFileSize, GetAttributes and GetDiskFreeSpace; other name
// and folder operations are not.
struct SystemCalls {
    std::uint64_t open = 0;        // open
    std::uint64_t close = 0;       // close
    std::uint64_t read = 0;        // read, pread
    std::uint64_t write = 0;       // write, pwrite
    std::uint64_t seek = 0;        // lseek
    std::uint64_t stat = 0;        // stat, fstat, statvfs
    std::uint64_t lock = 0;        // taking or releasing a lock (share modes included)
    std::uint64_t lockProbe = 0;   // asking who holds a lock
    std::uint64_t flush = 0;       // fdatasync: what really reached for the disk
    std::uint64_t resize = 0;      // ftruncate
    std::uint64_t attributes = 0;  // the extended attribute that holds the attributes
    std::uint64_t Total() const;
    SystemCalls operator-(const SystemCalls& earlier) const;
    SystemCalls& operator+=(const SystemCalls& more);
};
SystemCalls CountedSystemCalls();

}  // namespace orvo::files
