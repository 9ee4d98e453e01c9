// poctl containers FOLDER NAME KIND [make TEXT | rename OLD NEW | remove TEXT]
// poctl members FOLDER NAME KIND LIST [add ENTRY | remove ENTRY |
//     add-recipients folders|containers CONTAINER N]
#include "tools/poctl/poctl_containers.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/engine.h"
#include "tools/poctl/poctl_messages.h"

namespace orvo::postoffice::poctl {
namespace {

// The five chains a KIND word can name; MakeList gives each its own list class.
enum class Kind { Folders, Containers, Lists, Shared, SharedLists };

// Both commands call this before logging in, so a wrong KIND throws UsageError and ends the
// command without touching the post office.
Kind ParseKind(const std::string& word) {
    if (word == "folders") return Kind::Folders;
    if (word == "containers") return Kind::Containers;
    if (word == "lists") return Kind::Lists;
    if (word == "shared") return Kind::Shared;
    if (word == "shared-lists") return Kind::SharedLists;
    throw cmdline::UsageError("KIND is folders, containers, lists, shared or shared-lists, not " + word);
}

// Each kind is returned through the CContainerList base, so the rest of the command works the same
// on any chain.
std::unique_ptr<CContainerList> MakeList(Kind kind, CSession* session) {
    switch (kind) {
        case Kind::Folders: return std::make_unique<CFolderList>(session);
        case Kind::Containers: return std::make_unique<CContainerList>(session);
        case Kind::Lists: return std::make_unique<CListContainerList>(session);
        case Kind::Shared: return std::make_unique<CSharedContainerList>(session);
        case Kind::SharedLists: return std::make_unique<CSharedListContainerList>(session);
    }
    return nullptr;
}

// Names are typed in UTF-8 and kept in Windows-1252.
std::string Ansi(const std::string& utf8) {
    // Utf8ToAnsiExact gives no value when a character has no Windows-1252 form, so the name is
    // refused at the command line instead of being stored altered.
    const std::optional<std::string> ansi = text::Utf8ToAnsiExact(utf8);
    if (!ansi) throw cmdline::UsageError(utf8 + ": the name holds characters Windows-1252 cannot keep");
    return *ansi;
}

// The statuses these commands add to poctl's.
bool Print(const Front& front, const char* what, std::int16_t status) {
    // The four container statuses return false with their own reason, and ExitStatus then turns
    // that into a refusal. Any other status, success included, goes to front.printStatus, whose
    // answer is returned.
    switch (status) {
        case kNameTaken:
            PrintStatusLine(what, status, "the name is taken, or the entry is a member already");
            return false;
        case kFull: PrintStatusLine(what, status, "the chain is full"); return false;
        case kTooLong: PrintStatusLine(what, status, "the name is longer than 30 characters"); return false;
        case kMemberIsPostOffice: PrintStatusLine(what, status, "a post office cannot be a member"); return false;
        default: return front.printStatus(what, status);
    }
}

// An attribute that cannot be read shows as an empty string, so the listing line still prints.
std::string Shown(CObjectList& list, std::uint32_t id) {
    char buffer[kDirectoryTextBufferSize] = {};
    return list.GetAttribute(id, buffer) ? text::AnsiToUtf8(buffer) : std::string();
}

// Gives 0 when the attribute cannot be read.
std::uint16_t WordOf(CObjectList& list, std::uint32_t id) {
    std::uint16_t v = 0;
    (void)list.GetAttribute(id, &v);
    return v;
}

// The chain in order, then the two totals.
int ListChain(CContainerList& list, bool shared) {
    // Every record the walk reaches is kept. A link that leads back to one already seen would
    // otherwise walk forever, so the first repeat stops the listing and marks the chain damaged.
    std::set<std::int32_t> seen;
    int result = cmdline::kExitOk;
    // The position is saved here and set back after the listing. Without that, the walk would move
    // the list off the record that Match or Create left it on.
    const std::int32_t was = list.Current();
    for (std::int32_t at = list.First(); at != 0; at = list.Next()) {
        if (!seen.insert(at).second) {
            std::printf("the chain comes round to 0x%X again: damaged\n", static_cast<unsigned>(at));
            result = cmdline::kExitDamaged;
            break;
        }
        std::printf("0x%X %s flags %u messages %u %s %u members %u\n", static_cast<unsigned>(at),
                    Shown(list, kCtrAttrName).c_str(), WordOf(list, kCtrAttrFlags), WordOf(list, kCtrAttrMessages),
                    shared ? "new" : "unread", WordOf(list, kCtrAttrUnread), WordOf(list, kCtrAttrMemberCount));
    }
    // The totals walk the same chain, so they are not read once the chain is known to loop.
    if (result == cmdline::kExitDamaged) {
        // The totals walk the same chain.
        std::printf("totals not read: the chain is damaged\n");
    } else if (list.First() == 0) {
        std::printf("no %s\n", shared ? "shared containers" : "entries");
    } else {
        // The totals are read on any record; shared ones are 16-bit.
        std::uint32_t messages = 0, unread = 0;
        (void)list.GetAttribute(kCtrAttrMessageTotal, &messages);
        (void)list.GetAttribute(kCtrAttrUnreadTotal, &unread);
        if (shared) {
            // Only the low 16 bits of a shared total count. For example, 0x00010005 prints as 5.
            messages &= 0xFFFF;
            unread &= 0xFFFF;
        }
        std::printf("total messages %u, %s %u\n", messages, shared ? "new" : "unread", unread);
    }
    list.SetPosition(was);
    return result;
}

// Logs in to FOLDER (words[1]) as NAME (words[2]) and runs `body` on the
// session; a guest has no containers.
int WithLogin(const std::vector<std::string>& w, const Front& front, const std::function<int(CSession&)>& body) {
    // A guest is refused with kExitRefused before `body` runs, so none of the container commands
    // reach the engine for a guest.
    return WithSession(w[1], w[2], front, [&](CSession& session) {
        if (session.LoginType() != kLoginGuest) return body(session);
        std::printf("a guest has no containers\n");
        return cmdline::kExitRefused;
    });
}

// The whole command line is checked before the login. Rename takes 7 words (containers FOLDER NAME
// KIND rename OLD NEW), while make and remove take 6.
int Containers(const std::vector<std::string>& w, const Front& front) {
    const Kind kind = ParseKind(w[3]);
    std::string action, first, second;
    if (w.size() > 4) {
        action = w[4];
        // For example, "containers PO Homeside shared rename Notices Bulletins" is 7 words, and
        // "shared make" with no TEXT is 5, which is refused.
        const std::size_t need = action == "rename" ? 7 : 6;
        if ((action != "make" && action != "rename" && action != "remove") || w.size() != need)
            throw cmdline::UsageError("a change is make TEXT, rename OLD NEW or remove TEXT");
        first = Ansi(w[5]);
        if (action == "rename") second = Ansi(w[6]);
    }
    return WithLogin(w, front, [&](CSession& session) {
        int result = cmdline::kExitOk;
        std::unique_ptr<CContainerList> list = MakeList(kind, &session);
        const bool shared = kind == Kind::Shared;
        if (action == "make") {
            result = ExitStatus(Print(front, "make", list->Create(first.c_str())));
        } else if (!action.empty()) {
            // Rename and remove act on the record that Match positions the list on. A zero means
            // no container has that name, and the command is refused without asking the engine for
            // a change.
            if (list->Match(kCtrAttrName, first.c_str(), kMatchPosition) == 0) {
                std::printf("%s: no %s named %s\n", action.c_str(), w[3].c_str(), w[5].c_str());
                result = cmdline::kExitRefused;
            } else if (action == "rename") {
                result = ExitStatus(Print(front, "rename", list->SetAttribute(kCtrAttrName, second.c_str())));
            } else {
                result = ExitStatus(Print(front, "remove", list->Destroy()));
            }
        }
        // The chain is listed after every change, a refused one included. The higher of the two
        // exit codes is returned, so damage found by the listing outranks a refusal.
        return std::max(result, ListChain(*list, shared));
    });
}

// Adds every addressee of the message `source` names (KIND CONTAINER N) to
// `members`, one status line each; false when one was refused.
bool AddRecipients(CSession& session, CMemberList& members, const std::vector<std::string>& source, long long n,
                   const Front& front) {
    // The message is message N of CONTAINER in the folders or containers chain, and its addressees
    // are read through the kOpenRecipients selector.
    return WithMessage(session, source[0], source[1], n, [&](CMessageList& m) {
        CRecipientList recipients(&m, RecipientSelector(&m, kOpenRecipients));
        bool all = true;
        const std::int32_t count = recipients.Count();
        for (std::int32_t p = 1; p <= count; ++p) {
            recipients.SetPosition(p);
            char name[kAttributeBufferSize] = {};
            (void)recipients.GetAttribute(kContentAttrText, name);
            const std::string what = "add " + text::AnsiToUtf8(name);
            // Each Add takes the recipient list's current position as its source. Print comes
            // first in the expression so that every addressee is tried and reported, even after an
            // earlier one was refused.
            all = Print(front, what.c_str(), members.Add(&recipients, 0, nullptr)) && all;
        }
        return all;
    });
}

// add-recipients needs exactly 9 words: members FOLDER NAME KIND LIST add-recipients KIND
// CONTAINER N. add and remove need exactly 7.
int Members(const std::vector<std::string>& w, const Front& front) {
    const Kind kind = ParseKind(w[3]);
    const std::string listName = Ansi(w[4]);
    std::string action, entry;
    std::vector<std::string> source;  // add-recipients KIND CONTAINER N
    long long n = 0;
    if (w.size() > 5 && w[5] == "add-recipients") {
        if (w.size() != 9) throw cmdline::UsageError("add-recipients needs KIND, CONTAINER and N");
        if (w[6] != "folders" && w[6] != "containers")
            throw cmdline::UsageError("KIND is folders or containers, not " + w[6]);
        // N is a message's place in the container, from 1 up to 32767.
        const auto place = cmdline::Integer(w[8], 1, 32767);
        if (!place) throw cmdline::UsageError("N is a message's place from 1, not " + w[8]);
        source = {w[6], w[7]};
        n = *place;
    } else if (w.size() > 5) {
        action = w[5];
        if ((action != "add" && action != "remove") || w.size() != 7)
            throw cmdline::UsageError("a change is add ENTRY, add-recipients KIND CONTAINER N or remove ENTRY");
        entry = Ansi(w[6]);
    }
    return WithLogin(w, front, [&](CSession& session) {
        int result = cmdline::kExitOk;
        std::unique_ptr<CContainerList> list = MakeList(kind, &session);
        // The member list is built on the container list after Match has positioned it, so its
        // members are those of the list named LIST.
        if (list->Match(kCtrAttrName, listName.c_str(), kMatchPosition) == 0) {
            std::printf("no %s named %s\n", w[3].c_str(), w[4].c_str());
            return cmdline::kExitRefused;
        }
        CMemberList members(list.get());
        if (!source.empty()) {
            result = ExitStatus(AddRecipients(session, members, source, n, front));
        } else if (!action.empty()) {
            CDirectoryList directory(&session);
            // The entry has to exist in the directory. For add, the directory's position after
            // Match is what Add takes the member from.
            if (directory.Match(kDirAttrName, entry.c_str(), kMatchExactName) == 0) {
                std::printf("%s: no directory entry named %s\n", action.c_str(), w[6].c_str());
                result = cmdline::kExitRefused;
            } else if (action == "add") {
                result = ExitStatus(Print(front, "add", members.Add(&directory, 0, nullptr)));
            } else {
                // A member is found by its directory entry's number, not by its name, so remove
                // reaches the same record that add filed.
                std::uint32_t number = 0;
                (void)directory.GetAttribute(kDirAttrNumber, &number);
                if (members.Match(kDirAttrNumber, &number, 0) == 0) {
                    std::printf("remove: %s is no member\n", w[6].c_str());
                    result = cmdline::kExitRefused;
                } else {
                    result = ExitStatus(Print(front, "remove", members.Destroy()));
                }
            }
        }
        // The walk stops after at most kMemberCapacity + 1 members, so a member chain that loops
        // still ends. The printed count is the number of lines shown.
        int count = 0;
        for (std::int32_t at = members.First(); at != 0 && count <= kMemberCapacity; at = members.Next(), ++count) {
            std::uint32_t number = 0;
            (void)members.GetAttribute(kDirAttrNumber, &number);
            std::printf("%u %s\n", number, text::AnsiToUtf8(members.MemberName()).c_str());
        }
        std::printf("members %d\n", count);
        return result;
    });
}

}  // namespace

// The front end asks this first, to send these two command words here.
bool IsContainerCommand(const std::string& command) { return command == "containers" || command == "members"; }

// These word counts make sure w[1] to w[3] (and w[4] for members) exist before Containers or
// Members reads them.
int RunContainerCommand(const std::vector<std::string>& w, const Front& front) {
    if (w[0] == "containers") {
        if (w.size() < 4) throw cmdline::UsageError("containers needs FOLDER, NAME and KIND");
        return Containers(w, front);
    }
    if (w.size() < 5) throw cmdline::UsageError("members needs FOLDER, NAME, KIND and LIST");
    return Members(w, front);
}

}  // namespace orvo::postoffice::poctl
