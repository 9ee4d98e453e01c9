/*
 * Copies a stored message from one logged-in session into another session, or moves it there. The
 * destination is either the target's current folder or the target's container of the same kind
 * whose whole name matches the source container, which is made when missing. RemoteCopy finds the
 * destination first. With duplicate checking it walks the destination for a message with the same
 * identity value, and checks again inside the writer's filing update for messages filed since that
 * walk. The source's stored fields and contents are then streamed through a reader and a writer
 * CFilingList. After filing, a copy may answer the source's pending receipt, while a move destroys
 * the source.
 */
#include "postoffice/objects/remote_copy.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/base/faults/faults.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/container_message_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/filing_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/receipt_message.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/name_hash.h"

namespace orvo::postoffice {
namespace {

// Reached only on a move, between filing the copy and destroying the source. A process killed
// there leaves the message in both places.
faults::StepHook<RemoteCopyStep> stepHook;

std::string RecordText(CMessageRecordParser& record, std::uint32_t id, std::uint16_t position) {
    char text[kAttributeBufferSize] = {};
    // A missing attribute yields an empty text. The last byte is forced to zero so an unterminated
    // attribute cannot run past the buffer.
    if (!record.GetAttribute(id, text, position)) return {};
    text[kAttributeBufferSize - 1] = 0;
    return text;
}

// A message being composed in the target that keeps its parts when it goes:
// they are the copied record's, not spool files of its own.
class CCopiedMessage : public CMessageList {
public:
    // The copy's items belong to the copied record, so they must outlive this object when it is
    // destroyed.
    explicit CCopiedMessage(CDirectorySession* session) : CMessageList(session) { keepItems_ = 1; }
};

bool LoggedIn(CDirectorySession* session) {
    // A null session counts as not logged in. Any login type between user and post office name is
    // accepted.
    const std::uint32_t type = session ? session->LoginType() : kLoginNone;
    return type >= kLoginUser && type <= kLoginPostOfficeName;
}

// Whether the stored message (number, stamp) of `session` loads and has the
// identity; one that does not load is no duplicate.
bool HasIdentity(CDirectorySession* session, std::int32_t number, std::uint32_t stamp, std::uint32_t identity) {
    // Number zero means no stored message. A record that fails to load has length zero and never
    // matches.
    if (number == 0) return false;
    CMessageRecordParser record(session, number, stamp);
    return record.Length() != 0 && IdentityValue(record) == identity;
}

// Where the copy goes: the destination container and its kind in the
// target, and whether it was made now.
struct Destination {
    std::int16_t status = 0;
    std::uint32_t container = 0;
    std::uint32_t kind = 0;
    bool created = false;
};

// The container whole names are compared by (FindName's flags).
constexpr std::uint32_t kWholeName = 1;

std::unique_ptr<CContainerList> ListOfKind(CDirectorySession* session, std::uint32_t kind) {
    if (kind == kKindFolders) return std::unique_ptr<CContainerList>(new (std::nothrow) CFolderList(session));
    if (kind == kKindSharedContainers)
        return std::unique_ptr<CContainerList>(new (std::nothrow) CSharedContainerList(session));
    return std::unique_ptr<CContainerList>(new (std::nothrow) CContainerList(session));
}

Destination FindDestination(CMessageList& message, CDirectorySession* target) {
    Destination d;
    const std::uint32_t kind = message.ParentKind();
    if (kind == kKindFolders) {
        std::unique_ptr<CContainerList> folders = ListOfKind(target, kKindFolders);
        // Folders need no name lookup. The copy goes to whatever folder the target has current,
        // and fails when the target has no user database or no current folder.
        if (!folders || !target->UserDb() || folders->Current() <= 0) return {kNoList};
        return {0, static_cast<std::uint32_t>(folders->Current()), kKindFolders, false};
    }
    if (kind != kKindContainers && kind != kKindSharedContainers) return {kNotPermitted};
    // Only a source in a post office session may copy out of a shared container.
    if (kind == kKindSharedContainers && !message.Session()->IsPostOfficeSession()) return {kNotPermitted};
    std::unique_ptr<CContainerList> from = ListOfKind(message.Session(), kind);
    std::unique_ptr<CContainerList> to = ListOfKind(target, kind);
    if (!from || !to) return {kNoList};
    from->SetPosition(static_cast<std::int32_t>(message.Container()));
    char name[kAttributeBufferSize] = {};
    // A message with no container, or a container whose name cannot be read, gives a bare -1 with
    // no destination.
    if (message.Container() == 0 || !from->GetAttribute(kCtrAttrName, name)) return {-1};
    d.kind = kind;
    const std::int32_t found = to->FindName(kWholeName, name);
    if (found > 0) {
        d.container = static_cast<std::uint32_t>(found);
        return d;
    }
    // A container made here is flagged as created, and RemoteCopy then skips the duplicate walk
    // because the new container holds no earlier message.
    d.status = to->Create(name);
    if (d.status != 0) return d;
    d.container = static_cast<std::uint32_t>(to->Current());
    d.created = true;
    return d;
}

// The duplicate check: the destination's messages as the walk saw them, to
// look again inside the filing's update at those filed since.
class DuplicateCheck {
public:
    DuplicateCheck(CDirectorySession* target, const Destination& d, std::uint32_t identity)
        : target_(target), destination_(d), identity_(identity) {}

    // Walks the destination: true when a message there has the identity.
    bool Walk() {
        // The list kind follows the destination, and shared containers need CContainerMessageList
        // to read their messages.
        std::unique_ptr<CContainerList> list = ListOfKind(target_, destination_.kind);
        if (!list) return false;
        list->SetPosition(static_cast<std::int32_t>(destination_.container));
        std::unique_ptr<CMessageList> messages;
        if (destination_.kind == kKindSharedContainers)
            messages.reset(new (std::nothrow) CContainerMessageList(list.get()));
        else
            messages.reset(new (std::nothrow) CMessageList(list.get()));
        if (!messages) return false;
        // The task is sized by the message count, clamped at zero for a negative count, and
        // stepped once per message.
        CTask task(target_->TaskProc(), kTaskDuplicateCheck, messages.get(),
                   static_cast<std::uint32_t>(std::max<std::int32_t>(messages->Count(), 0)));
        bool found = false;
        for (std::int32_t at = messages->First(); at != 0 && !found; at = messages->Next()) {
            task.Step();
            // The positions seen here are compared later. FiledSince matches them against chain
            // offsets, and SharedFiledSince starts after highest_ as an ordinal.
            seen_.insert(at);
            highest_ = std::max(highest_, at);
            const MessageEntry e = messages->EntryRef();
            found = HasIdentity(target_, e.number, e.stamp, identity_);
        }
        task.End();
        return found;
    }

    // Inside the filing's update: a message filed since the walk has the
    // identity.
    bool FiledSince(CDbFile& db) {
        if (destination_.kind == kKindSharedContainers) return SharedFiledSince(db);
        const std::uint32_t limit = db.WalkLimit();
        std::uint32_t steps = 0;
        for (std::uint32_t at = db.ReadLink(destination_.container + kContainerMessageRoot); at != 0;
             at = db.ReadLink(at + kMsgEntryNext)) {
            // An odd offset, an entry running past the file or more steps than the walk limit
            // stops the recheck. A damaged or looping chain then counts as no duplicate instead of
            // being followed.
            if (at % 2 != 0 || !RecordFits(db, at, kMessageEntrySize) || ++steps > limit) return false;
            if (seen_.count(static_cast<std::int32_t>(at))) continue;
            const auto number = static_cast<std::int32_t>(db.ReadLink(at + kMsgEntryNumber));
            if (HasIdentity(target_, number, db.ReadLink(at + kMsgEntryStamp), identity_)) return true;
        }
        return false;
    }

private:
    bool SharedFiledSince(CDbFile& db) {
        // Ordinals above the highest one the walk saw, up to the container's current highest, are
        // those filed since. Indexes that no longer exist are skipped.
        const auto highest = static_cast<std::int16_t>(db.ReadWord(destination_.container + kContainerHighestOrdinal));
        for (std::int32_t ordinal = highest_ + 1; ordinal <= highest; ++ordinal) {
            const std::uint32_t at =
                db.FindIndexEntry2(destination_.container + kContainerMessageRoot, kSharedIndexEntrySize, ordinal);
            if (at == 0) continue;
            const auto number = static_cast<std::int32_t>(db.ReadLink(at));
            // A shared index entry holds the message number first and its stamp four bytes on.
            if (HasIdentity(target_, number, db.ReadLink(at + 4), identity_)) return true;
        }
        return false;
    }

    CDirectorySession* target_;
    Destination destination_;
    std::uint32_t identity_;
    std::set<std::int32_t> seen_;
    std::int32_t highest_ = 0;
};

// Copies the contents in 512-byte pieces; true when every byte went across.
bool CopyContents(CFilingList& reader, CFilingList& writer) {
    std::uint8_t piece[kRemoteCopyPiece];
    // Loops until the reader's done count reaches its span. A zero-length read or a short write
    // fails the whole copy, so a partial body is never filed.
    while (reader.Done() < reader.Span()) {
        const std::uint16_t got = reader.ReadContent(kRemoteCopyPiece, piece);
        if (got == 0 || writer.WriteContent(got, piece) != got) return false;
    }
    return true;
}

}  // namespace

void SetRemoteCopyStepHookForTesting(std::function<void(RemoteCopyStep)> hook) { stepHook.Set(std::move(hook)); }

std::uint32_t IdentityValue(CMessageRecordParser& record) {
    std::uint16_t position = 0;
    const std::uint16_t sender = record.ReadField(kSelSenderGroup, &position);
    const std::string name = sender ? RecordText(record, kContentAttrText, sender) : std::string();
    const std::string office = sender ? RecordText(record, kFieldIdRoute, sender) : std::string();
    const std::string subject = RecordText(record, kFieldIdSubject, 0);
    const std::uint32_t date = record.Date(), time = record.Time();
    char when[32];
    // Packs the three low bytes of date and time as two decimal digits each. A date of 0x180305
    // and a time of 0x0E1E00 give "240305143000".
    std::snprintf(when, sizeof when, "%02d%02d%02d%02d%02d%02d", static_cast<int>((date >> 16) & 0xFF),
                  static_cast<int>((date >> 8) & 0xFF), static_cast<int>(date & 0xFF),
                  static_cast<int>((time >> 16) & 0xFF), static_cast<int>((time >> 8) & 0xFF),
                  static_cast<int>(time & 0xFF));
    const std::uint32_t low = NameHash(name + "/" + subject);
    const std::uint32_t high = NameHash(office + "/" + when);
    // The sum wraps modulo 2^32. Because low is a full 32-bit hash, its upper half adds onto
    // high's shifted bits.
    return high * 65536u + low;
}

std::int16_t RemoteCopy(CMessageList& message, CDirectorySession* target, std::uint32_t flags) {
    CDirectorySession* session = message.Session();
    if (!LoggedIn(target)) return kNoLogin;
    // Copying into the same session is refused.
    if (target == session) return -1;
    const MessageEntry entry = message.EntryRef();
    CMessageRecordParser* source = message.HeldRecord();
    if (message.Current() == 0 || entry.number == 0 || !source) return -1;
    const Destination destination = FindDestination(message, target);
    if (destination.status != 0) return destination.status;

    std::unique_ptr<DuplicateCheck> check;
    // The walk runs before any filing starts. Messages filed by others after it are caught by the
    // filing check installed at 653.
    if ((flags & kRemoteCheckDuplicate) && !destination.created) {
        check = std::make_unique<DuplicateCheck>(target, destination, IdentityValue(*source));
        if (check->Walk()) return kDuplicate;
    }
    CFilingList reader(&message);
    if (reader.Begin(0, 0, 0, 0) != 0) return -1;
    std::vector<std::uint8_t> fields;
    CCopiedMessage copy(target);
    CMessageRecordParser* record = copy.HeldRecord();
    if (!reader.ReadStoredFields(&fields) || !record ||
        !record->TakeStoredFields(fields.data(), static_cast<std::uint32_t>(fields.size()))) {
        (void)reader.End();
        return -1;
    }
    // Only the masked bits of the source's entry flags are carried over to the copy.
    auto entryFlags = static_cast<std::uint16_t>(entry.flags & 0x1B);
    const bool move = flags & kRemoteMove;
    // With automatic receipts on, a plain copy is filed as read with no receipt asked. The source
    // answers the receipt instead, after filing.
    if (!move && session->AutoReceiptFlag())
        entryFlags = static_cast<std::uint16_t>((entryFlags | kMsgEntryRead) & ~kMsgEntryReceiptAsked);
    CFilingList writer(&copy);
    if (writer.Begin(kFilingWriter, destination.container, destination.kind, entryFlags) != 0) {
        (void)reader.End();
        return -1;
    }
    // The writer calls this during its update, so a duplicate filed concurrently since the walk
    // can still stop the filing.
    if (check) writer.SetFilingCheck([&check](CDbFile& db) { return check->FiledSince(db); });
    const bool copied = CopyContents(reader, writer);
    // A source freed meanwhile gave bytes that are not its own.
    if (reader.End() != 0 || !copied) {
        writer.Abandon();
        return -1;
    }
    const std::int16_t filed = writer.End();
    // Any filing status, such as a refusal from the filing check, is returned as is.
    if (filed != 0) return filed;
    if (!move) {
        // The copy answers a receipt the source still owes, once.
        if (session->AutoReceiptFlag() && (entry.flags & kMsgEntryReceiptAsked)) {
            const std::uint16_t cleared = 0;
            (void)message.SetAttribute(kMsgAttrReceiptFlag, &cleared);
            SendReceipt(message);
        }
        return 0;
    }
    stepHook.Reach(RemoteCopyStep::CopyFiled);
    // The source is destroyed only after the copy is filed. A failure or kill at this point leaves
    // two copies rather than none.
    return message.Destroy();
}

}  // namespace orvo::postoffice
