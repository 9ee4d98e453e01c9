#include "postoffice/objects/object_list.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "postoffice/objects/list_refresh.h"

namespace orvo::postoffice {
namespace {

// Records never lie in the header's first 128 bytes or in block 1 (the key
// block), never cross a block and never cover its check value (510..511).
constexpr std::uint32_t kHeaderBytes = 128;
constexpr std::uint32_t kBlockData = 510;

bool InKeyBlock(std::uint32_t offset) { return offset >= 512 && offset < kFirstRecordBlockOffset; }

// A 32-bit link at `offset` can be read without ending the process: inside
// one block, outside the key block.
bool LinkReadable(std::uint32_t offset) { return offset % 512 <= 508 && !InKeyBlock(offset); }

// Where a database list's records keep their back link, and their size.
struct ChainLayout {
    std::uint32_t size;
    std::uint32_t prevOffset;
};

bool LayoutOfKind(std::uint32_t kind, ChainLayout* layout) {
    switch (kind) {
        case kKindDirectory: *layout = {38, 34}; return true;
        case kKindMessages: *layout = {18, 14}; return true;
        // Folders share the container record.
        case kKindContainers:
        case kKindFolders:
        case kKindSharedContainers:
        case kKindLists:
        case kKindSharedLists: *layout = {34, 30}; return true;
        case kKindMembers: *layout = {20, 10}; return true;
        default: return false;
    }
}

bool IsOrdinalKind(std::uint32_t kind) {
    return kind == kKindRecipients || kind == kKindItems || kind == kKindContainerMessages || kind == kKindEnclosures;
}

bool MayMakeList(CDirectorySession* session, CObjectList::LoginRule rule) {
    if (!session) return false;
    const std::uint32_t type = session->LoginType();
    if (type >= kLoginUser && type <= kLoginPostOfficeName) return true;
    return type == kLoginGuest && rule == CObjectList::LoginRule::AnyLogin;
}

// ASCII letters without case, other bytes exactly. `stored` is a text
// attribute's buffer: one without a terminating zero is damage and matches
// nothing. With `prefix` only the value's characters are compared.
bool TextMatches(const char (&stored)[kTextAttributeSize], const char* value, bool prefix) {
    if (!std::memchr(stored, 0, sizeof stored)) return false;
    for (std::size_t i = 0;; ++i) {
        const char want = value[i];
        if (prefix && want == 0) return true;
        if (CharUpper(stored[i]) != CharUpper(want)) return false;
        if (want == 0) return true;
    }
}

}  // namespace

CCriteria* CreateCriteria(std::int32_t value) { return new (std::nothrow) CCriteria(value); }

void DestroyCriteria(CCriteria* criteria) { delete criteria; }

// ---- construction -------------------------------------------------------------

CObjectList::CObjectList(CDirectorySession* session, LoginRule rule) : session_(session) {
    if (!MayMakeList(session, rule)) RaiseError(session, kFatalNoLogin);
}

CObjectList::CObjectList(CObjectList* parent) : CObjectList(parent ? parent->session_ : nullptr) {}

CObjectList::WalkGuard::WalkGuard(CDbFile* database) : database_(database) {
    if (database_) limit_ = database_->WalkLimit();
}

void CObjectList::WalkGuard::Step() {
    if (database_ && ++steps_ > limit_) database_->Fail(kGeneral);
}

void CObjectList::CountWalkStep(int way) {
    if (!database_) return;
    if (way != walkWay_) {
        walkWay_ = way;
        walkSteps_ = 0;
    }
    // The limit is read again at each step: the data may grow meanwhile.
    if (++walkSteps_ > database_->WalkLimit()) database_->Fail(kGeneral);
}

// ---- attributes ---------------------------------------------------------------

void* CObjectList::GetAttribute(std::uint32_t id, void* buffer) {
    if (current_ == 0) {
        SetLastErrorWord(kLastErrorNoEntry);
        return nullptr;
    }
    if (id != kAttrPosition) return nullptr;
    void* out = buffer ? buffer : EngineAlloc(sizeof current_);
    if (out) std::memcpy(out, &current_, sizeof current_);
    return out;
}

std::int16_t CObjectList::SetAttribute(std::uint32_t id, const void* buffer) {
    if (!buffer || id != kAttrPosition) return -1;
    std::memcpy(&current_, buffer, sizeof current_);
    return 0;
}

// ---- moving -------------------------------------------------------------------

std::int32_t CObjectList::StepBack() { return 0; }
std::int32_t CObjectList::StepForward() { return 0; }

std::int32_t CObjectList::SetPosition(std::int32_t position) {
    StartWalk();
    if (position != 0 && position != kNoPosition) current_ = position;
    return current_;
}

std::int32_t CObjectList::Reserved() { return 0; }

void CObjectList::Reset() { current_ = 0; }

CMeObject* CObjectList::SetCriteria(CMeObject* criteria) {
    CMeObject* was = criteria_;
    criteria_ = criteria;
    return was;
}

std::int16_t CObjectList::Destroy() { return -1; }

std::int32_t CObjectList::First() {
    StartWalk();
    current_ = FirstEntry();
    return current_;
}

std::int32_t CObjectList::Last() {
    if (First() == 0) return 0;
    for (WalkGuard guard(database_); Next() != 0;) guard.Step();
    StartWalk();
    return Current();
}

std::int32_t CObjectList::Next() {
    const std::int32_t r = StepForward();
    if (r != 0) {
        CountWalkStep(1);
        current_ = r;
    }
    return r;
}

std::int32_t CObjectList::Prev() {
    const std::int32_t r = StepBack();
    if (r != 0) {
        CountWalkStep(-1);
        current_ = r;
    }
    return r;
}

std::int32_t CObjectList::Current() { return current_; }

std::int32_t CObjectList::Count() {
    const std::int32_t saved = current_;
    std::int32_t n = 0;
    if (First() != 0) {
        WalkGuard guard(database_);
        for (n = 1; Next() != 0; ++n) guard.Step();
    }
    Match(kAttrPosition, &saved, kMatchPosition);
    return n;
}

std::int32_t CObjectList::Locate(std::int32_t position) {
    if (First() == 0) return 0;
    for (WalkGuard guard(database_); current_ != position; guard.Step())
        if (Next() == 0) return 0;
    return position;
}

std::int16_t CObjectList::Refresh(std::uint16_t now) {
    return RefreshListDatabase(database_, session_ ? session_->DirectoryDatabase() : nullptr, now);
}

std::int32_t CObjectList::Capacity() { return 0; }

CDbFile* CObjectList::Database() { return database_; }

std::int32_t CObjectList::FirstEntry() { return 0; }

// ---- Match --------------------------------------------------------------------

// The search starts at the first entry unless the id names the position
// (its low 28 bits are 1) or the flags ask for the current entry. A miss
// leaves the list where it was.
std::int32_t CObjectList::Match(std::uint32_t id, const void* value, std::uint32_t flags) {
    if (!value) return 0;
    StartWalk();
    const std::int32_t saved = current_;
    std::int32_t found = 0;
    if ((id & 0x0FFFFFFFu) != kAttrPosition && !(flags & kMatchFromCurrent)) First();
    const bool prefix = (flags & kMatchPrefix) != 0;
    switch (AttrType(id)) {
        case kAttrTypeText: found = FindText(id, static_cast<const char*>(value), prefix); break;
        case kAttrTypeWord: found = prefix ? 0 : FindNumber<std::uint16_t>(id, value); break;
        case kAttrTypeLong: found = prefix ? 0 : FindNumber<std::uint32_t>(id, value); break;
        default:
            if (id == kAttrPosition) {
                std::int32_t position = 0;
                std::memcpy(&position, value, sizeof position);
                if (position != kNoPosition) found = position;
            }
            break;
    }
    current_ = found != 0 ? found : saved;
    return found;
}

std::int32_t CObjectList::FindText(std::uint32_t id, const char* value, bool prefix) {
    WalkGuard guard(database_);
    for (;;) {
        char text[kTextAttributeSize] = {};
        if (GetAttribute(id, text) && TextMatches(text, value, prefix)) return current_;
        if (Next() == 0) return 0;
        guard.Step();
    }
}

template <typename T>
std::int32_t CObjectList::FindNumber(std::uint32_t id, const void* value) {
    T wanted;
    std::memcpy(&wanted, value, sizeof wanted);
    WalkGuard guard(database_);
    for (;;) {
        // A whole attribute buffer: a family answering more bytes than the
        // type has writes nothing past it.
        std::uint8_t answer[kTextAttributeSize] = {};
        T stored;
        if (GetAttribute(id, answer)) {
            std::memcpy(&stored, answer, sizeof stored);
            if (stored == wanted) return current_;
        }
        if (Next() == 0) return 0;
        guard.Step();
    }
}

// ---- IsValidEntry -----------------------------------------------------------------

// Ordinal lists: 1..Count. Database lists: the position's record passes the
// record test, its back link passes it too, and the record that link names
// links forward to the position (a first record's back link is the chain's
// root link, which holds the first record's address, so it passes as well).
// Everything else, and a list without a database: 0.
std::int16_t CObjectList::IsValidEntry(std::int32_t position) {
    if (IsOrdinalKind(kind_)) return position >= 1 && position <= Count() ? 1 : 0;
    ChainLayout layout{};
    if (!database_ || !LayoutOfKind(kind_, &layout)) return 0;
    return IsChainedRecord(position, layout.size, layout.prevOffset);
}

bool CObjectList::RecordInFile(std::int64_t at, std::uint32_t size) {
    if (at % 2 != 0) return false;
    const std::int64_t end = at + size;
    if (end < 1) return false;
    if (end >= cachedSize_) {
        cachedSize_ = static_cast<std::int32_t>(
            std::min<std::uint32_t>(database_->Size(), std::numeric_limits<std::int32_t>::max()));
        if (end >= cachedSize_) return false;
    }
    return true;
}

std::int16_t CObjectList::IsChainedRecord(std::int32_t position, std::uint32_t size, std::uint32_t prevOffset) {
    if (!RecordInFile(position, size)) return 0;
    // Beyond the record test: a record lies where records are made, so the
    // reads here (and a family's writes after them) never reach the header,
    // the key block or across a block, which would end the process.
    const auto at = static_cast<std::uint32_t>(position);
    if (at < kHeaderBytes || InKeyBlock(at) || at % 512 + size > kBlockData) return 0;
    const std::uint32_t prev = database_->ReadLink(at + prevOffset);
    if (prev > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    if (!RecordInFile(prev, size) || !LinkReadable(prev)) return 0;
    return database_->ReadLink(prev) == at ? 1 : 0;
}

}  // namespace orvo::postoffice
