// The directory's maintenance: creating, renaming, retyping, readdressing
// and deleting entries, with the chain, the three indexes, the counts, the
// user files, the entries that lead to an entry and the member lists that
// copy its name kept in step (see directory.h).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/base/faults/faults.h"
#include "platform/base/files/files.h"
#include "postoffice/include/status.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/password_policy.h"
#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/packed_date.h"

namespace orvo::postoffice {
namespace {

// AddEntry and SetType refuse with kNoSpace when the free-space query succeeds and reports fewer
// than this many bytes; if the query itself fails, the check is skipped and the work goes ahead.
constexpr std::uint64_t kMinFreeBytes = 8192;
// A stored text with its zero (comments, an address text).
constexpr std::size_t kMaxStoredText = 127;
// The limit on an address as typed or shown, checked by CreateEntry, SetAddress and SetType. The
// part actually stored is held to kMaxStoredText separately, so a long text can pass here and
// still fail later with kTooLong.
constexpr std::size_t kMaxShownAddress = 259;
// One byte of the zero-filled password record stays free, so the longest accepted password still
// ends in a zero byte. SetPassword stores text.size() + 1 as the length.
constexpr std::size_t kMaxPasswordText = kPasswordRecordSize - 1;
// Once PostOfficeCount reaches this, AddEntry and SetType raise kPostOfficesFull before they try
// to make a post-office entry.
constexpr std::uint16_t kMaxPostOffices = 0xFFFF;

// Pending-work bits of deferred mode.
enum : std::uint32_t {
    // DeleteEntry sets this in deferred mode for an entry that is not a post office.
    // RunDeferredWork then reconciles the shared containers, the shared lists and every personal
    // list file.
    kPendingDeleted = 0x01,
    kPendingRenamed = 0x02,
    // A deleted or renamed post office touches only the shared containers in RunDeferredWork. Its
    // members never sit in shared lists or personal lists, as UpdateAllMemberships also shows.
    kPendingOfficeDeleted = 0x04,
    kPendingOfficeRenamed = 0x08,
    // AddEntry sets this for a new post office, or for a new 'A' entry that did not become an
    // alias. RunDeferredWork then re-resolves every plain address so that it can link to the new
    // entry.
    kPendingAttach = 0x10,
};

// Address flags an address replaces.
constexpr std::uint16_t kAddressFlags =
    kEntryHasAddress | kEntryThroughPostOffice | kEntryColonAddress | 0x0020 | kEntryAlias;

// Byte views for the storage calls. Length narrows the size to 32 bits, and callers keep texts far
// below that through the name and text limits.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::uint32_t Length(const std::string& s) { return static_cast<std::uint32_t>(s.size()); }

// A null pointer becomes an empty string, so every setter treats a null value the same as an empty
// one.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// The first token of an address: between a leading double quote and the
// next one, or up to the first blank; *after is where the text after the
// token (and its closing quote) begins.
std::string FirstToken(const std::string& text, std::size_t* after) {
    // A quoted token runs to the next quote. For "Ann Lee" jones the closing quote sits at index
    // 8, so the token is Ann Lee, *after is 9, and SkipBlanks leaves jones.
    if (!text.empty() && text[0] == '"') {
        const std::size_t close = text.find('"', 1);
        // With no closing quote, the token is everything after the opening quote and nothing
        // follows it.
        if (close == std::string::npos) {
            *after = text.size();
            return text.substr(1);
        }
        *after = close + 1;
        return text.substr(1, close - 1);
    }
    // An unquoted token ends at the first blank. For HUB jones, blank is 3, so the token is HUB
    // and *after is 3. Text with no blank is a token in full.
    const std::size_t blank = text.find(' ');
    *after = blank == std::string::npos ? text.size() : blank;
    return text.substr(0, *after);
}

// Only spaces are skipped. A start past the end gives an empty string instead of an out-of-range
// substr.
std::string SkipBlanks(const std::string& text, std::size_t from) {
    while (from < text.size() && text[from] == ' ') ++from;
    return text.substr(std::min(from, text.size()));
}

// Two stored names are the same name (case and the order of the parts
// aside) when their first-last keys agree.
bool SameName(const std::string& a, const std::string& b) {
    // If either text yields no first-last key, the names do not count as the same, even when both
    // texts are equal.
    std::string ka, kb;
    return HashKeyOf(Bytes(a), Length(a), &ka) && HashKeyOf(Bytes(b), Length(b), &kb) && ka == kb;
}

// A case-blind comparison of the first n characters through CharUpper. A text shorter than n never
// matches. UnlinkEntry uses it to ask whether the next entry shares the prefix that a slot stands
// for.
bool SamePrefix(const std::string& a, const std::string& b, std::size_t n) {
    if (a.size() < n || b.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (CharUpper(static_cast<std::uint8_t>(a[i])) != CharUpper(static_cast<std::uint8_t>(b[i]))) return false;
    return true;
}

// The stored form of a name as typed; 0 for a text over the name limit.
std::size_t StoredForm(const std::string& text, std::string* stored) {
    // An over-long text returns 0 and leaves *stored alone. Otherwise the result is the length
    // NormaliseName reports, and every caller rejects a result of 1 or less as no name.
    if (text.size() > kMaxNameText) return 0;
    *stored = text;
    return CDirectoryList::NormaliseName(*stored);
}

// Test hook: where a maintenance step stops a client to kill it there.
faults::StepHook<MaintenanceStep> stepHook;

// Shorthand inside this file. It goes through ReachMaintenanceStep so that the step hook sees
// every step.
void Reach(MaintenanceStep step) { ReachMaintenanceStep(step); }

}  // namespace

// The entry point that runs the hook installed for tests at the given step.
void ReachMaintenanceStep(MaintenanceStep step) { stepHook.Reach(step); }

// Replaces the installed hook; tests use it to stop a client at one of the steps named by Reach.
void SetMaintenanceStepHookForTesting(std::function<void(MaintenanceStep)> hook) { stepHook.Set(std::move(hook)); }

// ---- small pieces ----------------------------------------------------------------

std::int16_t CDirectory::MayChangeDirectory() {
    // Returns 0 when allowed and kNotPermitted otherwise. A post-office session allows an
    // administrator login or a post-office-name login; any other session allows only the
    // post-office-name login.
    const std::uint32_t login = session_->LoginType();
    if (session_->IsPostOfficeSession())
        return login == kLoginAdmin || login == kLoginPostOfficeName ? 0 : kNotPermitted;
    return login == kLoginPostOfficeName ? 0 : kNotPermitted;
}

// An entry counts as live only when its record fits in the file, it is not flagged deleted, and
// the number index still maps its number back to this very offset. Each writer checks this again
// after BeginUpdate, because the entry was found before the bracket was taken.
bool CDirectory::Chained(std::uint32_t entry) {
    if (entry == 0 || !RecordFits(*db_, entry, kEntrySize)) return false;
    if (db_->ReadWord(entry + kEntryFlags) & kEntryDeleted) return false;
    return EntryOfNumber(static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber))) == entry;
}

std::int32_t CDirectory::OwnerNumber() {
    // A header owner of 0 is read as number 1, so a directory with no recorded owner treats entry
    // number 1 as its owner.
    const auto owner = static_cast<std::int32_t>(db_->ReadLink(kHdrOwner));
    return owner == 0 ? 1 : owner;
}

// With no current entry, this returns 0, *number is 0 and *isOwner is false. SetType and
// DeleteEntry both rely on that to refuse early.
std::uint32_t CDirectory::CurrentEntry(CDirectoryList& list, std::int32_t* number, bool* isOwner) {
    const auto entry = static_cast<std::uint32_t>(list.Current());
    *number = entry == 0 ? 0 : static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber));
    *isOwner = entry != 0 && *number == OwnerNumber();
    return entry;
}

std::uint32_t CDirectory::NumberSlot(std::int32_t number, bool create) {
    // The number is looked up in the header's entry index, together with the post-office record's
    // extension count (at +20) and its table (at +24). A directory with no post-office record
    // searches with a count of 0. Only when nothing is found and create is set is a new slot made
    // in the header index.
    const std::uint32_t po = PostOfficeRecord();
    const std::uint32_t extCount = po ? db_->ReadLink(po + 20) : 0;
    const std::uint32_t slot = db_->NumberEntry(kHdrEntryIndex, extCount, po ? po + 24 : 0, number);
    if (slot != 0 || !create) return slot;
    return db_->IndexEntry2(kHdrEntryIndex, 4, number);
}

std::uint32_t CDirectory::FindStoredName(const std::string& stored) {
    // Names of one byte or less, or longer than kMaxStoredName, are never looked up and read as
    // not found (0).
    if (stored.size() <= 1 || stored.size() > kMaxStoredName) return 0;
    return db_->FindName(Bytes(stored), Length(stored));
}

std::string CDirectory::ShownAddressOf(std::uint32_t entry) {
    // An entry linked to a target shows the target's name in list form. Any extra text kept in the
    // address record is not part of this result. An unlinked entry shows its stored address text.
    if (const std::uint32_t target = Target(entry)) return ListForm(ReadStoredName(*db_, target));
    const AddressRecord a = ReadAddressRecord(*db_, entry);
    return ReadStoredText(*db_, a.textLength, a.text);
}

void CDirectory::WriteAddressRecord(std::uint32_t entry, const std::string& text, std::int32_t target) {
    // A record is allocated only when there is something to store. Clearing an entry that never
    // had a record writes nothing. An existing record that does not fit in the file is a fault.
    std::uint32_t record = db_->ReadLink(entry + kEntryAddress);
    if (record == 0) {
        if (text.empty() && target == 0) return;
        record = db_->AllocRecord(entry + kEntryAddress, kAddressRecordSize);
    } else if (!RecordFits(*db_, record, kAddressRecordSize)) {
        db_->Fail(kGeneral);
    }
    // The stored length counts the terminating zero, so jones is stored as 6. Empty text stores
    // length 0 and a null text link. The target is kept as an entry number, with 0 meaning none.
    const auto length = static_cast<std::uint16_t>(text.empty() ? 0 : text.size() + 1);
    db_->WriteWord(record + kAddressTextLength, length);
    db_->WriteLink(record + kAddressText, length ? db_->StoreText(length, text.c_str()) : 0);
    db_->WriteLink(record + kAddressTarget, static_cast<std::uint32_t>(target));
}

void CDirectory::ReleaseNumber(std::int32_t number) {
    // Numbers below 1 are ignored. The bit is cleared inside an update bracket of its own, so this
    // must not be called from inside another bracket's work that expects the number to stay taken.
    if (number < 1) return;
    db_->BeginUpdate();
    db_->ClearNumber(kHdrEntryBitmap, number);
    db_->EndUpdate();
}

// ---- the chain and the indexes --------------------------------------------------

std::uint32_t CDirectory::WriteEntry(std::uint32_t entry, std::uint32_t point, const std::string& stored,
                                     bool newNumber) {
    // Entry 0 asks for a new record. Rename passes its existing record with newNumber false, so
    // the record keeps its number and number slot, and only the name, the chain position and the
    // indexes are rewritten.
    if (entry == 0) entry = db_->AllocRecord(0, kEntrySize);
    if (newNumber) {
        AdjustEntryCount(1);
        // The lowest free bit in the entry bitmap becomes the number. The number slot is made if
        // it is missing, so EntryOfNumber, and through it Chained, finds the entry from then on.
        const std::int32_t number = db_->TakeLowestFreeNumber(kHdrEntryBitmap);
        db_->WriteLink(NumberSlot(number, true), entry);
        db_->WriteLink(entry + kEntryNumber, static_cast<std::uint32_t>(number));
    }
    // Unlike comments and addresses, the name is stored with exactly the length the stored form
    // has, with no added terminator.
    const auto length = static_cast<std::uint16_t>(stored.size());
    db_->WriteWord(entry + kEntryNameLength, length);
    db_->WriteLink(entry + kEntryNameText, db_->StoreText(length, stored.data()));
    // After the insertion point (an entry, or the header's first-entry link).
    const std::uint32_t next = db_->ReadLink(point + kEntryNext);
    db_->WriteLink(entry + kEntryNext, next);
    db_->WriteLink(entry + kEntryPrev, point);
    // When nothing follows, the new entry is the last one, and the post-office record's last-entry
    // link has to follow it.
    if (next != 0) {
        db_->WriteLink(next + kEntryPrev, entry);
    } else if (const std::uint32_t po = PostOfficeRecord()) {
        db_->WriteLink(po + kPoLastEntry, entry);
    }
    // The predecessor's forward link is written last, after the new entry's own links and the
    // successor's back link are already set.
    db_->WriteLink(point + kEntryNext, entry);
    db_->HashInsert(Bytes(stored), length, entry);
    // Each prefix slot along the name names the first entry in name order.
    std::uint8_t held[kMaxStoredName];
    // The prefix index is a tree of tables with 8-byte slots: +0 links to the next character's
    // table and +4 names the first entry, in name order, with that prefix. The walk stops at a
    // character with no slot or where no deeper table exists.
    std::uint32_t table = db_->ReadLink(kHdrPrefixIndex);
    Steps steps(this);
    for (std::size_t i = 0; i < stored.size() && table != 0; ++i, steps.Step()) {
        const int slot = PrefixSlotOf(static_cast<std::uint8_t>(stored[i]));
        if (slot < 0) break;
        const std::uint32_t at = table + 8 * static_cast<std::uint32_t>(slot);
        const std::uint32_t first = db_->ReadLink(at + 4);
        if (first == 0 || first == entry) {
            db_->WriteLink(at + 4, entry);
        } else {
            const std::uint32_t n = NameBytes(first, held);
            // A slot is taken over only when its present entry sorts after the new name. Inserting
            // BAKER where the B slot names BROWN makes the slot name BAKER, while inserting CARTER
            // under a C slot naming BAKER-less CAIN leaves CAIN.
            if (CompareStoredNames(held, n, Bytes(stored), length) > 0) db_->WriteLink(at + 4, entry);
        }
        table = db_->ReadLink(at);
    }
    return entry;
}

void CDirectory::UnlinkEntry(std::uint32_t entry) {
    const std::string own = ReadStoredName(*db_, entry);
    // A record with no readable name cannot be taken out of the hash or prefix indexes, so it is
    // treated as damage.
    if (own.empty()) db_->Fail(kGeneral);
    const std::uint32_t prev = db_->ReadLink(entry + kEntryPrev);
    const std::uint32_t next = db_->ReadLink(entry + kEntryNext);
    // A chain whose links disagree is damage: unlinking on it would lose entries.
    if ((prev != kHdrFirstEntry && !RecordFits(*db_, prev, kEntrySize)) || db_->ReadLink(prev + kEntryNext) != entry)
        db_->Fail(kGeneral);
    if (next != 0 && (!RecordFits(*db_, next, kEntrySize) || db_->ReadLink(next + kEntryPrev) != entry))
        db_->Fail(kGeneral);
    db_->HashRemove(Bytes(own), Length(own), entry);
    // The successor's name is read before any link changes. In name order it is the only candidate
    // to inherit a prefix slot this entry held.
    const std::string following = next ? ReadStoredName(*db_, next) : std::string();
    std::uint32_t table = db_->ReadLink(kHdrPrefixIndex);
    Steps steps(this);
    for (std::size_t i = 0; i < own.size() && table != 0; ++i, steps.Step()) {
        const int slot = PrefixSlotOf(static_cast<std::uint8_t>(own[i]));
        if (slot < 0) break;
        const std::uint32_t at = table + 8 * static_cast<std::uint32_t>(slot);
        if (db_->ReadLink(at + 4) == entry) {
            // A slot is handed to the next entry when that entry shares the first i+1 characters,
            // or when the slot is the catch-all kPrefixOtherSlot; otherwise it is emptied.
            // Unlinking BAKER ahead of BROWN gives the B slot to BROWN but clears the BA slot.
            const bool keeps =
                next != 0 && (slot == static_cast<int>(kPrefixOtherSlot) || SamePrefix(own, following, i + 1));
            db_->WriteLink(at + 4, keeps ? next : 0);
        }
        table = db_->ReadLink(at);
    }
    db_->WriteLink(prev + kEntryNext, next);
    if (next != 0) {
        db_->WriteLink(next + kEntryPrev, prev);
    } else if (const std::uint32_t po = PostOfficeRecord()) {
        // Removing the last entry moves the last-entry link back to the predecessor, or to 0 when
        // the chain is now empty.
        db_->WriteLink(po + kPoLastEntry, prev == kHdrFirstEntry ? 0 : prev);
    }
}

// ---- creating ------------------------------------------------------------------------

std::int16_t CDirectory::CreateEntry(CDirectoryList& list, const char* name, char letter, const char* comments,
                                     const char* address, const char* password) {
    // Only CreateEntry checks the login kind here. The other setters in this file do not call
    // MayChangeDirectory.
    if (const std::int16_t status = MayChangeDirectory()) return status;
    const std::string text = Text(name), remark = Text(comments), where = Text(address), secret = Text(password);
    std::string stored;
    if (text.size() > kMaxNameText) return kTooLong;
    const std::size_t length = StoredForm(text, &stored);
    // A name that normalises to one byte or less is refused with kNotPermitted, whereas Rename
    // gives kGeneral for the same case.
    if (length <= 1) return kNotPermitted;
    if (length > kMaxStoredName) return kTooLong;
    // Comments must fit with their terminating zero in kMaxStoredText. The address is held only to
    // its shown limit here, and ApplyAddress checks the stored part later.
    if (remark.size() + 1 > kMaxStoredText || where.size() > kMaxShownAddress || secret.size() > kMaxPasswordText)
        return kTooLong;
    // An early answer made without the update bracket. AddEntry asks again once it holds the
    // bracket.
    if (FindStoredName(stored)) return kNameTaken;
    return AddEntry(list, stored, letter, remark, where, secret);
}

std::int16_t CDirectory::AddEntry(CDirectoryList& list, const std::string& stored, char letter,
                                  const std::string& comments, const std::string& address,
                                  const std::string& password) {
    // Shared by CreateEntry and by SetType's recreation of an entry. stored has already been
    // normalised and checked against the name limits by the caller.
    std::uint64_t freeBytes = 0, total = 0;
    if (files::GetDiskFreeSpace(session_->Path(), &freeBytes, &total) && freeBytes < kMinFreeBytes) return kNoSpace;
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    std::uint16_t flags = 0;
    // 'A' and 'R' give a non-local entry and 'P' a non-local post office. Any other letter, such
    // as 'L', leaves the flags at 0, which makes a local entry.
    if (up == 'A' || up == 'R') flags = kEntryNonLocal;
    if (up == 'P') flags = kEntryNonLocal | kEntryPostOffice;
    if ((flags & kEntryNonLocal) && NonLocalCount() >= kEntryCountLimit) session_->RaiseError(kDirectoryFull);
    if (up == 'P' && PostOfficeCount() >= kMaxPostOffices) session_->RaiseError(kPostOfficesFull);
    // The list position is saved so that each failure path can restore it. Reset is done before
    // the bracket, and the list is then moved onto the new entry.
    const std::int32_t before = list.Current();
    list.Reset();
    db_->BeginUpdate();
    // Again inside the bracket: another administrator may have made the name.
    if (FindStoredName(stored)) {
        db_->EndUpdate();
        list.SetPosition(before);
        return kNameTaken;
    }
    std::uint32_t prefixStart = 0;
    // FindInsertPoint returns the chain predecessor in name order, plus a prefix start that is
    // used only by RememberAdded in deferred mode.
    const std::uint32_t point = list.FindInsertPoint(Bytes(stored), Length(stored), &prefixStart);
    const std::uint32_t entry = WriteEntry(0, point, stored, true);
    list.SetPosition(static_cast<std::int32_t>(entry));
    db_->WriteWord(entry + kEntryFlags, flags);
    if (flags & kEntryNonLocal) AdjustNonLocalCount(1);
    if (flags & kEntryPostOffice) AdjustPostOfficeCount(1);
    if (!comments.empty()) {
        const auto length = static_cast<std::uint16_t>(comments.size() + 1);
        db_->WriteWord(entry + kEntryCommentsLength, length);
        db_->WriteLink(entry + kEntryComments, db_->StoreText(length, comments.c_str()));
    }
    if (!address.empty()) {
        // If the address is refused, the bracket is closed and the entry is taken back with a
        // non-cascading delete. That delete leaves member lists, user files and references alone,
        // since none exist yet.
        if (const std::int16_t status = ApplyAddress(entry, address)) {
            db_->EndUpdate();
            (void)DeleteEntry(list, false);
            list.SetPosition(before);
            return status;
        }
        flags = db_->ReadWord(entry + kEntryFlags);
        // An entry routed through a post office or made an alias of another entry gets no user
        // file of its own.
        if (flags & (kEntryThroughPostOffice | kEntryAlias)) {
            flags |= kEntryNoUserFile;
            db_->WriteWord(entry + kEntryFlags, flags);
        }
    }
    db_->EndUpdate();
    if (session_->DeferredMode()) list.RememberAdded(entry, prefixStart);
    Reach(MaintenanceStep::EntryWritten);
    const auto number = static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber));
    std::int16_t status = 0;
    // The user file and the password are set up outside the bracket. If either fails, the entry is
    // taken back again, without cascade, and the caller's position is restored.
    if (!(flags & kEntryNoUserFile)) status = CreateUserFile(number);
    if (status == 0 && !password.empty()) status = SetPassword(list, password.c_str());
    if (status != 0) {
        list.SetPosition(static_cast<std::int32_t>(entry));
        (void)DeleteEntry(list, false);
        list.SetPosition(before);
        return status;
    }
    if (!session_->DeferredMode()) {
        // In immediate mode a new post office at once takes over the plain addresses that name it.
        // Deferred mode only records the work for RunDeferredWork.
        if (up == 'P') AttachToPostOffice(entry);
    } else if (std::uint32_t* pending = session_->DeferredWorkWord()) {
        if (up == 'P' || (up == 'A' && !(flags & kEntryAlias))) *pending |= kPendingAttach;
    }
    UpdateDirectoryUpdatesMembership(list);
    RecordChange(entry);
    return 0;
}

// ---- addresses -------------------------------------------------------------------------

std::uint32_t CDirectory::ResolveAddress(std::uint32_t entry, const std::string& text, std::string* rest) {
    // The whole text is tried as an entry name first. Only if that fails, and there is text after
    // the first token, is the token tried, with what follows it kept in *rest. For HUB jones the
    // target is the HUB entry and *rest is jones.
    std::string stored;
    std::uint32_t target = 0;
    rest->clear();
    if (StoredForm(text, &stored) > 1) target = FindStoredName(stored);
    if (target == 0) {
        std::size_t after = 0;
        const std::string token = FirstToken(text, &after);
        if (token.size() < text.size() && StoredForm(token, &stored) > 1) {
            target = FindStoredName(stored);
            if (target) *rest = SkipBlanks(text, after);
        }
    }
    // The entry itself, or a target whose own targets lead back to it, is
    // no target: a cycle would never end.
    Steps steps(this);
    // The target's own chain of targets is followed. If entry appears anywhere on it, including as
    // the target itself, the text counts as plain and *rest is cleared. So if Y already leads to
    // X, X can never be addressed to Y.
    for (std::uint32_t at = target; at != 0; at = Target(at), steps.Step()) {
        if (at == entry) {
            rest->clear();
            return 0;
        }
    }
    return target;
}

void CDirectory::LinkToTarget(std::uint32_t entry, std::uint32_t target, const std::string& rest) {
    // All address flags are cleared first, so an entry that was once an alias does not stay one
    // when it is relinked through a post office.
    std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    flags &= static_cast<std::uint16_t>(~kAddressFlags);
    const std::uint16_t targetFlags = db_->ReadWord(target + kEntryFlags);
    if (targetFlags & kEntryPostOffice) {
        // Going through a post office also zeroes the 8 bytes at the entry's login date.
        flags |= kEntryHasAddress | kEntryThroughPostOffice;
        const std::uint8_t zeros[8] = {};
        db_->WriteBytes(entry + kEntryLoginDate, zeros, sizeof zeros);
    } else {
        flags |= kEntryHasAddress | kEntryAlias;
    }
    db_->WriteWord(entry + kEntryFlags, flags);
    WriteAddressRecord(entry, rest, static_cast<std::int32_t>(db_->ReadLink(target + kEntryNumber)));
    // The target is flagged as a target, so that DeleteEntry calls DetachFromEntry for it and the
    // entries that lead to it get plain text back.
    if (!(targetFlags & kEntryIsTarget)) db_->WriteWord(target + kEntryFlags, targetFlags | kEntryIsTarget);
}

std::int16_t CDirectory::ApplyAddress(std::uint32_t entry, const std::string& text) {
    std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    // A local entry can take an address only in a post-office session.
    if (!(flags & kEntryNonLocal) && !session_->IsPostOfficeSession()) return kGeneral;
    std::string rest;
    const std::uint32_t target = ResolveAddress(entry, text, &rest);
    if (target == 0) {
        // With no target, the whole text is stored as typed, and it must fit in kMaxStoredText
        // with its zero. Every routing flag, and the keeps-user-file flag, is dropped.
        if (text.size() + 1 > kMaxStoredText) return kTooLong;
        flags &= static_cast<std::uint16_t>(
            ~(kEntryThroughPostOffice | kEntryColonAddress | 0x0020 | kEntryAlias | kEntryKeepsUserFile));
        flags |= kEntryHasAddress;
        if (flags & kEntryPostOffice) {
            const std::size_t colon = text.find(':'), blank = text.find(' ');
            // Only post-office entries get the colon flag, and only when a colon comes before the
            // first blank: X:Y Z has its colon at 1 and its blank at 3, so it qualifies.
            if (colon != std::string::npos && (blank == std::string::npos || colon < blank))
                flags |= kEntryColonAddress;
        }
        db_->WriteWord(entry + kEntryFlags, flags);
        WriteAddressRecord(entry, text, 0);
        return 0;
    }
    // A linked address stores only the text after the target's name, and that part alone is held
    // to the stored-text limit.
    if (rest.size() + 1 > kMaxStoredText) return kTooLong;
    LinkToTarget(entry, target, rest);
    return 0;
}

std::int16_t CDirectory::SetAddress(CDirectoryList& list, const char* value) {
    const auto entry = static_cast<std::uint32_t>(list.Current());
    if (entry == 0) return kGeneral;
    const std::string text = Text(value);
    if (text.size() > kMaxShownAddress) return kTooLong;
    const std::uint16_t was = db_->ReadWord(entry + kEntryFlags);
    // The same rule as ApplyAddress is checked early, so that a refused call does not open a
    // bracket.
    if (!session_->IsPostOfficeSession() && !(was & kEntryNonLocal)) return kGeneral;
    // Comparing with the shown form means that giving back exactly what is shown changes nothing
    // and records no change.
    if (text == ShownAddressOf(entry)) return 0;
    db_->BeginUpdate();
    if (!Chained(entry)) {
        db_->EndUpdate();
        return kGeneral;
    }
    // Read inside the bracket: whether the entry had a user file before the change decides the
    // file work further down.
    const bool hadFile = !(db_->ReadWord(entry + kEntryFlags) & kEntryNoUserFile);
    if (text.empty()) {
        db_->WriteWord(entry + kEntryFlags, db_->ReadWord(entry + kEntryFlags) &
                                                static_cast<std::uint16_t>(~(kAddressFlags | kEntryKeepsUserFile)));
        // An empty address drops all routing and the keeps-user-file flag. The record's text and
        // target are emptied only when a record exists.
        if (db_->ReadLink(entry + kEntryAddress)) WriteAddressRecord(entry, "", 0);
    } else if (const std::int16_t status = ApplyAddress(entry, text)) {
        db_->EndUpdate();
        return status;
    }
    std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    bool deleteFile = false, createFile = false;
    // File bookkeeping applies only to non-local entries in a post-office session. A linked entry
    // loses its user file, except an alias whose file is still in use, which is kept and flagged
    // as kept. An entry that becomes plain again gets a file back.
    if (session_->IsPostOfficeSession() && (flags & kEntryNonLocal)) {
        if (flags & (kEntryThroughPostOffice | kEntryAlias)) {
            if (hadFile) {
                if (!(flags & kEntryThroughPostOffice) && UserFileInUse(entry)) {
                    flags |= kEntryKeepsUserFile;
                } else {
                    flags = static_cast<std::uint16_t>((flags & ~kEntryKeepsUserFile) | kEntryNoUserFile);
                    deleteFile = true;
                }
            }
        } else if (flags & kEntryNoUserFile) {
            flags &= static_cast<std::uint16_t>(~kEntryNoUserFile);
            createFile = true;
        }
        db_->WriteWord(entry + kEntryFlags, flags);
    }
    db_->EndUpdate();
    // The user file is deleted or created only after EndUpdate, so the directory bracket is never
    // held across work on another file.
    if (deleteFile) (void)DeleteUserFile(entry);
    if (createFile) {
        if (const std::int16_t status = CreateUserFile(static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber))))
            return status;
    }
    UpdateDirectoryUpdatesMembership(list);
    RecordChange(entry);
    return 0;
}

std::int16_t CDirectory::SetAddressText(CDirectoryList& list, const char* value) {
    const auto entry = static_cast<std::uint32_t>(list.Current());
    if (entry == 0) return kGeneral;
    const std::string text = Text(value);
    // For an unlinked entry the text is added after the shown address with one blank: shown HUB
    // and text jones become HUB jones, which SetAddress may then resolve to the HUB entry. An
    // empty text resends the shown address, and SetAddress does nothing with it.
    if (Target(entry) == 0) {
        const std::string shown = ShownAddressOf(entry);
        const std::string full = shown.empty() ? text : text.empty() ? shown : shown + " " + text;
        return SetAddress(list, full.c_str());
    }
    if (text.size() + 1 > kMaxStoredText) return kTooLong;
    db_->BeginUpdate();
    // The link is checked again inside the bracket. The target is kept and only the text after it
    // is replaced.
    if (!Chained(entry) || Target(entry) == 0) {
        db_->EndUpdate();
        return kGeneral;
    }
    WriteAddressRecord(entry, text, ReadAddressRecord(*db_, entry).target);
    db_->EndUpdate();
    RecordChange(entry);
    return 0;
}

std::int16_t CDirectory::SetComments(CDirectoryList& list, const char* value) {
    const auto entry = static_cast<std::uint32_t>(list.Current());
    if (entry == 0) return kGeneral;
    const std::string text = Text(value);
    if (text.size() + 1 > kMaxStoredText) return kTooLong;
    const DirectoryEntry e = ReadEntry(*db_, entry);
    // An unchanged value, including empty over empty, returns 0 with no write and no recorded
    // change.
    if (text.empty() && e.commentsLength == 0) return 0;
    if (e.commentsLength != 0 && text == ReadStoredText(*db_, e.commentsLength, e.comments)) return 0;
    db_->BeginUpdate();
    if (!Chained(entry)) {
        db_->EndUpdate();
        return kGeneral;
    }
    // As with addresses, the stored length counts the zero, and empty comments store length 0 and
    // a null link.
    const auto length = static_cast<std::uint16_t>(text.empty() ? 0 : text.size() + 1);
    db_->WriteWord(entry + kEntryCommentsLength, length);
    db_->WriteLink(entry + kEntryComments, length ? db_->StoreText(length, text.c_str()) : 0);
    db_->EndUpdate();
    RecordChange(entry);
    return 0;
}

// ---- passwords ---------------------------------------------------------------------------

std::int16_t CDirectory::SetPassword(CDirectoryList& list, const char* value) {
    const auto entry = static_cast<std::uint32_t>(list.Current());
    if (entry == 0) return kGeneral;
    const std::string text = Text(value);
    if (text.size() > kMaxPasswordText) return kTooLong;
    const auto number = static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber));
    std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    // An ordinary user cannot be given an empty password; the call returns kGeneral. On the way,
    // an entry whose user file was only being kept, and is no longer in use, stops being flagged
    // as kept.
    if (text.empty() && !(flags & kEntryPostOffice)) {
        // Users cannot have an empty password; a file kept only for its
        // contents that holds nothing any more is let go.
        if ((flags & kEntryKeepsUserFile) && !(flags & kEntryNoUserFile) && !UserFileInUse(entry)) {
            db_->BeginUpdate();
            if (Chained(entry))
                db_->WriteWord(entry + kEntryFlags,
                               db_->ReadWord(entry + kEntryFlags) & static_cast<std::uint16_t>(~kEntryKeepsUserFile));
            db_->EndUpdate();
        }
        return kGeneral;
    }
    // A post office may take an empty password only when it already has a user file.
    if (text.empty() && (flags & kEntryNoUserFile)) return kGeneral;
    // An entry without a user file first gets one. It is then flagged as keeping that file, so
    // that SetAddress and the empty-password path know the file exists for its contents.
    if (flags & kEntryNoUserFile) {
        if (const std::int16_t status = CreateUserFile(number)) return status;
        db_->BeginUpdate();
        if (!Chained(entry)) {
            db_->EndUpdate();
            return kGeneral;
        }
        flags = db_->ReadWord(entry + kEntryFlags);
        db_->WriteWord(entry + kEntryFlags,
                       static_cast<std::uint16_t>((flags & ~kEntryNoUserFile) | kEntryKeepsUserFile));
        db_->EndUpdate();
    }
    const PasswordPolicy policy = ReadPasswordPolicy(*db_);
    std::unique_ptr<CNamedDbFile> file = OpenUserFile(number);
    if (!file->Open(kModeReadWrite | kShareDenyNone)) return kGeneral;
    std::uint8_t record[kPasswordRecordSize] = {};
    // The record starts zeroed and holds the typed bytes. PadPassword then fills it in the file's
    // own way before it is written.
    std::memcpy(record, text.data(), text.size());
    file->PadPassword(record);
    // One update of the file: the password, its date, the counter and the
    // disabled bit change together.
    file->BeginUpdate();
    file->WriteWord(kHdrPasswordLength, static_cast<std::uint16_t>(text.size() + 1));
    file->WriteBytes(file->AllocRecord(kHdrPasswordRecord, kPasswordRecordSize), record, kPasswordRecordSize);
    const std::uint32_t user = file->ReadLink(kHdrPostOfficeRecord);
    if (user != 0 && RecordFits(*file, user, kUserRecordSize)) {
        // When the policy asks for a change at next login, these fixed bytes are written instead
        // of today's packed date.
        std::uint8_t date[4] = {0xFF, 0xFF, 0xFF, 0};
        if (!(policy.flags & kPolicyChangeAtNextLogin)) {
            PackedDate today;
            today.SetToday();
            today.ToBytes(date);
        }
        file->WriteBytes(user + kUserPasswordDate, date, 4);
        // Setting a password also clears the failed-attempt counter and the disabled bit. All of
        // this happens only when the user file holds a post-office record that fits.
        file->WriteWord(user + kUserFailedAttempts, 0);
        file->WriteWord(user + kUserFlags,
                        file->ReadWord(user + kUserFlags) & static_cast<std::uint16_t>(~kUserDisabled));
    }
    file->EndUpdate();
    (void)file->Close();  // the update wrote and verified its blocks
    return 0;
}

// ---- renaming ---------------------------------------------------------------------------

std::int16_t CDirectory::Rename(CDirectoryList& list, const char* value) {
    const auto entry = static_cast<std::uint32_t>(list.Current());
    if (entry == 0) return kGeneral;
    const std::string text = Text(value);
    if (text.size() > kMaxNameText) return kTooLong;
    std::string stored;
    const std::size_t length = StoredForm(text, &stored);
    if (length <= 1) return kGeneral;
    if (length > kMaxStoredName) return kTooLong;
    // The name may resolve to this same entry, for instance a change of case only. Any other owner
    // of the name refuses the rename, and the check is made again inside the bracket.
    if (const std::uint32_t other = FindStoredName(stored); other != 0 && other != entry) return kNameTaken;
    // The old name's length and text link are captured before the rewrite and passed to
    // RecordChange along with the entry.
    const std::uint16_t oldLength = db_->ReadWord(entry + kEntryNameLength);
    const std::uint32_t oldText = db_->ReadLink(entry + kEntryNameText);
    db_->BeginUpdate();
    if (!Chained(entry)) {
        db_->EndUpdate();
        return kGeneral;
    }
    if (const std::uint32_t other = FindStoredName(stored); other != 0 && other != entry) {
        db_->EndUpdate();
        return kNameTaken;
    }
    UnlinkEntry(entry);
    // Unlinking and rewriting the same record, with newNumber false, moves it to the new name's
    // place in the chain and the indexes. Its number, user file and flags stay the same.
    WriteEntry(entry, FindInsertPoint(Bytes(stored), Length(stored)), stored, false);
    const std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    const auto number = static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber));
    // The entry's reference records are sorted by name, so a non-local entry's records are filed
    // again while the bracket is still held.
    if (flags & kEntryNonLocal) ReorderReferences(number);
    db_->EndUpdate();
    RecordChange(entry, oldLength, oldText);
    if (!session_->DeferredMode()) {
        // Member lists hold a copy of the name, so each one is removed and added again from the
        // renamed entry. A renamed post office also takes over plain addresses that now name it.
        UpdateAllMemberships(list, entry, true);
        if (flags & kEntryPostOffice) AttachToPostOffice(entry);
    } else if (std::uint32_t* pending = session_->DeferredWorkWord()) {
        *pending |= (flags & kEntryPostOffice) ? kPendingOfficeRenamed : kPendingRenamed;
    }
    return 0;
}

// ---- the entry's kind ----------------------------------------------------------------------

std::int16_t CDirectory::SetType(CDirectoryList& list, char letter) {
    std::int32_t number = 0;
    bool isOwner = false;
    const std::uint32_t entry = CurrentEntry(list, &number, &isOwner);
    // The owner's kind never changes.
    if (entry == 0 || isOwner) return kGeneral;
    const std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    // Any non-local entry that is not a post office reads as 'R', so asking for 'A' on such an
    // entry still goes on and rewrites the same flags.
    const char current = (flags & kEntryPostOffice) ? 'P' : (flags & kEntryNonLocal) ? 'R' : 'L';
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (up == current) return 0;
    // Becoming or ceasing to be a post office is done by deleting the entry with cascade and
    // adding it again under the same name. The new entry takes the lowest free number, so its
    // number can differ, and it gets no password. Going to 'L' drops the address.
    if (up == 'P' || current == 'P') {
        // Made anew: everything the new entry needs is checked before the
        // old one goes.
        const std::string stored = ReadStoredName(*db_, entry);
        const DirectoryEntry e = ReadEntry(*db_, entry);
        const std::string comments = ReadStoredText(*db_, e.commentsLength, e.comments);
        const std::string address = up == 'L' ? std::string() : ShownAddressOf(entry);
        if (stored.empty()) return kGeneral;
        if (address.size() > kMaxShownAddress) return kTooLong;
        std::uint64_t freeBytes = 0, total = 0;
        if (files::GetDiskFreeSpace(session_->Path(), &freeBytes, &total) && freeBytes < kMinFreeBytes) return kNoSpace;
        if (up == 'P' && PostOfficeCount() >= kMaxPostOffices) session_->RaiseError(kPostOfficesFull);
        if (const std::int16_t status = DeleteEntry(list, true)) return status;
        return AddEntry(list, stored, up, comments, address, "");
    }
    // A local entry must have a user file, so one is made before the flags say so.
    if (up == 'L' && (flags & kEntryNoUserFile)) {
        if (const std::int16_t status = CreateUserFile(number)) return status;
    }
    db_->BeginUpdate();
    if (!Chained(entry)) {
        db_->EndUpdate();
        return kGeneral;
    }
    const std::uint16_t was = db_->ReadWord(entry + kEntryFlags);
    std::uint16_t now = was;
    if (up == 'A' || up == 'R') {
        now |= kEntryNonLocal;
    } else if (up == 'L') {
        // Becoming local clears non-local status, every address and routing flag, and both
        // user-file flags, and empties any address record.
        now &= static_cast<std::uint16_t>(~(kEntryNonLocal | kAddressFlags | kEntryKeepsUserFile | kEntryNoUserFile));
        if (db_->ReadLink(entry + kEntryAddress)) WriteAddressRecord(entry, "", 0);
    }
    // Only a real change of non-local status moves the non-local count.
    if ((was & kEntryNonLocal) && !(now & kEntryNonLocal)) AdjustNonLocalCount(-1);
    if (!(was & kEntryNonLocal) && (now & kEntryNonLocal)) AdjustNonLocalCount(1);
    db_->WriteWord(entry + kEntryFlags, now);
    db_->EndUpdate();
    UpdateDirectoryUpdatesMembership(list);
    RecordChange(entry);
    return 0;
}

// ---- deleting ---------------------------------------------------------------------------------

std::int16_t CDirectory::DeleteEntry(CDirectoryList& list, bool cascade) {
    std::int32_t number = 0;
    bool isOwner = false;
    const std::uint32_t entry = CurrentEntry(list, &number, &isOwner);
    // cascade false is how AddEntry takes back an entry it has just made. Only a cascading delete
    // spares the owner.
    if (entry == 0) return kGeneral;
    // An entry just added and taken back may carry the owner's number (the
    // first entry of a post office made without one): it goes all the same.
    if (isOwner && cascade) return 0;
    db_->BeginUpdate();
    if (!Chained(entry)) {
        db_->EndUpdate();
        return kGeneral;
    }
    // Outside deferred mode the number's bit is cleared at once.
    if (session_->DeferredMode()) {
        // The number stays taken until the logout: nothing made meanwhile
        // gets it (and with it the deleted entry's user file).
        if (!session_->QueueEntryRelease(static_cast<std::uint32_t>(number))) {
            db_->EndUpdate();
            return kGeneral;
        }
    } else {
        db_->ClearNumber(kHdrEntryBitmap, number);
    }
    // With the number slot cleared, EntryOfNumber no longer finds the entry. Together with the
    // deleted flag, this makes Chained false for it from here on.
    if (const std::uint32_t slot = NumberSlot(number, false)) db_->WriteLink(slot, 0);
    const std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    AdjustEntryCount(-1);
    if (flags & kEntryNonLocal) AdjustNonLocalCount(-1);
    if (flags & kEntryPostOffice) AdjustPostOfficeCount(-1);
    db_->WriteWord(entry + kEntryFlags, flags | kEntryDeleted);
    UnlinkEntry(entry);
    if (cascade) {
        // The entry's read marks in the shared containers go with it.
        Steps steps(this);
        // Each shared container's read mark for the deleted number is zeroed. The walk stops at a
        // container record that does not fit in the file.
        for (std::uint32_t c = db_->ReadLink(kHdrContainers); c != 0; c = db_->ReadLink(c + kCtrNext), steps.Step()) {
            if (!RecordFits(*db_, c, kContainerAllocSize)) break;
            const std::uint32_t mark = db_->FindIndexEntry2(c + kCtrReadMarks, 2, number);
            if (mark != 0 && db_->ReadWord(mark) != 0) db_->WriteWord(mark, 0);
        }
    }
    db_->EndUpdate();
    // A non-cascading delete stops here, leaving member lists, the user file, references and
    // dependent entries alone.
    if (!cascade) return 0;
    Reach(MaintenanceStep::EntryUnlinked);
    if (!session_->DeferredMode()) {
        UpdateAllMemberships(list, entry, false);
    } else if (std::uint32_t* pending = session_->DeferredWorkWord()) {
        *pending |= (flags & kEntryPostOffice) ? kPendingOfficeDeleted : kPendingDeleted;
    }
    (void)DeleteUserFile(entry);
    if (flags & kEntryNonLocal) RemoveReferences(number);
    if (flags & (kEntryPostOffice | kEntryIsTarget)) DetachFromEntry(entry);
    RecordChange(entry);
    return 0;
}

void CDirectory::RemoveReferences(std::int32_t number) {
    db_->BeginUpdate();
    Steps steps(this);
    // Every reference record carrying the number is unlinked, and the count is lowered once per
    // record without going below zero. The next link is read first because the record leaves the
    // chain.
    for (std::uint32_t at = db_->ReadLink(kHdrFirstReference); at != 0; steps.Step()) {
        if (!RecordFits(*db_, at, kReferenceRecordSize)) break;
        const std::uint32_t next = db_->ReadLink(at + kReferenceNext);
        if (static_cast<std::int32_t>(db_->ReadLink(at + kReferenceEntryNumber)) == number) {
            const std::uint32_t prev = db_->ReadLink(at + kReferencePrev);
            db_->WriteLink(prev ? prev + kReferenceNext : kHdrFirstReference, next);
            if (next) db_->WriteLink(next + kReferencePrev, prev);
            const std::uint16_t count = db_->ReadWord(kHdrReferenceCount);
            if (count) db_->WriteWord(kHdrReferenceCount, static_cast<std::uint16_t>(count - 1));
        }
        at = next;
    }
    db_->EndUpdate();
}

// Inside the rename's bracket: the entry's records leave the chain and go
// back where its new name files them.
void CDirectory::ReorderReferences(std::int32_t number) {
    std::vector<std::uint32_t> moved;
    Steps steps(this);
    for (std::uint32_t at = db_->ReadLink(kHdrFirstReference); at != 0; steps.Step()) {
        // There is no bracket of its own: this runs inside Rename's bracket, which makes the
        // removal and the reinsertion one update.
        if (!RecordFits(*db_, at, kReferenceRecordSize)) return;
        const std::uint32_t next = db_->ReadLink(at + kReferenceNext);
        if (static_cast<std::int32_t>(db_->ReadLink(at + kReferenceEntryNumber)) == number) {
            const std::uint32_t prev = db_->ReadLink(at + kReferencePrev);
            db_->WriteLink(prev ? prev + kReferenceNext : kHdrFirstReference, next);
            if (next) db_->WriteLink(next + kReferencePrev, prev);
            moved.push_back(at);
        }
        at = next;
    }
    for (std::uint32_t record : moved) {
        std::uint32_t prev = 0, at = db_->ReadLink(kHdrFirstReference);
        Steps walk(this);
        while (at != 0 && CompareReferenceRecords(at, record) <= 0) {
            prev = at;
            at = db_->ReadLink(at + kReferenceNext);
            walk.Step();
        }
        db_->WriteLink(record + kReferenceNext, at);
        db_->WriteLink(record + kReferencePrev, prev);
        db_->WriteLink(prev ? prev + kReferenceNext : kHdrFirstReference, record);
        if (at) db_->WriteLink(at + kReferencePrev, record);
    }
}

// ---- entries that lead through others ----------------------------------------------------------

void CDirectory::AttachToPostOffice(std::uint32_t office) {
    // An office with no readable name attaches nothing.
    const std::string name = ReadStoredName(*db_, office);
    if (name.empty()) return;
    const std::int32_t officeNumber = static_cast<std::int32_t>(db_->ReadLink(office + kEntryNumber));
    Steps steps(this);
    for (std::uint32_t e = db_->ReadLink(kHdrFirstEntry); e != 0; e = db_->ReadLink(e + kEntryNext), steps.Step()) {
        const std::uint16_t flags = db_->ReadWord(e + kEntryFlags);
        // Only plain addresses are looked at. Entries already routed through a post office, or
        // aliased, are left alone.
        if (!(flags & kEntryHasAddress) || (flags & (kEntryThroughPostOffice | kEntryAlias))) continue;
        const AddressRecord a = ReadAddressRecord(*db_, e);
        const std::string text = ReadStoredText(*db_, a.textLength, a.text);
        if (text.empty()) continue;
        std::string stored, rest;
        // The address leads to the office when its whole text is the office's name, up to case and
        // part order, or when its first token is that name and more text follows. Only the text
        // after the token is kept.
        bool leads = StoredForm(text, &stored) == name.size() && SameName(stored, name);
        if (!leads) {
            std::size_t after = 0;
            const std::string token = FirstToken(text, &after);
            rest = SkipBlanks(text, after);
            leads = !rest.empty() && StoredForm(token, &stored) == name.size() && SameName(stored, name);
        }
        if (!leads) continue;
        bool dropFile = false;
        // An entry whose user file is not in use loses it and is flagged as having none. A file
        // still in use is kept.
        if (!(flags & kEntryNoUserFile) && !UserFileInUse(e)) {
            (void)DeleteUserFile(e);
            dropFile = true;
        }
        db_->BeginUpdate();
        // Both the entry and the office are checked again inside the bracket. The relink then
        // matches what LinkToTarget does for a post-office target.
        if (Chained(e) && Chained(office)) {
            std::uint16_t now = db_->ReadWord(e + kEntryFlags);
            now = static_cast<std::uint16_t>((now & ~kAddressFlags) | kEntryHasAddress | kEntryThroughPostOffice);
            if (dropFile) now |= kEntryNoUserFile;
            db_->WriteWord(e + kEntryFlags, now);
            const std::uint8_t zeros[8] = {};
            db_->WriteBytes(e + kEntryLoginDate, zeros, sizeof zeros);
            WriteAddressRecord(e, rest, officeNumber);
            const std::uint16_t officeFlags = db_->ReadWord(office + kEntryFlags);
            if (!(officeFlags & kEntryIsTarget)) db_->WriteWord(office + kEntryFlags, officeFlags | kEntryIsTarget);
        }
        db_->EndUpdate();
    }
}

void CDirectory::DetachFromEntry(std::uint32_t gone) {
    // The gone entry has already been unlinked, but its record can still be read for its name and
    // number. The name is put into first-last form, so it can be typed back as an address.
    const std::string name = FirstLastForm(ReadStoredName(*db_, gone));
    const auto number = static_cast<std::int32_t>(db_->ReadLink(gone + kEntryNumber));
    Steps steps(this);
    for (std::uint32_t e = db_->ReadLink(kHdrFirstEntry); e != 0; e = db_->ReadLink(e + kEntryNext), steps.Step()) {
        const std::uint16_t flags = db_->ReadWord(e + kEntryFlags);
        if (!(flags & kEntryHasAddress) || !(flags & (kEntryThroughPostOffice | kEntryAlias))) continue;
        const AddressRecord a = ReadAddressRecord(*db_, e);
        if (a.target != number) continue;
        const std::string old = ReadStoredText(*db_, a.textLength, a.text);
        // The name is quoted only when it contains a blank and other text follows, so FirstToken
        // can split it off again: Ann Lee plus jones becomes "Ann Lee" jones.
        std::string text = (name.find(' ') != std::string::npos && !old.empty()) ? "\"" + name + "\"" : name;
        if (!old.empty()) text += " " + old;
        // A stored text holds 126 characters at most.
        if (text.size() + 1 > kMaxStoredText) text.resize(kMaxStoredText - 1);
        bool fileMade = true;
        // The detached entry needs a user file. If making one fails, the entry stays flagged as
        // having none.
        if (flags & kEntryNoUserFile)
            fileMade = CreateUserFile(static_cast<std::int32_t>(db_->ReadLink(e + kEntryNumber))) == 0;
        db_->BeginUpdate();
        if (Chained(e)) {
            std::uint16_t now = db_->ReadWord(e + kEntryFlags);
            now &= static_cast<std::uint16_t>(~(kEntryThroughPostOffice | kEntryColonAddress | 0x0020 | kEntryAlias |
                                                kEntryKeepsUserFile | kEntryNoUserFile));
            if (!fileMade) now |= kEntryNoUserFile;
            db_->WriteWord(e + kEntryFlags, now);
            WriteAddressRecord(e, text, 0);
        }
        db_->EndUpdate();
    }
}

// ---- member lists -------------------------------------------------------------------------------

void CDirectory::UpdateMemberships(CDirectoryList& list, CObjectList& containers, std::int32_t number, bool readd) {
    Steps steps(this);
    // In each container only the first member carrying the number is handled. It is destroyed and,
    // when readd is set, added again from the list's current entry, which the caller has placed on
    // the renamed entry.
    for (std::int32_t c = containers.First(); c != 0; c = containers.Next(), steps.Step()) {
        CMemberList members(&containers);
        Steps walk(this);
        for (std::int32_t m = members.First(); m != 0; m = members.Next(), walk.Step()) {
            std::int32_t n = 0;
            if (!members.GetAttribute(kDirAttrNumber, &n) || n != number) continue;
            if (members.Destroy() == 0 && readd) (void)members.Add(&list, 0, nullptr);
            break;
        }
    }
}

void CDirectory::ForEachPersonalListFile(const std::function<void(std::uint32_t)>& f) {
    // A post-office session reaches only the administrator's own lists, passed as entry 0. That
    // happens only with change permission and an open user database.
    if (session_->IsPostOfficeSession()) {
        // Only the administrator's own lists.
        if (MayChangeDirectory() == 0 && session_->UserDb()) f(0);
        return;
    }
    Steps steps(this);
    for (std::uint32_t e = db_->ReadLink(kHdrFirstEntry); e != 0; e = db_->ReadLink(e + kEntryNext), steps.Step()) {
        const std::uint16_t flags = db_->ReadWord(e + kEntryFlags);
        // Post offices and entries without a user file have no personal lists.
        if (flags & (kEntryNoUserFile | kEntryPostOffice)) continue;
        std::unique_ptr<CNamedDbFile> file = OpenUserFile(static_cast<std::int32_t>(db_->ReadLink(e + kEntryNumber)));
        if (!file->Open(kModeReadWrite | kShareDenyNone)) continue;  // skipped, as documented
        {
            // The open file is lent to the session only for the call, so the list objects made
            // inside f work on that user's file. The file is closed after the loan ends.
            LentUserFile lend(session_, file.get());
            f(e);
        }
        (void)file->Close();
    }
}

void CDirectory::UpdateAllMemberships(CDirectoryList& list, std::uint32_t entry, bool readd) {
    const std::int32_t saved = list.Current();
    // Members are added from the list's current entry, so the list is moved onto this entry for
    // the duration of the update and restored afterwards.
    list.SetPosition(static_cast<std::int32_t>(entry));
    const auto number = static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber));
    {
        CSharedContainerList shared(session_);
        UpdateMemberships(list, shared, number, readd);
    }
    // A post office can sit only in the shared containers, so its shared-list and personal-list
    // memberships are not searched.
    if (!(db_->ReadWord(entry + kEntryFlags) & kEntryPostOffice)) {
        {
            CSharedListContainerList sharedLists(session_);
            UpdateMemberships(list, sharedLists, number, readd);
        }
        ForEachPersonalListFile([&](std::uint32_t) {
            CListContainerList lists(session_);
            UpdateMemberships(list, lists, number, readd);
        });
    }
    list.SetPosition(saved);
}

void CDirectory::ReconcileMembers(CDirectoryList& list, CObjectList& containers, bool renamed) {
    Steps steps(this);
    for (std::int32_t c = containers.First(); c != 0; c = containers.Next(), steps.Step()) {
        // What to do is settled first: removing moves the member list.
        std::vector<std::pair<std::int32_t, std::uint32_t>> work;  // number, entry to add again (0: none)
        {
            CMemberList members(&containers);
            Steps walk(this);
            for (std::int32_t m = members.First(); m != 0; m = members.Next(), walk.Step()) {
                std::int32_t n = 0;
                if (!members.GetAttribute(kDirAttrNumber, &n)) continue;
                const std::uint32_t e = EntryOfNumber(n);
                // A member whose number no longer has an entry is marked for removal. After a
                // rename, a member whose copied name differs from the entry's current list form is
                // marked to be added again.
                if (e == 0)
                    work.emplace_back(n, 0);
                else if (renamed && members.MemberName() != ListForm(ReadStoredName(*db_, e)))
                    work.emplace_back(n, e);
            }
        }
        for (const auto& [number, entry] : work) {
            // Each piece of work starts a fresh member list and walk, because destroying a member
            // moves the list.
            CMemberList members(&containers);
            Steps walk(this);
            for (std::int32_t m = members.First(); m != 0; m = members.Next(), walk.Step()) {
                std::int32_t n = 0;
                if (!members.GetAttribute(kDirAttrNumber, &n) || n != number) continue;
                if (members.Destroy() == 0 && entry != 0) {
                    list.SetPosition(static_cast<std::int32_t>(entry));
                    (void)members.Add(&list, 0, nullptr);
                }
                break;
            }
        }
    }
}

void CDirectory::RunDeferredWork(CDirectoryList& list, std::uint32_t pending) {
    const std::int32_t saved = list.Current();
    // A renaming bit of either kind turns on the name comparison for every kind of list reconciled
    // below.
    const bool renamed = pending & (kPendingRenamed | kPendingOfficeRenamed);
    // Shared lists and personal lists hold only ordinary entries, so only ordinary deletes and
    // renames reconcile them. The shared containers are reconciled for all four bits.
    if (pending & (kPendingDeleted | kPendingRenamed)) {
        CSharedListContainerList sharedLists(session_);
        ReconcileMembers(list, sharedLists, renamed);
    }
    if (pending & (kPendingDeleted | kPendingRenamed | kPendingOfficeDeleted | kPendingOfficeRenamed)) {
        CSharedContainerList shared(session_);
        ReconcileMembers(list, shared, renamed);
    }
    if (pending & (kPendingDeleted | kPendingRenamed)) {
        ForEachPersonalListFile([&](std::uint32_t) {
            CListContainerList lists(session_);
            ReconcileMembers(list, lists, renamed);
        });
    }
    // After a post office was renamed or an entry added, every plain address is resolved again.
    // One that now names an entry is linked to it, and its unused user file is dropped. This can
    // make an alias as well as a post-office route.
    if (pending & (kPendingOfficeRenamed | kPendingAttach)) {
        Steps steps(this);
        for (std::uint32_t e = db_->ReadLink(kHdrFirstEntry); e != 0; e = db_->ReadLink(e + kEntryNext), steps.Step()) {
            const std::uint16_t flags = db_->ReadWord(e + kEntryFlags);
            if (!(flags & kEntryHasAddress) || (flags & (kEntryThroughPostOffice | kEntryAlias))) continue;
            const AddressRecord a = ReadAddressRecord(*db_, e);
            const std::string text = ReadStoredText(*db_, a.textLength, a.text);
            std::string rest;
            const std::uint32_t target = text.empty() ? 0 : ResolveAddress(e, text, &rest);
            // A text whose tail would not fit in a stored text stays plain.
            if (target == 0 || rest.size() + 1 > kMaxStoredText) continue;
            const bool dropFile = !(flags & kEntryNoUserFile) && !UserFileInUse(e);
            if (dropFile) (void)DeleteUserFile(e);
            db_->BeginUpdate();
            if (Chained(e) && Chained(target)) {
                LinkToTarget(e, target, rest);
                if (dropFile) db_->WriteWord(e + kEntryFlags, db_->ReadWord(e + kEntryFlags) | kEntryNoUserFile);
            }
            db_->EndUpdate();
        }
    }
    // Adding members moves the list, so the caller's position is restored at the end.
    list.SetPosition(saved);
}

}  // namespace orvo::postoffice
