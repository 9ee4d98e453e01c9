// Content lists: a message's items, parts, enclosures and address runs are
// coded fields of its record, shown as lists. A content list's position is
// the 1-based ordinal of a field among the record's fields that match the
// list's selector (0: none); every scan stops at 32000 entries.
//
// Every content list views one message record through its record parser,
// which is shared: each list holds one holder reference (AddHolder /
// Release) for its life. A list made on a message takes the record from
// the message through CRecordHolder; one made on an item list, item store,
// recipient list or enclosure list takes its parent's RecordParser (an
// enclosure list hands out the enclosed message, with a reference the new
// list keeps). A list on any other parent, or none, has no record: it shows
// no entries and refuses every change.
//
// CItemList (kind 32) shows the items (code-7 fields, the item's name); its
// count is head word 26. CAddressList (kind 0x4000) shows the run of fields
// that follows its parent's current field. The item store and the enclosure
// list are in item_store.h.
//
// Changes touch the in-memory record of a message being composed only;
// stored records are only read (except the stored code byte rewrite of
// SetAttribute 0x40000006). Used by one thread at a time, under the engine
// lock.
#pragma once

#include <cstdint>

#include "postoffice/objects/object_list.h"
#include "postoffice/objects/task_progress.h"
#include "postoffice/storage/message_record.h"

namespace orvo::postoffice {

// What a message offers to the content lists made on it: the record parser
// of its message, not a new reference (the list adds its own). Null when
// the message has no record. The message lists implement it; a message being
// composed by hand (compose_record.h) does too.
class CRecordHolder {
public:
    virtual ~CRecordHolder() = default;
    virtual CMessageRecordParser* HeldRecord() = 0;
};

// Content-list selectors and limits.
inline constexpr std::uint32_t kSelItemName = 0x10000080;   // code 7
inline constexpr std::uint32_t kSelPartEntry = 0x10000040;  // code 6
inline constexpr std::uint32_t kSelEnclosure = 0x80000;     // code 19
inline constexpr std::uint32_t kSelRouteRun = 0x8000;       // code 15
inline constexpr std::uint32_t kSelStoragePass = 0x10080040;
inline constexpr std::int32_t kContentPositionLimit = 32000;
inline constexpr std::int32_t kItemCapacity = 20;
inline constexpr std::int32_t kEnclosureCapacity = 32;
inline constexpr std::size_t kItemNameLimit = 60;
inline constexpr std::uint8_t kFieldItemName = 7;
inline constexpr std::uint8_t kFieldEnclosure = 19;

// Content-list attribute ids.
enum : std::uint32_t {
    kContentAttrText = 0x10000003,      // the current field's data as text
    kContentAttrLength = 0x20000002,    // its data length
    kContentAttrSelector = 0x40000006,  // its selector (1 << code)
    kItemAttrType = 0x20000007,         // the item's type (its first part's)
    kItemAttrSize = 0x40000011,         // the sum of its parts' sizes
    kEnclosureAttrNumber = 0x80000,     // the entry's part number word
};

// Task codes of the content lists' progress reports.
enum : std::uint16_t {
    kTaskCopyContent = 0,
    kTaskAddItem = 5,
    kTaskRemoveItem = 6,
};

// The part entry (code 6) and enclosure entry (code 19): 18 data bytes.
inline constexpr std::uint8_t kPartEntryDataSize = 18;
enum : std::uint32_t {
    kPartItemNumber = 0,  // int16: the item's position - 1 (-1: none)
    kPartItemType = 2,    // u16
    kPartSpool = 4,       // int16: the spool number
    kPartValue = 6,       // u16
    kPartNumber = 8,      // int16
    kPartSize = 10,       // u32
    kPartOffset = 14,     // u32: 0 spool; relative to the record once stored, absolute before
};

// A record's address in its store: 0 for a record not yet stored (or one
// whose head does not read).
std::uint32_t StoredAddress(CMessageRecordParser* parser);

class CContentList : public CObjectList {
public:
    // A list of `selector` on `parent` (see above); the position then is the
    // first entry.
    CContentList(CObjectList* parent, std::uint32_t selector);
    ~CContentList() override;

    void* GetAttribute(std::uint32_t id, void* buffer) override;
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    std::int32_t StepBack() override;
    std::int32_t StepForward() override;
    // Appends a field written under the attribute id `value` with the name's
    // text: 0, or -2 when the record has no room (-1 without a record or on
    // a stored one).
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // Removes the current field, lowers the count and goes to the first
    // entry: 0 (-1 without a record or on a stored one).
    std::int16_t Destroy() override;
    std::int32_t Count() override;
    std::int32_t Capacity() override { return 0; }
    std::int32_t FirstEntry() override;

    // The parser the list views, not a new reference (the enclosure list's
    // answer is one: see there).
    virtual CMessageRecordParser* RecordParser() { return parser_; }
    // The record offset of the current position's field, 0 for none.
    virtual std::uint16_t CurrentField();

    // A new selector: the cache cleared, a rescan to the limit, the first entry.
    void SelectFields(std::uint32_t selector);
    std::uint32_t Selector() const { return selector_; }
    // The message at the root of the chain of lists (the CRecordHolder the
    // first list was made on); null without one.
    CObjectList* Message() const { return message_; }
    bool HasRecord() const { return parser_ != nullptr; }
    // The record is stored (it has a number): nothing in it may change.
    bool RecordStored() const { return parser_ && parser_->Number() != 0; }

protected:
    // The parser a list made on this one views, with a reference for it:
    // this list's own (TakeOwnParser), or what RecordParser answers.
    CMessageRecordParser* TakeOwnParser();
    virtual CMessageRecordParser* TakeRecordParser();
    // The base ordinal scan of CurrentField: the field of the position, or 0
    // with the count set to the fields found.
    std::uint16_t OrdinalField();
    // The scan itself: the field, and in *seen the fields counted.
    std::uint16_t ScanOrdinal(std::int32_t* seen);
    // Recounts through CurrentField (position 32000), then restores the position.
    std::int32_t Recount();
    void ClearCache() {
        rescan_ = true;
        cachedOffset_ = static_cast<std::uint16_t>(kRecordHeadSize);
        cachedIndex_ = 0;
    }
    // The data bytes of the field at record offset `at` when its code is
    // `code` and its data is 18 bytes long, else null.
    std::uint8_t* EntryAt(std::uint16_t at, std::uint8_t code);
    // The ordinary attribute answers, for the field at `field`.
    void* BaseAttribute(std::uint32_t id, void* buffer, std::uint16_t field);
    // Inserts a name field of `selector` (the text cut to 60 bytes) at `at`:
    // true when it went in.
    bool InsertText(std::uint16_t at, std::uint32_t selector, const char* text);

    std::uint32_t selector_ = 0;
    CMessageRecordParser* parser_ = nullptr;
    CObjectList* message_ = nullptr;
    bool rescan_ = true;
    std::uint16_t cachedOffset_ = static_cast<std::uint16_t>(kRecordHeadSize);
    std::int32_t cachedIndex_ = 0;
};

class CItemList : public CContentList {
public:
    explicit CItemList(CObjectList* parent);

    // kItemAttrType, kItemAttrSize, then the field answers (text, length,
    // selector, position) of the base, then the record's own attributes.
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    // The item's name (ids 0x10000003, 0x10000020, 0x10000080), cut to 60
    // bytes; other ids as the base.
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    // A new last item named `name` (or the source item's name); with an item
    // list as source its current item's parts are copied (value 0) or shared
    // (value non-zero). 0; -1 (stored record, a part that failed); -2 (20
    // items already, no room for the name). A failed Add leaves the record
    // as it was and removes the spool files it made.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // Removes the current item with its parts (and their spool files);
    // later items' parts are renumbered; the list ends on the last item.
    std::int16_t Destroy() override;
    std::int32_t Count() override;
    std::int32_t Capacity() override { return kItemCapacity; }
    std::uint16_t CurrentField() override;

    // The part entry n (0-based) read directly at 32 + 20 n: its data, or
    // null when the record holds no such entry.
    std::uint8_t* PartEntry(std::uint16_t n);

private:
    std::int16_t SetName(const char* text);
    std::int16_t AddParts(CItemList* source, std::int32_t share, CTask* task);
};

class CAddressList : public CContentList {
public:
    // The run after the parent's current field (a content list's), of the
    // fields whose codes are in `selector` (0x8000: the routes).
    CAddressList(CObjectList* parent, std::uint32_t selector = kSelRouteRun);

    // Appends, for each entry of the source (an address list) in order, a
    // field of attribute id `value` carrying the entry's data as text: 0, or
    // -2 at the first that does not fit (0 without a source).
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // An address run is not changed through its list: -1.
    std::int16_t Destroy() override { return -1; }
    std::uint16_t CurrentField() override;

    std::uint16_t RunStart() const { return runStart_; }

private:
    std::uint16_t runStart_ = 0;
};

}  // namespace orvo::postoffice
