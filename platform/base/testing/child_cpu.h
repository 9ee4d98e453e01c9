// The processor time of a benchmark's child processes: a benchmark of whole
// programs takes the difference around a RunCommand, which a loaded
// machine's waits for the processor do not swell. Thread-safe.
#pragma once

#include <sys/resource.h>

#include <cstdint>

namespace orvo::testing {

// User and system time of every child process ended and waited for so far,
// in nanoseconds.
inline std::int64_t ChildrenCpuNanoseconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto ns = [](const timeval& t) { return std::int64_t{t.tv_sec} * 1000000000 + std::int64_t{t.tv_usec} * 1000; };
    return ns(u.ru_utime) + ns(u.ru_stime);
}

}  // namespace orvo::testing
