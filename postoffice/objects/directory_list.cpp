/*
 * Implements the directory list over the directory database, where a position is the address of an
 * entry record. Moves follow each record's next and previous links. Finding goes to CDirectory's
 * name-ordered search, the name hash, or the number index. Attribute reads copy entry fields or
 * texts built from them through the Answer helpers, which fill the caller's buffer or allocate one
 * from the engine allocator. Attribute writes, Destroy and Add without a source pass CDirectory's
 * permission check and then run its maintenance with this list as the current position; in
 * deferred mode FindInsertPoint resumes from the entry given to RememberAdded.
 */
#include "postoffice/objects/directory_list.h"

#include <algorithm>
#include <cstring>

#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/name_hash.h"

namespace orvo::postoffice {
namespace {

// The engine string joining a name to the post office it is reached through.
constexpr int kStringAt = 3;

// `n` bytes of `data` into the caller's buffer or, without one, into `size`
// bytes (at least n) from the engine allocator; null when that fails.
void* Answer(void* buffer, const void* data, std::size_t n, std::size_t size) {
    // With the caller's buffer exactly n bytes are written and the caller must have room; without
    // one the block is max(n, size) bytes and zeroed first, so bytes past n read as zero.
    void* out = buffer;
    if (!out) {
        out = EngineAlloc(std::max(n, size));
        if (!out) return nullptr;
        std::memset(out, 0, std::max(n, size));
    }
    std::memcpy(out, data, n);
    return out;
}

// The size of T sets the byte count, so callers cast the value to choose a 16-bit or 32-bit
// answer.
template <typename T>
void* AnswerValue(void* buffer, T value) {
    return Answer(buffer, &value, sizeof value, sizeof value);
}

// A text of a buffer id into the caller's buffer (required), cut to the
// buffer's size.
void* AnswerIntoBuffer(void* buffer, const std::string& text) {
    // Null without a buffer, nothing written; at most kDirectoryTextBufferSize - 1 bytes go in
    // before the zero, so a 500-character text comes back as its first 399.
    if (!buffer) return nullptr;
    const std::size_t n = std::min(text.size(), kDirectoryTextBufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    static_cast<char*>(buffer)[n] = 0;
    return buffer;
}

// The text of an allocated id: the caller's buffer gets at most a text
// attribute's size; an allocated one the stated size (at least the text).
void* AnswerText(void* buffer, const std::string& text, std::size_t stated) {
    // The text is cut to kTextAttributeSize - 1 bytes and terminated on the stack; Answer copies n
    // + 1 bytes, and an allocated answer is the larger of n + 1 and stated, zeros filling the
    // rest.
    const std::size_t n = std::min(text.size(), kTextAttributeSize - 1);
    char copy[kTextAttributeSize];
    std::memcpy(copy, text.data(), n);
    copy[n] = 0;
    return Answer(buffer, copy, n + 1, stated);
}

// The name search key of a text: the text up to its first comma, a zero,
// then the rest without the blanks, tabs and line feeds right after the
// comma, and a final zero; *length counts the key without that final zero.
std::string SearchKey(const char* text, std::uint32_t* length) {
    // 'Reed,  Alma' becomes 'Reed', zero, 'Alma', zero, with *length 9; blanks before the comma
    // stay, and a text without a comma is kept whole.
    std::string key(text);
    const std::size_t comma = key.find(',');
    if (comma != std::string::npos) {
        std::size_t rest = comma + 1;
        while (rest < key.size() && (key[rest] == ' ' || key[rest] == '\t' || key[rest] == '\n')) ++rest;
        key = key.substr(0, comma) + '\0' + key.substr(rest);
    }
    *length = static_cast<std::uint32_t>(key.size());
    key.push_back('\0');
    return key;
}

const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

}  // namespace

// The tests run in order: a local entry is 'L' whatever its other bits, and the post-office bit
// wins over the alias bit.
char TypeLetter(std::uint16_t flags) {
    if (!(flags & kEntryNonLocal)) return 'L';
    if (flags & kEntryPostOffice) return (flags & kEntryThroughPostOffice) ? 'p' : 'P';
    if (flags & kEntryThroughPostOffice) return 'r';
    if (flags & kEntryAlias) return 'a';
    return 'R';
}

CDirectoryList::CDirectoryList(CDirectorySession* session)
    : CObjectList(session, LoginRule::AnyLogin), directory_(session) {
    // The base list starts its walk from the header's first-entry link; First() runs here, so a
    // new list already stands at the start of the name order.
    kind_ = kKindDirectory;
    chainWord_ = static_cast<std::int32_t>(kHdrFirstEntry);
    database_ = session->DirectoryDatabase();
    First();
}

// ---- moving -------------------------------------------------------------------------

std::int32_t CDirectoryList::FirstEntry() { return static_cast<std::int32_t>(database_->ReadLink(kHdrFirstEntry)); }

std::int32_t CDirectoryList::StepForward() {
    // The next link is read at the current record plus kEntryNext; a 0 there ends a forward walk.
    if (current_ == 0) {
        SetLastErrorWord(kLastErrorNoEntry);
        return 0;
    }
    return static_cast<std::int32_t>(database_->ReadLink(static_cast<std::uint32_t>(current_) + kEntryNext));
}

std::int32_t CDirectoryList::StepBack() {
    if (current_ == 0) {
        SetLastErrorWord(kLastErrorNoEntry);
        return 0;
    }
    // The first entry's previous link holds the header's first-entry offset rather than an entry,
    // so that value becomes 0.
    const std::uint32_t prev = database_->ReadLink(static_cast<std::uint32_t>(current_) + kEntryPrev);
    return prev == kHdrFirstEntry ? 0 : static_cast<std::int32_t>(prev);
}

std::int32_t CDirectoryList::Last() {
    // The last-entry link lives in the post-office record; a missing record or a 0 link falls back
    // to the base list's walk.
    const std::uint32_t po = database_->ReadLink(kHdrPostOfficeRecord);
    const std::uint32_t last = po ? database_->ReadLink(po + kPoLastEntry) : 0;
    if (last == 0) return CObjectList::Last();
    current_ = static_cast<std::int32_t>(last);
    return current_;
}

std::int32_t CDirectoryList::Count() { return static_cast<std::int32_t>(directory_.EntryCount()); }

std::int32_t CDirectoryList::LocateIndex(std::uint32_t n) {
    // An empty directory counts as 1 so the division below never divides by zero.
    std::uint32_t count = static_cast<std::uint32_t>(Count());
    if (count == 0) count = 1;
    // The product is unsigned 32-bit and wraps for large n; the mask keeps 16 bits before the
    // clamp to 1 .. 730.
    std::uint32_t step = (n * 731u / count) & 0xFFFFu;
    step = std::clamp<std::uint32_t>(step, 1, 730);
    // Step 1 leaves the key empty, which the nearest search places at the start of the name order.
    // For example, n 100 of 1,000 entries gives step 73, s 71 and key 'CP'.
    char key[3] = {};
    if (step != 1) {
        const std::uint32_t s = step - 2;
        key[0] = static_cast<char>('A' + s / 28);
        key[1] = static_cast<char>('A' + s % 28);
    }
    return Match(kDirAttrName, key, kMatchNearest);
}

// ---- finding --------------------------------------------------------------------------

std::int32_t CDirectoryList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    // A name search flagged to start from the current entry, and every id but name and number, go
    // to the base list.
    std::uint32_t found = 0;
    if (id == kDirAttrName && !(flags & kMatchFromCurrent)) {
        found = value ? FindText(static_cast<const char*>(value), flags) : 0;
    } else if (id == kDirAttrNumber) {
        std::int32_t number = 0;
        // memcpy reads the number whatever the value's alignment; a null value finds nothing.
        if (value) std::memcpy(&number, value, sizeof number);
        found = value ? directory_.EntryOfNumber(number) : 0;
    } else {
        return CObjectList::Match(id, value, flags);
    }
    // Only a hit moves the list: StartWalk runs, then the found entry becomes current; a miss
    // returns 0 and keeps the position.
    if (found != 0) {
        StartWalk();
        current_ = static_cast<std::int32_t>(found);
    }
    return static_cast<std::int32_t>(found);
}

std::uint32_t CDirectoryList::FindText(const char* text, std::uint32_t flags) {
    // The exact bit wins over any other bits; otherwise the flags must equal prefix or nearest
    // exactly, so any other combination finds nothing.
    if (flags & kMatchExactName) return FindByName(text);
    if (flags != kMatchPrefix && flags != kMatchNearest) return 0;
    std::uint32_t length = 0;
    const std::string key = SearchKey(text, &length);
    // The prefix start is looked up with the key's final zero counted (length + 1), the ordered
    // search from it without that zero.
    std::uint32_t at = FindPrefixStart(Bytes(key), length + 1);
    const int exact = OrderedSearch(&at, Bytes(key), length);
    // An OrderedSearch answer of 0 counts as a match; nearest takes the entry left in at either
    // way, prefix only on a match.
    return exact == 0 || flags == kMatchNearest ? at : 0;
}

std::size_t CDirectoryList::NormaliseName(std::string& text) {
    text = text.c_str();  // a C text ends at its first zero
    // A blank is kept only right after a non-blank, so leading blanks go and runs shrink to one: '
    // Van   Dyke' becomes 'Van Dyke'.
    std::string squeezed;
    for (char c : text)
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    const std::size_t comma = squeezed.find(',');
    // Without a comma the whole text is the last part; an empty result still gets its zero, giving
    // 1.
    if (comma == std::string::npos) {
        text = squeezed;
        text.push_back('\0');
        return text.size();
    }
    // 'Reed , Alma' splits into 'Reed ' and ' Alma' and is stored as 'Reed', zero, 'Alma', zero:
    // 10 bytes. Any later commas stay in the first part.
    std::string last = squeezed.substr(0, comma), first = squeezed.substr(comma + 1);
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (!first.empty() && first.front() == ' ') first.erase(0, 1);  // squeezed: one blank at most
    text = last;
    text.push_back('\0');
    // An empty first part adds no second zero, so 'Postmaster,' stores as 'Postmaster' and one
    // zero, and a lone comma gives 1.
    if (!first.empty()) {
        text += first;
        text.push_back('\0');
    }
    return text.size();
}

std::uint32_t CDirectoryList::FindByName(const char* text) {
    // The raw length is checked before normalising, so a long text padded with blanks is still
    // refused.
    if (!text || std::strlen(text) > kMaxNameText) return 0;
    std::string stored = text;
    const std::size_t length = NormaliseName(stored);
    // Length 1 is the empty name and anything over kMaxStoredName cannot be a stored name; both
    // answer 0 without a hash lookup.
    if (length <= 1 || length > kMaxStoredName) return 0;
    return database_->FindName(Bytes(stored), static_cast<std::uint32_t>(length));
}

std::string CDirectoryList::DisplayName() {
    // The stored name is read afresh on each call, so a rename shows at once.
    return current_ ? ListForm(ReadStoredName(*database_, static_cast<std::uint32_t>(current_))) : std::string();
}

std::string CDirectoryList::FirstLastName() {
    return current_ ? FirstLastForm(ReadStoredName(*database_, static_cast<std::uint32_t>(current_))) : std::string();
}

std::uint32_t CDirectoryList::FindInsertPoint(const std::uint8_t* name, std::uint32_t length,
                                              std::uint32_t* prefixStart) {
    const std::uint32_t start = FindPrefixStart(name, length);
    // The prefix start is reported before the shortcut is chosen, so the caller can hand it to
    // RememberAdded after inserting.
    if (prefixStart) *prefixStart = start;
    std::uint32_t from = start;
    // The remembered entry may have gone meanwhile: only a live one is a start.
    if (session_->DeferredMode() && lastAdded_ != 0 && start == lastPrefixStart_ &&
        IsValidEntry(static_cast<std::int32_t>(lastAdded_)) == 1)
        from = lastAdded_;
    return directory_.InsertPointFrom(from, name, length);
}

// ---- attributes ------------------------------------------------------------------------

std::string CDirectoryList::AddressText(std::uint32_t entry) {
    // The address record gives the stored text's length and location, and ReadStoredText reads the
    // bytes.
    const AddressRecord a = ReadAddressRecord(*database_, entry);
    return ReadStoredText(*database_, a.textLength, a.text);
}

std::string CDirectoryList::ShownAddress(std::uint32_t entry) {
    // A target (non-zero) is shown by its list-form name; without one the stored address text is
    // shown.
    const std::uint32_t target = directory_.Target(entry);
    return target ? ListForm(ReadStoredName(*database_, target)) : AddressText(entry);
}

std::string CDirectoryList::FullAddress(std::uint32_t entry) {
    // An alias 'Chief' of 'Reed, Alma' reached through 'Eastside' gives 'Chief (Reed, Alma)', then
    // engine string 3 and 'Eastside'.
    std::string text = ListForm(ReadStoredName(*database_, entry));
    if (database_->ReadWord(entry + kEntryFlags) & kEntryAlias) {
        const std::uint32_t target = directory_.AliasTarget(entry);
        // When the alias target comes back 0 the whole answer is empty, not the bare name.
        if (target == 0) return {};
        text += " (" + ListForm(ReadStoredName(*database_, target)) + ")";
    }
    if (const std::uint32_t office = directory_.RoutePostOffice(entry))
        text += EngineString(kStringAt) + ListForm(ReadStoredName(*database_, office));
    return text;
}

void* CDirectoryList::GetAttribute(std::uint32_t id, void* buffer) {
    // This check comes before the switch, so base-list ids also fail here while the list has no
    // current entry.
    if (current_ == 0) {
        SetLastErrorWord(kLastErrorNoEntry);
        return nullptr;
    }
    const auto at = static_cast<std::uint32_t>(current_);
    switch (id) {
        case kAttrRecord: {
            std::uint8_t record[kEntrySize];
            // The raw kEntrySize bytes at the position, copied unchanged.
            database_->ReadBytes(at, record, kEntrySize);
            return Answer(buffer, record, kEntrySize, kEntrySize);
        }
        case kDirAttrRoute: return AnswerValue<std::uint32_t>(buffer, directory_.RoutePostOffice(at));
        case kDirAttrName: {
            // Walks read every name: no allocation but the answer's.
            std::uint8_t stored[kMaxStoredName];
            // A length over kMaxStoredName is taken as 0, so the stack buffer is never overrun;
            // nothing is then read and the name comes back empty.
            std::uint32_t length = database_->ReadWord(at + kEntryNameLength);
            if (length > kMaxStoredName) length = 0;  // damaged: empty
            if (length) database_->ReadBytes(database_->ReadLink(at + kEntryNameText), stored, length);
            char text[kTextAttributeSize];
            const std::size_t n = ListFormInto(stored, length, text, sizeof text);
            // For 'Reed, Alma' from a 10-byte stored name, n is 10; Answer copies 11 bytes, and an
            // allocated answer is at least the stored length + 1.
            return Answer(buffer, text, n + 1, length + 1);
        }
        case kDirAttrFirstLastName: {
            const std::string stored = ReadStoredName(*database_, at);
            // The allocated size asked for is the stored length + 1, while AnswerText still cuts
            // the text to kTextAttributeSize - 1.
            return AnswerText(buffer, FirstLastForm(stored), stored.size() + 1);
        }
        case kDirAttrComments: {
            const DirectoryEntry e = ReadEntry(*database_, at);
            return AnswerText(buffer, ReadStoredText(*database_, e.commentsLength, e.comments),
                              static_cast<std::size_t>(e.commentsLength) + 1);
        }
        // These texts can join several names, so they need the caller's fixed buffer; without one
        // they answer null and nothing is built.
        case kDirAttrShownAddress: return buffer ? AnswerIntoBuffer(buffer, ShownAddress(at)) : nullptr;
        case kDirAttrAddressText: return buffer ? AnswerIntoBuffer(buffer, AddressText(at)) : nullptr;
        case kDirAttrFullAddress: return buffer ? AnswerIntoBuffer(buffer, FullAddress(at)) : nullptr;
        case kDirAttrShownAddressLength:
            // Counted on the uncut text plus its zero and narrowed to 16 bits, so the value can be
            // larger than what AnswerIntoBuffer writes.
            return buffer ? AnswerValue(buffer, static_cast<std::uint16_t>(ShownAddress(at).size() + 1)) : nullptr;
        case kDirAttrAddressTextLength:
            return buffer ? AnswerValue(buffer, static_cast<std::uint16_t>(AddressText(at).size() + 1)) : nullptr;
        // The stored comments length word is answered as is, with no + 1 added here.
        case kDirAttrCommentsLength: return AnswerValue(buffer, database_->ReadWord(at + kEntryCommentsLength));
        case kDirAttrNameLength: {
            const std::string stored = ReadStoredName(*database_, at);
            // The list form is capped at kTextAttributeSize - 1 before the + 1: 'Reed, Alma' gives
            // 11.
            const std::size_t n = std::min(ListForm(stored).size(), kTextAttributeSize - 1);
            return AnswerValue(buffer, static_cast<std::uint16_t>(n + 1));
        }
        case kDirAttrFlags: return AnswerValue(buffer, database_->ReadWord(at + kEntryFlags));
        case kDirAttrTypeLetter:
            // The letter is widened to 16 bits, the form SetAttribute reads back for this id.
            return AnswerValue(buffer, static_cast<std::uint16_t>(TypeLetter(database_->ReadWord(at + kEntryFlags))));
        case kDirAttrLoginDate: return AnswerValue(buffer, ReadEntry(*database_, at).loginDate);
        case kDirAttrLoginTime: return AnswerValue(buffer, ReadEntry(*database_, at).loginTime);
        case kDirAttrNumber: return AnswerValue(buffer, database_->ReadLink(at + kEntryNumber));
        default: return CObjectList::GetAttribute(id, buffer);
    }
}

std::int16_t CDirectoryList::SetAttribute(std::uint32_t id, const void* buffer) {
    // A null value fails before the accepted ids are checked, so those answer 0 only for a
    // non-null value.
    if (!buffer) return -1;
    if (id == kDirAttrAccepted23 || id == kDirAttrAccepted24) return 0;
    const bool maintenance = id == kDirAttrName || id == kDirAttrComments || id == kDirAttrShownAddress ||
                             id == kDirAttrAddressText || id == kDirAttrPassword || id == kDirAttrFlags ||
                             id == kDirAttrTypeLetter;
    // Ids outside this set go to CObjectList without the directory permission check.
    if (!maintenance) return CObjectList::SetAttribute(id, buffer);
    // The permission check comes before the position check, so a refused login gets its status
    // even without a current entry.
    if (const std::int16_t status = directory_.MayChangeDirectory()) return status;
    if (current_ == 0) return -1;
    const auto* text = static_cast<const char*>(buffer);
    switch (id) {
        case kDirAttrName: return directory_.Rename(*this, text);
        case kDirAttrComments: return directory_.SetComments(*this, text);
        case kDirAttrShownAddress: return directory_.SetAddress(*this, text);
        case kDirAttrAddressText: return directory_.SetAddressText(*this, text);
        case kDirAttrPassword: return directory_.SetPassword(*this, text);
        // kDirAttrFlags and kDirAttrTypeLetter both land here: the value's first 16-bit word is
        // read by memcpy, and its low byte is the letter.
        default: {
            std::uint16_t letter = 0;
            std::memcpy(&letter, buffer, sizeof letter);
            return directory_.SetType(*this, static_cast<char>(letter & 0xFF));
        }
    }
}

std::int16_t CDirectoryList::Destroy() {
    // The checks run in the same order as in SetAttribute: permission first, then a current entry.
    if (const std::int16_t status = directory_.MayChangeDirectory()) return status;
    if (current_ == 0) return -1;
    const auto entry = static_cast<std::uint32_t>(current_);
    const std::int16_t status = directory_.DeleteEntry(*this, true);
    // The list moves off a deleted entry: to the one that followed it, else
    // the one before, else nowhere.
    if (status == 0 && (database_->ReadWord(entry + kEntryFlags) & kEntryDeleted)) {
        // The links are read from the record after DeleteEntry, once its deleted flag confirms the
        // removal. Each neighbour must pass IsValidEntry, and a previous link of kHdrFirstEntry is
        // the header, so it is skipped.
        const std::uint32_t next = database_->ReadLink(entry + kEntryNext);
        const std::uint32_t prev = database_->ReadLink(entry + kEntryPrev);
        if (next != 0 && IsValidEntry(static_cast<std::int32_t>(next)) == 1)
            current_ = static_cast<std::int32_t>(next);
        else if (prev != kHdrFirstEntry && IsValidEntry(static_cast<std::int32_t>(prev)) == 1)
            current_ = static_cast<std::int32_t>(prev);
        else
            current_ = FirstEntry();
    }
    // The maintenance status comes back whether or not the list moved.
    return status;
}

std::int16_t CDirectoryList::Add(CObjectList* source, std::int32_t value, const CRefString* name) {
    // dynamic_cast picks out a recipient list, and the value passes to its AddEntry as an unsigned
    // word.
    if (auto* recipients = dynamic_cast<CRecipientList*>(source))
        return recipients->AddEntry(*this, static_cast<std::uint32_t>(value), name);
    if (source) return 0;
    // Creates type 'R' with empty comments, address and password; a null name gives the empty
    // text.
    return directory_.CreateEntry(*this, name ? name->Text() : "", 'R', "", "", "");
}

std::int16_t MeDirCreate(CObjectList* list, const char* name, std::uint16_t letter, const char* comments,
                         const char* address, const char* password) {
    // dynamic_cast turns a null list or a list of another kind into -1; the letter is the low byte
    // of the 16-bit value.
    auto* directory = dynamic_cast<CDirectoryList*>(list);
    if (!directory) return -1;
    return directory->Directory().CreateEntry(*directory, name, static_cast<char>(letter & 0xFF), comments, address,
                                              password);
}

}  // namespace orvo::postoffice
