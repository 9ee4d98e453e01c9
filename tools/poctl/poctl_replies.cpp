// poctl reply FOLDER NAME folders|containers|shared CONTAINER N [--all]
//     [--subject-again] [--body FILE] [--show]
// poctl messages FOLDER NAME shared CONTAINER [read N | delete N | show N |
//     copy N KIND TARGET | move N KIND TARGET]
#include "tools/poctl/poctl_replies.h"

#include <cstdio>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/reply_message.h"
#include "postoffice/storage/engine.h"
#include "tools/poctl/poctl_compose.h"
#include "tools/poctl/poctl_messages.h"

namespace orvo::postoffice::poctl {
namespace {

long long Ordinal(const std::string& word) {
    const auto n = cmdline::Integer(word, 1, kContainerOrdinalLimit);
    if (!n) throw cmdline::UsageError("N is a message's place from 1 to 32767, not " + word);
    return *n;
}

// Runs `act` on the list of the post-office-wide container of that name,
// on its post `ordinal` (when 0, on the list as it is made), then `after`
// on the list whatever `act` did; a line says why when there is no such container or
// post (false then). A failed match leaves the list where it stood, on its
// first post: `act` is not run then, as nothing may be done to a post
// that is not there.
bool WithSharedContainer(CSession& session, const std::string& name, long long ordinal,
                         const std::function<bool(CContainerMessageList&)>& act,
                         const std::function<void(CContainerMessageList&)>& after = {}) {
    CSharedContainerList shared(&session);
    const std::int32_t found = shared.FindName(kMatchPosition, AnsiText(name).c_str());
    if (found == 0) {
        std::printf("shared container %s: not found\n", name.c_str());
        return false;
    }
    shared.SetPosition(found);
    CContainerMessageList m(&shared);
    const auto at = static_cast<std::int32_t>(ordinal);
    bool done = false;
    if (ordinal != 0 && m.Match(kAttrPosition, &at, kMatchPosition) == 0)
        std::printf("no post %lld\n", ordinal);
    else
        done = act(m);
    if (after) after(m);
    return done;
}

bool AnswerMessage(CMessageList& m, const ReplyRequest& r, const Front& front) {
    // A message that cannot be read is no message to answer.
    if (!ReadableOrSaid("reply", m)) return false;
    CReplyMessage reply(&m);
    bool ok = true;
    if (r.all) ok = PrintMessageStatus(front, "reply to all", reply.Add(&m, kReplyAddAll, nullptr)) && ok;
    if (r.subjectAgain) ok = PrintMessageStatus(front, "subject again", reply.Add(&m, kReplyAddSubject, nullptr)) && ok;
    if (!r.body.empty()) ok = AttachFile(reply, r.body) && ok;
    std::printf("subject: %s\n", Utf8Attribute(reply, kFieldIdSubject).c_str());
    if (r.show) ShowAddressing(reply);
    if (!ok) return false;
    return PrintMessageStatus(front, "send", reply.Send());
}

// The posts by ordinal; false when one of them cannot be read (said on its
// line and, with the damaged-file status, on standard error).
bool ListPosts(CContainerMessageList& m) {
    std::int32_t posts = 0, unreadable = 0;
    for (std::int32_t at = m.First(); at != 0; at = m.Next()) {
        ++posts;
        if (CMessageRecordParser* r = m.HeldRecord(); r && r->Unreadable()) {
            ++unreadable;
            std::printf("%d %d %u cannot be read: %s\n", at, NumberAttribute<std::int32_t>(m, kMsgAttrNumber),
                        NumberAttribute<std::uint32_t>(m, kMsgAttrStamp), r->Unreadable());
            continue;
        }
        std::printf(
            "%d %d %u %s %s %s | %s | %s\n", at, NumberAttribute<std::int32_t>(m, kMsgAttrNumber),
            NumberAttribute<std::uint32_t>(m, kMsgAttrStamp),
            NumberAttribute<std::uint16_t>(m, kMsgAttrFlags) ? "read" : "unread",
            DateTime(NumberAttribute<std::uint32_t>(m, kMsgAttrDate), NumberAttribute<std::uint32_t>(m, kMsgAttrTime))
                .c_str(),
            Utf8Attribute(m, kMsgAttrContentSummary).c_str(), Utf8Attribute(m, kFieldIdSubject).c_str(),
            Utf8Attribute(m, kFieldIdSender).c_str());
    }
    std::printf("live %d, highest %d, mark %d\n", m.LiveCount(), m.Highest(), m.StoredMark());
    if (unreadable)
        PrintStatusLine("messages", kGeneral,
                        std::string(FatalMeaning(kGeneral)) + ": " + std::to_string(unreadable) + " of " +
                            std::to_string(posts) + " posts cannot be read");
    return unreadable == 0;
}

}  // namespace

bool IsReplyCommand(const std::string& command) { return command == "reply"; }

ReplyRequest ParseReply(const std::vector<std::string>& w) {
    if (w.size() < 6) throw cmdline::UsageError("reply needs FOLDER, NAME, KIND, CONTAINER and N");
    if (w.size() > 6) throw cmdline::UsageError("reply takes no word after N: " + w[6]);
    ReplyRequest r;
    r.folder = w[1];
    r.name = w[2];
    r.kind = w[3];
    if (r.kind != "folders" && r.kind != "containers" && r.kind != "shared")
        throw cmdline::UsageError("KIND is folders, containers or shared, not " + r.kind);
    r.container = w[4];
    r.n = Ordinal(w[5]);
    return r;
}

int Reply(const ReplyRequest& r, const Front& front) {
    return WithSession(r.folder, r.name, front, [&](CSession& session) {
        bool ok = false;
        if (r.kind == "shared")
            ok = WithSharedContainer(session, r.container, r.n, [&](CContainerMessageList& m) {
                return m.Current() != 0 && AnswerMessage(m, r, front);
            });
        else
            ok = WithMessage(session, r.kind, r.container, r.n,
                             [&](CMessageList& m) { return AnswerMessage(m, r, front); });
        return ExitStatus(ok);
    });
}

int RunSharedMessages(const std::vector<std::string>& w, const Front& front) {
    std::string verb, kind, target;
    long long n = 0;
    if (w.size() > 5) {
        verb = w[5];
        const bool transfer = verb == "copy" || verb == "move";
        if (verb != "read" && verb != "delete" && verb != "show" && !transfer)
            throw cmdline::UsageError("a shared container's action is read, delete, show, copy or move, not " + verb);
        if (w.size() != (transfer ? 9u : 7u))
            throw cmdline::UsageError(verb + (transfer ? " needs N, KIND and TARGET" : " needs N"));
        n = Ordinal(w[6]);
        if (transfer) {
            kind = w[7];
            target = w[8];
            if (kind != "folders" && kind != "containers")
                throw cmdline::UsageError("KIND is folders or containers, not " + kind);
        }
    }
    return WithSession(w[1], w[2], front, [&](CSession& session) {
        const auto act = [&](CContainerMessageList& m) {
            if (verb == "show") {
                if (!ReadableOrSaid("show", m)) return false;
                ShowMessage(session, m);
                return true;
            }
            if (verb == "read") {
                const std::uint16_t one = 1;
                return PrintMessageStatus(front, "read", m.SetAttribute(kMsgAttrFlags, &one));
            }
            if (verb == "delete") return PrintMessageStatus(front, "delete", m.Destroy());
            if (kind.empty()) return true;
            return FileInto(session, kind, target, [&](CMessageList& into) {
                return PrintMessageStatus(front, verb.c_str(),
                                          into.Add(&m, verb == "copy" ? kMsgAddCopy : kMsgAddMove, nullptr));
            });
        };
        bool damaged = false;
        const bool ok =
            WithSharedContainer(session, w[4], n, act, [&](CContainerMessageList& m) { damaged = !ListPosts(m); });
        return damaged ? cmdline::kExitDamaged : ExitStatus(ok);
    });
}

}  // namespace orvo::postoffice::poctl
