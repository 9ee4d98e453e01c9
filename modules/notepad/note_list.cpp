/*
 * Presents one user's note store as a list for the interface. NoteListOpen creates the CNoteStore,
 * reads its categories, adds an all-categories entry and sorts them; NoteListClose saves any
 * change and releases the store. NoteListSelectCategory fills the notes vector with one CNoteEntry
 * per note of the chosen category. The per-note readers (texts, privacy, sketch drawing, clipboard
 * copy) reach those entries through EntryAt, so they give an empty or failing result when the list
 * is closed or the index is past the built entries. The unlocked flag and note set by
 * SetPrivateUnlocked decide whether DrawSketch shows a private note.
 */
#include "modules/notepad/note_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "modules/notepad/store_status.h"
#include "platform/base/clock/clock.h"
#include "platform/base/clock/locale.h"
#include "platform/base/files/files.h"
#include "platform/base/graphics/dib.h"
#include "platform/base/text/text.h"
#include "platform/standins/orvoui/orvoui.h"

namespace orvo::notepad {
namespace {

// The name field need not be terminated: strnlen stops at the field's size, so a name filling the
// whole field yields all its bytes without reading past it.
std::string NameOf(const NoteCategoryEntry& e) { return std::string(e.name, strnlen(e.name, sizeof e.name)); }

// The entry at a note index, or null (closed list, index outside the
// entries built, or an entry pointing to nothing).
const CNoteEntry* EntryAt(const NoteList* list, int note) {
    if (list == nullptr || !list->open || note < 0 || static_cast<std::size_t>(note) >= list->notes.size())
        return nullptr;
    const CNoteEntry* e = list->notes[static_cast<std::size_t>(note)].get();
    return e != nullptr && e->Record() != nullptr ? e : nullptr;
}

// Both are reset together because NoteListCount reports noteCount while EntryAt bounds indexes by
// notes.size().
void ClearEntries(NoteList* list) {
    list->notes.clear();
    list->noteCount = 0;
}

// The category order: the all-categories entry first, the unnamed category
// last, the rest by the locale's string sort.
bool CategoryBefore(const NoteCategoryEntry& a, const NoteCategoryEntry& b, const std::string& unfiled) {
    // When exactly one of the two is the all-categories entry, that one comes first.
    if ((a.index == kAllCategories) != (b.index == kAllCategories)) return a.index == kAllCategories;
    const std::string an = NameOf(a), bn = NameOf(b);
    // When exactly one name is the unfiled name, the other comes first. For a "Unfiled" and b
    // "Work" this returns false, and with the two swapped it returns true, so "Work" sorts before
    // "Unfiled".
    if ((an == unfiled) != (bn == unfiled)) return bn == unfiled;
    return text::CompareStringSort(an, bn) < 0;
}

// A linear search that skips the all-categories entry, so its marker index never names a note's
// category. An index with no category gives an empty string.
std::string CategoryNameByIndex(const NoteList* list, std::int32_t index) {
    for (int i = 0; i < list->categoryCount; ++i)
        if (list->categories[i].index != kAllCategories && list->categories[i].index == index)
            return NameOf(list->categories[i]);
    return {};
}

}  // namespace

// Only these two ids have text; any other id yields an empty string.
std::string NoteString(int id) {
    switch (id) {
        case kStringAllCategories: return "All";
        case kStringUnfiled: return "Unfiled";
        default: return {};
    }
}

// Returns null instead of throwing when the list or its names cannot be allocated.
NoteList* NewNoteList() {
    try {
        auto* list = new NoteList;
        list->allName = NoteString(kStringAllCategories);
        list->unfiledName = NoteString(kStringUnfiled);
        return list;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void DeleteNoteList(NoteList* list) { delete list; }

// Opening an open list first closes it, which saves the earlier store. If opening or reading
// categories fails, the store is saved if changed, dropped, and the status returned, with open
// left at 0.
std::int32_t NoteListOpen(NoteList* list, std::string_view userName) {
    if (list == nullptr) return kNullArgument;
    if (list->open) (void)NoteListClose(list);
    list->openFailure.clear();
    list->readOnly.clear();
    try {
        list->store = std::make_unique<CNoteStore>(userName);
    } catch (const std::bad_alloc&) {
        return kFacadeOutOfMemory;
    }
    std::int32_t st = list->store->OpenNoteDatabase();
    // Copied before the status is checked, so the caller can still read the reason after a failed
    // open has dropped the store.
    list->openFailure = list->store->OpenFailure();
    std::int32_t count = 0;
    if (st == kOk) st = list->store->GetCategories(list->categories, &count);
    if (st != kOk) {
        (void)list->store->SaveNotesIfChanged(false);
        list->store.reset();
        return st;
    }
    // The all-categories entry goes right after the count entries the store filled. It is zeroed
    // first, and at most size - 1 bytes are copied, so its name stays terminated.
    NoteCategoryEntry& all = list->categories[count];
    all = NoteCategoryEntry{};
    all.index = kAllCategories;
    std::memcpy(all.name, list->allName.data(), std::min(list->allName.size(), sizeof all.name - 1));
    list->categoryCount = static_cast<std::uint16_t>(count + 1);
    // Stable: names the sort holds equal keep the store's slot order.
    std::stable_sort(list->categories, list->categories + list->categoryCount,
                     [&](const NoteCategoryEntry& a, const NoteCategoryEntry& b) {
                         return CategoryBefore(a, b, list->unfiledName);
                     });
    // The list counts as open from here on. A read-only file only sets the readOnly message; it
    // does not fail the open.
    list->open = 1;
    NoteFileLocation where;
    const std::string native = CNoteStore::LocateNoteFile(userName, &where) == 0 && !where.folder.empty()
                                   ? NativeFileName(where.Path())
                                   : std::string();
    if (!native.empty() && files::IsReadOnlyFile(native))
        list->readOnly = "The note file " + native +
                         " cannot be written: " + files::ErrorText(files::kErrorAccessDenied) +
                         " It is open read-only: no note can be deleted.";
    // Unlock state and selection start fresh, and no notes are listed until NoteListSelectCategory
    // runs.
    list->unlocked = 0;
    list->unlockedNote = -1;
    list->selectedCategory = 0;
    ClearEntries(list);
    return kOk;
}

// Closing a list with no store returns kOk and clears saveFailure; saveFailure holds text only
// when the save fails.
std::int32_t NoteListClose(NoteList* list) {
    if (list == nullptr) return kNullArgument;
    std::int32_t st = kOk;
    if (list->store) st = list->store->SaveNotesIfChanged(false);
    list->saveFailure = st != kOk && list->store ? list->store->SaveFailure() : std::string();
    ClearEntries(list);
    list->store.reset();
    list->open = 0;
    list->categoryCount = 0;
    return st;
}

std::string NoteFileShown(std::string_view userName) {
    NoteFileLocation where;
    // When the file cannot be located, the text names the user instead, with control characters
    // blanked and the name converted to UTF-8.
    if (CNoteStore::LocateNoteFile(userName, &where) == 0 && !where.folder.empty()) return NativeFileName(where.Path());
    std::string name(userName);
    BlankControlChars(name.data());
    return "the note file of " + text::AnsiToUtf8(name);
}

std::string NoteFileNotOpened(std::string_view userName, std::int32_t status, const std::string& why) {
    const std::string opening = "cannot open " + NoteFileShown(userName) + " (status " + std::to_string(status) + ")";
    // With status 5 and an empty reason this gives "cannot open X (status 5); it is left as it
    // was"; a reason is appended after a colon instead.
    return why.empty() ? opening + "; it is left as it was" : opening + ": " + why + " It is left as it was.";
}

int NoteListCategoryCount(const NoteList* list) { return list && list->open ? list->categoryCount : 0; }

std::string NoteListCategoryName(const NoteList* list, int position) {
    if (list == nullptr || !list->open || position < 0 || position >= list->categoryCount) return {};
    return NameOf(list->categories[position]);
}

int NoteListSelectedCategory(const NoteList* list) { return list && list->open ? list->selectedCategory : 0; }

// The position is stored even when out of range, and the entries are cleared first. An
// out-of-range position or a failed count then leaves the list empty and returns an empty string.
std::string NoteListSelectCategory(NoteList* list, int position, bool includePrivate) {
    if (list == nullptr || !list->open) return {};
    list->selectedCategory = position;
    ClearEntries(list);
    if (position < 0 || position >= list->categoryCount) return {};
    const std::uint8_t index = list->categories[position].index;
    std::uint32_t count = 0;
    if (list->store->CountNotes(index, &count, includePrivate) != kOk) return {};
    // The store's count is capped at kMaxNoteCount; a failing GetNthNote ends the loop early, and
    // the entries built so far stay.
    count = std::min(count, kMaxNoteCount);
    std::string longest;
    try {
        list->notes.reserve(count);
        for (std::uint32_t n = 0; n < count; ++n) {
            auto entry = std::make_unique<CNoteEntry>();
            if (list->store->GetNthNote(index, n, entry.get(), includePrivate) != kOk) break;
            std::string name = CategoryNameByIndex(list, entry->Record()->GetCategory());
            // Keeps the longest category name by byte length among the listed notes; on a tie, the
            // first one found stays.
            if (name.size() > longest.size()) longest = std::move(name);
            list->notes.push_back(std::move(entry));
        }
    } catch (const std::bad_alloc&) {
        // What was built stays listed.
    }
    // Counts the entries actually built, which can be fewer than count.
    list->noteCount = static_cast<std::uint16_t>(list->notes.size());
    return longest;
}

int NoteListCount(const NoteList* list) { return list && list->open ? list->noteCount : 0; }

std::string NoteCategoryName(const NoteList* list, int note) {
    const CNoteEntry* e = EntryAt(list, note);
    return e ? CategoryNameByIndex(list, e->Record()->GetCategory()) : std::string();
}

std::string NoteTimeText(const NoteList* list, int note) {
    const CNoteEntry* e = EntryAt(list, note);
    if (e == nullptr) return {};
    const clock::LocalTime t = clock::ToLocal(e->DecodeNoteDateTime());
    // Uses the locale's time format without seconds, cut to at most kMaxTimeText bytes.
    return text::CutBytes(locale::FormatTime(t, locale::WithoutSeconds(locale::Get().timeFormat)), kMaxTimeText);
}

std::string NoteDateText(const NoteList* list, int note) {
    const CNoteEntry* e = EntryAt(list, note);
    if (e == nullptr) return {};
    // One byte beyond kMaxTimeText leaves room for the terminator.
    char buf[kMaxTimeText + 1];
    orvoui::GetShortDateString(e->DecodeNoteDateTime(), buf, sizeof buf);
    return buf;
}

std::string NoteTitleOrTime(const NoteList* list, int note) {
    const CNoteEntry* e = EntryAt(list, note);
    if (e == nullptr) return {};
    char title[kTitleBufferSize];
    // The title is used when GetTitle reports a positive length; otherwise the note's time stands
    // in.
    if (e->GetTitle(title, sizeof title) > 0) return title;
    return NoteTimeText(list, note);
}

bool IsNotePrivate(const NoteList* list, int note) {
    const CNoteEntry* e = EntryAt(list, note);
    return e != nullptr && e->Record()->IsPrivate();
}

void DrawSketch(const NoteList* list, int note, graphics::Canvas& canvas, int left, int top, int width, int height,
                bool checkPrivate) {
    const CNoteEntry* e = EntryAt(list, note);
    if (e == nullptr) return;
    // Only the unlocked note shows, not every private note once one is unlocked.
    if (checkPrivate && e->Record()->IsPrivate() && !(list->unlocked && list->unlockedNote == note)) return;
    SketchPicture picture;
    if (!PrepareSketchPicture(*e, &picture)) return;
    // The head's size, clipped to the picture the buffer holds.
    const int sw = static_cast<int>(std::min<std::uint32_t>(picture.width, kSketchWidth));
    const int sh = static_cast<int>(std::min<std::uint32_t>(picture.height, kSketchHeight));
    // A width or height of -1 draws that side at full size; any other value draws it at half size,
    // centred when smaller than the box. For example, a sketch 160 wide in a box 100 wide draws 80
    // wide at left + 10.
    const int tw = width == -1 ? sw : sw / 2;
    const int th = height == -1 ? sh : sh / 2;
    const int x = left + (tw < width ? (width - tw) / 2 : 0);
    const int y = top + (th < height ? (height - th) / 2 : 0);
    // The DIB describes the whole buffer, while the source rectangle picks the clipped part.
    graphics::OneBitDib dib;
    dib.width = kSketchWidth;
    dib.height = kSketchHeight;
    dib.bits = picture.bits.data();
    dib.size = picture.bits.size();
    graphics::StretchOneBitDib(canvas, {x, y, x + tw, y + th}, {0, 0, sw, sh}, dib);
}

bool CopyNoteToClipboard(const NoteList* list, int note, clipboard::Owner owner) {
    using namespace clipboard;
    const CNoteEntry* e = EntryAt(list, note);
    if (e == nullptr) return false;
    SketchPicture picture;
    if (!PrepareSketchPicture(*e, &picture)) return false;
    // The block holds the bitmap description followed by kSketchBytes of picture bits, which is
    // the CF_DIB layout the clipboard gets.
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, kSketchClipboardSize);
    if (dib == nullptr) return false;
    auto* bytes = static_cast<std::uint8_t*>(GlobalLock(dib));
    const auto description = SketchBitmapDescription();
    std::memcpy(bytes, description.data(), description.size());
    std::memcpy(bytes + description.size(), picture.bits.data(), kSketchBytes);
    GlobalUnlock(dib);
    if (!OpenClipboard(owner)) {
        GlobalFree(dib);
        return false;
    }
    // A block the clipboard did not take stays ours to free.
    if (!EmptyClipboard() || SetClipboardData(CF_DIB, dib) == nullptr) {
        GlobalFree(dib);
        (void)CloseClipboard();  // opened above; the copy failed either way
        return false;
    }
    // The title or time text is added only after the picture is set. If the text fails, the copy
    // still counts, and the result comes from CloseClipboard.
    const std::string text = NoteTitleOrTime(list, note);
    if (HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, text.size() + 1)) {
        std::memcpy(GlobalLock(t), text.c_str(), text.size() + 1);
        GlobalUnlock(t);
        if (SetClipboardData(CF_TEXT, t) == nullptr) GlobalFree(t);  // the picture is there without it
    }
    return CloseClipboard();
}

std::int32_t DeleteNoteAt(NoteList* list, int note) {
    if (list == nullptr || !list->open || note < 0 || static_cast<std::size_t>(note) >= list->notes.size())
        return kRecordNotHeld;
    const std::int32_t st = list->store->DeleteNote(list->notes[static_cast<std::size_t>(note)].get());
    // Only noteCount changes here, and it never drops below zero.
    if (st == kOk && list->noteCount > 0) --list->noteCount;
    return st;
}

// Returns true when buffer is null, when reading the password fails, or when the password read is
// non-empty. It returns false only for a successful read that yields an empty string.
bool NoteHasPassword(NoteList* list, std::string_view userName, char* buffer) {
    (void)list;
    if (buffer == nullptr) return true;
    const std::int32_t st = CNoteStore::GetUserPassword(userName, buffer);
    return st != kOk || buffer[0] != 0;
}

// DrawSketch shows a private note only while the flag is set and this index matches the note being
// drawn.
void SetPrivateUnlocked(NoteList* list, bool unlocked, int note) {
    if (list == nullptr) return;
    list->unlocked = unlocked ? 1 : 0;
    list->unlockedNote = note;
}

bool IsPrivateUnlocked(const NoteList* list, int* note) {
    if (list == nullptr) return false;
    if (note) *note = list->unlockedNote;
    return list->unlocked != 0;
}

// Replaces, in place, each single byte below 32 with a space and skips the trail byte of each
// double-byte character. A lead byte just before the terminator ends the scan, so the terminator
// is never stepped over.
void BlankControlChars(char* text) {
    if (text == nullptr) return;
    for (char* p = text; *p != 0; ++p) {
        if (text::IsLeadByte(static_cast<std::uint8_t>(*p))) {
            if (p[1] == 0) break;
            ++p;
        } else if (static_cast<std::uint8_t>(*p) < 32) {
            *p = ' ';
        }
    }
}

}  // namespace orvo::notepad
