// NoteList: the note list model between the note window, the card view and
// the store. It opens a user's notes, keeps the sorted category table (the
// all-categories entry first, the unnamed category last), the entries of the
// selected category, and which private note is unlocked; the views ask
// everything of it by note index (0-based position in the current list).
// Here too live the operations that draw, copy and describe one note.
//
// A plain structure with free functions; the note window owns the only
// instance. The list owns its store and entries. Every query of a closed
// list, or of an index outside the entries built by the last
// NoteListSelectCategory, answers a neutral value (0, false or an empty
// text). Not thread-safe: it lives on the host's interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/notepad/note_record.h"
#include "modules/notepad/note_store.h"
#include "platform/base/graphics/canvas.h"
#include "platform/desktop/clipboard/clipboard.h"

namespace orvo::notepad {

// The module's strings that the list model uses: 8 names the all-categories
// entry, 9 the handheld's unnamed category (sorted last).
constexpr int kStringAllCategories = 8;
constexpr int kStringUnfiled = 9;
std::string NoteString(int id);

constexpr int kCategoryTableSize = kCategorySlots + 1;
constexpr std::uint32_t kMaxNoteCount = 0xFFFF;
// Texts of a note's time and date hold at most 99 characters.
constexpr std::size_t kMaxTimeText = 99;

struct NoteList {
    std::int32_t open = 0;
    std::unique_ptr<CNoteStore> store;
    NoteCategoryEntry categories[kCategoryTableSize] = {};
    std::uint16_t categoryCount = 0;
    std::int32_t selectedCategory = 0;
    std::uint16_t noteCount = 0;
    std::vector<std::unique_ptr<CNoteEntry>> notes;
    std::uint8_t unlocked = 0;
    std::int32_t unlockedNote = -1;
    std::string allName;      // string 8
    std::string unfiledName;  // string 9
    // Why the last close's save failed, in words ("" when it did not).
    std::string saveFailure;
    // Why the last open failed, in the file layer's words (see
    // CNoteStore::OpenFailure).
    std::string openFailure;
    // Set when the open list's note file may not be written (the system's
    // answer at open: a read-only file, another user's, a folder this
    // process may not write in): the sentence a refused change shows. No
    // note is then taken from the list, since no save could keep it.
    std::string readOnly;
};

NoteList* NewNoteList();
void DeleteNoteList(NoteList* list);

// Opens the user's notes; the store's status (the list stays closed on a
// failure, its reason in `openFailure`). An open list is closed first.
[[nodiscard]] std::int32_t NoteListOpen(NoteList* list, std::string_view userName);
// Saves when notes were deleted, then drops the entries and the store; the
// list is closed either way and the save's status is given (its reason in
// `saveFailure`).
[[nodiscard]] std::int32_t NoteListClose(NoteList* list);

// The user's note file as messages name it: its native path, or "the note
// file of <user>" when it has no place.
std::string NoteFileShown(std::string_view userName);
// Why a user's notes were not opened, in the words every program uses:
// "cannot open <path> (status <n>); it is left as it was", or with the
// file layer's reason `why` "cannot open <path> (status <n>): <why> It is
// left as it was.".
std::string NoteFileNotOpened(std::string_view userName, std::int32_t status, const std::string& why = {});

int NoteListCategoryCount(const NoteList* list);
std::string NoteListCategoryName(const NoteList* list, int position);
int NoteListSelectedCategory(const NoteList* list);
// Builds the entries of the category at `position` (a position outside the
// table lists nothing); gives the longest category name among the notes
// listed (the first of equal length).
std::string NoteListSelectCategory(NoteList* list, int position, bool includePrivate);
int NoteListCount(const NoteList* list);

std::string NoteCategoryName(const NoteList* list, int note);
std::string NoteTitleOrTime(const NoteList* list, int note);
// The note's local time in the user's time format without seconds.
std::string NoteTimeText(const NoteList* list, int note);
// The note's local date as the UI library's short date text.
std::string NoteDateText(const NoteList* list, int note);
bool IsNotePrivate(const NoteList* list, int note);

// Draws the note's sketch onto `canvas`: full size at (left, top) when
// width and height are -1, else half size centred in the box (moved right or
// down only when the box is larger). With `checkPrivate`, a private note is
// drawn only when it is the unlocked one.
void DrawSketch(const NoteList* list, int note, graphics::Canvas& canvas, int left, int top, int width, int height,
                bool checkPrivate);
// Puts the sketch (format CF_DIB, 7088 bytes) and NoteTitleOrTime (CF_TEXT)
// on the clipboard; a note without a sketch leaves the clipboard untouched.
// True when the clipboard was written.
bool CopyNoteToClipboard(const NoteList* list, int note, clipboard::Owner owner);

// Marks the note deleted (saved at close) and lowers the note count; the
// entries are not compacted. The store's status: 4374 for an index outside
// the entries or a note already deleted.
[[nodiscard]] std::int32_t DeleteNoteAt(NoteList* list, int note);
// True when the store cannot tell (the password call fails) or the user's
// stored password is not empty; the password is left in `buffer` (256 bytes).
bool NoteHasPassword(NoteList* list, std::string_view userName, char* buffer);
void SetPrivateUnlocked(NoteList* list, bool unlocked, int note);
bool IsPrivateUnlocked(const NoteList* list, int* note);

// Replaces every single-byte character below 32 with a blank, stepping over
// double-byte characters whole.
void BlankControlChars(char* text);

}  // namespace orvo::notepad
