/*
 * Reads and writes the handheld database layout described in pdb.h. The header is copied field by
 * field at fixed big-endian offsets, and AppendPdbEntry writes one 8-byte record entry. PdbBuilder
 * collects records, then Build lays out header, entries, application-info block and record bytes
 * back to back, computing each offset. ParsePdb reverses this, checking every offset before taking
 * views into the file.
 */
#include "platform/base/pdb/pdb.h"

#include <stdexcept>

#include "platform/base/text/text.h"

namespace orvo::pdb {

bytes::Bytes EncodePdbHeader(const PdbHeader& h) {
    bytes::Bytes b(kPdbHeaderSize, 0);
    // The name is limited to 31 bytes, leaving room for the zero byte 31 of the zero-filled
    // buffer.
    bytes::PutFixedText(b, 0, kPdbNameSize, text::CutBytes(h.name, kPdbNameSize - 1));
    bytes::PutBE16(b, 32, h.attributes);
    bytes::PutBE16(b, 34, h.version);
    bytes::PutBE32(b, 36, h.created);
    bytes::PutBE32(b, 40, h.modified);
    bytes::PutBE32(b, 44, h.backedUp);
    bytes::PutBE32(b, 48, h.modificationNumber);
    bytes::PutBE32(b, 52, h.appInfoOffset);
    bytes::PutBE32(b, 56, h.sortInfoOffset);
    bytes::PutBE32(b, kPdbTypeOffset, h.type);
    bytes::PutBE32(b, kPdbCreatorOffset, h.creator);
    bytes::PutBE32(b, 68, h.uniqueIdSeed);
    bytes::PutBE32(b, 72, h.nextRecordList);
    bytes::PutBE16(b, 76, h.recordCount);
    return b;
}

PdbHeader DecodePdbHeader(bytes::ConstSpan file) {
    // Fewer than 78 bytes ends here, before any field is read.
    bytes::CheckRange(file.size(), 0, kPdbHeaderSize);
    PdbHeader h;
    h.name = bytes::GetFixedText(file, 0, kPdbNameSize);
    h.attributes = bytes::GetBE16(file, 32);
    h.version = bytes::GetBE16(file, 34);
    h.created = bytes::GetBE32(file, 36);
    h.modified = bytes::GetBE32(file, 40);
    h.backedUp = bytes::GetBE32(file, 44);
    h.modificationNumber = bytes::GetBE32(file, 48);
    h.appInfoOffset = bytes::GetBE32(file, 52);
    h.sortInfoOffset = bytes::GetBE32(file, 56);
    h.type = bytes::GetBE32(file, kPdbTypeOffset);
    h.creator = bytes::GetBE32(file, kPdbCreatorOffset);
    h.uniqueIdSeed = bytes::GetBE32(file, 68);
    h.nextRecordList = bytes::GetBE32(file, 72);
    h.recordCount = bytes::GetBE16(file, 76);
    return h;
}

void AppendPdbEntry(bytes::Bytes& out, std::uint32_t offset, std::uint8_t attributes, std::uint32_t uniqueId) {
    const std::size_t at = out.size();
    out.resize(at + kPdbEntrySize);
    bytes::PutBE32(out, at, offset);
    bytes::Put8(out, at + 4, attributes);
    // Only 24 bits are kept: 0x123456 becomes bytes 12, 34, 56; bits 24 to 31 are dropped.
    bytes::Put8(out, at + 5, static_cast<std::uint8_t>(uniqueId >> 16));
    bytes::PutBE16(out, at + 6, static_cast<std::uint16_t>(uniqueId));
}

void PdbBuilder::AddRecord(bytes::Bytes data, std::uint8_t attributes, std::uint32_t uniqueId) {
    records_.push_back({std::move(data), attributes, uniqueId});
}

bytes::Bytes PdbBuilder::Build() const {
    if (records_.size() > kPdbMaxRecords) throw std::length_error("more than 65535 records");
    // Summed in 64 bits so the total cannot wrap before being compared with the 32-bit limit; the
    // casts to uint32 below rely on this check.
    std::uint64_t total = kPdbHeaderSize + kPdbEntrySize * records_.size() + appInfo_.size();
    for (const Record& r : records_) total += r.data.size();
    if (total > 0xFFFFFFFFu) throw std::length_error("database beyond 32-bit offsets");

    PdbHeader h = header_;
    h.recordCount = static_cast<std::uint16_t>(records_.size());
    // Data starts right after the entries: with 2 records, 78 + 16 = 94, the application info goes
    // at 94 and record 0 at 94 plus its size.
    std::uint32_t offset = static_cast<std::uint32_t>(kPdbHeaderSize + kPdbEntrySize * records_.size());
    // An empty block is written as offset 0, meaning none.
    h.appInfoOffset = appInfo_.empty() ? 0 : offset;
    offset += static_cast<std::uint32_t>(appInfo_.size());

    bytes::Bytes out = EncodePdbHeader(h);
    out.reserve(static_cast<std::size_t>(total));
    for (const Record& r : records_) {
        AppendPdbEntry(out, offset, r.attributes, r.uniqueId);
        offset += static_cast<std::uint32_t>(r.data.size());
    }
    out.insert(out.end(), appInfo_.begin(), appInfo_.end());
    // Bytes must follow in the same order the offsets were counted: application info first, then
    // records in the order added.
    for (const Record& r : records_) out.insert(out.end(), r.data.begin(), r.data.end());
    return out;
}

PdbParse ParsePdb(bytes::ConstSpan file, PdbHeader* header, std::vector<PdbRecord>* records) {
    // Cleared first, so every failure return leaves records empty.
    records->clear();
    if (file.size() < kPdbHeaderSize) return PdbParse::kShortHeader;
    *header = DecodePdbHeader(file);
    const std::size_t n = header->recordCount;
    const std::size_t entriesEnd = kPdbHeaderSize + kPdbEntrySize * n;
    if (entriesEnd > file.size()) return PdbParse::kShortEntries;
    std::vector<PdbRecord> out(n);
    std::size_t previous = entriesEnd;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t e = kPdbHeaderSize + kPdbEntrySize * i;
        PdbRecord& r = out[i];
        r.offset = bytes::GetBE32(file, e);
        r.attributes = bytes::Get8(file, e + 4);
        r.uniqueId = std::uint32_t{bytes::Get8(file, e + 5)} << 16 | bytes::GetBE16(file, e + 6);
        // Offsets must not decrease, start no earlier than the entries' end and lie within the
        // file; equal offsets give zero-length records, and end - offset below cannot underflow.
        if (r.offset < previous || r.offset > file.size()) return PdbParse::kBadOffset;
        previous = r.offset;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // A record ends where the next starts; the last runs to the end of the file.
        const std::size_t end = i + 1 < n ? out[i + 1].offset : file.size();
        out[i].data = file.subspan(out[i].offset, end - out[i].offset);
    }
    *records = std::move(out);
    return PdbParse::kOk;
}

}  // namespace orvo::pdb
