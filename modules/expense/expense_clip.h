// The expense records' private clipboard format "EXPENSE_CLIP_FMT"
// (ExpenseClipData): a signed 32-bit record count, then the records one
// after the other, all numbers 32-bit little-endian with no padding. A
// record: category id, private flag, date, expense type, payment type,
// currency, then vendor, city, amount, attendees and note, each as a 32-bit
// byte length and that many bytes of Windows-1252 text (no terminator): 44
// bytes plus the text lengths. Record id, status and archive bit are not
// carried.
//
// CExpenseClipBlock is a cursor over one block that the caller owns (a
// locked clipboard block). Reading is bounded by the block's size: a
// negative count reads as 0 and reading stops at the first record that
// does not fit; values travel unchanged. Not thread-safe; one cursor per
// block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/clipboard/clipboard.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {

inline constexpr const char* kExpenseClipFormatName = "EXPENSE_CLIP_FMT";
inline constexpr std::size_t kClipRecordFixedBytes = 44;

// Registers the format the first time and keeps its number for the
// module's life.
unsigned RegisterExpenseClipFormat();

class CExpenseClipBlock {
public:
    // The block at `start` of `size` bytes; the count itself is not touched
    // (a new block comes zero-filled).
    void Init(std::uint8_t* start, std::size_t size);
    // The record count (0 without a block or for a negative count).
    int GetCount() const;
    // Appends `record` at the write offset and raises the count; false
    // (nothing written) when it does not fit the block.
    bool WriteRecord(const rectables::CExpenseRecord& record);
    // Reads the record at the read offset into `record` and moves on; an
    // empty text leaves that field of `record` as it was. False, and
    // `record` untouched, when the record does not fit the block.
    bool ReadRecord(rectables::CExpenseRecord& record);

    // Whether a whole record lies at the read offset.
    bool HasNextRecord() const;

    static std::size_t RecordSize(const rectables::CExpenseRecord& record);

private:
    bool Measure(std::size_t (&textAt)[5], std::size_t (&textLen)[5], std::size_t& end) const;

    std::uint8_t* start_ = nullptr;
    std::size_t size_ = 0;
    std::size_t read_ = 0;  // from the first record
    std::size_t write_ = 0;
};

// The records as a new zero-filled movable block of this format (null when
// memory runs out).
clipboard::HGLOBAL WriteExpenseClipData(const std::vector<rectables::CExpenseRecord>& records);

// Puts `records` on the clipboard opened by `owner`, with `text` as
// CF_TEXT beside them. False, with the clipboard as it was, when a block
// cannot be made or the clipboard cannot be opened.
bool CopyExpenseRecords(clipboard::Owner owner, const std::vector<rectables::CExpenseRecord>& records,
                        const std::string& text);

// Reads the format's block from the clipboard (opened by `owner`): for each
// record that fits, a new record of `table` read from it. The new records,
// in order; none when the clipboard holds no such block.
std::vector<rectables::CExpenseRecord> PasteExpenseRecords(clipboard::Owner owner, rectables::CExpenseTable& table);

}  // namespace orvo::expense
