// The post-office checker behind tools/pocheck: reads a database file
// (sharing everything, writing nothing) and verifies what the engine keeps in it so far: every block's
// check value, the directory chain's forward and back links, the entry count
// against the chain, the name hash finding every chained name (and no slot
// pointing elsewhere), the entry-number bitmap against the number index, and
// the settings chain.
//
// In the directory database also: the chain in stored-name order (no name
// twice); the non-local and post-office counts against the entries' flags;
// the post-office record's last-entry link 0 or the chain's last entry;
// every nonzero slot of the name-prefix index naming a chained entry (slots
// are hints: 0 is allowed anywhere); every address target naming a chained
// entry that carries flag 0x0080; the reference chain in its order, linked
// both ways, naming chained entries, its count equal to its walk. Across a
// whole folder: an entry without flag 0x8000 whose user file is missing is
// what an interrupted creation leaves (leftovers), as is a user file it left
// half-built beside its place ("usr00042.new"); a user file that no entry
// owns is a note.
//
// Across a whole folder with its store: each live message's stored count
// equals the entries naming its number and stamp in all user files and
// shared containers; a count below them, or an entry naming a number not in
// use or another stamp, is damage; a count above them is leftovers (a
// client killed between raising a count and filing, or between unfiling and
// lowering it).
//
// The message store ("mlandata", read with the directory's key record) is
// checked against the directory's bookkeeping: the message bitmap against
// the message count; every number in use indexed to a block-aligned offset
// inside the store holding a valid head; live records and free extents
// inside the store and apart; the bytes in use against the live records;
// stamps unique and not above the last one given out. Numbers and space held
// without a valid head (or with a record whose fields do not read whole) are
// what a client killed between taking space and writing (or freeing) its
// record leaves: leftovers, not damage, while no entry names them. An entry
// naming such a number is damage: its message cannot be read, unless the
// record is written whole and its head still says unfinished (its writer
// died between its first filing and its count): leftovers of an interrupted
// store, which the next store finishes with the count of its entries.
//
// A user file is read with the key record of the directory database beside
// it (its creator) and checked like the directory, plus its folder chain:
// forward from the header, back from the user record's last folder, the
// Inbox first, and the owning number against the file's name.
//
// Container chains (the directory's shared containers and shared lists, a
// user file's folders, containers and lists): linked both ways, counts equal
// to the walks, last links naming the tails, in name order (the folders made
// with the file aside), names unique without case, each kind's flag; member
// chains counted, linked back, in order, numbers unique (a number naming no
// entry is a note); a user file's message chains counted and linked back.
//
// The whole file is decoded into memory first (key block, crypt layer,
// transposition), and every link is checked against the image before it is
// followed, so damage of any kind gives findings, never a crash, a hang or
// the engine's fatal path. Pure function of the file; thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "postoffice/storage/crypt.h"

namespace orvo::postoffice {

enum class CheckVerdict {
    Consistent,  // nothing found
    Leftovers,   // consistent; blocks past the end of data that an interrupted update left
                 // behind, or store space and numbers a killed client held
    Damaged,     // committed data is wrong
    Unreadable,  // the file could not be read at all
};

struct CheckReport {
    CheckVerdict verdict = CheckVerdict::Consistent;
    std::vector<std::string> errors;  // damage
    std::vector<std::string> notes;   // harmless findings
    std::uint32_t fileSize = 0;
    std::uint32_t endOfData = 0;
    std::uint16_t formatLevel = 0;
    std::uint32_t blocks = 0;          // blocks whose check value was verified
    std::uint32_t leftoverBlocks = 0;  // whole blocks past the end of data
    std::uint32_t entries = 0;         // entries in the directory chain
    std::uint32_t headerCount = 0;     // the entry count the header gives
    std::uint32_t hashedNames = 0;     // used hash slots
    std::uint32_t numbersInUse = 0;    // bits set in the entry-number bitmap
    std::uint32_t unheldNumbers = 0;   // numbers in use whose index slot is 0 (a release still to come)
    std::uint32_t settings = 0;        // records in the settings chain

    // A directory database (when directoryChecked).
    bool directoryChecked = false;
    std::uint32_t nonLocal = 0;           // chained entries with flag 0x0001
    std::uint32_t headerNonLocal = 0;     // the non-local count the directory gives
    std::uint32_t postOffices = 0;        // chained entries with flag 0x0002
    std::uint32_t headerPostOffices = 0;  // header word 88
    std::uint32_t referenceRecords = 0;   // records in the reference chain
    std::uint32_t headerReferences = 0;   // header word 90
    std::uint32_t prefixSlots = 0;        // nonzero slots of the name-prefix index
    std::uint32_t missingUserFiles = 0;   // entries without 0x8000 whose user file is missing (folder check)
    std::map<std::int32_t, std::uint16_t> entryFlags;  // chained entries: number -> flags

    // A user file (when userFileChecked).
    bool userFileChecked = false;
    std::int32_t owner = 0;                   // header: the owning entry's number
    std::vector<std::string> folders;         // the folder chain's names, in order
    std::vector<std::int32_t> memberNumbers;  // the entry numbers of its lists' members

    // The message store (when storeChecked).
    bool storeChecked = false;
    std::uint32_t storeEnd = 0;        // header: end of the store
    std::uint32_t lastStamp = 0;       // header: last stamp given out
    std::uint32_t messages = 0;        // numbers set in the message bitmap
    std::uint32_t headerMessages = 0;  // header: stored messages
    std::uint32_t liveRecords = 0;     // numbers whose record has a valid head
    std::uint32_t references = 0;      // sum of the live records' counts
    std::uint32_t bytesInUse = 0;      // header: bytes of the store in use
    std::uint32_t liveBytes = 0;       // the live records' sizes in whole blocks
    std::uint32_t freeExtents = 0;
    std::uint32_t freeBytes = 0;
    std::uint32_t leakedNumbers = 0;             // numbers in use without a valid head (or a record that reads whole)
    std::uint32_t leakedBytes = 0;               // bytes in use that no live record holds
    std::set<std::uint32_t> messageNumbers;      // the message bitmap's numbers
    std::set<std::uint32_t> unreadableMessages;  // numbers with a valid head whose fields do not read whole
    // Live records: number -> stamp and stored count.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::int16_t>> liveMessages;
    // Records written whole whose head still says unfinished (their store
    // ended before its count was written): number -> stamp.
    std::map<std::uint32_t, std::uint32_t> unfinishedMessages;

    // Entries naming a message (a user file's folders and containers, the
    // directory's shared containers): number, stamp and where.
    struct MessageEntry {
        std::uint32_t number = 0, stamp = 0;
        std::string where;
    };
    std::vector<MessageEntry> messageEntries;
};

// creator: the key record the file was created with (null: the built-in
// default record).
CheckReport CheckDatabaseFile(const std::string& path, const KeyRecord* creator = nullptr);
// The record of a database file's own key block: what the user files and the
// message store beside a directory database are made with. Mode 0 when the
// file has none or cannot be read.
KeyRecord DirectoryKeyRecord(const std::string& directoryPath);
// A user file, read with the directory's key record.
CheckReport CheckUserFile(const std::string& path, const KeyRecord& directoryKey);
// The message store at storePath against the bookkeeping of the directory
// database at directoryPath (creator: as for CheckDatabaseFile; the store is
// read with the directory's own key record).
CheckReport CheckMessageStore(const std::string& directoryPath, const std::string& storePath,
                              const KeyRecord* creator = nullptr);
// The same on images: the directory decoded (cut to its end of data), the
// store with its crypt layer removed. Never reads out of bounds, whatever
// the bytes.
void CheckMessageStoreImages(std::vector<std::uint8_t> directory, const std::vector<std::uint8_t>& store,
                             CheckReport& report);
// The report as text, one finding per line, ending with the verdict line.
std::string FormatCheckReport(const CheckReport& report);
const char* VerdictName(CheckVerdict v);

// A post-office folder: "clandata", "mlandata" when present and every user
// file ("usr" and five characters), or the named files of the folder. User
// files and the store are read with the key record of `directoryPath`
// (empty: the folder's "clandata"). Clients may be at work meanwhile: the
// files are read at one moment, under the locks their writers take (each
// database file's update lock and the whole message store), all held while
// they are read and let go before the checks run; writers wait for them as
// for each other. A moment that does not come within 30 s gives one
// unreadable report that says so.
struct FileCheck {
    std::string name;
    CheckReport report;
};
std::vector<FileCheck> CheckPostOfficeFolder(const std::string& folder, std::vector<std::string> names = {},
                                             const std::string& directoryPath = {});
// The entries that name each of `wanted` (message number -> stamp) in the
// user files and shared containers of the post office in `folder`, read as
// CheckPostOfficeFolder reads them (at one moment, under their update
// locks; the store is not read): number -> entries, 0 for none. Nothing
// when the files could not be read so or hold damage (a count taken from
// them could fall short).
std::optional<std::map<std::uint32_t, std::uint32_t>> EntriesNaming(
    const std::string& folder, const std::map<std::uint32_t, std::uint32_t>& wanted);
// The worst verdict of all (Consistent for none).
CheckVerdict WorstVerdict(const std::vector<FileCheck>& checks);
// The programs' exit status: 0 consistent, 1 leftovers, 2 damaged or
// unreadable.
int VerdictExitStatus(CheckVerdict v);

}  // namespace orvo::postoffice
