// CMessageHeader: a message's delivery list, the destinations a send files
// an entry into. Each node holds a destination (a container or folder record
// of the sender's user file, a post-office-wide container record, or a
// directory entry), a use count, the delivery kind and the directory user
// number the copy is for. The message's record object owns the list
// (HeaderOf makes it on first use and keeps it in the record's header slot);
// the recipient code fills it as addressees are added, the send reads it.
//
// Adding a directory entry follows its links: an entry reached through a post
// office is replaced by the end of that post office's Target walk, and the
// walk that finds the user number stops at the first local entry. Every walk
// is bounded by the directory's size: a cycle of damaged links adds nothing
// (-14). Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/include/status.h"
#include "postoffice/objects/mem_list.h"
#include "postoffice/storage/message_record.h"

namespace orvo::postoffice {

// Delivery kinds.
enum : std::uint32_t {
    kDeliverTo = 0x8,
    kDeliverOwnContainer = 0x100,
    kDeliverSharedContainer = 0x200,
    kDeliverThroughPostOffice = 0x8000,
    kDeliverToUserFile = 0x2AC08,  // 8, 0x400, 0x800, 0x2000, 0x8000, 0x20000
    // Kinds that keep their own kind when the walk meets a post office.
    kDeliverKeepsKind = 0x10 | 0x1000 | 0x40000 | 0x100 | 0x200,
};
// Attribute ids of the delivery list's current entry.
enum : std::uint32_t { kHeaderAttrKind = 0x40000006, kHeaderAttrUser = 0x40000009 };

struct DeliveryNode : FieldNode {
    std::uint32_t kind;
    std::uint32_t user;
};

class CMessageHeader : public CFieldList {
public:
    explicit CMessageHeader(CDirectorySession* session);

    // kHeaderAttrKind and kHeaderAttrUser of the current entry; other ids as
    // the in-memory list (the destination).
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    // kHeaderAttrKind: the first entry of a kind; kHeaderAttrUser: the first
    // of a user number; 1 or 2: the entry of a destination. The found
    // entry becomes current; its value (destination) is answered, 0 for none.
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // The list's current position is the destination (a directory list's
    // entry is followed as above); `value` is the kind. 0 (a destination held
    // already has its use count raised), -14 on a cycle, -1 without a list,
    // a position or memory.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    MemNode* NewEntry() override;

    // The destination Add takes for the source's current position (a
    // directory entry reached through a post office: the end of that post
    // office's Target walk); 0 without one or on a cycle.
    std::uint32_t DestinationOf(CObjectList* source);
    // The same for a destination given by address.
    std::int16_t AddDestination(std::uint32_t destination, std::uint32_t kind);
    // The node of a destination, or null.
    DeliveryNode* Find(std::uint32_t destination);
    DeliveryNode* Head() const { return static_cast<DeliveryNode*>(head_); }

private:
    // The user number and kind a new destination gets (see Add); false on a
    // cycle.
    bool Resolve(std::uint32_t destination, std::uint32_t* kind, std::uint32_t* user);
};

// The record's delivery list, made on first use in the record's session
// (which must be a directory session); null when it cannot be made.
CMessageHeader* HeaderOf(CMessageRecord& record);

}  // namespace orvo::postoffice
