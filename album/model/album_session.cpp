/*
 * Implements the AlbumSession members that handle settings, per-album temporary folder paths and
 * picture-table lookups. The settings object is created under kSettingsKey and, when it lacks the
 * author mark, filled with defaults before use. Every temporary folder path comes from
 * UserTempFolder plus the album file's name with ".dat" removed, so each album gets its own
 * folder. The "On" variants first step back to the album tab's side, then optionally go down into
 * "Backup". IsAlbumTempFolder bounds which folders count as album temporary folders.
 */
#include "album/model/album_session.h"

#include "album/model/album_file.h"
#include "platform/base/text/text.h"

namespace orvo::album {

// ---- settings ----------------------------------------------------------------------------

void AlbumSession::OpenSettings() {
    // The old settings object is destroyed before the new one is constructed, so two are never
    // open on the same key at once.
    Settings.reset();
    Settings = std::make_unique<TSettingsFile>(kSettingsKey);
    // A missing or different author mark reads back as something other than kAuthor, so every
    // default is written over whatever values were stored.
    if (Settings->ReadString("Author", "") != kAuthor) WriteDefaultSettings();
    // SupportGIF is set on every open, even when the defaults were not written.
    Settings->WriteBool("SupportGIF", true);
}

void AlbumSession::WriteDefaultSettings() {
    Settings->WriteString("Author", kAuthor);
    Settings->WriteString("CopyRight", kCopyRight);
    Settings->WriteString("CurrUserName", "");
    Settings->WriteInteger("Style", 0);
    Settings->WriteInteger("Order", 0);
    Settings->WriteInteger("Repeat", 1);
    Settings->WriteInteger("Delay", 8);
    Settings->WriteBool("UseThread", true);
    Settings->WriteInteger("ShowStep", 4);
    Settings->WriteInteger("ShowDelay", 10);
    Settings->WriteInteger("ShowRecord", 0);
    Settings->WriteBool("UseSecuity", false);
    Settings->WriteBool("SupportGIF", true);
}

void AlbumSession::FreeSettings() { Settings.reset(); }

// ---- temporary folders -------------------------------------------------------------------

namespace {
// An album file's name without ".dat" (any case), as a native folder name.
std::string AlbumFolderName(const std::string& albumFile) {
    std::string name = albumFile;
    // For example, "MyPhotos.DAT" becomes "MyPhotos" and "x.jpg" stays as it is; the 4 removed
    // characters are ".dat".
    if (text::EqualsNoCase(text::ExtensionOf(name), ".dat")) name.resize(name.size() - 4);
    auto safe = SafeFileName(name);
    // When no safe name can be made, "_" still yields a folder component, though such albums then
    // share that folder.
    return safe ? *safe : std::string("_");
}
}  // namespace

std::string AlbumSession::AlbumTempFolderOf(const std::string& albumFile) const {
    return text::JoinPath(UserTempFolder, AlbumFolderName(albumFile));
}

std::string AlbumSession::NoFrameFolderOf(const std::string& albumFile) const {
    return text::JoinPath(UserTempFolder, "ImageNoFrame", AlbumFolderName(albumFile));
}

std::string AlbumSession::AlbumTempFolderOn(bool backupSide, const std::string& albumFile) const {
    // UserTempFolder is the side on show; the backup side lies in the album
    // side's "Backup" folder.
    const std::string albumSide = IsBackupTab ? text::FolderPart(UserTempFolder) : UserTempFolder;
    const std::string side = backupSide ? text::JoinPath(albumSide, "Backup") : albumSide;
    // Example: on the backup tab, UserTempFolder "/t/u/Backup" gives the album side "/t/u", and
    // backupSide true gives "/t/u/Backup/MyPhotos". The last component is the same sanitized name
    // AlbumTempFolderOf uses.
    return text::JoinPath(side, text::FileNamePart(AlbumTempFolderOf(albumFile)));
}

std::string AlbumSession::NoFrameFolderOn(bool backupSide, const std::string& albumFile) const {
    const std::string pictures = AlbumTempFolderOn(backupSide, albumFile);
    // Inserts "ImageNoFrame" between the pictures folder and its parent, so "/t/u/Backup/MyPhotos"
    // becomes "/t/u/Backup/ImageNoFrame/MyPhotos".
    return text::JoinPath(text::FolderPart(pictures), "ImageNoFrame", text::FileNamePart(pictures));
}

bool AlbumSession::IsAlbumTempFolder(const std::string& folder) const {
    // At least one character must follow TempRoot plus its separator, so the root itself never
    // qualifies.
    if (TempRoot.empty() || folder.size() <= TempRoot.size() + 1) return false;
    // Checking the '/' after the prefix rejects a sibling such as "<TempRoot>X" that merely shares
    // the leading text.
    if (folder.compare(0, TempRoot.size(), TempRoot) != 0 || folder[TempRoot.size()] != '/') return false;
    // A "/../" segment could climb back out of the root, so it is refused before
    // files::IsOwnFolder is consulted.
    return folder.find("/../") == std::string::npos && files::IsOwnFolder(folder);
}

// ---- the pictures ------------------------------------------------------------------------

int AlbumSession::EntryOfFile(const std::string& file) const {
    // A linear scan over the live entries only, comparing exactly (case matters); the first match
    // wins.
    for (int i = 0; i < store.PictureCount; ++i)
        if (store.PictureTable[static_cast<std::size_t>(i)].file == file) return i;
    return -1;
}

const TPictureEntry* AlbumSession::PictureAt(std::int64_t index) const {
    // The bound is PictureCount, not the table's capacity, so cleared slots past the live pictures
    // are never returned.
    if (index < 0 || index >= store.PictureCount) return nullptr;
    return &store.PictureTable[static_cast<std::size_t>(index)];
}

bool AlbumSession::PasteAllowed() const {
    // ClipboardFiles may be null, so it is tested before its size.
    return !IsSplashAlbum && ClipboardFiles && !ClipboardFiles->empty() && !IsBackupTab;
}

void AlbumSession::CloseAlbumHandles() {
    // The handles go whatever Close reports (the program has no message for
    // a failed close; each write through them was checked when made).
    if (AlbumFile.valid()) (void)AlbumFile.Close();
    if (PictureFile.valid()) (void)PictureFile.Close();
}

std::uint32_t PrivatePictureAttributes(std::int32_t showRecord) {
    // Example: showRecord 1 or 2 gives read-only plus hidden, and 0 gives read-only alone.
    return showRecord != 0 ? files::kAttrReadOnly | files::kAttrHidden : files::kAttrReadOnly;
}

}  // namespace orvo::album
