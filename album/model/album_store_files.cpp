#include "album/model/album_store_files.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "album/model/album_records.h"
#include "album/model/file_utils.h"
#include "album/model/messages.h"
#include "platform/base/files/files.h"
#include "platform/base/report/report.h"
#include "platform/base/text/text.h"

namespace orvo::album {

namespace {

constexpr char kAlbumFull[] = "The number of Image records has reached the maximum number allowed in an album !";

void Warn(const std::string& text) { TitledBox(text, BoxIcon::Warning); }

std::string TooBigText(const std::string& pictureName) {
    return "This Image " + pictureName + " too big to load,it will\r\nbe ignored!";
}

// Names the album by its file name (Windows-1252, as every message).
std::string DamagedAlbumText(const std::string& albumPath) {
    return "The album " + text::Utf8ToAnsi(text::FileNamePart(albumPath)) +
           " is damaged: not all of its pictures can be read.\r\nNo picture was added to it.";
}

// The record type of an appended file, by its extension: a GIF is kept as
// it is, a pasted bitmap record stays a bitmap, anything else was stored as
// JPEG.
std::uint8_t TypeOfFile(const std::string& path) {
    const std::string ext = text::ExtensionOf(path);
    if (text::EqualsNoCase(ext, ".gif")) return kTypeGif;
    if (text::EqualsNoCase(ext, ".bmp")) return kTypeBmp;
    return kTypeJpeg;
}

bool SameFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    return files::SameFile(a, b) || text::EqualsNoCase(files::FullPath(a), files::FullPath(b));
}

// Copies `n` bytes from `in` to `out` through `buf`; on failure shows the
// error box with the read or write code and gives the result to return.
int CopyBytes(files::File& in, files::File& out, std::vector<std::uint8_t>& buf, std::size_t n, const char* readCode,
              const char* writeCode) {
    if (!ReadFully(in, buf.data(), n)) {
        ShowSystemError(readCode);
        return kStoreRecordReadFailed;
    }
    if (!WriteFully(out, buf.data(), n)) {
        ShowSystemError(writeCode);
        return kStoreWriteFailed;
    }
    return kStoreOk;
}

}  // namespace

TPictureEntry MakePictureEntry(const TPictureRecord& rec, std::int32_t index, const std::string& file,
                               const std::string& frameFolder) {
    TPictureEntry e;
    e.index = index;
    e.isPrivate = rec.IsPrivate() ? 1 : 0;
    e.type = rec.Type();
    const TRecordDateTime date = rec.DateTime();
    if (rec.StampMark() != 0) e.stampText = RecordStampText(date);
    e.dateText = RecordDateTimeText(date);
    e.file = file;
    e.size = static_cast<std::int32_t>(rec.PictureSize());
    e.name = rec.Name();
    e.title = rec.Title();
    const std::string frame = rec.FrameName();
    if (!frame.empty()) {
        if (auto fn = SafeFileName(frame + ".bmp")) e.frameFile = text::JoinPath(frameFolder, *fn);
    }
    return e;
}

AlbumStore::AlbumStore() : PictureBuffer(kMaxPictureBytes) {}

// ---------------------------------------------------------------------------
int AlbumStore::AppendPicturesToAlbum(const std::vector<std::string>& list) { return AppendPicturesToAlbum(list, {}); }

int AlbumStore::AppendPicturesToAlbum(const std::vector<std::string>& list,
                                      const std::vector<std::uint8_t>& privateMarks) {
    AlbumOperation operation(*this);
    if (PictureCount >= kMaxPictures) {
        TitledBox(kAlbumFull, BoxIcon::Confirmation);
        return kStoreOk;
    }
    files::File album =
        files::File::Open(AlbumPath, files::kReadWrite, files::kShareNone, files::Disposition::OpenExisting);
    if (!album) {
        ShowSystemError("E0004:");
        return kStoreOpenFailed;
    }
    const std::int64_t startSize = album.Size();
    TAlbumHeader header;
    if (startSize < 0 || !ReadAlbumHeader(album, header)) {
        ShowSystemError("E0005:");
        return kStoreOpenFailed;
    }
    const TAlbumHeader original = header;
    // The new records go right behind the counted ones. A walk that cannot
    // reach their end means a damaged album: a record put behind the damage
    // could never be read, so nothing is written.
    std::uint32_t readError = 0;
    const std::optional<std::int64_t> counted = EndOfCountedRecords(album, header, &readError);
    if (!counted && readError != 0) {
        // A read that failed says nothing of the album: the system's reason.
        files::SetLastError(readError);
        ShowSystemError("E0005:");
        return kStoreRecordReadFailed;
    }
    if (!counted) {
        TitledBox(DamagedAlbumText(AlbumPath), BoxIcon::Error);
        return kStoreRecordReadFailed;
    }
    std::int64_t good = *counted;  // end of the last complete record
    // Cuts a half-written record off, so every record in the file is whole.
    auto cutBack = [&](std::int64_t to) { return album.Seek(to, files::Origin::Begin) == to && album.SetEndOfFile(); };
    if (good < startSize) {
        // Bytes behind the counted records are what an append killed before
        // it raised the count left; it never reported success, so they go.
        report::Report("Pictorin: " + AlbumPath + ": cutting " + std::to_string(startSize - good) +
                       " bytes an unfinished append left behind the " + std::to_string(header.RecordCount()) +
                       " records");
        if (!cutBack(good)) {
            ShowSystemError("E0006:");
            return kStoreWriteFailed;
        }
    } else if (album.Seek(good, files::Origin::Begin) != good) {
        ShowSystemError("E0005:");
        return kStoreOpenFailed;
    }

    const std::int64_t appendFrom = good;
    int result = kStoreOk;
    int added = 0;

    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& path = list[i];
        const bool isPrivate = i < privateMarks.size() && privateMarks[i] != 0;
        const std::string name = text::Utf8ToAnsi(text::BaseNameOf(path));
        files::File picture =
            files::File::Open(path, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
        if (!picture) {
            Warn("Open Image File " + text::Utf8ToAnsi(path) + " Failed !");
            result = kStorePictureOpenFailed;
            continue;
        }
        const std::int64_t size = picture.Size();
        if (size > static_cast<std::int64_t>(kMaxPictureBytes)) {
            Warn(TooBigText(name));
            continue;
        }
        if (size < 0 || !ReadFully(picture, PictureBuffer.data(), static_cast<std::size_t>(size))) {
            ShowSystemError("E0007:");
            result = kStorePictureReadFailed;
            break;
        }
        (void)picture.Close();  // read only: its close loses nothing
        const auto n = static_cast<std::uint32_t>(size);

        RecordHeader = TPictureRecord::New(n);
        RecordHeader.SetFlags(isPrivate ? kFlagNew | kFlagPrivate : kFlagNew);
        RecordHeader.SetType(TypeOfFile(path));
        TRecordDateTime date;
        FillRecordDateTime(path, date);
        RecordHeader.SetDateTime(date);
        RecordHeader.SetName(name);
        RecordHeader.SetTitle(EditedTitle);

        if (!WriteFully(album, RecordHeader.bytes.data(), RecordHeader.bytes.size())) {
            ShowSystemError("E0006:");
            result = kStoreWriteFailed;
            (void)cutBack(good);
            break;
        }
        if (!WriteFully(album, PictureBuffer.data(), n)) {
            ShowSystemError("E0008:");
            result = kStoreWriteFailed;
            (void)cutBack(good);
            break;
        }
        good += static_cast<std::int64_t>(kRecordHeaderSize) + size;

        const int slot = PictureCount + added;
        TPictureEntry e = MakePictureEntry(RecordHeader, slot, path, FrameFolder);
        PictureTable[static_cast<std::size_t>(slot)] = std::move(e);
        ++added;
        if (PictureCount + added >= kMaxPictures) {
            TitledBox(kAlbumFull, BoxIcon::Confirmation);
            break;
        }
    }

    header.SetRecordCount(original.RecordCount() + added);
    if (!WriteAlbumHeader(album, header)) {
        // The records behind the old count would be invisible: take them off
        // and put the old header back, so the count matches the file.
        result = kStoreWriteFailed;
        (void)cutBack(appendFrom);
        WriteAlbumHeader(album, original);
        for (int i = 0; i < added; ++i) PictureTable[static_cast<std::size_t>(PictureCount + i)] = TPictureEntry{};
        added = 0;
    }
    // A failed close may have lost written bytes: report it, though the
    // records appended are counted as far as this process knows.
    if (!album.Close() && result != kStorePictureReadFailed) result = kStoreWriteFailed;
    AlbumHeader = added > 0 ? header : original;
    PictureCount += added;
    return result;
}

// ---------------------------------------------------------------------------
int AlbumStore::RewriteAlbum(int mode, const std::vector<std::string>& list) {
    AlbumOperation operation(*this);
    if (mode != kRewriteDelete && mode != kRewriteReplace) return kStoreOpenFailed;
    files::File album = files::File::Open(AlbumPath, mode == kRewriteReplace ? files::kReadWrite : files::kRead,
                                          files::kShareNone, files::Disposition::OpenExisting);
    if (!album) return kStoreOpenFailed;
    TAlbumHeader header;
    if (!ReadAlbumHeader(album, header)) return kStoreOpenFailed;

    // The new album is made beside the album file itself (at the end of its
    // links) and takes its place, mode, owner and group whole.
    files::Replacement replacement = files::Replacement::Begin(AlbumPath);
    if (!replacement) return kStoreOpenFailed;
    files::File& out = replacement.file();

    // Leaves the album as it was: the temporary file goes with `replacement`,
    // nothing else changed. (Closing the album, only read, changes nothing.)
    auto abandon = [&](int result) {
        (void)album.Close();
        return result;
    };

    if (!WriteAlbumHeader(out, header)) {
        ShowSystemError("E0013:");
        return abandon(kStoreWriteFailed);
    }

    std::vector<TPictureEntry> table;
    table.reserve(kMaxPictures);
    auto addEntry = [&](const TPictureRecord& rec, const std::string& file) {
        if (table.size() < static_cast<std::size_t>(kMaxPictures))
            table.push_back(MakePictureEntry(rec, static_cast<std::int32_t>(table.size()), file, FrameFolder));
    };
    struct Move {
        std::string from, to;
    };
    std::vector<Move> moves;  // temporary files renamed once the album is in place
    std::string rewritten;
    bool renamed = false;

    RecordIterator it(album, header.RecordCount());
    while (it.Next()) {
        TPictureRecord& rec = it.record();
        const std::size_t oldSize = rec.PictureSize();
        auto copyRecord = [&](const char* headCode, const char* readCode, const char* writeCode) -> int {
            if (!WriteFully(out, rec.bytes.data(), rec.bytes.size())) {
                ShowSystemError(headCode);
                return kStoreWriteFailed;
            }
            return CopyBytes(album, out, PictureBuffer, oldSize, readCode, writeCode);
        };

        if (rec.IsDeleted()) {
            if (int r = copyRecord("E0022:", "E0023:", "E0024:")) return abandon(r);
            continue;
        }
        if (!IsSupportedType(rec.Type())) {
            // The album keeps every record: nothing of this rewrite is used.
            TitledBox("Unsupported image type !", BoxIcon::Error);
            return abandon(kStoreRecordReadFailed);
        }
        const std::string fileName = *rec.FileName();  // a supported type always has an extension
        std::string recordFile = text::JoinPath(AlbumTempFolder, fileName);
        auto match = std::find_if(list.begin(), list.end(),
                                  [&](const std::string& f) { return SameFileNameNoCase(f, fileName); });
        if (match != list.end() && SameFolder(text::FolderPart(*match), NoFrameFolder)) recordFile = *match;

        if (match == list.end()) {
            addEntry(rec, recordFile);
            if (int r = copyRecord("E0022:", "E0023:", "E0024:")) return abandon(r);
            continue;
        }

        if (mode == kRewriteDelete) {
            rec.SetFlags(kFlagDeleted);
            if (int r = copyRecord("E0018:", "E0020:", "E0021:")) return abandon(r);
            continue;
        }

        // Replace: the record takes the edited picture and the editor's texts.
        files::File picture =
            files::File::Open(recordFile, files::kRead, files::kShareNone, files::Disposition::OpenExisting);
        if (!picture) {
            ShowSystemError("E0017:");
            return abandon(kStorePictureOpenFailed);
        }
        const std::int64_t size = picture.Size();
        if (size > static_cast<std::int64_t>(kMaxPictureBytes)) {
            (void)picture.Close();  // read only
            Warn(TooBigText(EditedName));
            addEntry(rec, text::JoinPath(AlbumTempFolder, fileName));
            if (int r = copyRecord("E0022:", "E0023:", "E0024:")) return abandon(r);
            continue;
        }
        if (size < 0 || !ReadFully(picture, PictureBuffer.data(), static_cast<std::size_t>(size))) {
            ShowSystemError("E0019:");
            return abandon(kStorePictureOpenFailed);
        }
        (void)picture.Close();  // read only

        const std::string oldName = rec.Name();
        rec.SetPictureSize(static_cast<std::uint32_t>(size));
        rec.SetFlags(EditedPrivate ? kFlagPrivate | kFlagChanged : kFlagChanged);
        TRecordDateTime date;
        FillRecordDateTime(recordFile, date);
        rec.SetDateTime(date);
        rec.SetName(EditedName);
        rec.SetTitle(EditedTitle);
        rec.SetFrameName(EditedFrameName);

        const std::string newFileName = *rec.FileName();
        rewritten = text::JoinPath(AlbumTempFolder, newFileName);
        if (rec.Name() != oldName) {
            renamed = true;
            if (!rec.FrameName().empty() || rec.StampMark() != 0) {
                moves.push_back({recordFile, text::JoinPath(NoFrameFolder, newFileName)});
                moves.push_back({text::JoinPath(AlbumTempFolder, fileName), rewritten});
            } else {
                moves.push_back({recordFile, rewritten});
            }
        }
        addEntry(rec, rewritten);

        if (!WriteFully(out, rec.bytes.data(), rec.bytes.size())) {
            ShowSystemError("E0018:");
            return abandon(kStoreWriteFailed);
        }
        if (!WriteFully(out, PictureBuffer.data(), static_cast<std::size_t>(size))) {
            ShowSystemError("E0021:");
            return abandon(kStoreWriteFailed);
        }
    }
    if (it.stop() == RecordIterator::Stop::ReadFailed) {
        // A read the system failed: nothing of the rewrite is used, and the
        // reason is named (the album is not damaged).
        TitledBox("Read Picture Head failed !\r\n" + files::ErrorText(it.error()), BoxIcon::Error);
        return abandon(kStoreRecordReadFailed);
    }
    if (it.stop() != RecordIterator::Stop::End) {
        // A damaged record: nothing of the rewrite is used, and the person
        // learns why nothing changed.
        TitledBox(it.stop() == RecordIterator::Stop::BadLength ? "Read Picture " + it.record().Name() + " failed !"
                                                               : std::string("Read Picture Head failed !"),
                  BoxIcon::Error);
        return abandon(kStoreRecordReadFailed);
    }

    (void)album.Close();  // only read here: the new album is `out`
    if (!replacement.Commit()) {
        TitledBox("Can not create file " + text::Utf8ToAnsi(AlbumPath) + ": " + files::ErrorText(files::GetLastError()),
                  BoxIcon::Error);
        return kStoreWriteFailed;
    }

    AlbumHeader = header;
    PictureTable.fill(TPictureEntry{});
    std::copy(table.begin(), table.end(), PictureTable.begin());
    PictureCount = static_cast<std::int32_t>(table.size());
    if (mode == kRewriteReplace && !rewritten.empty()) {
        RewrittenFile = rewritten;
        if (renamed) SelectedFile = rewritten;
    }
    for (const Move& m : moves) {
        if (m.from == m.to || !files::FileExists(m.from)) continue;
        try {
            MoveFileSafe(m.from, m.to);
        } catch (const std::exception& e) {
            TitledBox(e.what(), BoxIcon::Error);
        }
    }
    return kStoreOk;
}

// ---------------------------------------------------------------------------
int AlbumStore::MarkCutPicturesDeleted(const std::vector<std::string>& list) {
    AlbumOperation operation(*this);
    if (list.empty()) return kStoreNoList;
    files::File album =
        files::File::Open(ClipboardSourceAlbum, files::kReadWrite, files::kShareNone, files::Disposition::OpenExisting);
    if (!album) return kStoreOpenFailed;
    TAlbumHeader header;
    if (!ReadAlbumHeader(album, header)) return kStoreOpenFailed;

    RecordIterator it(album, header.RecordCount());
    while (it.Next()) {
        // Every record of a listed name gets flags 2, an already deleted one
        // too: 2 is the one value this program writes for a deleted picture.
        TPictureRecord& rec = it.record();
        const auto fileName = rec.FileName();
        if (!fileName) continue;
        const bool listed = std::any_of(list.begin(), list.end(),
                                        [&](const std::string& f) { return SameFileNameNoCase(f, *fileName); });
        if (!listed) continue;
        rec.SetFlags(kFlagDeleted);
        // A record that stays live keeps its picture: the listed files stay
        // too, so nothing is lost.
        if (!it.WriteHeaderInPlace()) return kStoreOpenFailed;
    }
    if (!album.Close()) return kStoreOpenFailed;
    // The records are gone already; a listed file that cannot be deleted
    // stays in the temporary folder, which is emptied at the end.
    for (const std::string& f : list) {
        // A private picture's file is read-only.
        (void)files::SetAttributes(f, files::kAttrNormal);  // the delete below is what counts
        (void)files::DeleteFile(f);
    }
    return static_cast<int>(list.size());
}

}  // namespace orvo::album
