// CMessageRecordParser: loading, walking, writing and answering the fields
// of a message record (declared in message_record.h).
#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "platform/base/bytes/bytes.h"
#include "postoffice/include/status.h"
#include "postoffice/storage/db_file.h"
#include "postoffice/storage/engine.h"
#include "postoffice/storage/message_record.h"
#include "postoffice/storage/message_store_file.h"
#include "postoffice/storage/store_session.h"
#include "postoffice/storage/text_helpers.h"
#include "postoffice/storage/transposition.h"

namespace orvo::postoffice {
namespace {

// Selectors and attribute ids with a data rule of their own.
constexpr std::uint32_t kSelSendOptions = 0x0800001C;
// Fixed-size data rule: DataOf gives this selector exactly kApplicationBytes bytes, taken from the
// value or from zeros, and GetAttribute hands back at most that many.
constexpr std::uint32_t kSelApplication = 0x0800001D;
constexpr std::uint32_t kSelOriginator = 0x0800001F;
constexpr std::uint32_t kSelReceiptRequest = 0x20004000;
constexpr std::uint32_t kSelPriority = 0x20400000;
constexpr std::uint32_t kSelSubjectText = 0x10000020;
constexpr std::uint32_t kSelSender = 0x2;
constexpr std::uint32_t kSelSubject = 0x20;
constexpr std::uint32_t kSelRoute = 0x8000;
constexpr std::uint32_t kSelDirectoryName = 0x100000;
// Mask FindFieldAfter applies to the selectors before testing which bits a field shares with the
// one asked for; bits outside it play no part in that match.
constexpr std::uint32_t kBitSelectors = 0x07FFFFFF;
// Length of the application field's data, of the zero block that stands in for a null value, and
// of GetAttribute's copy and clearing for that id.
constexpr std::size_t kApplicationBytes = 12;

// Fields that only the first part holds: looking for them never loads the
// trailing part.
bool IsFirstPartOnly(std::uint32_t selector) {
    // ReadField stops at the end of the loaded bytes for these selectors instead of calling
    // LoadTrailing. This keeps the trailing part unread when Length deferred it, such as a record
    // with an originator and no sender.
    return selector == kSelSendOptions || selector == 0x80 || selector == 0x10000080 ||
           selector == kSelReceiptRequest || selector == kSelPriority;
}

// Recipient fields that start a group the writer may have to cut back to.
bool StartsGroup(std::uint8_t code) {
    // WriteField records the offset of such a field in groupStart_. A later route or directory
    // name that cannot fit cuts the record back to that offset. ApplyReaderView treats 3, 4, 11
    // and 12 as primary recipients and rewrites 17 and 18.
    return code == 3 || code == 4 || code == 11 || code == 12 || code == 17 || code == 18;
}

// Data points into the caller's value, a string literal or a static zero block. It is only read
// from and must be copied before the value goes away.
struct FieldValue {
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
};

// What a value becomes as field data (the writer's and the inserter's rule).
FieldValue DataOf(std::uint32_t selector, const void* value) {
    static const std::uint8_t zeros[kApplicationBytes] = {};
    // A null value reads as zeros for the fixed-size selectors, so those fields still get their
    // full data length.
    const auto* bytes = value ? static_cast<const std::uint8_t*>(value) : zeros;
    switch (selector) {
        // Only the field's presence counts: it is stored with no data, and GetAttribute answers 1
        // when it is found.
        case kSelReceiptRequest: return {};
        // Two bytes, which GetAttribute reads back as a little-endian word.
        case kSelSendOptions: return {bytes, 2};
        case kSelApplication: return {bytes, kApplicationBytes};
        // One byte, which GetAttribute reads back sign-extended.
        case kSelPriority: return {bytes, 1};
        default: break;
    }
    // Every other selector takes its value as NUL-terminated text, and a null value counts as
    // empty.
    const char* text = value ? static_cast<const char*>(value) : "";
    const std::size_t n = std::strlen(text);
    // The subject is kept even when empty; other empty texts store no data.
    if (n == 0 && selector != kSelSubjectText) return {};
    // The stored length includes the terminating NUL and is capped at 0xFFFF, so "abc" gives 4
    // bytes. WriteField and InsertRoom turn away anything above kMaxFieldData.
    return {reinterpret_cast<const std::uint8_t*>(text),
            static_cast<std::uint32_t>(std::min<std::size_t>(n + 1, 0xFFFF))};
}

// Only three from/to pairs may be retyped. A match returns the code of the target selector;
// anything else returns 0, which RetypeRecipient answers with kNotPermitted.
std::uint16_t RetypedCode(std::uint32_t from, std::uint32_t to) {
    if ((from == 0x08 && to == 0x10) || (from == 0x20000 && to == 0x40000) || (from == 0x800 && to == 0x1000))
        return CodeOfSelector(to);
    return 0;
}

}  // namespace

CMessageRecordParser::CMessageRecordParser(CStoreSession* session, std::int32_t number, std::uint32_t stamp)
    : CMessageRecord(session, number, stamp, -1) {
    // Number 0 starts as a record that is only a head, kRecordHeadSize bytes long and all loaded.
    // LoadAll then succeeds, and writers append fields right after the head.
    if (number == 0) loaded_ = recordLength_ = kRecordHeadSize;
}

// The copy starts as a head-only record and then takes every byte of the other record, if that
// record loads in full. Calling LoadAll can load the other record's trailing part as a side
// effect.
CMessageRecordParser::CMessageRecordParser(CMessageRecordParser& other) : CMessageRecordParser(other.Session(), 0, 0) {
    if (other.LoadAll() && EnsureBuffer(other.recordLength_)) {
        std::memcpy(buffer_, other.buffer_, other.recordLength_);
        loaded_ = recordLength_ = other.recordLength_;
    }
    offset_ = other.offset_;
    // A store that is not the post office store gets a handle of its own on the same file, opened
    // at the other handle's position. The copy then reads without moving the other handle, and
    // ownsStore_ makes the destructor close it.
    if (other.store_ && !other.IsPostOfficeStore()) {
        auto* own = new CMessageStoreFile(Session(), other.store_->Name(), other.store_->Creator());
        if (own->Open(kModeRead | kShareDenyNone) && other.store_->IsOpen()) own->Seek(other.store_->Tell(), 0);
        SwapStore(own);
        ownsStore_ = true;
    }
}

CMessageRecordParser::~CMessageRecordParser() {
    // The link to an enclosing record goes first, giving back any reference count raise, before
    // the owned store is closed and deleted.
    UnlinkEnclosing();
    if (ownsStore_) {
        CMessageStoreFile* own = SwapStore(nullptr);
        own->Close();
        delete own;
    }
}

void CMessageRecordParser::SetSource(std::int32_t number, std::uint32_t stamp, std::int32_t offset) {
    CMessageRecord::SetSource(number, stamp, offset);
    // The cached lengths belong to the old source. Clearing them makes the next Length read the
    // new record, and groupStart_ is dropped because its offset meant the old bytes.
    Forget();
    groupStart_ = 0;
    if (number == 0) loaded_ = recordLength_ = kRecordHeadSize;
}

// Zero lengths mark the record as not loaded, so the next Length reads it from the store again.
// The buffer itself is kept.
void CMessageRecordParser::Forget() { loaded_ = recordLength_ = 0; }

// ---- loading ----------------------------------------------------------------------

bool CMessageRecordParser::FieldAt(std::uint32_t pos, std::uint8_t* code, std::uint8_t* length) const {
    // A field is its code byte, its length byte and that many data bytes, and all of them must lie
    // inside the loaded bytes. With loaded_ = 40, a field at 36 with length 3 needs 41 bytes and
    // is refused. Every walk uses this check as its loop condition, so a walk ends at the first
    // field that does not fit.
    if (!buffer_ || pos < kRecordHeadSize || pos + 2 > loaded_) return false;
    const std::uint8_t len = buffer_[pos + 1];
    if (len > kMaxFieldData || pos + 2 + len > loaded_) return false;
    if (code) *code = buffer_[pos];
    if (length) *length = len;
    return true;
}

std::string_view CMessageRecordParser::FieldText(std::uint32_t pos) const {
    std::uint8_t len = 0;
    if (!FieldAt(pos, nullptr, &len)) return {};
    const char* data = reinterpret_cast<const char*>(buffer_ + pos + 2);
    // The text ends at the first NUL, or at the end of the data if there is none.
    return std::string_view(data, std::find(data, data + len, '\0') - data);
}

// Checks that fields chain exactly from `from` to `to` and notes whether a sender or originator
// code was seen. From 32 to 40, a field of length 2 moves pos to 36 and one of length 2 more
// reaches 40, which is true. Landing past 40 gives false.
bool CMessageRecordParser::FieldsEndAt(std::uint32_t from, std::uint32_t to, bool* sender, bool* originator) const {
    std::uint32_t pos = from;
    while (pos < to) {
        if (pos + 2 > to) return false;
        // Read signed, a length above 127 would step backwards.
        const std::uint8_t len = buffer_[pos + 1];
        if (len > kMaxFieldData) return false;
        if (sender && buffer_[pos] == kFieldSender) *sender = true;
        if (originator && buffer_[pos] == kFieldOriginator) *originator = true;
        pos += 2u + len;
    }
    return pos == to;
}

// The returned offset is relative to the record's start, as LoadTrailing and RetypeRecipient add
// it to offset_.
std::uint32_t CMessageRecordParser::TrailingStart() {
    // An enclosed record keeps its trailing part right after the first part.
    return HeadWord(kHeadKind) == kRecordKindEnclosed ? HeadWord(kHeadFirstPartEnd) : HeadLong(kHeadTrailingOffset);
}

bool CMessageRecordParser::SameStoredHead(const std::uint8_t* head) const {
    // The stored head must still pass the validity check for this stamp and match readHead_ in
    // every byte outside the reference count range.
    if (!IsValidRecordHead(head, stamp_)) return false;
    // The count may change meanwhile (it changes nothing that was read).
    return std::memcmp(head, readHead_, kHeadRefCount) == 0 &&
           std::memcmp(head + kHeadStamp, readHead_ + kHeadStamp, kRecordHeadSize - kHeadStamp) == 0;
}

// A mismatch is tried once more under the record's lock before the method gives up. On success the
// stored reference count is copied into the buffer, so RefCount shows the current value.
bool CMessageRecordParser::HeadStillHolds() {
    std::uint8_t head[kRecordHeadSize];
    const auto same = [&] { return ReadStoredHead(offset_, head) && SameStoredHead(head); };
    if (!same() && !ReadAgainUnderLock(offset_, same)) return false;
    std::memcpy(buffer_ + kHeadRefCount, head + kHeadRefCount, 2);
    return true;
}

std::uint16_t CMessageRecordParser::Length() {
    // Lengths are cached: a new record, or one already measured, answers without touching the
    // store.
    if (IsNew() || recordLength_ != 0) return recordLength_;
    if (Seek(offset_) == 0) return 0;
    const std::uint32_t l1 = HeadWord(kHeadFirstPartEnd);
    // The whole length is the first part plus the trailing part's length. With first part end 100,
    // total 612 and trailing offset 512, l is 200.
    const std::uint32_t l = l1 + HeadLong(kHeadTotal) - HeadLong(kHeadTrailingOffset);
    if (l >= kRecordLimit || !EnsureBuffer(l)) return 0;
    const auto readFirstPart = [&] {
        store_->Seek(offset_ + static_cast<std::int32_t>(kRecordHeadSize), 0);
        return store_->UntransposeBlock(l1 - kRecordHeadSize, buffer_ + kRecordHeadSize) == l1 - kRecordHeadSize;
    };
    // The head may have been read under the record's lock, whose unlock
    // leaves nothing in the read cache; a long first part may end in a block
    // a retype holds.
    if (l1 > kRecordHeadSize && !readFirstPart() &&
        !ReadAgainUnderLock(*store_, static_cast<std::uint32_t>(offset_) + kRecordHeadSize, l1 - kRecordHeadSize,
                            readFirstPart))
        return 0;
    bool sender = false, originator = false;
    // The first part must hold whole fields that end exactly at l1. The walk also notes whether it
    // contains a sender or an originator.
    if (!FieldsEndAt(kRecordHeadSize, l1, &sender, &originator)) return 0;
    // A head whose counts or content places its fields deny is damaged.
    if (!FirstPartAgreesWithHead(buffer_, buffer_ + kRecordHeadSize, l1 - kRecordHeadSize)) return 0;
    // Until the trailing part is in, only the first part counts as loaded, while recordLength_
    // already gives the whole length.
    loaded_ = static_cast<std::uint16_t>(l1);
    recordLength_ = static_cast<std::uint16_t>(l);
    // With an originator and no sender the trailing part waits until a
    // field there is asked for.
    const bool loaded = originator && !sender ? HeadStillHolds() : LoadTrailing();
    // On a failed load both lengths go back to zero, so this call answers 0 and the next one tries
    // again.
    if (!loaded) Forget();
    return recordLength_;
}

const char* CMessageRecordParser::Unreadable() {
    // Only records that fail to load get a reason; new and readable records get null. The checks
    // run from the record's place in the store, through the head, to the whole record's extent,
    // and the last answer is left for fields that disagree with their head.
    if (IsNew() || Length() != 0) return nullptr;
    const std::int32_t at = LookUpOffset();
    if (at < 0 || !store_ || !store_->IsOpen()) return "its number has no place in the message store";
    const std::uint64_t size = store_->FullSize();
    if (static_cast<std::uint64_t>(at) + kRecordHeadSize > size)
        return "its head lies past the end of the message store (the store was cut)";
    std::uint8_t head[kRecordHeadSize];
    if (!ReadStoredHead(at, head)) return "its head cannot be read";
    const std::span<const std::uint8_t> h(head, kRecordHeadSize);
    if (static_cast<std::int16_t>(bytes::GetLE16(h, kHeadRefCount)) == kUnfinishedRefCount)
        return "it is still being written";
    if (!IsValidRecordHead(head, stamp_)) return "its head is not a message record's head";
    if (static_cast<std::uint64_t>(at) + bytes::GetLE32(h, kHeadTotal) > size)
        return "its record runs past the end of the message store (the store was cut)";
    return "its fields deny what its head says of them";
}

bool CMessageRecordParser::LoadTrailing() {
    const std::uint32_t l1 = loaded_, l = recordLength_;
    const std::uint64_t at = static_cast<std::uint64_t>(offset_) + TrailingStart();
    // Seek takes a signed 32-bit offset, so a trailing part starting beyond that cannot be read.
    if (at > 0x7FFFFFFFu) return false;
    const auto readTrailing = [&] {
        store_->Seek(static_cast<std::int32_t>(at), 0);
        return store_->UntransposeBlock(l - l1, buffer_ + l1) == l - l1;
    };
    // A block of it may be held by another client's retype.
    if (l > l1 && !readTrailing() && !ReadAgainUnderLock(*store_, static_cast<std::uint32_t>(at), l - l1, readTrailing))
        return false;
    // Reading the head and reading the trailing part are not one step, so the head is compared
    // again. If the record was replaced in between, the bytes are rejected and the callers Forget
    // them.
    if (!FieldsEndAt(l1, l, nullptr, nullptr) || !HeadStillHolds()) return false;
    loaded_ = static_cast<std::uint16_t>(l);
    // The reader's view is applied only once every byte is loaded. It rewrites codes in the
    // buffer, and each load of the trailing part applies it once.
    ApplyReaderView();
    return true;
}

bool CMessageRecordParser::LoadAll() {
    // Without a buffer no cached length can be trusted, so the record is measured again.
    if (!buffer_) Forget();
    if (IsNew()) return recordLength_ >= kRecordHeadSize;
    if (Length() == 0) return false;
    // Length may have left the trailing part unread, when there is an originator and no sender, so
    // it is read here.
    if (loaded_ < recordLength_ && !LoadTrailing()) {
        Forget();
        return false;
    }
    return true;
}

// Only the loaded bytes are searched, so a field in an unread trailing part is not found. Position
// 0 means no match, since no field starts before kRecordHeadSize.
std::uint16_t CMessageRecordParser::FirstField(std::uint32_t selector) {
    std::uint8_t code = 0, len = 0;
    for (std::uint32_t pos = kRecordHeadSize; FieldAt(pos, &code, &len); pos += 2u + len)
        if (SelectorMatches(SelectorOfCode(code), selector)) return static_cast<std::uint16_t>(pos);
    return 0;
}

// ---- the reader's view -----------------------------------------------------------

void CMessageRecordParser::ApplyReaderView() {
    // Rewrites recipient codes 17 and 18 in place to fit the session's user; the record's sender
    // sees it unchanged. A user with no name compares against the empty string.
    static const std::string none;
    const std::string& user = Session() ? Session()->UserName() : none;
    const std::uint16_t sender = FirstField(kSelSender);
    if (sender && EqualNoCase(FieldText(sender), user)) return;
    const bool postOffice = Session() && (Session()->EntryFlags() & kEntryPostOffice);
    // A first pass decides whether primary recipients, codes 3, 4, 11 and 12, exist before any
    // code 17 or 18 is changed.
    bool hasPrimary = false;
    std::uint8_t code = 0, len = 0;
    for (std::uint32_t pos = kRecordHeadSize; FieldAt(pos, &code, &len); pos += 2u + len)
        if (code == 3 || code == 4 || code == 11 || code == 12) hasPrimary = true;
    for (std::uint32_t pos = kRecordHeadSize; FieldAt(pos, &code, &len); pos += 2u + len) {
        if (code != 17 && code != 18) continue;
        std::uint8_t& stored = buffer_[pos];
        // Other clients' codes 17 and 18 become kFieldHidden. When no primary recipient exists,
        // the user's own code becomes 3 or 4 in its place, so an entry 17 naming the user is read
        // as 3.
        if (!postOffice) {
            if (!EqualNoCase(FieldText(pos), user))
                stored = kFieldHidden;
            else if (!hasPrimary)
                stored = code == 17 ? 3 : 4;
            continue;
        }
        // A post office sees a group addressed through it: the group's first
        // route field (directory names between are skipped) names it.
        bool routedHere = false;
        std::uint8_t c2 = 0, l2 = 0;
        // Only code 17 looks at the fields after it; code 18 is always hidden from a post office.
        // The first field after it that is not a directory name decides.
        for (std::uint32_t p = pos + 2u + len; code == 17 && FieldAt(p, &c2, &l2); p += 2u + l2) {
            if (c2 == kFieldDirectoryName) continue;
            routedHere = c2 == kFieldRoute && EqualNoCase(FieldText(p), user);
            break;
        }
        if (!routedHere) stored = kFieldHidden;
    }
}

// ---- walking ------------------------------------------------------------------------

std::uint16_t CMessageRecordParser::ReadField(std::uint32_t selector, std::uint16_t* position) {
    // A record not yet measured is loaded here; one that cannot be loaded has no fields.
    if (!IsNew() && recordLength_ == 0 && Length() == 0) return 0;
    // A missing position, or one holding 0, starts at the first field. After a match *position
    // holds the next field's offset, so repeated calls walk through every match.
    std::uint32_t pos = position && *position ? *position : kRecordHeadSize;
    for (;;) {
        if (pos >= loaded_) {
            // At the end of the loaded bytes the walk continues into the trailing part only when
            // one is unread and the selector can be found there.
            if (loaded_ >= recordLength_ || IsFirstPartOnly(selector)) return 0;
            if (!LoadTrailing()) {
                Forget();
                return 0;
            }
            continue;
        }
        std::uint8_t code = 0, len = 0;
        if (!FieldAt(pos, &code, &len)) return 0;
        const std::uint32_t next = pos + 2u + len;
        // The position moves on past every field looked at, not only past matches.
        if (position) *position = static_cast<std::uint16_t>(next);
        if (SelectorMatches(SelectorOfCode(code), selector)) return static_cast<std::uint16_t>(pos);
        pos = next;
    }
}

std::uint16_t CMessageRecordParser::FindFieldAfter(std::uint32_t selector, std::uint16_t position,
                                                   std::uint32_t groupSelector) {
    // Looks at the fields right after `position` as long as each shares a bit with selector or
    // groupSelector. The first field with a selector bit is the answer; an extended field or an
    // unrelated one ends the group with 0. For a route after a recipient, directory names in
    // between are skipped.
    if (!LoadAll()) return 0;
    std::uint8_t code = 0, len = 0;
    if (!FieldAt(position, &code, &len)) return 0;
    const std::uint32_t within = (selector | groupSelector) & kBitSelectors;
    for (std::uint32_t pos = position + 2u + len; FieldAt(pos, &code, &len); pos += 2u + len) {
        const std::uint32_t f = SelectorOfCode(code);
        if ((f & kExtendedSelector) || (f & within) == 0) return 0;
        if (f & selector & kBitSelectors) return static_cast<std::uint16_t>(pos);
    }
    return 0;
}

std::uint16_t CMessageRecordParser::ItemSlot(std::uint16_t n) {
    // Slot n is the n-th block of kPartEntryStride bytes right after the head. It must be below
    // PartCount and lie wholly inside the record, or the answer is 0.
    if (recordLength_ == 0 || n >= PartCount()) return 0;
    const std::uint32_t pos = kRecordHeadSize + kPartEntryStride * n;
    return pos + kPartEntryStride <= recordLength_ ? static_cast<std::uint16_t>(pos) : 0;
}

std::uint8_t* CMessageRecordParser::WritableField(std::uint16_t position) {
    // Points at the field's code byte, and only when the position holds a whole field within the
    // loaded bytes.
    return FieldAt(position, nullptr, nullptr) ? buffer_ + position : nullptr;
}

bool CMessageRecordParser::StillStoredIn(CCryptFile& file) {
    // The head is read afresh from the given file at this record's offset and compared with the
    // head read at load. A mismatch is tried once more under a kLockSize lock.
    if (IsNew() || offset_ < 0 || !headLoaded_ || !file.IsOpen()) return false;
    std::uint8_t head[kRecordHeadSize];
    const auto same = [&] {
        file.Seek(offset_, 0);
        return file.UntransposeBlock(kRecordHeadSize, head) == kRecordHeadSize && SameStoredHead(head);
    };
    return same() || ReadAgainUnderLock(file, static_cast<std::uint32_t>(offset_), kLockSize, same);
}

// ---- writing -------------------------------------------------------------------------

int CMessageRecordParser::WriteField(std::uint32_t selector, const void* value) {
    // A new field is always appended at the end, which needs the whole record loaded.
    if (!LoadAll()) return 0;
    const std::uint8_t code = CodeOfSelector(selector);
    const FieldValue v = DataOf(selector, value);
    if (v.length > kMaxFieldData) return 0;
    const std::uint32_t at = recordLength_;
    const std::uint32_t need = at + 2 + v.length;
    if (need >= kRecordLimit || !EnsureBuffer(need)) {
        if (!buffer_) Forget();
        // A route or directory name that does not fit would leave half a
        // group: the group goes.
        if ((code == kFieldRoute || code == kFieldDirectoryName) && groupStart_ && groupStart_ <= recordLength_)
            loaded_ = recordLength_ = groupStart_;
        return 0;
    }
    // The length byte can hold the value because data over kMaxFieldData was turned away above.
    buffer_[at] = code;
    buffer_[at + 1] = static_cast<std::uint8_t>(v.length);
    if (v.length) std::memcpy(buffer_ + at + 2, v.data, v.length);
    loaded_ = recordLength_ = static_cast<std::uint16_t>(need);
    // Only a field that starts a group moves groupStart_; routes and directory names then belong
    // to that group.
    if (StartsGroup(code)) groupStart_ = static_cast<std::uint16_t>(at);
    return 1;
}

bool CMessageRecordParser::InsertRoom(std::uint32_t position, std::uint32_t selector, std::uint32_t dataLength) {
    if (!LoadAll() || dataLength > kMaxFieldData) return false;
    // The position may equal recordLength_, which appends the room at the end.
    if (position < kRecordHeadSize || position > recordLength_) return false;
    const std::uint32_t size = 2 + dataLength;
    const std::uint32_t need = recordLength_ + size;
    if (need >= kRecordLimit || !EnsureBuffer(need)) {
        if (!buffer_) Forget();
        return false;
    }
    // The tail moves up by the field's size, and the new data starts zeroed.
    std::memmove(buffer_ + position + size, buffer_ + position, recordLength_ - position);
    buffer_[position] = CodeOfSelector(selector);
    buffer_[position + 1] = static_cast<std::uint8_t>(dataLength);
    std::memset(buffer_ + position + 2, 0, dataLength);
    loaded_ = recordLength_ = static_cast<std::uint16_t>(need);
    // A group start at or after the insertion point moves with its bytes. Inserting 6 bytes at 40
    // moves a group start of 50 to 56.
    if (groupStart_ >= position) groupStart_ = static_cast<std::uint16_t>(groupStart_ + size);
    return true;
}

int CMessageRecordParser::InsertField(std::uint16_t position, std::uint32_t selector, std::uint16_t dataLength) {
    return InsertRoom(position, selector, dataLength) ? 1 : 0;
}

int CMessageRecordParser::InsertFieldValue(std::uint16_t position, std::uint32_t selector, const void* value) {
    // Uses the same data rule as WriteField, so texts include their NUL and the fixed-size fields
    // get their full length.
    const FieldValue v = DataOf(selector, value);
    if (!InsertRoom(position, selector, v.length)) return 0;
    if (v.length) std::memcpy(buffer_ + position + 2, v.data, v.length);
    return 1;
}

int CMessageRecordParser::DeleteFieldAt(std::uint16_t position) {
    if (!LoadAll() || position >= recordLength_) return 0;
    std::uint8_t len = 0;
    if (!FieldAt(position, nullptr, &len)) return 0;
    const std::uint32_t size = 2u + len;
    // Closes the gap; bytes after the field move down by its size.
    std::memmove(buffer_ + position, buffer_ + position + size, recordLength_ - position - size);
    loaded_ = recordLength_ = static_cast<std::uint16_t>(recordLength_ - size);
    // If the deleted field started the group, the group is forgotten; a start after it moves down
    // with its bytes.
    if (groupStart_ == position)
        groupStart_ = 0;
    else if (groupStart_ > position)
        groupStart_ = static_cast<std::uint16_t>(groupStart_ - size);
    return 1;
}

void CMessageRecordParser::DeleteFields(std::uint32_t selector) {
    if (!LoadAll()) return;
    std::uint8_t code = 0, len = 0;
    // After a deletion pos stays put, because the next field has moved into that place.
    for (std::uint32_t pos = kRecordHeadSize; FieldAt(pos, &code, &len);) {
        if (SelectorMatches(SelectorOfCode(code), selector)) {
            if (!DeleteFieldAt(static_cast<std::uint16_t>(pos))) return;
        } else {
            pos += 2u + len;
        }
    }
}

bool CMessageRecordParser::TakeStoredFields(const std::uint8_t* bytes, std::uint32_t length) {
    // Only a new record can take a stored image. The image is a whole record with its head, and
    // its first-part end sets where the first part stops.
    if (!IsNew() || !bytes || length < kRecordHeadSize || length >= kRecordLimit) return false;
    const std::uint32_t l1 = bytes::GetLE16(std::span<const std::uint8_t>(bytes, kRecordHeadSize), kHeadFirstPartEnd);
    if (l1 < kRecordHeadSize || l1 > length || !EnsureBuffer(length)) {
        if (!buffer_) Forget();
        return false;
    }
    // FieldsEndAt reads the buffer: the old bytes come back when the new do not check out.
    std::string kept(reinterpret_cast<const char*>(buffer_), recordLength_);
    std::memcpy(buffer_, bytes, length);
    // Both parts must chain exactly: the head to l1, and l1 to the end of the image.
    if (!FieldsEndAt(kRecordHeadSize, l1, nullptr, nullptr) || !FieldsEndAt(l1, length, nullptr, nullptr)) {
        std::memcpy(buffer_, kept.data(), kept.size());
        return false;
    }
    loaded_ = recordLength_ = static_cast<std::uint16_t>(length);
    groupStart_ = 0;
    return true;
}

int CMessageRecordParser::WriteFirstPart() {
    if (!LoadAll()) return 0;
    // The head goes to the store as one block and the rest of the first part as another, both
    // through TransposeBlock. The answer is 1 on success and 0 on any failure.
    const std::uint32_t l1 = HeadLength();
    if (l1 < kRecordHeadSize || l1 > recordLength_ || !store_) return 0;
    if (store_->TransposeBlock(kRecordHeadSize, buffer_) != kRecordHeadSize) return 0;
    const std::uint32_t rest = l1 - kRecordHeadSize;
    if (rest && store_->TransposeBlock(rest, buffer_ + kRecordHeadSize) != rest) return 0;
    return 1;
}

int CMessageRecordParser::WriteTrailingPart(bool flush) {
    // Unlike WriteFirstPart, success is 0 and failure is -1.
    if (!LoadAll() || !store_) return -1;
    const std::uint32_t l1 = HeadLength();
    if (l1 < kRecordHeadSize || l1 > recordLength_) return -1;
    const std::uint32_t n = recordLength_ - l1;
    if (n && store_->TransposeBlock(n, buffer_ + l1) != n) return -1;
    if (flush) {
        // The record's space is whole blocks: the padding stays inside it.
        const std::uint32_t padded = (store_->Buffered() + 511u) & ~511u;
        // The flush must write the buffered bytes rounded up to 512: 700 buffered bytes must flush
        // as 1024.
        if (store_->FlushPadded() != padded) return -1;
    }
    return 0;
}

// ---- retyping a stored recipient ------------------------------------------------------

int CMessageRecordParser::RetypeRecipient(std::uint16_t position, std::uint32_t from, std::uint32_t to) {
    const std::uint16_t toCode = RetypedCode(from, to);
    // Only stored records in the post office store can be retyped, and only between the pairs
    // RetypedCode accepts.
    if (IsNew() || !IsPostOfficeStore() || toCode == 0) return kNotPermitted;
    const std::uint8_t fromCode = CodeOfSelector(from);
    if (!LoadAll()) return -1;
    const std::uint16_t sender = FirstField(kSelSender);
    if (!sender || position < sender) return -1;
    // The trailing part is stored transposed piece by piece from its start.
    const std::uint32_t index = position - sender;
    const std::uint32_t length = recordLength_ - HeadWord(kHeadFirstPartEnd);
    if (index >= length) return -1;
    const std::uint32_t piece = index / 512 * 512;
    const std::int32_t inPiece = TransposedIndex(std::min<std::uint32_t>(512, length - piece), index - piece);
    if (inPiece < 0) return -1;
    // With a trailing start of 1024 and a transposed index of 100, inRecord is 1636. The block to
    // rewrite lies at offset_ + 1536, and the code is byte 100 in it.
    const std::uint64_t inRecord =
        static_cast<std::uint64_t>(TrailingStart()) + piece + static_cast<std::uint32_t>(inPiece);
    const std::uint64_t block = static_cast<std::uint64_t>(offset_) + inRecord / 512 * 512;
    if (offset_ < 0 || block > 0x7FFFFFFFu - 512) return -1;
    const auto blockAt = static_cast<std::uint32_t>(block);
    const std::uint32_t byte = static_cast<std::uint32_t>(inRecord % 512);

    // The store handle's position is saved and put back after the update, so an ongoing read
    // through it can go on.
    const std::int32_t saved = store_->Tell();
    const std::uint16_t* reopen = Session()->ReadOnlyOutsideUpdates();
    // The block is locked for the read, change and write. The stored byte must still hold the old
    // code; if it does not, nothing is written and the answer is -1.
    store_->LockForUpdate(blockAt, reopen);
    std::uint8_t stored[512];
    store_->Seek(static_cast<std::int32_t>(blockAt), 0);
    int result = 0;
    if (store_->Read(512, stored) != 512 || stored[byte] != fromCode) {
        result = -1;
    } else {
        stored[byte] = static_cast<std::uint8_t>(toCode);
        store_->Seek(static_cast<std::int32_t>(blockAt), 0);
        // A short write or flush of the block is raised as a fatal error through the session.
        if (store_->Write(512, stored) != 512 || store_->FlushExact() != 512) Session()->RaiseError(kFatalShortReads);
        store_->Flush();
        // The loaded copy follows the store only where it still shows the old code.
        if (buffer_[position] == fromCode) buffer_[position] = static_cast<std::uint8_t>(toCode);
    }
    store_->UnlockAfterUpdate(blockAt, reopen);
    if (saved >= 0) store_->Seek(saved, 0);
    return result;
}

// ---- attributes ---------------------------------------------------------------------

void* CMessageRecordParser::GetAttribute(std::uint32_t id, void* buffer, std::uint16_t position) {
    // The id decides what kind of answer fills the buffer. Unknown ids return null before any
    // memory is allocated.
    enum class Answer { Text, Word, SignedWord, Long, Bytes12 } kind;
    switch (id) {
        case 0x10000002:
        case 0x10000003:
        case 0x10000020:
        case 0x00010000:
        case 0x00008000:
        case 0x00100000: kind = Answer::Text; break;
        case kSelSendOptions:
        case 0x20004000:
        case 0x20200000:
        case 0x20000002:
        case 0x20000003:
        case 0x20000004:
        case 0x20000005:
        case 0x20000006: kind = Answer::Word; break;
        case kSelPriority: kind = Answer::SignedWord; break;
        case 0x40000003:
        case 0x40000004:
        case 0x40000006: kind = Answer::Long; break;
        case kSelApplication: kind = Answer::Bytes12; break;
        default: return nullptr;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Without a caller buffer, one of kAttributeBufferSize bytes comes from EngineAlloc, and the
    // caller gets that pointer back.
    if (!out) {
        out = static_cast<std::uint8_t*>(EngineAlloc(kAttributeBufferSize));
        if (!out) return nullptr;
    }
    // Only the bytes the answer needs are cleared: one byte for text, 12 for the application data
    // and 4 for the rest.
    std::memset(out, 0, kind == Answer::Text ? 1 : kind == Answer::Bytes12 ? kApplicationBytes : 4);

    if (id == 0x40000003 || id == 0x40000004) {
        // The head is read afresh for these.
        std::uint32_t v = 0;
        // A stored record answers its date or time only when Seek(-1) answers nonzero; otherwise
        // the answer is 0.
        if (IsNew() || Seek(-1) != 0) v = id == 0x40000003 ? Date() : Time();
        std::memcpy(out, &v, 4);
        return out;
    }
    // The result is not checked. A record that does not load finds no fields, so every answer
    // comes out empty or zero.
    LoadAll();
    std::uint16_t field = 0;  // the field whose text, data or length answers
    switch (id) {
        case 0x10000002:
            // The originator is preferred, and the sender answers only when there is no
            // originator.
            field = FirstField(kSelOriginator);
            if (!field) field = FirstField(kSelSender);
            break;
        case 0x10000003:
        case 0x20000002:
        // These ids answer about the field at the caller's position itself.
        case 0x40000006: field = position; break;
        case 0x10000020:
        case 0x20000006: field = FirstField(kSelSubject); break;
        case 0x00010000: field = FirstField(0x10000); break;
        case 0x00008000:
        // The route that follows the recipient at `position`, skipping any directory names in its
        // group.
        case 0x20000003: field = FindFieldAfter(kSelRoute, position, kSelDirectoryName); break;
        case 0x00100000:
        case 0x20000004: field = FindFieldAfter(kSelDirectoryName, position, kSelRoute); break;
        case 0x20000005: field = FirstField(kSelSender); break;
        case 0x20004000: field = FirstField(0x4000); break;
        case 0x20200000: field = FirstField(0x200000); break;
        // The send options, priority and application ids serve as their own selectors.
        default: field = FirstField(id); break;
    }
    std::uint8_t code = 0, len = 0;
    // Position 0, meaning no field was found, fails this check, so the field counts as absent.
    const bool present = FieldAt(field, &code, &len);
    const std::uint8_t* data = present ? buffer_ + field + 2 : nullptr;
    switch (kind) {
        case Answer::Text: {
            const std::string_view text = present ? FieldText(field) : std::string_view();
            if (!text.empty()) std::memcpy(out, text.data(), text.size());
            // The text is copied up to its NUL and terminated again.
            out[text.size()] = 0;
            break;
        }
        case Answer::Word: {
            std::uint16_t v = 0;
            // The send options are read as a little-endian word. The two presence ids answer 1 or
            // 0, and the rest give the field's data length, so 5 bytes of data answer 5.
            if (id == kSelSendOptions)
                v = present && len >= 2 ? bytes::GetLE16(std::span<const std::uint8_t>(data, len), 0) : 0;
            else if (id == 0x20004000 || id == 0x20200000)
                v = present ? 1 : 0;
            else
                v = present ? len : 0;
            std::memcpy(out, &v, 2);
            break;
        }
        case Answer::SignedWord: {
            // The priority byte is sign-extended, so 0xFF answers -1.
            const std::int16_t v = present && len >= 1 ? static_cast<std::int8_t>(data[0]) : 0;
            std::memcpy(out, &v, 2);
            break;
        }
        case Answer::Long: {
            // The answer is the selector of the found field's code.
            const std::uint32_t v = present ? SelectorOfCode(code) : 0;
            std::memcpy(out, &v, 4);
            break;
        }
        case Answer::Bytes12:
            // At most 12 bytes are copied; shorter data leaves the rest zero from the clearing
            // above.
            if (present) std::memcpy(out, data, std::min<std::size_t>(len, kApplicationBytes));
            break;
    }
    return out;
}

// ---- the enclosing message -------------------------------------------------------

int CMessageRecordParser::SetEnclosed(CMessageRecordParser* parent) {
    // Any earlier link is dropped first, so a record holds at most one enclosing record.
    UnlinkEnclosing();
    if (!parent) return 0;
    linked_ = parent;
    parent->AddHolder();
    const int result = parent->AdjustRefCount(1);
    // A raise that did not happen is not given back later.
    linkedRaised_ = result != -1;
    return result;
}

void CMessageRecordParser::UnlinkEnclosing() {
    if (!linked_) return;
    CMessageRecordParser* parent = linked_;
    // The link is cleared before the parent is touched, so a second call does nothing.
    linked_ = nullptr;
    if (linkedRaised_) static_cast<void>(parent->AdjustRefCount(-1));
    parent->Release();
}

}  // namespace orvo::postoffice
