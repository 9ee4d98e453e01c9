/*
 * Lists the messages of one container as a chain of entries in the user database, and composes,
 * sends, copies, moves and removes messages through it. current_ holds the address of the entry
 * the list stands on, and container_ holds the address of the container whose root link starts the
 * chain. After each move, LoadCurrent points record_, a shared message record parser, at that
 * entry's stored message. Attribute reads and writes go through record_, while read state, removal
 * and filing change the entry words and the container and owner counters inside
 * BeginUpdate/EndUpdate brackets. CMessageContentList reuses the composing path to build a message
 * holding another message's items and enclosures.
 */
#include "postoffice/objects/message_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/objects/message_header.h"
#include "postoffice/objects/receipt_message.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/remote_copy.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

// Copies n bytes of value into the caller's buffer. With no buffer it first allocates at least
// kAttributeBufferSize bytes, so the answer can be used as a whole attribute buffer; for example,
// n=2 still allocates kAttributeBufferSize bytes. The result is null only when that allocation
// fails.
void* AnswerBytes(void* buffer, const void* value, std::size_t n) {
    void* out = buffer ? buffer : EngineAlloc(std::max<std::size_t>(n, kAttributeBufferSize));
    if (out) std::memcpy(out, value, n);
    return out;
}
// Answers a number by its own bytes: a uint16_t answers 2 bytes and a pointer answers
// sizeof(void*) bytes.
template <typename T>
void* AnswerNumber(void* buffer, T value) {
    return AnswerBytes(buffer, &value, sizeof value);
}

// End of the owner record's totals: one 4-byte link past the unread total. RecordFits checks that
// the owner record reaches this far before any total is read or written.
constexpr std::uint32_t kOwnerTotalsEnd = kOwnerUnreadTotal + 4;
constexpr std::uint32_t kMessageKinds = 0x2004;
// Entry flag bits carried from the source entry onto the new entry when CopyOrMove files a
// message.
constexpr std::uint16_t kCopiedFlags = 0x1B;
// Prefix that ContentSummary compares, without case, against a text item's name.
constexpr const char* kDirectoryUpdateItem = "TSVUPDAT";

// True only for a non-null list whose kind shares a bit with kMessageKinds and whose dynamic type
// is a CMessageList, so callers may static_cast it afterwards.
bool IsMessage(CObjectList* list) {
    return list && (list->Kind() & kMessageKinds) && dynamic_cast<CMessageList*>(list);
}

// Lowers a counter read as signed, stopping at zero: 5 gives 4 and 1 gives 0. A zero word, or a
// word with its top bit set such as 0x8001 (negative), gives 0.
std::uint16_t LowerWord(std::uint16_t v) {
    const auto s = static_cast<std::int16_t>(v);
    return static_cast<std::uint16_t>(s > 0 ? s - 1 : 0);
}

// A record answer copied into the caller's buffer at the value's size: the
// record writes whole attribute buffers.
void* RecordAnswer(CMessageRecordParser& record, std::uint32_t id, void* buffer, std::uint16_t field) {
    // The record fills a whole zeroed local buffer, and only the first n bytes reach the caller;
    // with a null buffer AnswerBytes allocates instead.
    std::uint8_t local[kAttributeBufferSize] = {};
    if (!record.GetAttribute(id, local, field)) return nullptr;
    // Word-typed attributes and send options answer 2 bytes, and other values 4. Texts answer
    // their length plus the terminator, at most kAttributeBufferSize bytes in all; for example,
    // "abc" gives n=4.
    std::size_t n = AttrType(id) == kAttrTypeWord || id == kFieldIdSendOptions ? 2 : 4;
    // Route and directory-name fields answer texts under their bare selectors.
    if (AttrType(id) == kAttrTypeText || id == kFieldIdRoute || id == kFieldIdDirectoryName || id == 0x10000)
        n = strnlen(reinterpret_cast<const char*>(local), kAttributeBufferSize - 1) + 1;
    // The application field holds the 12 bytes PrepareStore writes from SenderStamp, so it answers
    // at that fixed size.
    if (id == kFieldIdApplication) n = 12;
    return AnswerBytes(buffer, local, n);
}

// Read-ahead on a store for the span of one answer, as it was afterwards.
class ReadAheadScope {
public:
    // Notes whether read-ahead was on before switching it on. With a null store neither the
    // constructor nor the destructor touches anything.
    explicit ReadAheadScope(CMessageStoreFile* store) : store_(store), was_(store && store->ReadAhead()) {
        if (store_) store_->SetReadAhead(true);
    }
    ~ReadAheadScope() {
        if (store_) store_->SetReadAhead(was_);
    }
    // Not copyable, so exactly one scope restores a given store's earlier setting.
    ReadAheadScope(const ReadAheadScope&) = delete;
    ReadAheadScope& operator=(const ReadAheadScope&) = delete;

private:
    CMessageStoreFile* store_;
    bool was_;
};

// Compares until the prefix's terminator, so an empty prefix matches any text.
bool StartsWithoutCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (CharUpper(static_cast<std::uint8_t>(*text)) != CharUpper(static_cast<std::uint8_t>(*prefix))) return false;
    return true;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------

CMessageList::CMessageList(CDirectorySession* session) : CObjectList(session) {
    // A list made from a session composes a new message: it has no container, and its record
    // starts with the login's originator, route and sender fields.
    kind_ = kKindMessages;
    database_ = session_->UserDb();
    // nothrow: a failed allocation leaves record_ null, and the methods below check for that
    // before using it.
    record_ = new (std::nothrow) CMessageRecordParser(session_, 0, 0);
    WriteOriginatorAndSender();
}

// From a container or folder list, the list walks that container. From another message list, it
// starts a new message that takes the parent's items through Add with kMsgAddItems.
CMessageList::CMessageList(CObjectList* parent) : CObjectList(parent) {
    kind_ = kKindMessages;
    database_ = session_->UserDb();
    parentKind_ = parent->Kind();
    if (dynamic_cast<CContainerList*>(parent) && (parentKind_ == kKindContainers || parentKind_ == kKindFolders)) {
        std::int32_t at = 0;
        // Only a positive position is taken as the container address.
        if (parent->GetAttribute(kAttrPosition, &at) && at > 0) container_ = static_cast<std::uint32_t>(at);
        record_ = new (std::nothrow) CMessageRecordParser(session_, 0, 0);
        // Ties the record to this list's kind and container before any entry is current (entry
        // word 0).
        if (record_) record_->SetListWords(kKindMessages, 0, container_);
    } else if (IsMessage(parent)) {
        auto* source = static_cast<CMessageList*>(parent);
        record_ = new (std::nothrow) CMessageRecordParser(session_, 0, 0);
        // Without a record nothing further is set up, and Add is not reached.
        if (!record_) return;
        WriteOriginatorAndSender();
        record_->SetListWords(parentKind_, 0, source->container_);
        record_->SetRecordKind(kRecordKindMessage);
        (void)Add(parent, kMsgAddItems, nullptr);
    }
}

CMessageList::~CMessageList() {
    if (!record_) return;
    // Only a list that was never positioned, has no container or kept items, and whose record was
    // never stored counts as a message being composed.
    if (current_ == 0 && container_ == 0 && keepItems_ == 0 && record_->Number() == 0) {
        // A message being composed takes its spool files with it.
        CItemStore parts(this);
        // Repeats First then Destroy until Destroy answers non-zero.
        for (parts.First(); parts.Destroy() == 0; parts.First()) {
        }
    }
    // Release drops this list's hold only: a content list may still hold the same record (see
    // HolderCount in LoadCurrent).
    record_->Release();
}

void CMessageList::WriteOriginatorAndSender() {
    if (!record_) return;
    std::string originator = session_->UserName();
    // With no login entry or an empty user name, the administrator name is the originator.
    if (session_->LoginEntry() == 0 || originator.empty()) originator = kAdministratorName;
    std::string alias;
    CDbFile* directory = session_->DirectoryDatabase();
    if (const std::uint32_t entry = session_->LoginAlias();
        entry != 0 && directory && RecordFits(*directory, entry, kEntrySize))
        alias = FirstLastForm(ReadStoredName(*directory, entry));
    const std::string route = session_->RouteName();
    (void)record_->WriteField(kFieldIdOriginator, originator.c_str());
    (void)record_->WriteField(kFieldIdRoute, route.c_str());
    if (!alias.empty()) (void)record_->WriteField(kFieldIdDirectoryName, alias.c_str());
    (void)record_->WriteField(kFieldIdSender, alias.empty() ? originator.c_str() : alias.c_str());
    if (!alias.empty()) (void)record_->WriteField(kFieldIdDirectoryName, alias.c_str());
}

CMessageHeader* CMessageList::Header() { return record_ ? HeaderOf(*record_) : nullptr; }

// ---- navigation ------------------------------------------------------------------------

bool CMessageList::ContainerReadable() {
    // Container addresses are non-zero and even, and the whole container record must fit in the
    // database; 0 or an odd address answers false.
    return database_ && container_ != 0 && container_ % 2 == 0 &&
           RecordFits(*database_, container_, kContainerRecordSize);
}

bool CMessageList::EntryReadable(std::uint32_t at) {
    // Same checks as for containers, against the size of a message entry.
    return database_ && at != 0 && at % 2 == 0 && RecordFits(*database_, at, kMessageEntrySize);
}

// True when CurrentIsValid accepts the entry. Otherwise it is true only for an entry without a
// back link that the container's forward chain still reaches.
bool CMessageList::CurrentChained() {
    if (CurrentIsValid()) return true;
    // An entry another client filed without a back link: found by walking
    // the container's chain.
    const auto at = static_cast<std::uint32_t>(current_);
    // An entry that has a back link but failed CurrentIsValid is not searched for.
    if (!EntryReadable(at) || !ContainerReadable() || database_->ReadLink(at + kMsgEntryPrev) != 0) return false;
    WalkGuard guard(database_);
    for (std::uint32_t e = database_->ReadLink(container_ + kContainerMessageRoot); e != 0;
         e = database_->ReadLink(e + kMsgEntryNext)) {
        if (e == at) return true;
        // The walk gives up at the first unreadable link, so a chain broken ahead of the entry
        // answers false.
        if (!EntryReadable(e)) return false;
        guard.Step();
    }
    return false;
}

std::int32_t CMessageList::FirstEntry() {
    if (!ContainerReadable()) return 0;
    // The container's root slot holds the address of the first entry; an empty or unreadable chain
    // answers 0.
    const std::uint32_t first = database_->ReadLink(container_ + kContainerMessageRoot);
    return EntryReadable(first) ? static_cast<std::int32_t>(first) : 0;
}

std::int32_t CMessageList::StepForward() {
    if (current_ == 0 || !EntryReadable(static_cast<std::uint32_t>(current_))) return 0;
    // Answers 0 at the end of the chain (link 0) or when the next link is not a readable entry.
    const std::uint32_t next = database_->ReadLink(static_cast<std::uint32_t>(current_) + kMsgEntryNext);
    return EntryReadable(next) ? static_cast<std::int32_t>(next) : 0;
}

std::int32_t CMessageList::StepBack() {
    if (current_ == 0 || !EntryReadable(static_cast<std::uint32_t>(current_))) return 0;
    // The first entry's back link names the container's root slot. For example, with container_ at
    // 0x200, a back link of 0x200 + kContainerMessageRoot means there is no earlier entry, and the
    // answer is 0.
    const std::uint32_t prev = database_->ReadLink(static_cast<std::uint32_t>(current_) + kMsgEntryPrev);
    if (prev == container_ + kContainerMessageRoot) return 0;
    return EntryReadable(prev) ? static_cast<std::int32_t>(prev) : 0;
}

std::int32_t CMessageList::First() {
    // Resets the base walk state before choosing the first entry. On an empty chain current_ keeps
    // its old value and 0 is answered.
    StartWalk();
    const std::int32_t first = FirstEntry();
    if (first == 0) return 0;
    current_ = first;
    // Marks a forward walk, so later GetAttribute calls turn on read-ahead on the record's store.
    walkingForward_ = true;
    LoadCurrent();
    return current_;
}

std::int32_t CMessageList::Next() {
    // Next leaves walkingForward_ as First set it. The record is reloaded only when the base walk
    // reached an entry.
    const std::int32_t r = CObjectList::Next();
    if (r != 0) LoadCurrent();
    return r;
}

std::int32_t CMessageList::Prev() {
    // A backward walk turns read-ahead off for the following attribute reads.
    walkingForward_ = false;
    const std::int32_t r = CObjectList::Prev();
    if (r != 0) LoadCurrent();
    return r;
}

std::int32_t CMessageList::Last() {
    // Others may have appended since the blocks were read.
    (void)Refresh(0);
    // The session's filing tails are consulted only when the container can be read.
    CFilingTails* tails = database_ && ContainerReadable() ? session_->FilingTails() : nullptr;
    // A list that has not found the end yet starts from where the session
    // last filed into the chain or found its end.
    std::uint32_t at = cachedLast_;
    // cachedLast_ is 0 until this list has found its end or that entry was unlinked (see
    // UnlinkCurrent).
    if (at == 0 && tails) at = tails->NearEnd(*database_, container_);
    WalkGuard guard(database_);
    // Back over removed entries: their links still lead into the chain.
    while (at != 0 && EntryReadable(at) && (database_->ReadWord(at + kMsgEntryFlags) & kMsgEntryRemoved)) {
        guard.Step();
        const std::uint32_t prev = database_->ReadLink(at + kMsgEntryPrev);
        // Reaching the root slot means every entry back to the start is removed, and the search
        // starts over from First.
        at = prev == container_ + kContainerMessageRoot ? 0 : prev;
    }
    // From a live, valid entry the walk goes forward to the true end. Otherwise it walks the whole
    // chain from First, and an empty chain answers 0.
    if (at != 0 && IsValidEntry(static_cast<std::int32_t>(at)) == 1) {
        // On to the true end: others may have appended meanwhile.
        current_ = static_cast<std::int32_t>(at);
        for (std::int32_t next; (next = StepForward()) != 0;) {
            guard.Step();
            current_ = next;
        }
    } else if (First() != 0) {
        for (std::int32_t next; (next = StepForward()) != 0;) {
            guard.Step();
            current_ = next;
        }
    } else {
        return 0;
    }
    // At the end, a caller can only move backward, so read-ahead stays off.
    walkingForward_ = false;
    StartWalk();
    LoadCurrent();
    // Remembered here and in the session's tails, so the next Last starts near the end instead of
    // at the root.
    cachedLast_ = static_cast<std::uint32_t>(current_);
    if (tails) tails->Remember(*database_, container_, cachedLast_);
    return current_;
}

std::int32_t CMessageList::SetPosition(std::int32_t position) {
    // 0, kNoPosition and the current position change nothing and keep the loaded record. Any other
    // value becomes current_ as given and is loaded through EntryRef.
    if (position != 0 && position != kNoPosition && position != current_) {
        StartWalk();
        walkingForward_ = false;
        current_ = position;
        LoadCurrent();
    }
    return current_;
}

std::int32_t CMessageList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    // A position match on the current entry answers at once, without walking or reloading.
    if (id == kAttrPosition && value) {
        std::int32_t position = 0;
        std::memcpy(&position, value, sizeof position);
        if (position == current_) return current_;
    }
    walkingForward_ = false;
    const std::int32_t was = current_;
    const std::int32_t found = CObjectList::Match(id, value, flags);
    // Reloads whenever the base match moved current_, even when it found nothing, so record_
    // always follows current_.
    if (found != 0 || current_ != was) LoadCurrent();
    return found;
}

std::int32_t CMessageList::Count() {
    if (!ContainerReadable()) return 0;
    // The message count is read as a signed word, so a stored 0xFFFF (-1) answers 0.
    return std::max<std::int16_t>(0, static_cast<std::int16_t>(database_->ReadWord(container_ + kCtrMessages)));
}

MessageEntry CMessageList::EntryRef() {
    MessageEntry entry;
    // A default MessageEntry, with number and stamp as it constructs them, stands for no record,
    // no position, or a failed read.
    if (!record_ || current_ == 0) return entry;
    const MessageRef ref{current_, static_cast<std::int32_t>(container_), kKindMessages};
    if (ReadMessageEntry(session_, ref, &entry) != 0) entry = MessageEntry{};
    return entry;
}

void CMessageList::LoadCurrent() {
    if (!record_) return;
    const MessageEntry entry = EntryRef();
    // Two or more holders means another list, such as a content list, still views the old message.
    // Repointing the shared parser would change what that list sees.
    if (record_->HolderCount() >= 2) {
        // A content list still views the old message: it keeps that record.
        auto* fresh = new (std::nothrow) CMessageRecordParser(session_, entry.number, entry.stamp);
        // If the allocation fails, the old record stays, still describing the previous message.
        if (!fresh) return;
        record_->Release();
        record_ = fresh;
    } else {
        record_->SetSource(entry.number, entry.stamp, -1);
    }
    // The record learns which list kind, entry and container it now belongs to.
    record_->SetListWords(kind_, static_cast<std::uint32_t>(current_), container_);
}

// Only a positioned list with a record can be damaged; an unpositioned one never is.
bool CMessageList::Damaged() { return current_ != 0 && record_ && record_->Unreadable() != nullptr; }

// ---- attributes ------------------------------------------------------------------------

std::uint16_t CMessageList::NameGroupField() {
    std::uint16_t position = 0;
    // The originator field is preferred, and the sender field answers only when no originator
    // field exists.
    std::uint16_t field = record_->ReadField(kFieldIdOriginator, &position);
    if (field == 0) {
        // Reset so the sender lookup does not start where the originator lookup left off.
        position = 0;
        field = record_->ReadField(SelectorOfCode(kFieldSender), &position);
    }
    return field;
}

void* CMessageList::ContentSummary(void* buffer) {
    // Slots 0 to 3 mark item types 1 to 4, and slot 4 marks any other type.
    bool types[5] = {};
    std::int32_t items = 0;
    bool directoryUpdate = false;
    {
        CItemList list(this);
        for (std::int32_t i = list.First(); i != 0; i = list.Next()) {
            ++items;
            std::uint16_t type = 0;
            (void)list.GetAttribute(kItemAttrType, &type);
            // A type outside 1 to 4, including 0 when the type attribute could not be read, lands
            // in the fifth slot.
            types[type >= 1 && type <= 4 ? type - 1 : 4] = true;
            char name[kAttributeBufferSize] = {};
            if (type == 3 && list.GetAttribute(kContentAttrText, name) && StartsWithoutCase(name, kDirectoryUpdateItem))
                directoryUpdate = true;
        }
    }
    char text[6] = {};
    // A post office session whose message holds a single text item named with the update prefix
    // answers "u" padded to four places.
    if (session_->IsPostOfficeSession() && items == 1 && directoryUpdate) {
        std::memcpy(text, "u   ", 5);
    } else {
        const char letters[4] = {'t', 'g', 'f', 'x'};
        // Letters for types 1 to 4 in order, with a space for each absent type. For example, types
        // 1 and 3 give "t f ", followed by '?' when an unknown type was seen and by a terminator
        // otherwise.
        for (int i = 0; i < 4; ++i) text[i] = types[i] ? letters[i] : ' ';
        text[4] = types[4] ? '?' : '\0';
    }
    return AnswerBytes(buffer, text, sizeof text);
}

void* CMessageList::AddresseeSummary(void* buffer) {
    std::string text;
    // Tries the To summary first and the Cc summary second. The first list with a current
    // recipient supplies the text, prefixed by engine string 12 or 13.
    for (const auto& [selector, label] : {std::pair{kSelToSummary, 12}, std::pair{kSelCcSummary, 13}}) {
        CRecipientList list(this, selector);
        char name[kAttributeBufferSize] = {};
        if (list.Current() != 0 && list.GetAttribute(kContentAttrText, name)) {
            text = EngineString(label) + name;
            break;
        }
    }
    // Truncated to fit one attribute buffer with its terminator. When neither list has a
    // recipient, a single zero byte is answered.
    text.resize(std::min(text.size(), kAttributeBufferSize - 1));
    return AnswerBytes(buffer, text.c_str(), text.size() + 1);
}

void* CMessageList::GetAttribute(std::uint32_t id, void* buffer) {
    if (!session_) return nullptr;
    // Read-ahead is switched on for this one answer only, and the scope restores the store's
    // earlier setting on every return path.
    const bool positioned = current_ != 0;
    // A walk forward through a container reads the records ahead in one call.
    const ReadAheadScope readAhead(walkingForward_ && positioned && container_ != 0 && record_ ? record_->Store()
                                                                                               : nullptr);
    switch (id) {
        // Answers the address of the parser itself, not a copy of it.
        case kMsgAttrRecord: return record_ ? AnswerNumber(buffer, static_cast<void*>(record_)) : nullptr;
        case kMsgAttrParentKind: return AnswerNumber(buffer, parentKind_);
        case kMsgAttrContainer: return AnswerNumber(buffer, container_);
        case kMsgAttrLogFlag: return AnswerNumber(buffer, logFlag_);
        // The answers in this first switch come from the list or from the entry word and need no
        // parsed message body.
        case kMsgAttrContentSummary: return record_ && !Damaged() ? ContentSummary(buffer) : nullptr;
        case kMsgAttrAddresseeSummary: return record_ && !Damaged() ? AddresseeSummary(buffer) : nullptr;
        case kMsgAttrFlags: {
            // Flags come straight from the entry word, so they are answered even for a damaged
            // record.
            if (!positioned || !EntryReadable(static_cast<std::uint32_t>(current_))) return nullptr;
            return AnswerNumber(buffer, database_->ReadWord(static_cast<std::uint32_t>(current_) + kMsgEntryFlags));
        }
        // Stamp and number are read from the entry again on each call, and answer 0 when it cannot
        // be read.
        case kMsgAttrStamp: return AnswerNumber(buffer, EntryRef().stamp);
        case kMsgAttrNumber: return AnswerNumber(buffer, EntryRef().number);
        default: break;
    }
    if (!record_) return CObjectList::GetAttribute(id, buffer);
    // Nothing of a damaged record is answered as though it were a message.
    if (Damaged()) return nullptr;
    switch (id) {
        case kMsgAttrItemCount: return AnswerNumber(buffer, record_->ItemCount());
        case kMsgAttrPartCount: return AnswerNumber(buffer, record_->PartCount());
        case kMsgAttrTotal: return AnswerNumber(buffer, record_->Total());
        case kMsgAttrDate: return AnswerNumber(buffer, record_->Date());
        case kMsgAttrTime: return AnswerNumber(buffer, record_->Time());
        case kMsgAttrIdentity: return AnswerNumber(buffer, IdentityValue(*record_));
        // These ids answer from the originator group, or failing that the sender group. They
        // answer nothing when the record has neither field.
        case 0x10000003:
        case 0x8000:
        case 0x100000:
        case 0x20000002:
        case 0x20000003:
        case 0x20000004: {
            const std::uint16_t field = NameGroupField();
            if (field == 0) return nullptr;
            return RecordAnswer(*record_, id, buffer, field);
        }
        default: break;
    }
    // Any other id is first asked of the record at field 0, and then of the base list.
    if (void* answer = RecordAnswer(*record_, id, buffer, 0)) return answer;
    return CObjectList::GetAttribute(id, buffer);
}

std::int16_t CMessageList::SetField(std::uint32_t id, const void* value) {
    // Removes every field of this id, then writes one new value at the sender field's place when
    // there is a sender, or writes it plainly. The result is 0, or -2 when the write fails.
    record_->DeleteFields(id);
    std::uint16_t position = 0;
    const std::uint16_t sender = record_->ReadField(SelectorOfCode(kFieldSender), &position);
    const int ok = sender ? record_->InsertFieldValue(sender, id, value) : record_->WriteField(id, value);
    return ok ? 0 : -2;
}

// Removes the field at `field` with the route and directory-name fields
// right behind it (each in turn comes to lie at `field`).
static void DeleteGroup(CMessageRecordParser& record, std::uint16_t field) {
    if (field == 0 || !record.DeleteFieldAt(field)) return;
    // Stops at the first field that is neither route nor directory name, or when no field is left
    // at that place.
    for (const std::uint8_t* w; (w = record.WritableField(field)) != nullptr;) {
        if (w[0] != kFieldRoute && w[0] != kFieldDirectoryName) return;
        if (!record.DeleteFieldAt(field)) return;
    }
}

std::int16_t CMessageList::SetSender(const char* name) {
    std::uint16_t position = 0;
    // A user keeps the originator group: names are read from it first, so
    // a user posts as nobody else.
    if (session_->LoginType() != kLoginUser) DeleteGroup(*record_, record_->ReadField(kFieldIdOriginator, &position));
    position = 0;
    // The old sender's place is read before its group is deleted, so the new sender is inserted
    // where the old group stood.
    const std::uint16_t old = record_->ReadField(SelectorOfCode(kFieldSender), &position);
    DeleteGroup(*record_, old);
    const int ok =
        old ? record_->InsertFieldValue(old, kFieldIdSender, name) : record_->WriteField(kFieldIdSender, name);
    return ok ? 0 : -2;
}

std::int16_t CMessageList::InsertRoute(const char* name) {
    std::uint16_t position = 0;
    // As with the sender: a user keeps the originator group, or a route set
    // first would let the sender set next pass for the poster.
    if (session_->LoginType() != kLoginUser) DeleteGroup(*record_, record_->ReadField(kFieldIdOriginator, &position));
    position = 0;
    const std::uint16_t sender = record_->ReadField(SelectorOfCode(kFieldSender), &position);
    // A route needs a sender field to follow, and answers -1 without one.
    if (sender == 0) return -1;
    // Behind the sender field and the route fields already there.
    std::uint16_t at = position;
    for (const std::uint8_t* w; (w = record_->WritableField(at)) != nullptr && w[0] == kFieldRoute;)
        at = static_cast<std::uint16_t>(at + 2 + w[1]);
    return record_->InsertFieldValue(at, kFieldIdRoute, name) ? 0 : -2;
}

std::int16_t CMessageList::SetReadState(std::int16_t value) {
    // No container answers kNoContainer, and no current entry answers 0 without opening an update.
    if (container_ == 0) return kNoContainer;
    if (current_ == 0) return 0;
    CDbFile& db = *database_;
    db.BeginUpdate();
    // Every return after BeginUpdate first calls EndUpdate.
    if (!ContainerReadable() || !CurrentChained()) {
        db.EndUpdate();
        return -1;
    }
    const auto at = static_cast<std::uint32_t>(current_);
    const std::uint16_t flags = db.ReadWord(at + kMsgEntryFlags);
    const bool wasRead = flags & kMsgEntryRead;
    // 1 or more marks read; 0 or a negative value marks unread.
    const bool read = value >= 1;
    std::uint16_t changed = flags;
    if (read) {
        // Reading clears the receipt request, because the receipt is sent below.
        changed = static_cast<std::uint16_t>((flags | kMsgEntryRead) & ~kMsgEntryReceiptAsked);
    } else {
        // Marking unread keeps the receipt request: it is answered on reading.
        changed = static_cast<std::uint16_t>(flags & ~kMsgEntryRead);
    }
    // The top bit of the flags word is always written as zero.
    db.WriteWord(at + kMsgEntryFlags, changed & 0x7FFF);
    // Taken from the flags as they were before this call, so a receipt is owed only if one was
    // requested.
    const bool owed = read && (flags & kMsgEntryReceiptAsked);
    const bool counting = db.ReadWord(container_ + kCtrFlags) & kCtrIsContainer;
    const std::uint32_t owner = db.ReadLink(kHdrPostOfficeRecord);
    const bool ownerOk = counting && owner != 0 && owner % 2 == 0 && RecordFits(db, owner, kOwnerTotalsEnd);
    // Counters change only on a real change of state, so marking an entry read twice lowers
    // nothing the second time.
    if (read && !wasRead) {
        db.WriteWord(container_ + kCtrUnread, LowerWord(db.ReadWord(container_ + kCtrUnread)));
        if (ownerOk) {
            const std::uint32_t t = db.ReadLink(owner + kOwnerUnreadTotal);
            if (t > 0) db.WriteLink(owner + kOwnerUnreadTotal, t - 1);
        }
    } else if (!read && wasRead) {
        const auto u = static_cast<std::int16_t>(db.ReadWord(container_ + kCtrUnread));
        // A negative stored unread count restarts from 0, so 0xFFFF (-1) becomes 1, and the count
        // stops rising at 0x7FFF.
        if (u < 0x7FFF) db.WriteWord(container_ + kCtrUnread, static_cast<std::uint16_t>(std::max<int>(u, 0) + 1));
        // The owner's unread total is kept only for containers flagged kCtrIsContainer whose owner
        // record fits.
        if (ownerOk) db.WriteLink(owner + kOwnerUnreadTotal, db.ReadLink(owner + kOwnerUnreadTotal) + 1);
    }
    db.EndUpdate();
    // Answered once the entry's update is over.
    if (owed) SendReceipt(*this);
    return 0;
}

std::int16_t CMessageList::ClearReceiptFlag() {
    if (container_ == 0) return kNoContainer;
    if (current_ == 0) return 0;
    CDbFile& db = *database_;
    db.BeginUpdate();
    if (!ContainerReadable() || !CurrentChained()) {
        db.EndUpdate();
        return -1;
    }
    const auto at = static_cast<std::uint32_t>(current_);
    // Clears the receipt request and the top bit together, leaving the unread counts as they are.
    db.WriteWord(at + kMsgEntryFlags, db.ReadWord(at + kMsgEntryFlags) & 0x7FFF & ~kMsgEntryReceiptAsked);
    db.EndUpdate();
    return 0;
}

std::int16_t CMessageList::SetAttribute(std::uint32_t id, const void* buffer) {
    // A null buffer answers -1 before anything is read from it.
    if (!buffer) return -1;
    if (!record_) return CObjectList::SetAttribute(id, buffer);
    switch (id) {
        case kFieldIdSendOptions:
        case kFieldIdPriority: return SetField(id, buffer);
        // The application field is replaced as a whole at the record's default place, not at the
        // sender.
        case kFieldIdApplication: record_->DeleteFields(id); return record_->WriteField(id, buffer) ? 0 : -2;
        case kFieldIdSender: return SetSender(static_cast<const char*>(buffer));
        case kFieldIdRoute: return InsertRoute(static_cast<const char*>(buffer));
        case kFieldIdSubject: {
            const char* text = static_cast<const char*>(buffer);
            // The scan stops at kSubjectLimit + 1 characters, and anything longer than
            // kSubjectLimit answers kTooLong.
            if (strnlen(text, kSubjectLimit + 1) > kSubjectLimit) return kTooLong;
            return SetField(id, text);
        }
        case kFieldIdReceipt: {
            std::uint16_t v = 0;
            std::memcpy(&v, buffer, sizeof v);
            // A zero word asks for nothing and answers 0. A non-zero word zeroes the caller's word
            // and writes a receipt field with no value.
            if (v == 0) return 0;
            std::memset(const_cast<void*>(buffer), 0, sizeof v);
            return SetField(id, nullptr);
        }
        case kMsgAttrRefCount: {
            std::int16_t v = 0;
            std::memcpy(&v, buffer, sizeof v);
            record_->SetRefCount(v);
            return 0;
        }
        case kMsgAttrFlags: {
            std::int16_t v = 0;
            std::memcpy(&v, buffer, sizeof v);
            // Maps onto SetReadState: 1 or more marks read, anything else unread.
            return SetReadState(v);
        }
        case kMsgAttrReceiptFlag: return ClearReceiptFlag();
        case kMsgAttrDate:
        case kMsgAttrTime: {
            std::uint32_t v = 0;
            std::memcpy(&v, buffer, sizeof v);
            if (id == kMsgAttrDate)
                record_->SetDate(v);
            else
                record_->SetTime(v);
            // keepDate_ stops PrepareStore from stamping the present date and time over a date or
            // time set here.
            keepDate_ = 1;
            return 0;
        }
        case kMsgAttrLogFlag: std::memcpy(&logFlag_, buffer, sizeof logFlag_); return 0;
        case kMsgAttrIgnored: return 0;
        default: return CObjectList::SetAttribute(id, buffer);
    }
}

// ---- removal ---------------------------------------------------------------------------

std::int16_t CMessageList::UnlinkCurrent(std::uint16_t* found) {
    CDbFile& db = *database_;
    db.BeginUpdate();
    if (!ContainerReadable() || !CurrentChained()) {
        db.EndUpdate();
        return -1;
    }
    const auto at = static_cast<std::uint32_t>(current_);
    const std::uint16_t flags = db.ReadWord(at + kMsgEntryFlags);
    // The old flags go back to the caller, so Destroy can tell whether the entry was read and owed
    // a receipt.
    if (found) *found = flags;
    const std::uint32_t next = db.ReadLink(at + kMsgEntryNext);
    std::uint32_t prev = db.ReadLink(at + kMsgEntryPrev);
    if (prev != 0) {
        // For the first entry the back link is the container's root slot, so the root then names
        // the next entry.
        db.WriteLink(prev, next);
    } else {
        // Without a back link the link that names it is found from the root.
        prev = db.UnlinkRecord(container_ + kContainerMessageRoot, at);
    }
    // The removed entry keeps its links, which Last follows back out of removed entries.
    db.WriteWord(at + kMsgEntryFlags, flags | kMsgEntryRemoved);
    if (next != 0 && EntryReadable(next)) db.WriteLink(next + kMsgEntryPrev, prev);
    const bool unread = !(flags & kMsgEntryRead);
    const std::uint16_t count = LowerWord(db.ReadWord(container_ + kCtrMessages));
    db.WriteWord(container_ + kCtrMessages, count);
    std::uint16_t left = db.ReadWord(container_ + kCtrUnread);
    if (unread) left = LowerWord(left);
    // When no messages remain, the unread count is forced to 0 whatever it held.
    if (count == 0) left = 0;
    db.WriteWord(container_ + kCtrUnread, left);
    const std::uint32_t owner = db.ReadLink(kHdrPostOfficeRecord);
    if ((db.ReadWord(container_ + kCtrFlags) & kCtrIsContainer) && owner != 0 && owner % 2 == 0 &&
        RecordFits(db, owner, kOwnerTotalsEnd)) {
        // Owner totals only go down, and never below 0; the unread total falls only for an unread
        // entry.
        const std::uint32_t total = db.ReadLink(owner + kOwnerMessageTotal);
        if (total > 0) db.WriteLink(owner + kOwnerMessageTotal, total - 1);
        const std::uint32_t unreadTotal = db.ReadLink(owner + kOwnerUnreadTotal);
        if (unread && unreadTotal > 0) db.WriteLink(owner + kOwnerUnreadTotal, unreadTotal - 1);
    }
    // A cached end that was just removed moves to the previous entry, or to 0 when the removed
    // entry was the first.
    if (cachedLast_ == at) cachedLast_ = prev == container_ + kContainerMessageRoot ? 0 : prev;
    db.EndUpdate();
    return 0;
}

std::int16_t CMessageList::Destroy() {
    if (current_ == 0) return kUnpositioned;
    if (container_ == 0) return kNoContainer;
    if (kind_ == kKindMessageFile) return kNotPermitted;
    const MessageEntry entry = EntryRef();
    // Number 0 answers -1, and a message not yet settled for change answers kNotReadable.
    if (entry.number == 0 || !SettledForChange(session_, entry)) return entry.number == 0 ? -1 : kNotReadable;
    // Marked as being changed from before the removal to the count (see
    // CMessageRecord::BeginChange).
    CMessageRecord stored(session_, entry.number, entry.stamp, -1);
    // BeginChange answers the stored reference count before the change, and a negative answer
    // means failure. If the unlink then fails, the count is finished unchanged.
    const int before = stored.BeginChange();
    if (before < 0) return -1;
    std::uint16_t flags = 0;
    if (UnlinkCurrent(&flags) != 0) {
        (void)stored.FinishChange(static_cast<std::int16_t>(before));
        return -1;
    }
    std::int16_t status = 0;
    // An unread message that still owes an automatic receipt finishes with its count unchanged.
    // The receipt is sent, and the count is then lowered by one through a fresh record.
    if (session_->AutoReceiptFlag() != 0 && !(flags & kMsgEntryRead) && (flags & kMsgEntryReceiptAsked)) {
        // An unread message still owing its receipt is answered before its
        // stored count goes down (the receipt reads it).
        if (stored.FinishChange(static_cast<std::int16_t>(before)) != 0) status = -1;
        SendReceipt(*this);
        CMessageRecord again(session_, entry.number, entry.stamp, -1);
        if (status == 0 && (again.Seek(-1) == 0 || again.AdjustRefCount(-1) != 0)) status = -1;
    } else if (stored.FinishChange(static_cast<std::int16_t>(before - 1)) != 0) {
        status = -1;
    }
    // The list moves to the first remaining entry, and the answer is the removal status.
    current_ = 0;
    First();
    return status;
}

// ---- Add: send, copy, move, contents ---------------------------------------------------

std::int16_t CMessageList::Send() {
    // Only a message-kind list whose record was never stored can be sent; a stored record answers
    // -1.
    if (!record_ || !(kind_ & kMessageKinds) || record_->Number() != 0) return -1;
    PrepareStore(false);
    if (session_->IsPostOfficeSession()) DeliverToSelf();
    // StoreAndDeliver records the stored message in lastStored_.
    return StoreAndDeliver(session_, *record_, this, kind_, logFlag_, &lastStored_);
}

void CMessageList::PrepareStore(bool draft) {
    // Bit 0 of the send options marks a draft. The field is rewritten only when it disagrees:
    // options 0x0005 stored with draft false become 0x0004.
    std::uint16_t options = 0;
    (void)RecordAnswer(*record_, kFieldIdSendOptions, &options, 0);
    if (((options & 1) != 0) != draft) {
        options = static_cast<std::uint16_t>(draft ? options | 1u : options & ~1u);
        (void)SetField(kFieldIdSendOptions, &options);
    }
    // Without keepDate_, the message takes today's date and the present time.
    if (!keepDate_) {
        PackedDate date;
        date.SetToday();
        PackedTime time;
        time.SetNow();
        record_->SetDate(date.Value());
        record_->SetTime(time.Value());
    }
    std::uint8_t stampBytes[12] = {};
    session_->SenderStamp(stampBytes);
    // The session's 12-byte stamp replaces any application field.
    record_->DeleteFields(kFieldIdApplication);
    (void)record_->WriteField(kFieldIdApplication, stampBytes);
}

void CMessageList::DeliverToSelf() {
    // A post office writing to itself: its one delivery goes to the login's
    // own user file.
    CMessageHeader* header = Header();
    CDbFile* directory = session_->DirectoryDatabase();
    const std::uint32_t login = session_->LoginEntry();
    // Applies only when the header has exactly one delivery and the login entry lies wholly inside
    // the directory database.
    if (!header || header->Count() != 1 || !directory || login == 0 || !RecordFits(*directory, login, kEntrySize))
        return;
    CRecipientList recipients(this, kSelStoredRecipients);
    std::string user = session_->UserName();
    // Compared at no more than kMaxRecipientText characters, the length a stored recipient text
    // holds.
    user.resize(std::min<std::size_t>(user.size(), kMaxRecipientText));
    // The single stored recipient must be the login's own user name.
    if (recipients.Count() != 1 || recipients.Match(kContentAttrText, user.c_str(), 0) == 0) return;
    header->First();
    const std::uint32_t number = directory->ReadLink(login + kEntryNumber);
    (void)header->SetAttribute(kHeaderAttrUser, &number);
}

std::int16_t CMessageList::CopyOrMove(CMessageList* source, bool move) {
    // Messages of a message file are only copied, through CopyToContainer, and a move from one
    // answers kNotPermitted.
    if (source->Kind() == kKindMessageFile)
        return move ? static_cast<std::int16_t>(kNotPermitted) : source->CopyToContainer(this);
    if (container_ == 0 || !ContainerReadable()) return kNoContainer;
    const MessageEntry from = source->EntryRef();
    // A post-office-wide container names its posts by ordinal in the
    // directory database, not by entry address in the user file.
    const std::uint32_t sourceKind = source->kind_ == kKindContainerMessages ? kKindContainerMessages : kKindMessages;
    const MessageRef sourceRef{source->current_, static_cast<std::int32_t>(source->container_), sourceKind};
    // A head a killed client left marked is settled first, and read again.
    if (from.number != 0 && source->record_ && source->record_->RecordKind() == 0) {
        if (!SettledForChange(source->session_, from)) return kNotReadable;
        source->LoadCurrent();
    }
    if (from.number == 0 || from.stamp == 0 || !source->record_ || source->record_->RecordKind() == 0)
        return kNotReadable;
    // A move removes the source as a removal there is judged: refused
    // before anything is filed.
    if (move && source->MayModify() != 1) return kNotPermitted;
    // A copy made with automatic receipts on arrives marked read, with no receipt asked of it.
    std::uint16_t flags = from.flags & kCopiedFlags;
    const bool autoReceipt = session_->AutoReceiptFlag() != 0;
    if (!move && autoReceipt) flags = static_cast<std::uint16_t>((flags | kMsgEntryRead) & ~kMsgEntryReceiptAsked);
    // The entry must still name the message (read again from its file).
    MessageEntry named;
    // The entry is read again from its file and must still carry the same number and stamp, or the
    // call answers -1.
    if (ReadMessageEntry(source->session_, sourceRef, &named) != 0 || named.number != from.number ||
        named.stamp != from.stamp)
        return -1;
    // The head is marked as being changed until the filing (and, for a
    // move, the removal) is done: a kill in between leaves it for the next
    // store to recount from the entries naming it.
    CMessageRecord stored(source->session_, from.number, from.stamp, -1);
    const int before = stored.BeginChange();
    // A count of 0 or below fails. A zero count is finished unchanged first, so its mark does not
    // remain.
    if (before <= 0) {
        if (before == 0) (void)stored.FinishChange(0);
        return -1;
    }
    Filing f;
    f.container = container_;
    f.number = from.number;
    f.stamp = from.stamp;
    f.flags = flags;
    f.tails = session_->FilingTails();
    // FileMessageEntry answers the new entry's address, or 0 when filing failed, in which case the
    // count is restored.
    const std::uint32_t filed = FileMessageEntry(*database_, f);
    if (filed == 0) {
        (void)stored.FinishChange(static_cast<std::int16_t>(before));
        return -1;
    }
    bool counted = true;
    if (move) {
        if (source->UnlinkCurrent() != 0) {
            // The source stays: the new entry goes again.
            const std::int32_t was = current_;
            // Briefly stands on the new entry so UnlinkCurrent removes it from this container,
            // then moves back.
            current_ = static_cast<std::int32_t>(filed);
            const bool undone = UnlinkCurrent() == 0;
            current_ = was;
            // Not undone: both entries stand, and the mark has them counted.
            if (undone)
                (void)stored.FinishChange(static_cast<std::int16_t>(before));
            else
                stored.LeaveMarked();
            return -1;
        }
        // A move removes one entry and files another, so the count finishes unchanged; a copy adds
        // one, capped at 0x7FFF (2 becomes 3).
        counted = stored.FinishChange(static_cast<std::int16_t>(before)) == 0;
        // The source moves to its first remaining entry because its current entry is gone.
        source->current_ = 0;
        source->First();
    } else {
        counted = stored.FinishChange(static_cast<std::int16_t>(std::min(before + 1, 0x7FFF))) == 0;
    }
    // Even on failure the list stands on the new entry, which stays filed.
    if (!counted) {
        // The entries stand; the count left marked is settled from them.
        current_ = static_cast<std::int32_t>(filed);
        LoadCurrent();
        return -1;
    }
    current_ = static_cast<std::int32_t>(filed);
    LoadCurrent();
    // A copy that arrives read answers the source's receipt request: the source's flag is cleared
    // and its receipt sent.
    if (!move && autoReceipt && (from.flags & kMsgEntryReceiptAsked)) {
        (void)source->ClearReceiptFlag();
        SendReceipt(*source);
    }
    return 0;
}

std::int16_t CMessageList::CopyContents(CMessageList* source, std::int32_t mode) {
    // Items are copied when kMsgAddItems is set and enclosures when kMsgAddEnclosures is set.
    // Failures of single items are ignored, and the answer is always 0.
    if (mode & kMsgAddItems) {
        CItemList from(source);
        CItemList to(this);
        for (std::int32_t i = from.First(); i != 0; i = from.Next()) (void)to.Add(&from, 1, nullptr);
    }
    if (mode & kMsgAddEnclosures) {
        CEnclosureList from(source);
        CEnclosureList to(this);
        for (std::int32_t e = from.First(); e != 0; e = from.Next()) (void)to.Add(&from, 0, nullptr);
    }
    return 0;
}

std::int16_t CMessageList::CopySender(CMessageList* source) {
    CRecipientList from(source, kSelSenderGroup);
    char name[kAttributeBufferSize] = {};
    // The source's sender text answers the name; with no source record or sender field the answer
    // is -1.
    if (!source->record_ || !RecordAnswer(*source->record_, kFieldIdSender, name, 0)) return -1;
    std::int16_t status = SetSender(name);
    if (status != 0) return status;
    // The route texts of the source's sender group are read from the recipient list's current
    // field.
    const CRecipientList::Group group = from.ReadGroup(from.CurrentField());
    std::uint16_t position = 0;
    const std::uint16_t sender = record_->ReadField(SelectorOfCode(kFieldSender), &position);
    // Last to first, each right behind the sender field: they keep their order.
    for (auto route = group.routes.rbegin(); route != group.routes.rend(); ++route)
        if (!record_->InsertFieldValue(position, kFieldIdRoute, route->c_str())) status = -2;
    return sender ? status : -1;
}

std::int16_t CMessageList::CopyRecipients(CMessageList* source) {
    // Every stored recipient of the source is copied by position, 1 to Count, into this message's
    // composing recipients. Copy failures are ignored, and the answer is always 0.
    CRecipientList from(source, kSelStoredRecipients | kSelCode16 | kRcptContainer | kRcptShared);
    CRecipientList to(this, kSelComposingRecipients);
    const std::int32_t n = from.Count();
    for (std::int32_t p = 1; p <= n; ++p) {
        from.SetPosition(p);
        (void)to.CopyRecipient(from, true);
    }
    return 0;
}

std::int16_t CMessageList::Add(CObjectList* source, std::int32_t value, const CRefString*) {
    // A null source sends this message, but only from an unpositioned list with value 0; anything
    // else answers -1.
    if (!source) return current_ == 0 && value == 0 ? Send() : -1;
    // A source that is not a message list adds nothing and answers 0.
    if (!IsMessage(source)) return 0;
    auto* message = static_cast<CMessageList*>(source);
    if (value == kMsgAddCopy || value == kMsgAddMove) return CopyOrMove(message, value == kMsgAddMove);
    // Every other mode changes the message being composed, so a stored record answers -1.
    if (!record_ || record_->Number() != 0) return -1;
    if (value == kMsgAddSender) return CopySender(message);
    // kMsgAddSender copies the sender alone. Other values copy items and enclosures by their bits,
    // and recipients when kMsgAddRecipients is set; only the contents status is answered.
    const std::int16_t status = CopyContents(message, value);
    if (value & kMsgAddRecipients) (void)CopyRecipients(message);
    return status;
}

// ---- CMessageContentList -----------------------------------------------------------------

CMessageContentList::CMessageContentList(CObjectList* parent) : CMessageList(parent->Session()) {
    parentKind_ = parent->Kind();
    if (!record_ || !IsMessage(parent)) return;
    auto* source = static_cast<CMessageList*>(parent);
    if (!source->HeldRecord()) return;
    record_->SetListWords(parentKind_, 0, source->Container());
    (void)CopyContents(source, kMsgAddItems);
    if (EncloseParent(this, source->HeldRecord()) != 0) return;
    (void)CopyContents(source, kMsgAddEnclosures);
    status_ = 0;
}

}  // namespace orvo::postoffice
