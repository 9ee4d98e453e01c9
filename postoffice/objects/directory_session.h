// CDirectorySession: what the directory code and the object lists need of
// the session they work through, and nothing more: its files (directory
// database, message store, the logged-in user's file), the block cache and
// report writer those files share, the post-office folder, the session's kind
// (and deferred mode) and its task procedure. The session (postoffice/api) implements it; the
// session owns everything handed out here. Used under the engine lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "postoffice/objects/task_progress.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/store_session.h"

namespace orvo::postoffice {

class CFilingTails;

// Login types of a session.
enum : std::uint32_t {
    kLoginNone = 0,
    kLoginUser = 1,
    kLoginAdmin = 2,           // the owner entry, or a post-office entry with the post office's password
    kLoginPostOfficeName = 3,  // the administrator under the post office's own name
    kLoginGuest = 4,
};

class CDirectorySession : public CStoreSession {
public:
    // The post-office folder, without a trailing separator.
    virtual const std::string& Path() const = 0;
    virtual CBlockCache* BlockCache() = 0;
    virtual CReportWriter* ReportWriter() = 0;
    // 1 for a post-office session (kind 0x800000), else 0.
    virtual std::uint16_t IsPostOfficeSession() const = 0;
    // The login in force (kLoginNone .. kLoginGuest).
    virtual std::uint32_t LoginType() const = 0;
    // The logged-in user's file; null when none is open.
    virtual CNamedDbFile* UserDb() = 0;
    // Puts `file` (not owned) in the place of the session's user file while
    // the directory code builds it; gives what was there, which the caller
    // puts back. The session never closes or deletes a file lent this way.
    virtual CNamedDbFile* LendUserDb(CNamedDbFile* file) = 0;
    // The host's task procedure, or null.
    virtual MeTaskProc TaskProc() const = 0;
    // 1 for a post-office session opened in deferred mode (bulk loading: the
    // directory's follow-up work waits for the logout), else 0.
    virtual std::uint16_t DeferredMode() const = 0;
    // The logged-in directory entry's address; 0 when the login has none
    // (the administrator under the post office's name, a guest).
    virtual std::uint32_t LoginEntry() const { return 0; }

    // ---- what the message code needs (a session without them: the defaults) ----
    // The auto-receipt flag: copies are marked read.
    virtual std::uint16_t AutoReceiptFlag() const { return 0; }
    // The sending application's 12-byte stamp, as messages carry it.
    virtual void SenderStamp(std::uint8_t* out12) const {
        for (int i = 0; i < 12; ++i) out12[i] = 0;
    }
    // The first alias entry the login went through; 0 for none.
    virtual std::uint32_t LoginAlias() const { return 0; }
    // The post office's name as messages are routed from it; empty for none.
    virtual std::string RouteName() { return {}; }
    // Post-office sessions: the folder after the user file's first one (the
    // Outbox); 0 elsewhere.
    virtual std::uint32_t OutboxFolder() const { return 0; }
    // The tails of the message chains this session filed into (see
    // CFilingTails); null: every filing walks its chain.
    virtual CFilingTails* FilingTails() { return nullptr; }

    // ---- what the directory's maintenance keeps for the logout ----------------
    // The post office's automatic-directory-update option as read at open.
    virtual std::uint16_t AutomaticUpdateOption() const { return 0; }
    // The change log (items of 4 or 10 bytes) and its item count; null for a
    // session that keeps none.
    virtual std::vector<std::uint8_t>* DirectoryChangeLog() { return nullptr; }
    virtual std::uint32_t* DirectoryChangeCount() { return nullptr; }
    // Deferred mode: the pending-work word (null: none kept) and the queue of
    // entry numbers released at logout (0 when the number cannot be queued).
    virtual std::uint32_t* DeferredWorkWord() { return nullptr; }
    virtual std::uint16_t QueueEntryRelease(std::uint32_t) { return 0; }
};

}  // namespace orvo::postoffice
