// Message records: every message of a post office is stored once, as one
// reference-counted record in the message store, however many folders and
// recipients refer to it. A record is a 32-byte head, the first-part fields,
// the item contents and the trailing-part fields; a field is one code byte,
// one length byte (at most 127) and the data. Each unit (the head, the first
// part from offset 32, the trailing part from the head's trailing offset) is
// stored transposed in 512-byte pieces from its own start, through the
// store's crypt layer; records start at multiples of 512.
//
// CMessageRecord holds a record in memory: a new one (number 0) builds its
// head in memory; a stored one reads its head on demand. Its reference count
// on disk changes only under the 512-byte lock at the record's offset, with
// the head read again inside the lock. The object itself is shared by the
// lists that hold it (AddHolder / Release; the last Release deletes it).
// CMessageRecordParser adds the field walk, the field writer and the
// attribute answers; a stored record's fields are loaded on the first
// Length, and its recipient fields are shown as the logged-in user may see
// them.
//
// A record refers to its session, the session's directory database and
// store (none owned, except a store the copy constructor opened itself). Used
// by one thread at a time (the engine lock).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "postoffice/storage/me_object.h"

namespace orvo::postoffice {

class CCryptFile;
class CDiskFile;
class CMessageStoreFile;
class CStoreSession;

// ---- field selectors ---------------------------------------------------------
// A field's 32-bit name: codes 1..26 are the bit 1 << code, codes from 27 up
// are 0x08000000 + code, 0 is no field. The same number with a value-type
// nibble on top (bits 28..31) is the field's attribute id.
inline constexpr std::uint32_t kExtendedSelector = 0x08000000;
std::uint32_t SelectorOfCode(std::uint8_t code);
// The low word of an extended selector, else the highest set bit below bit
// 28 (the nibble is ignored); 0 for none.
std::uint8_t CodeOfSelector(std::uint32_t selector);
// A stored field matches a wanted selector: 0 matches everything; two bit
// selectors share a bit; an extended one must equal the other (nibbles aside).
bool SelectorMatches(std::uint32_t fieldSelector, std::uint32_t wanted);

// Field codes whose role the store itself relies on.
enum : std::uint8_t {
    kFieldSender = 1,
    kFieldSubject = 5,
    kFieldPart = 6,
    kFieldRoute = 15,
    kFieldDirectoryName = 20,
    kFieldHidden = 30,
    kFieldOriginator = 31,
};

// Record and head layout.
inline constexpr std::uint32_t kRecordHeadSize = 32;
inline constexpr std::uint32_t kRecordLimit = 4096;  // head and both parts stay below it
inline constexpr std::uint32_t kMaxFieldData = 127;
inline constexpr std::uint16_t kRecordKindMessage = 0x4D;   // 'M'
inline constexpr std::uint16_t kRecordKindEnclosed = 0x46;  // 'F'
enum : std::uint32_t {
    kHeadTotal = 0,
    kHeadTrailingOffset = 4,
    kHeadFirstPartEnd = 8,
    kHeadKind = 10,
    kHeadRefCount = 12,
    kHeadStamp = 14,
    kHeadDate = 18,
    kHeadTime = 22,
    kHeadItemCount = 26,
    kHeadPartCount = 28,
    kHeadSpoolCounter = 30,
};
// Part entries (code 6) lie at 32 + 20 x n.
inline constexpr std::uint32_t kPartEntryStride = 20;
// A stored head a record can be read by: count above 0, the expected stamp
// (0: any), kind 'M' or 'F', first-part end 32..4096, and a trailing part
// (total - trailing offset, never negative) that fits behind the first.
bool IsValidRecordHead(const std::uint8_t* head, std::uint32_t expectedStamp);
// What a stored record's head says of its first part, checked against that
// part's fields (`fields`: the n bytes from offset 32 to the first-part end,
// untransposed, which read whole as fields): the part count is the number of
// part entries, which lead the part, and the item count the number of item
// names; each part entry belongs to one of the items; every content a part
// or enclosure entry places in the store lies between the first part's end
// and the trailing part (a message's own contents; an enclosed record's
// contents are its parent's); the date's and time's unused fourth bytes are
// 0. A head that passes IsValidRecordHead but not this is damaged: no reader
// takes a content, a count or a field from it. (Nothing checks the bytes of
// a content itself: the format keeps no check value for them.)
bool FirstPartAgreesWithHead(const std::uint8_t* head, const std::uint8_t* fields, std::uint32_t n);

// The count a record being stored carries in its head until its first
// entry is filed (its writer then puts the real count there): never a live
// count, so no reader takes such a head for a message's. The writer holds
// the record's lock from the moment its space is taken until the real
// count is written, so a reader that meets the new entry waits for it.
inline constexpr std::int16_t kUnfinishedRefCount = -1;
// Settles the records left unfinished by writers that died: heads still
// carrying kUnfinishedRefCount whose lock no one holds. The entries naming
// them are counted first, in every user file and shared container at one
// moment (EntriesNaming); one that none names is marked dead (count 0)
// under its lock and freed in an update of the directory database, one
// that entries name (its writer died right after its first filing) takes
// their count. A head that cannot be written stays as it was; nothing is
// settled while the files cannot be counted whole. The records settled.
// Once per process and store: the later calls answer 0 at once.
int ReclaimUnfinishedRecords(CStoreSession* session);

// The size of an attribute answer the caller must provide: a text field's
// data with a terminating zero.
inline constexpr std::size_t kAttributeBufferSize = 128;

class CMessageRecord : public CMeObject {
public:
    // number 0: a new message with its head made in memory. offset -1: not
    // looked up yet.
    CMessageRecord(CStoreSession* session, std::int32_t number, std::uint32_t stamp, std::int32_t offset);
    ~CMessageRecord() override;
    CMessageRecord(const CMessageRecord&) = delete;
    CMessageRecord& operator=(const CMessageRecord&) = delete;

    virtual void SetSource(std::int32_t number, std::uint32_t stamp, std::int32_t offset);
    // A fresh head: kind 'M', count 0, stamp 0, date and time now, first-part
    // end 32, everything else 0.
    virtual void NewHead();
    // Grows the buffer to hold n bytes (in 512-byte steps, contents kept); 0
    // for n above 4096 or when memory runs out (the buffer is then gone).
    [[nodiscard]] int EnsureBuffer(std::uint32_t n);
    // Reads and checks the head at `offset` (-1: the record's own, always
    // read); the record's known offset again gives 32 without reading. 32,
    // or 0 when the head is unreadable or invalid (the head is then zeroed
    // and the offset forgotten). A new record gives 32 at once.
    [[nodiscard]] std::uint16_t Seek(std::int32_t offset);
    // Puts the 32 head bytes, transposed, into the store's write buffer at the
    // record's offset (at `at` when given: a record being stored); the caller
    // flushes. 1, or 0 when they were not taken.
    [[nodiscard]] int WriteHead(std::int32_t at = -1);
    // Changes the stored reference count under the record's lock; a count
    // that reaches 0 frees the record's space and number. 0; 1 (nothing
    // changed) outside the post office's store; 0 for a new record and when
    // the number has no offset; -1 when the head could not be read again or written (nothing
    // changed).
    [[nodiscard]] int AdjustRefCount(std::int16_t delta);
    // True when the stored head is one a store has not finished (its count
    // still the unfinished one, or its writer's lock refusing the read):
    // the message is being written, or its writer died before the count,
    // which the next store settles.
    bool HeadBeingWritten();
    // A change of the entries naming a stored record (a copy, a move, a
    // removal) between these two: the head is marked as being changed (the
    // unfinished count) under the record's lock, held until FinishChange
    // writes the new count, so a client killed between its filings and its
    // count leaves a head the next store recounts from the entries naming
    // it (ReclaimUnfinishedRecords), never a count above them for good.
    // BeginChange: the count the head had, or -1 (nothing changed, the lock
    // let go) when it could not be read or marked.
    int BeginChange();
    // The new count written (a count of 0 frees the record) and the lock let
    // go; 0, or -1 when it did not go out and the mark stays for the next
    // store to settle. Without `count` the mark is left as it is.
    int FinishChange(std::int16_t count);
    void LeaveMarked();
    // The store file is the post office's "mlandata" (any case).
    bool IsPostOfficeStore() const;
    // The first-part end after a successful Seek, else 0.
    std::uint16_t HeadLength();

    // One more object holds this record object; Release lets go and deletes
    // the object with the last holder (so it must have been made with new).
    void AddHolder() { ++holders_; }
    std::int16_t HolderCount() const { return holders_; }
    void Release();

    std::int32_t Number() const { return number_; }
    void SetNumber(std::int32_t number) { number_ = number; }
    std::uint32_t ExpectedStamp() const { return stamp_; }
    std::int32_t Offset() const { return offset_; }
    CMessageStoreFile* Store() const { return store_; }
    // Sets a new store file and gives back the old one (not owned).
    CMessageStoreFile* SwapStore(CMessageStoreFile* store);
    // Where the record's item contents are read from: the store file unless
    // another is set (a record copied out of a message file is written into
    // the post office's store while its contents still lie in that file).
    // Not owned; null goes back to the store file.
    CMessageStoreFile* ContentStore() const { return contentStore_ ? contentStore_ : store_; }
    void SetContentStore(CMessageStoreFile* store) { contentStore_ = store; }
    CStoreSession* Session() const { return session_; }

    // Three words the owning message lists set together.
    const std::array<std::uint32_t, 3>& ListWords() const { return listWords_; }
    void SetListWords(std::uint32_t a, std::uint32_t b, std::uint32_t c) { listWords_ = {a, b, c}; }

    // The delivery list and the reference list, owned by the record; the
    // lists themselves belong to delivery and to the in-memory lists, which
    // fill these slots. SwapHeader gives back the list it replaces.
    CMeObject* HeaderSlot() const { return header_.get(); }
    std::unique_ptr<CMeObject> SwapHeader(std::unique_ptr<CMeObject> replacement);
    CMeObject* RefListSlot() const { return refList_.get(); }
    void SetRefList(std::unique_ptr<CMeObject> list) { refList_ = std::move(list); }
    // What the item store keeps of the record's spool files (their name stem
    // and the files it made), owned by the record and filled by the item store.
    CMeObject* SpoolSlot() const { return spool_.get(); }
    void SetSpoolSlot(std::unique_ptr<CMeObject> spool) { spool_ = std::move(spool); }

    // Head fields. A stored record reads its head first (see Seek); when
    // that fails a get gives 0 (RefCount -1) and a set changes nothing. A set
    // changes the head in memory only.
    std::uint32_t Total();
    void SetTotal(std::uint32_t v);
    std::uint32_t TrailingOffset();
    void SetTrailingOffset(std::uint32_t v);
    void SetHeadLength(std::uint16_t v);
    std::uint16_t RecordKind();
    void SetRecordKind(std::uint16_t v);
    std::int16_t RefCount();
    void SetRefCount(std::int16_t v);
    void SetStamp(std::uint32_t v);
    std::uint32_t Date();  // 24-bit day + month * 256 + year * 65536
    void SetDate(std::uint32_t v);
    std::uint32_t Time();  // 24-bit second + minute * 256 + hour * 65536
    void SetTime(std::uint32_t v);
    std::uint16_t ItemCount();
    void SetItemCount(std::uint16_t v);
    std::uint16_t PartCount();
    void SetPartCount(std::uint16_t v);
    std::uint16_t SpoolCounter();
    void SetSpoolCounter(std::uint16_t v);

    // The record bytes in memory (head and loaded fields); for readers of the
    // raw record such as the item store.
    const std::uint8_t* Bytes() const { return buffer_; }
    std::uint16_t BufferSize() const { return bufferSize_; }

    // Runs `read` (a read of this stored record through `file`, the session's
    // handle on its store or another) of `length` bytes from `from` once more
    // under a lock of the whole 512-byte blocks holding them, taken through
    // that handle, past its read cache: a read of bytes another client holds
    // locked (a count rewrite locks the head's block, a retyped recipient the
    // block it changes) is refused. The lock waits for theirs as an update's
    // does. False without a second try (the first was not refused by a lock,
    // the count lock is this record's own, or the store is not the post
    // office's) or when it fails.
    bool ReadAgainUnderLock(CDiskFile& file, std::uint32_t from, std::uint32_t length,
                            const std::function<bool()>& read);

protected:
    // The head is usable: a new record's at once, a stored one's after Seek.
    bool HeadReady();
    std::uint32_t HeadLong(std::uint32_t at) const;
    std::uint16_t HeadWord(std::uint32_t at) const;
    void PutHeadLong(std::uint32_t at, std::uint32_t v);
    void PutHeadWord(std::uint32_t at, std::uint16_t v);
    // Reads the 32 stored head bytes at a store offset.
    bool ReadStoredHead(std::int32_t at, std::uint8_t* head);
    // The same through the session's handle under the record's lock (its
    // head's block at `at`): a read made while another client holds that
    // lock to rewrite the count is refused, or comes back torn.
    bool ReadAgainUnderLock(std::int32_t at, const std::function<bool()>& read);
    std::int32_t LookUpOffset();

    CStoreSession* session_ = nullptr;
    CMessageStoreFile* store_ = nullptr;
    CMessageStoreFile* contentStore_ = nullptr;
    std::int32_t number_ = 0;
    std::uint32_t stamp_ = 0;
    std::int32_t offset_ = -1;
    bool headLoaded_ = false;
    bool countLocked_ = false;  // AdjustRefCount holds the record's lock
    bool changing_ = false;     // between BeginChange and FinishChange
    // The head as the last successful read found it on disk.
    std::uint8_t readHead_[kRecordHeadSize] = {};
    std::uint8_t* buffer_ = nullptr;
    std::uint16_t bufferSize_ = 0;

private:
    std::array<std::uint32_t, 3> listWords_ = {4, 0, 0};
    std::unique_ptr<CMeObject> header_;
    std::unique_ptr<CMeObject> refList_;
    std::unique_ptr<CMeObject> spool_;
    std::int16_t holders_ = 1;
};

class CMessageRecordParser : public CMessageRecord {
public:
    // number 0: a new message, record length 32.
    CMessageRecordParser(CStoreSession* session, std::int32_t number, std::uint32_t stamp);
    // A new record (number 0) holding a copy of the other's whole record and
    // keeping its store offset; when the other's store is not the post
    // office's, it opens its own of the same name (shared reading) at the
    // other's position and deletes it with itself.
    explicit CMessageRecordParser(CMessageRecordParser& other);
    ~CMessageRecordParser() override;

    void SetSource(std::int32_t number, std::uint32_t stamp, std::int32_t offset) override;

    // The record length; a stored record is loaded on the first call (its
    // trailing part waits when the first part holds an originator and no
    // sender). 0 for a record whose head or parts do not check out.
    std::uint16_t Length();
    std::uint16_t LoadedLength() const { return loaded_; }
    // Why a stored record cannot be read (Length gives 0), as a reader
    // names the damage: its number has no place, its head or the rest of it
    // lies past the end of the store file (the file was cut), its head is not
    // a record's, or its fields deny what its head says. Null for a record
    // that reads, and for a new one.
    const char* Unreadable();

    // The next field matching the selector from *position (the head's end
    // when null or 0); *position moves past every field stepped, the found
    // one included. The field's position, or 0 at the end.
    std::uint16_t ReadField(std::uint32_t selector, std::uint16_t* position);
    // Appends a field. 0 when its data is above 127 bytes or the record would
    // reach 4096 bytes (a route or directory-name field that does not fit cuts
    // the record back to the start of its recipient group), else 1.
    [[nodiscard]] int WriteField(std::uint32_t selector, const void* value);
    // A field with `dataLength` zero bytes at position; the tail moves up.
    [[nodiscard]] int InsertField(std::uint16_t position, std::uint32_t selector, std::uint16_t dataLength);
    [[nodiscard]] int InsertFieldValue(std::uint16_t position, std::uint32_t selector, const void* value);
    // Removes the field at position; 0 at or past the end.
    [[nodiscard]] int DeleteFieldAt(std::uint16_t position);
    void DeleteFields(std::uint32_t selector);
    // The first field in `selector` among those after the one at position
    // while their codes stay within selector and groupSelector; else 0.
    std::uint16_t FindFieldAfter(std::uint32_t selector, std::uint16_t position, std::uint32_t groupSelector);
    // The n-th part entry's position, or 0.
    std::uint16_t ItemSlot(std::uint16_t n);
    // The bytes of the whole field at position (code, length, data) for the
    // content lists to change in place; null unless a loaded field starts
    // there.
    std::uint8_t* WritableField(std::uint16_t position);
    // A stored record's head still reads the same through `file` (another
    // handle on the record's store): the content lists read stored contents
    // without a lock and check after each read that the message was not
    // freed and its space given away meanwhile; a head another client holds
    // locked is read again once the lock is free. False for a new record.
    bool StillStoredIn(CCryptFile& file);
    // Changes a recipient group's code in the stored record under the lock
    // of its block: 0; -13 for a new record, another store or a pair other
    // than 0x08 -> 0x10, 0x20000 -> 0x40000, 0x800 -> 0x1000; -1 when the
    // stored byte cannot be read or does not hold the old code.
    [[nodiscard]] int RetypeRecipient(std::uint16_t position, std::uint32_t from, std::uint32_t to);
    // A new record (number 0) takes `length` bytes, a head and its fields
    // with the contents left out (as a stored record's Length counts them),
    // as its own. False, with nothing changed, unless the first part's
    // fields end at the head's first-part end and the rest at `length`.
    [[nodiscard]] bool TakeStoredFields(const std::uint8_t* bytes, std::uint32_t length);
    // The head and first part / the trailing part, transposed, into the
    // store's buffer at its position. WriteFirstPart: 1, or 0 when a write
    // falls short; WriteTrailingPart: 0, or -1; `flush` writes the buffer out
    // padded to whole blocks.
    [[nodiscard]] int WriteFirstPart();
    [[nodiscard]] int WriteTrailingPart(bool flush);
    // The attribute's value in `buffer` (kAttributeBufferSize bytes; made
    // with EngineAlloc when null, the caller frees it with EngineFree): texts
    // with their zero, 16- or 32-bit numbers, 12 bytes for 0x0800001D. Null for
    // an id a record does not answer.
    void* GetAttribute(std::uint32_t id, void* buffer, std::uint16_t position);
    // Links this (enclosed) message to its parent's record: the parent gains
    // a holder and a stored reference, both given back when this record goes.
    // The parent's AdjustRefCount result.
    [[nodiscard]] int SetEnclosed(CMessageRecordParser* parent);
    CMessageRecordParser* Enclosing() const { return linked_; }

private:
    bool IsNew() const { return number_ == 0; }
    // Loads a stored record's trailing part when it waits; false when the
    // record is empty or damaged.
    bool LoadAll();
    bool LoadTrailing();
    void Forget();
    // The fields of [from, to) end exactly at `to`; notes senders and
    // originators.
    bool FieldsEndAt(std::uint32_t from, std::uint32_t to, bool* sender, bool* originator) const;
    // The stored head still says what this record holds (read without a
    // lock, its space may have been freed and taken meanwhile).
    bool HeadStillHolds();
    bool SameStoredHead(const std::uint8_t* head) const;
    void ApplyReaderView();
    // Position, data and text of a field; false unless a whole field starts
    // at `pos`.
    bool FieldAt(std::uint32_t pos, std::uint8_t* code, std::uint8_t* length) const;
    std::string_view FieldText(std::uint32_t pos) const;
    std::uint16_t FirstField(std::uint32_t selector);
    bool InsertRoom(std::uint32_t position, std::uint32_t selector, std::uint32_t dataLength);
    std::uint32_t TrailingStart();
    void UnlinkEnclosing();

    std::uint16_t loaded_ = 0;
    std::uint16_t recordLength_ = 0;
    CMessageRecordParser* linked_ = nullptr;
    bool linkedRaised_ = false;
    bool ownsStore_ = false;
    std::uint16_t groupStart_ = 0;
};

}  // namespace orvo::postoffice
