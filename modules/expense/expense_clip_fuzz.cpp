// Any bytes as an expense clipboard block: reading stays inside the block,
// and every record read travels unchanged through a block written again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "modules/expense/expense_clip.h"

// Reads as many records as the count claims while whole ones remain, writes them into a new block
// and reads that block back; a refused read or any changed field aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvo;
    // A copy of exactly `size` bytes, so a read one byte past the block lands outside the
    // allocation.
    std::vector<std::uint8_t> block(data, data + size);  // exactly the block's bytes
    rectables::CExpenseTable table;
    expense::CExpenseClipBlock cursor;
    // Empty input gives a null block of size 0, which reads as count 0.
    cursor.Init(block.empty() ? nullptr : block.data(), block.size());
    std::vector<rectables::CExpenseRecord> records;
    // HasNextRecord gates each read, so a ReadRecord that refuses a record it reported as whole
    // aborts.
    for (int i = 0, n = cursor.GetCount(); i < n && cursor.HasNextRecord(); ++i) {
        rectables::CExpenseRecord r(table, 1);
        if (table.AppendBlankRecord(r) != rectables::kOk || !cursor.ReadRecord(r)) std::abort();
        records.push_back(r);
    }
    clipboard::HGLOBAL again = expense::WriteExpenseClipData(records);
    // No block means memory ran out; the input is dropped.
    if (!again) return 0;
    auto* p = static_cast<std::uint8_t*>(clipboard::GlobalLock(again));
    expense::CExpenseClipBlock back;
    back.Init(p, clipboard::GlobalSize(again));
    // The rewritten block must hold exactly the records that were read, no more.
    if (back.GetCount() != static_cast<int>(records.size())) std::abort();
    rectables::CExpenseTable other;
    for (const rectables::CExpenseRecord& want : records) {
        rectables::CExpenseRecord got(other, 1);
        if (other.AppendBlankRecord(got) != rectables::kOk || !back.ReadRecord(got)) std::abort();
        if (got.GetCategoryId() != want.GetCategoryId() || got.GetDate() != want.GetDate() ||
            got.GetCurrency() != want.GetCurrency() || got.GetExpenseType() != want.GetExpenseType() ||
            got.GetPaymentType() != want.GetPaymentType() || got.IsPrivate() != want.IsPrivate() ||
            got.GetVendor() != want.GetVendor() || got.GetNote() != want.GetNote() ||
            got.GetAmount() != want.GetAmount() || got.GetCity() != want.GetCity() ||
            got.GetAttendees() != want.GetAttendees())
            std::abort();
    }
    clipboard::GlobalUnlock(again);
    clipboard::GlobalFree(again);
    return 0;
}
