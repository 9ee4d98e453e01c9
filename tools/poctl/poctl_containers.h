// poctl's container commands (poctl_containers.cpp): `containers` makes,
// renames or removes a container of one of the five chains and lists the
// chain; `members` adds or removes a member of a list and lists its
// members. The rest of poctl (the login, the status lines, paths) is
// handed in, so the commands stay in a file of their own.
#pragma once

#include <string>
#include <vector>

#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice::poctl {

bool IsContainerCommand(const std::string& command);
// Runs the command of words[0] (throws cmdline::UsageError on a wrong
// command line); the engine's part of the exit status (0, or 1 for a
// refusal; -1 when nothing was asked of the engine).
int RunContainerCommand(const std::vector<std::string>& words, const Front& front);

}  // namespace orvo::postoffice::poctl
