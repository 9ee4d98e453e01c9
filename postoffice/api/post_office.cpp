// Creating and removing a post office, and what a session tells about the
// post office it has open.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/base/files/files.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "postoffice/api/session.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

constexpr std::size_t kMaxPostOfficeName = 20;
constexpr std::size_t kMaxPostOfficePassword = 10;
// The directory holds at most this many entries: a larger size prepares
// nothing more (and keeps the bucket count within 16,384).
constexpr std::uint32_t kDirectoryCapacity = 493214;
constexpr std::uint32_t kPrefixSlots = 27;
constexpr std::uint32_t kPrefixTableSize = kPrefixSlots * 8;
constexpr std::uint32_t kBucketSlots = 256;
constexpr std::uint32_t kReclaimStoreFloor = 100000;
constexpr std::uint32_t kReclaimExtents = 2000;
constexpr std::int32_t kReclaimDays = 7;

std::string Native(const std::string& path) { return text::AnsiToUtf8(text::ToNative(path)); }

std::uint16_t BucketCount(std::uint32_t size) {
    if (size == 0) return 1;
    const std::uint32_t want = std::max<std::uint32_t>(1, size / kBucketSlots);
    std::uint32_t count = 1;
    while (count < want) count <<= 1;
    return static_cast<std::uint16_t>(count);
}

// The texts read back from the post-office record.
std::uint32_t Packed24(CDbFile& db, std::uint32_t at) { return db.ReadLink(at) & 0xFFFFFF; }

}  // namespace

// ---- creation ------------------------------------------------------------------

std::int16_t CSession::CreatePostOffice(const char* name, const char* password, std::uint32_t size) {
    const std::string poName = name ? name : "";
    const std::string poPassword = password ? password : "";
    if (poName.empty() || poName.size() > kMaxPostOfficeName || poPassword.size() > kMaxPostOfficePassword)
        return kTooLong;
    // Files the folder cannot name would leave a half-made post office.
    if (text::JoinPath(path_, kReportLogName).size() > static_cast<std::size_t>(kMaxNameLength)) return kTooLong;
    if (directory_) return kCannotOpen;
    size = std::min(size, kDirectoryCapacity);
    const std::uint32_t steps = 1 + (size ? BucketCount(size) : 0) + 1 + (size ? kPrefixSlots : 0) + 1 + 1 +
                                (IsPostOfficeSession() != 0 ? 1 : 0);
    // The task starts before anything is written: a host that stops it at
    // its start finds the folder as it was.
    CTask task(taskProc_, kTaskCreatePostOffice, static_cast<CMeObject*>(this), steps);
    CDiskFile marker(this, text::JoinPath(path_, kCreationMarkerName).c_str());
    const std::int16_t claim = ClaimCreation(marker);
    if (claim != 0) return claim;
    const std::int16_t status = BuildPostOffice(poName, poPassword, size, task);
    if (status != 0) {
        (void)marker.Close();  // the marker stays: what was made is not whole
        return status;
    }
    // Whole on the disk before the marker goes.
    directory_->Flush();
    const bool removed = marker.Delete() != 0;
    (void)marker.Close();
    return removed ? 0 : -1;
}

namespace {

// The name a creation's own marker has before it is published: "mk", the
// maker's process id in six hex digits, ".new" (12 characters, as long as
// the longest name a post office's folder must hold).
constexpr const char* kClaimPrefix = "mk";
constexpr const char* kClaimSuffix = ".new";

std::string ClaimName(long pid) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%06lx%s", kClaimPrefix, pid & 0xFFFFFF, kClaimSuffix);
    return name;
}

}  // namespace

long ClaimMaker(const std::string& name) {
    if (name.size() != 12 || name.rfind(kClaimPrefix, 0) != 0 || name.substr(8) != kClaimSuffix) return 0;
    const std::optional<std::uint64_t> pid = text::ParseHexNumber(std::string_view(name).substr(2, 6));
    return pid ? static_cast<long>(*pid) : 0;
}

std::int16_t CSession::ClaimCreation(CDiskFile& marker) {
    foundAtCreation_ = CreationFound::Nothing;
    const std::string directory = Native(text::JoinPath(path_, kDirectoryName));
    const std::string markerName = text::JoinPath(path_, kCreationMarkerName);
    // Claims of creations killed before they published them.
    for (const files::FindData& f :
         files::FindAll(Native(text::JoinPath(path_, "mk??????.new")), files::kAttrNormal | files::kAttrArchive)) {
        const long maker = ClaimMaker(f.name);
        if (maker != 0 && maker != ::getpid() && files::ProcessEnded(maker))
            (void)files::DeleteFile(Native(text::JoinPath(path_, f.name)));
    }
    const std::string claimName = text::JoinPath(path_, ClaimName(::getpid()));
    for (int tries = 0; tries < kRetryLimit; ++tries) {
        if (files::FileExists(directory) && !IsHalfMade()) {
            // A whole post office: creating the files new would empty it.
            foundAtCreation_ = CreationFound::Whole;
            return kNameTaken;
        }
        // The marker is locked before it takes its name, so a marker whose
        // lock is free was left by a maker that is gone.
        bool existed = false;
        marker.SetName(claimName.c_str());
        if (!marker.OpenDeletable(true, &existed)) return -1;
        if (!marker.TryLockForUpdate(0, nullptr)) {
            (void)marker.Close();
            foundAtCreation_ = CreationFound::Busy;
            return kNameTaken;
        }
        if (files::MoveFile(Native(claimName), Native(markerName))) {
            marker.SetName(markerName.c_str());
            if (!files::FileExists(directory)) return 0;
            // A creation ended between the look and the publication: its
            // post office is whole (a half-made one keeps its marker).
            (void)marker.Delete();
            (void)marker.Close();
            foundAtCreation_ = CreationFound::Whole;
            return kNameTaken;
        }
        (void)marker.Delete();
        (void)marker.Close();
        // Another marker has the name: its maker's, or a dead maker's.
        marker.SetName(markerName.c_str());
        if (!marker.OpenDeletable(false, &existed)) continue;  // gone meanwhile: look again
        if (!marker.TryLockForUpdate(0, nullptr)) {
            (void)marker.Close();
            foundAtCreation_ = CreationFound::Busy;
            return kNameTaken;
        }
        if (!marker.StillNamed()) {
            (void)marker.Close();
            continue;
        }
        // Its maker is gone (its lock went with it): what it left is replaced.
        foundAtCreation_ = files::FileExists(directory) ? CreationFound::HalfMade : CreationFound::Nothing;
        return 0;
    }
    return -1;
}

bool CSession::IsHalfMade() const { return files::FileExists(Native(text::JoinPath(path_, kCreationMarkerName))); }

bool CSession::IsBeingCreated() {
    CDiskFile marker(this, text::JoinPath(path_, kCreationMarkerName).c_str());
    bool existed = false;
    if (!marker.OpenDeletable(false, &existed)) return false;
    const bool held = !marker.TryLockForUpdate(0, nullptr);
    (void)marker.Close();  // a lock taken goes with the handle
    return held;
}

std::int16_t CSession::BuildPostOffice(const std::string& poName, const std::string& poPassword, std::uint32_t size,
                                       CTask& task) {
    const std::uint16_t buckets = BucketCount(size);
    const bool service = IsPostOfficeSession() != 0;

    for (const char* file : {kReportLogName, kTransferCheckName, kMessageStoreName}) {
        CDiskFile empty(this, text::JoinPath(path_, file).c_str());
        if (!empty.Create()) return -1;
        (void)empty.Close();  // empty: nothing written that a failed close could lose
    }
    directory_ = std::make_unique<CNamedDbFile>(this, &cache_, 0, text::JoinPath(path_, kDirectoryName).c_str());
    directory_->SetReportLog(writer_.get());
    if (!directory_->Create()) {
        directory_.reset();
        return -1;
    }
    CNamedDbFile& db = *directory_;
    db.BeginUpdate();
    const std::uint8_t zeros[kNewFileEndOfData] = {};
    db.WriteBytes(0, zeros, sizeof zeros);
    db.WriteLink(kHdrEndOfData, kNewFileEndOfData);
    db.WriteWord(kHdrFormatLevel, service ? 7 : 6);
    db.WriteLink(kHdrOwner, 1);
    // Free extents take 8-byte entries (size, offset), as the store reads them.
    db.IndexEntry2(kHdrMessageBitmap, 4, 1);
    db.IndexEntry2(kHdrMessageIndex, 4, 1);
    db.IndexEntry2(kHdrEntryBitmap, 4, 1);
    db.IndexEntry2(kHdrEntryIndex, 4, 1);
    db.IndexEntry2(kHdrFreeExtentIndex, 8, 1);
    const auto nameLength = static_cast<std::uint32_t>(poName.size() + 1);
    db.WriteWord(kHdrNameLength, static_cast<std::uint16_t>(nameLength));
    db.WriteLink(kHdrNameText, db.StoreText(nameLength, poName.c_str()));
    // A key block that cannot be written inside the update is as fatal as
    // any other failed write there.
    if (!db.SetPasswordKey(poPassword.c_str())) RaiseError(kGeneral);

    const std::uint32_t po = db.AllocRecord(kHdrPostOfficeRecord, kPostOfficeRecordSize);
    db.IndexEntry2(po + kPoExtendedMessageRoot, 4, 1);
    db.IndexEntry2(po + kPoExtendedEntryRoot, 4, 1);
    task.Step();

    if (size != 0) {
        for (std::uint32_t b = 1; b <= buckets; ++b) {
            const std::uint32_t bucket = db.IndexEntry2(kHdrBucketIndex, 8, static_cast<std::int32_t>(b));
            for (std::int32_t n = 1; n <= 241; n += 16) db.IndexEntry2(bucket, 6, n);
            task.Step();
        }
    }
    db.WriteWord(kHdrBucketCount, buckets);

    task.Step();
    const std::uint32_t prefix = db.AllocRecord(kHdrPrefixIndex, kPrefixTableSize);
    if (size != 0) {
        for (std::uint32_t k = 0; k < kPrefixSlots; ++k) {
            db.AllocRecord(prefix + 8 * k, kPrefixTableSize);
            task.Step();
        }
    }

    std::uint8_t record[kPasswordRecordSize] = {};
    std::memcpy(record, poPassword.data(), poPassword.size());
    db.PadPassword(record);
    db.WriteWord(kHdrPasswordLength, static_cast<std::uint16_t>(poPassword.size() + 1));
    db.WriteBytes(db.AllocRecord(kHdrPasswordRecord, kPasswordRecordSize), record, kPasswordRecordSize);
    task.Step();

    if (size != 0) {
        if (size / 512) db.IndexEntry(kHdrEntryBitmap, 4, static_cast<std::int32_t>(size / 512));
        for (std::uint32_t w = 1; w <= size / 32; w += 16)
            db.IndexEntry2(kHdrEntryBitmap, 4, static_cast<std::int32_t>(w));
        if (size / 16) db.IndexEntry(kHdrEntryIndex, 4, static_cast<std::int32_t>(size / 16));
    }
    task.Step();

    db.WriteWord(po + kPoOptions, kOptionsAtCreation);
    // The record's creation date: what the information calls report.
    PackedDate today;
    today.SetToday();
    std::uint8_t date[4];
    today.ToBytes(date);
    db.WriteBytes(po + kPoCreateDate, date, 4);
    if (service) {
        const std::uint32_t record128 = db.AllocRecord(po + kPoServiceRecord, kServiceRecordSize);
        db.WriteLink(record128 + kServiceCreated, 1);
        task.Step();
    }
    db.EndUpdate();
    return 0;
}

std::int16_t CSession::DestroyPostOffice() {
    if (!IsPostOfficeSession() || !IsAdmin()) return kNotPermitted;
    // Removal goes on past a file that will not close or go: the engine's
    // destroy has no per-file status, and what is left is reported by the
    // checker, not by this call.
    if (userFile_) {
        if (userView_ == userFile_.get()) userView_ = nullptr;
        (void)userFile_->Close();
        (void)userFile_->Delete();
        userFile_.reset();
    }
    if (store_) {
        (void)store_->Close();
        (void)store_->Delete();
        store_.reset();
    }
    if (directory_) {
        (void)directory_->Close();
        (void)directory_->Delete();
        directory_.reset();
    }
    loginType_ = kLoginNone;
    ForgetLogin();
    (void)CDiskFile(this, text::JoinPath(path_, kTransferCheckName).c_str()).Delete();
    return 0;
}

// ---- information --------------------------------------------------------------

std::int16_t CSession::AdminName(std::string* out) {
    out->clear();
    if (loginType_ == kLoginNone || !directory_) return kNoLogin;
    std::int32_t owner = static_cast<std::int32_t>(directory_->ReadLink(kHdrOwner));
    if (owner == 0) owner = 1;
    const std::uint32_t entry = CDirectory(this).EntryOfNumber(owner);
    if (entry != 0 && RecordFits(*directory_, entry, kEntrySize))
        *out = FirstLastForm(ReadStoredName(*directory_, entry));
    return static_cast<std::int16_t>(out->size() + 1);
}

std::int16_t CSession::PostOfficeName(std::string* out) {
    out->clear();
    if (loginType_ != kLoginNone || directory_) {
        // Logged in, or holding the database a creation made: no opening.
        *out = StoredPostOfficeName();
        return static_cast<std::int16_t>(out->size() + 1);
    }
    if (const std::int16_t status = Open()) return status;
    *out = StoredPostOfficeName();
    CloseFiles();
    return static_cast<std::int16_t>(out->size() + 1);
}

std::int16_t CSession::PostOfficePath(char* buffer, std::uint16_t size) const {
    if (!buffer || path_.size() >= size) return kTooLong;
    std::memcpy(buffer, path_.c_str(), path_.size() + 1);
    return 0;
}

std::int16_t CSession::CreateDate(std::uint32_t* packedDate) {
    const std::uint32_t po = PostOfficeRecord();
    if (po == 0) return -1;
    *packedDate = Packed24(*directory_, po + kPoCreateDate);
    return 0;
}

std::int16_t CSession::Lifetime(std::int32_t* days) {
    const std::uint32_t po = PostOfficeRecord();
    if (po == 0) return -1;
    *days = static_cast<std::int16_t>(directory_->ReadWord(po + kPoLifetime));
    return 0;
}

std::int16_t CSession::LastReclaim(std::uint32_t* packedDate, std::uint32_t* packedTime) {
    if (loginType_ == kLoginNone) return kNoLogin;
    const std::uint32_t po = PostOfficeRecord();
    if (po == 0) return -1;
    *packedDate = Packed24(*directory_, po + kPoReclaimDate);
    *packedTime = Packed24(*directory_, po + kPoReclaimTime);
    return 0;
}

std::uint16_t CSession::NeedsReclaim() {
    if (!directory_) return 0;
    const std::uint32_t end = directory_->ReadLink(kHdrStoreEnd);
    if (end <= kReclaimStoreFloor) return 0;
    if (directory_->ReadLink(kHdrFreeExtentCount) >= kReclaimExtents) return 1;
    const std::uint32_t po = PostOfficeRecord();
    PackedDate last;
    if (po != 0) last.Set(Packed24(*directory_, po + kPoReclaimDate));
    PackedDate today;
    today.SetToday();
    const bool dueByAge = last.Value() == 0 || today.DaysBetween(last) >= kReclaimDays;
    const std::uint64_t used = directory_->ReadLink(kHdrStoreInUse);
    const std::uint64_t unused = end > used ? end - used : 0;
    return dueByAge && unused * 5 >= used ? 1 : 0;
}

// ---- the exports' buffer rules ---------------------------------------------------

namespace {

std::int16_t CopyResult(std::int16_t result, const std::string& text, char* buffer, std::uint16_t size) {
    if (result > static_cast<std::int32_t>(size)) return 0;
    if (buffer && size > 0) {
        const std::string& copied = result < 0 ? std::string() : text;
        const std::size_t n = std::min<std::size_t>(copied.size(), size - 1u);
        std::memcpy(buffer, copied.data(), n);
        buffer[n] = 0;
    }
    return result;
}

}  // namespace

std::int16_t AdminNameInto(CSession* session, char* buffer, std::uint16_t size) {
    if (!session) return -1;
    std::string name;
    const std::int16_t result = session->AdminName(&name);
    return CopyResult(result, name, buffer, size);
}

std::int16_t PostOfficeNameInto(CSession* session, char* buffer, std::uint16_t size) {
    if (!session) return -1;
    std::string name;
    const std::int16_t result = session->PostOfficeName(&name);
    return CopyResult(result, name, buffer, size);
}

}  // namespace orvo::postoffice

namespace orvo::postoffice {

void CSession::SenderStamp(std::uint8_t* out12) const {
    const std::uint16_t words[4] = {sender_.tag, sender_.a, sender_.b, sender_.version};
    for (int i = 0; i < 4; ++i) {
        out12[2 * i] = static_cast<std::uint8_t>(words[i]);
        out12[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    for (int i = 0; i < 4; ++i) out12[8 + i] = static_cast<std::uint8_t>(sender_.c >> (8 * i));
}

std::string CSession::RouteName() {
    std::string name;
    // The post-office session's own name, else the one the post office keeps.
    (void)PostOfficeName(&name);
    return name;
}

}  // namespace orvo::postoffice
