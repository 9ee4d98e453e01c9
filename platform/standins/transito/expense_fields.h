// The import and export library's field-mapping dialogs for expense text
// files (stand-in). CImpFlds reads the file when it is made (an error then
// means it cannot be imported) and, when the person confirms, fills the
// given table; CExpFlds writes the table's records to the file when the
// person confirms, through the durable replacement. Both run modally
// through the answerer ("CImpFlds", "CExpFlds"), show the file and its
// fields, and are logged in the library's call log. CanOpenExportFile
// tells beforehand whether a file of a type can be written at a path.
//
// Paths are Windows-1252 system texts. The tables are the caller's.
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/standin/export.h"
#include "platform/desktop/mfc/window.h"
#include "platform/standins/transito/expense_text.h"

namespace orvo::rectables {
class CExpenseTable;
}

namespace orvo::transito {

class ORVO_EXPORT CImpFlds {
public:
    static constexpr int kTemplateId = 5301;
    static constexpr int kFileText = 1001, kFieldsText = 1002, kCountText = 1003;

    // Reads `path` as a text of `type`; `*error` (when given) is 0 when it
    // can be imported, else the library's code. Records whose category name
    // the table does not know get `category`.
    CImpFlds(mfc::CWnd* parent, std::uint32_t type, std::string templateName, std::string path,
             rectables::CExpenseTable* table, int category, int* error);
    // IDOK (the table filled) or IDCANCEL; IDCANCEL at once after a read
    // error; -1 when the window cannot be made.
    std::intptr_t DoModal();
    int GetAddedCount() const { return added_; }
    // Why the file cannot be imported (empty when it can): the system's
    // reason for a read that failed ("Access is denied."), else what is
    // wrong with the file.
    const std::string& GetReason() const { return reason_; }
    // The record lines the file's reading left out, in file order.
    const std::vector<RefusedRow>& GetRefused() const { return text_.refused; }

private:
    mfc::CWnd* parent_;
    std::string templateName_, path_;
    rectables::CExpenseTable* table_;
    int category_;
    int error_ = 0;
    std::string reason_;
    ExpenseText text_;
    int added_ = 0;
};

class ORVO_EXPORT CExpFlds {
public:
    static constexpr int kTemplateId = 5302;
    static constexpr int kFileText = 1001, kFieldsText = 1002;

    CExpFlds(mfc::CWnd* parent, std::uint32_t type, std::string path, rectables::CExpenseTable* table);
    // IDOK once the file is written (a write failure is shown in a box and
    // answers IDCANCEL), IDCANCEL, or -1 when the window cannot be made.
    std::intptr_t DoModal();

private:
    mfc::CWnd* parent_;
    std::uint32_t type_;
    std::string path_;
    rectables::CExpenseTable* table_;
};

// True when a file of `type` can be written at `path`; else false with
// the reason in `errorText`: a type that is not text, an empty path, a
// folder that does not exist, a folder at the path, a read-only file.
ORVO_EXPORT bool CanOpenExportFile(std::uint32_t type, const std::string& path, std::string& errorText);

}  // namespace orvo::transito
