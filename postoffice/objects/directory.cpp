#include "postoffice/objects/directory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/base/files/files.h"
#include "platform/base/text/hex.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/storage/name_hash.h"

namespace orvo::postoffice {
namespace {

// Post-office record fields of the extended entry-number lookup.
constexpr std::uint32_t kPoExtendedEntryCount = 20;
constexpr std::uint32_t kPoExtendedEntryRoot = 24;
constexpr std::int32_t kFirstHexNumber = 100000;
constexpr std::int32_t kHexNameOffset = 555360;

// Allocates a folder record linked at `link`, named `name`, with `prev` as
// its previous link.
std::uint32_t AddFolder(CDbFile& file, std::uint32_t link, const char* name, std::uint32_t prev) {
    const std::uint32_t folder = file.AllocRecord(link, kFolderRecordSize);
    const auto length = static_cast<std::uint32_t>(std::strlen(name) + 1);
    file.WriteWord(folder + kFolderNameLength, static_cast<std::uint16_t>(length));
    file.WriteLink(folder + kFolderNameText, file.StoreText(length, name));
    file.WriteLink(folder + kFolderPrev, prev);
    return folder;
}

constexpr std::uint32_t kMaxPostOfficeCount = 0xFFFF;

}  // namespace

bool RecordFits(std::uint32_t at, std::uint32_t size, std::uint32_t endOfData) {
    if (at < kNewFileEndOfData || (at >= 512 && at < kFirstRecordBlockOffset)) return false;
    if (size == 0 || at % 512 + size > 510) return false;
    return static_cast<std::uint64_t>(at) + size <= endOfData;
}

bool RecordFits(CDbFile& db, std::uint32_t at, std::uint32_t size) {
    // The end of data is read only for a place a record can have at all.
    return RecordFits(at, size, 0xFFFFFFFFu) && RecordFits(at, size, db.ReadLink(kHdrEndOfData));
}

CDirectory::CDirectory(CDirectorySession* session) : session_(session), db_(session->DirectoryDatabase()) {}

// No walk along entries can take more steps than there are entry records.
std::uint32_t CDirectory::WalkLimit() { return db_->ReadLink(kHdrEndOfData) / kEntrySize + 16; }

void CDirectory::Steps::Step() {
    if (++steps_ <= limit_) return;
    if (!reread_) {
        reread_ = true;
        limit_ = directory_->WalkLimit();
        if (steps_ <= limit_) return;
    }
    directory_->db_->Fail(kGeneral);
}

std::uint32_t CDirectory::EntryOfNumber(std::int32_t number) {
    if (number < 1) return 0;
    const std::uint32_t po = db_->ReadLink(kHdrPostOfficeRecord);
    const std::uint32_t extCount = po ? db_->ReadLink(po + kPoExtendedEntryCount) : 0;
    const std::uint32_t slot = db_->NumberEntry(kHdrEntryIndex, extCount, po ? po + kPoExtendedEntryRoot : 0, number);
    return slot ? db_->ReadLink(slot) : 0;
}

std::uint32_t CDirectory::Target(std::uint32_t entry) {
    if (entry == 0) return 0;
    if (!(db_->ReadWord(entry + kEntryFlags) & (kEntryThroughPostOffice | kEntryAlias))) return 0;
    const AddressRecord a = ReadAddressRecord(*db_, entry);
    return a.target > 0 ? EntryOfNumber(a.target) : 0;
}

std::uint32_t CDirectory::RoutePostOffice(std::uint32_t entry) {
    for (Steps steps(this); entry != 0; steps.Step()) {
        if (db_->ReadWord(entry + kEntryFlags) & kEntryPostOffice) return entry;
        entry = Target(entry);
    }
    return 0;
}

std::uint32_t CDirectory::AliasTarget(std::uint32_t entry) {
    for (Steps steps(this); entry != 0; steps.Step()) {
        entry = Target(entry);
        if (entry == 0) return 0;
        const std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
        if (flags & kEntryPostOffice) return 0;
        if (!(flags & kEntryAlias)) return entry;
    }
    return 0;
}

// ---- counts -----------------------------------------------------------------------

std::uint32_t CDirectory::PostOfficeRecord() { return db_->ReadLink(kHdrPostOfficeRecord); }

std::uint32_t CDirectory::ReadCount(std::uint32_t header, std::uint32_t rest) {
    const std::uint32_t po = PostOfficeRecord();
    return db_->ReadWord(header) + (po ? db_->ReadLink(po + rest) : 0);
}

// A directory without a post-office record (none the engine made) has no
// room for the rest: its counts stop at 65535.
int CDirectory::AdjustCount(std::uint32_t header, std::uint32_t rest, std::int32_t delta) {
    const std::int64_t wanted = static_cast<std::int64_t>(ReadCount(header, rest)) + delta;
    const std::uint32_t po = PostOfficeRecord();
    const std::int64_t top = po ? kEntryCountLimit : kCountLowFull;
    const auto total = static_cast<std::uint32_t>(std::clamp<std::int64_t>(wanted, 0, top));
    db_->WriteWord(header, CountLowPart(total));
    if (po) db_->WriteLink(po + rest, CountRest(total));
    return wanted >= 0 && wanted <= kEntryCountLimit ? 1 : 0;
}

std::uint32_t CDirectory::EntryCount() { return ReadCount(kHdrEntryCount, kPoEntryCountRest); }
std::uint32_t CDirectory::NonLocalCount() { return ReadCount(kHdrNonLocalCount, kPoNonLocalCountRest); }
std::uint16_t CDirectory::PostOfficeCount() { return db_->ReadWord(kHdrPostOfficeCount); }

int CDirectory::AdjustEntryCount(std::int32_t delta) { return AdjustCount(kHdrEntryCount, kPoEntryCountRest, delta); }

int CDirectory::AdjustNonLocalCount(std::int32_t delta) {
    return AdjustCount(kHdrNonLocalCount, kPoNonLocalCountRest, delta);
}

int CDirectory::AdjustPostOfficeCount(std::int32_t delta) {
    const std::int64_t wanted = static_cast<std::int64_t>(PostOfficeCount()) + delta;
    db_->WriteWord(kHdrPostOfficeCount,
                   static_cast<std::uint16_t>(std::clamp<std::int64_t>(wanted, 0, kMaxPostOfficeCount)));
    return wanted >= 0 && wanted <= kMaxPostOfficeCount ? 1 : 0;
}

// ---- searches in name order ---------------------------------------------------------

std::uint32_t CDirectory::NameBytes(std::uint32_t entry, std::uint8_t* name) {
    const std::uint16_t length = db_->ReadWord(entry + kEntryNameLength);
    if (length == 0 || length > kMaxStoredName) return 0;
    db_->ReadBytes(db_->ReadLink(entry + kEntryNameText), name, length);
    return length;
}

std::uint32_t CDirectory::FindPrefixStart(const std::uint8_t* key, std::uint32_t length) {
    std::uint32_t result = db_->ReadLink(kHdrFirstEntry);
    std::uint32_t table = db_->ReadLink(kHdrPrefixIndex);
    Steps steps(this);
    for (std::uint32_t i = 0; i < length && table != 0; ++i, steps.Step()) {
        const int slot = PrefixSlotOf(key[i]);
        if (slot < 0) break;
        std::uint32_t found = 0;
        int foundSlot = -1;
        for (int s = slot; s < static_cast<int>(kPrefixTableSlots) && !found; ++s)
            if ((found = db_->ReadLink(table + 8 * static_cast<std::uint32_t>(s) + 4)) != 0) foundSlot = s;
        for (int s = slot - 1; s >= 0 && !found; --s)
            if ((found = db_->ReadLink(table + 8 * static_cast<std::uint32_t>(s) + 4)) != 0) foundSlot = s;
        if (!found) break;
        result = found;
        if (foundSlot != slot || slot == static_cast<int>(kPrefixOtherSlot)) break;
        table = db_->ReadLink(table + 8 * static_cast<std::uint32_t>(slot));
    }
    return result;
}

int CDirectory::OrderedSearch(std::uint32_t* position, const std::uint8_t* key, std::uint32_t length) {
    std::uint32_t at = *position;
    if (at == 0) return 1;
    std::uint8_t name[kMaxStoredName];
    int direction = 0;
    for (Steps steps(this);; steps.Step()) {
        const std::uint32_t n = NameBytes(at, name);
        int c = CompareNameBytes(key, name, std::min(length, n));
        // Equal over a name shorter than the key: the key sorts after it.
        if (c == 0 && n < length) c = 1;
        if (c == 0) {
            *position = at;
            return 0;
        }
        const int want = c > 0 ? 1 : -1;
        if (direction != 0 && want != direction) break;
        direction = want;
        std::uint32_t next = 0;
        if (want > 0) {
            next = db_->ReadLink(at + kEntryNext);
        } else {
            next = db_->ReadLink(at + kEntryPrev);
            if (next == kHdrFirstEntry) next = 0;
        }
        if (next == 0) break;
        at = next;
    }
    *position = at;
    return 1;
}

std::uint32_t CDirectory::InsertPointFrom(std::uint32_t start, const std::uint8_t* name, std::uint32_t length) {
    if (start == 0) return kHdrFirstEntry;
    std::uint8_t other[kMaxStoredName];
    auto before = [&](std::uint32_t entry) {
        const std::uint32_t n = NameBytes(entry, other);
        return CompareStoredNames(name, length, other, n) < 0;
    };
    std::uint32_t at = start;
    Steps steps(this);
    while (before(at)) {
        const std::uint32_t prev = db_->ReadLink(at + kEntryPrev);
        if (prev == kHdrFirstEntry) return kHdrFirstEntry;  // it goes first
        if (prev == 0) db_->Fail(kGeneral);                 // only the first entry has no previous one
        at = prev;
        steps.Step();
    }
    for (std::uint32_t next = db_->ReadLink(at + kEntryNext); next != 0 && !before(next);
         next = db_->ReadLink(at + kEntryNext)) {
        at = next;
        steps.Step();
    }
    return at;
}

// ---- the reference chain --------------------------------------------------------------

int CDirectory::CompareReferenceRecords(std::uint32_t a, std::uint32_t b) {
    std::uint8_t nameA[kMaxStoredName], nameB[kMaxStoredName];
    auto read = [&](std::uint32_t record, std::uint8_t* name, std::uint32_t* length) {
        ReferenceKeys keys;
        keys.key32 = db_->ReadLink(record + kReferenceKey32);
        keys.key16 = db_->ReadWord(record + kReferenceKey16);
        db_->ReadBytes(record + kReferenceKind, &keys.kind, 1);
        const std::uint32_t entry =
            EntryOfNumber(static_cast<std::int32_t>(db_->ReadLink(record + kReferenceEntryNumber)));
        *length = entry ? NameBytes(entry, name) : 0;
        return keys;
    };
    std::uint32_t lengthA = 0, lengthB = 0;
    const ReferenceKeys keysA = read(a, nameA, &lengthA);
    const ReferenceKeys keysB = read(b, nameB, &lengthB);
    return CompareReferences(keysA, nameA, lengthA, keysB, nameB, lengthB);
}

std::string CDirectory::UserFileName(const std::string& path, std::int32_t number) {
    if (number >= kFirstHexNumber)
        return text::JoinPath(path, "usr" + text::HexNumber(static_cast<std::uint64_t>(number) + kHexNameOffset, 5));
    char name[24];
    std::snprintf(name, sizeof name, "usr%05ld", static_cast<long>(number));
    return text::JoinPath(path, name);
}

std::unique_ptr<CNamedDbFile> CDirectory::OpenUserFile(std::int32_t number, const std::string& name) {
    auto file = std::make_unique<CNamedDbFile>(session_, session_->BlockCache(), number,
                                               (name.empty() ? UserFileName(session_->Path(), number) : name).c_str(),
                                               &db_->FileKeyRecord());
    file->SetReportLog(session_->ReportWriter());
    return file;
}

void CDirectory::WriteUserFileHeader(CDbFile& file, std::int32_t number) {
    const std::uint8_t zeros[kNewFileEndOfData] = {};
    file.WriteBytes(0, zeros, sizeof zeros);
    file.WriteLink(kHdrEndOfData, kNewFileEndOfData);
    file.WriteLink(kHdrOwner, static_cast<std::uint32_t>(number));
    file.WriteWord(kHdrFormatLevel, db_->ReadWord(kHdrFormatLevel));
    const std::uint32_t user = file.AllocRecord(kHdrPostOfficeRecord, kUserRecordSize);
    const bool postOffice = session_->IsPostOfficeSession() != 0;
    if (postOffice) file.AllocRecord(user + kUserServiceRecord, kUserRecordSize);
    std::uint32_t last = AddFolder(file, kHdrFirstFolder, "Inbox", kHdrFirstFolder);
    if (postOffice && number == OwnerNumber()) last = AddFolder(file, last + kFolderNext, "Outbox", last);
    file.WriteLink(user + kUserLastFolder, last);
}

std::int16_t CDirectory::CreateUserFile(std::int32_t number) {
    // The file is built beside its place and put there whole, so that a
    // creator killed mid-way leaves no half-made user file, only an entry
    // without one (an interrupted creation) and the temporary file, which
    // the number's next creation overwrites. The name is fixed per number
    // (a number belongs to one creation at a time) and short, for the
    // engine's 80-character names.
    // The engine's file class opens the file it builds by its name itself.
    files::Replacement built =
        files::Replacement::BeginNamed(UserFileName(session_->Path(), number), kUserFileBuildingMark);
    if (!built || !built.file().Close()) return -1;
    std::unique_ptr<CNamedDbFile> file = OpenUserFile(number, built.temporaryPath());
    if (!file->Create(kShareExclusive)) return -1;
    int keyed = 0;
    {
        // While it is built the new file is the session's user file.
        LentUserFile lend(session_, file.get());
        file->BeginUpdate();
        WriteUserFileHeader(*file, number);
        keyed = file->RefreshKey();
        file->EndUpdate();
    }
    (void)file->Close();  // the update wrote and verified every block already
    // A user still logged in on a file whose number is given anew holds it
    // without delete sharing: the replacement is refused and he keeps it.
    // A file an entry deleted before left in the place holds entries whose
    // uses are counted: they are given back before it goes.
    // A creation given up takes its building file with it.
    if (keyed && RetireUserFile(number) && built.Commit()) return 0;
    return -1;
}

// ---- whether a user file is in use, deleting one ---------------------------------

int CDirectory::UserFileInUse(std::uint32_t entry) {
    const std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
    if (session_->IsPostOfficeSession() && !(flags & kEntryNonLocal)) return 1;
    std::unique_ptr<CNamedDbFile> file = OpenUserFile(static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber)));
    if (!file->Open(kModeReadWrite | kShareDenyNone)) return 0;
    const std::uint32_t first = file->ReadLink(kHdrFirstFolder);
    bool inUse = file->ReadLink(kHdrListContainers) != 0 || file->ReadLink(kHdrContainers) != 0;
    if (first != 0)
        inUse = inUse || !RecordFits(*file, first, kContainerRecordSize) ||
                file->ReadWord(first + kContainerMessageCount) != 0;
    (void)file->Close();  // nothing was written
    return inUse ? 1 : 0;
}

void CDirectory::ReleaseMessages(CDbFile& file, std::uint32_t root) {
    const std::uint32_t limit = file.WalkLimit();
    std::uint32_t steps = 0;
    auto step = [&] {
        if (++steps > limit) file.Fail(kGeneral);
    };
    for (std::uint32_t container = file.ReadLink(root); container != 0; step()) {
        // Links that lead outside the file end that part of the walk: what
        // cannot be reached cannot be released.
        if (!RecordFits(file, container, kContainerRecordSize)) return;
        for (std::uint32_t entry = file.ReadLink(container + kContainerMessageRoot); entry != 0; step()) {
            if (!RecordFits(file, entry, kMessageEntrySize)) break;
            const std::uint32_t next = file.ReadLink(entry + kMsgEntryNext);
            // A message the reader refuses (gone, or its stamp changed) was
            // released already or never belonged to this entry.
            const MessageRef ref{static_cast<std::int32_t>(entry), static_cast<std::int32_t>(container), kKindMessages};
            (void)ChangeMessageUse(session_, ref, -1);
            entry = next;
        }
        container = file.ReadLink(container + kFolderNext);
    }
}

bool CDirectory::RetireUserFile(std::int32_t number) {
    const std::string path = UserFileName(session_->Path(), number);
    if (!files::FileExists(path)) return true;
    const std::string aside = path + kUserFileDeletingMark;
    // The file leaves its place before its messages are released, and only
    // while nobody holds it open (a user still logged in, a delivery under
    // way): he keeps the file and every message in it. A delivery that comes
    // later finds no file and gives its use back, so nothing is filed into a
    // file about to go. A retirement killed before the releases leaves the
    // file aside with its uses still counted (leftovers); one that an
    // earlier retirement of the number left aside is past use.
    (void)files::DeleteFile(aside);
    if (!files::MoveFile(path, aside)) return false;
    std::unique_ptr<CNamedDbFile> file = OpenUserFile(number, aside);
    if (!file->Open(kModeReadWrite | kShareExclusive)) return true;
    {
        // The message-entry reader reads through the session's user file.
        LentUserFile lend(session_, file.get());
        ReleaseMessages(*file, kHdrFirstFolder);
        ReleaseMessages(*file, kHdrContainers);
    }
    (void)file->Close();  // nothing was written to it
    ReachMaintenanceStep(MaintenanceStep::UserFileReleased);
    (void)file->Delete();
    return true;
}

bool CDirectory::DeleteUserFile(std::uint32_t entry) {
    if (!session_->IsPostOfficeSession()) return false;
    if (!(db_->ReadWord(entry + kEntryFlags) & (kEntryNonLocal | kEntryPostOffice))) return false;
    const auto number = static_cast<std::int32_t>(db_->ReadLink(entry + kEntryNumber));
    return files::FileExists(UserFileName(session_->Path(), number)) && RetireUserFile(number);
}

}  // namespace orvo::postoffice
