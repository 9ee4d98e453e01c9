// The folder a post-office benchmark row runs in: range(0) 0 is a
// memory-backed file system (/dev/shm), 1 the private temporary folder
// (usually a disk). A folder that is missing, or whose path leaves too little
// of the 80 characters post-office file names may have, skips the row.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"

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

}  // namespace orvo::postoffice::benchsupport
