// CDirectory: the operations on the post office's directory that do not
// depend on a list's position: entry links (Target, RoutePostOffice,
// AliasTarget, numbers), the counts, the searches in name order
// (FindPrefixStart, OrderedSearch, the insertion point), the reference
// chain's order, and the user files: their names, making, opening, creating,
// whether one is in use, and deleting one. A user file is a database file of
// the directory's format, keyed from the directory database's own key
// record, named "usr" and the entry number in the post-office folder. The
// directory list (directory_list.h) is the way hosts and the engine reach
// all of this; logins use it directly.
//
// A CDirectory works through its session's directory database and owns
// nothing; the user file objects it makes belong to the caller. Every walk
// along links is bounded by the directory's size: a longer one can only run
// round a cycle of damaged links and is raised as damage (status -1 through
// the session's fatal path), never a hang. Used under the engine lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "postoffice/objects/directory_session.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/directory_format.h"

namespace orvo::postoffice {

class CDirectoryList;
class CObjectList;

// The 128-byte user record of a user file (header offset 124) and its
// fields; the header's chains (folders, list containers, containers); the
// folder record the user file starts with.
inline constexpr std::uint32_t kUserRecordSize = 128;
enum : std::uint32_t {
    kHdrFirstFolder = 18,
    kHdrListContainers = 24,
    kHdrContainers = 30,
    kUserLastFolder = 4,
    kUserPasswordDate = 54,
    kUserFailedAttempts = 58,
    kUserFlags = 60,
    kUserServiceRecord = 86,
};
enum : std::uint16_t { kUserDisabled = 0x0001 };
inline constexpr std::uint32_t kFolderRecordSize = 38;
enum : std::uint32_t { kFolderNext = 0, kFolderNameLength = 4, kFolderNameText = 6, kFolderPrev = 30 };
// The engine string naming the shared container that receives the automatic
// directory update and whose members are the update's readers.
inline constexpr int kStringDirectoryUpdates = 4;

// A record of `size` bytes at `at` lies inside the file's data (below its
// end-of-data word), inside one block and outside the header's first 128
// bytes and the key block: a link that leads anywhere else is damaged.
bool RecordFits(CDbFile& db, std::uint32_t at, std::uint32_t size);
// The same against an end-of-data word read before (a walk inside one update).
bool RecordFits(std::uint32_t at, std::uint32_t size, std::uint32_t endOfData);

// A file put in the place of the session's user file for as long as this
// lives (the directory code works on user files through the session).
class LentUserFile {
public:
    LentUserFile(CDirectorySession* session, CNamedDbFile* file) : session_(session), was_(session->LendUserDb(file)) {}
    ~LentUserFile() { session_->LendUserDb(was_); }
    LentUserFile(const LentUserFile&) = delete;
    LentUserFile& operator=(const LentUserFile&) = delete;

private:
    CDirectorySession* session_;
    CNamedDbFile* was_;
};

// Points of the maintenance where a test stops a client to kill it there:
// a new entry's bracket ended, its user file not made yet; a deleted
// entry's bracket ended, its member lists and user file not seen to yet;
// a user file set aside and its messages released, not deleted yet.
enum class MaintenanceStep { EntryWritten, EntryUnlinked, UserFileReleased };
void SetMaintenanceStepHookForTesting(std::function<void(MaintenanceStep)> hook);
void ReachMaintenanceStep(MaintenanceStep step);

class CDirectory {
public:
    explicit CDirectory(CDirectorySession* session);

    // The entry whose number the entry's address record names, when the
    // entry has flag 0x0008 or 0x0040; else (or when that number has no
    // entry) 0.
    std::uint32_t Target(std::uint32_t entry);
    // Follows Target from the entry (the entry itself included) to the first
    // post-office entry; 0 when there is none.
    std::uint32_t RoutePostOffice(std::uint32_t entry);
    // Follows Target to the first entry without the alias flag; 0 when a post
    // office lies on the way or the walk ends without one.
    std::uint32_t AliasTarget(std::uint32_t entry);
    // The entry of a number through the number index; 0 when there is none.
    std::uint32_t EntryOfNumber(std::int32_t number);

    // ---- counts -----------------------------------------------------------------
    // The entry and non-local counts: header low part plus the post-office
    // record's rest (directory_format.h); the post-office count: header word
    // 88. No walk.
    std::uint32_t EntryCount();
    std::uint32_t NonLocalCount();
    std::uint16_t PostOfficeCount();
    // Inside the current update bracket: the count changes by `delta`,
    // clamped to 0 .. 493214 (the post-office count to 0 .. 65535); 1 when
    // the unclamped total was within those bounds, else 0.
    int AdjustEntryCount(std::int32_t delta);
    int AdjustNonLocalCount(std::int32_t delta);
    int AdjustPostOfficeCount(std::int32_t delta);

    // ---- searches in name order ---------------------------------------------
    // Keys and names are in stored form (last part, zero, first part, zero)
    // and compare under the directory's character rule (directory_format.h).
    //
    // An entry at or near the key's place in name order, from the
    // name-prefix index: starting at the first entry, each character of the
    // key (upper-cased; one below 'A' or above 0x7F ends) picks a slot of the
    // current table; the table is scanned upward from that slot for a slot
    // holding an entry, then downward from the slot below. A found entry
    // becomes the answer; the walk goes one table deeper only when it was
    // found in the character's own slot and that slot is not slot 26. 0 for
    // an empty directory.
    std::uint32_t FindPrefixStart(const std::uint8_t* key, std::uint32_t length);
    // From *position (an entry), compares the key with each entry over the
    // shorter of the two lengths and walks toward the key: forward while the
    // key sorts after the entry (an entry equal to the key's beginning but
    // shorter than the key counts as before it), backward while it sorts
    // before. 0 when an entry equal over the whole key is reached (a length
    // without the key's final zero finds the first name that begins with
    // the key); 1 when the walk turns (on the entry where it turned) or runs
    // off either end (on the first or last entry). *position is where it
    // stopped. A *position of 0 gives 1 and stays 0.
    int OrderedSearch(std::uint32_t* position, const std::uint8_t* key, std::uint32_t length);
    // Where a new entry of that stored name goes: the entry after which it is
    // linked (the last entry when it sorts after all), or 10 (the header's
    // first-entry link) when it goes first or the directory is empty. The
    // walk starts at `start` (an entry, 0 for an empty directory), steps back
    // while the name sorts before the entry, then forward while it sorts
    // after the next one.
    std::uint32_t InsertPointFrom(std::uint32_t start, const std::uint8_t* name, std::uint32_t length);
    std::uint32_t FindInsertPoint(const std::uint8_t* name, std::uint32_t length) {
        return InsertPointFrom(FindPrefixStart(name, length), name, length);
    }

    // ---- the reference chain ---------------------------------------------------
    // The order of two reference records (directory_format.h): negative when
    // `a` goes first, 0 when they are alike, positive when `b` does. The
    // referred entries' names are read through the number index; a number
    // without an entry counts as the empty name.
    int CompareReferenceRecords(std::uint32_t a, std::uint32_t b);

    // "<path>/usr%05ld" below 100000, "<path>/usr%05lX" of number + 555360 from
    // there on (usrA0000 .. usrFFFFE).
    static std::string UserFileName(const std::string& path, std::int32_t number);
    // The user file object of a number, not opened: the session's cache and
    // report writer, the directory database's key record.
    // `name`: another file name than the number's own (a file being built).
    std::unique_ptr<CNamedDbFile> OpenUserFile(std::int32_t number, const std::string& name = std::string());
    // Creates the user file of an entry number: header, user record (and in a
    // post-office session its further record), the Inbox (and for the owner
    // entry in a post-office session the Outbox after it), a key of its own.
    // The file is built under the name with kUserFileBuildingMark added and
    // then put in its place whole (a creator killed mid-way leaves no
    // half-made user file): one that another client has open is left as it
    // was. A file already in the place (left by an entry deleted before) is
    // retired first, its messages released. 0, or -1 when the file cannot be
    // created, keyed or put in place.
    [[nodiscard]] std::int16_t CreateUserFile(std::int32_t number);
    // 1 when the entry's user file holds something: always for a local entry
    // in a post-office session; otherwise when its first folder holds
    // messages or its list-container or container chain is not empty (a
    // first folder that does not lie inside the file counts as holding some).
    // 0 for a file that cannot be opened.
    int UserFileInUse(std::uint32_t entry);
    // In a post-office session, for an entry with flag 0x0001 or 0x0002: sets
    // the entry's user file aside, lowers the stored count of every message
    // filed in its folders and containers once and deletes it; true when the
    // file is gone from its place. A file another client has open (its
    // user still logged in) is left with its messages, as is every file in
    // other cases: false.
    bool DeleteUserFile(std::uint32_t entry);

    // ---- maintenance (directory_maintenance.cpp) ------------------------------
    // Every operation acts on the list's current entry and runs its changes
    // in update brackets of the directory database; inside each bracket the
    // entry is checked to be still chained (a concurrent deletion gives -1)
    // and creations and renames look the name up again (-37), so two
    // administrators never give one name twice. User files are made and
    // deleted after the directory's bracket has ended.
    //
    // 0, or -13 unless the login may change the directory: an administrator
    // (types 2 and 3) in a post-office session, type 3 in an ordinary one.
    std::int16_t MayChangeDirectory();
    // Creates an entry (letters 'L', 'R', 'A', 'P'; any other counts as 'L')
    // with its user file and password: 0 and the list on the new entry, or
    // -13 (no permission, the empty name), -41 (a text too long), -37 (the
    // name exists), -3 (under 8192 bytes free), or the failure of its
    // address, user file or password (the entry is removed again and the
    // list back where it was). A full directory raises -43, a full count of
    // post offices -44.
    std::int16_t CreateEntry(CDirectoryList& list, const char* name, char letter, const char* comments,
                             const char* address, const char* password);
    // The current entry's new name: 0, -1 (no entry, the empty name, a
    // concurrent deletion), -37 or -41. The record and number stay.
    std::int16_t Rename(CDirectoryList& list, const char* text);
    // The current entry's kind: 0 or a status; the owner entry gives -1. To
    // or from 'P' the entry is deleted and made anew (the list then on the
    // new record).
    std::int16_t SetType(CDirectoryList& list, char letter);
    // The whole address (a target's name and the text after it): 0, -1, -41.
    std::int16_t SetAddress(CDirectoryList& list, const char* text);
    // The text after an address's target (the whole address when it has no
    // target): 0 or a status.
    std::int16_t SetAddressText(CDirectoryList& list, const char* text);
    std::int16_t SetComments(CDirectoryList& list, const char* text);
    // The login password kept in the entry's user file: 0, -1 (the empty
    // password of a user), -41 (over 63 characters).
    std::int16_t SetPassword(CDirectoryList& list, const char* text);
    // Deletes the current entry (never the owner: 0, nothing happens). The
    // record stays in the file, flagged 0x2000; with `cascade` its read
    // marks, memberships, user file, reference records and dependants are
    // seen to. Without it (an entry just added taken back, whose number may
    // be the owner's) the owner rule does not hold. 0 or -1.
    std::int16_t DeleteEntry(CDirectoryList& list, bool cascade);
    // The member lists and address links a deferred-mode session left for
    // its logout (the pending-work word's bits).
    void RunDeferredWork(CDirectoryList& list, std::uint32_t pending);
    // Clears a queued number's bitmap bit in its own bracket.
    void ReleaseNumber(std::int32_t number);

    // ---- the change log and the update text (directory_change_log.cpp) ----------
    // The entry's update mode (bit 1 reported; 2, 4, 8 a member of
    // "##Directory Updates").
    std::uint16_t UpdateMode(std::uint32_t entry);
    // 1 when the reporting switch is on and the entry and every target after
    // it have update-mode bit 1.
    int IsReported(std::uint32_t entry);
    // Ordinary sessions: the shared container "##Directory Updates" holds
    // the list's current entry (every entry when the list has no position)
    // exactly when its mode has bit 2, 4 or 8. The position stays.
    void UpdateDirectoryUpdatesMembership(CDirectoryList& list);
    // Logs a change of the entry for the automatic update (login type 3 with
    // the option on, the entry reported, not logged yet, room left): 1, else
    // 0. A rename passes the old name's stored length and text record.
    int RecordChange(std::uint32_t entry, std::uint16_t oldLength = 0, std::uint32_t oldText = 0);
    // The block of the update text for an entry (the old name when renamed):
    // "Name: ", "Chng: ", "Locn: ", "Addr: ", "Cmts: " lines, CR LF each.
    std::string DumpEntry(std::uint32_t entry, std::uint16_t oldLength = 0, std::uint32_t oldText = 0);
    // The logged entries' blocks as one text.
    std::string ChangeText();
    // Writes the change text into `out`: 0, or -1 for an empty log or a
    // failed write. The log is not emptied.
    std::int16_t WriteChangeFile(files::File& out);

private:
    // Steps of one walk along directory links: more than the directory's
    // size allows (read again once before refusing, as another client may
    // have grown it) raise damage.
    class Steps {
    public:
        explicit Steps(CDirectory* directory) : directory_(directory), limit_(directory->WalkLimit()) {}
        void Step();

    private:
        CDirectory* directory_;
        std::uint32_t limit_;
        std::uint32_t steps_ = 0;
        bool reread_ = false;
    };

    std::uint32_t WalkLimit();
    void WriteUserFileHeader(CDbFile& file, std::int32_t number);
    // The stored name of an entry into `name` (at least 127 bytes); its
    // length, 0 for a length that is no directory name's.
    std::uint32_t NameBytes(std::uint32_t entry, std::uint8_t* name);
    std::uint32_t PostOfficeRecord();
    std::uint32_t ReadCount(std::uint32_t header, std::uint32_t rest);
    int AdjustCount(std::uint32_t header, std::uint32_t rest, std::int32_t delta);
    // Lowers the use of every message of the containers chained from `root`
    // in `file` (the session's user file meanwhile).
    void ReleaseMessages(CDbFile& file, std::uint32_t root);
    // Sets the user file of `number` aside (only while nobody has it open),
    // releases its messages and deletes it; true when no file is left in
    // its place.
    bool RetireUserFile(std::int32_t number);

    // Maintenance steps (directory_maintenance.cpp).
    std::int16_t AddEntry(CDirectoryList& list, const std::string& stored, char letter, const std::string& comments,
                          const std::string& address, const std::string& password);
    std::uint32_t WriteEntry(std::uint32_t entry, std::uint32_t point, const std::string& stored, bool newNumber);
    void UnlinkEntry(std::uint32_t entry);
    std::int16_t ApplyAddress(std::uint32_t entry, const std::string& text);
    std::uint32_t ResolveAddress(std::uint32_t entry, const std::string& text, std::string* rest);
    void LinkToTarget(std::uint32_t entry, std::uint32_t target, const std::string& rest);
    void WriteAddressRecord(std::uint32_t entry, const std::string& text, std::int32_t target);
    void AttachToPostOffice(std::uint32_t office);
    void DetachFromEntry(std::uint32_t gone);
    void UpdateMemberships(CDirectoryList& list, CObjectList& containers, std::int32_t number, bool readd);
    void UpdateAllMemberships(CDirectoryList& list, std::uint32_t entry, bool readd);
    void ReconcileMembers(CDirectoryList& list, CObjectList& containers, bool renamed);
    void ForEachPersonalListFile(const std::function<void(std::uint32_t entry)>& f);
    void RemoveReferences(std::int32_t number);
    void ReorderReferences(std::int32_t number);
    bool Chained(std::uint32_t entry);
    // The number of the directory's owner entry (header word 120; 0 there
    // means entry 1).
    std::int32_t OwnerNumber();
    // The list's current entry (0: none) with its number, and whether it is
    // the owner's.
    std::uint32_t CurrentEntry(CDirectoryList& list, std::int32_t* number, bool* isOwner);
    std::uint32_t NumberSlot(std::int32_t number, bool create);
    std::uint32_t FindStoredName(const std::string& stored);
    std::string ShownAddressOf(std::uint32_t entry);
    std::uint32_t ChangeLogItemEntry(std::size_t at, std::uint16_t* oldLength, std::uint32_t* oldText,
                                     std::size_t* size);

    CDirectorySession* session_;
    CDbFile* db_;
};

}  // namespace orvo::postoffice
