// CNoteStore: the note pad's door to one desktop user's note file. It finds
// the file through the user-data store (the user's folder) and the conduit
// manager (the note pad's folder, file name and handheld database name),
// reads it with a CNoteDbFileManager, lists the categories, counts and
// fetches notes by category (fetching notes 0, 1, 2 ... in order walks the
// records once, through a cached position), marks notes deleted and saves
// the file when notes were deleted. It also reads a user's stored password.
//
// Statuses: 0, the store's codes, 8 for out of memory, -504 for a name or
// path too long to hold, and the user-data store's and conduit manager's
// failures unchanged (a user-data store failure that store reports as 0
// comes back as -1, since 0 is success here).
//
// The store owns its file manager; note entries it fills point into that
// manager's records and must not outlive the store. Paths are texts of the
// system code page. Not thread-safe: it lives on the host's interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "modules/notepad/db_file_manager.h"
#include "modules/notepad/note_record.h"

namespace orvo::notepad {

constexpr const char* kNotePadCreator = "npad";
constexpr std::uint32_t kNoteOptions = 3;  // categories used
constexpr std::int32_t kNoteMode = 6;
constexpr std::uint8_t kAllCategories = 255;
constexpr std::uint32_t kMaxUserNameBytes = 20;
constexpr std::uint32_t kMaxPathBytes = 259;
constexpr std::int32_t kFacadeOutOfMemory = 8;
constexpr std::int32_t kFacadeTooLong = -504;
constexpr std::int32_t kFacadeStoreFailed = -1;

// One category of the table that GetCategories fills (17 bytes).
struct NoteCategoryEntry {
    std::uint8_t index = 0;
    char name[kCategoryNameBytes] = {};  // zero-padded
};

// Where a user's note file lies, as the user-data store and the conduit
// manager tell it.
struct NoteFileLocation {
    std::string folder;    // the user's folder + "\" + the note pad's folder
    std::string fileName;  // as registered; empty means GenericDB.DAT
    std::string remote;    // the handheld database's name
    std::string Path() const;
};

// The user-data store's words for a status it gave (a store that could
// not be read, is damaged or missing), as a sentence with a capital; ""
// for other statuses.
std::string UserStoreFailure(std::int32_t status);

class CNoteStore {
public:
    explicit CNoteStore(std::string_view userName);
    ~CNoteStore();
    CNoteStore(const CNoteStore&) = delete;
    CNoteStore& operator=(const CNoteStore&) = delete;

    [[nodiscard]] std::int32_t OpenNoteDatabase();
    // Saves when notes were deleted or `force` is set; 0 when nothing was done.
    [[nodiscard]] std::int32_t SaveNotesIfChanged(bool force);
    // Why the last save failed, in words (see CDbFileManager::SaveFailure).
    std::string SaveFailure() const;
    // Why the last OpenNoteDatabase failed, in the file layer's words, when
    // the note file could not be reached or opened (links that loop, a
    // folder that may not be read), or the user-data store's when the store
    // could not be read; "" otherwise, also for a file found damaged.
    std::string OpenFailure() const;
    // Clears the 16 entries and fills one per category in slot order.
    [[nodiscard]] std::int32_t GetCategories(NoteCategoryEntry* table, std::int32_t* count);
    // Live notes of the category (kAllCategories for all); private ones only
    // when asked.
    [[nodiscard]] std::int32_t CountNotes(std::uint8_t category, std::uint32_t* count, bool includePrivate);
    // Points `entry` at the n-th (0-based) matching live note; 4367 (and an
    // entry pointing to nothing) when there is none.
    [[nodiscard]] std::int32_t GetNthNote(std::uint8_t category, std::uint32_t n, CNoteEntry* entry,
                                          bool includePrivate);
    // Marks the entry's note deleted and detaches the entry; 4374 for an
    // entry pointing to nothing.
    [[nodiscard]] std::int32_t DeleteNote(CNoteEntry* entry);

    // True when folder + "\" + fileName is under 260 bytes and names an
    // existing file or folder; else false with the last error (2 or 3 when
    // nothing is there).
    static bool NoteFileExists(std::string_view fileName, std::string_view folder);
    // The user's folder (root folder and user folder name) into `buffer` of
    // `size` bytes; 0 with an empty buffer when no user has that name.
    [[nodiscard]] static std::int32_t FindUserFolder(std::string_view userName, char* buffer, std::uint32_t size);
    // Finds the user's note file; 0 with an empty folder for a user the
    // store does not know (nothing else is asked then).
    [[nodiscard]] static std::int32_t LocateNoteFile(std::string_view userName, NoteFileLocation* location);
    // The user's stored password into a 256-byte buffer; the first failing
    // call's status, else 0.
    [[nodiscard]] static std::int32_t GetUserPassword(std::string_view userName, char* buffer);

    const std::string& UserName() const { return userName_; }
    CNoteDbFileManager* FileManager() { return manager_.get(); }

private:
    bool Matches(const CDbRecord& r, std::uint8_t category, bool includePrivate) const;
    void ClearCache() {
        cachedCategory_ = kNoCachedCategory;
        cachedPosition_ = kNoCachedPosition;
    }

    static constexpr std::uint8_t kNoCachedCategory = 254;
    static constexpr std::uint32_t kNoCachedPosition = 0xFFFFFFFF;

    std::unique_ptr<CNoteDbFileManager> manager_;
    std::string userName_;
    bool nameTooLong_ = false;
    std::uint8_t cachedCategory_ = kNoCachedCategory;
    std::uint32_t cachedPosition_ = kNoCachedPosition;
    std::int32_t notesDeleted_ = 0;
    std::uint32_t openError_ = 0;
    std::string storeFailure_;  // the user-data store's words, when it failed the open
};

}  // namespace orvo::notepad
