// The module's data transfer: the separator of transferred text, and
// CExpenseDataTransfer, which hands expense records to a Send To target (a
// word processor's document as a table, a spreadsheet's rows, or the
// clipboard in the module's own format with a text version) through the
// suite's data-transfer framework. The second "word.basic" object an old
// word processor needs is held until the module unloads
// (ReleaseHeldWordBasic). Module-wide; interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/standins/orvocore/data_transfer.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

// The separator between fields of transferred text; the document sets it to
// a tab when it is made.
std::string& TransferFieldSeparator();

// Attendees and note travel as their first 256 characters.
inline constexpr std::size_t kTransferTextLimit = 256;

class CExpenseDataTransfer : public orvocore::CDataTransfer {
public:
    // `records` in the list's selection order, `table` for category names
    // and amounts; neither owned.
    CExpenseDataTransfer(const orvocore::CDragReceptacle& target, std::vector<rectables::CExpenseRecord> records,
                         rectables::CExpenseTable& table);

    bool TransferToWordProcessor() override;
    bool TransferToSpreadsheet() override;
    bool TransferToClipboard() override;
    // The module's own strings (the framework's copy reads the suite's).
    std::string Item(int id) override;

    // The nine fields of a record as texts, in column order: date, type,
    // amount, payment, vendor, city, category, attendees, note.
    std::vector<std::string> Fields(const rectables::CExpenseRecord& record) const;
    // The clipboard's text version.
    std::string ClipboardText() const;

private:
    std::vector<rectables::CExpenseRecord> records_;
    rectables::CExpenseTable& table_;
};

// Releases the held "word.basic" object (the module's unloading).
void ReleaseHeldWordBasic();
// Whether one is held.
bool HoldsWordBasic();

}  // namespace orvo::expense
