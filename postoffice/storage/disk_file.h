// CDiskFile: the engine's only way to the file system. Every post-office file
// (directory database, user files, message store, transfer check, report log,
// spool files, files opened for hosts) is a CDiskFile or a subclass.
//
// The post office lives in a folder that many clients open at once, so the
// class is built around open modes with sharing, 512-byte byte-range locks
// retried 200 times 100 ms apart (with the alternating wait cursor), and
// fatal statuses raised through the owning session (-19 seek or size, -20
// lock, -21 unlock, -48 network failure); a raise never returns.
//
// Names are the system's 8-bit texts of at most 80 characters; "\" and "/"
// both separate folders. The file layer underneath gives Windows sharing and
// lock semantics. A CDiskFile is used by one thread at a time (the engine
// lock); the session link is not owned.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/files/files.h"
#include "postoffice/include/status.h"
#include "postoffice/storage/me_object.h"

namespace orvo::postoffice {

class CSessionLink;

// Mode word bits of Open and Create.
enum : std::uint32_t {
    kModeRead = 0x00,
    kModeWrite = 0x01,
    kModeReadWrite = 0x02,
    kShareExclusive = 0x10,
    kShareDenyWrite = 0x20,
    kShareDenyNone = 0x40,
    kShareMask = 0xF0,
    kModeCreate = 0x1000,
};

inline constexpr int kMaxNameLength = 80;
inline constexpr int kRetryLimit = 200;
inline constexpr std::uint32_t kRetryWaitMs = 100;
inline constexpr std::uint32_t kLockSize = 512;
// The post office's transfer-check file, the one CheckTransfer runs on.
inline constexpr const char* kTransferCheckName = "nftcheck";
// Present while a post office is being made: its files are not whole yet.
// A creation writes it before any other file and removes it last, so a
// killed creation leaves it behind; the next creation replaces what it
// finds, and an open refuses the folder.
inline constexpr const char* kCreationMarkerName = "tspomake";

class CDiskFile : public CMeObject {
public:
    explicit CDiskFile(CSessionLink* session, const char* name = nullptr);
    // The handle is not closed here: owners call Close first.
    ~CDiskFile() override = default;
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    std::uint32_t Kind() const override { return kKindDefault; }
    [[nodiscard]] virtual int Close();
    virtual void Flush();
    // One read or write of up to 65535 bytes; a failure gives 0 bytes.
    [[nodiscard]] virtual std::uint16_t Read(std::uint16_t count, void* buffer);
    [[nodiscard]] virtual std::uint16_t Write(std::uint16_t count, void* buffer);

    // Takes the name when it has at most 80 characters, else the file stays
    // nameless. Zeroes the two reserved fields.
    void SetName(const char* name);
    [[nodiscard]] int Rename(const char* name);
    [[nodiscard]] virtual bool Open(std::uint32_t mode);
    [[nodiscard]] bool Create(const char* name = nullptr, std::uint32_t extraMode = 0);
    // Creates the named file only when no file of that name exists (a name
    // taken fails with last error 80 and leaves that file untouched), open
    // read-write with the share bits of `mode`, its permission bits set to
    // `permissions`. For files the engine makes for itself alone, such as
    // spool files.
    [[nodiscard]] bool CreateNew(std::uint32_t mode, unsigned permissions);
    // Opens the named file read-write, shared for reading, writing and
    // deletion: a file any client may remove while others hold it open,
    // such as a marker whose lock says whether its maker is still at work.
    // With `create` a missing file is made (*existed tells which); without,
    // a missing one fails as Open does.
    [[nodiscard]] bool OpenDeletable(bool create, bool* existed);
    // True when the file's name still leads to the file this handle has
    // open (another client may have removed it, or made a new one in its
    // place, since the open).
    bool StillNamed() const;
    int Seek(std::int32_t offset, int origin);
    std::int32_t Tell();
    std::uint32_t Size();
    // The same, whole: files of 4 GiB and more keep their size.
    std::uint64_t FullSize();
    // `length` bytes from `offset` (the 512 of an update unless given).
    int Lock(std::uint32_t offset, std::uint32_t length = kLockSize);
    bool Unlock(std::uint32_t offset, std::uint32_t length = kLockSize);
    // While this handle holds a lock that, by the post office's protocol,
    // keeps every other client from locking the file's bytes from `offset`
    // on (a database file's update lock), the mandatory-lock emulation asks
    // once, here, instead of at each read and write, until the next lock
    // change (see files::File::ExpectNoOtherLocks). False when another
    // handle's lock lies there now: reads and writes then ask as before.
    bool ExpectNoOtherLocks(std::uint32_t offset);
    [[nodiscard]] int Delete();
    // Deletes the open file through its own handle, which goes either way
    // (see files::File::CloseAndDelete): no second open to see who shares
    // it. 1, or 0 with the last error kept.
    [[nodiscard]] int CloseAndDelete();
    std::uint32_t FreeSpace();
    bool HasSpace() { return FreeSpace() >= 512; }
    void RememberTime();
    // 1 (keeping the new time) when the file's modification time, size or
    // identity differ from the kept ones, and also while the kept time lay
    // less than a second before the moment it was read (a change in the
    // same time-stamp tick leaves no trace); else 0.
    int HasChanged();
    // Directory part (through the last ':', '\' or '/') and the name part.
    void SplitPath(std::string* directory, std::string* fileName) const;
    // The system's temporary folder, with a trailing separator; a session
    // keeps its first answer.
    std::string TempPath();
    // The network transfer check: 1 ok (or the file cannot be opened), 0 failed.
    [[nodiscard]] int CheckTransfer();
    // Keeps the system's last error; network failures raise -48.
    void CheckError();

    // The lock of one update at `offset` (a database file's bracket at 0, a
    // stored message's head), `length` bytes. While the session keeps its
    // files read-only outside updates (*readOnlyOutsideUpdates == 1; null:
    // never) a file open for reading is reopened for writing first (0x42),
    // and for reading again (0x40) after the unlock, each in place (see
    // files::File::ChangeAccess). A reopen that fails raises -15.
    void LockForUpdate(std::uint32_t offset, const std::uint16_t* readOnlyOutsideUpdates,
                       std::uint32_t length = kLockSize);
    void UnlockAfterUpdate(std::uint32_t offset, const std::uint16_t* readOnlyOutsideUpdates,
                           std::uint32_t length = kLockSize);
    // One try at the lock LockForUpdate waits for: true when taken (unlock
    // with UnlockAfterUpdate); false, the file as it was, when another
    // handle holds a lock there.
    [[nodiscard]] bool TryLockForUpdate(std::uint32_t offset, const std::uint16_t* readOnlyOutsideUpdates,
                                        std::uint32_t length = kLockSize);

    const char* Name() const { return name_; }
    bool IsOpen() const { return handle_.valid(); }
    // The open file's identity and stamp as its open found them (empty
    // when closed).
    files::FileStamp OpenedStamp() const { return handle_.OpenedStamp(); }
    // True when a read right after a complete write gives back the bytes
    // written without asking the storage (a local file system: see
    // files::File::ServedFromPageCache); false when closed.
    bool ReadsServedFromPageCache() const { return handle_.valid() && handle_.ServedFromPageCache(); }
    // True when no disk lies behind the file (see files::File::KeptInMemory):
    // its flushes make no call.
    bool KeptInMemory() const { return handle_.valid() && handle_.KeptInMemory(); }
    std::uint32_t LastError() const { return lastError_; }
    void SetLastError(std::uint32_t e) { lastError_ = e; }
    std::uint32_t OpenMode() const { return openMode_; }
    CSessionLink* Session() const { return session_; }

protected:
    [[noreturn]] void Raise(std::int16_t status);
    // One pause between two tries: the counted wait with its cursor, then Flush.
    void WaitRetry();
    std::string NativeName() const;

private:
    // The reopen around an update: the handle takes the access of `mode` in
    // place (its sharing, locks, position and whatever a subclass keeps of
    // the file stay), which other clients see as they would a close and an
    // open with that mode, without the moment between them where the file
    // is not held. False (the last error kept) when refused.
    bool ReopenForUpdate(std::uint32_t mode);

    std::uint16_t reservedWord_ = 0;
    std::uint32_t reservedLong_ = 0;
    std::uint8_t nameLength_ = 0;
    char name_[kMaxNameLength + 1] = {};
    bool StampWithinTick() const;

    files::FileStamp stamp_{};
    std::int64_t stampReadAt_ = 0;  // clock seconds when stamp_ was read
    std::uint32_t lastError_ = 0;
    CSessionLink* session_ = nullptr;
    std::uint32_t openMode_ = 0;
    files::File handle_;
};

}  // namespace orvo::postoffice
