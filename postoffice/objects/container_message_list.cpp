/*
 * Lists the posts of one shared container by walking its on-disk index directly, rather than a
 * user's own folder. Each post lives at an ordinal: the container record holds the first link
 * block, each link block points to entry blocks, and each entry block holds number and stamp
 * pairs, with an empty pair meaning no post. Navigation, the read state and removal all reach a
 * post through Slot, which keeps its place in the link chain between calls. Read state combines
 * the mark stored for the user with marks kept in memory for this list. Removal rechecks the slot
 * inside an update and lowers the counts.
 */
#include "postoffice/objects/container_message_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/base/faults/faults.h"
#include "postoffice/objects/container_list.h"
#include "postoffice/objects/directory.h"
#include "postoffice/objects/directory_entry.h"
#include "postoffice/objects/directory_list.h"
#include "postoffice/objects/message_entry.h"
#include "postoffice/objects/recipient_list.h"
#include "postoffice/storage/message_record.h"

namespace orvo::postoffice {
namespace {

// Each per-user read mark is one word, indexed by user number under the container's read-marks
// link.
constexpr std::uint32_t kReadMarkSize = 2;
constexpr std::uint32_t kBlock = kSharedIndexBlockEntries;
// End of the two owner totals; RemoveCurrent checks the owner record is at least this long before
// lowering either total.
constexpr std::uint32_t kOwnerTotalsEnd = kOwnerUnreadTotal + 4;

// Writes into the caller's buffer, or into a new engine buffer when none is given; returns null if
// that allocation fails.
void* AnswerWord(void* buffer, std::uint16_t value) {
    void* out = buffer ? buffer : EngineAlloc(kAttributeBufferSize);
    if (out) std::memcpy(out, &value, sizeof value);
    return out;
}

// Reads the count as signed so a damaged negative count is written back as 0 rather than wrapping.
void LowerSigned(CDbFile& db, std::uint32_t at) {
    const auto v = static_cast<std::int16_t>(db.ReadWord(at));
    db.WriteWord(at, static_cast<std::uint16_t>(v > 0 ? v - 1 : 0));
}

void LowerLong(CDbFile& db, std::uint32_t at) {
    const std::uint32_t v = db.ReadLink(at);
    if (v > 0) db.WriteLink(at, v - 1);
}

faults::StepHook<ContainerMessageStep> stepHook;

void RunContainerMessageStep(ContainerMessageStep step) { stepHook.Reach(step); }

}  // namespace

// Lets tests run code at ContainerMessageStep points, such as inside MarkRead's update.
void SetContainerMessageStepHookForTesting(std::function<void(ContainerMessageStep)> hook) {
    stepHook.Set(std::move(hook));
}

// The parent list must be a shared container list positioned on a container; otherwise the list
// stays without a record or container and reads nothing.
CContainerMessageList::CContainerMessageList(CObjectList* parent) : CMessageList(parent->Session()) {
    // The base made a message being composed: this list composes nothing.
    if (record_) record_->Release();
    record_ = nullptr;
    kind_ = kKindContainerMessages;
    database_ = session_->DirectoryDatabase();
    parentKind_ = parent->Kind();
    if (!dynamic_cast<CSharedContainerList*>(parent) || !database_) return;
    std::int32_t at = 0;
    // The parent's current position is the container record's address.
    if (parent->GetAttribute(kAttrPosition, &at) && at > 0) container_ = static_cast<std::uint32_t>(at);
    if (!ContainerReadable()) container_ = 0;
    // This parser is created with no message; SetListWords ties it to this list kind and
    // container.
    record_ = new (std::nothrow) CMessageRecordParser(session_, 0, 0);
    if (!record_) return;
    record_->SetListWords(kind_, 0, container_);
    const std::int16_t stored = StoredMark();
    // A stored mark that is negative or beyond the highest ordinal is damage, so it is treated as
    // 0 and nothing starts as read.
    openingMark_ = stored < 0 || stored > Highest() ? 0 : stored;
    if (parentKind_ == kKindSharedContainers) First();
}

// ---- the container record --------------------------------------------------------------

std::int16_t CContainerMessageList::Highest() {
    if (!ContainerReadable()) return 0;
    // The word at kCtrUnread is the highest ordinal ever given out. Removal never lowers it, so
    // ordinals are not reused.
    return std::max<std::int16_t>(0, static_cast<std::int16_t>(database_->ReadWord(container_ + kCtrUnread)));
}

std::int16_t CContainerMessageList::LiveCount() {
    if (!ContainerReadable()) return 0;
    // Count of live posts, lowered by one on each removal.
    return static_cast<std::int16_t>(database_->ReadWord(container_ + kCtrMessages));
}

std::int32_t CContainerMessageList::Count() { return std::max<std::int16_t>(0, LiveCount()); }

// A block is used only when its link is nonzero, even, and the whole block (a 4-byte header plus
// kBlock entries) fits in the file; otherwise 0 stops the lookup.
std::uint32_t CContainerMessageList::LinkedBlock(std::uint32_t link, std::uint32_t entrySize) {
    const std::uint32_t block = database_->ReadLink(link);
    return block != 0 && block % 2 == 0 && RecordFits(*database_, block, 4 + kBlock * entrySize) ? block : 0;
}

std::uint32_t CContainerMessageList::Slot(std::int32_t ordinal) {
    if (ordinal < 1 || !ContainerReadable()) return 0;
    // The chain of link blocks is walked on from the one the last lookup
    // reached: a walk in order reads each link block once. Blocks stay
    // where they were made, so the one remembered stays valid.
    const auto u = static_cast<std::uint32_t>(ordinal) - 1;
    // If kBlock were 16, ordinal 300 would give u 299, entry block 18, and link block 1 (the
    // second in the chain). Within it the entry block is 2, and within that the slot is 11.
    const std::uint32_t linkNumber = u / kBlock, chainIndex = linkNumber / kBlock;
    std::uint32_t link = container_ + kCtrFirstMessage, block = 0, k = 0;
    // Resuming works only forward. A lookup in an earlier link block than the remembered one
    // restarts from the container record.
    if (chainBlock_ != 0 && chainIndex_ <= chainIndex) {
        block = link = chainBlock_;
        k = chainIndex_ + 1;
    }
    for (; k <= chainIndex; ++k) {
        block = LinkedBlock(link, 4);
        if (block == 0) return 0;
        link = block;
    }
    chainBlock_ = block;
    chainIndex_ = chainIndex;
    // A missing or bad block anywhere on the path returns 0, which callers treat as a whole block
    // with no posts.
    const std::uint32_t entries = LinkedBlock(block + 4 + 4 * (linkNumber % kBlock), kSharedIndexEntrySize);
    return entries ? entries + 4 + kSharedIndexEntrySize * (u % kBlock) : 0;
}

std::uint32_t CContainerMessageList::OwnUserNumber() {
    CDbFile* directory = session_->DirectoryDatabase();
    const std::uint32_t entry = session_->LoginEntry();
    if (entry == 0 || !directory || !RecordFits(*directory, entry, kEntrySize)) return 0;
    const std::uint32_t number = directory->ReadLink(entry + kEntryNumber);
    // Numbers above the signed range cannot be passed to EntryOfNumber and are refused.
    if (number == 0 || number > 0x7FFFFFFFu) return 0;
    // A damaged number would place the user's read mark far out in the
    // container's index (one block per 256 numbers up to it): only a number
    // the directory's index gives back to this entry is the user's.
    CDirectory directoryIndex(session_);
    return directoryIndex.EntryOfNumber(static_cast<std::int32_t>(number)) == entry ? number : 0;
}

std::int16_t CContainerMessageList::StoredMark() {
    const std::uint32_t user = OwnUserNumber();
    if (user == 0 || !ContainerReadable()) return 0;
    // No slot means this user has never stored a mark here, read as 0.
    const std::uint32_t at = SharedIndexSlot(*database_, container_ + kCtrReadMarks, user, kReadMarkSize);
    return at ? static_cast<std::int16_t>(database_->ReadWord(at)) : 0;
}

// ---- navigation ------------------------------------------------------------------------

std::int32_t CContainerMessageList::StepForward() {
    const std::int32_t highest = Highest();
    // Starts one past the current ordinal; a negative current counts as 0.
    std::int32_t o = std::max(current_, 0) + 1;
    while (o <= highest) {
        const std::uint32_t at = Slot(o);
        const auto u = static_cast<std::uint32_t>(o) - 1;
        const auto blockEnd = static_cast<std::int32_t>((u / kBlock + 1) * kBlock);
        if (at == 0) {
            // A missing block: on to the start of the next one.
            o = blockEnd + 1;
            continue;
        }
        // The rest of this block lies behind the entry found.
        for (std::uint32_t k = 0; o <= std::min(blockEnd, highest); ++o, ++k)
            if (database_->ReadLink(at + k * kSharedIndexEntrySize) != 0) return o;
    }
    return 0;
}

std::int32_t CContainerMessageList::StepBack() {
    // Nothing below the first live ordinal found by FirstEntry is searched.
    const std::int32_t floor = std::max(firstLive_, 1);
    // Clamped so a current beyond the ordinal limit, as set by Last, starts at the limit.
    std::int32_t o = std::min<std::int32_t>(current_, kContainerOrdinalLimit + 1) - 1;
    while (o >= floor) {
        const std::uint32_t at = Slot(o);
        const auto blockStart = static_cast<std::int32_t>(((static_cast<std::uint32_t>(o) - 1) / kBlock) * kBlock + 1);
        if (at == 0) {
            // A missing block: back to the end of the one before.
            o = blockStart - 1;
            continue;
        }
        // The start of this block lies before the entry found.
        for (std::uint32_t k = 0; o >= std::max(blockStart, floor); --o, ++k)
            if (database_->ReadLink(at - k * kSharedIndexEntrySize) != 0) return o;
    }
    return 0;
}

std::int32_t CContainerMessageList::FirstEntry() {
    // Others may have posted since the blocks were read.
    (void)Refresh(0);
    // The remembered link block is dropped so the new walk starts from the container record.
    chainBlock_ = 0;
    // The search resumes at the first live ordinal found before, or at 1 when none was found.
    current_ = firstLive_ > 0 ? firstLive_ - 1 : 0;
    firstLive_ = StepForward();
    return firstLive_;
}

std::int32_t CContainerMessageList::Last() {
    (void)Refresh(0);
    chainBlock_ = 0;
    // One past the highest ordinal, so StepBack starts at the highest.
    current_ = Highest() + 1;
    const std::int32_t found = StepBack();
    if (found == 0) return 0;
    current_ = found;
    LoadCurrent();
    return current_;
}

std::int16_t CContainerMessageList::IsValidEntry(std::int32_t position) {
    if (position < 1 || position > Highest()) return 0;
    const std::uint32_t at = Slot(position);
    // A position counts as valid only when it is in range and its slot holds a nonzero number.
    return at != 0 && database_->ReadLink(at) != 0 ? 1 : 0;
}

MessageEntry CContainerMessageList::EntryRef() {
    // As ReadMessageEntry reads it, through the remembered link block.
    MessageEntry entry;
    if (current_ <= 0 || current_ > Highest()) return entry;
    const std::uint32_t at = Slot(current_);
    if (at == 0) return entry;
    const auto number = static_cast<std::int32_t>(database_->ReadLink(at));
    const std::uint32_t stamp = database_->ReadLink(at + 4);
    // An entry with a nonpositive number or a zero stamp is returned empty, which callers treat as
    // no post.
    if (number > 0 && stamp != 0) {
        entry.number = number;
        entry.stamp = stamp;
    }
    return entry;
}

std::int32_t CContainerMessageList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    // Position matches are checked against the index first, so a removed or out-of-range ordinal
    // matches nothing.
    if ((id & 0x0FFFFFFFu) == kAttrPosition) {
        if (!value) return 0;
        std::int32_t ordinal = 0;
        std::memcpy(&ordinal, value, sizeof ordinal);
        if (ordinal < 1 || IsValidEntry(ordinal) != 1) return 0;
    }
    return CMessageList::Match(id, value, flags);
}

// ---- read state ------------------------------------------------------------------------

bool CContainerMessageList::CountsAsRead(std::int32_t ordinal) {
    // Ordinals up to the mark read when the list opened count as read. Later marks are kept in
    // markedRead_.
    if (ordinal <= openingMark_) return true;
    // Ordinals beyond the limit would not fit the int16 keys of the set.
    if (ordinal > kContainerOrdinalLimit || !markedRead_.hasBuffer()) return false;
    return markedRead_.Find(static_cast<std::int16_t>(ordinal)) >= 0;
}

// Returns 0 only when the stored mark was written. It returns -1 when the stored mark is already
// at or past this ordinal, and also when the login has no entry of its own. In both cases the post
// still counts as read for this list.
std::int16_t CContainerMessageList::MarkRead() {
    if (current_ < 1 || current_ > kContainerOrdinalLimit || !ContainerReadable()) return -1;
    const auto ordinal = static_cast<std::int16_t>(current_);
    if (ordinal > openingMark_ && !CountsAsRead(ordinal)) markedRead_.Add(ordinal);
    const std::uint32_t user = OwnUserNumber();
    // A login without an entry of its own keeps its marks in the set only.
    if (user == 0) return -1;
    CDbFile& db = *database_;
    db.BeginUpdate();
    if (!ContainerReadable()) {
        db.EndUpdate();
        return -1;
    }
    // Read again inside the update: another client may have raised it.
    const std::uint32_t found = SharedIndexSlot(db, container_ + kCtrReadMarks, user, kReadMarkSize);
    const std::int16_t stored = found ? static_cast<std::int16_t>(db.ReadWord(found)) : 0;
    std::int16_t status = -1;
    // The stored mark only rises. For example, with stored 40, marking 30 leaves 40 and returns
    // -1.
    if (found == 0 || stored < ordinal) {
        const std::uint32_t at =
            found ? found : db.IndexEntry2(container_ + kCtrReadMarks, kReadMarkSize, static_cast<std::int32_t>(user));
        db.WriteWord(at, static_cast<std::uint16_t>(ordinal));
        status = 0;
    }
    RunContainerMessageStep(ContainerMessageStep::InsideMarking);
    db.EndUpdate();
    return status;
}

void* CContainerMessageList::GetAttribute(std::uint32_t id, void* buffer) {
    if (id == kMsgAttrFlags) {
        if (!session_) return nullptr;
        // Answers 1 for read and 0 for unread, for the current post.
        return AnswerWord(buffer, CountsAsRead(current_) ? 1 : 0);
    }
    return CMessageList::GetAttribute(id, buffer);
}

std::int16_t CContainerMessageList::SetAttribute(std::uint32_t id, const void* buffer) {
    // Any value in the buffer marks the post read; there is no way to mark it unread.
    if (id == kMsgAttrFlags) return MarkRead();
    if (id == kMsgAttrReceiptFlag) return -1;
    return CMessageList::SetAttribute(id, buffer);
}

// ---- rights and removal ----------------------------------------------------------------

std::int16_t CContainerMessageList::MayModify() {
    const std::uint32_t login = session_->LoginType();
    // These logins may change any post.
    if (login == kLoginAdmin || login == kLoginPostOfficeName) return 1;
    const std::uint32_t own = session_->LoginEntry();
    // Other logins need their own entry and a live current post.
    if (own == 0 || !record_ || current_ == 0 || EntryRef().number == 0) return 0;
    // The poster is the originator group when the record has one: a sender
    // set by the poster gives the named user no rights over the post.
    CRecipientList groups(this, kSelSenderGroup);
    std::uint16_t position = 0;
    const std::uint16_t originator = record_->ReadField(kFieldIdOriginator, &position);
    const CRecipientList::Group poster = originator ? groups.ReadGroup(originator) : groups.SenderGroup();
    if (poster.field == 0 || poster.text.empty()) return 0;
    CDirectoryList directory(session_);
    std::uint32_t hop = 0;
    // A nonzero answer from KnownHop for the poster's routes gives no rights.
    if (CRecipientList::KnownHop(directory, poster.routes, groups.LocalName(), &hop) != 0) return 0;
    const std::int32_t found = directory.Match(kDirAttrName, poster.text.c_str(), kMatchExactName);
    // Rights require the poster's name to match, exactly, the login's own directory entry.
    return found != 0 && static_cast<std::uint32_t>(found) == own ? 1 : 0;
}

std::int16_t CContainerMessageList::RemoveCurrent(const MessageEntry& entry) {
    CDbFile& db = *database_;
    db.BeginUpdate();
    // Checked again inside the update: another client may have removed it.
    const std::uint32_t at = Slot(current_);
    // The slot must still hold the same number and stamp read before the update began.
    if (current_ > Highest() || at == 0 || static_cast<std::int32_t>(db.ReadLink(at)) != entry.number ||
        db.ReadLink(at + 4) != entry.stamp) {
        db.EndUpdate();
        return -1;
    }
    // Clearing both links empties the slot; Highest is left unchanged.
    db.WriteLink(at, 0);
    db.WriteLink(at + 4, 0);
    LowerSigned(db, container_ + kCtrMessages);
    // The post office's totals went up with the post.
    const std::uint32_t owner = db.ReadLink(kHdrPostOfficeRecord);
    // Totals are lowered only for records flagged as containers and for an even owner link whose
    // record holds both totals.
    if ((db.ReadWord(container_ + kCtrFlags) & kCtrIsContainer) && owner != 0 && owner % 2 == 0 &&
        RecordFits(db, owner, kOwnerTotalsEnd)) {
        LowerLong(db, owner + kOwnerMessageTotal);
        LowerLong(db, owner + kOwnerUnreadTotal);
    }
    db.EndUpdate();
    return 0;
}

std::int16_t CContainerMessageList::UnlinkCurrent(std::uint16_t* found) {
    if (found) *found = 0;
    const MessageEntry entry = EntryRef();
    // Returns -1 when there is no live current post or the slot changed.
    return entry.number != 0 && RemoveCurrent(entry) == 0 ? 0 : -1;
}

std::int16_t CContainerMessageList::Destroy() {
    // The checks run in this order, so an unpositioned list reports kUnpositioned before any
    // rights check.
    if (current_ == 0) return kUnpositioned;
    if (container_ == 0) return kNoContainer;
    if (MayModify() != 1) return kNotPermitted;
    const MessageEntry entry = EntryRef();
    if (entry.number == 0 || !SettledForChange(session_, entry)) return entry.number == 0 ? -1 : kNotReadable;
    // Marked as being changed from before the removal to the count (see
    // CMessageRecord::BeginChange).
    CMessageRecord stored(session_, entry.number, entry.stamp, -1);
    const int before = stored.BeginChange();
    if (before < 0) return -1;
    if (RemoveCurrent(entry) != 0) {
        (void)stored.FinishChange(static_cast<std::int16_t>(before));
        return -1;
    }
    std::int16_t status = 0;
    // One fewer, for the index slot just cleared. The removal stands even when this fails, but the
    // status is -1.
    if (stored.FinishChange(static_cast<std::int16_t>(before - 1)) != 0) status = -1;
    current_ = 0;
    // Leaves the list on the first post still live, or unpositioned when none is left.
    First();
    return status;
}

// Posts reach a container only by being sent, so adding here always fails.
std::int16_t CContainerMessageList::Add(CObjectList*, std::int32_t, const CRefString*) { return -1; }

}  // namespace orvo::postoffice
