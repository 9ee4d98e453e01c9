// The expense module's language library (English): the texts the module
// and dialogs it loads by number once the library is its resource source. Its application
// name differs from the module's own, so a test can tell which table a
// text came from.
#include "modules/expense/expense_ids.h"
#include "modules/expense/spendix/page_template.h"
#include "platform/mfc/module_state.h"

namespace {

using namespace orvo::expense;

const orvo::mfc::StringTable kStrings = {
    {IDS_RELOAD_QUESTION, "Reload the %1 file from disk? Changes not yet saved will be lost."},
    {IDS_NOT_AN_ARCHIVE, "%1 is not a valid %2 archive, or it cannot be opened for reading and writing."},
    {IDS_EXPENSE, "Expense"},
    {IDS_ARCHIVE_FILTER, "Expense Archive (*.EXA) | *.EXA ||"},
    {IDS_ARCHIVE_TITLE, "Open Expense Archive"},
    {IDS_CATEGORY_NEW_YORK, "New York"},
    {IDS_CATEGORY_PARIS, "Paris"},
    {IDS_PROPPAGE_TYPENAME, "Spendix Property Page"},
    {IDS_PROPPAGE_CAPTION, "General"},
    {IDS_APP_NAME, "Orvo Desktop (language library)"},
    {IDS_CONTROL_TYPENAME, "Spendix Control"},
    {IDS_SAVE_FAILED, "The expense file %1 could not be saved. Your latest changes to it are not stored."},
    {ID_EXPORT, "Export items from the Expense"},
    {ID_NEW_EXPENSE, "Create a new expense item"},
    {ID_IMPORT, "Import items into the Expense"},
    {ID_EDIT_EXPENSE, "Edit the selected expense item"},
    {ID_SHOW_COLUMNS, "Choose the columns of the expense list"},
    {ID_SORT_BY_DATE, "Sort the expense items by date"},
    {ID_SORT_BY_TYPE, "Sort the expense items by type"},
};
const orvo::mfc::DialogTable kDialogs = {{IDD_PROPPAGE, PropertyPageTemplate()}};
[[maybe_unused]] const bool kRegistered =
    (orvo::mfc::RegisterModuleStrings(&kStrings, &kStrings), orvo::mfc::RegisterModuleDialogs(&kDialogs, &kDialogs),
     true);

}  // namespace
