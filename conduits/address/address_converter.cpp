/*
 * Converts address records and their app info between the desktop record table and the handheld's
 * packed big-endian layout. ConvertToRemote packs an options word (shown phone and phone label
 * ids, four bits each), a field mask, a company position byte and the present texts, each
 * zero-terminated, in field order. ConvertFromRemote reads that layout back, giving fields without
 * a mask bit empty text. SyncAppInfoExtras merges the custom labels between the app info block and
 * the table, then clears the change marks on both sides.
 */
#include "conduits/address/address_converter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "conduits/framework/sync_codes.h"
#include "conduits/framework/sync_engine.h"
#include "platform/base/bytes/bytes.h"
#include "platform/standins/rectables/address_table.h"

namespace orvo::conduits::address {
namespace {

using rectables::CAddressRecord;
using rectables::CAddressTable;
using rectables::kAddressFieldCount;
using rectables::kFieldCompany;
using rectables::kFieldNote;
using rectables::kPhoneCount;

// Bytes past size read as zero, so a short record yields a partial value instead of a read beyond
// it; e.g. size 6, at 4 takes bytes 4 and 5 as the top bytes and two zeros.
std::uint32_t GetBig32(const std::uint8_t* data, std::size_t size, std::size_t at) {
    std::uint8_t b[4] = {};
    for (std::size_t i = 0; i < 4; ++i)
        if (at + i < size) b[i] = data[at + i];
    return bytes::GetBE32(bytes::ConstSpan(b, 4), 0);
}

std::string LabelAt(const std::uint8_t* data, std::size_t offset) {
    const char* p = reinterpret_cast<const char*>(data + offset);
    return std::string(p, strnlen(p, kLabelSize - 1));  // the last byte is the zero, even when damaged
}

}  // namespace

int CAddressConverter::ConvertToRemote(rectables::CBaseRecord& base, syncmgr::RemoteRecordBlock& block) {
    auto& record = static_cast<CAddressRecord&>(base);
    block.recordId = record.GetRecordId();
    block.category = static_cast<std::uint16_t>(record.GetCategoryId());
    block.attributes = RemoteAttributesOf(record);
    const std::size_t room = block.bufferSize;
    if (!block.data || room < kRecordHeaderSize) return kErrConvertToRemote;

    // The shown phone is stored one less, so phone 1 becomes 0; phone n's label id takes the
    // nibble at bits 4(n-1).
    std::uint32_t options = (static_cast<std::uint32_t>(record.GetShownPhone() - 1) & 0xF) << kShownPhoneShift;
    for (int n = 1; n <= kPhoneCount; ++n)
        options |= (static_cast<std::uint32_t>(record.GetPhoneLabelId(n)) & 0xF) << (4 * (n - 1));

    // The texts that go, in mask order.
    struct Text {
        int field;
        std::string bytes;
    };
    std::vector<Text> texts;
    // The note is kept even when empty, as long as the record has one, while other empty fields
    // are omitted and get no mask bit.
    for (int field = 0; field < kAddressFieldCount; ++field) {
        if (field == kFieldNote && !record.IsNote()) continue;
        std::string text = WithoutCarriageReturns(record.GetField(field));
        if (text.empty() && field != kFieldNote) continue;
        texts.push_back({field, std::move(text)});
    }
    // Too long for the record: cut from the note backwards.
    std::size_t used = kRecordHeaderSize;
    // Each text costs its bytes plus a terminating zero.
    for (const Text& t : texts) used += t.bytes.size() + 1;
    // Example: room 100, used 110 and a 5-byte note: the note is cut to empty but kept with its
    // zero (used 105), then the text before it loses 5 bytes; a non-note text cut to nothing is
    // dropped, freeing its zero too.
    for (auto it = texts.rbegin(); it != texts.rend() && used > room; ++it) {
        const std::size_t cut = std::min(used - room, it->bytes.size());
        it->bytes.resize(it->bytes.size() - cut);
        used -= cut;
        if (it->bytes.empty() && it->field != kFieldNote) {
            it->field = -1;  // left out, its zero with it
            --used;
        }
    }
    if (used > room) return kErrConvertToRemote;  // not even the empty texts fit

    bytes::MutSpan out(block.data, room);
    bytes::PutBE32(out, 0, options);
    // Zero means no company text; otherwise it becomes the 1-based position of the company among
    // the written texts.
    out[kCompanyByteOffset] = 0;
    std::uint32_t mask = 0;
    std::size_t at = kRecordHeaderSize;
    int position = 0;
    for (const Text& t : texts) {
        if (t.field < 0) continue;
        ++position;
        if (t.field == kFieldCompany) out[kCompanyByteOffset] = static_cast<std::uint8_t>(position);
        // A negative result means failure; otherwise at advances by the returned count to where
        // the next text starts.
        const int n = CopyTextToRemote(t.bytes.c_str(), block.data + at, room - at);
        if (n < 0) return kErrConvertToRemote;
        at += static_cast<std::size_t>(n);
        mask |= 1u << t.field;
    }
    bytes::PutBE32(out, 4, mask);
    block.recordSize = static_cast<std::uint32_t>(at);
    return 0;
}

int CAddressConverter::ConvertFromRemote(rectables::CBaseRecord& base, syncmgr::RemoteRecordBlock& block) {
    auto& record = static_cast<CAddressRecord&>(base);
    const std::uint8_t* data = block.data;
    // The declared length is clamped to the buffer, and a null buffer counts as empty, so every
    // read below stays within data.
    const std::size_t size = data ? std::min<std::size_t>(block.recordSize, block.bufferSize) : 0;
    const bool deleted = (block.attributes & syncmgr::kRecDeleted) != 0;
    // Only live records must hold the full header; a deleted one keeps its old contents, yet its
    // id, category and state still update.
    if (!deleted && size < kRecordHeaderSize) return kErrDamagedRecord;
    record.SetRecordId(block.recordId);
    record.SetCategoryId(block.category);
    if (!deleted) {
        const std::uint32_t options = GetBig32(data, size, 0);
        const std::uint32_t mask = GetBig32(data, size, 4) & kMaskBits;
        record.SetShownPhone(static_cast<int>((options >> kShownPhoneShift) & 0xF) + 1);
        for (int n = 1; n <= kPhoneCount; ++n)
            record.SetPhoneLabelId(n, static_cast<int>((options >> (4 * (n - 1))) & 0xF));
        std::size_t at = kRecordHeaderSize;
        for (int field = 0; field < kAddressFieldCount; ++field) {
            if (!(mask & (1u << field))) {
                record.SetField(field, "");
                continue;
            }
            // When the record ends early, CopyTextFromRemote gets a null pointer and zero length;
            // each field then takes whatever the converter's text buffer holds.
            const std::size_t available = at < size ? size - at : 0;
            at += CopyTextFromRemote(available ? data + at : nullptr, available);
            record.SetField(field, std::string_view(TextBuffer(), TextLength()));
        }
    }
    SetStateFromRemote(record, block.attributes);
    return 0;
}

int CAddressConverter::ConvertAppInfoFromRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) {
    return CategoriesFromAppInfo(block, categories);
}

int CAddressConverter::ConvertAppInfoToRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) {
    return CategoriesToAppInfo(block, categories);
}

void CAddressConverter::SyncAppInfoExtras(syncmgr::AppInfoBlock& block, rectables::CBaseTable* table,
                                          std::int32_t syncType, std::int32_t firstSync) {
    std::uint8_t* data = block.data;
    auto* labels = dynamic_cast<CAddressTable*>(table);
    if (!data || !labels) return;
    bytes::MutSpan whole(data, CSyncEngine::kAppInfoSize);
    // Bit label of this word marks a handheld label renamed since the last sync.
    const std::uint32_t renamed = bytes::GetBE32(whole, kRenamedMaskOffset);
    // When the desktop is new on first sync, every desktop label counts as changed.
    if (firstSync == kFirstSyncDesktopNew)
        for (int n = 1; n <= rectables::kCustomLabelCount; ++n) (void)labels->SetCustomLabelDirty(n, true);
    for (int n = 1; n <= rectables::kCustomLabelCount; ++n) {
        const int label = kFirstCustomLabel + n - 1;
        // Label n sits in slot kFirstCustomLabel + n - 1, each slot kLabelSize bytes, starting at
        // kLabelOffset.
        const std::size_t offset = kLabelOffset + kLabelSize * static_cast<std::size_t>(label);
        // A slow sync treats every handheld label as renamed.
        const bool handheldRenamed = syncType == kSyncSlow || (renamed & (1u << label)) != 0;
        const bool desktopDirty = labels->IsCustomLabelDirty(n);
        const std::string handheld = LabelAt(data, offset);
        // The handheld field holds 15 bytes and its zero.
        const std::string desktop = labels->GetCustomLabel(n).substr(0, kLabelSize - 1);
        auto writeHandheld = [&] {
            // Zeroing the whole slot first keeps its last byte a terminator, since desktop holds
            // at most kLabelSize - 1 bytes.
            std::memset(data + offset, 0, kLabelSize);
            std::memcpy(data + offset, desktop.data(), desktop.size());
        };
        // An overwrite sync type forces the direction; otherwise a change on one side only flows
        // to the other. When both changed to different text, the desktop label goes to the
        // handheld and the pair is passed to labelLog_ if set; unchanged or equal labels are left
        // alone.
        if (syncType == kSyncHandheldOverwrites || (handheldRenamed && !desktopDirty)) {
            (void)labels->SetCustomLabel(n, handheld);
        } else if (syncType == kSyncDesktopOverwrites || (desktopDirty && !handheldRenamed)) {
            writeHandheld();
        } else if (handheldRenamed && desktopDirty && handheld != desktop) {
            writeHandheld();
            if (labelLog_) labelLog_(handheld, desktop);
        }
        (void)labels->SetCustomLabelDirty(n, false);
    }
    // With the renamed mask and every dirty flag cleared, the next sync starts with no pending
    // label changes.
    bytes::PutBE32(whole, kRenamedMaskOffset, 0);
    // The block size is never shrunk, only raised to at least kAppInfoMinimum.
    block.size = std::max<std::uint16_t>(block.size, static_cast<std::uint16_t>(kAppInfoMinimum));
}

}  // namespace orvo::conduits::address
