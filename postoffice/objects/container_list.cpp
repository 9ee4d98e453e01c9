#include "postoffice/objects/container_list.h"

#include <algorithm>
#include <cstring>

#include "platform/base/faults/faults.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/member_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/objects/task_progress.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {
namespace {

constexpr std::uint32_t kOwnerRecordSize = 128;
constexpr std::uint32_t kReadMarkSize = 2;
// The user record's further record, made for users a post-office session
// creates.
constexpr std::uint32_t kUserServiceLink = 86;

void* Answer(void* buffer, const void* value, std::size_t n) {
    void* out = buffer ? buffer : EngineAlloc(n);
    if (out) std::memcpy(out, value, n);
    return out;
}

faults::StepHook<ContainerStep> stepHook;

void RunStepHook(ContainerStep step) { stepHook.Reach(step); }

CDbFile* UserFileOf(CDirectorySession* session) { return session ? session->UserDb() : nullptr; }
CDbFile* DirectoryOf(CDirectorySession* session) { return session ? session->DirectoryDatabase() : nullptr; }

}  // namespace

void SetContainerStepHookForTesting(std::function<void(ContainerStep)> hook) { stepHook.Set(std::move(hook)); }

// ---- construction -------------------------------------------------------------

CContainerList::CContainerList(CDirectorySession* session)
    : CContainerList(session, kKindContainers, UserFileOf(session),
                     {kHdrContainers, kHdrContainerCount, kHdrContainerCount, kOwnerLastContainer, kCtrIsContainer},
                     false) {}

CContainerList::CContainerList(CDirectorySession* session, std::uint32_t kind, CDbFile* database, const Chain& chain,
                               bool onFirst)
    : CObjectList(session), chain_(chain) {
    kind_ = kind;
    database_ = database;
    chainWord_ = static_cast<std::int32_t>(chain.root);
    if (onFirst && database_) First();
}

CFolderList::CFolderList(CDirectorySession* session)
    : CContainerList(session, kKindFolders, UserFileOf(session),
                     {kHdrFirstFolder, 0, kHdrContainerCount, kUserLastFolder, 0}, true) {}

CSharedContainerList::CSharedContainerList(CDirectorySession* session)
    : CContainerList(session, kKindSharedContainers, DirectoryOf(session),
                     {kHdrContainers, kHdrContainerCount, kHdrContainerCount, kOwnerLastContainer, kCtrIsContainer},
                     true) {}

CListContainerList::CListContainerList(CDirectorySession* session)
    : CListContainerList(session, kKindLists, UserFileOf(session), false) {}

CListContainerList::CListContainerList(CDirectorySession* session, std::uint32_t kind, CDbFile* database, bool onFirst)
    : CContainerList(session, kind, database,
                     {kHdrListContainers, kHdrListCount, kHdrListCount, kOwnerLastList, kCtrIsList}, onFirst) {}

CSharedListContainerList::CSharedListContainerList(CDirectorySession* session)
    : CListContainerList(session, kKindSharedLists, DirectoryOf(session), true) {}

// ---- helpers --------------------------------------------------------------------

bool CContainerList::IsAdmin() const {
    const std::uint32_t type = session_ ? session_->LoginType() : kLoginNone;
    return type == kLoginAdmin || type == kLoginPostOfficeName;
}

bool CContainerList::IsHidden(std::uint32_t record) {
    return (database_->ReadWord(record + kCtrFlags) & kCtrHidden) != 0;
}

std::uint32_t CContainerList::OwnerRecord() {
    const std::uint32_t owner = database_->ReadLink(kHdrPostOfficeRecord);
    return owner != 0 && RecordFits(*database_, owner, kOwnerRecordSize) ? owner : 0;
}

bool CContainerList::Chained() {
    if (CurrentIsValid()) return true;
    // A record another writer linked without a back link: found by walking.
    const auto record = static_cast<std::uint32_t>(current_);
    if (current_ == 0 || !database_ || !RecordFits(*database_, record, kContainerRecordSize) ||
        database_->ReadLink(record + kCtrPrev) != 0)
        return false;
    WalkGuard guard(database_);
    for (std::uint32_t at = database_->ReadLink(chain_.root); at != 0; at = database_->ReadLink(at + kCtrNext)) {
        if (at == record) return true;
        if (!RecordFits(*database_, at, kContainerRecordSize)) return false;
        guard.Step();
    }
    return false;
}

std::int32_t CContainerList::RawFirst() {
    return database_ ? static_cast<std::int32_t>(database_->ReadLink(chain_.root)) : 0;
}

std::string CContainerList::NameOf(std::uint32_t record) {
    const std::uint16_t length = database_->ReadWord(record + kCtrNameLength);
    const std::uint32_t text = database_->ReadLink(record + kCtrNameText);
    // A longer stored length than any name has is damage: no name.
    if (length == 0 || length > kContainerNameLimit || !RecordFits(*database_, text, length)) return {};
    char bytes[kContainerNameLimit];
    database_->ReadBytes(text, bytes, length);
    return std::string(bytes, strnlen(bytes, length));
}

// ---- moving ---------------------------------------------------------------------

std::int32_t CContainerList::FirstEntry() {
    const std::int32_t first = RawFirst();
    if (first != 0 && !IsAdmin() && IsHidden(static_cast<std::uint32_t>(first))) {
        current_ = first;
        return StepForward();
    }
    return first;
}

std::int32_t CFolderList::FirstEntry() { return RawFirst(); }
std::int32_t CListContainerList::FirstEntry() { return RawFirst(); }

std::int32_t CContainerList::StepForward() {
    if (!database_ || current_ == 0) return 0;
    const bool admin = IsAdmin();
    WalkGuard guard(database_);
    for (std::uint32_t at = static_cast<std::uint32_t>(current_);;) {
        at = database_->ReadLink(at + kCtrNext);
        if (at == 0) return 0;
        if (admin || !IsHidden(at)) return static_cast<std::int32_t>(at);
        guard.Step();
    }
}

std::int32_t CContainerList::StepBack() {
    if (!database_ || current_ == 0) return 0;
    const bool admin = IsAdmin();
    WalkGuard guard(database_);
    for (std::uint32_t at = static_cast<std::uint32_t>(current_);;) {
        at = database_->ReadLink(at + kCtrPrev);
        // The first record's back link is its root's header offset.
        if (at == 0 || at == chain_.root) return 0;
        if (admin || !IsHidden(at)) return static_cast<std::int32_t>(at);
        guard.Step();
    }
}

std::int32_t CContainerList::LastByLink(bool hiddenTest) {
    if (!database_) return 0;
    const std::uint32_t owner = OwnerRecord();
    const std::uint32_t last = owner ? database_->ReadLink(owner + chain_.lastLink) : 0;
    if (last == 0) return CObjectList::Last();
    current_ = static_cast<std::int32_t>(last);
    if (hiddenTest && !IsAdmin() && IsHidden(last)) current_ = StepBack();
    return current_;
}

std::int32_t CContainerList::Last() { return LastByLink(true); }
std::int32_t CFolderList::Last() { return LastByLink(false); }
std::int32_t CListContainerList::Last() { return LastByLink(false); }

// ---- finding --------------------------------------------------------------------

std::int32_t CContainerList::FindName(std::uint32_t flags, const char* name) {
    if (!database_ || !name) return 0;
    const std::int32_t saved = current_;
    std::uint32_t at = 0;
    if (flags & kMatchFromCurrent)
        at = static_cast<std::uint32_t>(current_);
    else if (kind_ == kKindSharedContainers)
        at = static_cast<std::uint32_t>(RawFirst());
    else
        at = static_cast<std::uint32_t>(FirstEntry());
    current_ = saved;  // FirstEntry may move to a hidden first record
    const std::size_t n = std::strlen(name) + (flags == kMatchPosition ? 1 : 0);
    WalkGuard guard(database_);
    char stored[kContainerNameLimit];
    while (at != 0) {
        const std::uint16_t length = database_->ReadWord(at + kCtrNameLength);
        const std::uint32_t text = database_->ReadLink(at + kCtrNameText);
        if (n <= length && length <= kContainerNameLimit && (length == 0 || RecordFits(*database_, text, length))) {
            if (length) database_->ReadBytes(text, stored, length);
            std::size_t i = 0;
            while (i < n && CharUpper(stored[i]) == CharUpper(name[i])) ++i;
            if (i == n) return static_cast<std::int32_t>(at);
        }
        at = database_->ReadLink(at + kCtrNext);
        guard.Step();
    }
    return 0;
}

std::int32_t CContainerList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    if (id != kCtrAttrName) return CObjectList::Match(id, value, flags);
    const std::int32_t found = FindName(flags, static_cast<const char*>(value));
    if (found != 0) {
        StartWalk();
        current_ = found;
    }
    return found;
}

// ---- filing ---------------------------------------------------------------------

namespace {

// The order of a new name against a record's stored name: i runs until
// the new name's length (equal) or the stored length (the new name sorts
// after); bytes compare upper-cased, as signed 8-bit values.
int CompareName(const char* stored, std::uint32_t storedLength, const char* name, std::uint32_t length) {
    for (std::uint32_t i = 0;; ++i) {
        if (i == length) return 0;
        if (i == storedLength) return 1;
        const auto a = static_cast<std::int8_t>(CharUpper(name[i]));
        const auto b = static_cast<std::int8_t>(CharUpper(stored[i]));
        if (a != b) return a < b ? -1 : 1;
    }
}

}  // namespace

std::uint32_t CContainerList::FilingStart() { return chain_.root; }

std::uint32_t CContainerList::Insert(std::uint32_t record, std::uint32_t length, const char* name) {
    CDbFile& db = *database_;
    if (record == 0) {
        if (chain_.count) db.WriteWord(chain_.count, static_cast<std::uint16_t>(db.ReadWord(chain_.count) + 1));
        record = db.AllocRecord(0, kContainerAllocSize);
    }
    db.WriteWord(record + kCtrNameLength, static_cast<std::uint16_t>(length));
    db.WriteLink(record + kCtrNameText, db.StoreText(length, name));
    std::uint32_t link = FilingStart(), next = 0;
    WalkGuard guard(database_);
    char stored[kContainerNameLimit];
    for (;; guard.Step()) {
        next = db.ReadLink(link);
        if (next == 0) break;
        std::uint16_t storedLength = db.ReadWord(next + kCtrNameLength);
        const std::uint32_t text = db.ReadLink(next + kCtrNameText);
        if (storedLength > kContainerNameLimit || (storedLength && !RecordFits(db, text, storedLength)))
            storedLength = 0;
        if (storedLength) db.ReadBytes(text, stored, storedLength);
        if (CompareName(stored, storedLength, name, length) <= 0) break;
        link = next;
    }
    db.WriteLink(record + kCtrNext, next);
    db.WriteLink(link, record);
    db.WriteLink(record + kCtrPrev, link);
    if (chain_.flag) db.WriteWord(record + kCtrFlags, db.ReadWord(record + kCtrFlags) | chain_.flag);
    if (next == 0) {
        const std::uint32_t owner = OwnerRecord();
        if (owner == 0) db.Fail(kGeneral);
        db.WriteLink(owner + chain_.lastLink, record);
    } else {
        db.WriteLink(next + kCtrPrev, record);
    }
    return record;
}

void CContainerList::Unlink(std::uint32_t record) {
    CDbFile& db = *database_;
    const std::uint32_t next = db.ReadLink(record + kCtrNext);
    std::uint32_t link = db.ReadLink(record + kCtrPrev);
    if (link == 0) {
        // No back link: the predecessor is found from the root.
        link = db.UnlinkRecord(chain_.root, record);
        if (link == 0) return;  // not in the chain
    } else {
        db.WriteLink(link, next);
    }
    if (next == 0) {
        const std::uint32_t owner = OwnerRecord();
        if (owner == 0) db.Fail(kGeneral);
        db.WriteLink(owner + chain_.lastLink, link == chain_.root ? 0 : link);
    } else {
        db.WriteLink(next + kCtrPrev, link);
    }
}

// ---- creating, renaming, adjusting ------------------------------------------------

std::int16_t CContainerList::Add(CObjectList* source, std::int32_t value, const CRefString* name) {
    if (auto* recipients = dynamic_cast<CRecipientList*>(source))
        return recipients->AddFromContainers(*this, static_cast<std::uint32_t>(value), name);
    if (source) return -1;
    const char* text = name && name->Text() ? name->Text() : "";
    return Create(text);
}

std::int16_t CContainerList::Create(const char* name) {
    if (!MayChange()) return kNotPermitted;
    if (!database_ || !name) return -1;
    const std::size_t length = std::strlen(name) + 1;
    auto refused = [&]() -> std::int16_t {
        if (database_->ReadWord(chain_.countTest) >= kContainerCapacity) return kFull;
        if (FindName(kMatchPosition, name) != 0) return kNameTaken;
        if (length >= kContainerNameLimit) return kTooLong;
        return 0;
    };
    if (const std::int16_t status = refused()) return status;
    database_->BeginUpdate();
    // Again under the lock: another client may have made the name meanwhile.
    if (const std::int16_t status = refused()) {
        database_->EndUpdate();
        return status;
    }
    const std::uint32_t record = Insert(0, static_cast<std::uint32_t>(length), name);
    RunStepHook(ContainerStep::Inserted);
    database_->EndUpdate();
    current_ = static_cast<std::int32_t>(record);
    return 0;
}

std::int16_t CContainerList::Rename(const char* name) {
    if (!database_ || !Chained()) return -1;
    if (!MayChange() || IsFixed(static_cast<std::uint32_t>(current_))) return kNotPermitted;
    const std::size_t length = std::strlen(name) + 1;
    if (length >= kContainerNameLimit) return kTooLong;
    // 1: go ahead; 0: the name is the record's own; else the status.
    auto check = [&]() -> std::int16_t {
        const std::int32_t found = FindName(kMatchPosition, name);
        if (found == current_) return 0;
        return found != 0 ? kNameTaken : 1;
    };
    std::int16_t status = check();
    if (status != 1) return status;
    database_->BeginUpdate();
    status = Chained() ? check() : -1;
    if (status == 1) {
        const auto record = static_cast<std::uint32_t>(current_);
        Unlink(record);
        Insert(record, static_cast<std::uint32_t>(length), name);
        status = 0;
    }
    database_->EndUpdate();
    return status;
}

std::int16_t CContainerList::AdjustUnread(std::int16_t delta) {
    if (!database_ || !Chained()) return -1;
    if (!MayChange()) return kNotPermitted;
    // A shared container keeps its highest ordinal in that word.
    if (kind_ == kKindSharedContainers) return -1;
    database_->BeginUpdate();
    if (Chained()) {
        const auto at = static_cast<std::uint32_t>(current_) + kCtrUnread;
        const std::int32_t count = database_->ReadWord(at) + delta;
        if (count >= 0) database_->WriteWord(at, static_cast<std::uint16_t>(count));
    }
    database_->EndUpdate();
    return 0;
}

std::int16_t CContainerList::SetAttribute(std::uint32_t id, const void* buffer) {
    if (id == kCtrAttrName) return buffer ? Rename(static_cast<const char*>(buffer)) : -1;
    if (id == kCtrAttrUnread) {
        if (!buffer) return -1;
        std::int16_t delta = 0;
        std::memcpy(&delta, buffer, sizeof delta);
        return AdjustUnread(delta);
    }
    return CObjectList::SetAttribute(id, buffer);
}

// ---- removing -------------------------------------------------------------------

std::int16_t CContainerList::Remove() {
    const bool valid = database_ && Chained();
    const auto record = static_cast<std::uint32_t>(current_);
    const std::uint32_t steps = valid ? database_->ReadWord(record + kCtrMessages) + 1u : 0u;
    CTask task(session_ ? session_->TaskProc() : nullptr, kTaskRemoveContainer, this, steps);
    if (!valid) return -1;
    if (!MayChange() || IsFixed(record)) return kNotPermitted;
    CDbFile& db = *database_;
    db.BeginUpdate();
    if (!Chained()) {
        db.EndUpdate();  // another client removed it meanwhile
        return -1;
    }
    if (chain_.count) {
        const std::uint16_t count = db.ReadWord(chain_.count);
        if (count > 0) db.WriteWord(chain_.count, static_cast<std::uint16_t>(count - 1));
    }
    const std::uint16_t messages = db.ReadWord(record + kCtrMessages);
    const std::uint16_t unread = db.ReadWord(record + kCtrUnread);
    task.Step();
    Unlink(record);
    if (kind_ == kKindContainers || kind_ == kKindSharedContainers) {
        const std::uint32_t owner = OwnerRecord();
        if (owner == 0) db.Fail(kGeneral);
        const std::uint32_t total = db.ReadLink(owner + kOwnerMessageTotal);
        const std::uint32_t totalUnread = db.ReadLink(owner + kOwnerUnreadTotal);
        db.WriteLink(owner + kOwnerMessageTotal, total > messages ? total - messages : 0);
        db.WriteLink(owner + kOwnerUnreadTotal, totalUnread > unread ? totalUnread - unread : 0);
    }
    db.EndUpdate();
    RunStepHook(ContainerStep::Removed);
    ReleaseMessages(record, task);
    task.End();
    return 0;
}

void CContainerList::ReleaseMessages(std::uint32_t record, CTask& task) {
    CDbFile& db = *database_;
    WalkGuard guard(database_);
    for (std::uint32_t entry = db.ReadLink(record + kCtrFirstMessage); entry != 0; guard.Step()) {
        // What cannot be reached cannot be released.
        if (!RecordFits(db, entry, kMessageEntrySize)) return;
        const std::uint32_t next = db.ReadLink(entry + kMsgEntryNext);
        task.Step();
        // A release that fails (the message is gone already) stops nothing.
        const MessageRef ref{static_cast<std::int32_t>(entry), static_cast<std::int32_t>(record), kKindMessages};
        (void)ChangeMessageUse(session_, ref, -1);
        entry = next;
    }
}

void CSharedContainerList::ReleaseMessages(std::uint32_t record, CTask& task) {
    CDbFile& db = *database_;
    const std::uint16_t highest = db.ReadWord(record + kCtrUnread);
    for (std::int32_t ordinal = 1; ordinal <= highest; ++ordinal) {
        const std::uint32_t entry = db.FindIndexEntry2(record + kCtrFirstMessage, kSharedIndexEntrySize, ordinal);
        if (entry == 0 || db.ReadLink(entry) == 0) continue;  // removed, or never filled
        task.Step();
        const MessageRef ref{ordinal, static_cast<std::int32_t>(record), kKindContainerMessages};
        (void)ChangeMessageUse(session_, ref, -1);
    }
}

std::int16_t CContainerList::Destroy() {
    if (!database_ || !Chained()) return -1;
    if (!MayChange()) return kNotPermitted;
    std::int32_t neighbour = StepForward();
    if (neighbour == 0) neighbour = StepBack();
    const std::int16_t status = Remove();
    if (status == 0) current_ = neighbour;
    return status;
}

std::int16_t CListContainerList::Destroy() {
    if (!database_ || !Chained()) return -1;
    if (!MayChange()) return kNotPermitted;
    {
        CMemberList members(this);
        // Each removal unlinks the first member; a damaged chain that comes
        // round ends at the walk limit.
        WalkGuard guard(database_);
        while (members.Destroy() == 0) guard.Step();
    }
    return CContainerList::Destroy();
}

// ---- folders made with the user file ------------------------------------------------

std::uint32_t CFolderList::MadeFolders() {
    const auto first = static_cast<std::uint32_t>(RawFirst());
    if (first == 0) return 0;
    const std::uint32_t second = database_->ReadLink(first + kCtrNext);
    if (second == 0 || NameOf(second) != kOutboxName) return 1;
    // The Outbox is made for the post office's owner by a post-office
    // session, which also gives the user record its further record.
    const std::uint32_t user = OwnerRecord();
    CDbFile* directory = session_->DirectoryDatabase();
    if (user == 0 || !directory || database_->ReadLink(user + kUserServiceLink) == 0) return 1;
    std::uint32_t owner = directory->ReadLink(kHdrOwner);
    if (owner == 0) owner = 1;
    return database_->ReadLink(kHdrOwner) == owner ? 2 : 1;
}

std::uint32_t CFolderList::FilingStart() {
    std::uint32_t made = MadeFolders();
    if (made == 0) return chain_.root;
    std::uint32_t at = database_->ReadLink(chain_.root);
    while (--made > 0) at = database_->ReadLink(at + kCtrNext);
    return at;
}

bool CFolderList::IsFixed(std::uint32_t record) {
    const std::uint32_t made = MadeFolders();
    const auto first = static_cast<std::uint32_t>(RawFirst());
    if (made >= 1 && record == first) return true;
    return made == 2 && record == database_->ReadLink(first + kCtrNext);
}

// ---- attributes ---------------------------------------------------------------------

std::uint16_t CContainerList::NewCount(std::uint32_t record) {
    CDbFile& db = *database_;
    const std::uint16_t m = db.ReadWord(record + kCtrMessages);
    const std::uint16_t t = db.ReadWord(record + kCtrUnread);
    const std::uint32_t entry = session_->LoginEntry();
    if (entry == 0) return m;  // no entry, no mark
    std::uint32_t user = 0;
    {
        CDirectoryList directory(session_);
        directory.SetPosition(static_cast<std::int32_t>(entry));
        if (!directory.GetAttribute(kDirAttrNumber, &user)) return m;
    }
    if (user < 1 || user > 0x7FFFFFFF) return m;
    const auto number = static_cast<std::int32_t>(user);
    const std::uint32_t markAt = db.FindIndexEntry2(record + kCtrReadMarks, kReadMarkSize, number);
    std::int32_t k = markAt ? static_cast<std::int16_t>(db.ReadWord(markAt)) : 0;
    bool changed = false;
    if (k < 0 || k > t) {
        k = 0;
        changed = true;
    }
    std::int32_t mark = k, answer = 0;
    if (k == 0) {
        answer = m;
    } else if (k == t) {
        answer = 0;
    } else if (t == m) {
        answer = m - k;
    } else {
        std::int32_t seen = 0, missing = 0;
        for (std::int32_t s = k + 1;; ++s) {
            if (s > t) {
                answer = seen;
                break;
            }
            const std::uint32_t at = db.FindIndexEntry2(record + kCtrFirstMessage, kSharedIndexEntrySize, s);
            if (at != 0 && db.ReadLink(at) != 0) {
                ++seen;
            } else {
                ++missing;
                // Leading removed ordinals are passed over for good.
                if (seen == 0) {
                    mark = s;
                    changed = true;
                }
            }
            if (missing + m >= t) {
                answer = m - k;
                break;
            }
        }
    }
    if (changed) {
        db.BeginUpdate();
        if (IsValidEntry(static_cast<std::int32_t>(record)) == 1)
            db.WriteWord(db.IndexEntry2(record + kCtrReadMarks, kReadMarkSize, number),
                         static_cast<std::uint16_t>(mark));
        db.EndUpdate();
    }
    return static_cast<std::uint16_t>(std::clamp(answer, 0, 0xFFFF));
}

void* CContainerList::GetAttribute(std::uint32_t id, void* buffer) {
    if (!session_ || !database_ || current_ == 0) return nullptr;
    // Attributes read at the position: one the host set may point anywhere.
    if (IsValidEntry(current_) != 1) return nullptr;
    CDbFile& db = *database_;
    const auto at = static_cast<std::uint32_t>(current_);
    switch (id) {
        case kAttrPosition: return Answer(buffer, &current_, sizeof current_);
        case kAttrRecord: {
            std::uint8_t record[kContainerRecordSize];
            db.ReadBytes(at, record, sizeof record);
            return Answer(buffer, record, sizeof record);
        }
        case kCtrAttrName: {
            const std::string name = NameOf(at);
            const std::uint16_t stored = db.ReadWord(at + kCtrNameLength);
            const std::size_t size = name.empty() ? 1 : std::max<std::size_t>(stored, name.size() + 1);
            char* out = static_cast<char*>(buffer ? buffer : EngineAlloc(size));
            if (!out) return nullptr;
            std::memset(out, 0, name.empty() ? 1 : size);
            std::memcpy(out, name.data(), name.size());
            return out;
        }
        case kCtrAttrNameLength: {
            std::uint16_t length = db.ReadWord(at + kCtrNameLength);
            if (length > kContainerNameLimit) length = 0;
            return Answer(buffer, &length, sizeof length);
        }
        case kCtrAttrFlags:
        case kCtrAttrMessages: {
            const std::uint16_t v = db.ReadWord(at + (id == kCtrAttrFlags ? kCtrFlags : kCtrMessages));
            return Answer(buffer, &v, sizeof v);
        }
        case kCtrAttrUnread: {
            const std::uint16_t v = kind_ == kKindSharedContainers ? NewCount(at) : db.ReadWord(at + kCtrUnread);
            return Answer(buffer, &v, sizeof v);
        }
        case kCtrAttrMemberCount: {
            if (!buffer) return nullptr;
            CMemberList members(this);
            const auto count = static_cast<std::uint16_t>(members.Count());
            return Answer(buffer, &count, sizeof count);
        }
        case kCtrAttrMessageTotal:
        case kCtrAttrUnreadTotal: {
            const std::uint32_t owner = OwnerRecord();
            if (owner == 0) return nullptr;
            const bool messages = id == kCtrAttrMessageTotal;
            const std::uint32_t total = db.ReadLink(owner + (messages ? kOwnerMessageTotal : kOwnerUnreadTotal));
            if (kind_ != kKindSharedContainers) return Answer(buffer, &total, sizeof total);
            std::int32_t value = 0;
            if (messages) {
                value = static_cast<std::uint16_t>(total);
                // The directory updates are no user's mail.
                if (!IsAdmin() && value != 0) {
                    const std::string updates = EngineString(kStringDirectoryUpdates);
                    if (const std::int32_t found = FindName(kMatchPosition, updates.c_str()))
                        value -= db.ReadWord(static_cast<std::uint32_t>(found) + kCtrMessages);
                }
            } else {
                const std::int32_t saved = current_;
                for (std::int32_t p = First(); p != 0; p = Next()) value += NewCount(static_cast<std::uint32_t>(p));
                current_ = saved;
            }
            const auto word = static_cast<std::uint16_t>(std::max(value, 0));
            return Answer(buffer, &word, sizeof word);
        }
        default: return CObjectList::GetAttribute(id, buffer);
    }
}

}  // namespace orvo::postoffice
