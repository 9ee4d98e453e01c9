/*
 * Builds the bytes of one note record and writes a whole note database file. EncodeNoteRecord
 * writes seven big-endian time fields, padding, a flags word, an optional zero-ended title and an
 * optional sketch block; EncodeSketchRle codes the sketch when `compressed` is set. WriteNoteFile
 * first makes sure the folder exists, then drives one file manager in a fixed order: header,
 * application data, categories loaded then stored, records added, then the single write.
 */
#include "modules/notepad/note_writer.h"

#include <algorithm>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/note_record.h"
#include "modules/notepad/store_status.h"
#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"

namespace orvo::notepad {

// A run stops at 255 so its count fits one byte. Example: {7,7,7,9} gives {3,7,1,9,0,0}, and empty
// input gives just the ending {0,0}.
std::vector<std::uint8_t> EncodeSketchRle(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t run = 1;
        while (i + run < bytes.size() && run < 255 && bytes[i + run] == bytes[i]) ++run;
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(bytes[i]);
        i += run;
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> EncodeNoteRecord(const NoteContent& note) {
    bytes::Writer w;
    const int fields[] = {note.time.second, note.time.minute, note.time.hour,   note.time.day,
                          note.time.month,  note.time.year,   note.time.weekday};
    // Each of the seven fields is cut to 16 bits, giving 14 bytes; the 14 zero bytes after them
    // put the flags word at offset 28.
    for (int f : fields) w.BE16(static_cast<std::uint16_t>(f));
    w.Zeros(14);
    std::uint16_t flags = 0;
    if (note.hasSketch) flags |= kNoteHasSketch;
    if (note.hasTitle) flags |= kNoteHasTitle;
    w.BE16(flags);
    if (note.hasTitle) {
        w.Raw(note.title);
        w.U8(0);
    }
    if (note.hasSketch) {
        // The sketch's 32-bit fields start on an even offset. Example: title "ab" ends at 30+2+1 =
        // 33, so one zero byte is added.
        if (w.size() & 1) w.U8(0);
        const std::vector<std::uint8_t> data = note.compressed ? EncodeSketchRle(note.picture) : note.picture;
        w.BE32(0);
        w.BE32(note.width);
        w.BE32(note.height);
        w.BE32(0);
        w.BE32(note.compressed ? 1 : 0);
        // When compressed, this is the size of the coded bytes, not of `picture`.
        w.BE32(static_cast<std::uint32_t>(data.size()));
        w.Raw(data);
    }
    return w.take();
}

std::int32_t WriteNoteFile(const std::string& folder, const std::string& fileName, const std::string& dbName,
                           const std::vector<NoteFileCategory>& categories, const std::vector<NoteFileRecord>& records,
                           std::string* why) {
    if (!files::DirectoryExists(NativeFileName(folder)) && !files::CreateDirectories(NativeFileName(folder))) {
        if (why) *why = files::ErrorText(files::GetLastError());
        return kWriteFailed;
    }
    CNoteDbFileManager manager(nullptr, 3, dbName, fileName, folder, 6, false);
    if (std::int32_t st = manager.SetDatabaseHeader(dbName, 0, 0, 0, 0, 0, 0, 0, 0); st != kOk) return st;
    // An application-information block holding an empty category block.
    if (std::int32_t st = manager.SetAppData(0, nullptr); st != kOk) return st;
    if (std::int32_t st = manager.LoadCategories(); st != kOk) return st;
    for (const auto& c : categories) {
        // A slot of 16 or more stops the whole write before any later step, so no file is written.
        if (c.index >= kCategorySlots) return kBadCategoryIndex;
        CDbCategory category;
        category.SetIndex(c.index);
        category.SetId(c.index);
        (void)category.SetName(c.name);  // a long name is kept cut
        if (std::int32_t st = manager.GetCategoryManager()->AddAndMarkChanged(category); st != kOk) return st;
    }
    if (std::int32_t st = manager.StoreCategories(); st != kOk) return st;
    // Record ids count up from 1 in the order of `records`.
    std::int32_t id = 1;
    for (const auto& r : records) {
        CDbRecord record;
        record.SetId(id++);
        record.SetCategory(r.category);
        record.SetPrivate(r.isPrivate ? 1 : 0);
        if (std::int32_t st = record.SetData(static_cast<std::uint32_t>(r.data.size()), r.data.data()); st != kOk)
            return st;
        if (std::int32_t st = manager.AddRecord(&record); st != kOk) return st;
    }
    // The plain write: the note pad's own save also leaves a backup copy,
    // which the conduit does not.
    const std::int32_t st = manager.CDbFileManager::WriteNoteDatabase();
    // `why` is filled after every write, whatever the status.
    if (why) *why = manager.SaveFailure();
    return st;
}

}  // namespace orvo::notepad
