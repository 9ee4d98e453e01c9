#include "album/model/backup_album.h"

#include <array>
#include <cstring>
#include <vector>

#include "album/model/album_file.h"
#include "album/model/album_records.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::album {

namespace {

// The import's work once both files are open; the caller closes them and
// keeps or drops the temporary target by the result.
int CopyRecords(files::File& alm, std::int64_t almSize, files::File& target, const std::string& albumName,
                std::int32_t count) {
    if (!WriteFully(target, kEmptyAlbumTemplate.data(), kEmptyAlbumTemplate.size())) return kImportCreateFailed;

    TAlbumHeader header;
    if (!ReadAlbumHeader(target, header)) return kImportHeaderReadFailed;
    header.SetAlbumName(albumName);
    if (target.Seek(0, files::Origin::End) < 0) return kImportCreateFailed;

    std::vector<std::uint8_t> picture(kMaxPictureBytes);
    std::int64_t pos = static_cast<std::int64_t>(kBackupHeaderSize);
    for (std::int32_t i = 0; i < count; ++i) {
        TPictureRecord rec;
        if (!ReadFully(alm, rec.bytes.data(), rec.bytes.size())) return kImportRecordHeaderReadFailed;
        pos += static_cast<std::int64_t>(kRecordHeaderSize);
        // A length that cannot be a picture record, or that runs past the end
        // of the backup file, is refused before anything of it is copied.
        if (!rec.LengthValid(almSize - pos)) return kImportPictureReadFailed;
        rec.SetFlags(rec.Flags() | kFlagNew);
        if (!WriteFully(target, rec.bytes.data(), rec.bytes.size())) return kImportRecordHeaderWriteFailed;
        const std::size_t n = rec.PictureSize();
        if (!ReadFully(alm, picture.data(), n)) return kImportPictureReadFailed;
        pos += static_cast<std::int64_t>(n);
        if (!WriteFully(target, picture.data(), n)) return kImportPictureWriteFailed;
    }

    header.SetRecordCount(count);
    if (!WriteAlbumHeader(target, header)) return kImportFinishFailed;
    return kImportOk;
}

}  // namespace

int ImportBackupAlbum(const std::string& almPath) {
    try {
        files::File alm = files::File::Open(almPath, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
        if (!alm) {
            ShowSystemError("E0029:");
            return kImportOpenFailed;
        }
        const std::int64_t almSize = alm.Size();

        std::array<std::uint8_t, kBackupHeaderSize> head{};
        if (!ReadFully(alm, head.data(), head.size()) || std::memcmp(head.data(), kBackupMagic, kBackupMagicSize) != 0)
            return kImportNotBackup;
        const std::string albumName = bytes::GetFixedText(head, kBackupNameOffset, TAlbumHeader::kNameWidth);
        const auto count = static_cast<std::int32_t>(bytes::GetLE32(head, kBackupCountOffset));

        // The name comes from the file: it becomes a file name only through
        // the safe mapping, and an empty name (an invalid album) is refused.
        const auto fileName = SafeFileName(albumName);
        if (albumName.empty() || !fileName) return kImportNotBackup;
        if (count <= 0) return kImportBadCount;

        const std::string target = files::ResolveCase(text::JoinPath(text::FolderPart(almPath), *fileName + ".dat"));
        int result;
        {
            // Dropped uncommitted, the replacement takes its temporary file
            // with it: the target was never touched.
            files::Replacement out = files::Replacement::Begin(target);
            if (!out) return kImportCreateFailed;
            out.NewFileLike(alm);  // the album is as private as its backup
            result = CopyRecords(alm, almSize, out.file(), albumName, count);
            if (result == kImportOk && !out.Commit()) result = kImportFinishFailed;
        }
        if (result != kImportOk) return result;

        (void)alm.Close();  // only read; deleting it below reports a failure
        if (!files::DeleteFile(almPath)) {
            // Message texts are Windows-1252 like every other text of the program.
            std::string msg = "Delete ALMFile " + text::Utf8ToAnsi(text::FileNamePart(almPath)) + " failed !";
            TitledBox(msg, BoxIcon::Warning);
        }
        return kImportOk;
    } catch (const std::exception&) {
        // Only a bug can get here (every length is checked first); the
        // backup file is kept.
        return kImportCreateFailed;
    }
}

}  // namespace orvo::album
