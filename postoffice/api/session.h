// CSession: one host's connection to one post office. The session owns the
// three database files it opens from the post-office folder (the directory
// database "clandata", the message store "mlandata", the logged-in user's
// user file), the 32-entry block cache they share, the report writer of
// "nfterror.log", the login (user, administrator, guest) with its password
// rules, and the per-session settings and callbacks. Every object list
// reaches its files through its session (CDirectorySession); messages
// reach the store through CStoreSession. CPostOfficeSession is the variant
// of the post office's service programs (kind 0x800000): its post offices
// carry a service record, and it answers the post office's attributes.
//
// A session and everything it owns are used by one thread at a time, under
// the engine lock. Failures that mean damaged files or a failing file system
// are raised through the session's error path and end the process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "postoffice/api/logout_queue.h"
#include "postoffice/api/session_errors.h"
#include "postoffice/api/text_writer.h"
#include "postoffice/objects/directory_session.h"
#include "postoffice/objects/message_send.h"
#include "postoffice/objects/password_policy.h"
#include "postoffice/storage/attr_object.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/message_store_file.h"

namespace orvo::postoffice {

inline constexpr std::uint32_t kKindSession = 0x400000;
inline constexpr std::uint32_t kKindPostOfficeSession = 0x800000;
inline constexpr std::uint16_t kEngineVersion = 198;

// Post-office files beside "clandata" and "mlandata".
inline constexpr const char* kDirectoryName = "clandata";
inline constexpr const char* kDownMarkerName = "tspodown";
// The longest path of a folder a post office can live in: every file there
// keeps its whole path in the engine's names (at most 80 characters), and
// the longest names are 12 ("nfterror.log", a user file made aside,
// "usr00042.new").
inline constexpr std::size_t kMaxPostOfficeFolder = kMaxNameLength - 1 - 12;
// A post office's folder as a session keeps it, measures it and joins its
// files' names to it: the path without its closing separators ("DIR///"
// is "DIR"; a lone separator stays). A host names a folder as it likes.
std::string PostOfficeFolder(const std::string& path);
// The process that made a creation's claim file ("mk", its id in six hex
// digits, ".new": the marker before it takes its name); 0 for another name.
long ClaimMaker(const std::string& name);

// The 128-byte post-office record (header offset 124) and its fields.
inline constexpr std::uint32_t kPostOfficeRecordSize = 128;
enum : std::uint32_t {
    kPoExtendedEntryRoot = 24,
    kPoExtendedMessageRoot = 32,
    kPoOptions = 46,
    kPoCreateDate = 48,
    kPoLifetime = 52,
    kPoPasswordDate = 54,
    kPoLowestApplication = 65,
    kPoReclaimTime = 68,
    kPoReclaimDate = 72,
    kPoServiceRecord = 86,
};
// Option bits of the post-office record.
enum : std::uint16_t {
    kOptionAutoDirectoryUpdate = 0x0002,
    kOptionReadOnlyOutsideUpdates = 0x0008,
    kOptionTrash = 0x0010,
    kOptionsAtCreation = 25,
};
// The service record of a post office made by a post-office session.
inline constexpr std::uint32_t kServiceRecordSize = 128;
enum : std::uint32_t { kServiceCreated = 16, kServicePasswordHistory = 24 };

// The sending application's stamp on messages.
struct SenderRecord {
    std::uint16_t tag = 3;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t version = kEngineVersion;
    std::uint32_t c = 0;
};

class CSession : public CAttrObject, public CSessionErrorPath, public CDirectorySession {
public:
    CSession(const std::string& path, const std::string& applicationName, std::uint16_t applicationId);
    ~CSession() override;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    std::uint32_t Kind() const override { return kKindSession; }
    // An ordinary session answers no attribute.
    void* GetAttribute(std::uint32_t, void*) override { return nullptr; }
    std::int16_t SetAttribute(std::uint32_t, const void*) override { return -1; }

    // ---- the post office ------------------------------------------------------
    [[nodiscard]] std::int16_t Open();
    void CloseFiles();

    // ---- logins ----------------------------------------------------------------
    [[nodiscard]] std::int16_t Login(const char* name, const char* password);
    [[nodiscard]] std::int16_t LoginGuest();
    void Logout();
    [[nodiscard]] std::int16_t ChangePassword(const char* password);
    [[nodiscard]] std::int16_t VerifyOldPassword(const char* password);
    [[nodiscard]] std::int16_t UserId(std::uint32_t* number, char* buffer, std::uint16_t size);
    // The login entry's name, first part first, into a buffer of at least 128
    // bytes; null for a null buffer.
    char* DisplayName(char* buffer);
    std::uint16_t IsAdmin() const { return loginType_ == kLoginAdmin || loginType_ == kLoginPostOfficeName ? 1 : 0; }
    std::uint32_t LoginType() const override { return loginType_; }
    std::uint32_t UserNumber() const { return userNumber_; }
    std::uint32_t LoginEntry() const override { return loginEntry_; }
    std::uint32_t FirstAlias() const { return firstAlias_; }
    const std::string& LoginName() const { return loginName_; }

    // ---- creation, removal, information (post_office.cpp) -----------------------
    // Makes the post office's files. The folder holds a creation marker
    // while they are made, locked by its maker, so a killed creation leaves
    // a half-made post office that the next creation replaces and an open
    // refuses (-15). One creation at a time: while another client holds the
    // marker's lock, a creation is refused (-37, FoundAtCreation() Busy) with
    // nothing written. A folder path longer than kMaxPostOfficeFolder is
    // refused (-41) before anything is written.
    [[nodiscard]] std::int16_t CreatePostOffice(const char* name, const char* password, std::uint32_t size);
    [[nodiscard]] std::int16_t DestroyPostOffice();
    // What the last CreatePostOffice found in the folder.
    enum class CreationFound { Nothing, HalfMade, Busy, Whole };
    CreationFound FoundAtCreation() const { return foundAtCreation_; }
    // True when the folder holds a creation marker: a half-made post office
    // or one being made now.
    bool IsHalfMade() const;
    // True when another client is making the post office now (it holds the
    // creation marker's lock).
    bool IsBeingCreated();
    // Length + 1 (the text in *out), or -9.
    [[nodiscard]] std::int16_t AdminName(std::string* out);
    // Length + 1 (the text in *out), or a status.
    virtual std::int16_t PostOfficeName(std::string* out);
    [[nodiscard]] std::int16_t PostOfficePath(char* buffer, std::uint16_t size) const;
    [[nodiscard]] std::int16_t CreateDate(std::uint32_t* packedDate);
    [[nodiscard]] std::int16_t Lifetime(std::int32_t* days);
    [[nodiscard]] std::int16_t LastReclaim(std::uint32_t* packedDate, std::uint32_t* packedTime);
    std::uint16_t NeedsReclaim();

    // ---- profile (session_profile.cpp) -----------------------------------------
    [[nodiscard]] std::int16_t GetProfile(std::uint32_t id, void* buffer);
    [[nodiscard]] std::int16_t SetProfile(std::uint32_t id, const void* buffer);

    // ---- settings ---------------------------------------------------------------
    // The version word is the engine's (MeSetSender asks MeVersion for it).
    void SetSender(std::uint16_t a, std::uint16_t b, std::uint32_t c, std::uint16_t version = kEngineVersion) {
        sender_ = SenderRecord{3, a, b, version, c};
    }
    const SenderRecord& Sender() const { return sender_; }
    void SetAutoReceipt(std::uint16_t flag) { autoReceipt_ = flag; }
    std::uint16_t AutoReceipt() const { return autoReceipt_; }
    // The trash flag while a login is in force, else 0.
    std::uint16_t TrashEnabled() const { return loginType_ != kLoginNone ? trash_ : 0; }
    void SetTaskProc(MeTaskProc proc) { taskProc_ = proc; }
    std::uint16_t AutoDirectoryUpdate() const { return autoDirectoryUpdate_; }
    std::uint16_t ApplicationId() const { return applicationId_; }
    CTextWriter& Writer() { return *writer_; }

    // ---- directory work kept for the logout ---------------------------------
    CLogoutQueue& LogoutQueue() { return logoutQueue_; }

    // ---- CDirectorySession / CStoreSession ---------------------------------
    CNamedDbFile* DirectoryDb() { return directory_.get(); }
    CNamedDbFile* UserDb() override { return userView_; }
    CNamedDbFile* LendUserDb(CNamedDbFile* file) override;
    CDbFile* DirectoryDatabase() override { return directory_.get(); }
    CMessageStoreFile* MessageStore() override { return store_.get(); }
    const std::uint16_t* ReadOnlyOutsideUpdates() const override { return &readOnlyOutsideUpdates_; }
    const std::string& UserName() const override { return userName_; }
    std::uint16_t EntryFlags() const override { return entryFlags_; }
    const std::string& Path() const override { return path_; }
    CBlockCache* BlockCache() override { return &cache_; }
    CReportWriter* ReportWriter() override { return writer_.get(); }
    std::uint16_t IsPostOfficeSession() const override { return Kind() == kKindPostOfficeSession ? 1 : 0; }
    MeTaskProc TaskProc() const override { return taskProc_; }
    std::uint16_t AutoReceiptFlag() const override { return autoReceipt_; }
    void SenderStamp(std::uint8_t* out12) const override;
    std::uint32_t LoginAlias() const override { return firstAlias_; }
    std::string RouteName() override;
    std::uint32_t OutboxFolder() const override { return firstFolderNext_; }
    CFilingTails* FilingTails() override { return &filingTails_; }
    std::uint16_t DeferredMode() const override { return IsPostOfficeSession() && deferredDirectory_ == 1 ? 1 : 0; }
    std::uint16_t AutomaticUpdateOption() const override { return autoDirectoryUpdate_; }
    std::vector<std::uint8_t>* DirectoryChangeLog() override { return &logoutQueue_.ChangeLog(); }
    std::uint32_t* DirectoryChangeCount() override { return &logoutQueue_.ChangeCount(); }
    std::uint32_t* DeferredWorkWord() override { return &logoutQueue_.PendingWork(); }
    std::uint16_t QueueEntryRelease(std::uint32_t number) override { return logoutQueue_.DeferEntryRelease(number); }

protected:
    // The post-office record of the open directory database; 0 when none.
    std::uint32_t PostOfficeRecord();
    // The post office's name as stored in the directory header.
    std::string StoredPostOfficeName();
    // True when the open directory database is the one creation left behind
    // (no message store beside it): logins open the post office afresh.
    bool HoldsCreatedDatabaseOnly() const { return directory_ && !store_; }

private:
    // Takes the creation marker for this creation (its lock held through
    // `marker`): 0, or -37 when a whole post office is there or another
    // creation is at work, -1 when the marker cannot be made.
    std::int16_t ClaimCreation(CDiskFile& marker);
    // The files of a creation, in the folder the marker covers; `size` at
    // most the directory's capacity, one step of `task` per stage.
    std::int16_t BuildPostOffice(const std::string& name, const std::string& password, std::uint32_t size, CTask& task);
    // Logins (session_login.cpp).
    [[nodiscard]] std::int16_t FindUser(std::string& name);
    [[nodiscard]] std::int16_t ResolveEntry(std::uint32_t entry);
    [[nodiscard]] std::int16_t OpenLoginUserFile();
    [[nodiscard]] std::int16_t CheckPassword(const char* password);
    [[nodiscard]] std::int16_t VerifyPassword(const char* password);
    [[nodiscard]] std::int16_t AdminLoginByPostOfficeName(const std::string& name, const char* password);
    bool PasswordRequired(const PasswordPolicy& policy);
    bool HasStoredPassword();
    bool PasswordChangeDue(const PasswordPolicy& policy);
    void CountFailedAttempt(std::int16_t n, const PasswordPolicy& policy);
    void StampLogin();
    [[nodiscard]] std::int16_t EnsureOpen();
    // Clears what a login kept of its entry (not the login name).
    void ForgetLogin();
    bool IsLocalUser() const;
    // Password storing, task 9 (session_password.cpp).
    [[nodiscard]] std::int16_t StorePassword(const char* password);
    void AddPasswordHistory(CDbFile& target, std::uint16_t oldLength, std::uint32_t oldRecord);

    std::uint32_t UserRecord();
    PasswordPolicy ReadPolicy();
    void RunLogoutWork();
    void ReopenForWriting();

    std::uint32_t loginType_ = kLoginNone;
    CreationFound foundAtCreation_ = CreationFound::Nothing;
    std::unique_ptr<CTextWriter> writer_;
    std::unique_ptr<CNamedDbFile> directory_;
    std::unique_ptr<CMessageStoreFile> store_;
    std::unique_ptr<CNamedDbFile> userFile_;
    CNamedDbFile* userView_ = nullptr;  // the user file, or one lent while it is built
    CFilingTails filingTails_;
    std::string loginName_;
    std::string userName_;  // the login entry's name, first part first
    std::string path_;
    std::uint16_t autoDirectoryUpdate_ = 0;
    std::uint16_t readOnlyOutsideUpdates_ = 1;
    std::uint32_t loginEntry_ = 0;
    std::uint32_t userNumber_ = 0;
    std::uint32_t firstAlias_ = 0;
    std::uint16_t entryFlags_ = 0;
    std::uint16_t applicationId_ = 0;
    std::uint16_t failedAttemptMark_ = 0;
    CBlockCache cache_;
    SenderRecord sender_;
    std::uint16_t autoReceipt_ = 1;
    std::uint16_t trash_ = 0;
    MeTaskProc taskProc_ = nullptr;
    CLogoutQueue logoutQueue_;

protected:
    // Post-office sessions: the user file's first folder and its next link,
    // and the deferred-directory option given at open.
    std::uint32_t firstFolder_ = 0;
    std::uint32_t firstFolderNext_ = 0;
    std::uint16_t deferredDirectory_ = 0;
};

class CPostOfficeSession : public CSession {
public:
    CPostOfficeSession(const std::string& path, const std::string& applicationName, std::uint16_t applicationId,
                       std::uint16_t deferredDirectory);

    std::uint32_t Kind() const override { return kKindPostOfficeSession; }
    void* GetAttribute(std::uint32_t id, void* buffer) override;
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    // The name of the first post office on the login entry's route; 0 when
    // there is none or nobody is logged in.
    std::int16_t PostOfficeName(std::string* out) override;

    std::uint16_t DeferredDirectory() const { return deferredDirectory_; }
    std::uint32_t FirstFolder() const { return firstFolder_; }
    std::uint32_t FirstFolderNext() const { return firstFolderNext_; }
};

// The buffer rules of MeAdminName and MePostOfficeName: a result greater than
// the buffer size gives 0 and leaves the buffer alone; otherwise the text (an
// empty one for a negative status) is copied and the result returned.
[[nodiscard]] std::int16_t AdminNameInto(CSession* session, char* buffer, std::uint16_t size);
[[nodiscard]] std::int16_t PostOfficeNameInto(CSession* session, char* buffer, std::uint16_t size);

}  // namespace orvo::postoffice
