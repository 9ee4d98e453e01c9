/*
 * Moves expense records through the clipboard in a format registered by name, together with a
 * plain-text copy. A block starts with a 4-byte little-endian record count, followed by records.
 * Each record holds six 32-bit numbers (category, private flag, date, type, payment, currency),
 * then five length-prefixed texts (vendor, city, amount, attendees, note). CExpenseClipBlock is a
 * cursor over such a block: Init sets the span and resets both offsets, WriteRecord appends a
 * record and raises the count, and HasNextRecord and ReadRecord walk the records through Measure.
 * WriteExpenseClipData sizes a block with RecordSize, CopyExpenseRecords puts it on the clipboard,
 * and PasteExpenseRecords reads it back into new table records.
 */
#include "modules/expense/expense_clip.h"

#include <cstring>
#include <limits>

#include "platform/base/bytes/bytes.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseRecord;

// The count field's size; the record area starts right after it.
constexpr std::size_t kCountBytes = 4;

// This order is the order of the texts in the block; RecordSize, WriteRecord and ReadRecord's
// indices 0 to 4 all depend on it.
std::vector<std::string> Texts(const CExpenseRecord& r) {
    return {r.GetVendor(), r.GetCity(), r.GetAmount(), r.GetAttendees(), r.GetNote()};
}

// The block's record area.
bytes::MutSpan Records(std::uint8_t* start, std::size_t size) {
    // A block of 4 bytes or fewer has no record area: the span is empty, so every write or read
    // fails its room check.
    return size > kCountBytes ? bytes::MutSpan(start + kCountBytes, size - kCountBytes) : bytes::MutSpan();
}

}  // namespace

unsigned RegisterExpenseClipFormat() {
    // Registered on first use; a failed registration leaves 0, so the next call tries again.
    static unsigned format = 0;
    if (format == 0) format = clipboard::RegisterClipboardFormatA(kExpenseClipFormatName);
    return format;
}

void CExpenseClipBlock::Init(std::uint8_t* start, std::size_t size) {
    start_ = start;
    // A null start gives size 0, so GetCount returns 0 and every read or write fails.
    size_ = start ? size : 0;
    read_ = write_ = 0;
}

int CExpenseClipBlock::GetCount() const {
    if (!start_ || size_ < kCountBytes) return 0;
    // Read as signed: a stored value of 0x80000000 or more comes out negative and gives 0, so a
    // paste reads no records.
    auto n = static_cast<std::int32_t>(bytes::GetLE32(bytes::ConstSpan(start_, size_), 0));
    return n < 0 ? 0 : n;
}

std::size_t CExpenseClipBlock::RecordSize(const CExpenseRecord& record) {
    // Must equal the `need` that WriteRecord computes, so a block sized from these sums has room
    // for every record.
    std::size_t n = kClipRecordFixedBytes;
    for (const std::string& t : Texts(record)) n += t.size();
    return n;
}

bool CExpenseClipBlock::WriteRecord(const CExpenseRecord& record) {
    bytes::MutSpan area = Records(start_, size_);
    const std::vector<std::string> texts = Texts(record);
    std::size_t need = kClipRecordFixedBytes;
    for (const std::string& t : texts) {
        // Each length is stored in a 32-bit prefix, so a longer text cannot be written.
        if (t.size() > std::numeric_limits<std::uint32_t>::max()) return false;
        need += t.size();
    }
    // Checked before anything is written, so a record that does not fit leaves both the count and
    // the offset unchanged; the subtraction form cannot overflow the way write_ + need could.
    if (write_ > area.size() || area.size() - write_ < need) return false;
    // The count is read back from the block and raised by one. GHND memory starts zero-filled, so
    // a new block counts from 0.
    bytes::PutLE32(bytes::MutSpan(start_, size_), 0, bytes::GetLE32(bytes::ConstSpan(start_, size_), 0) + 1);
    std::size_t at = write_;
    // ReadRecord takes these six back in exactly this order.
    const std::uint32_t numbers[] = {static_cast<std::uint32_t>(record.GetCategoryId()),
                                     static_cast<std::uint32_t>(record.IsPrivate() ? 1 : 0),
                                     record.GetDate(),
                                     static_cast<std::uint32_t>(record.GetExpenseType()),
                                     static_cast<std::uint32_t>(record.GetPaymentType()),
                                     static_cast<std::uint32_t>(record.GetCurrency())};
    for (std::uint32_t v : numbers) {
        bytes::PutLE32(area, at, v);
        at += 4;
    }
    for (const std::string& t : texts) {
        bytes::PutLE32(area, at, static_cast<std::uint32_t>(t.size()));
        at += 4;
        // An empty text copies nothing; its 0 prefix alone marks it.
        if (!t.empty()) std::memcpy(area.data() + at, t.data(), t.size());
        at += t.size();
    }
    write_ = at;
    return true;
}

bool CExpenseClipBlock::Measure(std::size_t (&textAt)[5], std::size_t (&textLen)[5], std::size_t& end) const {
    const bytes::ConstSpan area = Records(start_, size_);
    // The fixed part must fit after the read offset before any length is read.
    if (read_ > area.size() || area.size() - read_ < kClipRecordFixedBytes) return false;
    // 24 bytes skips the six numbers.
    std::size_t at = read_ + 24;
    for (int i = 0; i < 5; ++i) {
        if (area.size() - at < 4) return false;
        std::uint32_t n = bytes::GetLE32(area, at);
        at += 4;
        // Compared by subtraction, so a corrupt length such as 0xFFFFFFFF in a 100-byte area fails
        // the check instead of wrapping past the end.
        if (area.size() - at < n) return false;
        textAt[i] = at;
        textLen[i] = n;
        at += n;
    }
    end = at;
    return true;
}

bool CExpenseClipBlock::HasNextRecord() const {
    std::size_t textAt[5], textLen[5], end = 0;
    return Measure(textAt, textLen, end);
}

bool CExpenseClipBlock::ReadRecord(CExpenseRecord& record) {
    const bytes::ConstSpan area = Records(start_, size_);
    // Measure the whole record first, so that one that does not fit changes
    // nothing.
    std::size_t textAt[5], textLen[5], at = 0;
    if (!Measure(textAt, textLen, at)) return false;
    std::size_t p = read_;
    auto next = [&] {
        std::uint32_t v = bytes::GetLE32(area, p);
        p += 4;
        return v;
    };
    // The casts turn the stored 32-bit words back into the record's signed ids.
    record.SetCategoryId(static_cast<std::int32_t>(next()));
    record.SetPrivate(next() != 0);
    record.SetDate(next());
    record.SetExpenseType(static_cast<std::int32_t>(next()));
    record.SetPaymentType(static_cast<std::int32_t>(next()));
    record.SetCurrency(static_cast<std::int32_t>(next()));
    auto text = [&](int i) {
        return std::string_view(reinterpret_cast<const char*>(area.data() + textAt[i]), textLen[i]);
    };
    // An empty text leaves that field as the blank record already had it.
    if (textLen[0] > 0) record.SetVendor(text(0));
    if (textLen[1] > 0) record.SetCity(text(1));
    if (textLen[2] > 0) record.SetAmount(text(2));
    if (textLen[3] > 0) record.SetAttendees(text(3));
    if (textLen[4] > 0) record.SetNote(text(4));
    // Moves on only after the whole record has been taken.
    read_ = at;
    return true;
}

clipboard::HGLOBAL WriteExpenseClipData(const std::vector<CExpenseRecord>& records) {
    // The count field plus RecordSize of each record, so every WriteRecord below fits.
    std::size_t size = kCountBytes;
    for (const CExpenseRecord& r : records) size += CExpenseClipBlock::RecordSize(r);
    clipboard::HGLOBAL block = clipboard::GlobalAlloc(clipboard::GHND, size);
    if (!block) return nullptr;
    auto* start = static_cast<std::uint8_t*>(clipboard::GlobalLock(block));
    CExpenseClipBlock cursor;
    cursor.Init(start, clipboard::GlobalSize(block));
    // Results are ignored: the block was sized for all of the records.
    for (const CExpenseRecord& r : records) (void)cursor.WriteRecord(r);
    clipboard::GlobalUnlock(block);
    return block;
}

bool CopyExpenseRecords(clipboard::Owner owner, const std::vector<CExpenseRecord>& records, const std::string& text) {
    const unsigned format = RegisterExpenseClipFormat();
    clipboard::HGLOBAL data = WriteExpenseClipData(records);
    clipboard::HGLOBAL plain = clipboard::GlobalAlloc(clipboard::GHND, text.size() + 1);
    // If either allocation or opening the clipboard fails, whatever was allocated is freed and
    // false is returned without changing the clipboard.
    if (!data || !plain || !clipboard::OpenClipboard(owner)) {
        if (data) clipboard::GlobalFree(data);
        if (plain) clipboard::GlobalFree(plain);
        return false;
    }
    // The copy includes the terminating zero, which the extra byte was allocated for.
    std::memcpy(clipboard::GlobalLock(plain), text.c_str(), text.size() + 1);
    clipboard::GlobalUnlock(plain);
    // Once SetClipboardData accepts a handle, the clipboard owns it, so only a handle it refused
    // is freed here.
    bool ok = clipboard::EmptyClipboard() && clipboard::SetClipboardData(clipboard::CF_TEXT, plain) != nullptr;
    if (!ok) clipboard::GlobalFree(plain);
    // If the text could not be set, the records are not offered either; the data handle is freed
    // and the result is false.
    if (!ok || clipboard::SetClipboardData(format, data) == nullptr) {
        clipboard::GlobalFree(data);
        ok = false;
    }
    // Closing an open clipboard cannot fail; its answer adds nothing.
    (void)clipboard::CloseClipboard();
    return ok;
}

std::vector<CExpenseRecord> PasteExpenseRecords(clipboard::Owner owner, rectables::CExpenseTable& table) {
    std::vector<CExpenseRecord> out;
    const unsigned format = RegisterExpenseClipFormat();
    if (!clipboard::OpenClipboard(owner)) return out;
    // Walks the formats on the clipboard looking only for the registered one, and stops after the
    // first match.
    for (unsigned f = clipboard::EnumClipboardFormats(0); f != 0; f = clipboard::EnumClipboardFormats(f)) {
        if (f != format) continue;
        clipboard::HGLOBAL block = clipboard::GetClipboardData(format);
        auto* start = static_cast<std::uint8_t*>(clipboard::GlobalLock(block));
        // A block that cannot be locked ends the search with nothing read.
        if (!start) break;
        CExpenseClipBlock cursor;
        cursor.Init(start, clipboard::GlobalSize(block));
        // Stops at the stored count or at the first record that does not fully fit, whichever
        // comes first; a truncated block still yields the records before the cut.
        for (int i = 0, n = cursor.GetCount(); i < n && cursor.HasNextRecord(); ++i) {
            CExpenseRecord record(table, 1);
            // Each record is appended blank to `table` before it is filled from the block.
            if (table.AppendBlankRecord(record) != rectables::kOk || !cursor.ReadRecord(record)) break;
            out.push_back(record);
        }
        clipboard::GlobalUnlock(block);
        break;
    }
    (void)clipboard::CloseClipboard();  // ours, open: closing cannot fail
    return out;
}

}  // namespace orvo::expense
