// The folder a post-office benchmark row runs in: range(0) 0 is a
// memory-backed file system (/dev/shm), 1 the private temporary folder
// (usually a disk). A folder that is missing, or whose path leaves too little
// of the 80 characters post-office file names may have, skips the row.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <string>

#include "platform/files/files.h"
#include "platform/root/root.h"

namespace orvo::postoffice::benchsupport {

// Empty when the row was skipped.
inline std::string FolderOfRow(benchmark::State& state) {
    std::string base = "/dev/shm";
    if (state.range(0) == 1) {
        base = root::PrivateTemp();
        while (!base.empty() && base.back() == '/') base.pop_back();
    }
    if (!files::DirectoryExists(base)) {
        state.SkipWithError("no such folder");
        return {};
    }
    if (base.size() > 50) {
        state.SkipWithError("the folder's path is too long for post-office file names");
        return {};
    }
    return base;
}

// The calling thread's processor time so far (user and system), in seconds:
// what a row's two sides cost apart from waiting for the disk and from
// other work on a shared machine.
inline double ProcessorSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace orvo::postoffice::benchsupport
