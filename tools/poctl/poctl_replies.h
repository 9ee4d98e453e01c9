// poctl's reply and shared-container commands (poctl_replies.cpp): `reply`
// opens a reply on a message of a folder, container or post-office-wide
// container, optionally answers all its addressees, makes the subject
// again or attaches a body, shows what it made and sends it; `messages
// ... shared` acts on one post of a post-office-wide container (read,
// delete, show, copy or move into a folder or container of the user) and
// lists the posts by ordinal with the user's read state.
#pragma once

#include <string>
#include <vector>

#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice::poctl {

struct ReplyRequest {
    std::string folder, name;
    std::string kind;  // folders, containers or shared
    std::string container;
    long long n = 1;  // the message's place (shared: its ordinal)
    bool all = false;
    bool subjectAgain = false;
    bool show = false;
    std::string body;  // a file to attach, or empty
};

bool IsReplyCommand(const std::string& command);
// poctl reply FOLDER NAME KIND CONTAINER N: checks the words (throws
// cmdline::UsageError) into a request.
ReplyRequest ParseReply(const std::vector<std::string>& words);
// The engine's part of the exit status: 0, or 1 when something was refused
// or not found.
int Reply(const ReplyRequest& request, const Front& front);

// poctl messages FOLDER NAME shared CONTAINER [read N | delete N | show N |
// copy N KIND TARGET | move N KIND TARGET]; throws cmdline::UsageError on a
// wrong command line.
int RunSharedMessages(const std::vector<std::string>& words, const Front& front);

}  // namespace orvo::postoffice::poctl
