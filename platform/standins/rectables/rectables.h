// The desktop suite's record-table library (stand-in): desktop tables of
// address and expense records with their categories, kept in data, backup
// and archive files of our own format (table_file.h). The conduits and the
// expense module call it; this header holds what is process-wide: the
// result codes, the start call, the yield switch, the source of the built-in
// texts, and the call log and fault switches for tests.
//
// The library is a shared library, so a host, the conduit or module it loads
// and their tests see one set of this state, as they would see one system
// library. Tables, records and iterators (table.h, expense_table.h,
// address_table.h, category.h) are owned by their caller and used by one
// thread at a time; everything declared here is thread-safe.
//
// Paths handed to the library are system texts (Windows-1252, "\" or "/"
// between folders); they become native file names here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/files/files.h"
#include "platform/base/standin/export.h"

namespace orvo::rectables {

// ---- results ------------------------------------------------------------------
inline constexpr int kOk = 0;
// Nothing more to find (iterators, lookups by record id).
inline constexpr int kNotFound = -1;
// A category manager refuses an index outside 0-15 or one already taken.
inline constexpr int kErrCategoryRefused = 3;
// The file to open does not exist; the table is left empty.
inline constexpr int kErrNoSuchFile = 24582;
// Our own codes. None carries bit 0x2000 (a communications error to the
// conduits' driver) and none meets a code the conduits give a meaning of their
// own (16387, 16403, 16404, 4100-4219).
inline constexpr int kErrDamaged = 16641;         // not a table file of this kind, or its bytes are broken
inline constexpr int kErrUnknownVersion = 16642;  // a table file of a format version we do not know
inline constexpr int kErrReadFailure = 16643;
inline constexpr int kErrWriteFailure = 16644;
inline constexpr int kErrFileInUse = 16645;  // another handle holds the file in a way that stops us
inline constexpr int kErrTooLarge = 16646;   // past the largest file we read or write
inline constexpr int kErrBadRecord = 16647;  // a record with no live row or table, or of another kind
inline constexpr int kErrBadArgument = 16648;
inline constexpr int kErrAccessDenied = 16649;  // a read-only file (marked so, or mode 0444) is not written

// A short English reason for a code ("" for kOk).
ORVO_EXPORT std::string ErrorText(int code);
// The library carries its own copy of the file layer: this thread's last
// error there. After OpenFrom's kErrReadFailure or SaveTo's
// kErrWriteFailure, the system's reason (files::ErrorText words it); 0
// when the call touched no file (an injected failure).
ORVO_EXPORT std::uint32_t LastFileError();

// ---- library calls --------------------------------------------------------------
// The start call of the library's users; counted, nothing else to do here.
ORVO_EXPORT void InitTables5DLL();
// 1 switches yielding between table steps off, 0 back on; calls nest (a
// counter that never goes below 0). Nothing here yields, the count is kept
// for callers that check their brackets.
ORVO_EXPORT void basetable_DisableYield(int disable);

// ---- texts ------------------------------------------------------------------------
// Where the expense type, payment and currency texts come from: a function
// that answers a text number with Windows-1252 bytes (true), or not (false).
// Numbers it does not answer, and every number while none is installed, take
// the built-in English texts. Tables take the texts when they are made and at
// InitializeStrings; the static text lookups read the source each time.
using ResourceSource = std::function<bool(int id, std::string* text)>;
ORVO_EXPORT void SetResourceSource(ResourceSource source);
// The text of a number: the installed source's, else the built-in one, else "".
ORVO_EXPORT std::string ResourceText(int id);

// ---- for tests ------------------------------------------------------------------
enum class FaultOp { OpenFrom, SaveTo, AppendBlankRecord, Sort };
// The next call of `op` (of any table) does nothing and answers `code`.
// Sort stands for every sort of a table or iterator; sorts are not logged.
ORVO_EXPORT void FailNextCallForTesting(FaultOp op, int code);
// One line per file and table call, e.g. "OpenFrom C:\\data\\x.dat 0",
// "SaveTo ... ", "AppendBlankRecord CExpenseTable", "basetable_DisableYield 1".
ORVO_EXPORT std::vector<std::string> CallLogForTesting();
ORVO_EXPORT void ClearCallLogForTesting();
// Current depth of basetable_DisableYield and the number of InitTables5DLL calls.
ORVO_EXPORT int YieldDisableDepthForTesting();
ORVO_EXPORT int InitCountForTesting();
// The library carries its own copy of the file layer: faults for its file
// calls are set here (same meaning as files::fault::FailNth) and cleared with
// ResetFileFaultsForTesting.
ORVO_EXPORT void FailFileCallForTesting(files::fault::Op op, int n, std::uint32_t error);
ORVO_EXPORT void ResetFileFaultsForTesting();
// Clears the log, the fault switches, the counters and the resource source.
ORVO_EXPORT void ResetForTesting();

}  // namespace orvo::rectables
