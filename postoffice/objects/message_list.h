// CMessageList: the message object. Made on a container or folder list it
// walks that container's message entries (18-byte records chained from the
// container record's link at 18, in the session's user file) and exposes the
// current one through its record object; made with no parent it is a new
// message being composed, with its originator and sender fields written at
// once; made on a message it is a new message carrying the parent's items.
// The same object is the list and the current message: attributes read and
// write the current message's record, content lists are made on it
// (CRecordHolder), and Add with no source sends a message being composed.
//
// The record object is shared by reference count with the content lists
// made on it; LoadCurrent makes a new one when another object still holds
// the old one. Changes of entries and counts run in one update of the user
// file, after the position is checked again inside it; walks read outside
// updates and are bounded by the file's size.
//
// Copy raises the stored count before it files the new entry (a filing that
// fails lowers it again); move does the same and then unlinks the source
// and lowers the count once more. A kill in between leaves an entry more or
// a count above the entries (leftovers), never an entry whose message has
// gone. A move needs the source's MayModify (a post-office-wide container's
// posts: their poster or an administrator), else -13 with nothing done.
// Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>
#include <memory>

#include "postoffice/include/status.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/message_ref_list.h"
#include "postoffice/objects/message_send.h"

namespace orvo::postoffice {

// Attribute ids of the message object.
enum : std::uint32_t {
    kMsgAttrRecord = 3,
    kMsgAttrParentKind = 5,
    kMsgAttrContentSummary = 0x10000008,
    kMsgAttrAddresseeSummary = 0x10000021,
    kMsgAttrFlags = 0x2000000D,
    kMsgAttrItemCount = 0x2000000E,
    kMsgAttrPartCount = 0x2000000F,
    kMsgAttrRefCount = 0x20000011,
    kMsgAttrReceiptFlag = 0x20200000,
    kMsgAttrLogFlag = 0x20400001,
    kMsgAttrDate = 0x40000003,
    kMsgAttrTime = 0x40000004,
    kMsgAttrStamp = 0x40000005,
    kMsgAttrIgnored = 0x40000006,
    kMsgAttrNumber = 0x40000007,
    kMsgAttrTotal = 0x40000010,
    kMsgAttrContainer = 0x40000030,
};
// Add modes.
enum : std::int32_t {
    kMsgAddCopy = 0,
    kMsgAddMove = -1,
    kMsgAddItems = 0x10000040,
    kMsgAddEnclosures = 0x80000,
    kMsgAddRecipients = 1,       // bit: every recipient of the source, resolved again
    kMsgAddSender = 0x10000002,  // the source's sender group becomes this one's
};
// The engine string naming the container drafts go to by default.
inline constexpr int kDraftsString = 9;
inline constexpr std::size_t kSubjectLimit = 60;
// The originator of an administrator's message (string 1).
inline constexpr const char* kAdministratorName = "Administrator";

class CMessageList : public CObjectList, public CRecordHolder, public CMessageSource {
public:
    // A new message being composed.
    explicit CMessageList(CDirectorySession* session);
    // On a container or folder list: its messages (the parent's current
    // record is the container; none: a list without a container). On a
    // message: a new message with copies of the parent's items. On anything
    // else: an object with no record.
    explicit CMessageList(CObjectList* parent);
    // A message being composed that was never stored deletes the spool
    // files it made (unless it keeps another's items); the record reference
    // goes.
    ~CMessageList() override;

    void* GetAttribute(std::uint32_t id, void* buffer) override;
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    std::int32_t StepBack() override;
    std::int32_t StepForward() override;
    std::int32_t SetPosition(std::int32_t position) override;
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // See the header comment and the .cpp.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    std::int16_t Destroy() override;
    std::int32_t First() override;
    std::int32_t Last() override;
    std::int32_t Next() override;
    std::int32_t Prev() override;
    std::int32_t Count() override;
    std::int32_t Capacity() override { return 0; }
    std::int32_t FirstEntry() override;
    // ---- appended to the table ----
    virtual std::int16_t MayModify() { return 1; }
    // Points the record object at the current entry's message.
    virtual void LoadCurrent();
    // The current entry's message number and stamp (0, 0 for none).
    virtual MessageEntry EntryRef();
    // The current entry names a stored record that cannot be read (see
    // CMessageRecordParser::Unreadable): its attributes are refused.
    bool Damaged();
    virtual std::int16_t CopyToContainer(CObjectList*) { return -1; }

    CMessageRecordParser* HeldRecord() override { return record_; }
    CMessageRecord* CurrentRecord() override { return current_ != 0 ? record_ : nullptr; }

    // Sends the message being composed (MeSend); the store's status.
    std::int16_t Send();
    // Saves the message being composed as a draft (MeSaveDraft): into the
    // container or folder `destination` stands on, or, without one, into
    // the user's container "Drafts" (any case; made when missing, and when
    // another client made it meanwhile, that one). The draft mark is set,
    // the store is not logged, and the message keeps its own delivery list
    // for a later send. The store's status; -1 (not a message being
    // composed; a destination that is not a container or folder list of
    // this session's user file standing on an entry); -45 ("Drafts" could
    // not be made); -5 (a list could not be made).
    std::int16_t SaveDraft(CObjectList* destination);
    // Stores the message being composed into the Outbox (MeStoreToOutbox):
    // its own and post-office-wide containers stay destinations, its
    // addressees give way to the Outbox (the user file's second folder,
    // when it is named "Outbox"). The draft mark is cleared; the message log
    // applies as for a send; the message keeps its own delivery list. The
    // store's status; -1 (not a message being composed; no Outbox); -5.
    std::int16_t StoreToOutbox();
    std::uint32_t Container() const { return container_; }
    std::uint32_t ParentKind() const { return parentKind_; }
    // What the last Send stored.
    const StoredMessage& LastStored() const { return lastStored_; }
    // The delivery list of the message being composed (null without a record).
    class CMessageHeader* Header();

protected:
    void WriteOriginatorAndSender();
    // What every store sets first: the draft mark as asked, the date and
    // time unless they were set, and the sending application's stamp.
    void PrepareStore(bool draft);
    // Store and deliver through `header` in the place of the message's own
    // delivery list, which is put back afterwards.
    std::int16_t StoreThrough(std::unique_ptr<CMeObject> header, std::uint16_t logFlag);
    std::int16_t SetField(std::uint32_t id, const void* value);
    std::int16_t SetSender(const char* name);
    std::int16_t InsertRoute(const char* name);
    std::int16_t SetReadState(std::int16_t value);
    std::int16_t ClearReceiptFlag();
    // Unlinks the current entry in one update: 0, -1 when it is not (or no
    // longer) a live entry of the container. *found: its flags as unlinked.
    virtual std::int16_t UnlinkCurrent(std::uint16_t* found = nullptr);
    std::int16_t CopyOrMove(CMessageList* source, bool move);
    std::int16_t CopyContents(CMessageList* source, std::int32_t mode);
    void* ContentSummary(void* buffer);
    // "To: " and the first To addressee, else "cc: " and the first cc one,
    // else the empty text.
    void* AddresseeSummary(void* buffer);
    std::int16_t CopySender(CMessageList* source);
    std::int16_t CopyRecipients(CMessageList* source);
    // Post-office sessions: a message whose one addressee is the login
    // itself is delivered to the login's own user number.
    void DeliverToSelf();
    // The container record lies in the user file.
    bool ContainerReadable();
    // The entry at `at` may be read (an 18-byte record inside the data).
    bool EntryReadable(std::uint32_t at);
    // The current entry is a live entry of the container: its back link
    // names it, or (a back link of 0, as clients that keep none write it)
    // a walk from the container's first entry reaches it.
    bool CurrentChained();
    std::uint16_t NameGroupField();

    std::uint32_t container_ = 0;
    CMessageRecordParser* record_ = nullptr;
    std::uint32_t parentKind_ = 0;
    std::uint16_t logFlag_ = 1;
    std::uint16_t keepDate_ = 0;
    std::uint16_t keepItems_ = 0;
    std::uint32_t cachedLast_ = 0;
    // Reached by First and Next: the records' reads may read ahead.
    bool walkingForward_ = false;
    StoredMessage lastStored_;
};

// The exported draft and outbox calls: -1 for an object that is not a
// message; else SaveDraft and StoreToOutbox.
std::int16_t MeSaveDraft(CObjectList* message, CObjectList* destination);
std::int16_t MeStoreToOutbox(CObjectList* message);

// CMessageContentList (open type 139): a new message that carries the
// parent message, and the parent's enclosures, as its enclosures.
class CMessageContentList : public CMessageList {
public:
    explicit CMessageContentList(CObjectList* parent);
    // 0 when the enclosure was made; -1 when the parent has no record.
    std::int16_t Status() const { return status_; }

private:
    std::int16_t status_ = -1;
};

}  // namespace orvo::postoffice
