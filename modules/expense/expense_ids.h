// The expense module's identities and numbers: class and library ids,
// ProgIDs, string, command, hint and message numbers shared by the module's
// parts, its language library and the tests. Constants only.
#pragma once

#include "platform/desktop/com/com.h"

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
// Ours: a Cut or Copy whose records did not reach the clipboard.
inline constexpr int IDS_CUT_NOT_ON_CLIPBOARD = 18991, IDS_COPY_NOT_ON_CLIPBOARD = 18992;

// ---- the list and the card
inline constexpr int IDS_DATE = 18037, IDS_TYPE = 18353, IDS_AMOUNT = 18354, IDS_PAYMENT = 18038, IDS_VENDOR = 18039,
                     IDS_CITY = 18040, IDS_PRIVATE_COLUMN = 18352, IDS_ATTENDEES_COLUMN = 18036,
                     IDS_NOTE_COLUMN = 18351, IDS_CATEGORY = 18031, IDS_COUNTRY = 18030;
inline constexpr int IDS_PRIVATE_MASKED = 18066, IDS_ATTENDEES = 18051, IDS_NOTE = 18043;
inline constexpr int IDS_PURGE_TITLE = 18011, IDS_PURGE_TEXT = 18012, IDS_PURGE_ARCHIVE = 18013;
inline constexpr int IDS_NO_MEMORY_FOR_EXPENSE = 18065;
inline constexpr int IDS_SEND_TO = 18035, IDS_CHANGE_CATEGORY = 18062;
inline constexpr int IDC_LIST = 18300, IDC_CARD = 2002;
inline constexpr int IDR_LIST_MENU = 18136, IDR_ROW_MENU = 18133;
// The module's menus in the host's menu bar: File, Edit and View pop-ups,
// placed after the host's items 19013 (File) and 19028 (Edit); the Send To
// menu goes before the host's item 19029.
inline constexpr int IDR_COMPONENT_MENU = 18135;
inline constexpr unsigned ID_HOST_FILE_ITEM = 19013, ID_HOST_EDIT_ITEM = 19028, ID_HOST_SEND_TO_ITEM = 19029;
// Pictures: the cells' private, attendees and note marks; the header's
// three icons; the expense types' large and small pictures (28 types and
// the masked private record).
inline constexpr int IDB_PRIVATE = 18323, IDB_ATTENDEES = 18324, IDB_NOTE = 18325;
inline constexpr int IDI_HEADER_PRIVATE = 18140, IDI_HEADER_ATTENDEES = 18157, IDI_HEADER_NOTE = 18156;
inline constexpr int kTypeImageCount = 29;
inline constexpr int kLargeTypeImages[kTypeImageCount] = {
    18174, 18164, 18171, 18175, 18182, 18173, 18165, 18169, 18210, 18162, 18179, 18178, 18207, 18211, 18177,
    18170, 18176, 18168, 18206, 18167, 18163, 18212, 18172, 18205, 18166, 18180, 18213, 18161, 18378};
inline constexpr int kSmallTypeImages[kTypeImageCount] = {
    18183, 18184, 18185, 18195, 18186, 18187, 18188, 18189, 18214, 18190, 18191, 18192, 18209, 18215, 18193,
    18194, 18203, 18197, 18208, 18198, 18199, 18216, 18200, 18204, 18201, 18202, 18217, 18196, 18379};
inline constexpr int kMaskedTypeImage = 28;

// ---- the list's and the view's commands and notices
inline constexpr int ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637;
inline constexpr int ID_LIST_DELETE = 18326, ID_LIST_SELECT_ALL = 18330;
inline constexpr int ID_CATEGORY_FIRST = 1574, ID_CATEGORY_LAST = 1591;
inline constexpr int ID_SEND_TO_FIRST = 5824, ID_SEND_TO_LAST = 5864;
inline constexpr int ID_DELETE_ITEMS = 32904, ID_DELETE_QUIETLY = 33931, ID_SELECT_ALL = 32901;
// The list tells the view: rows deleted (a message, wParam the first
// row), a paste done, a category changed (commands).
inline constexpr unsigned WM_ROWS_DELETED = 1125;
inline constexpr int ID_ENSURE_SELECTION = 1126, ID_UPDATE_CARD = 1127;
// The host's settings block, asked of its main window.
inline constexpr unsigned WM_HOST_SETTINGS = 0xBECA;

// ---- commands with prompts and help contexts
inline constexpr int ID_EXPORT = 18327, ID_NEW_EXPENSE = 18328, ID_IMPORT = 18329, ID_EDIT_EXPENSE = 18332,
                     ID_SHOW_COLUMNS = 18336, ID_SORT_BY_DATE = 18337, ID_SORT_BY_TYPE = 18338;
inline constexpr int kPromptCommands[] = {ID_EXPORT,       ID_NEW_EXPENSE,  ID_IMPORT,      ID_EDIT_EXPENSE,
                                          ID_SHOW_COLUMNS, ID_SORT_BY_DATE, ID_SORT_BY_TYPE};
inline constexpr unsigned kHelpContents = 149203;

// ---- document commands, hints and messages
inline constexpr int ID_OPEN_ARCHIVE = 32921, ID_RELOAD = 32902;
inline constexpr int HINT_STORE_DISPLAY_STATE = 101;
// The automation model's question to the view: the records of its selected
// rows (object: a std::vector<rectables::CExpenseRecord>, appended in row
// order). The category it shows is HINT_SHOWN_CATEGORY's.
inline constexpr int HINT_SELECTED_RECORDS = 12346;
inline constexpr unsigned WM_ARCHIVE_SHOWN = 0xBEC0;

// ---- the view
inline constexpr int IDS_EXPENSE_TITLE = 18003, IDS_FIND_NOT_FOUND = 18010, IDS_FIND_TITLE = 18015,
                     IDS_CATEGORY_LABEL = 18017, IDS_RECORD_OF = 18024, IDS_TAB_LIST = 18025, IDS_SORT_BY = 18033,
                     IDS_TAB_SMALL = 18034, IDS_SHOW_DETAILS = 18063, IDS_HIDE_DETAILS = 18064, IDS_TOTAL_LABEL = 18070,
                     IDS_TAB_LARGE = 18345;
// The desktop suite's text for a repeated find that found nothing (%1).
inline constexpr int IDS_FIND_NO_MORE = 282;
inline constexpr int IDD_EXPENSE_VIEW = 18131;
inline constexpr int IDC_CATEGORY_COMBO = 18302, IDC_SORT_COMBO = 18323, IDC_SHOW_DETAILS = 1095, IDC_NEW = 18319,
                     IDC_EDIT = 18322, IDC_TOTAL_BUTTON = 18479;
inline constexpr int IDI_TAB_LIST = 18138, IDI_TAB_LARGE = 18144, IDI_TAB_SMALL = 18145;
inline constexpr int IDB_TOTAL_BUTTON = 18328, IDC_SPLITTER_CURSOR = 18334;
inline constexpr int ID_EDIT_CATEGORIES = 32903, ID_NEW_EXPENSE_KEY = 32923, ID_STATUS_COUNT = 32927,
                     ID_VIEW_LIST = 32840, ID_VIEW_SMALL = 32841, ID_VIEW_LARGE = 32842, ID_EDIT_UNDO = 57643,
                     ID_EDIT_FIND = 57636, ID_FILE_PRINT = 57607;
// Messages of the view: the view state to load (posted by the first
// initial update), the host's private mode, data path, refill and
// category-list requests, the category text the host gives, the expense
// dialog's page.
inline constexpr unsigned WM_LOAD_VIEW_STATE = 1224, WM_PRIVATE_DISPLAY = 0xBEBF, WM_SET_DATA_PATH = 0xBEC1,
                          WM_HOST_CATEGORY_TEXT = 0xBEC2, WM_REFILL_LIST = 0xBEC6, WM_EDIT_EXPENSE_PAGE = 0xBECB,
                          WM_OPEN_CATEGORY_LIST = 2535, WM_HELPHITTEST = 0x0366;
// The find dialog's command that shows its stored message.
inline constexpr int ID_FIND_SHOW_MESSAGE = 999;

// ---- currencies and rates: the conversion-rate dialog, the total-currency
// dialog and the preferences page.
inline constexpr int IDD_CONVERSION_RATE = 18142, IDC_RATE_DIRECTION = 18468, IDC_RATE = 18469, IDC_RATE_PROMPT = 18470,
                     IDC_RATE_SYMBOL = 18471, IDC_RATE_EQUALS = 18472;
inline constexpr int IDD_TOTAL_CURRENCY = 18161, IDC_CURRENCY_LIST = 18441, IDC_ADJUST_RATES = 18482,
                     IDC_SHOW_CONVERSION = 18485;
inline constexpr int IDD_EXPENSE_PREFERENCES = 18130, IDC_MILEAGE_UNIT = 18333, IDC_DEFAULT_CURRENCY = 18441,
                     IDC_CUSTOM_COUNTRY_FIRST = 18452, IDC_CUSTOM_SYMBOL_FIRST = 18473;
inline constexpr int IDS_RATE_PROMPT = 18054, IDS_KILOMETERS = 18068, IDS_MILES = 18069, IDS_PREFERENCES = 18071,
                     IDS_NO_RATES_TO_ADJUST = 18072;
// The language library's question when a pasted text does not fit.
inline constexpr int IDS_PASTE_TOO_LONG = 317;
// Ours: a rate that would count every amount as 0; a rate file that could
// not be written (%1 = its path).
inline constexpr int IDS_RATE_NOT_ZERO = 18993, IDS_RATE_NOT_STORED = 18994;
// Ours: an export or archive aimed at the open expense file (%1 = path).
inline constexpr int IDS_EXPORT_OVER_OPEN_FILE = 18995;
// Ours: a data file shown read-only: it cannot be read (%1 = path, %2 =
// the file layer's code and %3 its text when the system refused the read,
// else the table library's code and its reason), another host holds it, or
// its folder does not exist (%1 = the file, through links the one at their
// end, %2 = the file layer's code, %3 its text); and the automation model's
// refusal then.
inline constexpr int IDS_DATA_UNREADABLE = 18996, IDS_DATA_IN_USE = 18997, IDS_DATA_FOLDER_MISSING = 18998,
                     IDS_AUTOMATION_READ_ONLY = 18999;
// Ours: an import's rows left out (%1 = how many, %2 = the first one's
// line, %3 = why); a template that could not be read (%1 = its file).
inline constexpr int IDS_ROWS_LEFT_OUT = 19000, IDS_TEMPLATE_UNREADABLE = 19001;
// Ours: a data file shown read-only because no change to it could be saved
// (%1 = path, %2 = the file layer's code, %3 its text): a read-only file,
// or a folder where its hold cannot be made.
inline constexpr int IDS_DATA_NOT_WRITABLE = 19002;
// Ours: a data file shown read-only because its hold file is there but
// cannot be opened (%1 = path, %2 = the hold file, %3 = the file layer's
// code, %4 its text).
inline constexpr int IDS_HOLD_UNUSABLE = 19003;

// ---- import, export and Send To
inline constexpr int HINT_ADD_RECORDS = 102, HINT_COPY_SELECTION = 103, HINT_SHOWN_CATEGORY = 105;
inline constexpr int IDS_EXPORT_TEXT = 191, IDS_IMPORT_TEXT = 354, IDS_IMPORT_PROGRESS = 360, IDS_IMPORT_FAILED = 344,
                     IDS_RECORDS_IMPORTED = 438, IDS_EXPORT_DONE = 4011, IDS_FILENAME_INVALID = 18020;
inline constexpr int IDD_IMPORT_PROGRESS = 4017, IDC_IMPORT_PROGRESS_TEXT = 4034, IDD_PRIVATE_EXPORT_NOTICE = 4018;
// The transfer's column titles: date, type, amount, payment, vendor, city,
// category, attendees, note.
inline constexpr int kTransferTitles[9] = {446, 441, 440, 442, 443, 444, 200, 445, 294};

// ---- the expense dialog and its pages
inline constexpr int IDS_CATEGORY_PROMPT = 18001, IDS_NEW_BUTTON = 18002, IDS_EDIT_EXPENSE = 18021,
                     IDS_NEW_EXPENSE = 18022, IDS_GENERAL_TITLE = 18023, IDS_EXPENSE_BLANK = 18026,
                     IDS_PRIVATE_BOX = 18067, IDS_DATE_RANGE = 18355;
inline constexpr int IDD_EXPENSE_ATTENDEES = 18158, IDD_EXPENSE_GENERAL = 18159, IDD_EXPENSE_NOTE = 18160;
inline constexpr int IDI_EXPENSE_DIALOG = 18151;
// The sheet's own controls: New, the category label, list and Private box.
inline constexpr int IDC_DIALOG_NEW = 3, IDC_DIALOG_CATEGORY_LABEL = 18303, IDC_DIALOG_CATEGORY = 18323,
                     IDC_DIALOG_PRIVATE = 18324;
// The pages' controls (the General page's and the text pages' edits).
inline constexpr int IDC_EXPENSE_FRAME = 18349, IDC_AMOUNT_LABEL = 18336, IDC_DISTANCE_LABEL = 18352,
                     IDC_EXPENSE_CURRENCY = 18337, IDC_EXPENSE_AMOUNT = 18338, IDC_TYPE_LABEL = 18340,
                     IDC_EXPENSE_TYPE = 18339, IDC_PAYMENT_LABEL = 18341, IDC_EXPENSE_PAYMENT = 18342,
                     IDC_VENDOR_LABEL = 18343, IDC_EXPENSE_VENDOR = 18344, IDC_CITY_LABEL = 18345,
                     IDC_EXPENSE_CITY = 18346, IDC_DATE_LABEL = 18347, IDC_EXPENSE_DATE = 18348, IDC_TODAY = 18351,
                     IDC_CALENDAR_PLACE = 18350, IDC_CALENDAR = 18301, IDC_ATTENDEES_TEXT = 18354,
                     IDC_NOTE_TEXT = 18355;
// Told to the module thread's main window: the dialog opened (1) or
// closes (0).
inline constexpr unsigned WM_EXPENSEDIALOGOPEN = 0xBEC7;
// The payment type and expense type a new expense starts with.
inline constexpr int kNewExpensePayment = 7, kNewExpenseType = 17;

// ---- templates
inline constexpr int IDR_DOCUMENT = 1001;  // document template and the view's child id
inline constexpr int IDD_PROPPAGE = 18800;

}  // namespace orvo::expense
