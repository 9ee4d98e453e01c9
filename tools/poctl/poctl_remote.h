// poctl remote-copy FOLDER NAME KIND CONTAINER N TARGETFOLDER TARGETNAME
//     [--move] [--duplicate-check]
// Logs in to two post offices (the passwords on standard input's first two
// lines) and copies (or moves) the N-th message of the source's folder or
// container into the target, printing "remote-copy: status S (MEANING)".
#pragma once

#include <string>
#include <vector>

#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice::poctl {

bool IsRemoteCopyCommand(const std::string& command);
// The engine's part of the exit status (0, 1, or -1 when a folder does not
// exist and nothing was asked of the engine); throws cmdline::UsageError on
// a wrong command line.
int RunRemoteCopy(const std::vector<std::string>& words, bool move, bool check, const Front& front);

}  // namespace orvo::postoffice::poctl
