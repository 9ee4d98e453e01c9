/*
 * Keeps list entries as engine-allocated nodes chained both ways, behind the object-list
 * interface. Add gets a node from the virtual NewEntry and puts the cursor on it, so the virtual
 * FillEntry can set the node's value and key; Add then appends the node at the tail. Unlink
 * relinks the node's neighbours, frees it and returns to the first node. The cursor points at a
 * node while current_ holds that node's key, and EntryNode answers the cursor only while current_
 * is nonzero. CFieldList uses nodes that carry a use count, so a repeated value stays in one node.
 */
#include "postoffice/objects/mem_list.h"

#include <cstring>
#include <limits>

namespace orvo::postoffice {

// ---- CMemList -----------------------------------------------------------------

CMemList::CMemList(CDirectorySession* session) : CObjectList(session) { kind_ = kKindMemList; }

// Qualified: in the destructor only this class's Clear can run, and it frees nodes of every family
// alike.
CMemList::~CMemList() { CMemList::Clear(); }

void* CMemList::GetAttribute(std::uint32_t, void* buffer) {
    if (!buffer) return nullptr;
    const MemNode* node = EntryNode();
    // The buffer is written even without an entry, so on an empty list the caller reads 0 rather
    // than old bytes.
    const std::int32_t value = node ? node->value : 0;
    std::memcpy(buffer, &value, sizeof value);
    if (node) return buffer;
    SetLastErrorWord(kLastErrorNoEntry);
    return nullptr;
}

std::int16_t CMemList::SetAttribute(std::uint32_t, const void* buffer) {
    MemNode* node = EntryNode();
    if (!buffer || !node) return -1;
    std::memcpy(&node->value, buffer, sizeof node->value);
    return 0;
}

std::int32_t CMemList::FirstEntry() {
    if (!head_) return 0;
    cursor_ = head_;
    return cursor_->key;
}

std::int32_t CMemList::StepForward() {
    // At either end the cursor stays on the end node and 0 ends the walk.
    if (!cursor_ || !cursor_->next) return 0;
    cursor_ = cursor_->next;
    return cursor_->key;
}

std::int32_t CMemList::StepBack() {
    if (!cursor_ || !cursor_->prev) return 0;
    cursor_ = cursor_->prev;
    return cursor_->key;
}

std::int32_t CMemList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    if (id != kAttrPosition && id != kAttrRecord) return CObjectList::Match(id, value, flags);
    if (!value) return 0;
    std::int32_t wanted = 0;
    std::memcpy(&wanted, value, sizeof wanted);
    const bool byKey = id == kAttrPosition;
    // The searched value is answered, not the key: with values 100, 200, 300, matching 200 makes
    // key 2 current and answers 200.
    return WalkTo([&](const MemNode& n) { return (byKey ? n.key : n.value) == wanted; }) ? wanted : 0;
}

std::int16_t CMemList::Add(CObjectList* source, std::int32_t value, const CRefString* name) {
    MemNode* node = NewEntry();
    if (!node) return -1;
    // FillEntry works on the cursor, so the cursor moves to the new node first and is put back if
    // filling is refused.
    MemNode* was = cursor_;
    cursor_ = node;
    if (FillEntry(source, value, name) != 0) {
        EngineFree(node);
        cursor_ = was;
        return -1;
    }
    // Counted only after filling succeeds, so a refused Add leaves the count, keys and chain
    // untouched.
    ++chainWord_;
    node->prev = tail_;
    node->next = nullptr;
    if (tail_)
        tail_->next = node;
    else
        head_ = node;
    tail_ = node;
    current_ = node->key;
    return 0;
}

std::int16_t CMemList::Destroy() {
    // Unlike Unlink, this needs a current entry, so after a Match that found nothing the cursor's
    // node is kept.
    if (!EntryNode()) return -1;
    return CMemList::Unlink();
}

std::int16_t CMemList::Unlink() {
    MemNode* node = cursor_;
    if (!node) return -1;
    --chainWord_;
    // These four steps cover the only node, the head, the tail and a middle node alike.
    if (node->next) node->next->prev = node->prev;
    if (node->prev) node->prev->next = node->next;
    if (head_ == node) head_ = node->next;
    if (tail_ == node) tail_ = node->prev;
    EngineFree(node);
    // Cleared before First so that no pointer to the freed node survives; removing key 2 of 1, 2,
    // 3 leaves key 1 current.
    cursor_ = nullptr;
    First();
    return 0;
}

std::int16_t CMemList::FillEntry(CObjectList* source, std::int32_t value, const CRefString*) {
    // Keys are positions: they never wrap round to 0 or all ones.
    if (lastKey_ == std::numeric_limits<std::int32_t>::max()) return -1;
    // A source's position wins over `value`: a source at 4096 gives the value 4096, whatever is
    // passed.
    cursor_->value = source ? source->Current() : value;
    // Pre-increment: the first key is 1, and lastKey_ is never lowered.
    cursor_->key = ++lastKey_;
    return 0;
}

MemNode* CMemList::NewEntry() { return MakeNode<MemNode>(); }

std::int16_t CMemList::Clear() {
    for (MemNode* node = head_; node;) {
        MemNode* next = node->next;
        EngineFree(node);
        node = next;
    }
    head_ = tail_ = cursor_ = nullptr;
    chainWord_ = 0;
    current_ = 0;
    return 0;
}

// ---- CFieldList ---------------------------------------------------------------

CFieldList::CFieldList(CDirectorySession* session) : CMemList(session) { kind_ = kKindDirectory; }

std::int16_t CFieldList::Add(CObjectList* source, std::int32_t value, const CRefString* name) {
    if (!source) return -1;
    const std::int32_t v = source->Current();
    // A value match leaves the cursor on the node holding that value, so that node's count can be
    // raised.
    if (CMemList::Match(kAttrRecord, &v, 0) != 0) {
        auto* node = static_cast<FieldNode*>(cursor_);
        // The count stops at the int16 maximum instead of wrapping negative.
        if (node->uses < std::numeric_limits<std::int16_t>::max()) ++node->uses;
        return -1;
    }
    return CMemList::Add(source, value, name);
}

std::int16_t CFieldList::Destroy() {
    auto* node = static_cast<FieldNode*>(EntryNode());
    if (chainWord_ == 0 || !node) return -1;
    // While uses remain, the node stays current; only the last use unlinks it.
    if (--node->uses > 0) return 0;
    return CMemList::Destroy();
}

std::int16_t CFieldList::FillEntry(CObjectList* source, std::int32_t value, const CRefString* name) {
    static_cast<FieldNode*>(cursor_)->uses = 1;
    return CMemList::FillEntry(source, value, name);
}

MemNode* CFieldList::NewEntry() { return MakeNode<FieldNode>(); }

std::int16_t CFieldList::Uses() const {
    const auto* node = static_cast<const FieldNode*>(EntryNode());
    return node ? node->uses : 0;
}

}  // namespace orvo::postoffice
