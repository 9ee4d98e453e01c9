// poctl's message-file command (poctl_msgfile.cpp): `msgfile` opens a
// message file the command line names (made empty when missing), appends
// every message of one of the user's folders to it or copies every message
// of the file into such a folder, and lists the file's records.
#pragma once

#include <string>
#include <vector>

#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice::poctl {

bool IsMessageFileCommand(const std::string& command);
// poctl msgfile FOLDER NAME FILE [append FOLDERNAME | copy-to FOLDERNAME];
// throws cmdline::UsageError on a wrong command line. The engine's part of
// the exit status: 0, or 1 when something was refused.
int RunMessageFileCommand(const std::vector<std::string>& words, const Front& front);

}  // namespace orvo::postoffice::poctl
