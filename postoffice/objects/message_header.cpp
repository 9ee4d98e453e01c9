/*
 * Keeps a message's delivery list, where each node pairs a destination with a use count, a
 * delivery kind and a directory user number. Add turns a source list's current position into a
 * destination through DestinationOf. AddDestination then either raises the count of a node already
 * held, or works out the kind and user through Resolve and appends a node. Match moves the cursor
 * to a node, which GetAttribute and SetAttribute then read or write. Every directory walk stops
 * after the database's WalkLimit steps, so damaged cyclic links end in failure instead of looping.
 */
#include "postoffice/objects/message_header.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"

namespace orvo::postoffice {
namespace {

// A directory entry the walk may read: inside the directory's data.
bool EntryReadable(CDbFile& db, std::uint32_t entry) {
    // An offset of zero or an odd offset, or a record running past the file, ends a walk as if
    // there were no further link.
    return entry != 0 && entry % 2 == 0 && RecordFits(db, entry, kEntrySize);
}

}  // namespace

CMessageHeader::CMessageHeader(CDirectorySession* session) : CFieldList(session) {}

MemNode* CMessageHeader::NewEntry() { return MakeNode<DeliveryNode>(); }

void* CMessageHeader::GetAttribute(std::uint32_t id, void* buffer) {
    if (id != kHeaderAttrKind && id != kHeaderAttrUser) return CFieldList::GetAttribute(id, buffer);
    if (!buffer) return nullptr;
    const auto* node = static_cast<const DeliveryNode*>(EntryNode());
    // With no current node, 0 is still written to the buffer, so the caller finds zero beside the
    // null return and the last-error word.
    const std::uint32_t v = node ? (id == kHeaderAttrKind ? node->kind : node->user) : 0;
    std::memcpy(buffer, &v, sizeof v);
    if (node) return buffer;
    SetLastErrorWord(kLastErrorNoEntry);
    return nullptr;
}

std::int16_t CMessageHeader::SetAttribute(std::uint32_t id, const void* buffer) {
    if (id != kHeaderAttrKind && id != kHeaderAttrUser) return CFieldList::SetAttribute(id, buffer);
    auto* node = static_cast<DeliveryNode*>(EntryNode());
    if (!buffer || !node) return -1;
    // Both fields are std::uint32_t, so the size of kind copies exactly one field for either id.
    std::memcpy(id == kHeaderAttrKind ? &node->kind : &node->user, buffer, sizeof node->kind);
    return 0;
}

std::int32_t CMessageHeader::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    if (!value) return 0;
    std::uint32_t wanted = 0;
    std::memcpy(&wanted, value, sizeof wanted);
    switch (id) {
        case kHeaderAttrKind:
            return WalkTo([&](const MemNode& n) { return static_cast<const DeliveryNode&>(n).kind == wanted; })
                       ? cursor_->value
                       : 0;
        case kHeaderAttrUser:
            return WalkTo([&](const MemNode& n) { return static_cast<const DeliveryNode&>(n).user == wanted; })
                       ? cursor_->value
                       : 0;
        case kAttrPosition:
        case kAttrRecord:
            // Position and record ids compare the node's value cut to 32 bits, which is the
            // destination that AddDestination stored.
            return WalkTo([&](const MemNode& n) { return static_cast<std::uint32_t>(n.value) == wanted; })
                       ? cursor_->value
                       : 0;
        default: return CFieldList::Match(id, value, flags);
    }
}

DeliveryNode* CMessageHeader::Find(std::uint32_t destination) {
    for (MemNode* node = head_; node; node = node->next)
        if (static_cast<std::uint32_t>(node->value) == destination) return static_cast<DeliveryNode*>(node);
    return nullptr;
}

bool CMessageHeader::Resolve(std::uint32_t destination, std::uint32_t* kind, std::uint32_t* user) {
    *user = 0;
    CDbFile* db = session_->DirectoryDatabase();
    // Without a directory database the user stays 0 and the kind is left unchanged.
    if (!db) return true;
    CDirectory directory(session_);
    std::uint32_t entry =
        (*kind & (kDeliverOwnContainer | kDeliverSharedContainer)) ? session_->LoginEntry() : destination;
    const std::uint32_t limit = db->WalkLimit();
    for (std::uint32_t steps = 0; EntryReadable(*db, entry); ++steps) {
        // The check comes before the read, so at most limit + 1 entries are read before a cycle is
        // reported as false.
        if (steps > limit) return false;
        const DirectoryEntry e = ReadEntry(*db, entry);
        *user = static_cast<std::uint32_t>(e.number);
        if (!(e.flags & (kEntryNonLocal | kEntryPostOffice))) break;
        // Any keeps-kind bit protects the kind: kDeliverTo (0x8) becomes
        // kDeliverThroughPostOffice, while kDeliverOwnContainer (0x100) stays as it is.
        if ((e.flags & kEntryPostOffice) && !(*kind & kDeliverKeepsKind)) *kind = kDeliverThroughPostOffice;
        const std::uint32_t next = directory.Target(entry);
        if (next == 0) break;
        entry = next;
    }
    return true;
}

std::int16_t CMessageHeader::AddDestination(std::uint32_t destination, std::uint32_t kind) {
    if (destination == 0) return -1;
    if (DeliveryNode* held = Find(destination)) {
        // The use count stops at the int16 maximum, and later repeats still report success.
        if (held->uses < std::numeric_limits<std::int16_t>::max()) ++held->uses;
        return 0;
    }
    std::uint32_t user = 0;
    // Resolving before the insert means a cycle leaves the list unchanged.
    if (!Resolve(destination, &kind, &user)) return kNotFound;
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): no source list to match; Find above counted a repeat
    if (CMemList::Add(nullptr, static_cast<std::int32_t>(destination), nullptr) != 0) return -1;
    // The node is filled through cursor_, so this relies on CMemList::Add leaving its new node
    // current.
    auto* node = static_cast<DeliveryNode*>(cursor_);
    node->uses = 1;
    node->kind = kind;
    node->user = user;
    return 0;
}

std::uint32_t CMessageHeader::DestinationOf(CObjectList* source) {
    if (!source || source->Current() == 0) return 0;
    auto destination = static_cast<std::uint32_t>(source->Current());
    CDbFile* db = session_->DirectoryDatabase();
    // Only directory-list sources with a readable entry are rerouted, and any other position is
    // taken as the destination unchanged.
    if (dynamic_cast<CDirectoryList*>(source) && db && EntryReadable(*db, destination)) {
        // An addressee reached through a post office: its copy goes to the
        // end of that post office's Target walk.
        CDirectory directory(session_);
        if (std::uint32_t at = directory.RoutePostOffice(destination)) {
            const std::uint32_t limit = db->WalkLimit();
            std::uint32_t steps = 0;
            for (std::uint32_t next = directory.Target(at); next != 0; next = directory.Target(at)) {
                // Going over the limit answers 0, which Add reports as kNotFound.
                if (++steps > limit) return 0;
                at = next;
            }
            destination = at;
        }
    }
    return destination;
}

std::int16_t CMessageHeader::Add(CObjectList* source, std::int32_t value, const CRefString*) {
    if (!source || source->Current() == 0) return -1;
    const std::uint32_t destination = DestinationOf(source);
    if (destination == 0) return kNotFound;
    return AddDestination(destination, static_cast<std::uint32_t>(value));
}

CMessageHeader* HeaderOf(CMessageRecord& record) {
    // An existing slot is never replaced, and if it holds another type the cast yields null.
    if (CMeObject* slot = record.HeaderSlot()) return dynamic_cast<CMessageHeader*>(slot);
    auto* session = dynamic_cast<CDirectorySession*>(record.Session());
    if (!session) return nullptr;
    std::unique_ptr<CMessageHeader> list(new (std::nothrow) CMessageHeader(session));
    CMessageHeader* made = list.get();
    // The new list moves into the record's slot, so later calls take the branch above.
    if (made) (void)record.SwapHeader(std::move(list));
    return made;
}

}  // namespace orvo::postoffice
