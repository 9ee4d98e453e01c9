// A program run as a person runs it, with the system's calls on one path
// answered by the test instead of the system (strace's injection): a
// folder whose opening is refused, a listing that comes back empty, a
// write that finds the disk full. It reaches calls the preloaded step
// counter cannot (the C library's own opening and reading of folders), and
// only those on the path named, however many other calls the run makes.
// Header-only, for tests; the test fails when strace is missing (Debian
// package strace).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/base/testing/testing.h"

namespace orvo::testing {

// The shell line that runs `cmd` with every `call` (a system call's name:
// openat, getdents64, pwrite64, ...) that names `path`, or a descriptor
// opened on it, answered as `answer` says ("error=EACCES", "retval=0",
// "error=ENOSPC:when=2"); strace's own output goes nowhere. `cmd` is one
// program and its arguments (no shell words around it).
inline std::string WithCallAnswered(const std::string& path, const std::string& call, const std::string& answer,
                                    const std::string& cmd) {
    // The leak check of a sanitized program cannot run under a tracer.
    return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o /dev/null -P '" + path +
           "' -e trace=" + call + " -e inject=" + call + ":" + answer + " " + cmd;
}

inline void RequireStrace() {
    ASSERT_EQ(RunCommand("command -v strace >/dev/null 2>&1"), 0)
        << "strace is missing: install the Debian package strace";
}

}  // namespace orvo::testing
