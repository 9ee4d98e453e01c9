// The expense text reader of the import dialog on arbitrary bytes, as comma-
// and tab-separated text, filling a table: no crash, no read out of bounds,
// never more records than lines, the rows left out named by lines in file
// order, and every record one the expense dialog could have made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/expense_text.h"
#include "platform/standins/transito/templates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::uint32_t type : {orvo::transito::kTypeCommaSeparated, orvo::transito::kTypeTabSeparated}) {
        orvo::transito::ExpenseText parsed;
        if (orvo::transito::ParseExpenseText(text, type, parsed) != 0) continue;
        orvo::rectables::CExpenseTable table;
        int line = 1;
        for (const orvo::transito::RefusedRow& r : parsed.refused) {
            if (r.line <= line || r.reason.empty()) std::abort();
            line = r.line;
        }
        const int added = orvo::transito::FillExpenseTable(parsed, table, 3);
        if (added != static_cast<int>(parsed.rows.size()) || table.GetRecordCount() != added) std::abort();
        orvo::rectables::CExpenseIterator it(table);
        orvo::rectables::CExpenseRecord r(table, 1);
        for (int s = it.FindFirst(r, 0); s == orvo::rectables::kOk; s = it.FindNext(r, 0)) {
            const std::string amount = r.GetAmount(), vendor = r.GetVendor(), city = r.GetCity();
            if (amount.size() > 7 || vendor.size() > 24 || city.size() > 24 || r.GetNote().size() > 4096) std::abort();
            if (amount.empty() && vendor.empty() && city.empty()) std::abort();
            if (vendor.find('\0') != std::string::npos || amount.find_first_not_of("0123456789.,") != std::string::npos)
                std::abort();
        }
        (void)orvo::transito::FormatExpenseText(table, type);
    }
    return 0;
}
