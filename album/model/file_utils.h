// File, folder and picture helpers that the album program's parts share:
// wiping folder trees, copying and moving files, the temporary and shell
// folders, file facts, the error box for system errors, loading a picture
// file into a bitmap, stretching a bitmap onto a canvas and the picture
// information texts. They hold no state; the copy and move functions raise
// EFileError with the message to show.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/base/graphics/bitmap.h"
#include "platform/base/graphics/canvas.h"

namespace orvo::album {

class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised when a folder to wipe cannot be entered.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deletes everything inside `folder`. Subfolders whose attributes are exactly
// "directory" are wiped recursively (and removed when `removeSubfolders`);
// any other entry is deleted as a file after clearing read-only and hidden.
// Symbolic links are deleted themselves, never followed. Returns false when
// the folder cannot be listed or a deletion failed. The folder itself is
// removed (with `removeSubfolders`) only when it was empty from the start.
bool DeleteFolderContents(const std::string& folder, bool removeSubfolders);

// Copies `source` to `target` (a file, or an existing folder to copy into
// under the source's name) in blocks of 8192 bytes, through a temporary
// file beside the target that replaces it when complete: a failure leaves
// an existing target as it was and no partial one. Raises EFileError
// "Can not open file <src>: <reason>" or "Can not create file <target>:
// <reason>".
void CopyFileBlocks(const std::string& source, const std::string& target);

// Moves `source` to `target`: a rename where the system allows it (on one
// file system an existing target is replaced atomically), else a copy and
// the source deleted after the copy is complete. A missing or read-only
// source that cannot be renamed raises EFileError "Can not move file <src>:
// <reason>".
void MoveFileSafe(const std::string& source, const std::string& target);

// The system temporary folder without a trailing separator: the data root's
// own folder inside the private per-user one, so programs on two data roots
// never share their temporary files; empty on failure.
std::string GetTempFolder();
// The shell's folder of that number; false when the shell has none.
bool GetSpecialFolder(int csidl, std::string* path);

std::string TrimAtNul(const std::string& s);
// Removes one trailing backslash (or slash), unless it is the trail byte of
// a double-byte character.
std::string StripTrailingBackslash(const std::string& s);

// While it lives, a file whose attributes are not exactly normal has them
// normal (so a read-only or hidden picture can be replaced); they are put
// back when it ends. Nothing happens for a missing file.
class ScopedNormalAttributes {
public:
    explicit ScopedNormalAttributes(std::string file);
    ~ScopedNormalAttributes();
    ScopedNormalAttributes(const ScopedNormalAttributes&) = delete;
    ScopedNormalAttributes& operator=(const ScopedNormalAttributes&) = delete;

private:
    std::string file_;
    std::uint32_t saved_;
};

// Local modification date value (days since 1899-12-30), 0 when missing.
double GetFileDateTime(const std::string& file);
// Size in bytes, -1 when not found.
std::int64_t FileSizeOf(const std::string& path);
bool FileHasAttr(const std::string& file, std::uint32_t mask);

// Shows the error box: `code`, ":" and the system's text for the last
// error, with the application's title and the error icon: the step it
// names was not done.
void ShowSystemError(const std::string& code);

// The picture in `file` as a bitmap, any format the graphics layer reads;
// none when the file does not exist. With `force24` the bitmap's format
// becomes 24 bits per pixel. A file that cannot be loaded raises
// graphics::PictureError.
std::optional<graphics::Bitmap> LoadPictureBitmap(const std::string& file, bool force24);
// Stretches the whole bitmap onto the canvas at `rect` with the plain
// stretch (no filtering).
void DrawBitmapStretched(graphics::Canvas& canvas, const graphics::Rect& rect, const graphics::Bitmap& bitmap);

std::string PixelFormatName(graphics::PixelFormat format);
// "320x240 pixels :24 bit color".
std::string PictureInfoText(const graphics::Bitmap& bitmap);

}  // namespace orvo::album
