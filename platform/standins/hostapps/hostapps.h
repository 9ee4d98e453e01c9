// The outside applications records can be sent to (stand-ins): a word
// processor and a spreadsheet, each an in-process automation server
// registered by ProgID. They answer the dispatch identifiers listed below
// (any other is DISP_E_MEMBERNOTFOUND), log every call with its arguments,
// and write what they were given when their object is released: the
// word processor's document as "<data root>/apps/wordproc/Document1.txt",
// the spreadsheet's sheet as "<data root>/apps/spreadsheet/Book1.csv" from
// cell A1 (RFC 4180, empty cells empty). Nothing is written for an object
// that was given nothing.
//
// The word processor answers its version text from the setting
// "Software\Orvo\HostApps\WordProcessor", value "Version" of the current
// user ("8.0" without one). Any call can be made to fail once on request:
// the call answers DISP_E_EXCEPTION with a description.
//
// The call log and faults are thread-safe; an object is used by one
// thread at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop/com/com.h"

namespace orvo::hostapps {

inline constexpr const char* kServerName = "HostApps.dll";
inline constexpr const char* kWordProgId = "Word.Basic";
inline constexpr const char* kSheetProgId = "Spreadsheet.Application";
inline constexpr com::GUID CLSID_WordProcessor = com::Guid("{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A001}");
inline constexpr com::GUID CLSID_Spreadsheet = com::Guid("{5B7E2C10-4A3D-4F21-9C1B-7A2E11D0A002}");
inline constexpr const char* kWordSettingsKey = "Software\\Orvo\\HostApps\\WordProcessor";
inline constexpr const char* kDefaultWordVersion = "8.0";

// The word processor's methods (all method calls).
inline constexpr int kWordMethods[] = {117,   127,   174,   178,   215,   237,   301,   306,
                                       32786, 32835, 32893, 32949, 33135, 33137, 33166, 49169};
// The spreadsheet's properties and the methods the transfer framework
// calls: set a cell (row, column, text), fit columns (first, last), align
// (row, column, alignment).
inline constexpr int kSheetScreenUpdating = 382, kSheetCalculation = 396;
inline constexpr int kSheetSetCell = 1001, kSheetAutoFit = 1002, kSheetAlign = 1003;

// The folder the applications write into (a native path).
std::string AppsFolder();
std::string WordDocumentPath();
std::string SheetPath();

// A new data root's part (platform/standins/install): the server's file in
// the suite's install folder and both classes' registration.
void SeedDefaults(const std::string& root);

// ---- for tests
// "Word 178(27): missing, missing, 54, ..." and "Sheet ..." lines in order.
std::vector<std::string> CallLogForTesting();
void ClearCallLogForTesting();
// The next call of `dispid` (either application) fails.
void FailNextCallForTesting(int dispid);
// The word processor's answer to 33166 ("" until set).
void SetMacroAnswerForTesting(const std::string& answer);
// Objects of the server alive.
int LiveObjectsForTesting();

}  // namespace orvo::hostapps
