#include "album/model/file_utils.h"

#include <cstring>
#include <vector>

#include "album/model/messages.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/picture.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "platform/desktop/shell/shell.h"

namespace orvo::album {
namespace {

constexpr std::size_t kBlock = 8192;

// The message with the system's reason for the last failure.
std::string Fmt(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + files::ErrorText(files::GetLastError());
}

// Copies an open source into the target; false on any failed read or write
// (the caller removes the target). The copy ends at a read that gives
// nothing: a short block alone is no proof of the end, and taking it for one
// would report a cut copy as complete.
bool CopyBlocks(files::File& in, files::File& out) {
    std::vector<std::uint8_t> buf(kBlock);
    for (;;) {
        std::size_t got = 0;
        if (!in.Read(buf.data(), buf.size(), &got)) return false;
        if (got == 0) return true;
        if (!files::WriteFully(out, buf.data(), got)) return false;
    }
}

// An emptied subfolder removes itself (it had no entries when its own wipe
// began), so the parent's removal finding it gone is no failure.
bool RemoveFolder(const std::string& path) { return files::RemoveDirectory(path) || !files::Exists(path); }

}  // namespace

bool DeleteFolderContents(const std::string& folder, bool removeSubfolders) {
    if (!files::DirectoryExists(folder))
        throw EInOutError(files::ErrorText(files::GetLastError() ? files::GetLastError() : files::kErrorPathNotFound));
    files::Finder finder;
    files::FindData entry;
    if (!finder.First(text::JoinPath(folder, "*.*"), 0xFF, &entry)) return false;
    bool ok = true;
    bool hadEntries = false;
    do {
        if (entry.name == "." || entry.name == "..") continue;
        hadEntries = true;
        std::string path = text::JoinPath(folder, entry.name);
        if (files::IsSymbolicLink(path)) {
            // A link is removed itself (the file layer deletes the name, not
            // what it points at, which is not ours).
            if (!files::DeleteFile(path)) ok = false;
        } else if (entry.attributes == files::kAttrDirectory) {
            if (!DeleteFolderContents(path, true)) ok = false;
            if (removeSubfolders && !RemoveFolder(path)) ok = false;
        } else {
            if (entry.attributes & (files::kAttrHidden | files::kAttrReadOnly))
                (void)files::SetAttributes(path, files::kAttrNormal);  // the delete below reports
            if (!files::DeleteFile(path)) ok = false;
        }
    } while (finder.Next(&entry));
    if (!hadEntries && removeSubfolders && !RemoveFolder(folder)) ok = false;
    return ok;
}

void CopyFileBlocks(const std::string& source, const std::string& targetIn) {
    std::string target = files::FullPath(targetIn);
    if (FileHasAttr(target, files::kAttrDirectory)) target = text::JoinPath(target, text::FileNamePart(source));

    files::File in = files::File::Open(source, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!in) throw EFileError(Fmt("Can not open file", source));
    // Creating the target would empty the source when both name one file.
    if (files::SameFile(source, target)) throw EFileError("Can not create file " + target + ": it is the file copied");

    // The copy goes to a new file beside the target, which takes the
    // target's place only when complete: a failed copy over an album keeps
    // the album as it was.
    files::Replacement out = files::Replacement::Begin(target);
    if (!out) throw EFileError(Fmt("Can not create file", target));
    const bool ok = CopyBlocks(in, out.file()) && out.Commit();
    const std::uint32_t why = files::GetLastError();
    (void)in.Close();  // only read
    // A partial copy goes with `out`.
    if (!ok) {
        files::SetLastError(why);
        throw EFileError(Fmt("Can not create file", target));
    }
}

void MoveFileSafe(const std::string& source, const std::string& targetIn) {
    std::string target = files::FullPath(targetIn);
    if (files::MoveFile(source, target)) return;
    std::uint32_t why = files::GetLastError();
    std::uint32_t attrs = files::GetAttributes(source);
    if (attrs == files::kInvalidAttributes || (attrs & files::kAttrReadOnly)) {
        files::SetLastError(why);
        throw EFileError(Fmt("Can not move file", source));
    }
    // On one file system an existing target is replaced by a rename. This
    // moves a whole file that exists already (as the platform's move with
    // replace does); it writes nothing, so it is no case for the durable
    // replacement.
    if (why == files::kErrorAlreadyExists && files::ReplaceFile(source, target)) return;
    CopyFileBlocks(source, target);
    if (!files::DeleteFile(source)) throw EFileError(Fmt("Can not move file", source));
}

std::string GetTempFolder() {
    try {
        return StripTrailingBackslash(TrimAtNul(root::RootTemp()));
    } catch (const std::exception&) {
        return std::string();
    }
}

bool GetSpecialFolder(int csidl, std::string* path) {
    std::string p;
    if (!shell::SpecialFolder(csidl, &p)) return false;
    // The shell's buffer holds 260 characters with the terminator; a longer
    // path is a failure, never a cut (and so wrong) path.
    if (text::Utf8ToAnsi(p).size() > 259) {
        files::SetLastError(files::kErrorFilenameTooLong);
        return false;
    }
    *path = p;
    return true;
}

std::string TrimAtNul(const std::string& s) { return s.substr(0, std::strlen(s.c_str())); }

std::string StripTrailingBackslash(const std::string& s) {
    if (s.empty()) return s;
    // Walk characters from the front: the last byte is a separator only when
    // it is not the trail byte of a double-byte character.
    std::size_t i = 0, last = 0;
    while (i < s.size()) {
        last = i;
        i += (text::IsLeadByte(static_cast<std::uint8_t>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    }
    if (last == s.size() - 1 && text::IsSeparator(s.back())) return s.substr(0, s.size() - 1);
    return s;
}

double GetFileDateTime(const std::string& file) {
    if (!files::FileExists(file)) return 0;
    return files::GetModifiedDate(file);
}

std::int64_t FileSizeOf(const std::string& path) { return files::GetFileSize(path); }

bool FileHasAttr(const std::string& file, std::uint32_t mask) {
    std::uint32_t a = files::GetAttributes(file);
    return a != files::kInvalidAttributes && (a & mask) != 0;
}

void ShowSystemError(const std::string& code) {
    std::string text = code + ":" + files::ErrorText(files::GetLastError());
    TitledBox(text, BoxIcon::Error);
}

ScopedNormalAttributes::ScopedNormalAttributes(std::string file)
    : file_(std::move(file)), saved_(files::GetAttributes(file_)) {
    // Marks that cannot be cleared make the work on the file fail, which
    // reports it.
    if (saved_ != files::kInvalidAttributes && saved_ != files::kAttrNormal)
        (void)files::SetAttributes(file_, files::kAttrNormal);
}

ScopedNormalAttributes::~ScopedNormalAttributes() {
    if (saved_ != files::kInvalidAttributes && saved_ != files::kAttrNormal && files::FileExists(file_))
        (void)files::SetAttributes(file_, saved_);  // a destructor: the marks are the file's listing only
}

std::optional<graphics::Bitmap> LoadPictureBitmap(const std::string& file, bool force24) {
    if (!files::FileExists(file)) return std::nullopt;
    graphics::Bitmap b = graphics::LoadPicture(file);
    if (force24 && b.format() != graphics::PixelFormat::Bit24)
        graphics::ConvertPixelFormat(b, graphics::PixelFormat::Bit24);
    return b;
}

void DrawBitmapStretched(graphics::Canvas& canvas, const graphics::Rect& rect, const graphics::Bitmap& bitmap) {
    canvas.StretchDraw(rect, bitmap);
}

std::string PixelFormatName(graphics::PixelFormat format) {
    switch (format) {
        case graphics::PixelFormat::Device: return "Device";
        case graphics::PixelFormat::Bit1: return "1 bit";
        case graphics::PixelFormat::Bit4: return "4 bit";
        case graphics::PixelFormat::Bit8: return "8 bit";
        case graphics::PixelFormat::Bit15: return "15 bit";
        case graphics::PixelFormat::Bit16: return "16 bit";
        case graphics::PixelFormat::Bit24: return "24 bit";
        case graphics::PixelFormat::Bit32: return "32 bit";
        default: return "Unknown";
    }
}

std::string PictureInfoText(const graphics::Bitmap& bitmap) {
    return std::to_string(bitmap.width()) + "x" + std::to_string(bitmap.height()) +
           " pixels :" + PixelFormatName(bitmap.format()) + " color";
}

}  // namespace orvo::album
