// Construction, opening and closing of a session, and its small answers.
#include "postoffice/api/session.h"

#include "postoffice/api/logout_work.h"

#include <cstring>
#include <new>

#include "platform/base/text/text.h"
#include "postoffice/api/logout_work.h"
#include "postoffice/include/status.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint16_t kLevelOrdinary = 6;
constexpr std::uint16_t kLevelService = 7;
constexpr std::uint32_t kOpenShared = kModeRead | kShareDenyNone;
constexpr std::uint32_t kOpenSharedWrite = kModeReadWrite | kShareDenyNone;

}  // namespace

std::string PostOfficeFolder(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && text::IsSeparator(path[end - 1])) --end;
    return path.substr(0, end);
}

CSession::CSession(const std::string& path, const std::string& applicationName, std::uint16_t applicationId)
    : path_(PostOfficeFolder(path)), applicationId_(applicationId) {
    writer_ = std::make_unique<CTextWriter>(this, path_, applicationName);
    logoutQueue_.SetLogoutWork(&DirectoryLogoutWork());
}

CSession::~CSession() {
    if (!directory_ && !store_ && !userFile_) return;
    try {
        CloseFiles();
    } catch (...) {
        // A fatal status raised while closing has ended the session already.
    }
}

CNamedDbFile* CSession::LendUserDb(CNamedDbFile* file) {
    CNamedDbFile* was = userView_;
    userView_ = file;
    return was;
}

std::uint32_t CSession::PostOfficeRecord() {
    if (!directory_) return 0;
    const std::uint32_t po = directory_->ReadLink(kHdrPostOfficeRecord);
    return po && RecordFits(*directory_, po, kPostOfficeRecordSize) ? po : 0;
}

std::string CSession::StoredPostOfficeName() {
    const std::uint16_t length = directory_->ReadWord(kHdrNameLength);
    if (length == 0 || length > 510) return {};
    std::string name(length, '\0');
    directory_->ReadBytes(directory_->ReadLink(kHdrNameText), name.data(), length);
    return name.c_str();
}

// ---- opening -------------------------------------------------------------------

void CSession::ReopenForWriting() {
    if (!directory_->Open(kOpenSharedWrite)) RaiseError(kCannotOpen);
    if (userFile_ && !userFile_->Open(kOpenSharedWrite)) RaiseError(kCannotOpen);
    if (!store_->Open(kOpenSharedWrite)) RaiseError(kCannotOpen);
}

std::int16_t CSession::Open() {
    // A creation that did not finish left files that are not whole.
    if (IsHalfMade()) return kCannotOpen;
    {
        CDiskFile down(this, text::JoinPath(path_, kDownMarkerName).c_str());
        if (down.Open(kOpenShared)) {
            (void)down.Close();  // only its presence counts
            return kPostOfficeDown;
        }
    }
    if (directory_) return kCannotOpen;
    directory_ = std::make_unique<CNamedDbFile>(this, &cache_, 0, text::JoinPath(path_, kDirectoryName).c_str());
    directory_->SetReportLog(writer_.get());
    directory_->SetReopenOption(&readOnlyOutsideUpdates_);
    if (!directory_->Open(kOpenShared)) {
        CloseFiles();
        return kCannotOpen;
    }
    // The transfer check reads back a block it wrote. On a local file system
    // that read comes from the page cache the write has just filled and
    // tells nothing (the database files' blocks are not read back there
    // either): the check runs only where reads may reach a server.
    if (!directory_->ReadsServedFromPageCache()) {
        CDiskFile check(this, text::JoinPath(path_, kTransferCheckName).c_str());
        if (!check.CheckTransfer()) {
            directory_.reset();
            return kCannotOpen;
        }
    }
    store_ = std::make_unique<CMessageStoreFile>(this, text::JoinPath(path_, kMessageStoreName).c_str(),
                                                 &directory_->FileKeyRecord());
    if (!store_->Open(kOpenShared)) {
        CloseFiles();
        return kCannotOpen;
    }
    const std::uint32_t po = PostOfficeRecord();
    if (po == 0) {
        CloseFiles();
        return kCannotOpen;
    }
    // The byte is compared with the identifier taken as signed 16 bits.
    std::uint8_t lowest = 0;
    directory_->ReadBytes(po + kPoLowestApplication, &lowest, 1);
    if (lowest > static_cast<std::int16_t>(applicationId_)) RaiseError(kApplicationTooOld);
    const std::uint16_t level = directory_->ReadWord(kHdrFormatLevel);
    std::int16_t status = 0;
    if (level == kLevelOrdinary)
        status = IsPostOfficeSession() ? kNeedsOrdinarySession : 0;
    else if (level == kLevelService)
        status = IsPostOfficeSession() ? 0 : kNeedsPostOfficeSession;
    else
        status = kUnknownLevel;
    if (status != 0) {
        CloseFiles();
        return status;
    }
    const std::uint16_t options = directory_->ReadWord(po + kPoOptions);
    autoDirectoryUpdate_ = options & kOptionAutoDirectoryUpdate ? 1 : 0;
    readOnlyOutsideUpdates_ = options & kOptionReadOnlyOutsideUpdates ? 1 : 0;
    trash_ = options & kOptionTrash ? 1 : 0;
    const bool service = directory_->ReadLink(po + kPoServiceRecord) != 0;
    if (service != (IsPostOfficeSession() != 0)) {
        CloseFiles();
        return service ? kNeedsPostOfficeSession : kNeedsOrdinarySession;
    }
    if (readOnlyOutsideUpdates_ == 0) ReopenForWriting();
    return 0;
}

std::int16_t CSession::EnsureOpen() {
    // The database a creation left behind has no store beside it: the post
    // office is opened afresh, as any other client would open it.
    if (HoldsCreatedDatabaseOnly()) CloseFiles();
    return directory_ ? 0 : Open();
}

void CSession::CloseFiles() {
    // The user file, the store, then the directory, whose key record the
    // other two were made with.
    if (userFile_) {
        if (userView_ == userFile_.get()) userView_ = nullptr;
        (void)userFile_->Close();
        userFile_.reset();
    }
    if (store_) {
        (void)store_->Close();
        store_.reset();
    }
    if (directory_) {
        (void)directory_->Close();
        directory_.reset();
    }
}

// ---- small answers ----------------------------------------------------------

std::int16_t CSession::UserId(std::uint32_t* number, char* buffer, std::uint16_t size) {
    if (loginType_ == kLoginNone) return kNoLogin;
    if (loginName_.size() >= size || !buffer) return kTooLong;
    std::memcpy(buffer, loginName_.c_str(), loginName_.size() + 1);
    if (number) *number = loginType_ == kLoginPostOfficeName ? 0 : userNumber_;
    return 0;
}

char* CSession::DisplayName(char* buffer) {
    if (!buffer) return nullptr;
    std::strcpy(buffer, userName_.c_str());
    return buffer;
}

}  // namespace orvo::postoffice
