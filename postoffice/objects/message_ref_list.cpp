/*
 * Keeps one node per referenced triple (message position, container position, container kind) and
 * ties each new triple to one use of the stored message. Add takes the triple from a source
 * implementing CMessageSource. A triple already held raises only its node's count. A new triple is
 * linked by the base list before the store's use count is raised, and is unlinked again if that
 * raise fails. Destroy lowers the use count before unlinking, Clear runs Destroy over every node,
 * and the destructor calls Clear. ReferenceListOf makes a list on first use and keeps it in a
 * record's slot.
 */
#include "postoffice/objects/message_ref_list.h"

#include <cstring>
#include <limits>
#include <memory>

#include "postoffice/storage/message_record.h"

namespace orvo::postoffice {
namespace {

// The triple of a source's current message, when the source is a message list on one.
bool RefOfSource(CObjectList* source, MessageRef* ref) {
    // Only a CMessageSource that stands on a record yields a triple; any other source makes Add
    // and FillEntry answer -1.
    auto* messages = dynamic_cast<CMessageSource*>(source);
    CMessageRecord* record = messages ? messages->CurrentRecord() : nullptr;
    if (!record) return false;
    *ref = RefOfRecord(*record);
    return true;
}

}  // namespace

CMessageRefList::CMessageRefList(CDirectorySession* session) : CFieldList(session) { kind_ = kKindMessages; }

CMessageRefList::~CMessageRefList() {
    // Caught because a destructor must not let an exception from the release escape.
    try {
        CMessageRefList::Clear();
    } catch (...) {
        // A fatal status raised while releasing has ended the session already.
    }
}

std::int32_t CMessageRefList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    if (id != kAttrRecord) return CMemList::Match(id, value, flags);
    if (!value) return 0;
    MessageRef wanted;
    std::memcpy(&wanted, value, sizeof wanted);
    // WalkTo leaves the matching node as the cursor, and Add relies on that when it raises the
    // node's count.
    return WalkTo([&](const MemNode& n) {
        const auto& node = static_cast<const MessageRefNode&>(n);
        return node.containerKind == wanted.kind && node.value == wanted.message && node.container == wanted.container;
    })
               ? wanted.message
               : 0;
}

std::int16_t CMessageRefList::Add(CObjectList* source, std::int32_t value, const CRefString* name) {
    MessageRef ref;
    if (!RefOfSource(source, &ref)) return -1;
    if (ref.kind != kKindMessages && ref.kind != kKindContainerMessages) return -1;
    // A repeated triple is checked against the store again, but it raises only its node's count
    // (held at the int16 maximum), never the message's use count.
    if (Match(kAttrRecord, &ref, 0) != 0) {
        if (CheckMessageEntry(session_, ref) != 0) return -1;
        auto* node = static_cast<MessageRefNode*>(cursor_);
        if (node->uses < std::numeric_limits<std::int16_t>::max()) ++node->uses;
        return 0;
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): matched above by the whole reference, not the position alone
    if (CMemList::Add(source, value, name) != 0) return -1;
    // The use count is raised only after the node is linked, so a failed raise can be undone by
    // unlinking that node.
    if (ChangeMessageUse(session_, ref, 1) != 0) {
        // The new node is the cursor: taken out again, the list is as it was.
        CMemList::Unlink();
        return -1;
    }
    return 0;
}

std::int16_t CMessageRefList::Destroy() {
    if (!EntryNode()) return -1;
    // The count is lowered before unlinking, so a failed release leaves the node in place.
    if (ChangeMessageUse(session_, CurrentRef(), -1) != 0) return -1;
    return CMemList::Unlink();
}

std::int16_t CMessageRefList::FillEntry(CObjectList* source, std::int32_t, const CRefString* name) {
    MessageRef ref;
    if (!RefOfSource(source, &ref)) return -1;
    auto* node = static_cast<MessageRefNode*>(cursor_);
    node->containerKind = ref.kind;
    node->container = ref.container;
    return CFieldList::FillEntry(nullptr, ref.message, name);
}

MemNode* CMessageRefList::NewEntry() {
    MessageRefNode* node = MakeNode<MessageRefNode>();
    if (node) node->containerKind = kKindMessages;
    return node;
}

std::int16_t CMessageRefList::Clear() {
    std::int16_t first = 0;
    for (MemNode* node = head_; node;) {
        // The next node is saved first because Destroy unlinks this one; cursor and current are
        // set by hand because Destroy acts on the current entry.
        MemNode* next = node->next;
        cursor_ = node;
        current_ = node->key;
        const std::int16_t status = Destroy();
        if (status != 0 && first == 0) first = status;
        node = next;
    }
    // Frees any nodes whose release failed.
    CMemList::Clear();
    return first;
}

MessageRef CMessageRefList::CurrentRef() const {
    const auto* node = static_cast<const MessageRefNode*>(EntryNode());
    if (!node) return MessageRef{0, 0, 0};
    return MessageRef{node->value, node->container, node->containerKind};
}

CMessageRefList* ReferenceListOf(CMessageRecord& record) {
    // An existing slot is cast back to this class; a slot holding another class answers null.
    if (CMeObject* slot = record.RefListSlot()) return dynamic_cast<CMessageRefList*>(slot);
    auto* session = dynamic_cast<CDirectorySession*>(record.Session());
    if (!session) return nullptr;
    // Allocated without throwing, so a failed allocation leaves the slot empty and answers null.
    std::unique_ptr<CMessageRefList> list(new (std::nothrow) CMessageRefList(session));
    CMessageRefList* made = list.get();
    if (made) record.SetRefList(std::move(list));
    return made;
}

}  // namespace orvo::postoffice
