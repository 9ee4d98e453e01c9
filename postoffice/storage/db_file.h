// CDbFile: a post-office database file ("clandata", the user files) seen as
// a byte-addressed space of 512-byte protected blocks. Every record address
// in the post office is a file offset into such a file. Blocks are read
// through the session's shared 32-entry block cache (CBlockCache), verified
// against their check value, written through the transposition and the
// file's crypt layer, and read back after every write. Trouble is retried,
// reported to the post office's report log and, when it cannot be survived,
// raised through the session (which ends the process).
//
// Changes happen only between BeginUpdate and EndUpdate, which hold the
// 512-byte lock at offset 0 of the file: that lock is the only writer's lock
// between clients. Readers take no lock; they drop their cached blocks at
// each update start, on a refresh, and when an offset at or past the
// end-of-data word is asked for. A block wholly at or past the end of data
// on the disk that fails its check value is what a client killed inside its
// update left behind: it reads as zeros with a warning, so the next writer can
// allocate there (a block the open update wrote itself is never taken for
// one).
//
// Ownership: the session owns the CBlockCache and the report writer; a
// CDbFile refers to both. The file binds at most 8 cache entries at a time
// (slot 0 always holds block 0); a session binds at most 4 database files at
// once, so 32 entries always suffice. Pointers given by GetBlock stay valid
// until the next cache operation. Used by one thread at a time, under the
// engine lock.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include "postoffice/include/status.h"
#include "postoffice/storage/crypt_file.h"
#include "postoffice/storage/io_report.h"

namespace orvo::postoffice {

inline constexpr int kCacheEntries = 32;
inline constexpr int kLocalSlots = 8;
inline constexpr std::uint32_t kNewFileEndOfData = 128;
inline constexpr std::uint32_t kFirstRecordBlockOffset = 1024;

// Header (block 0) offsets used by the storage layer.
enum : std::uint32_t {
    kHdrEndOfData = 0,
    kHdrEntryBitmap = 4,
    kHdrEntryCount = 8,
    kHdrFirstEntry = 10,
    kHdrEntryIndex = 14,
    kHdrMessageBitmap = 34,
    kHdrStoreEnd = 38,
    kHdrMessageIndex = 42,
    kHdrMessageCount = 46,
    kHdrStoreInUse = 50,
    kHdrNameLength = 54,
    kHdrNameText = 56,
    kHdrPasswordLength = 60,
    kHdrPasswordRecord = 62,
    kHdrLastStamp = 66,
    kHdrSettingsRoot = 70,
    kHdrFreeExtentCount = 74,
    kHdrFreeExtentIndex = 78,
    kHdrPrefixIndex = 108,
    kHdrBucketCount = 112,
    kHdrBucketIndex = 114,
    kHdrFormatLevel = 118,
    kHdrOwner = 120,
    kHdrPostOfficeRecord = 124,
};

// Check modes of a database file.
enum : std::int16_t { kCheckNotOpened = 0, kCheckStamp = 1, kCheckNone = 215 };

// Condition bits of read reports.
enum : std::uint16_t {
    kCondCheckFailed = 0x0001,
    kCondShortRead = 0x0002,
    kCondFarPastEnd = 0x0004,
    kCondZeroFilled = 0x0008,
};

// How often a read that another client's mandatory lock refused is tried
// before the file counts as lost (the writer's bracket normally lasts
// milliseconds; a dead writer's lock goes with its process).
inline constexpr int kLockedReadLimit = 1200;

struct CacheEntry {
    std::int32_t owner = -1;
    std::int32_t block = -1;
    std::uint16_t inUse = 0;
    std::int32_t stamp = 0;
    std::uint16_t dirty = 0;
};

// The session's block cache: 32 entries, a 32 x 512-byte buffer area from
// the engine allocator, and the LRU counter. Made empty; Ready() is false
// when the buffers could not be allocated.
class CBlockCache {
public:
    CBlockCache();
    ~CBlockCache();
    CBlockCache(const CBlockCache&) = delete;
    CBlockCache& operator=(const CBlockCache&) = delete;

    bool Ready() const { return buffers_ != nullptr; }
    std::uint8_t* Buffer(int entry) { return buffers_ + static_cast<std::size_t>(entry) * 512; }
    std::array<CacheEntry, kCacheEntries>& Entries() { return entries_; }
    std::int32_t& Counter() { return counter_; }

    // Blocks the session's files read or wrote, as on the disk beside their
    // plain form, with the crypt state they were made with: a block read
    // again unchanged (every update starts by reading afresh, and a user
    // file is opened anew for each delivery) is taken from here instead of
    // being unprotected and checked again. The plain form follows from the
    // bytes, their offset and the key alone, so one table serves every file.
    // Each also names the file and the epoch it was read or written in (see
    // CDbFile::ReadBlock). Filled whole by whoever takes the place (no member
    // has a default, so making the table writes nothing).
    struct KnownBlock {
        std::int32_t block;
        bool good;  // the plain form passes its check value
        std::uint8_t mode;
        std::int32_t owner;
        std::uint64_t epoch;
        std::array<std::uint8_t, 90> gen;
        std::array<std::uint8_t, 512> raw, plain;
    };
    // The one place the block may be kept under the state (made on first
    // use), for the caller to fill whole.
    KnownBlock& KnownPlace(const CryptState& state, std::int32_t block);
    // The place when it holds `block` under the state, else null.
    KnownBlock* Known(const CryptState& state, std::int32_t block);
    // A number no epoch of the session's files had before.
    std::uint64_t NewEpoch() { return ++epochs_; }

private:
    static constexpr std::size_t kKnownPlaces = 128;
    static std::size_t PlaceOf(const CryptState& state, std::int32_t block);

    std::array<CacheEntry, kCacheEntries> entries_{};
    std::uint8_t* buffers_ = nullptr;
    std::int32_t counter_ = 0;
    // Made without writing a byte: 140 KB that a process which reads a few
    // blocks would otherwise touch page by page. A place holds a block only
    // once its bit is set.
    std::unique_ptr<std::array<KnownBlock, kKnownPlaces>> known_;
    std::bitset<kKnownPlaces> filled_;
    std::uint64_t epochs_ = 0;
};

class CDbFile : public CCryptFile {
public:
    struct Slot {
        std::int32_t block = -1;
        std::int16_t entry = -1;
    };

    // creator: the key record of the creator (null: the built-in default
    // record). The cache must outlive the file.
    CDbFile(CSessionLink* session, CBlockCache* cache, std::int32_t ownerId, const char* name,
            const KeyRecord* creator);
    ~CDbFile() override;

    [[nodiscard]] int Close() override;
    [[nodiscard]] bool Open(std::uint32_t mode) override;
    // Opens the handle and reads nothing yet: the key block and the header
    // are read at the first access, which for a file opened to be changed
    // once (a delivery into a user file) is its update's start, under the
    // update lock and with the blocks after them.
    [[nodiscard]] bool OpenUnread(std::uint32_t mode);
    // Every write through the handle (blocks, the key block) goes here
    // first: the blocks read ahead in this update no longer stand for it.
    [[nodiscard]] std::uint16_t Write(std::uint16_t count, void* buffer) override;
    // Creates the file read-write, shared; check mode 1; the default key.
    [[nodiscard]] virtual bool Create();
    // The same with another share mode (kShareExclusive: nobody else may
    // have the file open, and nobody may open it while this handle lives).
    [[nodiscard]] bool Create(std::uint32_t share);
    // A new key block; inside an update the end-of-data word becomes at least
    // 1024 (the key block's end).
    [[nodiscard]] int SetUpKey(const KeyRecord& record) override;

    void SetReportLog(CReportWriter* log) { reportLog_ = log; }
    CReportWriter* ReportLog() const { return reportLog_; }
    // The session's "read-only outside updates" word: while it is 1 the file
    // is reopened for writing for each update and back afterwards. Null: never.
    void SetReopenOption(const std::uint16_t* readOnlyOutsideUpdates) { reopen_ = readOnlyOutsideUpdates; }

    // Block access.
    std::uint8_t* GetBlock(std::uint32_t offset);
    std::uint8_t* GetBlockForWrite(std::uint32_t offset);
    std::uint32_t ReadLink(std::uint32_t offset);
    void WriteLink(std::uint32_t offset, std::uint32_t value);
    std::uint16_t ReadWord(std::uint32_t offset);
    void WriteWord(std::uint32_t offset, std::uint16_t value);
    // Copies n bytes of one record (which never crosses a block) out or in.
    void ReadBytes(std::uint32_t offset, void* out, std::uint32_t n);
    void WriteBytes(std::uint32_t offset, const void* in, std::uint32_t n);
    void InvalidateCache();

    // While it lives, the file's reads outside updates go through the
    // read-ahead as an update's do (the blocks of a run in one call): for a
    // walk that reads many blocks once, such as the scan of the message
    // table. What it read ahead goes with it, so no later read takes blocks
    // older than the walk; a drop of the cache meanwhile drops them too.
    class ReadAheadWalk {
    public:
        explicit ReadAheadWalk(CDbFile& file) : file_(file), outer_(file.walking_) { file_.walking_ = true; }
        ~ReadAheadWalk() {
            file_.walking_ = outer_;
            if (!outer_) file_.DropReadAhead();
        }
        ReadAheadWalk(const ReadAheadWalk&) = delete;
        ReadAheadWalk& operator=(const ReadAheadWalk&) = delete;

    private:
        CDbFile& file_;
        bool outer_;
    };

    void BeginUpdate();
    void EndUpdate();
    bool InUpdate() const { return updateState_ == 1; }

    void ReportIoError(std::uint32_t offset, std::uint16_t severity, std::uint16_t operation, std::uint16_t tries,
                       std::uint16_t condition);

    // Raises a fatal status on the file's session (never returns).
    [[noreturn]] void Fail(std::int16_t status) { Raise(status); }

    std::int32_t OwnerId() const { return ownerId_; }
    std::int16_t CheckMode() const { return checkMode_; }
    const std::array<Slot, kLocalSlots>& Slots() const { return slots_; }
    CBlockCache* Cache() const { return cache_; }

    // ---- records, indexes, numbers and the name hash (db_records.cpp) ----
    std::uint32_t AllocRecord(std::uint32_t link, std::uint32_t size);
    std::uint32_t StoreText(std::uint32_t length, const void* text);
    std::uint32_t IndexEntry(std::uint32_t root, std::uint32_t entrySize, std::int32_t n);
    std::uint32_t FindIndexEntry(std::uint32_t root, std::uint32_t entrySize, std::int32_t n);
    std::uint32_t IndexEntry2(std::uint32_t root, std::uint32_t entrySize, std::int32_t n);
    // onward: the first level's walk may go on from the number cursor (see
    // WalkIndex).
    std::uint32_t FindIndexEntry2(std::uint32_t root, std::uint32_t entrySize, std::int32_t n, bool onward = false);
    // firstRoot: the link offset of the plain two-level index; extCount and
    // extRoot: the extended lookup's count and the offset of its root link.
    std::uint32_t NumberEntry(std::uint32_t firstRoot, std::uint32_t extCount, std::uint32_t extRoot, std::int32_t n);
    void ClearNumber(std::uint32_t root, std::int32_t n);
    std::int32_t TakeLowestFreeNumber(std::uint32_t root);
    std::uint32_t WalkChain(std::uint32_t link, std::uint32_t size, std::int32_t steps);
    std::uint32_t UnlinkRecord(std::uint32_t link, std::uint32_t record);
    void HashInsert(const std::uint8_t* stored, std::uint32_t length, std::uint32_t entry);
    void HashRemove(const std::uint8_t* stored, std::uint32_t length, std::uint32_t entry);
    std::uint32_t FindName(const std::uint8_t* stored, std::uint32_t length);
    int IsPostOfficeName(const char* text);
    int CheckAdminPassword(const char* candidate);

    // The most steps a walk along first-word links may take in this file: one
    // per 4 bytes of data. A longer walk means a cycle: damage.
    std::uint32_t WalkLimit();
    // True when the file is as long as its header's end of data: one cut
    // shorter reads zeros where its last records were (damage, which nothing
    // is to be read from as data or written into).
    bool HoldsItsData();
    // True when the file's size is whole blocks holding at least the header
    // and the key block: every write is a whole block, so anything else is a
    // file cut short (damage), found before a block of it is read.
    bool InWholeBlocks();

private:
    // onward: a read-only walk outside updates may go on from the cursor
    // (see numberCursor_) and leaves it at the block it reached.
    std::uint32_t WalkIndex(std::uint32_t root, std::uint32_t entrySize, std::int32_t n, bool create,
                            bool onward = false);
    void AssignCacheEntry(std::int32_t block, int* slotOut);
    void ReadBlock(std::int32_t block, int entry);
    // Reads the block at the current position into buf through the crypt
    // layer and undoes the transposition (as UntransposeBlock); 512, or 0
    // when fewer bytes came. *checked: the plain block is known to pass its
    // check value (it was read or written so before).
    std::uint32_t ReadPlainBlock(std::int32_t block, std::uint8_t* buf, bool* checked);
    // Keeps a block's bytes as on the disk beside their plain form; `good`:
    // the plain form passes its check value.
    void RememberBlock(std::int32_t block, const std::uint8_t* raw, const std::uint8_t* plain, bool good);
    void KnownGood(std::int32_t block);
    int WriteBlock(int slot, bool release);
    std::int32_t NextLruStamp();
    void BindSlot(int slot, std::int32_t block, int entry);
    // Checks that n bytes at offset lie inside one block and outside the key
    // block; damage raises.
    void CheckField(std::uint32_t offset, std::uint32_t n);
    // Frees the slots (their entries are no longer in use) without writing.
    void EmptySlots();
    // Space for a record of `size` bytes (rounded up to even) from the
    // end-of-data word; the new end is stored. Gives the record's address.
    std::uint32_t Allocate(std::uint32_t size);
    // True when this update has already written the block to the disk (a
    // dirty block let go of before the end of the update).
    bool WrittenInThisUpdate(std::int32_t block) const;
    // What Open reads after the handle is open: the key block, then the
    // header, which tells how blocks are checked.
    void ReadKeyAndHeader();
    void ReadHeader();

    CReportWriter* reportLog_ = nullptr;
    std::int32_t ownerId_ = 0;
    std::int16_t updateState_ = 0;
    std::int16_t checkMode_ = kCheckNotOpened;
    bool unread_ = false;  // opened by OpenUnread, the key block and header not read yet
    std::array<Slot, kLocalSlots> slots_{};
    CBlockCache* cache_ = nullptr;
    const std::uint16_t* reopen_ = nullptr;
    int lastEntry_ = -1;  // the entry of the block GetBlock gave last
    // Changes whenever the file's cached blocks are dropped (its opening, an
    // update's start, a refresh, another client's growth): outside an
    // update, a block this file read or wrote in the same epoch is as current
    // as one still bound to a cache entry, which is all a reader there relies
    // on, so it is taken from the known blocks without being read again.
    std::uint64_t epoch_ = 0;
    // Where the last walk of the plain number index's first level ended: its
    // root, the blocks walked and the last one. The links of that chain only
    // ever go from 0 to a new block, so a later lookup of a number at least
    // as far on (a listing looks numbers up in filing order) goes on from
    // there instead of walking from the root again. Used outside updates
    // only, and dropped with the cache (another client's change, an update,
    // a reopen), so it is never older than the blocks it came from.
    struct IndexCursor {
        std::uint32_t root = 0, blocks = 0, block = 0;
    } numberCursor_;
    // Where a lookup's walk inside the open update ended (a store looks its
    // new number up there): the cursor once the update has ended whole, so
    // a lookup of that number just after (the sender's) does not walk the
    // chain again. Dropped, unused, with an update that does not end.
    IndexCursor updateCursor_;
    // The end-of-data word of block 0 as last read from the disk: what other
    // clients (and this one) have committed.
    std::uint32_t diskEnd_ = 0;
    bool diskEndKnown_ = false;
    // Blocks the open update has written before its end. They may lie past
    // diskEnd_ but hold this update's own records, so a failing check value
    // there is never taken for a leftover.
    std::vector<std::int32_t> writtenInUpdate_;
    // Inside an update nobody else writes the file (the writer's lock is
    // this handle's), so a block read there is read together with its
    // neighbours, raw: the 8 blocks of its 4 KB run (a page of the system's
    // cache). A walk along a chain of records (the last entry of a folder)
    // then costs one read for several blocks, and since several runs are
    // kept, going back to the header's neighbours after a block far away
    // (the end of data, an index) reads nothing again. Dropped at each
    // update's start and end, on any write through the handle, and when a
    // block fails its check (a retry reads the disk again); outside updates,
    // at each drop of the cache. Made on first use.
    static constexpr std::int32_t kRunBlocks = 8;
    struct ReadAhead {
        struct Run {
            std::int32_t first = -1;
            std::int32_t count = 0;  // blocks read (fewer at the end of the file)
            std::uint32_t used = 0;  // when it last gave a block, for replacing the oldest
            std::array<std::uint8_t, kRunBlocks * 512> raw;
        };
        std::array<Run, 8> runs;
        std::uint32_t uses = 0;
    };
    std::unique_ptr<ReadAhead> ahead_;
    void DropReadAhead() {
        if (ahead_)
            for (auto& run : ahead_->runs) run.count = 0;
    }
    bool walking_ = false;  // a ReadAheadWalk lives
    // Reads the raw block at the current position, inside an update (or a
    // ReadAheadWalk) through the read-ahead; 512, or 0 when fewer bytes came.
    std::uint32_t ReadRawBlock(std::int32_t block, std::uint8_t* raw);
};

// The database class that sessions and the directory code make: the
// directory database (owner id 0) and the user files (owner id = the user's
// entry number). Its destructor closes the file.
class CNamedDbFile : public CDbFile {
public:
    CNamedDbFile(CSessionLink* session, CBlockCache* cache, std::int32_t ownerId, const char* name,
                 const KeyRecord* creator = nullptr)
        : CDbFile(session, cache, ownerId, name, creator) {}
    ~CNamedDbFile() override;
};

}  // namespace orvo::postoffice
