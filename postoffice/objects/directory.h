// CDirectory: the directory operations that logins and post-office creation
// need. Entry links (Target, RoutePostOffice, AliasTarget), the user files'
// names, and making, opening and creating user files. A user file is a
// database file of the directory's format, keyed from the directory
// database's own key record, named "usr" and the entry number in the
// post-office folder.
//
// A CDirectory works through its session's directory database and owns
// nothing; the user file objects it makes belong to the caller. Walks along
// links are bounded by the database's size, so a cycle of damaged links
// ends a walk instead of hanging it. Used under the engine lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "postoffice/objects/directory_session.h"
#include "postoffice/storage/db_file.h"

namespace orvo::postoffice {

// The 128-byte user record of a user file (header offset 124) and its
// fields; the folder record the user file starts with.
inline constexpr std::uint32_t kUserRecordSize = 128;
enum : std::uint32_t {
    kHdrFirstFolder = 18,
    kUserLastFolder = 4,
    kUserPasswordDate = 54,
    kUserFailedAttempts = 58,
    kUserFlags = 60,
    kUserServiceRecord = 86,
};
enum : std::uint16_t { kUserDisabled = 0x0001 };
inline constexpr std::uint32_t kFolderRecordSize = 38;
enum : std::uint32_t { kFolderNext = 0, kFolderNameLength = 4, kFolderNameText = 6, kFolderPrev = 30 };

// A record of `size` bytes at `at` lies inside the file's data (below its
// end-of-data word), inside one block and outside the header's first 128
// bytes and the key block: a link that leads anywhere else is damaged.
bool RecordFits(CDbFile& db, std::uint32_t at, std::uint32_t size);

class CDirectory {
public:
    explicit CDirectory(CDirectorySession* session);

    // The entry whose number the entry's address record names, when the
    // entry has flag 0x0008 or 0x0040; else (or when that number has no
    // entry) 0.
    std::uint32_t Target(std::uint32_t entry);
    // Follows Target from the entry (the entry itself included) to the first
    // post-office entry; 0 when there is none.
    std::uint32_t RoutePostOffice(std::uint32_t entry);
    // Follows Target to the first entry without the alias flag; 0 when a post
    // office lies on the way or the walk ends without one.
    std::uint32_t AliasTarget(std::uint32_t entry);
    // The entry of a number through the number index; 0 when there is none.
    std::uint32_t EntryOfNumber(std::int32_t number);

    // "<path>/usr%05ld" below 100000, "<path>/usr%05lX" of number + 555360 from
    // there on (usrA0000 .. usrFFFFE).
    static std::string UserFileName(const std::string& path, std::int32_t number);
    // The user file object of a number, not opened: the session's cache and
    // report writer, the directory database's key record.
    std::unique_ptr<CNamedDbFile> OpenUserFile(std::int32_t number);
    // Creates the user file of an entry number: header, user record (and in a
    // post-office session its further record), the Inbox (and for the owner
    // entry in a post-office session the Outbox after it), a key of its own.
    // The file is held exclusively while it is built: one that another client
    // has open is left as it was. 0, or -1 when the file cannot be created
    // or keyed.
    [[nodiscard]] std::int16_t CreateUserFile(std::int32_t number);

private:
    std::uint32_t WalkLimit();
    void WriteUserFileHeader(CDbFile& file, std::int32_t number);

    CDirectorySession* session_;
    CDbFile* db_;
};

}  // namespace orvo::postoffice
