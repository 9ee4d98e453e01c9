#include "postoffice/storage/disk_file.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/base/clock/clock.h"
#include "platform/base/random/random.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/errors.h"

namespace orvo::postoffice {
namespace {

unsigned AccessOf(std::uint32_t mode) {
    if (mode & kModeReadWrite) return files::kReadWrite;
    if (mode & kModeWrite) return files::kWrite;
    return files::kRead;
}

unsigned ShareOf(std::uint32_t mode) {
    if (mode & kShareDenyNone) return files::kShareRead | files::kShareWrite;
    if ((mode & kShareMask) == kShareDenyWrite) return files::kShareRead;
    return files::kShareNone;
}

bool IsNetworkError(std::uint32_t e) {
    std::uint32_t low = e & 0xFF;
    return low == files::kErrorNetworkBusy || low == files::kErrorDevNotExist || low == files::kErrorNetWriteFault;
}

files::Origin OriginOf(int origin) {
    if (origin == 1) return files::Origin::Current;
    if (origin == 2) return files::Origin::End;
    return files::Origin::Begin;
}

}  // namespace

CDiskFile::CDiskFile(CSessionLink* session, const char* name) : session_(session) {
    // The engine relies on Windows' mandatory locks: reads and writes over a
    // range another client locked fail. On by default once the engine makes
    // its first file; a test may switch it off afterwards.
    static std::once_flag once;
    std::call_once(once, [] { files::SetMandatoryLockEmulation(true); });
    if (name) SetName(name);
}

void CDiskFile::SetName(const char* name) {
    reservedWord_ = 0;
    reservedLong_ = 0;
    std::size_t len = name ? std::strlen(name) : 0;
    if (!name || len > static_cast<std::size_t>(kMaxNameLength)) {
        nameLength_ = 0;
        name_[0] = 0;
        return;
    }
    std::memcpy(name_, name, len + 1);
    nameLength_ = static_cast<std::uint8_t>(len);
}

std::string CDiskFile::NativeName() const { return text::AnsiToUtf8(text::ToNative(name_)); }

void CDiskFile::Raise(std::int16_t status) { RaiseError(session_, status); }

int CDiskFile::Rename(const char* name) {
    if (!Close()) return 0;
    SetName(name);
    return 1;
}

bool CDiskFile::Open(std::uint32_t mode) {
    // The handle open before goes either way; this open's result is what counts.
    if (handle_.valid()) (void)Close();
    lastError_ = 0;
    openMode_ = mode;
    if (name_[0] == 0) {
        files::SetLastError(files::kErrorFileNotFound);
        CheckError();
        return false;
    }
    handle_ = files::File::Open(NativeName(), AccessOf(mode), ShareOf(mode), files::Disposition::OpenExisting);
    if (!handle_.valid()) {
        CheckError();
        return false;
    }
    return true;
}

bool CDiskFile::Create(const char* name, std::uint32_t extraMode) {
    if (name) SetName(name);
    // The handle open before goes either way; this create's result is what counts.
    if (handle_.valid()) (void)Close();
    lastError_ = 0;
    std::uint32_t mode = extraMode | kModeCreate | kModeReadWrite;
    openMode_ = mode;
    if (name_[0] == 0) {
        files::SetLastError(files::kErrorPathNotFound);
        CheckError();
        return false;
    }
    // Post-office files are shared by the post office's group, nobody else:
    // a new one is made with that mode in the open itself, so it is never
    // wider for a moment in the shared folder.
    handle_ =
        files::File::Open(NativeName(), files::kReadWrite, ShareOf(mode), files::Disposition::CreateAlways, 0, 0660);
    if (!handle_.valid()) {
        CheckError();
        return false;
    }
    // One that was there is narrowed to it; one the system refuses that
    // keeps its mode: still usable, only less narrow.
    if (files::GetLastError() == files::kErrorAlreadyExists) (void)files::SetPermissions(handle_, 0660);
    return true;
}

bool CDiskFile::CreateNew(std::uint32_t mode, unsigned permissions) {
    if (handle_.valid()) (void)Close();
    lastError_ = 0;
    openMode_ = mode | kModeCreate | kModeReadWrite;
    if (name_[0] == 0) {
        files::SetLastError(files::kErrorPathNotFound);
        CheckError();
        return false;
    }
    // The mode in the open itself: a file whose mode cannot be narrowed is
    // not kept (it was ours), and one the umask left as asked needs no
    // second call.
    handle_ = files::File::Open(NativeName(), files::kReadWrite, ShareOf(openMode_), files::Disposition::CreateNew, 0,
                                permissions);
    if (!handle_.valid()) {
        CheckError();
        return false;
    }
    return true;
}

bool CDiskFile::OpenDeletable(bool create, bool* existed) {
    if (handle_.valid()) (void)Close();
    lastError_ = 0;
    *existed = false;
    openMode_ = (create ? std::uint32_t{kModeCreate} : 0u) | kModeReadWrite | kShareDenyNone;
    if (name_[0] == 0) {
        files::SetLastError(files::kErrorPathNotFound);
        CheckError();
        return false;
    }
    handle_ = files::File::Open(NativeName(), files::kReadWrite, files::kShareAll,
                                create ? files::Disposition::OpenAlways : files::Disposition::OpenExisting);
    if (!handle_.valid()) {
        CheckError();
        return false;
    }
    *existed = !create || files::GetLastError() == files::kErrorAlreadyExists;
    if (!*existed) (void)files::SetPermissions(handle_, 0660);  // as Create gives its files
    return true;
}

bool CDiskFile::StillNamed() const {
    if (!handle_.valid()) return false;
    const files::FileStamp named = files::GetFileStamp(NativeName());
    const files::FileStamp opened = handle_.OpenedStamp();
    return named.exists() && named.inode == opened.inode && named.dev == opened.dev;
}

int CDiskFile::Close() {
    if (!handle_.valid()) return 1;
    lastError_ = 0;
    if (!handle_.Close()) {
        handle_ = files::File();
        CheckError();
        return 0;
    }
    handle_ = files::File();
    return 1;
}

void CDiskFile::Flush() {
    // The engine's flush has no status (the platform call it stands for is
    // not checked either): data that did not reach the disk shows at the
    // next read or lock.
    if (handle_.valid()) (void)handle_.Flush();
}

std::uint16_t CDiskFile::Read(std::uint16_t count, void* buffer) {
    if (count == 0) return 0;
    lastError_ = 0;
    std::size_t done = 0;
    if (!handle_.Read(buffer, count, &done)) {
        lastError_ = files::GetLastError();
        return 0;
    }
    return static_cast<std::uint16_t>(done);
}

std::uint16_t CDiskFile::Write(std::uint16_t count, void* buffer) {
    if (count == 0) return 0;
    lastError_ = 0;
    std::size_t done = 0;
    // A range another handle has locked is refused before a byte goes out:
    // another client reading it again under its lock lets go soon, so the
    // write waits as long as a lock is waited for.
    for (int refusals = 0; !handle_.Write(buffer, count, &done); WaitRetry()) {
        lastError_ = files::GetLastError();
        if (lastError_ != files::kErrorLockViolation || ++refusals > kRetryLimit) return 0;
    }
    lastError_ = 0;
    return static_cast<std::uint16_t>(done);
}

void CDiskFile::WaitRetry() {
    WaitPause(kRetryWaitMs);
    Flush();
}

int CDiskFile::Seek(std::int32_t offset, int origin) {
    for (int failures = 0;;) {
        files::SetLastError(files::kErrorInvalidHandle);
        if (handle_.valid() && handle_.Seek(offset, OriginOf(origin)) >= 0) return 1;
        CheckError();
        if (++failures > kRetryLimit) Raise(-19);
        WaitRetry();
    }
}

std::int32_t CDiskFile::Tell() {
    lastError_ = 0;
    files::SetLastError(files::kErrorInvalidHandle);
    std::int64_t pos = handle_.valid() ? handle_.Tell() : -1;
    if (pos < 0) {
        CheckError();
        return -1;
    }
    return static_cast<std::int32_t>(pos);
}

std::uint32_t CDiskFile::Size() { return static_cast<std::uint32_t>(FullSize()); }

std::uint64_t CDiskFile::FullSize() {
    files::SetLastError(files::kErrorInvalidHandle);
    if (handle_.valid()) {
        std::int64_t here = handle_.Seek(0, files::Origin::Current);
        std::int64_t end = here >= 0 ? handle_.Seek(0, files::Origin::End) : -1;
        if (end >= 0 && handle_.Seek(here, files::Origin::Begin) >= 0) return static_cast<std::uint64_t>(end);
    }
    CheckError();
    Raise(-19);
}

int CDiskFile::Lock(std::uint32_t offset, std::uint32_t length) {
    Flush();
    for (int failures = 0;;) {
        files::SetLastError(files::kErrorInvalidHandle);
        if (handle_.valid() && handle_.Lock(offset, length)) return 1;
        lastError_ = files::GetLastError();
        if (++failures > kRetryLimit) Raise(kFatalLock);
        WaitRetry();
    }
}

bool CDiskFile::Unlock(std::uint32_t offset, std::uint32_t length) {
    Flush();
    files::SetLastError(files::kErrorInvalidHandle);
    if (!handle_.valid() || !handle_.Unlock(offset, length)) {
        lastError_ = files::GetLastError();
        Raise(kFatalUnlock);
    }
    return true;
}

bool CDiskFile::ReopenForUpdate(std::uint32_t mode) {
    lastError_ = 0;
    files::SetLastError(files::kErrorInvalidHandle);
    if (!handle_.valid() || !handle_.ChangeAccess(AccessOf(mode))) {
        CheckError();
        return false;
    }
    openMode_ = mode;
    return true;
}

void CDiskFile::LockForUpdate(std::uint32_t offset, const std::uint16_t* readOnlyOutsideUpdates, std::uint32_t length) {
    if (readOnlyOutsideUpdates && *readOnlyOutsideUpdates == 1 && !(openMode_ & kModeReadWrite)) {
        if (!ReopenForUpdate(kModeReadWrite | kShareDenyNone)) Raise(kCannotOpen);
    }
    Lock(offset, length);
}

void CDiskFile::UnlockAfterUpdate(std::uint32_t offset, const std::uint16_t* readOnlyOutsideUpdates,
                                  std::uint32_t length) {
    Unlock(offset, length);
    if (readOnlyOutsideUpdates && *readOnlyOutsideUpdates == 1 && (openMode_ & kModeReadWrite)) {
        if (!ReopenForUpdate(kShareDenyNone)) Raise(kCannotOpen);
    }
}

bool CDiskFile::TryLockForUpdate(std::uint32_t offset, const std::uint16_t* readOnlyOutsideUpdates,
                                 std::uint32_t length) {
    const bool reopen = readOnlyOutsideUpdates && *readOnlyOutsideUpdates == 1 && !(openMode_ & kModeReadWrite);
    if (reopen && !ReopenForUpdate(kModeReadWrite | kShareDenyNone)) Raise(kCannotOpen);
    Flush();
    files::SetLastError(files::kErrorInvalidHandle);
    if (handle_.valid() && handle_.Lock(offset, length)) return true;
    lastError_ = files::GetLastError();
    if (reopen && !ReopenForUpdate(kShareDenyNone)) Raise(kCannotOpen);
    return false;
}

bool CDiskFile::ExpectNoOtherLocks(std::uint32_t offset) {
    return handle_.valid() && handle_.ExpectNoOtherLocks(offset, 0x1'0000'0000ull - offset);
}

int CDiskFile::Delete() {
    if (!files::DeleteFile(NativeName())) {
        CheckError();
        return 0;
    }
    return 1;
}

int CDiskFile::CloseAndDelete() {
    lastError_ = 0;
    files::SetLastError(files::kErrorInvalidHandle);
    const bool deleted = handle_.valid() && handle_.CloseAndDelete();
    handle_ = files::File();
    if (!deleted) {
        CheckError();
        return 0;
    }
    return 1;
}

std::uint32_t CDiskFile::FreeSpace() {
    // The drive of a name is the file system that holds the file's folder.
    std::string dir, file;
    SplitPath(&dir, &file);
    std::string native = text::AnsiToUtf8(text::ToNative(dir));
    if (native.empty()) native = ".";
    std::uint64_t bytes = 0, total = 0;
    if (!files::GetDiskFreeSpace(native, &bytes, &total)) {
        CheckError();
        return 0;
    }
    // More than 4 GiB free counts as 4 GiB - 1 rather than wrapping around.
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
}

void CDiskFile::RememberTime() {
    // An open file's stamp is the one its open found: the file that was
    // opened, taken before this moment, so a change in between shows at the
    // next HasChanged (a refresh too many, never one too few).
    stamp_ = handle_.valid() ? handle_.OpenedStamp() : files::GetFileStamp(NativeName());
    stampReadAt_ = clock::UtcNow();
}

bool CDiskFile::StampWithinTick() const {
    // The clock gives whole seconds: the moment lay in [at, at + 1). Taking
    // the whole window keeps the answer on the safe side (a refresh too
    // many, never one too few); a time stamp later than the moment (another
    // machine's clock) is left to the plain comparison.
    const std::int64_t ns = 1000000000;
    return stamp_.exists() && stamp_.mtimeNs >= (stampReadAt_ - 1) * ns && stamp_.mtimeNs < (stampReadAt_ + 1) * ns;
}

int CDiskFile::HasChanged() {
    files::FileStamp now = files::GetFileStamp(NativeName());
    // A second change within the file system's time-stamp tick keeps the
    // time, the size and the inode: while the kept time lay less than a
    // second before the moment it was read, the file may have changed
    // unseen.
    if (now == stamp_ && !StampWithinTick()) return 0;
    stamp_ = now;
    stampReadAt_ = clock::UtcNow();
    return 1;
}

void CDiskFile::SplitPath(std::string* directory, std::string* fileName) const {
    std::string n(name_);
    std::size_t at = n.find_last_of(":\\/");
    std::string dir = at == std::string::npos ? std::string() : n.substr(0, at + 1);
    std::string file = at == std::string::npos ? n : n.substr(at + 1);
    if (directory) *directory = dir;
    if (fileName) *fileName = file;
}

std::string CDiskFile::TempPath() {
    if (session_ && session_->TempPathCache()) return *session_->TempPathCache();
    std::string path;
    try {
        path = root::PrivateTemp();
    } catch (const std::exception&) {
        path.clear();  // no private folder that is safely ours: the query answers none
    }
    // The answer fits the 261-byte buffer of the query, with a separator.
    path = text::JoinPath(path, "");
    if (path.size() > 260) path.clear();
    if (session_) session_->TempPathCache() = path;
    return path;
}

int CDiskFile::CheckTransfer() {
    std::vector<std::uint8_t> pattern(512);
    random::Fill(pattern.data(), pattern.size());
    if (!Open(kModeReadWrite | kShareDenyNone)) return 1;
    Lock(0);
    int used = 0;
    bool ok = false;
    for (int attempt = 1; attempt <= 20 && !ok; ++attempt) {
        used = attempt;
        if (attempt > 1) WaitRetry();
        std::vector<std::uint8_t> out = pattern;  // Write may change its buffer
        Seek(0, 0);
        if (Write(512, out.data()) != 512) continue;
        Flush();
        Seek(0, 0);
        std::uint8_t back[512];
        ok = Read(512, back) == 512 && std::memcmp(back, pattern.data(), 512) == 0;
    }
    Unlock(0);
    (void)Close();  // the check only read back what it wrote: its answer is `ok`
    if (!ok || used > 1) lastError_ = used >= 20 ? 1 : 0;
    return ok ? 1 : 0;
}

void CDiskFile::CheckError() {
    lastError_ = files::GetLastError();
    if (IsNetworkError(lastError_)) Raise(kFatalNetwork);
}

}  // namespace orvo::postoffice
