/*
 * Scans a backup folder for .pdb files and reads only enough of each file's header to check its
 * type and creator. From the stored database name it derives a bitmap file name, then hands the
 * source and target paths to the frame library's converter. Files of other types are skipped
 * silently. Each other failure reaches the caller's callback with the file name passed through
 * Utf8ToAnsi. The library writes the bitmaps; this code only lists files and reads their headers.
 */
#include "album/imaging/handheld_frames.h"

#include <cstdint>
#include <optional>

#include "album/model/album_file.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "platform/base/pdb/pdb.h"
#include "platform/base/text/text.h"
#include "platform/standins/kadrlib/kadrlib.h"

namespace orvo::album {
namespace {

// The head must reach the end of the 4-byte creator field. That also covers the name field read
// from offset 0.
constexpr std::size_t kHeadBytes = pdb::kPdbCreatorOffset + 4;

// Up to `n` bytes from the start of the file; how many came.
std::size_t ReadHead(files::File& f, std::uint8_t* buf, std::size_t n) {
    std::size_t got = 0;
    // Short reads are repeated until n bytes arrive. A failed read, or one that returns zero
    // bytes, ends the loop early, and the caller judges the result by the count.
    while (got < n) {
        std::size_t done = 0;
        if (!f.Read(buf + got, n - got, &done) || done == 0) break;
        got += done;
    }
    return got;
}

bool IsFrameDatabase(const std::uint8_t* head) {
    bytes::ConstSpan h(head, kHeadBytes);
    return bytes::GetBE32(h, pdb::kPdbTypeOffset) == bytes::FourCC(kadrlib::kFrameType) &&
           bytes::GetBE32(h, pdb::kPdbCreatorOffset) == bytes::FourCC(kadrlib::kFrameCreator);
}

bool ConversionFailed(int result) {
    return result == kadrlib::kPdbUnreadable || result == kadrlib::kPdbPixelFormat ||
           (result <= kadrlib::kPdbNotFrame && result >= kadrlib::kBitmapNotWritten);
}

std::vector<std::string> DatabaseFiles(const std::string& folder) {
    std::vector<std::string> names;
    const std::uint32_t mask = files::kAttrReadOnly | files::kAttrHidden | files::kAttrSystem | files::kAttrArchive;
    for (const files::FindData& d : files::FindAll(text::JoinPath(folder, "*.pdb"), mask))
        if (!(d.attributes & files::kAttrDirectory)) names.push_back(d.name);
    return names;
}

}  // namespace

void ConvertHandheldFrames(const std::string& backupFolder, const std::string& frameFolder,
                           const std::function<void(const std::string& fileName)>& failed) {
    if (backupFolder.empty() || frameFolder.empty()) return;
    for (const std::string& name : DatabaseFiles(backupFolder)) {
        const std::string path = text::JoinPath(backupFolder, name);
        const std::string shown = text::Utf8ToAnsi(name);
        std::uint8_t head[kHeadBytes] = {};
        files::File f = files::File::Open(path, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
        if (!f) {
            failed(shown);
            continue;
        }
        const std::size_t got = ReadHead(f, head, kHeadBytes);
        (void)f.Close();  // only read: what it read is all that counts
        // A file shorter than the name field is reported as a failure. A file long enough for the
        // name but shorter than the creator field is skipped like any file that is not a frame
        // database.
        if (got < pdb::kPdbNameSize) {
            failed(shown);
            continue;
        }
        if (got < kHeadBytes || !IsFrameDatabase(head)) continue;
        // The name comes from the handheld: only the safe mapping makes it a
        // file name, so it stays inside the frame folder.
        const std::string dbName = bytes::GetFixedText(bytes::ConstSpan(head, kHeadBytes), 0, pdb::kPdbNameSize);
        const std::optional<std::string> file = dbName.empty() ? std::nullopt : SafeFileName(dbName + ".bmp");
        if (!file) {
            failed(shown);
            continue;
        }
        const std::string target = text::JoinPath(frameFolder, *file);
        int result = 0;
        try {
            // The integer result is judged only by ConversionFailed, so any code it does not list
            // is taken as success.
            result = kadrlib::ConvertPdbToBmp(path.c_str(), target.c_str());
        } catch (...) {
            // Shown like a failed conversion, then passed on.
            failed(shown);
            throw;
        }
        if (ConversionFailed(result)) failed(shown);
    }
}

}  // namespace orvo::album
