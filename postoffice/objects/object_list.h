// The engine's object model for collections. Every collection a host walks
// (directory entries, folders, containers, messages, recipients, items,
// members, in-memory sets) is a CObjectList: a cursor over a sequence of
// entries with one fixed table of operations, which the exported functions
// call one by one. The operations below are declared in that table's order;
// a family that needs more appends them after FirstEntry, and every family
// inherits the defaults here for the operations it does not override.
//
// Positions name entries: 0 is "none" and the all-ones value is never one.
// Database lists use the record's address in their database file, so a
// position outlives the list object; in-memory lists use keys; content lists
// ordinals 1..Count. Attribute ids carry the value's type in their top four
// bits (1 text, 2 16-bit, 4 32-bit); id 1 is the current position in every
// list.
//
// A list refers to its session and database and owns neither; it holds no
// lock between calls and no copy of its records (every operation reads them
// through the session's block cache), only the fields below. A criteria
// object is the host's: SetCriteria stores it, nothing reads it, the list
// never deletes it. Families are told apart by class, never by kind bits:
// kinds share bits (20000 has 32, 512, 1024, 2048 and 0x4000 set; kind 2 is
// both the directory list and the field list).
//
// Used by one thread at a time, under the engine lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "postoffice/include/status.h"
#include "postoffice/objects/directory_session.h"
#include "postoffice/storage/attr_object.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {

// List kinds (Kind). Compared whole, never by bit.
enum : std::uint32_t {
    kKindMemList = 1,
    kKindDirectory = 2,  // also the field list and the delivery list built on it
    kKindMessages = 4,   // also the message reference list
    kKindRecipients = 16,
    kKindItems = 32,
    kKindItemStore = 64,
    kKindContainers = 128,
    kKindFolders = 256,
    kKindSharedContainers = 512,
    kKindLists = 1024,
    kKindSharedLists = 2048,
    kKindMembers = 4096,
    kKindContainerMessages = 0x2000,
    kKindAddress = 0x4000,
    kKindEnclosures = 0x8000,
    kKindReceipt = 0x40004,
    kKindMessageFile = 0x80004,
    kKindSettings = 20000,
};

// The all-ones value: never a position.
inline constexpr std::int32_t kNoPosition = -1;
// Attribute ids every list knows.
inline constexpr std::uint32_t kAttrPosition = 1;  // the current position, 32-bit
inline constexpr std::uint32_t kAttrRecord = 2;    // a copy of the current record, where a family has one
// Value types in the top four bits of an attribute id.
enum : std::uint32_t { kAttrTypeText = 1, kAttrTypeWord = 2, kAttrTypeLong = 4 };
inline constexpr std::uint32_t AttrType(std::uint32_t id) { return id >> 28; }
// The buffer a text attribute is read into: a text answer is at most this
// long, its terminating zero included.
inline constexpr std::size_t kTextAttributeSize = 128;

// Match flags.
enum : std::uint32_t {
    kMatchPosition = 1,     // what hosts pass with id 1 (no search is made for it anyway)
    kMatchPrefix = 2,       // texts: the value's length only; numbers: no search
    kMatchFromCurrent = 4,  // start at the current entry instead of the first
};

// The last-error word of a list without a current entry.
inline constexpr std::uint32_t kLastErrorNoEntry = 11;

// A host's criteria object: one 32-bit value that no list operation reads.
// Memory comes from the engine allocator, so a failed allocation gives null.
class CCriteria : public CMeObject {
public:
    explicit CCriteria(std::int32_t value) : value_(value) {}
    std::int32_t Value() const { return value_; }

    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return EngineAlloc(size); }
    static void operator delete(void* p) noexcept { EngineFree(p); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { EngineFree(p); }

private:
    std::int32_t value_;
};

// The criteria object holding `value`; null when it cannot be allocated.
CCriteria* CreateCriteria(std::int32_t value);
// Deletes a criteria object (null: nothing).
void DestroyCriteria(CCriteria* criteria);

class CObjectList : public CAttrObject {
public:
    // Who may make a list: users and administrators (login types 1 to 3),
    // or, for the directory list, guests too.
    enum class LoginRule { UserOrAdmin, AnyLogin };

    // ---- the operation table, in order ----------------------------------------
    // (1 deleting destructor and 2 Kind come first, then 3 GetAttribute and 4
    // SetAttribute.) The destructor leaves the criteria object and the session
    // alone.
    ~CObjectList() override = default;
    CObjectList(const CObjectList&) = delete;
    CObjectList& operator=(const CObjectList&) = delete;

    std::uint32_t Kind() const override { return kind_; }
    // No current entry: last error 11, null. Id 1: the current position
    // written into the buffer (4 bytes from the engine allocator when the
    // buffer is null, freed with EngineFree by the caller). Other ids: null.
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    // Null buffer: -1. Id 1: the current position becomes the value,
    // unchecked; 0. Other ids: -1.
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    // The entry before / after the current one, without moving; 0 for none.
    virtual std::int32_t StepBack();
    virtual std::int32_t StepForward();
    // A position other than 0 and all ones becomes current; the current
    // position is answered.
    virtual std::int32_t SetPosition(std::int32_t position);
    // The table's unused slot: 0 in every list.
    virtual std::int32_t Reserved();
    // Forgets the current position.
    virtual void Reset();
    // Stores the criteria object (not owned); answers the previous one.
    virtual CMeObject* SetCriteria(CMeObject* criteria);
    // Finds an entry by attribute, see the .cpp; the found position (it
    // becomes current), or 0 with the list where it was.
    virtual std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags);
    // Each family's addition (MeAdd, MeCreate, MeMove); a status.
    virtual std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) = 0;
    // Removes the current entry; the base has nothing to remove: -1.
    virtual std::int16_t Destroy();
    // The first entry becomes current (0 when there is none); answered.
    virtual std::int32_t First();
    // Walks to the last entry; its position, or 0 for an empty list.
    virtual std::int32_t Last();
    // Moves to StepForward's / StepBack's answer when it is not 0; answers it.
    virtual std::int32_t Next();
    virtual std::int32_t Prev();
    virtual std::int32_t Current();
    // Counts by walking from the first entry and returns with Match (id 1,
    // flags 1): a list without a current entry ends on its last one.
    virtual std::int32_t Count();
    // Walks from the first entry to `position`: the position, or 0 (the list
    // is then on its last entry).
    virtual std::int32_t Locate(std::int32_t position);
    // 0 without a database, or when `now` is 0 and the file is unchanged;
    // otherwise the cached blocks are dropped and the answer is 1.
    virtual std::int16_t Refresh(std::uint16_t now);
    // The most entries the list may hold; 0: no stated limit.
    virtual std::int32_t Capacity();
    virtual CDbFile* Database();
    // 1 when the position names a live entry of this list's kind, else 0;
    // see the .cpp.
    virtual std::int16_t IsValidEntry(std::int32_t position);
    // The first entry's position, without moving; 0 for none.
    virtual std::int32_t FirstEntry();

    // ---- fields ----------------------------------------------------------------
    CMeObject* Criteria() const { return criteria_; }
    CDirectorySession* Session() const { return session_; }
    std::int32_t ChainWord() const { return chainWord_; }
    std::int32_t LoadedPosition() const { return loaded_; }
    std::int32_t CachedFileSize() const { return cachedSize_; }

protected:
    // A list of `session`, which must be logged in as `rule` allows; anything
    // else (a missing session too) raises the fatal status -22 through the
    // session's error path and never returns. Kind 1, nothing current, no
    // database: the family sets its own.
    explicit CObjectList(CDirectorySession* session, LoginRule rule = LoginRule::UserOrAdmin);
    // A list made from a parent list: the parent's session, users and
    // administrators only (a missing parent raises as a missing session).
    explicit CObjectList(CObjectList* parent);

    // The check that operations writing at the current position of a
    // database list run first: a position taken from Match or SetPosition is
    // unchecked, and a write at an arbitrary offset would damage a shared
    // file.
    bool CurrentIsValid() { return current_ != 0 && IsValidEntry(current_) == 1; }

    // Bounds a walk along entries: a database list cannot have more entries
    // than its data has 4-byte words, so a longer walk runs round a cycle of
    // damaged links, which is raised as damage. In-memory lists are finite by
    // construction and have no bound.
    class WalkGuard {
    public:
        explicit WalkGuard(CDbFile* database);
        void Step();

    private:
        CDbFile* database_;
        std::uint32_t limit_ = 0;
        std::uint32_t steps_ = 0;
    };
    // The same bound across calls: a host walking with Next (or Prev) one
    // call at a time goes round a looping chain as surely as a walk inside
    // one call. First, Last, SetPosition and Match start a walk afresh; each
    // step in one direction counts, a turn starts the count again.
    void StartWalk() { walkSteps_ = 0; }
    void CountWalkStep(int way);

    CMeObject* criteria_ = nullptr;
    std::uint32_t kind_ = kKindMemList;
    CDirectorySession* session_ = nullptr;
    std::int32_t current_ = 0;
    // Per family: the entry count of in-memory and content lists; the root
    // link's header offset of a container chain.
    std::int32_t chainWord_ = 0;
    // The item store's loaded entry; 0 elsewhere.
    std::int32_t loaded_ = 0;
    CDbFile* database_ = nullptr;
    // The database file's size as last read; 0 until IsValidEntry needs it.
    std::int32_t cachedSize_ = 0;

private:
    std::uint32_t walkSteps_ = 0;
    int walkWay_ = 0;
    std::int32_t FindText(std::uint32_t id, const char* value, bool prefix);
    template <typename T>
    std::int32_t FindNumber(std::uint32_t id, const void* value);
    // The record test of a database list: even, `size` bytes from `at` end
    // at 1 or more and below the file's size (read once more before
    // refusing).
    bool RecordInFile(std::int64_t at, std::uint32_t size);
    std::int16_t IsChainedRecord(std::int32_t position, std::uint32_t size, std::uint32_t prevOffset);
};

}  // namespace orvo::postoffice
