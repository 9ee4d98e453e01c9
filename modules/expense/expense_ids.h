// The expense module's identities and numbers: class and library ids,
// ProgIDs, string, command, hint and message numbers shared by the module's
// parts, its language library and the tests. Constants only.
#pragma once

#include "platform/com/com.h"

namespace orvo::expense {

// ---- identities
inline constexpr com::GUID LIBID_OrvoExpense = com::Guid("{831B49E5-91A6-11D5-820F-00C04FA03755}");
inline constexpr com::GUID DIID__DSpendix = com::Guid("{831B49E6-91A6-11D5-820F-00C04FA03755}");
inline constexpr com::GUID DIID__DSpendixEvents = com::Guid("{831B49E7-91A6-11D5-820F-00C04FA03755}");
inline constexpr com::GUID CLSID_Spendix = com::Guid("{831B49E8-91A6-11D5-820F-00C04FA03755}");
inline constexpr com::GUID CLSID_SpendixPropPage = com::Guid("{831B49E9-91A6-11D5-820F-00C04FA03755}");
inline constexpr com::GUID IID_ISinkObject = com::Guid("{831B49FB-91A6-11D5-820F-00C04FA03755}");
inline constexpr com::GUID CLSID_SinkObject = com::Guid("{831B49FC-91A6-11D5-820F-00C04FA03755}");
inline constexpr const char* kControlProgId = "SPENDIX.SpendixCtrl.1";
inline constexpr const char* kPageProgId = "SPENDIX.SpendixPropPage.1";
inline constexpr const char* kLanguageLibrary = "SPENDIXLANG.DLL";
inline constexpr const char* kHelpFileName = "SPENDIX.HLP";
inline constexpr unsigned kMiscStatus = 0x20191;

// ---- strings
inline constexpr int IDS_RELOAD_QUESTION = 300;  // %1 = the module's name
inline constexpr int IDS_NOT_AN_ARCHIVE = 366;   // %1 = path, %2 = the module's name
inline constexpr int IDS_EXPENSE = 18005;
inline constexpr int IDS_ARCHIVE_FILTER = 18008;
inline constexpr int IDS_ARCHIVE_TITLE = 18009;
inline constexpr int IDS_CATEGORY_NEW_YORK = 18041;
inline constexpr int IDS_CATEGORY_PARIS = 18042;
inline constexpr int IDS_PROPPAGE_TYPENAME = 18060;
inline constexpr int IDS_PROPPAGE_CAPTION = 18061;
inline constexpr int IDS_APP_NAME = 18073;
inline constexpr int IDS_CONTROL_TYPENAME = 18700;
// Ours: a save that failed before the document switched files (%1 = path).
inline constexpr int IDS_SAVE_FAILED = 18990;

// ---- commands with prompts and help contexts
inline constexpr int ID_EXPORT = 18327, ID_NEW_EXPENSE = 18328, ID_IMPORT = 18329, ID_EDIT_EXPENSE = 18332,
                     ID_SHOW_COLUMNS = 18336, ID_SORT_BY_DATE = 18337, ID_SORT_BY_TYPE = 18338;
inline constexpr int kPromptCommands[] = {ID_EXPORT,       ID_NEW_EXPENSE,  ID_IMPORT,      ID_EDIT_EXPENSE,
                                          ID_SHOW_COLUMNS, ID_SORT_BY_DATE, ID_SORT_BY_TYPE};
inline constexpr unsigned kHelpContents = 149203;

// ---- document commands, hints and messages
inline constexpr int ID_OPEN_ARCHIVE = 32921, ID_RELOAD = 32902;
inline constexpr int HINT_STORE_DISPLAY_STATE = 101;
inline constexpr unsigned WM_ARCHIVE_SHOWN = 0xBEC0;

// ---- templates
inline constexpr int IDR_DOCUMENT = 1001;     // document template and the view's child id
inline constexpr int IDD_PROPPAGE = 18800;

}  // namespace orvo::expense
