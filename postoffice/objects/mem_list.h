// In-memory lists: sets that live while a message is worked on, not views of
// database records. CMemList is a doubly linked list of small nodes with the
// whole object-list interface; every node gets a key when it is added (1, 2,
// 3 ... never reused in the list's life, Clear included), and the key is the
// entry's position. CFieldList gives each node a use count, so that adding a
// value already present keeps one node (the delivery list builds on it);
// CMessageRefList (message_ref_list.h) makes each node a reference to one
// stored message.
//
// The list owns its nodes; they come from the engine allocator, so a failed
// allocation is a refused Add, never an exception. The inherited chain word
// is the node count, the current position the current node's key; the entry
// cursor is the node the list is on. After a Match by key or value that
// finds nothing the position is 0 while the cursor stays on the last node
// visited: the list then has no current entry (GetAttribute writes and
// answers 0, SetAttribute and Destroy answer -1).
//
// Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>

#include "postoffice/objects/object_list.h"

namespace orvo::postoffice {

// A node. Families derive their nodes from it (and NewEntry makes them), so
// every node is trivially destructible and freed with EngineFree.
struct MemNode {
    std::int32_t key;
    std::int32_t value;  // the entry's datum, normally a position in another list
    MemNode* prev;       // null for the head
    MemNode* next;       // null for the tail
};

class CMemList : public CObjectList {
public:
    // An empty list of `session` (users and administrators, else fatal -22).
    explicit CMemList(CDirectorySession* session);
    // Frees every node (whatever the family: nothing else is released).
    ~CMemList() override;

    // The node's value (32-bit) into the caller's buffer, which is required
    // (null: null), for any id; without a current entry 0 is written, the
    // last error is 11 and the answer is null.
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    // Any id: the current node's value = the 32-bit value; 0. -1 for a null
    // buffer or without a current entry.
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    std::int32_t StepBack() override;
    std::int32_t StepForward() override;
    // Ids 1 (key) and 2 (value): a walk from the first node comparing with
    // the 32-bit value; the first equal node becomes current and the
    // searched value is answered (for id 2 the value, not the key); none:
    // the position becomes 0, the answer 0. Flags are not used. Other ids:
    // the base Match.
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // A new node filled by FillEntry, appended, made current; 0, or -1 with
    // the list unchanged (no memory, or FillEntry refused). `name` is not
    // used by the in-memory lists.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // Unlinks the current node; -1 without one.
    std::int16_t Destroy() override;
    std::int32_t Count() override { return chainWord_; }
    // The head (it becomes the entry cursor): its key; 0 when empty.
    std::int32_t FirstEntry() override;

    // ---- appended to the table -------------------------------------------------
    // Removes and frees the cursor's node, then moves to the first node (the
    // position is 0 when the list is empty). 0; -1 without a cursor.
    virtual std::int16_t Unlink();
    // Fills the new node (the entry cursor): value = the source's Current
    // when a source is given, else `value`; the next key. 0, or -1 when the
    // keys have run out.
    virtual std::int16_t FillEntry(CObjectList* source, std::int32_t value, const CRefString* name);
    // A zeroed node of the family's size; null when memory is short.
    virtual MemNode* NewEntry();
    // Frees every node; nothing current. The last key is kept, so later
    // entries continue the sequence. 0.
    virtual std::int16_t Clear();

    std::int32_t LastKey() const { return lastKey_; }

protected:
    // The node of the current entry: the cursor while a position is current.
    MemNode* EntryNode() const { return current_ != 0 ? cursor_ : nullptr; }
    // The walk of Match: from the head, node by node (what First and Next
    // visit, without a call per node), to the first node `wanted` accepts,
    // which becomes current; true. None: the cursor stays on the last node
    // visited, the position becomes 0; false.
    template <typename Wanted>
    bool WalkTo(Wanted wanted) {
        for (MemNode* node = head_; node; node = node->next) {
            cursor_ = node;
            if (wanted(*node)) {
                current_ = node->key;
                return true;
            }
        }
        current_ = 0;
        return false;
    }
    // A zeroed node of type T from the engine allocator (null when short).
    template <typename T>
    static T* MakeNode() {
        void* p = EngineAlloc(sizeof(T));
        return p ? new (p) T{} : nullptr;
    }

    std::int32_t lastKey_ = 0;
    MemNode* head_ = nullptr;
    MemNode* tail_ = nullptr;
    MemNode* cursor_ = nullptr;
};

// A node with a use count.
struct FieldNode : MemNode {
    std::int16_t uses;  // 1 for a new node
};

class CFieldList : public CMemList {
public:
    // Kind 2.
    explicit CFieldList(CDirectorySession* session);

    // The source's Current is the value (a source is required: -1 without).
    // A value already present raises that node's use count and answers -1
    // (nothing added); otherwise the node is added with count 1.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // Lowers the current node's use count and unlinks it at 0; 0. -1 for an
    // empty list or without a current entry.
    std::int16_t Destroy() override;
    std::int16_t FillEntry(CObjectList* source, std::int32_t value, const CRefString* name) override;
    MemNode* NewEntry() override;

    // The current node's use count; 0 without a current entry.
    std::int16_t Uses() const;
};

}  // namespace orvo::postoffice
