// Logins: finding the user, the password check with its policy, the
// administrator under the post office's name, the guest, and logout.
#include <cstring>

#include "postoffice/api/session.h"
#include "postoffice/include/status.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/item_store.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

// Finding the user reports a step after each of its stages.
constexpr std::uint32_t kFindUserStages = 8;
constexpr std::uint32_t kDateNever = 0xFFFFFF;

}  // namespace

PasswordPolicy CSession::ReadPolicy() { return directory_ ? ReadPasswordPolicy(*directory_) : PasswordPolicy{}; }

std::uint32_t CSession::UserRecord() {
    if (!userFile_) return 0;
    const std::uint32_t record = userFile_->ReadLink(kHdrPostOfficeRecord);
    return RecordFits(*userFile_, record, kUserRecordSize) ? record : 0;
}

bool CSession::IsLocalUser() const {
    return loginEntry_ != 0 && !(entryFlags_ & kEntryNonLocal) && loginType_ != kLoginPostOfficeName &&
           loginType_ != kLoginGuest;
}

bool CSession::HasStoredPassword() { return userFile_ && userFile_->ReadLink(kHdrPasswordRecord) != 0; }

// ---- Login ----------------------------------------------------------------------

std::int16_t CSession::Login(const char* name, const char* password) {
    // Neither precondition touches the files (a session without its cache
    // could not even read a header).
    if (loginType_ != kLoginNone) return kGeneral;
    if (!cache_.Ready()) return kNoBlockCache;
    // What clients killed while composing left in the temporary folder.
    (void)RemoveSpoolFilesOfEndedProcesses(this);
    std::string text = name ? name : "";
    const std::int16_t found = FindUser(text);
    if (found != 0) {
        CloseFiles();
        ForgetLogin();
        if (found == kNotFound) return AdminLoginByPostOfficeName(text, password);
        return found;
    }
    const std::int16_t status = CheckPassword(password ? password : "");
    if (loginType_ == kLoginNone) ForgetLogin();
    return status;
}

std::int16_t CSession::FindUser(std::string& name) {
    CTask task(taskProc_, kTaskLogin, nullptr, kFindUserStages);
    if (loginType_ != kLoginNone) return kGeneral;
    task.Step();
    if (const std::int16_t status = EnsureOpen()) return status;
    task.Step();
    if (userFile_) {
        if (userView_ == userFile_.get()) userView_ = nullptr;
        (void)userFile_->Close();
        userFile_.reset();
    }
    FaxAddress(name);
    loginName_ = name;
    writer_->SetUser(loginName_);
    task.Step();
    const std::uint32_t entry = directory_->FindName(reinterpret_cast<const std::uint8_t*>(name.c_str()),
                                                     static_cast<std::uint32_t>(name.size() + 1));
    task.Step();
    if (const std::int16_t status = ResolveEntry(entry)) return status;
    task.Step();
    if (const std::int16_t status = OpenLoginUserFile()) return status;
    task.Step();
    if (IsPostOfficeSession()) {
        firstFolder_ = userFile_->ReadLink(kHdrFirstFolder);
        firstFolderNext_ =
            firstFolder_ && RecordFits(*userFile_, firstFolder_, 4) ? userFile_->ReadLink(firstFolder_) : 0;
    }
    task.Step();
    const std::uint32_t record = UserRecord();
    if (record == 0) return kUserFileNotOpened;
    if (userFile_->ReadWord(record + kUserFlags) & kUserDisabled) return kDisabled;
    failedAttemptMark_ = userFile_->ReadWord(record + kUserFailedAttempts);
    task.Step();
    return 0;
}

std::int16_t CSession::ResolveEntry(std::uint32_t entry) {
    if (entry == 0) return kNotFound;
    CDirectory directory(this);
    firstAlias_ = 0;
    // An alias chain longer than the directory is a cycle: not a login entry.
    const std::uint32_t limit = directory_->ReadLink(kHdrEndOfData) / kEntrySize + 16;
    for (std::uint32_t steps = 0; steps <= limit; ++steps) {
        if (!RecordFits(*directory_, entry, kEntrySize)) return kGeneral;
        const std::uint16_t flags = directory_->ReadWord(entry + kEntryFlags);
        if (!(flags & kEntryNonLocal) || (flags & kEntryPostOffice)) {
            loginEntry_ = entry;
            userNumber_ = directory_->ReadLink(entry + kEntryNumber);
            entryFlags_ = flags;
            userName_ = FirstLastForm(ReadStoredName(*directory_, entry));
            return 0;
        }
        if (!(flags & kEntryAlias) || !(flags & kEntryNoUserFile)) return kNotALoginEntry;
        if (firstAlias_ == 0) firstAlias_ = entry;
        entry = directory.Target(entry);
        if (entry == 0) return kNotALoginEntry;
    }
    return kNotALoginEntry;
}

std::int16_t CSession::OpenLoginUserFile() {
    userFile_ = CDirectory(this).OpenUserFile(static_cast<std::int32_t>(userNumber_));
    userFile_->SetReopenOption(&readOnlyOutsideUpdates_);
    const std::uint32_t mode =
        readOnlyOutsideUpdates_ == 1 ? (kModeRead | kShareDenyNone) : (kModeReadWrite | kShareDenyNone);
    // Read from its first access on, after its size is known whole: a file
    // cut inside its header or key block would otherwise end the process.
    if (!userFile_->OpenUnread(mode)) return kUserFileNotOpened;
    userView_ = userFile_.get();
    // A cut file reads zeros where its password and counts were: no answer
    // read from it means anything, and the login writes nothing into it.
    if (!userFile_->InWholeBlocks() || !userFile_->HoldsItsData()) return kUserFileNotOpened;
    return 0;
}

// ---- the password --------------------------------------------------------------

bool CSession::PasswordRequired(const PasswordPolicy& policy) {
    if (entryFlags_ & kEntryPostOffice) return true;
    return HasStoredPassword() || policy.threshold != -1;
}

std::int16_t CSession::CheckPassword(const char* password) {
    if (!cache_.Ready()) return kNoBlockCache;
    if (loginType_ != kLoginNone) return kGeneral;
    if (const std::int16_t status = EnsureOpen()) return status;
    if (!userFile_) return kGeneral;
    const PasswordPolicy policy = ReadPolicy();
    bool isShort = false;
    if (!PasswordRequired(policy)) {
        loginType_ = kLoginUser;
    } else {
        isShort = static_cast<std::int32_t>(std::strlen(password)) <= policy.threshold;
        if (const std::int16_t status = VerifyPassword(password)) {
            CloseFiles();
            return status;
        }
    }
    StampLogin();
    if (failedAttemptMark_ != 0) CountFailedAttempt(0, policy);
    if (IsLocalUser()) {
        // Both keep the login: the host asks for a new password next.
        if (PasswordChangeDue(policy)) return kPasswordChangeDue;
        if (isShort) return kPasswordTooShort;
    }
    return 0;
}

std::int16_t CSession::VerifyPassword(const char* password) {
    loginType_ = kLoginNone;
    if (HasStoredPassword()) {
        if (userFile_->CheckAdminPassword(password)) {
            loginType_ = kLoginUser;
        } else if ((entryFlags_ & kEntryPostOffice) && directory_->CheckAdminPassword(password)) {
            loginType_ = kLoginAdmin;
        } else {
            CountFailedAttempt(1, ReadPolicy());
            Logout();
            return kWrongPassword;
        }
    } else {
        if ((entryFlags_ & kEntryNonLocal) && !(entryFlags_ & kEntryPostOffice)) return kWrongPassword;
        if (StorePassword(password) != 0) {
            Logout();
            return kFirstPasswordRefused;
        }
        loginType_ = kLoginUser;
    }
    std::uint32_t owner = directory_->ReadLink(kHdrOwner);
    if (owner == 0) owner = 1;
    if (loginType_ == kLoginUser && userNumber_ == owner) loginType_ = kLoginAdmin;
    return 0;
}

void CSession::CountFailedAttempt(std::int16_t n, const PasswordPolicy& policy) {
    const std::uint32_t record = UserRecord();
    if (record == 0) return;
    userFile_->BeginUpdate();
    std::int32_t count = static_cast<std::int16_t>(userFile_->ReadWord(record + kUserFailedAttempts));
    // A limit of 0 (or below, which no host can mean) counts nothing.
    const bool limited = policy.failedLimit > 0;
    count = n == 0 || !limited ? 0 : count + n;
    if (count > INT16_MAX) count = INT16_MAX;
    userFile_->WriteWord(record + kUserFailedAttempts, static_cast<std::uint16_t>(count));
    if (limited && count >= policy.failedLimit)
        userFile_->WriteWord(record + kUserFlags, userFile_->ReadWord(record + kUserFlags) | kUserDisabled);
    userFile_->EndUpdate();
    failedAttemptMark_ = 0;
}

void CSession::StampLogin() {
    PackedDate date;
    date.SetToday();
    PackedTime time;
    time.SetNow();
    std::uint8_t stamp[8];
    date.ToBytes(std::span<std::uint8_t>(stamp, 4));
    time.ToBytes(std::span<std::uint8_t>(stamp + 4, 4));
    directory_->BeginUpdate();
    directory_->WriteBytes(loginEntry_ + kEntryLoginDate, stamp, sizeof stamp);
    directory_->EndUpdate();
}

bool CSession::PasswordChangeDue(const PasswordPolicy& policy) {
    if (!HasStoredPassword()) return true;
    const std::uint32_t record = UserRecord();
    if (record == 0) return false;
    std::uint8_t bytes[4];
    userFile_->ReadBytes(record + kUserPasswordDate, bytes, 4);
    PackedDate date = PackedDate::FromBytes(bytes);
    PackedDate today;
    today.SetToday();
    if (date.Value() == 0 && policy.lifetime != 0) {
        today.ToBytes(bytes);
        userFile_->BeginUpdate();
        userFile_->WriteBytes(record + kUserPasswordDate, bytes, 4);
        userFile_->EndUpdate();
        date = today;
    }
    if (date.Value() == kDateNever) return true;
    if (policy.lifetime != 0) {
        const std::int32_t days = today.DaysBetween(date);
        if (days > policy.lifetime || days + policy.lifetime < 0) return true;
    }
    return false;
}

// ---- other logins -------------------------------------------------------------

std::int16_t CSession::AdminLoginByPostOfficeName(const std::string& name, const char* password) {
    if (!cache_.Ready()) return kNoBlockCache;
    if (loginType_ != kLoginNone) return kGeneral;
    if (const std::int16_t status = EnsureOpen()) return status;
    // No failed attempt is counted here: clients read the files themselves,
    // a delay would protect nothing.
    std::int16_t status = kNotFound;
    if (directory_->IsPostOfficeName(name.c_str()))
        status = directory_->CheckAdminPassword(password ? password : "") ? 0 : kWrongPassword;
    if (status != 0) {
        loginType_ = kLoginNone;
        CloseFiles();
        return status;
    }
    loginType_ = kLoginPostOfficeName;
    loginEntry_ = 0;
    userNumber_ = 0;
    entryFlags_ = 0;
    return 0;
}

std::int16_t CSession::LoginGuest() {
    if (!cache_.Ready()) return kNoBlockCache;
    if (loginType_ != kLoginNone) return kGeneral;
    if (const std::int16_t status = EnsureOpen()) return status;
    loginType_ = kLoginGuest;
    return 0;
}

// ---- logout ---------------------------------------------------------------------

void CSession::RunLogoutWork() {
    // Deferred work is only ever queued under a login, and the directory
    // list it runs through needs one: a logout after a failed login has none
    // to run (and must not end the process for want of a login).
    logoutQueue_.Run(*this, !IsPostOfficeSession() && loginType_ == kLoginPostOfficeName && autoDirectoryUpdate_,
                     IsPostOfficeSession() && deferredDirectory_ == 1 && loginType_ != kLoginNone);
}

void CSession::Logout() {
    RunLogoutWork();
    loginType_ = kLoginNone;
    CloseFiles();
    ForgetLogin();
}

void CSession::ForgetLogin() {
    loginEntry_ = 0;
    userNumber_ = 0;
    firstAlias_ = 0;
    entryFlags_ = 0;
    failedAttemptMark_ = 0;
    firstFolder_ = 0;
    firstFolderNext_ = 0;
    userName_.clear();
}

// ---- passwords of a logged-in user ---------------------------------------------

std::int16_t CSession::ChangePassword(const char* password) {
    if (loginType_ == kLoginNone) return kNoLogin;
    // A guest has no file to keep a password in.
    if (loginType_ == kLoginGuest) return kGeneral;
    return StorePassword(password);
}

std::int16_t CSession::VerifyOldPassword(const char* password) {
    if (loginType_ == kLoginNone) return kNoLogin;
    if (loginType_ == kLoginGuest || loginType_ == kLoginPostOfficeName || !userFile_) return kGeneral;
    if ((entryFlags_ & kEntryNonLocal) && !(entryFlags_ & kEntryPostOffice)) return kGeneral;
    return userFile_->CheckAdminPassword(password ? password : "") ? 0 : kWrongPassword;
}

}  // namespace orvo::postoffice
