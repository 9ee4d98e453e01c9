// AlbumSession: what the album program works on, without its window. It
// owns the album store (the album on show: its file, its folders and its
// picture table) and the state around it: the settings, the users and
// their folders, the view and private modes, the selection, the picture
// clipboard, the slide show's settings, and whether the preview could show
// the selected picture. The main window and its controllers
// (album/ui/main_frame.h) share one session; they read and change it on the
// interface thread only.
//
// Names follow the album program's own (AlbumPath, ShowRecord, ...). Paths
// are native (UTF-8, "/"); user names and other texts are Windows-1252.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "album/model/album_store_files.h"
#include "album/model/settings_file.h"
#include "platform/base/files/files.h"

namespace orvo::album {

// Settings key and first-run mark.
inline constexpr const char* kSettingsKey = "Nuvex-Album";
inline constexpr const char* kAuthor = "Ilvo Marrent";
inline constexpr const char* kCopyRight = "Copyright (C) 2004 Nuvex";
// The album conduit's creator.
inline constexpr const char* kAlbumCreator = "BXAB";

class AlbumSession {
public:
    // The album on show and the store's file operations on it.
    AlbumStore store;

    // ---- settings ----
    std::unique_ptr<TSettingsFile> Settings;
    // Opens the settings under kSettingsKey; a first start (no author mark)
    // writes the defaults.
    void OpenSettings();
    void WriteDefaultSettings();
    void FreeSettings();

    // ---- users and their folders ----
    std::unique_ptr<std::vector<std::string>> UserNames, UserPasswords;
    std::string CurrentUserName;
    // The name of the user whose albums are on show; "" until the first
    // user change succeeds. The password question on a user change is keyed
    // on it, not on combo positions, which shift when the user list
    // changes.
    std::string ShownUserName;
    std::int32_t PreviousUserIndex = -1;
    bool UseSecurity = false;
    std::string BackupFolder, WorkFolder, ReinstallFolder, UserFolder, HandheldBackupFolder;
    // The temporary root (emptied at start and at close), the temporary
    // folder of the user and side on show, and where the add dialog starts.
    std::string TempRoot, UserTempFolder, DefaultPictureFolder;

    // ---- the album on show ----
    std::int32_t SelectedAlbumIndex = -1;
    files::File AlbumFile;
    files::File PictureFile;
    std::uint8_t IsSplashAlbum = 0, IsBackupTab = 0;
    // 0 the detail list, 1 the thumbnails, 2 a splash album's animation.
    std::uint8_t ViewMode = 0, SavedViewMode = 0;
    // The next load writes every picture out again.
    bool ExtractPictures = false;
    // Why the album on show could not be opened; "" when it could.
    std::string AlbumOpenFailure;
    std::unique_ptr<std::vector<std::string>> SplashFrames;
    std::int32_t SplashFrameIndex = 0;
    bool SupportGIF = true;
    std::int32_t ImageSizeType = 0;
    // The private mode: 0 private pictures shown, 1 marked, 2 hidden.
    std::int32_t ShowRecord = 0;

    // ---- the selection ----
    std::int32_t SelectedCount = 0, SelectedSize = 0;
    std::int32_t SelectedIndex = -1;
    std::unique_ptr<std::vector<std::string>> RemoveList;
    // The preview could not show the selected picture (its size text is the
    // failure's): such a picture is not edited.
    bool PreviewFailed = false;
    // The thumbnails are read again at the next message.
    bool ThumbRefreshPending = false;

    // ---- the picture clipboard ----
    std::unique_ptr<std::vector<std::string>> ClipboardFiles;
    // The private mark of each ClipboardFiles entry, at the same index.
    std::vector<std::uint8_t> ClipboardPrivate;
    std::string ClipboardSourceFolder;
    bool CutPending = false;

    // ---- the picture editor's write-back marks ----
    bool PictureChanged = false, FrameChanged = false;

    // ---- the slide show ----
    bool SlideShowRunning = false;
    bool SlideShowTransitions = false, SlideShowRepeat = false;
    std::int32_t SlideShowOrder = 0;
    std::vector<std::int32_t> SlideShowEffects;
    std::int32_t SlideShowStartIndex = 0, SlideListIndex = 0;

    // ---- temporary folders of an album ----
    // Each album file has its own: its pictures in UserTempFolder/<file name
    // without ".dat">, their unframed and unstamped copies in
    // UserTempFolder/ImageNoFrame/<that name>. `albumFile` is an album list
    // entry's caption (Windows-1252), e.g. "MyPhotos.dat".
    std::string AlbumTempFolderOf(const std::string& albumFile) const;
    std::string NoFrameFolderOf(const std::string& albumFile) const;
    // The same on the album tab's side (false) or the backup tab's (true),
    // whichever tab shows.
    std::string AlbumTempFolderOn(bool backupSide, const std::string& albumFile) const;
    std::string NoFrameFolderOn(bool backupSide, const std::string& albumFile) const;
    // True for a folder of this user strictly below the temporary root: the
    // only folders an album command empties.
    bool IsAlbumTempFolder(const std::string& folder) const;

    // ---- the pictures ----
    // The PictureTable entry whose temporary file is `file`; -1 none.
    int EntryOfFile(const std::string& file) const;
    // The PictureTable entry at `index` among the live pictures; nullptr
    // outside them.
    const TPictureEntry* PictureAt(std::int64_t index) const;
    // Pasting is possible: pictures in the clipboard, the album tab, no
    // splash album.
    bool PasteAllowed() const;
    // Closes AlbumFile and PictureFile when open.
    void CloseAlbumHandles();
};

// The attributes of a private picture's file in the private mode
// `showRecord`: read-only, and hidden unless private pictures are shown (0).
std::uint32_t PrivatePictureAttributes(std::int32_t showRecord);

}  // namespace orvo::album
