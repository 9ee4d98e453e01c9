// The album store's file operations: appending pictures to the album on
// show, rewriting it after pictures were edited or removed, and flagging cut
// pictures deleted in the album they came from. They read and change album
// files only; results and the new picture table go back to the caller, who
// refreshes the window. The only interface they touch is message boxes
// (warnings, the maximum-count notice and the system error box).
//
// AlbumStore holds the state these operations read and write: the album on
// show, its folders and its picture table (an AlbumSession owns the
// program's one store). It belongs to the interface thread. Album files are
// opened without sharing and closed before each operation returns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "album/model/album_file.h"

namespace orvo::album {

inline constexpr int kMaxPictures = 100;

// The in-memory entry of a live picture of the album on show. Texts are
// Windows-1252 as stored; paths are native.
struct TPictureEntry {
    std::int32_t index = 0;      // position among the live pictures, from 0
    std::uint8_t isPrivate = 0;  // 1 when the record's flag 0x0010 is set
    std::uint8_t type = 0;       // 1, 3, 4
    std::string stampText;       // RecordStampText when the time-stamp mark is set
    std::string dateText;        // RecordDateTimeText
    std::string file;            // the picture's file in AlbumTempFolder
    std::int32_t size = 0;       // picture bytes
    std::string name;            // at most 32 bytes
    std::string title;           // at most 256 bytes
    std::string frameFile;       // FrameFolder/<frame name>.bmp, empty without a frame

    bool operator==(const TPictureEntry&) const = default;
};

// An entry from a record: everything but the file comes from the record.
TPictureEntry MakePictureEntry(const TPictureRecord& rec, std::int32_t index, const std::string& file,
                               const std::string& frameFolder);

// Results of the file operations.
enum StoreResult : int {
    kStoreOk = 0,
    kStoreNoList = -1,      // MarkCutPicturesDeleted without files
    kStoreOpenFailed = -2,  // the album cannot be opened, its header read or the "$" file made
    kStorePictureOpenFailed = -4,
    kStoreWriteFailed = -7,
    kStorePictureReadFailed = -8,
    kStoreRecordReadFailed = -9,  // an album record cannot be read, has an impossible length or type
};

// Rewrite modes.
enum RewriteMode : int {
    kRewriteDelete = 1,   // flag the listed pictures deleted
    kRewriteReplace = 3,  // replace the listed picture's record with the edited picture
};

class AlbumStore {
public:
    AlbumStore();

    // Marks an album operation (a load, an append, a rewrite, a title write,
    // a cut marking) for as long as it lives; operations may nest. Each of
    // the store's operations marks itself; a caller marks a longer one that
    // holds them. When the outermost one ends, onOperationsEnded runs.
    class AlbumOperation {
    public:
        explicit AlbumOperation(AlbumStore& store) : store_(store) { ++store_.albumOperations_; }
        ~AlbumOperation() {
            if (--store_.albumOperations_ == 0 && store_.onOperationsEnded) store_.onOperationsEnded();
        }
        AlbumOperation(const AlbumOperation&) = delete;
        AlbumOperation& operator=(const AlbumOperation&) = delete;

    private:
        AlbumStore& store_;
    };
    // True while an album operation runs (it may be waiting in a box).
    bool AlbumOperationRunning() const { return albumOperations_ > 0; }

    // Appends one record (flags 8) per picture file, in list order; the
    // header's record count grows by the records appended. Results 0, -2,
    // -4, -7, -8; the worst result of the run is kept. On a write failure
    // the file is cut back to its last complete record, so the count always
    // matches the records. PictureTable/PictureCount take the new pictures.
    [[nodiscard]] int AppendPicturesToAlbum(const std::vector<std::string>& files);
    // The same, with a private mark for each file (at the same index; a
    // missing mark is 0): a marked picture is appended with flags 24 (new
    // and private) and its entry is private, so pasting keeps a picture's
    // privacy. A ".bmp" file is appended with type 1.
    [[nodiscard]] int AppendPicturesToAlbum(const std::vector<std::string>& files,
                                            const std::vector<std::uint8_t>& privateMarks);

    // Writes the album anew through the file layer's replacement (beside the
    // album file at the end of its links, its mode, owner and group kept),
    // which takes the album's place only when complete; any failure leaves
    // the album byte-identical and no temporary file. Mode 1 flags the listed pictures deleted (their bytes
    // stay), mode 3 replaces the listed picture's record with the edited
    // picture (EditedName, EditedTitle, EditedFrameName, EditedPrivate).
    // Results 0, -2, -4, -7, -9; -2 comes without a message, every other
    // failure shows its own. On success PictureTable holds the first 100
    // live pictures.
    [[nodiscard]] int RewriteAlbum(int mode, const std::vector<std::string>& files);

    // Flags the records of ClipboardSourceAlbum whose file names match the
    // listed files (ignoring case) deleted in place, then deletes the listed
    // files (read-only and hidden ones too). The number of listed files; -1
    // without files; -2 when the album cannot be opened, read or written
    // (then no file is deleted).
    [[nodiscard]] int MarkCutPicturesDeleted(const std::vector<std::string>& files);

    // Runs when the outermost album operation has ended (the window runs
    // what had to wait for it).
    std::function<void()> onOperationsEnded;

    // ---- the album on show ----
    std::string AlbumPath;        // the album file on show
    std::string AlbumTempFolder;  // its pictures as files
    std::string NoFrameFolder;    // unframed, unstamped copies
    std::string FrameFolder;      // frame bitmaps
    std::string ClipboardSourceAlbum;
    std::string EditedName, EditedTitle, EditedFrameName;  // Windows-1252
    bool EditedPrivate = false;                            // the editor's "&Private" box
    std::string RewrittenFile;                             // the picture the last replace rewrite produced
    std::string SelectedFile;

    TAlbumHeader AlbumHeader;
    TPictureRecord RecordHeader;
    std::vector<std::uint8_t> PictureBuffer;  // 65,536 bytes
    std::array<TPictureEntry, kMaxPictures> PictureTable;
    std::int32_t PictureCount = 0;

private:
    int albumOperations_ = 0;
};

}  // namespace orvo::album
