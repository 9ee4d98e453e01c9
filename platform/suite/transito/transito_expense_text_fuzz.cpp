// The expense text reader of the import dialog on arbitrary bytes, as comma-
// and tab-separated text, filling a table: no crash, no read out of bounds,
// never more records than lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/suite/rectables/expense_table.h"
#include "platform/suite/transito/expense_text.h"
#include "platform/suite/transito/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::uint32_t type : {orvo::transito::kTypeCommaSeparated, orvo::transito::kTypeTabSeparated}) {
        orvo::transito::ExpenseText parsed;
        if (orvo::transito::ParseExpenseText(text, type, parsed) != 0) continue;
        orvo::rectables::CExpenseTable table;
        const int added = orvo::transito::FillExpenseTable(parsed, table, 3);
        if (added != static_cast<int>(parsed.rows.size()) || table.GetRecordCount() != added) std::abort();
        (void)orvo::transito::FormatExpenseText(table, type);
    }
    return 0;
}
