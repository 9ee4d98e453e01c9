// poctl's message commands (poctl_messages.cpp): `send` composes a message,
// addresses it through a recipient list as the command line says (and
// shows the addressees and the delivery list when asked) and sends it as
// many times as asked, from one message object; `messages` acts on one message of a
// folder or container (read, unread, delete, copy, move, show) and lists
// the container's messages with its counts and the owner's totals.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "postoffice/objects/object_list.h"
#include "tools/poctl/poctl_export.h"
#include "tools/poctl/poctl_item.h"
#include "tools/poctl/poctl_session.h"

namespace orvo::postoffice {
class CMessageList;
}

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
    // Pictures to attach after the body, in the order given: the option
    // ("--attach-pcx" or "--attach-fax") and the file.
    std::vector<std::pair<std::string, std::string>> pictures;
    // Files written through item handles after the body, in the order given.
    std::vector<Attachment> attachments;
    // Files taken in through the item list's content requests after them,
    // in the order given (--import, --three-part).
    std::vector<ItemImport> imports;
    long long times = 1;
    // What is done with the message: sent, saved as a draft (into KIND
    // CONTAINER when `into` holds them, else into "Drafts") or stored to
    // the Outbox.
    enum class Store { Send, Draft, Outbox } store = Store::Send;
    std::vector<std::string> into;
};

// The engine's part of the exit status: 0, or 1 when a send (draft, store
// to the Outbox) was refused or a destination not found.
int Send(const SendRequest& request, const Front& front);

// The system's 8-bit text of a UTF-8 name; throws cmdline::UsageError for
// one that Windows-1252 cannot keep.
std::string AnsiText(const std::string& utf8);

// Runs `act` on the n-th message (1 first) of the folder or container named
// `container` of `kind` (folders or containers) of the logged-in user; a
// line says why when there is none. False then, else what `act` answers.
bool WithMessage(CSession& session, const std::string& kind, const std::string& container, long long n,
                 const std::function<bool(CMessageList&)>& act);

// Runs `act` on the message list of the user's folder or container named
// `container` of `kind` (folders or containers); a line says so when there
// is none (false then).
bool FileInto(CSession& session, const std::string& kind, const std::string& container,
              const std::function<bool(CMessageList&)>& act);

// Shared with the reply and shared-container commands (poctl_replies.cpp):
// a message or sending status with its meaning (true for 0); a message
// being composed's addressee groups, sender group and delivery list (as
// send --show prints them); one message's values as KEY VALUE lines (as
// messages show prints them); a packed date and time as text.
bool PrintMessageStatus(const Front& front, const char* what, std::int16_t status);
// True when the list's current message reads; else says why it cannot, as
// the engine's status for a damaged file ("WHAT: status -1 (...)").
bool ReadableOrSaid(const char* what, CMessageList& m);
// A list's text attribute as UTF-8 (empty when it does not answer), and its
// number attribute (0 when it does not answer).
std::string Utf8Attribute(CObjectList& list, std::uint32_t id);
template <typename T>
T NumberAttribute(CObjectList& list, std::uint32_t id) {
    T v{};
    (void)list.GetAttribute(id, &v);
    return v;
}
void ShowAddressing(CMessageList& m);
void ShowMessage(CSession& session, CMessageList& m);
std::string DateTime(std::uint32_t date, std::uint32_t time);

bool IsMessagesCommand(const std::string& command);
// poctl messages FOLDER NAME folders|containers|shared CONTAINER [ACTION...]; throws
// cmdline::UsageError on a wrong command line.
int RunMessagesCommand(const std::vector<std::string>& words, const Front& front);

}  // namespace orvo::postoffice::poctl
