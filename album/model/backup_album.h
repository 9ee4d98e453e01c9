// The backup album file "*.alm": a packed album (magic "BACKUPALBUMDATA",
// the album name, a record count, then the records as in an album file)
// that the program turns into the album file "<name>.dat" beside it.
//
// The import writes "<target>$" and renames it over the target only when it
// is complete, so a failed import leaves any album of that name as it was
// and the backup file in place. Runs on the caller's thread; the files are
// opened without sharing for the length of the call.
#pragma once

#include <string>

namespace orvo::album {

inline constexpr char kBackupMagic[] = "BACKUPALBUMDATA";  // 15 bytes, no terminator in the file
inline constexpr std::size_t kBackupMagicSize = 15;
inline constexpr std::size_t kBackupNameOffset = 15;
inline constexpr std::size_t kBackupCountOffset = 47;
inline constexpr std::size_t kBackupHeaderSize = 51;

enum ImportResult : int {
    kImportOk = 0,
    kImportOpenFailed = -1,              // the backup file cannot be opened ("E0029:" shown)
    kImportBadCount = -2,                // a record count of 0 or less
    kImportNotBackup = -3,               // another magic, a cut header, or an album name unfit for a file name
    kImportCreateFailed = -4,            // the new album cannot be created or the template written
    kImportHeaderReadFailed = -5,        // the new album's header cannot be read back
    kImportRecordHeaderReadFailed = -6,  // a record header cannot be read whole
    kImportRecordHeaderWriteFailed = -7,
    kImportPictureReadFailed = -8,  // picture bytes cannot be read, or the record length is impossible
    kImportPictureWriteFailed = -9,
    kImportFinishFailed = -10,  // the header cannot be written or the new album not put in place
};

// Builds "<folder of the .alm>/<album name>.dat" from the backup album file
// and deletes the backup file; a failing delete warns "Delete ALMFile %s
// failed !" and still counts as success. Every record gets flag 0x0008.
int ImportBackupAlbum(const std::string& almPath);

}  // namespace orvo::album
