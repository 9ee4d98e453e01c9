/*
 * Builds the automatic directory update that a logout sends, and keeps its switches in the
 * directory database. AutomaticUpdate writes the directory's change text to an uncommitted scratch
 * file in the private temporary folder. SendUpdateFile then addresses a new message from the
 * qualified sender to the updates container, sets its subject, imports the file as a named item
 * and adds the message. SetUpdateOptions and SetUpdateModes each change the post-office record and
 * profile record 1 inside one directory update, and ReadUpdateOptions only reads them.
 */
#include "postoffice/api/logout_work.h"

#include <unistd.h>

#include <optional>
#include <stdexcept>

#include "platform/base/files/files.h"
#include "platform/base/root/root.h"
#include "platform/base/text/text.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/content_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/item_files.h"
#include "postoffice/objects/message_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/packed_date.h"
#include "postoffice/storage/profile_records.h"

namespace orvo::postoffice {
namespace {

constexpr const char* kUpdateFileName = "TSVUPDAT";
constexpr std::size_t kMaxItemName = 255;
constexpr std::uint32_t kUpdateProfileKind = 1;
constexpr std::uint32_t kUpdateProfileSize = 16;
// These are byte offsets of 16-bit words inside profile record 1: the reporting switch (bit 0),
// then the mode of post offices and the mode of plain remote entries.
enum : std::uint32_t { kProfileSwitch = 2, kProfileOfficeMode = 4, kProfileRemoteMode = 6 };
constexpr std::uint16_t kDefaultMode = 0x11;
constexpr int kStringAutomaticUpdate = 5;

// Inside an update: profile record 1, made when missing.
std::uint32_t UpdateProfile(CDbFile& db) {
    std::uint32_t address = 0;
    std::uint32_t at = FindSetting(&db, kUpdateProfileKind, &address);
    if (at != 0) return at;
    at = SettingForWrite(&db, kUpdateProfileKind, kUpdateProfileSize, 0);
    // A zero from SettingForWrite is returned as it is, and callers then skip their writes.
    if (at != 0) {
        db.WriteWord(at + kProfileOfficeMode, kDefaultMode);
        db.WriteWord(at + kProfileRemoteMode, kDefaultMode);
    }
    return at;
}

// The shared container the update goes to, made current; false when the
// post office has none.
bool FindUpdatesContainer(CSharedContainerList& shared) {
    return shared.Match(kCtrAttrName, EngineString(kStringDirectoryUpdates).c_str(), kMatchExactName) != 0;
}

// The sender routed through this post office, the container as addressee.
bool AddressUpdate(CMessageList& message, CSharedContainerList& shared) {
    CRecipientList recipients(&message, kSelStoredRecipients | kSelCode16);
    // Recipients are added only once the sender has qualified, and both calls report success as 0.
    return recipients.QualifySender() == 0 && recipients.Add(&shared, kRcptTo, nullptr) == 0;
}

// The file item carrying the update text, imported from `file` (a native
// path) as a file item's part 0.
bool AttachUpdateFile(CMessageList& message, const std::string& file) {
    // The import takes the system's 8-bit names; a path that has none
    // cannot be named to it.
    const std::optional<std::string> name = text::Utf8ToAnsiExact(file);
    if (!name) return false;
    CItemList items(&message);
    const CRefString itemName(CDirectoryLogoutWork::ItemName().c_str());
    // A nonzero status from Add ends the attach before anything is imported.
    if (items.Add(nullptr, 0, &itemName) != 0) return false;
    CAttrValueStream inner(&items);
    CFileItemStream stream(&inner);
    return stream.Put(kFileKindConverted, 0, name->c_str()) == 0;
}

// A new message from the administrator to "##Directory Updates" carrying
// the update text, sent: 0, or -1 when any step fails (nothing is sent).
std::int16_t SendUpdateFile(CSession& session, const std::string& file) {
    CMessageList message(&session);
    CSharedContainerList shared(&session);
    if (!FindUpdatesContainer(shared)) return -1;
    if (!AddressUpdate(message, shared)) return -1;
    if (message.SetAttribute(kFieldIdSubject, EngineString(kStringAutomaticUpdate).c_str()) != 0) return -1;
    if (!AttachUpdateFile(message, file)) return -1;
    // Only this final Add of the message sends it; every earlier failure returns before it.
    return message.Add(nullptr, 0, nullptr) == 0 ? 0 : -1;
}

}  // namespace

std::int16_t SetUpdateOptions(CSession& session, int automatic, int reporting) {
    if (!session.IsAdmin()) return kNotPermitted;
    CNamedDbFile* db = session.DirectoryDb();
    if (!db) return -1;
    // No return lies between BeginUpdate and EndUpdate, so every update opened here is closed.
    db->BeginUpdate();
    const std::uint32_t po = db->ReadLink(kHdrPostOfficeRecord);
    // A negative `automatic` leaves the option alone, and so does a directory with no post-office
    // record.
    if (automatic >= 0 && po != 0) {
        std::uint16_t options = db->ReadWord(po + kPoOptions);
        // The complement promotes to int, so the cleared word is cast back to 16 bits; the other
        // option bits are kept.
        options = automatic ? options | kOptionAutoDirectoryUpdate
                            : static_cast<std::uint16_t>(options & ~kOptionAutoDirectoryUpdate);
        db->WriteWord(po + kPoOptions, options);
    }
    if (reporting >= 0) {
        // When the record can be neither found nor made, the reporting switch is skipped and the
        // call still returns 0.
        if (const std::uint32_t at = UpdateProfile(*db)) {
            const std::uint16_t word = db->ReadWord(at + kProfileSwitch);
            db->WriteWord(at + kProfileSwitch, reporting ? word | 1 : static_cast<std::uint16_t>(word & ~1));
        }
    }
    db->EndUpdate();
    return 0;
}

std::int16_t SetUpdateModes(CSession& session, std::uint16_t officeMode, std::uint16_t remoteMode) {
    if (!session.IsAdmin()) return kNotPermitted;
    CNamedDbFile* db = session.DirectoryDb();
    if (!db) return -1;
    db->BeginUpdate();
    // Both modes are written only when the record exists or could be made; either way the result
    // is 0.
    if (const std::uint32_t at = UpdateProfile(*db)) {
        db->WriteWord(at + kProfileOfficeMode, officeMode);
        db->WriteWord(at + kProfileRemoteMode, remoteMode);
    }
    db->EndUpdate();
    return 0;
}

// It needs no administrator and opens no update: the profile record is looked up but never made,
// so a missing one reads as reporting 0.
std::int16_t ReadUpdateOptions(CSession& session, int* automatic, int* reporting) {
    CNamedDbFile* db = session.DirectoryDb();
    if (!db) return -1;
    const std::uint32_t po = db->ReadLink(kHdrPostOfficeRecord);
    *automatic = po != 0 && (db->ReadWord(po + kPoOptions) & kOptionAutoDirectoryUpdate) ? 1 : 0;
    std::uint32_t address = 0;
    const std::uint32_t at = FindSetting(db, kUpdateProfileKind, &address);
    *reporting = at != 0 && (db->ReadWord(at + kProfileSwitch) & 1) ? 1 : 0;
    return 0;
}

std::string CDirectoryLogoutWork::ItemName() {
    PackedDate date;
    date.SetToday();
    PackedTime time;
    time.SetNow();
    std::string name = std::string(kUpdateFileName) + " " + FormatDateTime(date, time);
    // Keeps the name within kMaxItemName, which is 255 characters.
    if (name.size() > kMaxItemName) name.resize(kMaxItemName);
    return name;
}

std::string CDirectoryLogoutWork::UpdateText(CSession& session) {
    CDirectoryList list(&session);
    return list.Directory().ChangeText();
}

std::int16_t CDirectoryLogoutWork::AutomaticUpdate(CSession& session) {
    // With nothing logged it returns 0, makes no file and leaves lastFile_ unchanged.
    if (session.LogoutQueue().ChangeCount() == 0) return 0;
    std::string folder;
    try {
        folder = root::PrivateTemp();
    } catch (const std::exception&) {
        return -1;  // no private folder: nowhere safe to write
    }
    // A file of this writer's alone, never committed: the attachment reads
    // it by name, and it goes when `scratch` does.
    files::Replacement scratch = files::Replacement::Begin(text::JoinPath(folder, kUpdateFileName));
    if (!scratch) return -1;
    // It is recorded before writing, so LastFile names this attempt's file even when writing or
    // sending fails.
    lastFile_ = scratch.temporaryPath();
    std::int16_t status = 0;
    {
        CDirectoryList list(&session);
        status = list.Directory().WriteChangeFile(scratch.file());
    }
    // The file is closed before sending because the import reads it by path; a failed close gives
    // -1 and nothing is sent.
    if (status == 0 && !scratch.file().Close()) status = -1;
    if (status == 0) status = SendUpdateFile(session, lastFile_);
    return status;
}

void CDirectoryLogoutWork::RunDeferredWork(CSession& session, std::uint32_t pending) {
    CDirectoryList list(&session);
    list.Directory().RunDeferredWork(list, pending);
}

void CDirectoryLogoutWork::ReleaseEntry(CSession& session, std::uint32_t number) {
    CDirectory(&session).ReleaseNumber(static_cast<std::int32_t>(number));
}

CDirectoryLogoutWork& DirectoryLogoutWork() {
    // A function-local static gives one instance, built on the first call, so LastFile is shared
    // by every session that uses it.
    static CDirectoryLogoutWork work;
    return work;
}

}  // namespace orvo::postoffice
