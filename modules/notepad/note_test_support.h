// Fixtures shared by the note facade and list tests: a user's note folder
// as the user-data store and conduit manager give it, and note files
// written into it. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/notepad/note_store.h"
#include "modules/notepad/note_writer.h"
#include "platform/base/text/text.h"
#include "platform/standins/install/install.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::notepad::testutil {

// The desktop user a fresh data root holds.
constexpr const char* kUser = "Orvo User";

inline clock::LocalTime TimeOf(int y, int mo, int d, int h, int mi, int s) {
    clock::LocalTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

// A note with a title (when given) and a small sketch whose top-left pixel
// row `seed` is black.
inline NoteContent Note(const std::string& title, int seed = 0, bool sketch = true) {
    NoteContent n;
    n.time = TimeOf(2001, 12, 10, 10, 5, 30);
    n.hasTitle = !title.empty();
    n.title = title;
    n.hasSketch = sketch;
    n.picture.assign(7040, 0);
    n.picture[static_cast<std::size_t>(seed % 352) * 20] = 0x80;
    return n;
}

inline NoteFileRecord Rec(std::uint8_t category, const NoteContent& note, bool isPrivate = false) {
    return NoteFileRecord{category, isPrivate, EncodeNoteRecord(note)};
}

// The note folder of a user (system text), from the stand-ins.
inline std::string NoteFolderOf(const std::string& user) {
    char folder[260];
    EXPECT_EQ(0, CNoteStore::FindUserFolder(user, folder, sizeof folder));
    return text::JoinSystemPath(folder, install::kNotePadFolder);
}

inline void WriteUserNotes(const std::string& user, const std::vector<NoteFileCategory>& categories,
                           const std::vector<NoteFileRecord>& records) {
    ASSERT_EQ(0,
              WriteNoteFile(NoteFolderOf(user), install::kNotePadFile, install::kNotePadRemote, categories, records));
}

inline std::vector<NoteFileCategory> StandardCategories() { return {{0, "Unfiled"}, {1, "Personal"}, {2, "Business"}}; }

}  // namespace orvo::notepad::testutil
