// CDbManager: the records of one handheld database held in memory (an array
// of owned CDbRecord slots, empty slots allowed), its category manager and
// the iteration state, with the operations of several ways of synchronising
// (marks, attribute filters, sorts, transfer indices).
//
// The operation table keeps its order; operations that need a file are not
// supported here (4364) and are supplied by the file manager classes. The
// class is abstract (GetAppDataPointer). A manager owns its records and its
// category manager and hands out copies, or pointers that stay valid until
// the record is removed. Not thread-safe: it lives on the host's interface
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "modules/notepad/db_category.h"
#include "modules/notepad/db_record.h"

namespace orvo::notepad {

// Options given at construction.
enum : std::uint32_t { kOptBit1 = 1, kOptBit2 = 2, kOptBit4 = 4 };

// Iteration kinds.
enum : std::int32_t {
    kIterHeld = 0,
    kIterWithAttributes = 1,
    kIterInCategory = 2,
    kIterInCategoryWithAttributes = 3,
    kIterWithMask = 4,  // 4, 5, 6, 8 and 9 all iterate by the mask
    // FirstMarked sets this kind, and NextRecord sends it to NextMarked.
    kIterMarked = 7,
};

// Sort kinds.
enum : std::int32_t {
    // These are the only kinds Sort accepts; any other kind returns kNotSupported there.
    kSortById = 1,
    kSortAttributesFirst = 2,
    kSortMarkedFirst = 3,
    kSortByCategory = 4,
    // Sorts exactly like kSortByCategory; FirstInCategoryWithAttributes asks for this kind.
    kSortByCategory5 = 5
};

// Number of slots added to the record array each time AddRecord finds no free slot.
constexpr std::uint32_t kArrayGrowth = 2000;

// Request of GetAppInfo/SetAppInfo and GetSortInfo/SetSortInfo.
struct AppInfoRequest {
    // A fixed 32-byte name field; the tests copy a C string into it.
    char name[32] = {};
    std::uint16_t bufferSize = 0;  // room at `data`
    std::uint16_t length = 0;      // out: bytes copied (or needed)
    // A buffer supplied by the caller; the request does not own it.
    std::uint8_t* data = nullptr;
    // A 32-bit value carried alongside the name; the tests check that it makes a round trip
    // unchanged.
    std::uint32_t value = 0;
};

class CDbManager {
public:
    // Stores the mode and the option bits. The record array starts with no slots and there is no
    // category manager, so Capacity() is 0 until the first AddRecord.
    CDbManager(std::int32_t mode, std::uint32_t options) : mode_(mode), options_(options) {}
    // Copying is refused because each record slot has a single owner.
    CDbManager(const CDbManager&) = delete;
    CDbManager& operator=(const CDbManager&) = delete;

    virtual ~CDbManager();                                                                                     // 0
    // Returns the manager without handing over ownership. It is null until a derived class sets
    // categories_, and null again after ResetManager.
    virtual CDbCategoryMgr* GetCategoryManager() { return categories_.get(); }                                 // 1
    [[nodiscard]] virtual std::int32_t OpenFile(std::int32_t kind);                                            // 2
    [[nodiscard]] virtual std::int32_t Open();                                                                 // 3
    [[nodiscard]] virtual std::int32_t Close(std::int32_t status);                                             // 4
    virtual bool UsesCategories() const;                                                                       // 5
    virtual void SetUsesCategories(bool on);                                                                   // 6
    [[nodiscard]] virtual std::int32_t GetRecordCount(std::uint32_t* out);                                     // 7
    virtual std::int32_t Reserved8();                                                                          // 8
    // Returns a slot number usable with At, or -1 when the id is not held.
    virtual std::int32_t IndexOfId(std::int32_t id);                                                           // 9
    [[nodiscard]] virtual std::int32_t FindById(std::int32_t id, CDbRecord* out);                              // 10
    [[nodiscard]] virtual std::int32_t FirstRecord(CDbRecord* out);                                            // 11
    // Continues whichever pass the last First* call or SetIterationKind selected.
    [[nodiscard]] virtual std::int32_t NextRecord(CDbRecord* out);                                             // 12
    [[nodiscard]] virtual std::int32_t FirstMarked(CDbRecord* out);                                            // 13
    [[nodiscard]] virtual std::int32_t FirstWithAttributes(CDbRecord* out);                                    // 14
    // Sorts the slots before iterating, like the other filtered First* calls, so records may
    // change slots.
    [[nodiscard]] virtual std::int32_t FirstWithMask(std::uint32_t mask, CDbRecord* out);                      // 15
    [[nodiscard]] virtual std::int32_t FirstInCategory(std::int32_t category, CDbRecord* out);                 // 16
    [[nodiscard]] virtual std::int32_t FirstInCategoryWithAttributes(std::int32_t category, CDbRecord* out);   // 17
    [[nodiscard]] virtual std::int32_t RemoveCategory(std::int32_t category, bool keepRecords);                // 18
    [[nodiscard]] virtual std::int32_t MoveCategory(std::int32_t from, std::int32_t to);                       // 19
    [[nodiscard]] virtual std::int32_t ChangeCategory(std::int32_t from, std::int32_t to, bool markModified);  // 20
    // Changes the caller's record before a copy of it is stored.
    [[nodiscard]] virtual std::int32_t AddNew(CDbRecord* record);                                              // 21
    // Stores a copy and writes the chosen slot into the caller's record.
    [[nodiscard]] virtual std::int32_t AddRecord(CDbRecord* record);                                           // 22
    [[nodiscard]] virtual std::int32_t UpdateRecord(const CDbRecord& record);                                  // 23
    [[nodiscard]] virtual std::int32_t DeleteRecord(const CDbRecord& record);                                  // 24
    [[nodiscard]] virtual std::int32_t UpdateRecordAt(std::int32_t slot, const CDbRecord& record);             // 25
    [[nodiscard]] virtual std::int32_t SetMode(std::int32_t mode);                                             // 26
    virtual std::int32_t Reserved27();                                                                         // 27
    virtual std::int32_t Reserved28();                                                                         // 28
    [[nodiscard]] virtual std::int32_t FindFirstWithFourthBit(CDbRecord* out);                                 // 29
    [[nodiscard]] virtual std::int32_t PurgeDeleted();                                                         // 30
    [[nodiscard]] virtual std::int32_t MarkDeleted(CDbRecord* record);                                         // 31
    // kind takes the kSort* values.
    [[nodiscard]] virtual std::int32_t Sort(std::int32_t kind);                                                // 32
    [[nodiscard]] virtual std::int32_t LoadOnce();                                                             // 33
    [[nodiscard]] virtual std::int32_t SaveAtClose();                                                          // 34
    [[nodiscard]] virtual std::int32_t LoadAll();                                                              // 35
    [[nodiscard]] virtual std::int32_t StoreCategoriesIfChanged();                                             // 36
    [[nodiscard]] virtual std::int32_t ReassignCategories(const std::int32_t* table);                          // 37
    [[nodiscard]] virtual std::int32_t GetSortInfo(AppInfoRequest* request);                                   // 38
    [[nodiscard]] virtual std::int32_t SetSortInfo(const AppInfoRequest* request);                             // 39
    [[nodiscard]] virtual std::int32_t GetAppInfo(AppInfoRequest* request);                                    // 40
    [[nodiscard]] virtual std::int32_t SetAppInfo(const AppInfoRequest* request);                              // 41
    virtual std::int32_t HasAppData();                                                                         // 42
    [[nodiscard]] virtual std::int32_t SetAppData(std::uint32_t length, const void* data);                     // 43
    [[nodiscard]] virtual std::int32_t CopyAppData(void* buffer, std::uint32_t* size);                         // 44
    virtual const std::uint8_t* GetAppDataPointer() = 0;                                                       // 45
    virtual std::int32_t GetAppDataLength();                                                                   // 46
    [[nodiscard]] virtual std::int32_t SetDatabaseHeader(std::string_view name, std::uint16_t c, std::uint32_t b,
                                                         std::uint32_t a, std::uint16_t attributes, std::uint32_t e,
                                                         std::uint32_t f, std::uint32_t d, std::uint32_t g);  // 47
    // *count works both ways: it holds the room in the buffer on entry and the number of ids
    // written, or needed, on return.
    [[nodiscard]] virtual std::int32_t GetAllIds(std::int32_t* buffer, std::uint32_t* count);                 // 48
    // ids lists held ids in their new order, with -1 entries skipped; count must equal Count().
    [[nodiscard]] virtual std::int32_t Reorder(const std::int32_t* ids, std::uint32_t count);                 // 49
    // Reads bit 2 alone, so this can be true while UsesCategories is false.
    virtual bool IsOptionBit2Set() const { return (options_ & kOptBit2) != 0; }                               // 50
    virtual void SetOptionBit2(bool on);                                                                      // 51
    virtual bool IsOptionBit4Set() const { return (options_ & kOptBit4) != 0; }                               // 52
    virtual void SetOptionBit4(bool on);                                                                      // 53
    [[nodiscard]] virtual std::int32_t LoadCategories();                                                      // 54
    [[nodiscard]] virtual std::int32_t StoreCategories();                                                     // 55
    [[nodiscard]] virtual std::int32_t NextHeld(CDbRecord* out);                                              // 56
    [[nodiscard]] virtual std::int32_t NextWithAttributes(CDbRecord* out);                                    // 57
    [[nodiscard]] virtual std::int32_t NextWithMask(CDbRecord* out);                                          // 58
    [[nodiscard]] virtual std::int32_t NextMarked(CDbRecord* out);                                            // 59
    [[nodiscard]] virtual std::int32_t NextInCategory(CDbRecord* out);                                        // 60
    [[nodiscard]] virtual std::int32_t NextInCategoryWithAttributes(CDbRecord* out);                          // 61
    virtual void FreeRecords();                                                                               // 62
    [[nodiscard]] virtual std::int32_t GrowArray(std::uint32_t slots);                                        // 63
    [[nodiscard]] virtual std::int32_t InitArray(std::uint32_t slots);                                        // 64
    [[nodiscard]] virtual std::int32_t SortById();                                                            // 65
    [[nodiscard]] virtual std::int32_t SortAttributesFirst();                                                 // 66
    [[nodiscard]] virtual std::int32_t SortMarkedFirst();                                                     // 67
    [[nodiscard]] virtual std::int32_t SortByCategory();                                                      // 68
    // n is a zero-based position among held records, not a slot number.
    [[nodiscard]] virtual std::int32_t GetNth(std::uint32_t n, CDbRecord* out);                               // 69
    [[nodiscard]] virtual std::int32_t FindByTransferIndex(std::int32_t value, CDbRecord* out);               // 70
    [[nodiscard]] virtual std::int32_t FindByIdAndTransferIndex(std::int32_t id, std::int32_t value,
                                                                CDbRecord* out);  // 71
    // Returns the manager to an empty state, with mode and options zeroed.
    virtual void ResetManager();                                                  // 72

    // State, for the derived classes and for tests.
    std::uint32_t Capacity() const { return static_cast<std::uint32_t>(records_.size()); }
    // The number of filled slots; it can be below HighWaterMark when some slots are empty.
    std::uint32_t Count() const { return count_; }
    // One past the highest slot that can hold a record; every scan stops here.
    std::uint32_t HighWaterMark() const { return highWater_; }
    std::int32_t Mode() const { return mode_; }
    std::uint32_t Options() const { return options_; }
    // The Next* method that NextRecord will call. It stays set after a pass ends.
    std::int32_t IterationKind() const { return iterKind_; }
    // The record held in a slot, or null.
    CDbRecord* At(std::uint32_t slot) { return slot < records_.size() ? records_[slot].get() : nullptr; }

protected:
    // Deletes the record in a slot; false when the slot is empty.
    bool RemoveAt(std::uint32_t slot);
    // Copies `record` into `out` when out is given.
    [[nodiscard]] static std::int32_t CopyOut(const CDbRecord& record, CDbRecord* out);
    // The next held record from the cursor that passes `keep`, moving the
    // cursor past it; null at the end.
    template <typename Pred>
    CDbRecord* NextWhere(Pred keep) {
        // Empty slots are stepped over and the cursor still advances past them, so the next call
        // resumes after the last slot examined. The pointer returned is the held record itself,
        // not a copy.
        while (cursor_ < highWater_ && cursor_ < records_.size()) {
            CDbRecord* r = records_[cursor_++].get();
            if (r && keep(*r)) return r;
        }
        return nullptr;
    }
    // Lets a derived pass start at any slot. NextWhere's bounds stop the pass at highWater_
    // whatever value is given.
    void SetCursor(std::uint32_t c) { cursor_ = c; }
    // A kind outside NextRecord's cases makes NextRecord return kBadIterationKind.
    void SetIterationKind(std::int32_t kind) { iterKind_ = kind; }
    // The category chosen by the last FirstInCategory* call; FirstMarked and ResetManager zero it.
    std::int32_t IterationCategory() const { return iterCategory_; }

    // Protected so derived managers can create or replace the category manager, while this object
    // keeps ownership.
    std::unique_ptr<CDbCategoryMgr> categories_;

private:
    // Used by every sort: it reorders the filled slots with a stable sort and then calls Renumber.
    template <typename Less>
    void StableOrder(Less less);
    void Renumber();

    // Owned records by slot, where null marks an empty slot. The vector's size is the capacity,
    // which grows in steps of kArrayGrowth.
    std::vector<std::unique_ptr<CDbRecord>> records_;
    // The number of non-null slots, kept up to date by AddRecord and RemoveAt.
    std::uint32_t count_ = 0;
    // No record lies at or beyond this slot; it bounds every scan.
    std::uint32_t highWater_ = 0;
    // AddRecord starts its search for a free slot here, and RemoveAt lowers it to the slot it
    // empties.
    std::uint32_t freeHint_ = 0;  // no empty slot lies below it
    std::int32_t mode_ = 0;
    // Selects the Next* method that NextRecord calls.
    std::int32_t iterKind_ = kIterHeld;
    // The next slot to examine in the current pass; all iteration kinds share it.
    std::uint32_t cursor_ = 0;
    std::int32_t iterCategory_ = 0;
    // Set by FirstWithMask. NextWithMask keeps only records whose attributes share a bit with it.
    std::uint32_t attrMask_ = 0;
    // kOpt* bits; bits 1 and 2 together mean categories are used.
    std::uint32_t options_ = 0;
};

}  // namespace orvo::notepad
