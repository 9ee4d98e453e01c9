// poctl's directory maintenance (poctl_directory.cpp): `dir` logs in as an
// administrator and runs one action per line of standard input (create,
// rename, retype, readdress, comment, set a password, delete, show the
// update text), printing each one's status; `options` sets the automatic
// update's switches. The rest of poctl is handed in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "postoffice/api/session.h"

namespace orvo::postoffice::poctl {

struct DirFront {
    // Prints "WHAT: status N (MEANING)"; true for 0.
    std::function<bool(const char*, std::int16_t)> printStatus;
    // The folder as the engine takes it: in Windows-1252, as the session
    // keeps it (PostOfficeFolder), one path for every command.
    std::function<std::string(const std::string&)> systemPath;
    // Prints the directory as `poctl users` does; its exit status.
    std::function<int(CSession&)> printDirectory;
    // A line for the person on standard error.
    std::function<void(const std::string&)> note;
};

struct DirRequest {
    std::string folder;
    std::string name;
    bool service = false;   // a post-office session
    bool deferred = false;  // in deferred mode
};

// The engine's part of the exit status: 0 when every action answered 0, 1
// otherwise (and for a refused login); -1 when the engine was not asked.
int RunDir(const DirRequest& request, const DirFront& front);

// `options`: auto-update=on|off, reporting=on|off (throws
// cmdline::UsageError for anything else).
int RunOptions(const DirRequest& request, const std::vector<std::string>& settings, const DirFront& front);

}  // namespace orvo::postoffice::poctl
