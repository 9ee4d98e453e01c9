// The change log of an administrator's session and the update text written
// from it, each entry's update mode, and the membership of the shared
// container "##Directory Updates" that follows the modes (see directory.h).
#include <cstring>

#include "platform/base/bytes/bytes.h"
#include "platform/base/files/files.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/name_hash.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

// UpdateMode gives kModeNone where no setting applies; callers only test bits, IsReported the
// kModeReported bit and the membership sync any bit of kModeMember.
constexpr std::uint16_t kModeNone = 0x11;
constexpr std::uint16_t kModeReported = 0x01;
constexpr std::uint16_t kModeMember = 0x0E;
// Profile record 1: the reporting switch and the modes of post offices and
// of plain remote entries.
constexpr std::uint32_t kUpdateProfileKind = 1;
// Word offsets inside the profile record found by FindSetting: bit 0 of the switch word turns
// reporting on, and the other two hold the default modes.
enum : std::uint32_t { kProfileSwitch = 2, kProfileOfficeMode = 4, kProfileRemoteMode = 6 };

// Cap on the log's size in bytes: 16384 bytes hold 4096 plain items or 1638 rename items.
constexpr std::size_t kLogBytes = 16384;
// Set in an item's first word to mark a rename item, so a logged entry address must stay below it.
constexpr std::uint32_t kRenamedBit = 0x80000000u;
// A plain item is the 4-byte entry word; a rename item adds a 2-byte old name length and a 4-byte
// link to the old name, 10 bytes in all.
constexpr std::size_t kPlainItem = 4, kRenameItem = 10;

constexpr int kStringName = 14, kStringChange = 15, kStringLocation = 16, kStringAddress = 17, kStringComments = 18;

// A label of the update text, loaded with room for 15 characters.
std::string Label(int id) {
    // The buffer starts zeroed, so a label the engine leaves unwritten comes back empty.
    char b[16] = {};
    (void)LoadEngineString(id, b, sizeof b);
    return b;
}

}  // namespace

// The mode comes from the first source that applies: none in a post-office session; the entry's
// own address record when its flag is set and it has one; otherwise the profile's office mode for
// post offices, or its remote mode for non-local entries that are neither aliases nor routed
// through a post office. Anything else, or a missing profile, gives kModeNone.
std::uint16_t CDirectory::UpdateMode(std::uint32_t entry) {
    if (session_->IsPostOfficeSession()) return kModeNone;
    const std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    if ((flags & kEntryOwnUpdateMode) && db_->ReadLink(entry + kEntryAddress) != 0)
        return ReadAddressRecord(*db_, entry).updateMode;
    std::uint32_t address = 0;
    const std::uint32_t profile = FindSetting(db_, kUpdateProfileKind, &address);
    if (profile == 0) return kModeNone;
    if (flags & kEntryPostOffice) return db_->ReadWord(profile + kProfileOfficeMode);
    if ((flags & kEntryNonLocal) && !(flags & (kEntryPostOffice | kEntryThroughPostOffice | kEntryAlias)))
        return db_->ReadWord(profile + kProfileRemoteMode);
    return kModeNone;
}

// Returns 0 without a profile or with its switch bit off; otherwise the entry and every entry
// reached from it through Target must each have the kModeReported bit, and one hop without it
// gives 0.
int CDirectory::IsReported(std::uint32_t entry) {
    std::uint32_t address = 0;
    const std::uint32_t profile = FindSetting(db_, kUpdateProfileKind, &address);
    if (profile == 0 || !(db_->ReadWord(profile + kProfileSwitch) & 1)) return 0;
    Steps steps(this);
    for (std::uint32_t at = entry; at != 0; at = Target(at), steps.Step())
        if (!(UpdateMode(at) & kModeReported)) return 0;
    return 1;
}

// Makes membership of the shared updates container follow the modes. It settles only the list's
// current entry when there is one, and otherwise every entry on the chain that starts at the
// header's first entry. It does nothing in a post-office session or when no container has that
// exact name.
void CDirectory::UpdateDirectoryUpdatesMembership(CDirectoryList& list) {
    if (session_->IsPostOfficeSession()) return;
    CSharedContainerList shared(session_);
    const std::int32_t container = shared.FindName(kMatchExactName, EngineString(kStringDirectoryUpdates).c_str());
    if (container == 0) return;
    shared.SetPosition(container);
    // settle moves the list onto each entry it adds, so the position is saved here and restored at
    // the end; when there was no current entry, the list is reset instead.
    const std::int32_t saved = list.Current();
    // Members are matched by entry number. A match is removed when the mode has no member bit and
    // is kept otherwise, so an existing member is never added twice. With no match and a member
    // bit, the entry is added from the list positioned on it.
    auto settle = [&](std::uint32_t entry) {
        const auto number = static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber));
        const bool wanted = (UpdateMode(entry) & kModeMember) != 0;
        CMemberList members(&shared);
        Steps walk(this);
        for (std::int32_t m = members.First(); m != 0; m = members.Next(), walk.Step()) {
            std::int32_t n = 0;
            if (!members.GetAttribute(kDirAttrNumber, &n) || n != number) continue;
            if (!wanted) (void)members.Destroy();
            return;
        }
        if (wanted) {
            list.SetPosition(static_cast<std::int32_t>(entry));
            (void)members.Add(&list, 0, nullptr);  // a post office cannot be a member (-42)
        }
    };
    if (saved != 0) {
        settle(static_cast<std::uint32_t>(saved));
    } else {
        Steps steps(this);
        for (std::uint32_t e = db_->ReadLink(kHdrFirstEntry); e != 0; e = db_->ReadLink(e + kEntryNext), steps.Step())
            settle(e);
    }
    if (saved != 0)
        list.SetPosition(saved);
    else
        list.Reset();
}

// Decodes the item at byte `at`: the rename bit picks a size of 4 or 10, written to *size before
// the bounds check so a caller's loop still steps past an item cut short by the end of the log and
// stops. Such an item yields entry 0 and zero old values. Example: a plain item followed by a
// rename item makes 14 bytes, with items at 0 and 4.
std::uint32_t CDirectory::ChangeLogItemEntry(std::size_t at, std::uint16_t* oldLength, std::uint32_t* oldText,
                                             std::size_t* size) {
    const std::vector<std::uint8_t>& log = *session_->DirectoryChangeLog();
    const std::uint32_t word = bytes::GetLE32({log.data() + at, 4}, 0);
    *size = (word & kRenamedBit) ? kRenameItem : kPlainItem;
    *oldLength = 0;
    *oldText = 0;
    if (at + *size > log.size()) return 0;
    if (word & kRenamedBit) {
        *oldLength = bytes::GetLE16({log.data() + at + 4, 2}, 0);
        *oldText = bytes::GetLE32({log.data() + at + 6, 4}, 0);
    }
    return word & ~kRenamedBit;
}

int CDirectory::RecordChange(std::uint32_t entry, std::uint16_t oldLength, std::uint32_t oldText) {
    std::vector<std::uint8_t>* log = session_->DirectoryChangeLog();
    std::uint32_t* count = session_->DirectoryChangeCount();
    // Entry 0, and addresses that have the rename bit set, are refused because an item's first
    // word could not carry them.
    if (!log || !count || entry == 0 || entry >= kRenamedBit) return 0;
    // Changes are recorded only in sessions logged in by post-office name with automatic updates
    // turned on.
    if (session_->LoginType() != kLoginPostOfficeName || !session_->AutomaticUpdateOption()) return 0;
    if (!IsReported(entry)) return 0;
    // The first record of an entry within a session wins.
    for (std::size_t at = 0, size = 0; at < log->size(); at += size) {
        std::uint16_t length = 0;
        std::uint32_t text = 0;
        // A later rename of an entry that is already logged as a plain change therefore keeps no
        // old name.
        if (ChangeLogItemEntry(at, &length, &text, &size) == entry) return 0;
    }
    const bool renamed = oldText != 0;
    const std::size_t size = renamed ? kRenameItem : kPlainItem;
    if (log->size() + size > kLogBytes) return 0;  // full: silently not reported
    std::uint8_t item[kRenameItem] = {};
    // The rename bit shares the word with the entry address, which the checks above keep below
    // that bit.
    bytes::PutLE32({item, 4}, 0, renamed ? entry | kRenamedBit : entry);
    if (renamed) {
        bytes::PutLE16({item + 4, 2}, 0, oldLength);
        bytes::PutLE32({item + 6, 4}, 0, oldText);
    }
    log->insert(log->end(), item, item + size);
    // The count grows by one per item, and WriteChangeFile writes nothing while it is zero.
    ++*count;
    return 1;
}

// Builds one block of CRLF-ended lines: the name (for a rename, the old list form, then the change
// label and the new name), then the location, the address and the comments.
std::string CDirectory::DumpEntry(std::uint32_t entry, std::uint16_t oldLength, std::uint32_t oldText) {
    const std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    // Location letters: P for a post office, A for an alias, R for a remote entry not routed
    // through a post office, L for anything else; a deleted entry gets a D in front, so a deleted
    // alias shows "DA".
    std::string location = (flags & kEntryPostOffice)                                       ? "P"
                           : (flags & kEntryAlias)                                          ? "A"
                           : (flags & kEntryNonLocal) && !(flags & kEntryThroughPostOffice) ? "R"
                                                                                            : "L";
    if (flags & kEntryDeleted) location = "D" + location;
    const std::uint16_t ownLength = db_->ReadWord(kHdrNameLength);
    // The database's own post-office name from the header is the address of a direct post office
    // and the base for entries that have no target.
    const std::string own = ReadStoredText(*db_, ownLength, ownLength ? db_->ReadLink(kHdrNameText) : 0);
    std::string address;
    if ((flags & kEntryPostOffice) && !(flags & kEntryThroughPostOffice)) {
        address = own;
    } else {
        const AddressRecord a = ReadAddressRecord(*db_, entry);
        std::string base;
        // A positive target is an entry number, and that entry's list-form name becomes the base;
        // an entry without a target that is not a post office takes the own name instead.
        if (a.target >= 1) {
            if (const std::uint32_t target = EntryOfNumber(a.target)) base = ListForm(ReadStoredName(*db_, target));
        } else if (!(flags & kEntryPostOffice)) {
            base = own;
        }
        const std::string text = ReadStoredText(*db_, a.textLength, a.text);
        if (text.empty()) {
            address = base;
        } else {
            // A base containing a blank is quoted: base Main Office with text x gives "Main
            // Office" x, while an empty base gives the text alone.
            address = base.find(' ') != std::string::npos ? "\"" + base + "\"" : base;
            if (!base.empty()) address += " ";
            address += text;
        }
    }
    const DirectoryEntry e = ReadEntry(*db_, entry);
    const std::string name = ListForm(ReadStoredName(*db_, entry));
    std::string block = Label(kStringName);
    // The old name is shown only when its length is 1 to kMaxStoredName; otherwise the block gives
    // the current name alone.
    if (oldText != 0 && oldLength >= 1 && oldLength <= kMaxStoredName) {
        std::string old(oldLength, '\0');
        db_->ReadBytes(oldText, old.data(), oldLength);
        block += ListForm(old) + "\r\n" + Label(kStringChange) + name + "\r\n";
    } else {
        block += name + "\r\n";
    }
    block += Label(kStringLocation) + location + "\r\n";
    block += Label(kStringAddress) + address + "\r\n";
    block += Label(kStringComments) + ReadStoredText(*db_, e.commentsLength, e.comments) + "\r\n";
    return block;
}

// Joins the blocks of the log items in log order and checks IsReported again, so an entry whose
// mode has changed since it was recorded is left out.
std::string CDirectory::ChangeText() {
    std::string text;
    const std::vector<std::uint8_t>* log = session_->DirectoryChangeLog();
    if (!log) return text;
    for (std::size_t at = 0, size = 0; at < log->size(); at += size) {
        std::uint16_t oldLength = 0;
        std::uint32_t oldText = 0;
        const std::uint32_t entry = ChangeLogItemEntry(at, &oldLength, &oldText, &size);
        // Deleted entries are reached by their records, which stay.
        if (entry == 0 || !RecordFits(*db_, entry, kEntrySize)) continue;
        if (IsReported(entry)) text += DumpEntry(entry, oldLength, oldText);
    }
    return text;
}

// Returns -1 when there is no log or counter, nothing was recorded, or the write fails. Returns 0
// once the whole text is written, and that text is empty when no logged entry is still reported.
std::int16_t CDirectory::WriteChangeFile(files::File& out) {
    const std::vector<std::uint8_t>* log = session_->DirectoryChangeLog();
    const std::uint32_t* count = session_->DirectoryChangeCount();
    if (!log || !count || *count == 0 || log->empty()) return -1;
    const std::string text = ChangeText();
    return files::WriteFully(out, text.data(), text.size()) ? 0 : -1;
}

}  // namespace orvo::postoffice
