// The item store and the enclosure list: the content lists whose entries
// have content bytes.
//
// CItemStore (kind 64) shows part entries (code-6 fields, 18 bytes, always
// the record's first fields): all of the record's when made on a message,
// only those of the parent item list's current item when made on one. A
// part's content lies in a spool file of its own while the message is
// being composed, and behind the record in the message store once it is
// stored. The store keeps one content file open: the current part's, opened
// by OpenEntry when the position changed, closed when the store goes. A
// spool file's handle goes back to the record instead of being closed, so
// that the next list on the record (the send copying the part into the
// store) takes it up without opening the file again; the record closes it
// before the file is deleted and when the record goes.
//
// Spool files lie in the private temporary folder, named by a stem of 8
// hexadecimal digits per record and the part's spool number
// ("1A2B3C4D.S01"). They are made exclusively with mode 0600: a name that is
// taken is never opened or truncated (the record's first file moves the
// record to the next stem; a later one fails the Add). The record keeps the
// stem and the numbers of the files it made (its spool slot), and only
// those are ever opened or deleted. Destroy deletes a part's file; closing
// lists never does.
//
// Stored contents are read through a handle of the store's own, without a
// lock: after each read the record's head is read again, so a message freed
// (and its space taken by another) meanwhile gives a short read, never the
// other message's bytes. A read that another client's lock on a block of the
// record refused (a count rewrite, a retyped recipient) is made again under
// a lock of the same blocks, which waits for theirs. Stored contents are
// never written.
//
// CEnclosureList (kind 32768) shows enclosure entries (code-19 fields, the
// part-entry layout, directly after the part entries): messages carried
// inside the message. An entry's store offset 0 stands for the message the
// record encloses in memory (its parser's Enclosing); otherwise it locates
// the enclosed record in the store: relative to the record once it is
// stored, absolute before (the same rule as parts).
//
// Used by one thread at a time, under the engine lock.
#pragma once

#include <cstdint>
#include <memory>

#include "postoffice/objects/content_list.h"
#include "postoffice/storage/crypt_file.h"

namespace orvo::postoffice {

inline constexpr std::uint32_t kCopyPiece = 4096;
inline constexpr unsigned kSpoolPermissions = 0600;
// The most content one part takes: a message is stored as one record below
// 2 GiB (the store's offsets are signed 32-bit), its fields included.
inline constexpr std::uint32_t kMaxPartSize = 0x7FFFEE00;

// The spool file name of a record's part (the record's stem made when it
// has none yet); empty when the session has no temporary folder. A stem
// names the process that made it.
std::string SpoolFileName(CMessageRecordParser& record, std::int16_t spool);
// Deletes the spool files in the session's temporary folder whose makers
// have ended (killed while composing): the count deleted. Once a process;
// later calls answer 0 at once.
int RemoveSpoolFilesOfEndedProcesses(CSessionLink* session);

class CItemStore : public CContentList {
public:
    // Scoped to the parent's current item when the parent is an item list.
    explicit CItemStore(CObjectList* parent);
    // Closes the content file; spool files stay.
    ~CItemStore() override;

    // Creates or reuses a part entry of the scoped item. Without a source:
    // the part numbered `value` is reused (size 0, a fresh spool file), or a
    // new one made. With a source item store: a new entry copying the
    // source's current part, its bytes copied into a new spool file (value
    // 0, or content that is not stored in the post office's store) or shared
    // (value non-zero: the record refers to the source's message). 0; -1 (no
    // record, stored record, reuse without a position, a copy or share that
    // failed); -2 (no room); 1 (the spool file could not be made).
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    // Removes the current part and deletes its spool file: 0, or -1 (no
    // record, no current part, stored record). Goes to position 0 when the
    // old one is now beyond the count.
    std::int16_t Destroy() override;
    std::int32_t Count() override;
    std::uint16_t CurrentField() override { return OpenEntry(); }

    // The current entry's field (0 for none); opens its content when the
    // position changed since the content was last opened.
    std::uint16_t OpenEntry();
    // Up to `length` bytes of the content from the current offset, plainly
    // or unscrambled (piece by piece from the call's first byte); the count.
    std::uint16_t ReadContent(std::uint16_t length, void* buffer, bool scrambled);
    // Writes at the content file's position; the offset (and, past the end,
    // the size with the entry's) moves only after a whole write. The count.
    std::uint16_t WriteContent(std::uint16_t length, const void* buffer, bool scrambled);
    std::uint16_t ReadScrambled(std::uint16_t length, void* buffer) { return ReadContent(length, buffer, true); }
    std::uint16_t WriteScrambled(std::uint16_t length, const void* buffer) {
        return WriteContent(length, buffer, true);
    }
    // 0, or -1: the offset as given must lie below the size, the result not
    // beyond it. Origin 1 from the current offset, 2 from the size, else 0.
    std::int16_t Seek(std::uint32_t offset, int origin);
    std::uint32_t Tell() const { return offset_; }
    // One byte of scrambled content through the caller's 512-byte block
    // (state 512: used up; a short block is moved to the block's end).
    // 1 for a byte, 0 otherwise.
    int GetByte(std::uint8_t* byte, std::uint16_t* state, std::uint32_t* left, std::uint8_t* block);
    // Copies the whole current part to the target at its position in
    // 4,096-byte pieces (task 0, a step a piece); the bytes copied.
    virtual std::uint32_t CopyContentTo(CCryptFile* target, bool scrambled);
    // Closes the content file: 0.
    std::int16_t CloseContent();

    // The current entry's 18 data bytes, without opening its content; null
    // without one.
    std::uint8_t* CurrentEntry();
    std::uint32_t ContentSize() const { return size_; }
    std::int32_t ScopedItem() const { return itemNumber_; }

protected:
    CItemStore(CObjectList* parent, std::uint32_t selector, std::uint32_t kind);
    // The field of the position-th entry (0 for none); *seen: entries counted.
    std::uint16_t FindEntry(std::int32_t position, std::int32_t* seen);
    virtual std::uint8_t EntryCode() const { return kFieldPart; }
    virtual bool InScope(const std::uint8_t* entry) const;
    // Opens the content the entry names (file_, base_, size_).
    virtual void OpenContent(const std::uint8_t* entry);
    bool OpenStore(CMessageRecordParser* owner, std::uint64_t base);
    // Deletes the current entry's spool file when the record made it.
    void DeleteSpool(const std::uint8_t* entry);
    bool MakeSpool(std::int16_t spool);
    void DropContent();
    // `n` bytes of the content file at `at`, plainly or unscrambled; the count.
    std::uint16_t ReadAt(std::uint32_t at, std::uint16_t n, std::uint8_t* out, bool scrambled);

    std::int32_t itemNumber_ = 0;
    std::unique_ptr<CCryptFile> file_;
    std::uint32_t base_ = 0;
    std::uint32_t offset_ = 0;
    std::uint32_t size_ = 0;
    bool newEntry_ = false;
    // The content is a spool file (the only content ever written), of
    // this spool number when file_ holds it.
    bool spool_ = false;
    std::int16_t spoolNumber_ = 0;
    // The content is a stored record's own: each read is checked.
    bool checkHead_ = false;
};

class CEnclosureList : public CItemStore {
public:
    explicit CEnclosureList(CObjectList* parent);

    // kEnclosureAttrNumber: the entry's part number word; other ids as the base.
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    // A new entry after the last part or enclosure entry. With a source
    // enclosure list (the enclosures of the message this record encloses in
    // memory) it copies the source's entry, its offset made absolute. 0, or
    // -1 (stored record, no room, no enclosed message for a source).
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    std::int16_t Destroy() override;
    std::int32_t Capacity() override { return kEnclosureCapacity; }
    // The enclosed message's parser, a reference the caller releases
    // (Release); null without a current entry or when the record does not
    // load.
    CMessageRecordParser* RecordParser() override { return EnclosedParser(); }
    CMessageRecordParser* EnclosedParser();
    // An entry held in memory is written as a kind 'F' record to the target
    // (a message store) at its position: the entry's size, or 0 when the
    // write fell short; stored ones are copied as parts are.
    std::uint32_t CopyContentTo(CCryptFile* target, bool scrambled) override;

protected:
    CMessageRecordParser* TakeRecordParser() override { return EnclosedParser(); }
    std::uint8_t EntryCode() const override { return kFieldEnclosure; }
    bool InScope(const std::uint8_t*) const override { return true; }
    void OpenContent(const std::uint8_t* entry) override;
};

// Makes the message being composed (`message`, a CRecordHolder on a new
// record) enclose `parent`: the link (a holder and a stored reference on
// the parent, given back when the record goes) and one enclosure entry held
// in memory, sized to the parent's record. 0, or -1 with nothing changed.
std::int16_t EncloseParent(CObjectList* message, CMessageRecordParser* parent);

}  // namespace orvo::postoffice
