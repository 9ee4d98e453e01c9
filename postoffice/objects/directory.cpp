#include "postoffice/objects/directory.h"

#include <cstdio>
#include <cstring>

#include "platform/text/text.h"
#include "postoffice/objects/directory_entry.h"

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

}  // namespace

bool RecordFits(CDbFile& db, std::uint32_t at, std::uint32_t size) {
    if (at < kNewFileEndOfData || (at >= 512 && at < kFirstRecordBlockOffset)) return false;
    if (size == 0 || at % 512 + size > 510) return false;
    return static_cast<std::uint64_t>(at) + size <= db.ReadLink(kHdrEndOfData);
}

CDirectory::CDirectory(CDirectorySession* session) : session_(session), db_(session->DirectoryDatabase()) {}

// No walk along entries can take more steps than there are entry records.
std::uint32_t CDirectory::WalkLimit() { return db_->ReadLink(kHdrEndOfData) / kEntrySize + 16; }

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
    const std::uint32_t limit = WalkLimit();
    for (std::uint32_t steps = 0; entry != 0 && steps <= limit; ++steps) {
        if (db_->ReadWord(entry + kEntryFlags) & kEntryPostOffice) return entry;
        entry = Target(entry);
    }
    return 0;
}

std::uint32_t CDirectory::AliasTarget(std::uint32_t entry) {
    const std::uint32_t limit = WalkLimit();
    for (std::uint32_t steps = 0; entry != 0 && steps <= limit; ++steps) {
        entry = Target(entry);
        if (entry == 0) return 0;
        const std::uint16_t flags = db_->ReadWord(entry + kEntryFlags);
        if (flags & kEntryPostOffice) return 0;
        if (!(flags & kEntryAlias)) return entry;
    }
    return 0;
}

std::string CDirectory::UserFileName(const std::string& path, std::int32_t number) {
    char name[24];
    if (number < kFirstHexNumber)
        std::snprintf(name, sizeof name, "usr%05ld", static_cast<long>(number));
    else
        std::snprintf(name, sizeof name, "usr%05lX", static_cast<unsigned long>(number) + kHexNameOffset);
    return text::JoinPath(path, name);
}

std::unique_ptr<CNamedDbFile> CDirectory::OpenUserFile(std::int32_t number) {
    auto file = std::make_unique<CNamedDbFile>(session_, session_->BlockCache(), number,
                                               UserFileName(session_->Path(), number).c_str(),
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
    std::int32_t owner = static_cast<std::int32_t>(db_->ReadLink(kHdrOwner));
    if (owner == 0) owner = 1;
    if (postOffice && number == owner) last = AddFolder(file, last + kFolderNext, "Outbox", last);
    file.WriteLink(user + kUserLastFolder, last);
}

std::int16_t CDirectory::CreateUserFile(std::int32_t number) {
    std::unique_ptr<CNamedDbFile> file = OpenUserFile(number);
    // Exclusively: a user still logged in on a file whose number is given
    // anew must not see it emptied under him.
    if (!file->Create(kShareExclusive)) return -1;
    // While it is built the new file is the session's user file.
    struct Lend {
        CDirectorySession* session;
        CNamedDbFile* own;
        ~Lend() { session->LendUserDb(own); }
    } lend{session_, session_->LendUserDb(file.get())};
    file->BeginUpdate();
    WriteUserFileHeader(*file, number);
    const int keyed = file->RefreshKey();
    file->EndUpdate();
    (void)file->Close();  // the update wrote and verified every block already
    return keyed ? 0 : -1;
}

}  // namespace orvo::postoffice
