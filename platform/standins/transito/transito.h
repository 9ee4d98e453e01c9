// The desktop suite's import and export library (stand-in): its start, the
// import of comma-separated text for the address application (the field
// list with its default map, the reading of a file into rows of texts) and
// the field-mapping dialog. A shared library, so a host and its modules
// read one call log and one set of injected faults.
//
// Every call below is recorded in the call log, and each can be made to
// fail once on request (FailNextCallForTesting). The import objects are
// owned by their caller and used by one thread at a time; the log and the
// faults are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/desktop/mfc/window.h"
#include "platform/standins/transito/codes.h"
#include "platform/standins/transito/csv_text.h"
#include "platform/standins/transito/field_order.h"

namespace orvo::rectables {
class CBaseTable;
}

namespace orvo::transito {

// The library's start (no arguments, no result): counted when it succeeds;
// a failed one is recorded as "InitImpExp5DLL failed".
ORVO_EXPORT void InitImpExp5DLL();
ORVO_EXPORT int InitCountForTesting();
ORVO_EXPORT void FailNextInitForTesting();

// A default map: an application's desktop fields in import order, each
// with its longest text.
struct ImportMapEntry {
    const char* name;
    int maxLength;
};
struct ImportMap {
    const ImportMapEntry* entries;
    int count;
};
inline constexpr int kAddressApplication = 1;
// The address application's map: last name, first name, title, company,
// phones 1-5, address, city, state, zip code, country, custom fields 1-4
// (255 bytes each), the note (4095) and private (1).
ORVO_EXPORT extern const ImportMap DeviceABMap;

// An import field list and, once loaded, the rows of its file. Made for
// application 1 with a map, descriptor i reads column i and none is
// skipped; for another application (or when its making was made to fail)
// the list is empty.
class ORVO_EXPORT CGetImportFields {
public:
    CGetImportFields(int application, const ImportMap& map);

    int GetFieldCount() const { return static_cast<int>(fields_.size()); }
    // Descriptor i, or null outside the list.
    CImportField* GetField(int i);
    const std::vector<CImportField>& Fields() const { return fields_; }

    // Reads the comma-separated file at `path` (a system text) into rows,
    // replacing those held. `flags` is kept for the callers' form and must
    // be 0. kOk; kErrNoSuchFile, kErrReadFailure, kErrTooLarge (past
    // kMaxImportBytes), kErrNoFields or kErrBadArgument. The file is read
    // as text::ReadImportedText decides; the texts of a UTF-8 or UTF-16 one
    // are converted to Windows-1252, and a row holding a character that
    // Windows-1252 lacks, or bytes that are no character of the file's
    // form, is left out (RefusedRows).
    [[nodiscard]] int LoadImportData(int flags, const char* path);
    std::size_t GetRowCount() const { return rows_.size(); }
    // Row i, or null past the last.
    const ImportRow* GetRow(std::size_t i) const { return i < rows_.size() ? &rows_[i] : nullptr; }
    // The rows the last load left out, in file order.
    const std::vector<RefusedRow>& RefusedRows() const { return refused_; }

private:
    std::vector<CImportField> fields_;
    std::vector<ImportRow> rows_;
    std::vector<RefusedRow> refused_;
};

// The field-mapping dialog: the twenty address fields, each with its source
// column (an edit, 1100 + i) and a skip box (1200 + i), the file named at
// the top (1001) and the title as its caption. Made with the parent window
// (may be null), flags, the file's text, the title, the table whose custom
// labels name fields 14-17 (may be null), a reserved value, where the
// dialog's error goes (may be null) and the field-order text it starts
// from. Runs modally through the answerer. On OK every column must read
// as a number from 0: then the error is 0 and GetFieldOrder gives the new
// text; otherwise the error is 1 and the text stays. Logged as
// "CSubImpFlds <title>", then "= <result>".
class ORVO_EXPORT CSubImpFlds {
public:
    static constexpr int kTemplateId = 5201;
    static constexpr int kFileText = 1001, kFirstColumn = 1100, kFirstSkip = 1200;

    CSubImpFlds(mfc::CWnd* parent, int flags, std::string file, std::string title, rectables::CBaseTable* table,
                int reserved, int* error, std::string fieldOrder);
    // IDOK (1) or IDCANCEL (2); -1 when the window cannot be made (or the
    // failure was asked for), with the error set to -1.
    std::intptr_t DoModal();
    const std::string& GetFieldOrder() const { return fieldOrder_; }

private:
    mfc::CWnd* parent_;
    std::string file_, title_;
    std::vector<std::string> names_;
    int* error_;
    std::string fieldOrder_;
};

ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// The next call of `op` ("LoadImportData", "CGetImportFields", "CSubImpFlds")
// fails: LoadImportData answers kErrReadFailure, the list is made empty, the
// dialog is not shown.
ORVO_EXPORT void FailNextCallForTesting(std::string_view op);

}  // namespace orvo::transito
