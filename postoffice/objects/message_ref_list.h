// CMessageRefList: the stored messages a message refers to (its item store
// shares their contents). Each node is one reference, the triple (message
// position, container position, container kind 4 or 8192), and stands for
// one use of that stored message: the message's use count in the store rises
// when a triple is added for the first time and falls once when its node is
// destroyed, whatever the node's own count. Messages are reached through the
// message-entry reader (message_entry.h), so a reference whose entry or
// message has gone is refused with nothing changed.
//
// A CMessageRecord owns its reference list: ReferenceListOf makes it on first
// use and puts it in the record's slot; deleting the record deletes the list,
// whose destructor first releases every entry (Clear), so no use is left
// behind. The list refers to its session (whose files must outlive it) and
// owns its nodes.
//
// Sources of Add are message lists, told apart by class: they implement
// CMessageSource. Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/objects/mem_list.h"
#include "postoffice/objects/message_entry.h"

namespace orvo::postoffice {

class CMessageRecord;

// What a message list offers to the lists that take its current message as
// a source: the record object of that message, whose list words (kind,
// position, container) name it. Null when the list is on no message.
class CMessageSource {
public:
    virtual ~CMessageSource() = default;
    virtual CMessageRecord* CurrentRecord() = 0;
};

struct MessageRefNode : FieldNode {
    std::int32_t container;
    std::uint32_t containerKind;  // 4 in a fresh node
};

class CMessageRefList : public CFieldList {
public:
    // Kind 4; users and administrators (else fatal -22).
    explicit CMessageRefList(CDirectorySession* session);
    // Releases every entry (Clear), then frees the nodes.
    ~CMessageRefList() override;

    // Id 2: `value` points to a MessageRef; a walk from the first node to the
    // node holding that triple, which becomes current, answering the message
    // position; none: the position becomes 0, answer 0. Other ids: as
    // CMemList.
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // `source` is a message list (CMessageSource) on a message. The triple
    // comes from its record; the entry and the stored message must check out
    // (else -1, nothing changed). A triple already held raises its node's
    // count; a new one gets a node and raises the message's use count by 1.
    // 0, or -1 (no message source, another kind, a gone message, no memory).
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // Lowers the current reference's message use count by 1 and unlinks the
    // node whatever its count; the unlink's status. -1 with nothing changed
    // without a current entry or when the message does not check out.
    std::int16_t Destroy() override;
    // Container kind and position from the source's record, count 1, value =
    // the message position. -1 without a message source.
    std::int16_t FillEntry(CObjectList* source, std::int32_t value, const CRefString* name) override;
    MemNode* NewEntry() override;
    // Releases every entry in turn, then frees whatever is left (a node whose
    // release failed stands for no use that could still be given back).
    // 0, or the first failing release's status.
    std::int16_t Clear() override;

    // The current node's triple; all zero without a current entry.
    MessageRef CurrentRef() const;
};

// The record's reference list, made on first use in the record's session
// (which must be a directory session) and kept in the record's slot; null
// when it cannot be made.
CMessageRefList* ReferenceListOf(CMessageRecord& record);

}  // namespace orvo::postoffice
