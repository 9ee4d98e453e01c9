// CDirectoryList: the object list over the post office's directory, the one
// way hosts (MeOpen type 128) and the engine itself (logins, delivery,
// recipient and member lists, containers, the directory's maintenance) walk,
// search and read directory entries. Entries are walked in name order along
// the chain from the header's first-entry link; a position is the address
// of an entry record in the directory database.
//
// Finding (Match):
//   0x10000003 (a name) with flag bit value 1: exact, through the name hash
//     (FindByName): the text is normalised, so 'reed ,  alma' finds 'Reed,
//     Alma'; a text over 255 characters is no name.
//   0x10000003 with flags exactly 2: the first entry whose name begins with
//     the text ('reed, a' finds 'Reed, Alma'); exactly 8: the entry nearest
//     to it. The text up to its first comma is the last part; blanks, tabs
//     and line feeds right after the comma are dropped.
//   0x10000003 with other flags finds nothing; with flag bit value 4 and
//     every id but the two here, the base list's walk.
//   0x40000009: the entry of a 32-bit number, through the number index.
// A miss leaves the list where it was. LocateIndex is MeLocate's jump by
// index into the name order.
//
// Attributes of the current entry (GetAttribute). Ids marked "buffer" need
// the caller's buffer of kDirectoryTextBufferSize bytes (without one they
// answer null and write nothing); the others fill the caller's buffer or,
// given none, one of their size from the engine allocator (freed with
// EngineFree by the caller). Stored texts over 127 bytes read as damaged:
// empty.
//   1           the position (32-bit)
//   2           a copy of the 38-byte entry record
//   0x8000      the post-office entry the entry is reached through, 0: none
//   0x10000003  the name, list form ('Reed, Alma')
//   0x10000004  the comments ("" when none)
//   0x10000005  the address as shown: the address text, or, when the
//               address has a target, the target's name (buffer)
//   0x10000006  the address text as stored (buffer)
//   0x10000007  the full address: the name, for an alias " (" its final
//               target's name ")", then " at " and the post office the entry
//               is reached through: 'Chief (Reed, Alma) at Eastside'; an
//               alias whose chain ends at no entry gives "" (buffer)
//   0x10000026  the name, first-last form ('Alma Reed')
//   0x20000001  the comments' stored length (with the zero; 0: none)
//   0x20000002  the list-form name's length + 1 ('Reed, Alma' 11, 'Reed' 5)
//   0x20000009  the 0x10000006 text's length + 1 (buffer)
//   0x2000000a  the entry's flags
//   0x20000013  the type letter: 'L' local, 'P' post office, 'p' post office
//               through another, 'r' remote through a post office, 'a'
//               alias, 'R' any other non-local entry
//   0x20000015  the 0x10000005 text's length + 1 (buffer)
//   0x40000001  the last login's date, 0x40000002 its time (24-bit values)
//   0x40000009  the entry number
// Without a current entry every id answers null and sets the last error 11.
//
// Changing the directory: SetAttribute's ids 0x10000003 (rename),
// 0x10000004 (comments), 0x10000005 (the whole address), 0x10000006 (the
// text after the address's target), 0x10000027 (the password), 0x2000000a
// and 0x20000013 (the kind: the value's first 16-bit word is the letter),
// Destroy (delete, the list then on the next entry) and Add without a
// source (a remote entry named by the text) run CDirectory's maintenance on
// the current entry: -13 for a login that may not change the directory, -1
// without a current entry. Ids 0x10000023 and 0x10000024 are accepted (0,
// nothing changes); a null value is -1.
//
// The list refers to its session and the session's directory database and
// owns neither; it keeps its position and, for bulk loading in a
// post-office session's deferred mode, the entry it added last with the
// prefix start it was found from. Guests may make one. Every walk is
// bounded by the directory's size (CDirectory). Used by one thread at a
// time, under the engine lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "postoffice/objects/directory.h"
#include "postoffice/objects/object_list.h"

namespace orvo::postoffice {

// Attribute ids of the directory list.
inline constexpr std::uint32_t kDirAttrRoute = 0x8000;
inline constexpr std::uint32_t kDirAttrName = 0x10000003;
inline constexpr std::uint32_t kDirAttrComments = 0x10000004;
inline constexpr std::uint32_t kDirAttrShownAddress = 0x10000005;
inline constexpr std::uint32_t kDirAttrAddressText = 0x10000006;
inline constexpr std::uint32_t kDirAttrFullAddress = 0x10000007;
inline constexpr std::uint32_t kDirAttrAccepted23 = 0x10000023;
inline constexpr std::uint32_t kDirAttrAccepted24 = 0x10000024;
inline constexpr std::uint32_t kDirAttrFirstLastName = 0x10000026;
inline constexpr std::uint32_t kDirAttrPassword = 0x10000027;
inline constexpr std::uint32_t kDirAttrCommentsLength = 0x20000001;
inline constexpr std::uint32_t kDirAttrNameLength = 0x20000002;
inline constexpr std::uint32_t kDirAttrAddressTextLength = 0x20000009;
inline constexpr std::uint32_t kDirAttrFlags = 0x2000000A;
inline constexpr std::uint32_t kDirAttrTypeLetter = 0x20000013;
inline constexpr std::uint32_t kDirAttrShownAddressLength = 0x20000015;
inline constexpr std::uint32_t kDirAttrLoginDate = 0x40000001;
inline constexpr std::uint32_t kDirAttrLoginTime = 0x40000002;
inline constexpr std::uint32_t kDirAttrNumber = 0x40000009;

// Match flags of names on the directory list (with kMatchPrefix, 2).
inline constexpr std::uint32_t kMatchExactName = 1;
inline constexpr std::uint32_t kMatchNearest = 8;

// The caller's buffer that the "buffer" ids need: three names and their
// joiners fit, and no id writes more.
inline constexpr std::size_t kDirectoryTextBufferSize = 400;
// A text longer than this is no directory name.
inline constexpr std::size_t kMaxNameText = 255;

class CDirectoryList : public CObjectList {
public:
    // Kind 2 over the session's directory database, chain link at header
    // offset 10, on the first entry. Any login, guests included (none:
    // fatal -22).
    explicit CDirectoryList(CDirectorySession* session);

    void* GetAttribute(std::uint32_t id, void* buffer) override;
    std::int16_t SetAttribute(std::uint32_t id, const void* buffer) override;
    // The current entry's previous entry (0 for the first) / next entry (0
    // for the last); without a current entry: last error 11 and 0.
    std::int32_t StepBack() override;
    std::int32_t StepForward() override;
    std::int32_t Match(std::uint32_t id, const void* value, std::uint32_t flags) override;
    // No source: creates a remote entry named by the name's text
    // (CDirectory::CreateEntry's statuses). A recipient list: the current
    // entry becomes an addressee of its message (CRecipientList::AddEntry).
    // Any other source: 0, nothing happens.
    std::int16_t Add(CObjectList* source, std::int32_t value, const CRefString* name) override;
    std::int16_t Destroy() override;
    // The post-office record's last-entry link when it is not 0, else the
    // walk from the first entry; it becomes current.
    std::int32_t Last() override;
    // The directory's entry count (header low part plus the post-office
    // record's rest); no walk.
    std::int32_t Count() override;
    // The header's first-entry link.
    std::int32_t FirstEntry() override;

    // MeLocate on a directory list: a jump by index n into the name order.
    // step = n x 731 / Count (0 counts as 1), unsigned 32-bit, kept as 16
    // bits, then held within 1 .. 730. Step 1 is the first entry; otherwise,
    // with s = step - 2, the nearest entry (Match flags 8) to the two
    // characters 'A' + s / 28, 'A' + s % 28. The entry found, or 0.
    std::int32_t LocateIndex(std::uint32_t n);

    // ---- names ------------------------------------------------------------------
    // A name as typed into its stored form, in place: blanks (the space
    // character only) trimmed and squeezed; the first comma ends the last
    // part, blanks around it go. The text then holds the stored bytes (last
    // part, zero, and, when not empty, first part, zero); their count is the
    // answer. An empty text, blanks alone and a lone comma give 1, the empty
    // name.
    static std::size_t NormaliseName(std::string& text);
    // The current entry's name in list form ('Reed, Alma') and first-last
    // form ('Alma Reed'); empty without a current entry.
    std::string DisplayName();
    std::string FirstLastName();
    // The entry bearing that name (normalised first; case does not count),
    // through the name hash; 0 for none, for the empty name and for a text
    // over 255 characters. The list does not move.
    std::uint32_t FindByName(const char* text);

    // ---- searches in name order (see CDirectory) --------------------------------------
    std::uint32_t FindPrefixStart(const std::uint8_t* key, std::uint32_t length) {
        return directory_.FindPrefixStart(key, length);
    }
    int OrderedSearch(std::uint32_t* position, const std::uint8_t* key, std::uint32_t length) {
        return directory_.OrderedSearch(position, key, length);
    }
    // CDirectory's insertion point, started from the name's prefix start
    // (given back in *prefixStart when asked). In deferred mode, when that
    // start is the one the last added entry was found from, the walk starts
    // at that entry instead (bulk loading in name order).
    std::uint32_t FindInsertPoint(const std::uint8_t* name, std::uint32_t length, std::uint32_t* prefixStart = nullptr);
    // What the maintenance tells the list after adding an entry in deferred
    // mode.
    void RememberAdded(std::uint32_t entry, std::uint32_t prefixStart) {
        lastAdded_ = entry;
        lastPrefixStart_ = prefixStart;
    }
    std::uint32_t LastAdded() const { return lastAdded_; }
    std::uint32_t LastPrefixStart() const { return lastPrefixStart_; }

    CDirectory& Directory() { return directory_; }

private:
    std::uint32_t FindText(const char* text, std::uint32_t flags);
    // The texts of the buffer ids.
    std::string ShownAddress(std::uint32_t entry);
    std::string AddressText(std::uint32_t entry);
    std::string FullAddress(std::uint32_t entry);

    CDirectory directory_;
    std::uint32_t lastAdded_ = 0;
    std::uint32_t lastPrefixStart_ = 0;
};

// The type letter of an entry's flags (see 0x20000013).
char TypeLetter(std::uint16_t flags);

// The exported creation of a directory entry: `list` must be a directory
// list (else -1); the texts may be null. CDirectory::CreateEntry's status.
std::int16_t MeDirCreate(CObjectList* list, const char* name, std::uint16_t letter, const char* comments,
                         const char* address, const char* password);

}  // namespace orvo::postoffice
