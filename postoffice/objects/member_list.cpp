/*
 * Reads and edits the chain of member records that hang off one container record in a database.
 * Moving starts from the container's first-member link at container+12 and then follows each
 * record's next link at offset 0 and back link at offset 10; names come from separately stored
 * text. Add checks the source, the caller's rights and the entry's flags, and walks the chain in
 * name order to find the gap. It then walks again inside BeginUpdate and EndUpdate, checks
 * capacity, writes a new record, links it in and raises the container's count. Destroy confirms
 * the member is chained, unlinks it inside the same kind of bracket and lowers the count.
 */
#include "postoffice/objects/member_list.h"

#include <cstring>

#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/ref_string.h"

namespace orvo::postoffice {
namespace {

// A null buffer gets a fresh engine allocation of n bytes to copy into; null when that allocation
// fails.
void* Answer(void* buffer, const void* value, std::size_t n) {
    void* out = buffer ? buffer : EngineAlloc(n);
    if (out) std::memcpy(out, value, n);
    return out;
}

// Names in member order: upper-cased ASCII, then byte by byte.
int CompareWithoutCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t x = CharUpper(static_cast<std::uint8_t>(a[i]));
        const std::uint8_t y = CharUpper(static_cast<std::uint8_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // When one name is a prefix of the other, the shorter sorts first: 'Reed' comes before 'Reed,
    // Alma'.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

CMemberList::CMemberList(CObjectList* parent) : CObjectList(parent) {
    kind_ = kKindMembers;
    // Only a container record has a member link; anything else has no members.
    if (!dynamic_cast<CContainerList*>(parent)) return;
    database_ = parent->Database();
    const std::int32_t container = parent->Current();
    // The container is kept only when there is a database and the parent has a nonzero current
    // record that it reports as valid; otherwise the list has no members.
    if (database_ && container != 0 && parent->IsValidEntry(container) == 1) container_ = container;
    // The chain word is the address of the first-member link, the same as Link(), or 0 without a
    // container.
    chainWord_ = container_ ? container_ + 12 : 0;
    First();
}

bool CMemberList::MayChange() const {
    // Lists outside the directory database may always be changed; inside it, only the two login
    // types below may change them.
    if (database_ != session_->DirectoryDatabase()) return true;
    const std::uint32_t type = session_->LoginType();
    return type == kLoginAdmin || type == kLoginPostOfficeName;
}

// ---- moving -----------------------------------------------------------------------

std::int32_t CMemberList::FirstEntry() {
    return container_ ? static_cast<std::int32_t>(database_->ReadLink(Link())) : 0;
}

std::int32_t CMemberList::StepForward() {
    if (!database_ || current_ == 0) return 0;
    return static_cast<std::int32_t>(database_->ReadLink(static_cast<std::uint32_t>(current_) + kMemberNext));
}

std::int32_t CMemberList::StepBack() {
    if (!database_ || current_ == 0) return 0;
    const std::uint32_t prev = database_->ReadLink(static_cast<std::uint32_t>(current_) + kMemberPrev);
    // The first member's back link holds the container's link address, so reaching it ends the
    // walk with 0 instead of answering that address as a member.
    return prev == Link() ? 0 : static_cast<std::int32_t>(prev);
}

// ---- names --------------------------------------------------------------------------

std::string CMemberList::NameAt(std::uint32_t member) {
    const std::uint16_t length = database_->ReadWord(member + kMemberNameLength);
    const std::uint32_t text = database_->ReadLink(member + kMemberNameText);
    // The stored length counts the terminating zero; a zero length, a length too long for the
    // buffer, or text outside the file gives an empty name.
    if (length == 0 || length > kTextAttributeSize || !RecordFits(*database_, text, length)) return {};
    char bytes[kTextAttributeSize];
    database_->ReadBytes(text, bytes, length);
    // strnlen keeps the first part inside the stored length even when no zero is there.
    const std::size_t first = strnlen(bytes, length);
    std::string name(bytes, first);
    // Another writer's two-part form: last part, zero, first part, zero.
    if (first + 1 < length) {
        const std::string rest(bytes + first + 1, strnlen(bytes + first + 1, length - first - 1));
        if (!rest.empty()) name += ", " + rest;
    }
    return name;
}

std::string CMemberList::MemberName() {
    return database_ && current_ != 0 && IsValidEntry(current_) == 1 ? NameAt(static_cast<std::uint32_t>(current_))
                                                                     : std::string();
}

// ---- attributes -----------------------------------------------------------------------

void* CMemberList::GetAttribute(std::uint32_t id, void* buffer) {
    // Every attribute needs a valid current member; otherwise the answer is null and nothing is
    // written.
    if (!session_ || !database_ || current_ == 0 || IsValidEntry(current_) != 1) return nullptr;
    const auto at = static_cast<std::uint32_t>(current_);
    switch (id) {
        case kAttrPosition: return CObjectList::GetAttribute(id, buffer);
        case kDirAttrName: {
            const std::string name = NameAt(at);
            return Answer(buffer, name.c_str(), name.size() + 1);
        }
        case kDirAttrNameLength: {
            const std::string name = NameAt(at);
            // Counts the zero: 'Reed, Alma' gives 11, and an empty name gives 0 rather than 1.
            const auto length = static_cast<std::uint16_t>(name.empty() ? 0 : name.size() + 1);
            return Answer(buffer, &length, sizeof length);
        }
        case kDirAttrNumber: {
            const std::uint32_t number = database_->ReadLink(at + kMemberNumber);
            return Answer(buffer, &number, sizeof number);
        }
        default: {
            // The entry itself answers; a member whose entry is gone, nothing.
            CDirectoryList directory(session_);
            std::uint32_t number = database_->ReadLink(at + kMemberNumber);
            // Match answers 0 when no directory entry carries the stored number.
            if (directory.Match(kDirAttrNumber, &number, 0) == 0) return nullptr;
            return directory.GetAttribute(id, buffer);
        }
    }
}

// ---- adding and removing ----------------------------------------------------------------

std::int16_t CMemberList::Add(CObjectList* source, std::int32_t value, const CRefString* given) {
    // A recipient list's addressee is looked up in the directory and comes back here through a
    // directory list.
    if (auto* recipients = dynamic_cast<CRecipientList*>(source); recipients && source->Kind() == kKindRecipients)
        return AddRecipient(*recipients, value, given);
    if (!source || (!dynamic_cast<CDirectoryList*>(source) && !dynamic_cast<CMemberList*>(source))) return -1;
    if (!database_ || container_ == 0) return -1;
    if (!MayChange()) return kNotPermitted;
    std::uint32_t number = 0;
    std::uint16_t flags = 0;
    char text[kDirectoryTextBufferSize] = {};
    // Both the number and the name are required; a source without a current entry answers null for
    // them.
    if (!source->GetAttribute(kDirAttrNumber, &number) || !source->GetAttribute(kDirAttrName, text)) return -1;
    // A member list answers the flags through the directory; an entry gone
    // has none.
    (void)source->GetAttribute(kDirAttrFlags, &flags);
    if (flags & kEntryPostOffice) return kMemberIsPostOffice;
    // Bounded so that a name with no zero in the buffer still stops inside it.
    const std::string name(text, strnlen(text, kTextAttributeSize - 1));
    // Where the member goes: after the link at *link, before *before. -37
    // (on the member) when the entry is a member already, else 0.
    std::uint32_t link = 0, before = 0;
    // link holds the address whose content points at the gap: first the container's link, then
    // each member passed, whose next link is at offset 0. One WriteLink through it therefore links
    // the new member in either case.
    auto walk = [&]() -> std::int16_t {
        link = Link();
        WalkGuard guard(database_);
        for (before = database_->ReadLink(link); before != 0; before = database_->ReadLink(before + kMemberNext)) {
            // A member with the same number before the gap is reported, and the list moves onto
            // that member.
            if (database_->ReadLink(before + kMemberNumber) == number) {
                current_ = static_cast<std::int32_t>(before);
                return kNameTaken;
            }
            // Stops before the first name that sorts after the new one, so equal names go after
            // those already there.
            if (CompareWithoutCase(NameAt(before), name) > 0) break;
            link = before;
            guard.Step();
        }
        return 0;
    };
    // A duplicate found before the bracket returns without opening an update.
    if (const std::int16_t status = walk()) return status;
    CDbFile& db = *database_;
    db.BeginUpdate();
    // Only this second walk's gap is written, because the chain may have changed since the first
    // walk.
    std::int16_t status = walk();
    const auto countAt = static_cast<std::uint32_t>(container_) + kCtrMemberCount;
    const std::uint16_t count = db.ReadWord(countAt);
    // With 199 members one more fits; with 200 the add is refused.
    if (status == 0 && count + 1 > Capacity()) status = kFull;
    if (status == 0) {
        db.WriteWord(countAt, static_cast<std::uint16_t>(count + 1));
        const std::uint32_t member = db.AllocRecord(0, kMemberRecordSize);
        const auto length = static_cast<std::uint32_t>(name.size() + 1);
        // With link being the container's link, the new first member's back link is that address,
        // which StepBack tests for.
        db.WriteLink(member + kMemberNext, before);
        db.WriteLink(member + kMemberNumber, number);
        db.WriteLink(member + kMemberPrev, link);
        db.WriteWord(member + kMemberNameLength, static_cast<std::uint16_t>(length));
        // The name text is stored separately; the record keeps its address and its length,
        // including the zero.
        db.WriteLink(member + kMemberNameText, db.StoreText(length, name.c_str()));
        // Linked in only after every field of the record is written.
        db.WriteLink(link, member);
        if (before != 0) db.WriteLink(before + kMemberPrev, member);
        current_ = static_cast<std::int32_t>(member);
    }
    // Reached on every path after BeginUpdate, also when the second walk or the capacity test
    // refused the add.
    db.EndUpdate();
    return status;
}

std::int16_t CMemberList::AddRecipient(CRecipientList& recipients, std::int32_t value, const CRefString* text) {
    if (recipients.Current() == 0) return -1;
    char name[kAttributeBufferSize] = {};
    if (!recipients.GetAttribute(kContentAttrText, name)) return -1;
    // The addressee's entry as the directory holds it now; none: -1.
    CDirectoryList directory(session_);
    (void)directory.Refresh(1);
    if (directory.Match(kDirAttrName, name, kMatchExactName) == 0) return -1;
    // Goes through the directory-list path, so rights, flags, duplicates and capacity all apply.
    return Add(&directory, value, text);
}

bool CMemberList::Chained() {
    if (CurrentIsValid()) return true;
    // A member another writer linked without a back link: found by walking.
    const auto member = static_cast<std::uint32_t>(current_);
    // Only a member without a back link is searched for; a member with a back link that failed the
    // check is refused.
    if (current_ == 0 || container_ == 0 || !RecordFits(*database_, member, kMemberRecordSize) ||
        database_->ReadLink(member + kMemberPrev) != 0)
        return false;
    WalkGuard guard(database_);
    for (std::uint32_t at = database_->ReadLink(Link()); at != 0; at = database_->ReadLink(at + kMemberNext)) {
        if (at == member) return true;
        // A link that leads outside the file ends the walk as not chained.
        if (!RecordFits(*database_, at, kMemberRecordSize)) return false;
        guard.Step();
    }
    return false;
}

std::int16_t CMemberList::Destroy() {
    if (!database_ || !Chained()) return -1;
    if (!MayChange()) return kNotPermitted;
    CDbFile& db = *database_;
    db.BeginUpdate();
    std::int16_t status = -1;
    // Checked again inside the bracket, since the chain may have changed after the first check.
    if (Chained()) {
        const auto member = static_cast<std::uint32_t>(current_);
        const std::uint32_t next = db.ReadLink(member + kMemberNext);
        std::uint32_t prev = db.ReadLink(member + kMemberPrev);
        if (prev == 0) {
            // UnlinkRecord's answer, starting from the container's link, is taken as the
            // predecessor; a 0 answer leaves the status at -1 and nothing else is written.
            prev = db.UnlinkRecord(Link(), member);
        } else {
            // The predecessor's next link is at offset 0, so this also works when prev is the
            // container's link address.
            db.WriteLink(prev, next);
        }
        if (prev != 0) {
            if (next != 0) db.WriteLink(next + kMemberPrev, prev);
            const auto countAt = static_cast<std::uint32_t>(container_) + kCtrMemberCount;
            const std::uint16_t count = db.ReadWord(countAt);
            // The count is never lowered below 0.
            if (count > 0) db.WriteWord(countAt, static_cast<std::uint16_t>(count - 1));
            status = 0;
        }
    }
    db.EndUpdate();
    // Only a removal moves the list to the first member; a failure leaves it where it was.
    if (status == 0) current_ = FirstEntry();
    return status;
}

}  // namespace orvo::postoffice
