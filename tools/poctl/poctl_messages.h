// poctl's message commands (poctl_messages.cpp): `send` composes a message,
// addresses it through a recipient list as the command line says (and
// shows the addressees and the delivery list when asked) and sends it as
// many times as asked, from one message object; `messages` acts on one message of a
// folder or container (read, unread, delete, copy, move, show) and lists
// the container's messages with its counts and the owner's totals.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "tools/poctl/poctl_containers.h"

namespace orvo::postoffice::poctl {

struct SendRequest {
    std::string folder, name;
    // The addressing options in the order given, each with its words
    // (--to, --cc, --third, --folder, --container, --shared, --list,
    // --shared-list, --foreign POSTOFFICE TEXT, --drop).
    std::vector<std::pair<std::string, std::vector<std::string>>> addressing;
    bool show = false;
    std::string subject;
    std::optional<long long> priority;
    bool receipt = false;
    std::string body;  // a file to attach, or empty
    long long times = 1;
};

// The engine's part of the exit status: 0, or 1 when a send was refused or
// a destination not found.
int Send(const SendRequest& request, const Front& front);

bool IsMessagesCommand(const std::string& command);
// poctl messages FOLDER NAME folders|containers CONTAINER [ACTION...]; throws
// cmdline::UsageError on a wrong command line.
int RunMessagesCommand(const std::vector<std::string>& words, const Front& front);

}  // namespace orvo::postoffice::poctl
