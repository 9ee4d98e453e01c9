/*
 * Finds a user's note file through the user store and the note pad's registration values, opens it
 * with a CNoteDbFileManager, and serves categories, counts, numbered notes, deletion and saving.
 * OpenNoteDatabase must run first. It rebuilds manager_ and resets the error state, and when it
 * finds no notes or fails it leaves no manager, so the other methods answer as for an empty store.
 * GetNthNote caches the manager's cursor position per category. CountNotes, DeleteNote and failed
 * fetches clear that cache because they move or invalidate the cursor. A deletion sets
 * notesDeleted_, which SaveNotesIfChanged uses to decide whether to write.
 */
#include "modules/notepad/note_store.h"

#include <cctype>
#include <cstring>
#include <new>

#include "modules/notepad/store_status.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::notepad {
namespace {

// Each room counts the terminating zero beyond the longest value.
constexpr std::uint16_t kUserNameRoom = kMaxUserNameBytes + 1;  // 21
constexpr std::uint16_t kFolderRoom = kMaxPathBytes + 1;        // 260
constexpr int kCreatorRoom = 256;

// A user-data store result: above 0 is success; 0 is a failure too, but 0
// means success to our callers.
std::int32_t StoreFailure(int result) { return result == 0 ? kFacadeStoreFailed : result; }

// Reads one of the note pad's registration values.
std::int32_t ReadRegistration(int (*read)(const char*, char*, int*), std::string* out) {
    // Zero-filled with strnlen, so a value without its zero is still cut at 256 bytes. Any
    // non-zero read status is passed through unchanged.
    char buf[kCreatorRoom] = {};
    int length = kCreatorRoom;
    if (int st = read(kNotePadCreator, buf, &length); st != 0) return st;
    out->assign(buf, strnlen(buf, sizeof buf));
    return kOk;
}

}  // namespace

// Only the three store-access statuses get text, with the first letter upper-cased. Others give an
// empty text, so OpenFailure falls back to the file error.
std::string UserStoreFailure(std::int32_t status) {
    if (status != userstore::kCannotAccess && status != userstore::kBadStoreFile && status != userstore::kNoStore)
        return {};
    std::string why = userstore::FailureText(status);
    if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    return why;
}

// The name is stored cut. The flag is kept so that OpenNoteDatabase refuses rather than look up a
// different, cut name.
CNoteStore::CNoteStore(std::string_view userName)
    : userName_(text::CutBytes(userName, kMaxUserNameBytes)), nameTooLong_(userName.size() > kMaxUserNameBytes) {}

CNoteStore::~CNoteStore() = default;

bool CNoteStore::NoteFileExists(std::string_view fileName, std::string_view folder) {
    const std::string path = text::JoinSystemPath(folder, fileName);
    // Sets the last error, so callers reading GetLastError see why no file was found.
    if (path.size() > kMaxPathBytes) {
        files::SetLastError(files::kErrorFilenameTooLong);
        return false;
    }
    return files::GetAttributes(NativeFileName(path)) != files::kInvalidAttributes;
}

// Walks users by index and compares names ignoring case. The first match's root and user folder
// are joined into buffer. No match leaves an empty buffer with kOk. A negative count or a non-zero
// id status is returned as is. Name and folder results of 0 or less are failures mapped through
// StoreFailure.
std::int32_t CNoteStore::FindUserFolder(std::string_view userName, char* buffer, std::uint32_t size) {
    if (buffer == nullptr || size == 0) return kNullArgument;
    buffer[0] = 0;
    const int count = userstore::UmGetUserCount();
    if (count < 0) return count;
    for (int i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        if (int st = userstore::UmGetUserID(i, &id); st != 0) return st;
        char name[kUserNameRoom] = {};
        std::uint16_t length = kUserNameRoom;
        if (int st = userstore::UmGetUserName(id, name, &length); st <= 0) return StoreFailure(st);
        if (!text::EqualsNoCase(std::string_view(name, strnlen(name, sizeof name)), userName)) continue;

        std::string root(size, '\0');
        // The room is the caller's size, capped at 0xFFFF because the store takes a 16-bit length.
        std::uint16_t rootLength = static_cast<std::uint16_t>(std::min<std::uint32_t>(size, 0xFFFF));
        const int rootSt = userstore::UmGetRootDirectory(root.data(), &rootLength);
        char folder[kFolderRoom] = {};
        std::uint16_t folderLength = kFolderRoom;
        if (rootSt <= 0) return StoreFailure(rootSt);
        if (int st = userstore::UmGetUserDirectory(id, folder, &folderLength); st <= 0) return StoreFailure(st);
        root.resize(strnlen(root.data(), root.size()));
        const std::string joined = root + std::string(folder, strnlen(folder, sizeof folder));
        // The zero needs room too: a 260-byte join in a 260-byte buffer is too long.
        if (joined.size() + 1 > size) return kFacadeTooLong;
        std::memcpy(buffer, joined.c_str(), joined.size() + 1);
        return kOk;
    }
    return kOk;
}

std::int32_t CNoteStore::GetUserPassword(std::string_view userName, char* buffer) {
    if (buffer == nullptr) return kNullArgument;
    buffer[0] = 0;
    std::uint32_t id = 0;
    const std::string name(userName);
    if (int st = userstore::UmGetIDFromName(name.c_str(), &id); st != 0) return st;
    // Passes 256 as the room, so the caller's buffer must hold 256 bytes. A negative result
    // empties it.
    std::uint16_t length = 256;
    const int st = userstore::UmGetUserPassword(id, buffer, &length);
    if (st < 0) buffer[0] = 0;
    return st;
}

std::string NoteFileLocation::Path() const {
    // An empty file name means the default note file name.
    return text::JoinSystemPath(folder, fileName.empty() ? std::string(kDefaultNoteFileName) : fileName);
}

std::int32_t CNoteStore::LocateNoteFile(std::string_view userName, NoteFileLocation* location) {
    if (location == nullptr) return kNullArgument;
    *location = NoteFileLocation{};
    if (userName.size() > kMaxUserNameBytes) return kFacadeTooLong;
    char userFolder[kFolderRoom];
    if (std::int32_t st = FindUserFolder(userName, userFolder, sizeof userFolder); st != kOk) return st;
    // A user the store does not know has no notes; nothing more is asked.
    if (userFolder[0] == 0) return kOk;
    NoteFileLocation l;
    if (std::int32_t st = ReadRegistration(ductmgr::CmReadCreatorFolder, &l.folder); st != kOk) return st;
    if (std::int32_t st = ReadRegistration(ductmgr::CmReadCreatorFile, &l.fileName); st != kOk) return st;
    if (std::int32_t st = ReadRegistration(ductmgr::CmReadCreatorRemote, &l.remote); st != kOk) return st;
    // The registered folder is taken as relative to the user's folder.
    l.folder = text::JoinSystemPath(userFolder, l.folder);
    // The paths must fit whole; a cut path would name another file.
    if (l.folder.size() > kMaxPathBytes || l.Path().size() > kMaxPathBytes) return kFacadeTooLong;
    *location = std::move(l);
    return kOk;
}

std::int32_t CNoteStore::OpenNoteDatabase() {
    // Every earlier state is dropped before any check, so a failed open never leaves the last
    // store's manager or errors behind.
    manager_.reset();
    ClearCache();
    openError_ = 0;
    storeFailure_.clear();
    if (nameTooLong_) return kFacadeTooLong;
    NoteFileLocation l;
    if (std::int32_t st = LocateNoteFile(userName_, &l); st != kOk) {
        storeFailure_ = UserStoreFailure(st);
        return st;
    }
    // An unknown user gives an empty folder: no manager and no error.
    if (l.folder.empty()) return kOk;
    try {
        manager_ = std::make_unique<CNoteDbFileManager>(nullptr, kNoteOptions, l.remote, l.fileName, l.folder,
                                                        kNoteMode, false);
    } catch (const std::bad_alloc&) {
        return kFacadeOutOfMemory;
    }
    // A note file that appears before a save is another program's: kept.
    manager_->TakeFileAsFound();
    // A name that cannot be reached (links that loop, a link into a folder
    // that is gone) is no empty note file, and a save must not put one in
    // its place. No note file yet is no notes.
    const std::string native = NativeFileName(text::JoinSystemPath(l.folder, l.fileName));
    std::string end;
    if (!files::FollowLinks(native, &end)) {
        openError_ = files::GetLastError();
    } else if (end != native && !files::DirectoryExists(text::FolderPart(end))) {
        openError_ = files::kErrorPathNotFound;
    } else if (!NoteFileExists(l.fileName, l.folder)) {
        // The file is simply absent: kOk, with manager_ kept but OpenDatabase not called.
        if (files::IsNotFound(files::GetLastError())) return kOk;
        openError_ = files::GetLastError();
    }
    if (openError_ != 0) {
        manager_.reset();
        return kOpenFailed;
    }
    std::int32_t st = manager_->OpenDatabase();
    // The error is read right after the failure, before later calls can change it.
    if (st == kOpenFailed) openError_ = files::GetLastError();
    if (st == kOk) st = manager_->LoadCategories();
    // On any failure the manager is dropped, so later calls see no notes.
    if (st != kOk) manager_.reset();
    return st;
}

std::int32_t CNoteStore::SaveNotesIfChanged(bool force) {
    // Without force, this only writes after a deletion. The mark is cleared only on success, so a
    // failed save is retried next time.
    if (!manager_ || (!notesDeleted_ && !force)) return kOk;
    const std::int32_t st = manager_->SaveNoteDatabase();
    if (st == kOk) notesDeleted_ = 0;
    return st;
}

std::string CNoteStore::SaveFailure() const { return manager_ ? manager_->SaveFailure() : std::string(); }

std::string CNoteStore::OpenFailure() const {
    // The user-store text takes priority over the file error.
    if (!storeFailure_.empty()) return storeFailure_;
    return openError_ != 0 ? files::ErrorText(openError_) : std::string();
}

std::int32_t CNoteStore::GetCategories(NoteCategoryEntry* table, std::int32_t* count) {
    if (table == nullptr || count == nullptr) return kNullArgument;
    // The table must hold kCategorySlots entries. All are cleared, and at most that many are
    // filled.
    for (int i = 0; i < kCategorySlots; ++i) table[i] = NoteCategoryEntry{};
    *count = 0;
    CDbCategoryMgr* mgr = manager_ ? manager_->GetCategoryManager() : nullptr;
    if (mgr == nullptr) return kOk;
    for (CDbCategory* c = mgr->First(); c != nullptr && *count < kCategorySlots; c = mgr->Next()) {
        NoteCategoryEntry& e = table[*count];
        e.index = static_cast<std::uint8_t>(c->GetIndex());
        std::uint32_t room = kCategoryNameBytes;
        (void)c->CopyName(e.name, &room);  // a name longer than the slot is cut
        ++*count;
    }
    return kOk;
}

bool CNoteStore::Matches(const CDbRecord& r, std::uint8_t category, bool includePrivate) const {
    // kAllCategories matches every category. Private records count only when includePrivate is
    // set.
    if (category != kAllCategories && r.GetCategory() != category) return false;
    return includePrivate || !r.IsPrivate();
}

std::int32_t CNoteStore::CountNotes(std::uint8_t category, std::uint32_t* count, bool includePrivate) {
    if (count == nullptr) return kNullArgument;
    *count = 0;
    // Counting moves the cursor a continued fetch would start from.
    ClearCache();
    if (!manager_) return kOk;
    for (CDbRecord* r = manager_->FirstLiveRecord(); r != nullptr; r = manager_->NextLiveRecord())
        if (Matches(*r, category, includePrivate)) ++*count;
    return kOk;
}

// n is zero-based. When the category matches and the cached position is below n, the walk
// continues from the manager's cursor: one NextLiveRecord steps past the last note given. Calls
// for n = 0, 1, 2 therefore each move one record, while asking for n at or below the cached
// position restarts from the first record. The cursor must not be moved between calls except by
// methods that clear the cache.
std::int32_t CNoteStore::GetNthNote(std::uint8_t category, std::uint32_t n, CNoteEntry* entry, bool includePrivate) {
    if (entry == nullptr) return kNullArgument;
    entry->Detach();
    if (!manager_) {
        ClearCache();
        return kNoRecord;
    }
    auto next = [&](CDbRecord* r) {
        while (r != nullptr && !Matches(*r, category, includePrivate)) r = manager_->NextLiveRecord();
        return r;
    };
    CDbRecord* record = nullptr;
    if (category == cachedCategory_ && cachedPosition_ != kNoCachedPosition && cachedPosition_ < n) {
        record = next(manager_->NextLiveRecord());
        ++cachedPosition_;
    } else {
        record = next(manager_->FirstLiveRecord());
        cachedPosition_ = 0;
    }
    while (record != nullptr && cachedPosition_ < n) {
        record = next(manager_->NextLiveRecord());
        ++cachedPosition_;
    }
    if (record == nullptr) {
        // Cleared, so the next call restarts from the first record.
        ClearCache();
        return kNoRecord;
    }
    // The category is only recorded on success, when cachedPosition_ equals n.
    cachedCategory_ = category;
    entry->Attach(record);
    return kOk;
}

std::int32_t CNoteStore::DeleteNote(CNoteEntry* entry) {
    if (entry == nullptr || entry->Record() == nullptr || !manager_) return kRecordNotHeld;
    // The record is marked, not removed. The changed mark and notesDeleted_ make the next
    // SaveNotesIfChanged write it, and the cache is cleared because later positions shift.
    entry->Record()->SetDeleted(true);
    manager_->SetChangedMark(true);
    entry->Detach();
    notesDeleted_ = 1;
    ClearCache();
    return kOk;
}

}  // namespace orvo::notepad
