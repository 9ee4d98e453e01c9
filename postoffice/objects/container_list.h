// The container lists: the five chains of named containers messages are
// filed in. A user file chains folders (the Inbox first), containers and
// lists (containers whose members are directory entries, member_list.h);
// the directory database chains the post office's shared containers and
// shared lists. All five share one 38-byte record (34 bytes used) and the
// class family here:
//
//   class                      kind  database        root  count  last  on first
//   CContainerList             128   user file       30    28     12    no
//   CFolderList                256   user file       18    (28)   4     yes
//   CSharedContainerList       512   directory db    30    28     12    yes
//   CListContainerList         1024  user file       24    22     8     no
//   CSharedListContainerList   2048  directory db    24    22     8     yes
//
// root and count are header offsets (folders have no count of their own and
// are limited by the container count), last is the owner record's last
// link (the user record, or the directory's post-office record). Chains are
// kept in name order (upper-cased ASCII, bytes compared signed), except the
// folders made with the user file (the Inbox, and the Outbox made for the
// post office's owner by a post-office session), which stay first: made
// folders are neither renamed nor removed (-13). Records are never freed;
// a removed one is unlinked and its messages released.
//
// Records flagged hidden (flag 1) are skipped for users who are not
// administrators by every step, and by FirstEntry and Last of the container
// and shared-container lists; finding by name walks the raw links, so a
// hidden shared container is found by name.
//
// Every change runs in one update bracket of its database, and the checks
// it depends on (name taken, chain full) are made again inside the bracket,
// where the cached blocks have been dropped: two clients making one name
// give one record. Writes check the current position first (-1).
//
// A list refers to its session and database and owns neither; it keeps
// only its position. A user-file list of a login without a user file finds
// nothing and creates nothing (-1). Used under the engine lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "postoffice/include/status.h"
#include "postoffice/objects/object_list.h"

namespace orvo::postoffice {

// The container record.
inline constexpr std::uint32_t kContainerAllocSize = 38;
enum : std::uint32_t {
    kCtrNext = 0,
    kCtrNameLength = 4,
    kCtrNameText = 6,
    kCtrMemberCount = 10,
    kCtrFirstMember = 12,
    kCtrMessages = 16,
    kCtrFirstMessage = 18,  // shared containers: the message index by ordinal
    kCtrUnread = 22,        // shared containers: the highest ordinal
    kCtrReadMarks = 24,     // shared containers: 2-byte marks by user number
    kCtrFlags = 28,
    kCtrPrev = 30,  // the first record's holds its root's header offset
};
enum : std::uint16_t { kCtrHidden = 0x0001, kCtrIsList = 0x0002, kCtrIsContainer = 0x0004 };

// Header counts and owner record links and totals of the chains.
enum : std::uint32_t {
    kHdrListCount = 22,
    kHdrContainerCount = 28,
    kOwnerLastList = 8,
    kOwnerLastContainer = 12,
    kOwnerMessageTotal = 36,
    kOwnerUnreadTotal = 40,
};
// The most records a chain takes through a list, the longest name (with
// its zero, exclusive) and the stored length above which a name is damage.
inline constexpr std::int32_t kContainerCapacity = 200;
inline constexpr std::uint32_t kContainerNameLimit = 32;
// The folder made after the Inbox for the post office's owner.
inline constexpr const char* kOutboxName = "Outbox";

// Attribute ids of the container lists.
enum : std::uint32_t {
    kCtrAttrName = 0x10000003,
    kCtrAttrNameLength = 0x20000002,
    kCtrAttrFlags = 0x2000000A,
    kCtrAttrMessages = 0x2000000B,
    kCtrAttrUnread = 0x2000000C,  // shared containers: the new count
    kCtrAttrMemberCount = 0x20000012,
    kCtrAttrMessageTotal = 0x40000020,
    kCtrAttrUnreadTotal = 0x40000021,
};

// Task code of a removal.
inline constexpr std::uint16_t kTaskRemoveContainer = 7;

class CContainerList : public CObjectList {
public:
    // Kind 128 over the session's user file, without a current entry.
    explicit CContainerList(CDirectorySession* session);

    // Without a session's file or a current position: null, the last error
    // untouched. See the attribute table in the .cpp.
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    // 0x10000003 renames the current record (the value is its new name),
    // 0x2000000c adds a signed 16-bit delta to its unread count (never
    // below 0; the owner's totals are untouched); others: the base.
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    std::int32_t StepBack() override;
    std::int32_t StepForward() override;
    // 0x10000003: FindName with the caller's flags; others: the base. A miss
    // leaves the position as it was.
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // No source: creates a record named by the name's text ("" without one).
    // A recipient list as source: the current record becomes an addressee
    // (CRecipientList::AddFromContainers); any other source: -1.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // Removes the current record; its neighbour (forward, else back) becomes
    // current, none when there is none.
    std::int16_t Destroy() override;
    std::int32_t Last() override;
    std::int32_t Capacity() override { return kContainerCapacity; }
    std::int32_t FirstEntry() override;

    // The record whose name matches, or 0; the list does not move. flags
    // bit value 4 starts at the current record, else at the first (shared
    // containers: the raw first record). Flags exactly 1 compare the whole
    // name, other flags the name as a prefix; case does not count.
    std::int32_t FindName(std::uint32_t flags, const char* name);
    // Creates a record of that name and makes it current; a status.
    std::int16_t Create(const char* name);
    // Unlinks the current record and releases its messages (task 7); a
    // status. The position is left alone.
    std::int16_t Remove();

protected:
    struct Chain {
        std::uint32_t root;       // header offset of the root link
        std::uint32_t count;      // header offset of the count tested and kept (0: kept nowhere)
        std::uint32_t countTest;  // header offset of the count tested by Create
        std::uint32_t lastLink;   // owner record offset
        std::uint16_t flag;       // flag a new record gets (0: none)
    };
    CContainerList(CDirectorySession* session, std::uint32_t kind, CDbFile* database, const Chain& chain, bool onFirst);

    bool IsAdmin() const;
    // The current record is in this list's chain (checked before a write):
    // by its back link, or, without one, by a walk from the root.
    bool Chained();
    bool IsHidden(std::uint32_t record);
    // Whether the session may change this chain (shared chains: -13 for
    // users who are not administrators).
    virtual bool MayChange() const { return true; }
    // The link new names are filed after: the root, or for folders the last
    // folder made with the user file.
    virtual std::uint32_t FilingStart();
    // Made folders cannot be renamed or removed.
    virtual bool IsFixed(std::uint32_t) { return false; }
    // The first record with no hidden test; the hidden-skipping step back
    // from the owner's last link.
    std::int32_t RawFirst();
    std::int32_t LastByLink(bool hiddenTest);
    std::uint32_t OwnerRecord();
    // Inside a bracket: files the record (0: a new one) under `name` of
    // `length` bytes with its zero; unlinks a record.
    std::uint32_t Insert(std::uint32_t record, std::uint32_t length, const char* name);
    void Unlink(std::uint32_t record);
    // The stored name of a record, "" for none or damage.
    std::string NameOf(std::uint32_t record);
    // Shared containers: the messages new to this user.
    std::uint16_t NewCount(std::uint32_t record);
    std::int16_t Rename(const char* name);
    std::int16_t AdjustUnread(std::int16_t delta);
    // Releases the messages of a removed record, one task step each.
    virtual void ReleaseMessages(std::uint32_t record, class CTask& task);

    Chain chain_;
};

class CFolderList : public CContainerList {
public:
    // Kind 256 over the session's user file, on the first folder.
    explicit CFolderList(CDirectorySession* session);
    std::int32_t FirstEntry() override;
    std::int32_t Last() override;
    // The number of folders made with the user file at the chain's head.
    std::uint32_t MadeFolders();

protected:
    std::uint32_t FilingStart() override;
    bool IsFixed(std::uint32_t record) override;
};

class CSharedContainerList : public CContainerList {
public:
    // Kind 512 over the session's directory database, on the first record.
    explicit CSharedContainerList(CDirectorySession* session);

protected:
    bool MayChange() const override { return IsAdmin(); }
    void ReleaseMessages(std::uint32_t record, class CTask& task) override;
};

class CListContainerList : public CContainerList {
public:
    // Kind 1024 over the session's user file, without a current entry.
    explicit CListContainerList(CDirectorySession* session);
    std::int32_t FirstEntry() override;
    std::int32_t Last() override;
    // Removes every member of the current list, then the list.
    std::int16_t Destroy() override;

protected:
    CListContainerList(CDirectorySession* session, std::uint32_t kind, CDbFile* database, bool onFirst);
    void ReleaseMessages(std::uint32_t, class CTask&) override {}
};

class CSharedListContainerList : public CListContainerList {
public:
    // Kind 2048 over the session's directory database, on the first record.
    explicit CSharedListContainerList(CDirectorySession* session);

protected:
    bool MayChange() const override { return IsAdmin(); }
};

// Points of a change where a test stops a client to kill it there: a new
// record filed, its bracket still open; a record removed, its bracket
// closed and its messages not yet released.
enum class ContainerStep { Inserted, Removed };
void SetContainerStepHookForTesting(std::function<void(ContainerStep)> hook);

}  // namespace orvo::postoffice
