/*
 * Presents the fields of one message record as numbered lists, all sharing the record's parser. A
 * base list finds its N-th entry by scanning for fields that match a selector. The item list takes
 * its count from the record head and keeps part entries numbered as items come and go. The address
 * list walks the unbroken run of fields that follows its parent's current field. Every list takes
 * one holder on the parser when built and releases it when destroyed. Positions are 1-based in
 * current_, the count is kept in chainWord_, and every edit is refused once the record is stored.
 */
#include "postoffice/objects/content_list.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bytes/bytes.h"
#include "postoffice/include/status.h"
#include "postoffice/objects/item_store.h"

namespace orvo::postoffice {
namespace {

// Kinds whose lists hand their record on through RecordParser: recipients,
// items, item stores, enclosures.
constexpr std::uint32_t kParserFromListKinds = kKindRecipients | kKindItems | kKindItemStore | kKindEnclosures;

// These ids are answered by the item's own name field or by its position; CItemList::GetAttribute
// checks them before it asks the record.
bool IsFieldAttribute(std::uint32_t id) {
    return id == kContentAttrText || id == kContentAttrLength || id == kContentAttrSelector || id == kAttrPosition;
}

// The code-byte changes that reach the stored record too.
bool IsStoredRetype(std::uint32_t from, std::uint32_t to) {
    // Only these exact from/to pairs are passed on to the stored record; any other change of
    // selector rewrites just the code byte held by the parser.
    return (from == 0x08 && to == 0x10) || (from == 0x800 && to == 0x1000) || (from == 0x20000 && to == 0x40000);
}

}  // namespace

// Zero means no address: a null parser, record number zero, an empty record or a non-positive
// offset all give 0.
std::uint32_t StoredAddress(CMessageRecordParser* parser) {
    if (!parser || parser->Number() == 0) return 0;
    if (parser->Length() == 0) return 0;
    const std::int32_t at = parser->Offset();
    return at > 0 ? static_cast<std::uint32_t>(at) : 0;
}

// ---- CContentList ---------------------------------------------------------------

CContentList::CContentList(CObjectList* parent, std::uint32_t selector) : CObjectList(parent), selector_(selector) {
    // Both take functions add a holder, so the destructor's Release always balances the reference
    // this list takes here.
    if (auto* list = dynamic_cast<CContentList*>(parent)) {
        message_ = list->message_;
        // A message or an address list hands on its own parser; the others
        // their RecordParser (an enclosure list: the enclosed message's).
        parser_ = (parent->Kind() & kParserFromListKinds) ? list->TakeRecordParser() : list->TakeOwnParser();
    } else if (auto* holder = dynamic_cast<CRecordHolder*>(parent)) {
        message_ = parent;
        parser_ = holder->HeldRecord();
        if (parser_) parser_->AddHolder();
    }
    // Starting at the position limit makes OrdinalField scan every matching field; the miss then
    // leaves the count in chainWord_ before First repositions.
    current_ = kContentPositionLimit;
    OrdinalField();
    First();
}

CContentList::~CContentList() {
    if (parser_) parser_->Release();
}

// Adds a holder before returning, so each caller owns one Release; with no parser it returns null.
CMessageRecordParser* CContentList::TakeOwnParser() {
    if (parser_) parser_->AddHolder();
    return parser_;
}

CMessageRecordParser* CContentList::TakeRecordParser() { return TakeOwnParser(); }

// Gives the data just past the two head bytes, but only when the code byte matches and the length
// byte equals kPartEntryDataSize.
std::uint8_t* CContentList::EntryAt(std::uint16_t at, std::uint8_t code) {
    std::uint8_t* f = parser_ ? parser_->WritableField(at) : nullptr;
    if (!f || f[0] != code || f[1] != kPartEntryDataSize) return nullptr;
    return f + 2;
}

// On a miss, found is the number of matching fields seen, which equals the count when the position
// lies past the end; a hit leaves chainWord_ alone.
std::uint16_t CContentList::OrdinalField() {
    std::int32_t found = 0;
    const std::uint16_t at = ScanOrdinal(&found);
    if (!at) chainWord_ = found;
    return at;
}

std::uint16_t CContentList::ScanOrdinal(std::int32_t* seen) {
    *seen = 0;
    if (!parser_) return 0;
    // The scan restarts at the record head when the record is not stored, when a rescan was asked
    // for, or when the target is not beyond the cached index.
    if (!RecordStored() || rescan_ || current_ <= cachedIndex_) {
        cachedOffset_ = static_cast<std::uint16_t>(kRecordHeadSize);
        cachedIndex_ = 0;
    }
    rescan_ = false;
    std::uint16_t pos = cachedOffset_;
    std::int32_t index = cachedIndex_;
    // Capping want at the limit means a position above the limit returns 0, while seen still
    // reports how many fields were counted.
    const std::int32_t want = std::min(current_, kContentPositionLimit);
    while (index < want) {
        const std::uint16_t at = parser_->ReadField(selector_, &pos);
        if (!at) break;
        // The cache keeps the found field's offset with index want-1, so the next scan reads that
        // field again first. Example: after position 3, a read of position 5 reads three fields
        // instead of five.
        if (++index == want) {
            cachedOffset_ = at;
            cachedIndex_ = index - 1;
            *seen = index;
            return current_ == want ? at : 0;
        }
    }
    *seen = index;
    return 0;
}

std::uint16_t CContentList::CurrentField() { return OrdinalField(); }

// Parks the position at the limit: a hit there means the count is the limit, and a miss has
// already set chainWord_. The caller's position is then put back.
std::int32_t CContentList::Recount() {
    // A field at position 32000 itself counts as the 32000th.
    const std::int32_t saved = current_;
    current_ = kContentPositionLimit;
    if (CurrentField()) chainWord_ = kContentPositionLimit;
    current_ = saved;
    return chainWord_;
}

std::int32_t CContentList::Count() { return Recount(); }

std::int32_t CContentList::FirstEntry() { return chainWord_ > 0 ? 1 : 0; }

// Moving past the count gives 0, and StepBack from position 1 also gives 0, meaning no entry.
std::int32_t CContentList::StepForward() { return current_ < chainWord_ ? current_ + 1 : 0; }

std::int32_t CContentList::StepBack() { return current_ > 0 ? current_ - 1 : 0; }

void* CContentList::BaseAttribute(std::uint32_t id, void* buffer, std::uint16_t field) {
    // The position is copied from current_ into the caller's buffer, or into an EngineAlloc block
    // when none is given; every other id needs both a parser and a field.
    if (id == kAttrPosition) {
        void* out = buffer ? buffer : EngineAlloc(sizeof current_);
        if (out) std::memcpy(out, &current_, sizeof current_);
        return out;
    }
    if (!parser_ || !field) return nullptr;
    return parser_->GetAttribute(id, buffer, field);
}

void* CContentList::GetAttribute(std::uint32_t id, void* buffer) {
    // Without a position: null, and the last error stays as it was.
    if (current_ == 0) return nullptr;
    return BaseAttribute(id, buffer, id == kAttrPosition ? 0 : CurrentField());
}

std::int16_t CContentList::SetAttribute(std::uint32_t id, const void* buffer) {
    if (!buffer || current_ == 0 || !parser_) return -1;
    if (id == kAttrPosition) {
        std::memcpy(&current_, buffer, sizeof current_);
        return 0;
    }
    if (id != kContentAttrSelector) return -1;
    std::uint32_t to = 0;
    std::memcpy(&to, buffer, sizeof to);
    // Only the low 28 bits choose the code byte; a selector with no code (code 0) or a position
    // without a field fails with -1.
    to &= 0x0FFFFFFF;
    const std::uint8_t code = CodeOfSelector(to);
    const std::uint16_t field = CurrentField();
    std::uint8_t* f = field ? parser_->WritableField(field) : nullptr;
    if (!f || code == 0) return -1;
    const std::uint32_t from = SelectorOfCode(f[0]);
    // The code byte is rewritten in place, so the field can drop out of this list's selection;
    // that is why the cache is cleared next.
    f[0] = code;
    // The field may have left the selection.
    ClearCache();
    if (session_->IsPostOfficeSession() && IsStoredRetype(from, to))
        return static_cast<std::int16_t>(parser_->RetypeRecipient(field, from, to));
    return 0;
}

std::int16_t CContentList::Add(CObjectList*, std::int32_t value, const CRefString* name) {
    if (!parser_ || RecordStored()) return -1;
    // value becomes the new field's selector; a failed write is reported as kFull, and a null name
    // writes empty text.
    if (!parser_->WriteField(static_cast<std::uint32_t>(value), name ? name->Text() : "")) return kFull;
    ClearCache();
    Recount();
    return 0;
}

std::int16_t CContentList::Destroy() {
    if (!parser_ || RecordStored()) return -1;
    // The count drops only when the delete succeeds; on an empty list nothing is touched and the
    // result is still 0.
    if (chainWord_ > 0) {
        const std::uint16_t field = CurrentField();
        if (field && parser_->DeleteFieldAt(field)) --chainWord_;
        ClearCache();
        First();
    }
    return 0;
}

// A new selector invalidates both the cached scan and the count, so the list is recounted and
// moved back to its first entry.
void CContentList::SelectFields(std::uint32_t selector) {
    selector_ = selector;
    ClearCache();
    Recount();
    First();
}

bool CContentList::InsertText(std::uint16_t at, std::uint32_t selector, const char* text) {
    // The text is cut to kItemNameLimit bytes; success means InsertFieldValue returned exactly 1.
    const std::string cut(text, std::min(std::strlen(text), kItemNameLimit));
    return parser_->InsertFieldValue(at, selector, cut.c_str()) == 1;
}

// ---- CItemList ----------------------------------------------------------------

CItemList::CItemList(CObjectList* parent) : CContentList(parent, kSelItemName) {
    kind_ = kKindItems;
    // Items are counted from the record head's item count, capped at the limit, not by scanning
    // name fields.
    chainWord_ = std::min<std::int32_t>(parser_ ? parser_->ItemCount() : 0, kContentPositionLimit);
    First();
}

std::int32_t CItemList::Count() {
    chainWord_ = std::min<std::int32_t>(parser_ ? parser_->ItemCount() : 0, kContentPositionLimit);
    return chainWord_;
}

std::uint16_t CItemList::CurrentField() {
    std::int32_t seen = 0;
    const std::uint16_t at = ScanOrdinal(&seen);
    // A missing name field refreshes the count from the head rather than from the scan.
    if (!at) Count();
    return at;
}

std::uint8_t* CItemList::PartEntry(std::uint16_t n) {
    if (!parser_) return nullptr;
    // Part entries sit at a fixed stride after the head. Example: n=2 lies at
    // kRecordHeadSize+2·kPartEntryStride, and it is null if it would run past the record's length.
    const std::uint32_t at = kRecordHeadSize + kPartEntryStride * static_cast<std::uint32_t>(n);
    if (at + kPartEntryStride > parser_->Length()) return nullptr;
    return EntryAt(static_cast<std::uint16_t>(at), kFieldPart);
}

void* CItemList::GetAttribute(std::uint32_t id, void* buffer) {
    if (current_ == 0 || !parser_) return nullptr;
    if (id == kItemAttrType || id == kItemAttrSize) {
        // Part entries store a 0-based item number while current_ is 1-based. The type comes from
        // the first matching part and the size is the sum over all of them. The walk stops at the
        // first unreadable entry, and an item with no parts reports size 0 but no type.
        const auto item = static_cast<std::int16_t>(current_ - 1);
        bool any = false;
        std::uint32_t sum = 0;
        std::uint16_t type = 0;
        for (std::uint16_t n = 0; n < parser_->PartCount(); ++n) {
            const std::uint8_t* e = PartEntry(n);
            if (!e) break;
            const std::span<const std::uint8_t> entry(e, kPartEntryDataSize);
            if (static_cast<std::int16_t>(bytes::GetLE16(entry, kPartItemNumber)) != item) continue;
            if (!any) type = bytes::GetLE16(entry, kPartItemType);
            any = true;
            sum += bytes::GetLE32(entry, kPartSize);
        }
        if (id == kItemAttrType && !any) return nullptr;
        const std::size_t size = id == kItemAttrType ? 2 : 4;
        void* out = buffer ? buffer : EngineAlloc(size);
        if (!out) return nullptr;
        if (id == kItemAttrType)
            std::memcpy(out, &type, 2);
        else
            std::memcpy(out, &sum, 4);
        return out;
    }
    // The item's own field answers the field ids; the record answers the rest.
    if (IsFieldAttribute(id)) return CContentList::GetAttribute(id, buffer);
    if (void* answer = parser_->GetAttribute(id, buffer, 0)) return answer;
    return CContentList::GetAttribute(id, buffer);
}

std::int16_t CItemList::SetAttribute(std::uint32_t id, const void* buffer) {
    // These three ids all rename the item through SetName; every other id is left to the base
    // list.
    if (id != kContentAttrText && id != 0x10000020 && id != kSelItemName) return CContentList::SetAttribute(id, buffer);
    if (!buffer || current_ == 0 || !parser_ || RecordStored()) return -1;
    return SetName(static_cast<const char*>(buffer));
}

std::int16_t CItemList::SetName(const char* text) {
    std::uint16_t at = CurrentField();
    // An existing name is replaced by deleting its field and inserting the new text at the same
    // offset; a failed delete gives -1 and a failed insert gives -2.
    if (at) {
        if (!parser_->DeleteFieldAt(at)) return -1;
    } else {
        // A new item's name goes before the first sender field, or last.
        std::uint16_t pos = 0;
        at = parser_->ReadField(0x10000002, &pos);
        if (!at) at = parser_->Length();
    }
    ClearCache();
    return InsertText(at, kSelItemName, text) ? 0 : -2;
}

std::int16_t CItemList::AddParts(CItemList* source, std::int32_t share, CTask* task) {
    CItemStore from(source);
    CItemStore to(this);
    const std::int32_t n = from.Count();
    // Copies each part of the source's current item in order and steps the task once per part,
    // including a failing one. It stops at the first failure and returns -1.
    for (std::int32_t p = 1; p <= n; ++p) {
        from.SetPosition(p);
        const std::int16_t status = to.Add(&from, share, nullptr);
        task->Step();
        if (status != 0) return -1;
    }
    return 0;
}

std::int16_t CItemList::Add(CObjectList* source, std::int32_t value, const CRefString* name) {
    if (!parser_ || RecordStored()) return -1;
    // At kItemCapacity the add fails with kFull before anything changes.
    const std::uint16_t items = parser_->ItemCount();
    if (items >= kItemCapacity) return kFull;
    auto* from = dynamic_cast<CItemList*>(source);
    std::string text = name ? name->Text() : "";
    std::int32_t parts = 0;
    // The source counts only when it has a current item; without a name, that item's own name is
    // used.
    if (from && from->current_ != 0) {
        if (!name) {
            char buf[kAttributeBufferSize] = {};
            if (from->GetAttribute(kContentAttrText, buf)) text = buf;
        }
        CItemStore probe(from);
        parts = probe.Count();
    } else {
        from = nullptr;
    }
    CTask task(session_->TaskProc(), kTaskAddItem, this, static_cast<std::uint32_t>(parts));
    const std::uint16_t spool = parser_->SpoolCounter();
    // The count is raised and the position set to the new item before SetName, so CurrentField
    // finds no name field yet and the name is inserted fresh.
    parser_->SetItemCount(static_cast<std::uint16_t>(items + 1));
    chainWord_ = current_ = items + 1;
    ClearCache();
    std::int16_t status = SetName(text.c_str());
    const bool named = status == 0;
    if (status == 0 && from) status = AddParts(from, value, &task);
    if (status == 0) return 0;
    // Nothing of the new item stays: its parts (with their spool files) and
    // its name go, and the head words are as they were.
    {
        CItemStore made(this);
        made.First();
        while (made.Destroy() == 0) made.First();
    }
    // The name is removed only if SetName had written it; it is found again at the still-current
    // new position.
    if (named) {
        const std::uint16_t at = CurrentField();
        if (at) static_cast<void>(parser_->DeleteFieldAt(at));
    }
    parser_->SetItemCount(items);
    parser_->SetSpoolCounter(spool);
    chainWord_ = current_ = items;
    ClearCache();
    // A naming failure keeps its -2; every other failure is reported as -1.
    return status == -2 ? -2 : -1;
}

std::int16_t CItemList::Destroy() {
    if (current_ == 0 || !parser_ || RecordStored() || current_ > Count()) return -1;
    CTask task(session_->TaskProc(), kTaskRemoveItem, this, 0);
    {
        // Parts are destroyed while the position still names this item, and before its name field
        // goes.
        CItemStore parts(this);
        parts.First();
        while (parts.Destroy() == 0) parts.First();
    }
    const std::uint16_t at = CurrentField();
    if (at) static_cast<void>(parser_->DeleteFieldAt(at));
    const auto item = static_cast<std::int16_t>(current_ - 1);
    for (std::uint16_t n = 0;; ++n) {
        std::uint8_t* e = PartEntry(n);
        if (!e) break;
        const std::span<std::uint8_t> entry(e, kPartEntryDataSize);
        const auto number = static_cast<std::int16_t>(bytes::GetLE16(entry, kPartItemNumber));
        // Later items' parts are renumbered down by one so the numbers stay dense. Example:
        // removing item 2 (number 1) turns parts numbered 2 into 1.
        if (number <= item) continue;
        bytes::PutLE16(entry, kPartItemNumber, static_cast<std::uint16_t>(number - 1));
        task.Step();
    }
    const std::uint16_t items = parser_->ItemCount();
    if (items > 0) parser_->SetItemCount(static_cast<std::uint16_t>(items - 1));
    ClearCache();
    Count();
    // The position moves to the new last item, or to 0 when the list is now empty.
    current_ = chainWord_;
    return 0;
}

// ---- CAddressList ---------------------------------------------------------------

CAddressList::CAddressList(CObjectList* parent, std::uint32_t selector) : CContentList(parent, selector) {
    kind_ = kKindAddress;
    auto* list = dynamic_cast<CContentList*>(parent);
    const std::uint16_t field = list && parser_ ? list->CurrentField() : 0;
    if (field) {
        const std::uint8_t* f = parser_->WritableField(field);
        // The run begins just past the parent's field: its offset, plus two head bytes, plus its
        // length byte. Example: a field at 100 with length 12 gives a run starting at 114.
        if (f) runStart_ = static_cast<std::uint16_t>(field + 2 + f[1]);
    }
    Recount();
    First();
}

std::uint16_t CAddressList::CurrentField() {
    std::int32_t index = 0;
    std::uint16_t found = 0;
    if (parser_ && runStart_) {
        std::uint16_t pos = runStart_;
        const std::int32_t want = std::min(current_, kContentPositionLimit);
        while (index < want) {
            const std::uint16_t expected = pos;
            const std::uint16_t at = parser_->ReadField(0, &pos);
            // The run ends at the first field that does not start exactly where the previous one
            // ended, or whose code falls outside the selector; index is then the run length.
            if (!at || at != expected || !SelectorMatches(SelectorOfCode(parser_->Bytes()[at]), selector_)) break;
            if (++index == current_) found = at;
        }
    }
    if (!found) chainWord_ = index;
    return found;
}

std::int16_t CAddressList::Add(CObjectList* source, std::int32_t value, const CRefString*) {
    if (!parser_ || RecordStored()) return -1;
    auto* from = dynamic_cast<CContentList*>(source);
    // A source that is not a content list adds nothing, and the call still returns 0.
    if (!from) return 0;
    // The entries are taken first: appended fields may extend the source's run.
    std::vector<std::string> texts;
    const std::int32_t saved = from->Current();
    const std::int32_t n = from->Count();
    for (std::int32_t p = 1; p <= n; ++p) {
        from->SetPosition(p);
        char buf[kAttributeBufferSize] = {};
        texts.emplace_back(from->GetAttribute(kContentAttrText, buf) ? buf : "");
    }
    from->SetAttribute(kAttrPosition, &saved);
    for (const std::string& t : texts)
        if (!parser_->WriteField(static_cast<std::uint32_t>(value), t.c_str())) return kFull;
    ClearCache();
    Recount();
    return 0;
}

}  // namespace orvo::postoffice
