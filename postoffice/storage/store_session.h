// CStoreSession: what message records need of the session that owns them,
// and nothing more. The session owns its directory database and its message
// store; a record refers to both through this interface for as long as it
// lives. The session implements it; tests use a small stand-in. Used under
// the engine lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "postoffice/storage/errors.h"

namespace orvo::postoffice {

class CDbFile;
class CMessageStoreFile;

// Flag of the logged-in directory entry: the login is a post office.
inline constexpr std::uint16_t kEntryPostOffice = 0x0002;

class CStoreSession : public virtual CSessionLink {
public:
    // The directory database ("clandata") holding the store's bookkeeping.
    virtual CDbFile* DirectoryDatabase() = 0;
    // The post office's message store ("mlandata").
    virtual CMessageStoreFile* MessageStore() = 0;
    // The session's "read-only outside updates" word: while it is 1, a file
    // is reopened for writing around each update or record lock.
    virtual const std::uint16_t* ReadOnlyOutsideUpdates() const = 0;
    // The logged-in user's name in its first-last form; empty without a login.
    virtual const std::string& UserName() const = 0;
    // The logged-in directory entry's flags (kEntryPostOffice).
    virtual std::uint16_t EntryFlags() const = 0;
    // The entries that name each wanted message (number -> stamp) in the
    // user files and shared containers of the post office whose store this
    // is, counted at one moment (message_record.cpp: as the checker counts
    // them): number -> entries. Nothing when they cannot be counted whole.
    virtual std::optional<std::map<std::uint32_t, std::uint32_t>> CountEntriesNaming(
        const std::map<std::uint32_t, std::uint32_t>& wanted);
};

}  // namespace orvo::postoffice
