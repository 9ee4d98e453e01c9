// poctl send FOLDER NAME [--to NAME] [--cc NAME] [--third NAME] [--folder NAME]
//     [--container NAME] [--shared NAME] [--list NAME] [--shared-list NAME]
//     [--foreign POSTOFFICE TEXT] [--drop NAME] [--show] [--subject TEXT]
//     [--priority N] [--receipt] [--body FILE] [--times N] [--outbox]
// poctl draft FOLDER NAME [the send options] [--into folders|containers CONTAINER]
// poctl messages FOLDER NAME folders|containers CONTAINER
//     [read N | unread N | delete N | copy N KIND TARGET | move N KIND TARGET | show N]
#include "tools/poctl/poctl_messages.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/base/cmdline/cmdline.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/remote_copy.h"
#include "postoffice/storage/engine.h"
#include "tools/poctl/poctl_compose.h"
#include "tools/poctl/poctl_picture.h"
#include "tools/poctl/poctl_replies.h"

namespace orvo::postoffice::poctl {
namespace {

// Converts a UTF-8 command-line name into the engine's 8-bit text. If the conversion is not exact,
// the command ends as a usage error, so a name is never matched in a lossy form.
std::string Ansi(const std::string& utf8) {
    const std::optional<std::string> ansi = text::Utf8ToAnsiExact(utf8);
    if (!ansi) throw cmdline::UsageError(utf8 + ": the name holds characters Windows-1252 cannot keep");
    return *ansi;
}

}  // namespace

// Prints the statuses that message and sending calls add, each with its meaning, and answers false
// for every one of them. Any other status, including success, goes to the front's printStatus, and
// its answer is returned.
bool PrintMessageStatus(const Front& front, const char* what, std::int16_t status) {
    const char* meaning = nullptr;
    switch (status) {
        case kAddresseeFileFailed: meaning = "a user file could not be served; the others were"; break;
        case kNoSpace: meaning = "no space in the message store"; break;
        case kFull: meaning = "a post-office-wide container has no ordinal left"; break;
        case kNotReadable: meaning = "the message cannot be read"; break;
        case kUnpositioned: meaning = "no current message"; break;
        case kNoContainer: meaning = "the list has no container"; break;
        case kDraftsNotMade: meaning = "the Drafts container could not be made"; break;
        case kNoList: meaning = "a list could not be made"; break;
        case kDuplicate: meaning = "the target container holds a message of that identity"; break;
        default: return front.printStatus(what, status);
    }
    PrintStatusLine(what, status, meaning);
    return false;
}

// The buffer starts zeroed, so an attribute that is read but left unfilled converts as empty text.
// A refused read also gives an empty string.
std::string Utf8Attribute(CObjectList& list, std::uint32_t id) {
    char buffer[kAttributeBufferSize] = {};
    return list.GetAttribute(id, buffer) ? text::AnsiToUtf8(buffer) : std::string();
}

namespace {

// Shorthand used by the composing and action steps below.
bool Print(const Front& front, const char* what, std::int16_t status) {
    return PrintMessageStatus(front, what, status);
}

// Answers the reference count of the stored record with that number and stamp, or 0 when Seek
// fails. Send and show print this count, so a message copied into a second container reads one
// higher.
std::int16_t StoredCount(CSession& session, std::int32_t number, std::uint32_t stamp) {
    CMessageRecord record(&session, number, stamp, -1);
    return record.Seek(-1) != 0 ? record.RefCount() : 0;
}

// The container of that name in the chain of `kind`: its record, 0 when
// there is none (a line says so).
std::uint32_t FindContainer(CContainerList& list, const std::string& name, const char* kind) {
    const std::int32_t found = list.FindName(kMatchPosition, Ansi(name).c_str());
    if (found == 0) std::printf("%s %s: not found\n", kind, name.c_str());
    // A nonzero position is handed back unchanged, so callers pass it straight to SetPosition.
    return static_cast<std::uint32_t>(found);
}

// What an addition or removal answered.
bool PrintAddressing(const Front& front, const std::string& what, std::int16_t status) {
    // Works like PrintMessageStatus, but for adding or removing an addressee. It answers false for
    // the three statuses listed and defers every other status to the front.
    const char* meaning = nullptr;
    switch (status) {
        case kFull: meaning = "the message has no room for the addressee"; break;
        case kNotFound: meaning = "the addressee cannot be found or routed"; break;
        case kNameTaken: meaning = "the message has that addressee already"; break;
        default: return front.printStatus(what.c_str(), status);
    }
    PrintStatusLine(what, status, meaning);
    return false;
}

// The list an addressing option names its source in.
std::unique_ptr<CContainerList> SourceChain(CSession& session, const std::string& option) {
    // Maps each container-source option to the list whose names it searches. It answers nullptr
    // for --to, --cc, --third, --foreign and --drop, which sends Address to the recipient list or
    // the directory instead.
    if (option == "--folder") return std::make_unique<CFolderList>(&session);
    if (option == "--container") return std::make_unique<CContainerList>(&session);
    if (option == "--shared") return std::make_unique<CSharedContainerList>(&session);
    if (option == "--list") return std::make_unique<CListContainerList>(&session);
    if (option == "--shared-list") return std::make_unique<CSharedListContainerList>(&session);
    return nullptr;
}

// Only --cc and --third choose their own kind. Every other option, the container sources and
// --foreign included, adds a To addressee.
std::uint32_t KindOf(const std::string& option) {
    if (option == "--cc") return kRcptCc;
    if (option == "--third") return kRcptThird;
    return kRcptTo;
}

// Applies the addressing options in command-line order to the composing recipient list and prints
// one line per option. A name that is not found, or a refused status, makes the answer false, but
// the remaining options are still applied. Send only sends when this answers true.
bool Address(CSession& session, CRecipientList& recipients, const SendRequest& r, const Front& front) {
    bool all = true;
    for (const auto& [option, values] : r.addressing) {
        std::string shown;
        // Joins the option's words with spaces, so --to 'Reed, Alma' is reported as "add --to
        // Reed, Alma" and --foreign shows both of its words.
        for (const std::string& v : values) shown += (shown.empty() ? "" : " ") + v;
        const std::string what = (option == "--drop" ? "drop " : "add " + option + " ") + shown;
        std::int16_t status = 0;
        if (option == "--drop") {
            // A drop first moves the recipient list onto the entry whose text matches; Destroy
            // then removes that current entry.
            if (recipients.Match(kContentAttrText, Ansi(values[0]).c_str(), 0) == 0) {
                std::printf("%s: not found\n", what.c_str());
                all = false;
                continue;
            }
            status = recipients.Destroy();
        } else if (std::unique_ptr<CContainerList> chain = SourceChain(session, option)) {
            const std::int32_t at = chain->FindName(kMatchPosition, Ansi(values[0]).c_str());
            if (at == 0) {
                std::printf("%s: not found\n", what.c_str());
                all = false;
                continue;
            }
            // The found container must become the chain's current entry, because Add takes the
            // addressee from the chain's current position.
            chain->SetPosition(at);
            status = recipients.Add(chain.get(), static_cast<std::int32_t>(KindOf(option)), nullptr);
        } else {
            CDirectoryList directory(&session);
            // Plain names must match a directory entry exactly. For --foreign, the first word
            // finds the entry and the second word is handed to Add as the addressee's text; every
            // other option passes no text.
            if (directory.Match(kDirAttrName, Ansi(values[0]).c_str(), kMatchExactName) == 0) {
                std::printf("%s: not found\n", what.c_str());
                all = false;
                continue;
            }
            const std::string text = option == "--foreign" ? Ansi(values[1]) : std::string();
            const CRefString name(text.c_str());
            status = recipients.Add(&directory, static_cast<std::int32_t>(KindOf(option)),
                                    option == "--foreign" ? &name : nullptr);
        }
        // The status is printed before it is combined with the result, so every option's line
        // appears even after an earlier failure.
        all = PrintAddressing(front, what, status) && all;
    }
    return all;
}

}  // namespace

// Prints, for the message being composed: each recipient entry (its position, selector in hex,
// group text, full address and last route); then the sender group with its routes; then every node
// of the delivery list when the message has a header.
void ShowAddressing(CMessageList& m) {
    CRecipientList recipients(&m, kSelComposingRecipients);
    const std::int32_t n = recipients.Count();
    for (std::int32_t p = 1; p <= n; ++p) {
        recipients.SetPosition(p);
        const CRecipientList::Group g = recipients.ReadGroup(recipients.CurrentField());
        // The buffers are zeroed and the results of GetAttribute are ignored, so a value that is
        // not answered prints as nothing between the bars.
        char full[kFullAddressSize] = {}, last[kAttributeBufferSize] = {};
        (void)recipients.GetAttribute(kRcptAttrFullAddress, full);
        (void)recipients.GetAttribute(kRcptAttrLastRoute, last);
        std::printf("recipient %d 0x%X %s | %s | %s\n", p, SelectorOfCode(g.code), text::AnsiToUtf8(g.text).c_str(),
                    text::AnsiToUtf8(full).c_str(), text::AnsiToUtf8(last).c_str());
    }
    const CRecipientList::Group sender = recipients.SenderGroup();
    std::string routes;
    for (const std::string& route : sender.routes) routes += (routes.empty() ? "" : " ") + text::AnsiToUtf8(route);
    std::printf("sender %s | %s\n", text::AnsiToUtf8(sender.text).c_str(), routes.c_str());
    // The delivery list is singly linked from Head(), and the walk follows next until it reaches
    // null.
    if (CMessageHeader* header = m.Header())
        for (DeliveryNode* d = header->Head(); d; d = static_cast<DeliveryNode*>(d->next))
            std::printf("delivery 0x%X user %u uses %d\n", d->kind, d->user, d->uses);
}

namespace {

// Accepts only "folders" and "containers"; any other word throws a usage error.
std::unique_ptr<CContainerList> ChainOf(const std::string& kind, CSession& session) {
    if (kind == "folders") return std::make_unique<CFolderList>(&session);
    if (kind == "containers") return std::make_unique<CContainerList>(&session);
    throw cmdline::UsageError("KIND is folders or containers, not " + kind);
}

// Sets the subject, priority and receipt request when they are given, then attaches the body file,
// items, pictures and imports in that order. Every attribute status is printed, even after a
// failure. Once ok is false, short-circuiting skips the item, picture and import steps.
bool Compose(CMessageList& m, const SendRequest& r, const Front& front) {
    bool ok = true;
    if (!r.subject.empty()) ok = Print(front, "subject", m.SetAttribute(kFieldIdSubject, Ansi(r.subject).c_str()));
    if (r.priority) {
        // The priority is passed as a single signed byte, and the receipt request as a 16-bit
        // value of 1.
        const auto priority = static_cast<std::int8_t>(*r.priority);
        ok = Print(front, "priority", m.SetAttribute(kFieldIdPriority, &priority)) && ok;
    }
    if (r.receipt) {
        std::uint16_t asked = 1;
        ok = Print(front, "receipt", m.SetAttribute(kFieldIdReceipt, &asked)) && ok;
    }
    if (!r.body.empty()) ok = AttachFile(m, r.body) && ok;
    ok = ok && AttachItems(m, r.attachments);
    ok = ok && AttachPictures(m, r.pictures);
    return ok && ImportItems(m, r.imports);
}

}  // namespace

// Composes and addresses one message, optionally shows it, and finds the --into container. It then
// sends, saves or stores that same message object r.times times. The exit status comes from
// ExitStatus(ok), except for a missing --into container, which gives a refusal with nothing
// stored.
int Send(const SendRequest& r, const Front& front) {
    return WithSession(r.folder, r.name, front, [&](CSession& session) {
        bool ok = true;
        CMessageList m(&session);
        ok = Compose(m, r, front);
        {
            CRecipientList recipients(&m, kSelComposingRecipients);
            ok = Address(session, recipients, r, front) && ok;
        }
        if (r.show) ShowAddressing(m);
        std::unique_ptr<CContainerList> into;
        // into holds KIND, then CONTAINER. When into is empty the pointer stays null, and
        // SaveDraft receives nullptr.
        if (!r.into.empty()) {
            into = ChainOf(r.into[0], session);
            const std::uint32_t at = FindContainer(*into, r.into[1], r.into[0] == "folders" ? "folder" : "container");
            if (at == 0) return cmdline::kExitRefused;
            into->SetPosition(static_cast<std::int32_t>(at));
        }
        const char* what = r.store == SendRequest::Store::Draft    ? "draft"
                           : r.store == SendRequest::Store::Outbox ? "outbox"
                                                                   : "send";
        // Every send is made: a refused one does not stop the next.
        const bool ready = ok;
        // ready is taken once, before the loop, so failed composing or addressing sends nothing. A
        // refusal inside the loop only clears ok, and the remaining repetitions still run. For
        // example, --times 2 with one unservable addressee makes two sends and exits with 1.
        for (long long i = 0; ready && i < r.times; ++i) {
            const std::int16_t status = r.store == SendRequest::Store::Draft    ? m.SaveDraft(into.get())
                                        : r.store == SendRequest::Store::Outbox ? m.StoreToOutbox()
                                                                                : m.Send();
            if (!Print(front, what, status)) ok = false;
            // A stored number of 0 means nothing was stored, so no message line is printed.
            const StoredMessage& s = m.LastStored();
            if (s.number != 0)
                std::printf("message %d stamp %u references %d\n", s.number, s.stamp,
                            StoredCount(session, s.number, s.stamp));
        }
        return ExitStatus(ok);
    });
}

// Unpacks one field per byte. The date holds the year less 1900 in bits 16 to 23, the month in
// bits 8 to 15 and the day in bits 0 to 7. The time holds hours, minutes and seconds the same way,
// so 0x0A1E05 prints as 10:30:05.
std::string DateTime(std::uint32_t date, std::uint32_t time) {
    char b[32];
    std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u", 1900 + ((date >> 16) & 0xFF), (date >> 8) & 0xFF,
                  date & 0xFF, (time >> 16) & 0xFF, (time >> 8) & 0xFF, time & 0xFF);
    return b;
}

// Answers true when the list holds no record or the record reports no reason. Otherwise it prints
// a general-status line naming the message number and the reason.
bool ReadableOrSaid(const char* what, CMessageList& m) {
    CMessageRecordParser* r = m.HeldRecord();
    const char* why = r ? r->Unreadable() : nullptr;
    if (!why) return true;
    PrintStatusLine(what, kGeneral,
                    std::string(FatalMeaning(kGeneral)) + ": message " +
                        std::to_string(NumberAttribute<std::int32_t>(m, kMsgAttrNumber)) + " cannot be read, " + why);
    return false;
}

namespace {

// True when the list's current message is one a store has not finished.
bool BeingWritten(CSession& session, CMessageList& m) {
    CMessageRecordParser* r = m.HeldRecord();
    // A held record with a nonzero kind counts as finished. Otherwise the stored record's head is
    // asked directly, which also covers a current message with no held record.
    if (r && r->RecordKind() != 0) return false;
    CMessageRecord record(&session, NumberAttribute<std::int32_t>(m, kMsgAttrNumber),
                          NumberAttribute<std::uint32_t>(m, kMsgAttrStamp), -1);
    return record.HeadBeingWritten();
}

// The listing; false when a message in it cannot be read or the chain is
// damaged (each said where it is met).
bool ListMessages(CSession& session, CMessageList& m) {
    // n counts every entry listed; unreadable counts only the entries whose record reports a
    // reason.
    std::int32_t n = 0, unreadable = 0;
    bool whole = true;
    std::set<std::int32_t> seen;
    for (std::int32_t at = m.First(); at != 0; at = m.Next()) {
        // The seen set catches a chain whose links loop back. The listing stops at the first
        // repeated entry and reports the chain as damaged.
        if (!seen.insert(at).second) {
            std::printf("the chain comes round to entry 0x%X again: damaged\n", static_cast<unsigned>(at));
            whole = false;
            break;
        }
        // Entries still being written show only their number and stamp, and they do not count as
        // unreadable.
        if (BeingWritten(session, m)) {
            std::printf("%d %d %u being written\n", ++n, NumberAttribute<std::int32_t>(m, kMsgAttrNumber),
                        NumberAttribute<std::uint32_t>(m, kMsgAttrStamp));
            continue;
        }
        if (CMessageRecordParser* r = m.HeldRecord(); r && r->Unreadable()) {
            ++unreadable;
            std::printf("%d %d %u cannot be read: %s\n", ++n, NumberAttribute<std::int32_t>(m, kMsgAttrNumber),
                        NumberAttribute<std::uint32_t>(m, kMsgAttrStamp), r->Unreadable());
            continue;
        }
        // Each line gives the place, number, stamp, flags in hex, date and time, then content
        // summary | subject | sender.
        std::printf(
            "%d %d %u 0x%04X %s %s | %s | %s\n", ++n, NumberAttribute<std::int32_t>(m, kMsgAttrNumber),
            NumberAttribute<std::uint32_t>(m, kMsgAttrStamp), NumberAttribute<std::uint16_t>(m, kMsgAttrFlags),
            DateTime(NumberAttribute<std::uint32_t>(m, kMsgAttrDate), NumberAttribute<std::uint32_t>(m, kMsgAttrTime))
                .c_str(),
            Utf8Attribute(m, kMsgAttrContentSummary).c_str(), Utf8Attribute(m, kFieldIdSubject).c_str(),
            Utf8Attribute(m, kFieldIdSender).c_str());
    }
    // After the entries, the counts are read straight from the user file: the container record's
    // message and unread words, and the owner record's totals.
    CDbFile& db = *session.UserDb();
    const std::uint32_t c = m.Container();
    std::uint32_t owner = db.ReadLink(kHdrPostOfficeRecord);
    // The totals read as 0 when the owner record does not lie in the file.
    if (!RecordFits(db, owner, kOwnerUnreadTotal + 4)) owner = 0;
    std::printf("messages %d unread %d, owner messages %u unread %u\n",
                static_cast<std::int16_t>(db.ReadWord(c + kCtrMessages)),
                static_cast<std::int16_t>(db.ReadWord(c + kCtrUnread)),
                owner ? db.ReadLink(owner + kOwnerMessageTotal) : 0,
                owner ? db.ReadLink(owner + kOwnerUnreadTotal) : 0);
    // When some entries could not be read, one summary line follows, for example "2 of 5 messages
    // cannot be read".
    if (unreadable)
        PrintStatusLine("messages", kGeneral,
                        std::string(FatalMeaning(kGeneral)) + ": " + std::to_string(unreadable) + " of " +
                            std::to_string(n) + " messages cannot be read");
    // Either a loop or an unreadable entry makes this false, and RunMessagesCommand then exits as
    // damaged.
    return whole && unreadable == 0;
}

}  // namespace

// Prints one stored message as KEY VALUE lines, then its addressee groups and identity. content is
// TrailingOffset less HeadLength, the bytes after the head, or 0 with no held record. An 18-byte
// body shows "content 18".
void ShowMessage(CSession& session, CMessageList& m) {
    const auto number = NumberAttribute<std::int32_t>(m, kMsgAttrNumber);
    const auto stamp = NumberAttribute<std::uint32_t>(m, kMsgAttrStamp);
    CMessageRecordParser* r = m.HeldRecord();
    const std::uint32_t content = r ? r->TrailingOffset() - r->HeadLength() : 0;
    std::printf("number %d\nstamp %u\nreferences %d\ntotal %u\ncontent %u\nitems %u\nparts %u\n", number, stamp,
                StoredCount(session, number, stamp), NumberAttribute<std::uint32_t>(m, kMsgAttrTotal), content,
                NumberAttribute<std::uint16_t>(m, kMsgAttrItemCount),
                NumberAttribute<std::uint16_t>(m, kMsgAttrPartCount));
    std::printf("summary %s\nsubject %s\nsender %s\n", Utf8Attribute(m, kMsgAttrContentSummary).c_str(),
                Utf8Attribute(m, kFieldIdSubject).c_str(), Utf8Attribute(m, kFieldIdSender).c_str());
    std::printf("addressees %s\n", Utf8Attribute(m, kMsgAttrAddresseeSummary).c_str());
    // Reads the recipients of the stored (open) message through RecipientSelector, not the
    // composing list that ShowAddressing reads.
    CRecipientList recipients(&m, RecipientSelector(&m, kOpenRecipients));
    const std::int32_t n = recipients.Count();
    for (std::int32_t p = 1; p <= n; ++p) {
        recipients.SetPosition(p);
        const CRecipientList::Group g = recipients.ReadGroup(recipients.CurrentField());
        std::string line = "group " + std::to_string(g.code) + " " + text::AnsiToUtf8(g.text);
        for (const std::string& route : g.routes) line += " | route " + text::AnsiToUtf8(route);
        if (g.hasDirectoryName) line += " | name " + text::AnsiToUtf8(g.directoryName);
        std::printf("%s\n", line.c_str());
    }
    std::printf("identity 0x%08X\n", NumberAttribute<std::uint32_t>(m, kMsgAttrIdentity));
}

namespace {

// Moves the list to its n-th message (1 first); false when there is none.
bool ToMessage(CMessageList& m, long long n) {
    // Takes First, then n−1 steps of Next: n=3 means First and two Next calls. An n of 1 or less
    // stays on the first message. The answer is false for an empty container or a chain that ends
    // early.
    std::int32_t at = m.First();
    for (long long i = 1; at != 0 && i < n; ++i) at = m.Next();
    return at != 0;
}

// verb is empty when the command names no action; kind and target are filled only for copy and
// move.
struct Action {
    std::string verb;
    long long n = 0;
    std::string kind, target;
};

// The words are: w[0] to w[4] for the command, FOLDER, NAME, KIND and CONTAINER; w[5] the verb;
// and w[6] N. Copy and move add KIND and TARGET as w[7] and w[8], so the size must be exactly 7 or
// 9. N must lie in 1 to 32767.
Action ParseAction(const std::vector<std::string>& w) {
    Action a;
    if (w.size() == 5) return a;
    a.verb = w[5];
    const bool transfer = a.verb == "copy" || a.verb == "move";
    if (a.verb != "read" && a.verb != "unread" && a.verb != "delete" && a.verb != "show" && !transfer)
        throw cmdline::UsageError("an action is read, unread, delete, copy, move or show, not " + a.verb);
    if (w.size() != (transfer ? 9u : 7u))
        throw cmdline::UsageError(a.verb + (transfer ? " needs N, KIND and TARGET" : " needs N"));
    const auto n = cmdline::Integer(w[6], 1, 32767);
    if (!n) throw cmdline::UsageError("N is a message's place from 1, not " + w[6]);
    a.n = *n;
    if (transfer) {
        a.kind = w[7];
        a.target = w[8];
    }
    return a;
}

// First moves to the N-th message. Only show, read and unread refuse a message still being
// written; delete, copy and move go ahead. Read sets the flags attribute to 1 and unread sets it
// to 0. Copy and move add this message to the target list that FileInto opens.
bool Act(CSession& session, CMessageList& m, const Action& a, const Front& front) {
    if (!ToMessage(m, a.n)) {
        std::printf("%s: no message %lld\n", a.verb.c_str(), a.n);
        return false;
    }
    if ((a.verb == "show" || a.verb == "read" || a.verb == "unread") && BeingWritten(session, m)) {
        std::printf("%s: message %lld is being written: status %d\n", a.verb.c_str(), a.n, kNotReadable);
        return false;
    }
    if (a.verb == "show") {
        if (!ReadableOrSaid("show", m)) return false;
        ShowMessage(session, m);
        return true;
    }
    if (a.verb == "read" || a.verb == "unread") {
        const std::uint16_t value = a.verb == "read" ? 1 : 0;
        return Print(front, a.verb.c_str(), m.SetAttribute(kMsgAttrFlags, &value));
    }
    if (a.verb == "delete") return Print(front, "delete", m.Destroy());
    return FileInto(session, a.kind, a.target, [&](CMessageList& target) {
        return Print(front, a.verb.c_str(), target.Add(&m, a.verb == "copy" ? kMsgAddCopy : kMsgAddMove, nullptr));
    });
}

}  // namespace

// The not-found line uses kind exactly as given, so it reads "folders X: not found". The target
// message list is built on the positioned chain and lives only while act runs.
bool FileInto(CSession& session, const std::string& kind, const std::string& container,
              const std::function<bool(CMessageList&)>& act) {
    std::unique_ptr<CContainerList> chain = ChainOf(kind, session);
    const std::uint32_t at = FindContainer(*chain, container, kind.c_str());
    if (at == 0) return false;
    chain->SetPosition(static_cast<std::int32_t>(at));
    CMessageList target(chain.get());
    return act(target);
}

// Gives other command files the same exact conversion that Ansi applies here.
std::string AnsiText(const std::string& utf8) { return Ansi(utf8); }

bool WithMessage(CSession& session, const std::string& kind, const std::string& container, long long n,
                 const std::function<bool(CMessageList&)>& act) {
    // Refuses before any lookup when the login has no user file, because every container read here
    // goes through it.
    if (!session.UserDb()) {
        std::printf("the login has no user file\n");
        return false;
    }
    std::unique_ptr<CContainerList> chain = ChainOf(kind, session);
    const std::uint32_t at = FindContainer(*chain, container, kind == "folders" ? "folder" : "container");
    if (at == 0) return false;
    chain->SetPosition(static_cast<std::int32_t>(at));
    CMessageList m(chain.get());
    if (!ToMessage(m, n)) {
        std::printf("no message %lld\n", n);
        return false;
    }
    return act(m);
}

bool IsMessagesCommand(const std::string& command) { return command == "messages"; }

// The shared kind goes to RunSharedMessages before any other check. Every command-line check, the
// action included, runs before WithSession, so a wrong line shows the usage without logging in.
// Act runs before ListMessages, so the listing shows the action's result, and the listing still
// runs when the action fails.
int RunMessagesCommand(const std::vector<std::string>& w, const Front& front) {
    if (w.size() < 5) throw cmdline::UsageError("messages needs FOLDER, NAME, KIND and CONTAINER");
    if (w[3] == "shared") return RunSharedMessages(w, front);
    if (w[3] != "folders" && w[3] != "containers")
        throw cmdline::UsageError("KIND is folders or containers, not " + w[3]);
    const Action action = ParseAction(w);
    if (!action.kind.empty() && action.kind != "folders" && action.kind != "containers")
        throw cmdline::UsageError("KIND is folders or containers, not " + action.kind);
    return WithSession(w[1], w[2], front, [&](CSession& session) {
        if (!session.UserDb()) {
            std::printf("the login has no user file\n");
            return cmdline::kExitRefused;
        }
        bool ok = true, damaged = false;
        std::unique_ptr<CContainerList> chain = ChainOf(w[3], session);
        const std::uint32_t container = FindContainer(*chain, w[4], w[3] == "folders" ? "folder" : "container");
        if (container == 0) {
            ok = false;
        } else {
            chain->SetPosition(static_cast<std::int32_t>(container));
            CMessageList m(chain.get());
            if (!action.verb.empty()) ok = Act(session, m, action, front);
            // A damaged listing decides the exit status whatever the action answered.
            if (!ListMessages(session, m)) damaged = true;
        }
        // Damage outweighs a refusal: exit status 2.
        return damaged ? cmdline::kExitDamaged : ExitStatus(ok);
    });
}

}  // namespace orvo::postoffice::poctl
