// The expense module's language library (English): the texts, dialogs,
// menus and pictures the module loads by number once the library is its
// resource source. Its application name differs from the module's own, so
// a test can tell which table a text came from. The pictures are drawn
// here when the library loads: the expense types' large and small
// pictures (a frame in the blue the list turns into the library's accent,
// on magenta, which is transparent), the list cells' marks (on red) and
// the header's icons.
#include <algorithm>
#include <cstdint>

#include "modules/expense/automation.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_print_items.h"
#include "modules/expense/spendix/currency_templates.h"
#include "modules/expense/spendix/expense_dialog_templates.h"
#include "modules/expense/spendix/page_template.h"
#include "platform/base/graphics/bitmap.h"
#include "platform/desktop/mfc/image_list.h"
#include "platform/desktop/mfc/menu.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/print_dialog.h"

namespace {

using namespace orvo::expense;

// Texts use two kinds of placeholder: numbered ones (%1, %2, ...) and printf's %s and %ld. A
// changed text must keep its kind of placeholder and its count of them, since whatever fills a
// text relies on what that text holds.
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
    {IDS_SAVE_FAILED, "The expense file %1 could not be saved: %2 Your latest changes to it are not stored."},
    {IDS_CUT_NOT_ON_CLIPBOARD, "The selected expense items could not be put on the clipboard, so none was cut."},
    {IDS_COPY_NOT_ON_CLIPBOARD, "The selected expense items could not be put on the clipboard."},
    {IDS_DATE, "Date"},
    {IDS_TYPE, "Type"},
    {IDS_AMOUNT, "Amount"},
    {IDS_PAYMENT, "Payment"},
    {IDS_VENDOR, "Vendor"},
    {IDS_CITY, "City"},
    {IDS_PRIVATE_COLUMN, "Private"},
    {IDS_ATTENDEES_COLUMN, "Attendees"},
    {IDS_NOTE_COLUMN, "Note"},
    {IDS_CATEGORY, "Category"},
    {IDS_COUNTRY, "Country"},
    {IDS_PRIVATE_MASKED, "(Private)"},
    {IDS_ATTENDEES, "Attendees"},
    {IDS_NOTE, "Note"},
    {IDS_PURGE_TITLE, "Delete Expense Items"},
    {IDS_PURGE_TEXT, "Delete the selected Expense item(s)?"},
    {IDS_PURGE_ARCHIVE, "Archive deleted item(s) at next Zumlink\xAE operation"},
    {IDS_NO_MEMORY_FOR_EXPENSE, "There is not enough memory to add a new expense."},
    {IDS_SEND_TO, "&Send To"},
    {IDS_EXPENSE_TITLE, "Expense"},
    {IDS_FIND_NOT_FOUND, "'%1' was not found."},
    {IDS_FIND_TITLE, "Expense Find"},
    {IDS_CATEGORY_LABEL, "Category"},
    {IDS_RECORD_OF, "%ld of %ld"},
    {IDS_TAB_LIST, "&List"},
    {IDS_SORT_BY, "Sort By:"},
    {IDS_TAB_SMALL, "Small I&cons"},
    {IDS_SHOW_DETAILS, "Sh&ow Details"},
    {IDS_HIDE_DETAILS, "Hide Det&ails"},
    {IDS_TOTAL_LABEL, "Total:"},
    {IDS_TAB_LARGE, "La&rge Icons"},
    {IDS_FIND_NO_MORE, "No more matches for '%1'."},
    {IDS_PASTE_TOO_LONG, "The text on the clipboard is too long to fit. Paste the part that fits?"},
    {IDS_RATE_PROMPT, "Please enter the conversion rate for,\n\r%s and %s:"},
    {IDS_KILOMETERS, "Kilometers"},
    {IDS_MILES, "Miles"},
    {IDS_PREFERENCES, "Preferences"},
    {IDS_NO_RATES_TO_ADJUST,
     "There are no currency rates to adjust.  All the expense items have the same currency as the total."},
    {IDS_RATE_NOT_ZERO, "Please enter a conversion rate greater than 0."},
    {IDS_RATE_NOT_STORED, "The conversion rate could not be saved in %1. It is used until Spendix is closed."},
    {IDS_CHANGE_CATEGORY, "Change Category"},
    {ID_EXPORT, "Export items from the Expense"},
    {ID_NEW_EXPENSE, "Create a new expense item"},
    {ID_IMPORT, "Import items into the Expense"},
    {ID_EDIT_EXPENSE, "Edit the selected expense item"},
    {ID_SHOW_COLUMNS, "Choose the columns of the expense list"},
    {ID_SORT_BY_DATE, "Sort the expense items by date"},
    {ID_SORT_BY_TYPE, "Sort the expense items by type"},
    // The printed report.
    {IDS_PRINT_TITLE, "Expense List for %s"},
    {IDS_PRINT_ITEMS, "Items"},
    {IDS_PRINT_TYPE, "Type"},
    {IDS_PRINT_AMOUNT, "Amount"},
    {IDS_PRINT_PAYMENT, "Payment"},
    {IDS_PRINT_VENDOR, "Vendor"},
    {IDS_PRINT_CITY, "City"},
    {IDS_WEEK_OF, "Week of %s - %s"},
    {IDS_SUB_TOTAL, "Sub Total"},
    {IDS_WEEK_TOTALS, "Week Totals"},
    {IDS_TOTALS, "Totals"},
    {IDS_EXCHANGE_RATES, "Currency Exchange Rates"},
    {IDS_PRINT_NO_SELECTION, "No expense items are selected. Select the items to print, or print the viewed category."},
    {IDS_PRINT_CAPTION, "Print"},
    // Import, export and Send To.
    {IDS_EXPORT_TEXT, "Export"},
    {IDS_IMPORT_TEXT, "Import"},
    {IDS_IMPORT_PROGRESS, "Reading the file..."},
    {IDS_IMPORT_FAILED, "The file %1 could not be imported."},
    {IDS_RECORDS_IMPORTED, "%1 item(s) imported."},
    {IDS_EXPORT_DONE, "The items were exported."},
    {IDS_FILENAME_INVALID, "Filename is invalid."},
    {IDS_DATA_UNREADABLE,
     "The expense file %1 cannot be read (error %2: %3) It is left as it is and shown "
     "read-only: nothing can be changed in it."},
    {IDS_DATA_NOT_WRITABLE,
     "The expense file %1 cannot be written (error %2: %3) It is left as it is and shown read-only: nothing can be "
     "changed in it."},
    {IDS_DATA_IN_USE,
     "The expense file %1 is in use by another program. It is shown read-only: nothing can be "
     "changed in it."},
    {IDS_DATA_FOLDER_MISSING,
     "The folder of the expense file %1 does not exist (error %2: %3) Nothing can be entered until "
     "another file is opened."},
    {IDS_HOLD_UNUSABLE,
     "The expense file %1 cannot be held for changes: its hold file %2 cannot be opened (error %3: %4) It is left "
     "as it is and shown read-only: nothing can be changed in it."},
    {IDS_ROWS_LEFT_OUT, "%1 row(s) were left out. The first, on line %2: %3."},
    {IDS_TEMPLATE_UNREADABLE, "The template %1 cannot be read: %2"},
    {IDS_EXPORT_OVER_OPEN_FILE, "%1 is the Expense file that is open. Choose another file to export to."},
    {kTransferTitles[0], "Date"},
    {kTransferTitles[1], "Expense Type"},
    {kTransferTitles[2], "Amount"},
    {kTransferTitles[3], "Payment Type"},
    {kTransferTitles[4], "Vendor"},
    {kTransferTitles[5], "City"},
    {kTransferTitles[6], "Category"},
    {kTransferTitles[7], "Attendees"},
    {kTransferTitles[8], "Note"},
    // The expense dialog.
    {IDS_CATEGORY_PROMPT, "&Category:"},
    {IDS_NEW_BUTTON, "&New"},
    {IDS_EDIT_EXPENSE, "Edit Expense"},
    {IDS_NEW_EXPENSE, "New Expense"},
    {IDS_GENERAL_TITLE, "Expense"},
    {IDS_EXPENSE_BLANK, "The Expense cannot be blank."},
    {IDS_PRIVATE_BOX, "&Private"},
    {IDS_DATE_RANGE, "The Expense date must be between 1970 and 2031."},
};
// The print dialog: the system's controls (the range's "All" reads
// "Viewed category"), then the report's options below them.
orvo::mfc::DialogTemplate PrintTemplate() {
    using orvo::mfc::ControlKind;
    // The print dialog starts from the standard print template and only adds to it, so every
    // control the system's dialog expects is still there under its own id.
    orvo::mfc::DialogTemplate t = orvo::mfc::StandardPrintTemplate();
    // This id must equal the key of this template's entry in kDialogs below; both hold 1538, so
    // changing one without the other leaves the entry and its template disagreeing.
    t.id = 1538;
    // The dialog grows by 84 to fit the options group, which starts at y 156 and is 86 tall, so it
    // ends at 242.
    t.cy += 84;
    for (auto& c : t.controls) {
        if (c.id == orvo::mfc::kRangeAll) c.text = "&Viewed category";
        // OK and Cancel move down by the same 84 the dialog grew, keeping them below the options
        // rather than over them.
        if (c.id == orvo::mfc::IDOK || c.id == orvo::mfc::IDCANCEL) c.y += 84;
    }
    // The WS_GROUP on the first radio button and on the currency check box splits the controls
    // into groups. The three radios (18437 to 18439) form one group, so choosing one clears the
    // others.
    const std::vector<orvo::mfc::ControlTemplate> options = {
        {18435, ControlKind::GroupBox, "Print options", 7, 156, 274, 86, orvo::mfc::WS_GROUP, 0},
        {18437, ControlKind::RadioButton, "Expense su&mmary only", 14, 170, 120, 12, orvo::mfc::WS_GROUP, 0},
        {18438, ControlKind::RadioButton, "Expense item &details only", 14, 184, 120, 12, 0, 0},
        {18439, ControlKind::RadioButton, "Print &both", 14, 198, 120, 12, 0, 0},
        {18440, ControlKind::CheckBox, "Convert c&urrencies", 140, 170, 100, 12, orvo::mfc::WS_GROUP, 0},
        {18441, ControlKind::ComboBox, "", 150, 184, 120, 100,
         orvo::mfc::CBS_DROPDOWNLIST | orvo::mfc::CBS_SORT | orvo::mfc::WS_VSCROLL, 0},
        {18436, ControlKind::CheckBox, "P&rint notes", 14, 220, 100, 12, 0, 0},
    };
    // The options go in before the template's last two controls, so those two stay last in the
    // list. This needs at least two controls in the standard template, or end() - 2 points before
    // its start.
    t.controls.insert(t.controls.end() - 2, options.begin(), options.end());
    return t;
}

// Each entry pairs a dialog id with its template. The print entry uses the literal 1538, and
// PrintTemplate sets the same number as its own id.
const orvo::mfc::DialogTable kDialogs = {
    {IDD_PROPPAGE, PropertyPageTemplate()},
    {IDD_CONVERSION_RATE, ConversionRateTemplate()},
    {IDD_TOTAL_CURRENCY, TotalCurrencyTemplate()},
    {IDD_EXPENSE_PREFERENCES, ExpensePreferencesTemplate()},
    {1538, PrintTemplate()},
    {IDD_EXPENSE_GENERAL, ExpenseGeneralTemplate()},
    {IDD_EXPENSE_ATTENDEES, ExpenseTextTemplate(IDD_EXPENSE_ATTENDEES, "Attendees", IDC_ATTENDEES_TEXT)},
    {IDD_EXPENSE_NOTE, ExpenseTextTemplate(IDD_EXPENSE_NOTE, "Note", IDC_NOTE_TEXT)}};

// The list's context menus: on no row, on a row; the module's items of the
// host's File, Edit and View menus.
const orvo::mfc::MenuTable kMenus = {
    {IDR_COMPONENT_MENU,
     {{0, "File", {{ID_IMPORT, "&Import...", {}}, {ID_EXPORT, "&Export...", {}}}},
      {0,
       "Edit",
       {{ID_NEW_EXPENSE, "&New Expense...\tCtrl+N", {}}, {ID_EDIT_EXPENSE, "Ed&it Expense...", {}}, {0, "-", {}}}},
      {0,
       "View",
       {{ID_SHOW_COLUMNS, "Show &Columns...", {}},
        {0, "Sort &By", {{ID_SORT_BY_DATE, "&Date", {}}, {ID_SORT_BY_TYPE, "&Type", {}}}}}}}},
    {IDR_LIST_MENU,
     {{ID_EDIT_PASTE, "&Paste", {}}, {ID_LIST_SELECT_ALL, "Select &All", {}}, {ID_NEW_EXPENSE, "&New Expense...", {}}}},
    {IDR_ROW_MENU,
     {{ID_EDIT_CUT, "Cu&t", {}},
      {ID_EDIT_COPY, "&Copy", {}},
      {ID_EDIT_PASTE, "&Paste", {}},
      {ID_LIST_DELETE, "&Delete", {}},
      {0, "-", {}},
      {ID_LIST_SELECT_ALL, "Select &All", {}},
      {0, "-", {}},
      {ID_NEW_EXPENSE, "&New Expense...", {}},
      {ID_EDIT_EXPENSE, "&Edit Expense...", {}}}},
};

// ---- pictures

using orvo::graphics::Bitmap;

// One colour in red, green and blue order. Put stores it in the bitmap in the reverse order.
struct Rgb {
    std::uint8_t r, g, b;
};
// kInk is the dark colour every mark is drawn in. The other four are the backgrounds, frame and
// dots the pictures use.
constexpr Rgb kMagenta{255, 0, 255}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kInk{48, 48, 48};

void Put(Bitmap& b, int x, int y, Rgb c) {
    // Pixels outside the bitmap are dropped silently. This lets Fill take rectangles that run past
    // an edge without any check of its own.
    if (x < 0 || y < 0 || x >= b.width() || y >= b.height()) return;
    // Each row holds three bytes per pixel, so pixel x starts at byte 3 * x (x = 5 gives byte 15).
    std::uint8_t* p = b.row(y) + 3 * x;
    // The bytes are stored blue, green, red. HeaderIcon reads them back in the same order.
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
}

// Fill paints the half-open rectangle from x0 to x1 - 1 and y0 to y1 - 1. If x1 <= x0 or y1 <= y0,
// nothing is painted.
void Fill(Bitmap& b, int x0, int y0, int x1, int y1, Rgb c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Put(b, x, y, c);
}

// An expense type's picture: a blue frame around a face of the type's own
// colour with the type's number as five white dots (none for the masked
// record's picture, which is grey).
Bitmap TypePicture(int type, int size) {
    Bitmap b(size, size);
    Fill(b, 0, 0, size, size, kMagenta);
    // Leaves a one-pixel magenta border. At size 32, the blue covers pixels 1 to 30.
    Fill(b, 1, 1, size - 1, size - 1, kBlue);
    // Only the type number equal to kMaskedTypeImage gets the grey face and no dots.
    const bool masked = type == orvo::expense::kMaskedTypeImage;
    // The face colour comes from the type's remainders by 4, 5 and 7, and each channel stays under
    // 256 (at most 199, 208 and 244). For example, type 6 gives 40 + 53 * 2 = 146 red, 60 + 37 * 1
    // = 97 green and 70 + 29 * 6 = 244 blue.
    const Rgb face =
        masked ? Rgb{160, 160, 160}
               : Rgb{static_cast<std::uint8_t>(40 + 53 * (type % 4)), static_cast<std::uint8_t>(60 + 37 * (type % 5)),
                     static_cast<std::uint8_t>(70 + 29 * (type % 7))};
    // The width of the blue frame inside the border: 4 pixels at size 32 and 2 at size 16.
    const int edge = size / 8;
    Fill(b, 1 + edge, 1 + edge, size - 1 - edge, size - 1 - edge, face);
    if (!masked) {
        // Dots are a tenth of the size but never under one pixel: 3 at size 32, 1 at size 16.
        const int dot = std::max(size / 10, 1);
        // Only the low five bits of the type are drawn, so types that differ only above bit 4 show
        // the same dots. Type 23 (binary 10111) lights bits 0, 1, 2 and 4.
        for (int bit = 0; bit < 5; ++bit)
            if (type & (1 << bit)) {
                // Dots step by dot + 1 from the face's left edge. At size 32, bit 4 starts at x =
                // 2 + 4 + 16 = 22 and ends before 25, inside the face, which ends before 27.
                const int x = 2 + edge + bit * (dot + 1);
                // The dot is centred vertically. At size 32 it covers rows 15 to 17.
                Fill(b, x, size / 2 - dot / 2, x + dot, size / 2 - dot / 2 + dot, kWhite);
            }
    }
    return b;
}

// The cells' marks (12 x 12 on red): a lock, two heads, a page.
Bitmap MarkPicture(int id, Rgb background) {
    Bitmap b(12, 12);
    Fill(b, 0, 0, 12, 12, background);
    // The private cell mark and the private header icon share one drawing: a shackle of a top bar
    // and two posts over a body in rows 5 to 10.
    if (id == orvo::expense::IDB_PRIVATE || id == orvo::expense::IDI_HEADER_PRIVATE) {
        Fill(b, 3, 1, 9, 2, kInk), Fill(b, 3, 1, 4, 6, kInk), Fill(b, 8, 1, 9, 6, kInk);
        Fill(b, 2, 5, 10, 11, kInk);
    } else if (id == orvo::expense::IDB_ATTENDEES || id == orvo::expense::IDI_HEADER_ATTENDEES) {
        // Two heads, each a 3 by 3 square over a 5 by 5 body.
        Fill(b, 2, 2, 5, 5, kInk), Fill(b, 1, 6, 6, 11, kInk);
        Fill(b, 7, 2, 10, 5, kInk), Fill(b, 6, 6, 11, 11, kInk);
    } else {
        Fill(b, 2, 1, 10, 11, kInk), Fill(b, 3, 2, 9, 10, Rgb{250, 250, 250});
        for (int y = 3; y < 10; y += 2) Fill(b, 4, y, 8, y + 1, kInk);
    }
    return b;
}

// The header's icons: 16 x 16 on magenta, the mark in the middle.
Bitmap HeaderIcon(int id) {
    Bitmap b(16, 16);
    Fill(b, 0, 0, 16, 16, kMagenta);
    // The mark is drawn on magenta, so its background stays transparent in the icon as well.
    const Bitmap mark = MarkPicture(id, kMagenta);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const std::uint8_t* p = mark.row(y) + 3 * x;
            // The bytes are read back from blue, green, red order into Rgb. The offset of 2
            // centres the 12-pixel mark in 16, leaving the 2-pixel magenta border filled above.
            Put(b, x + 2, y + 2, Rgb{p[2], p[1], p[0]});
        }
    return b;
}

orvo::mfc::BitmapTable MakePictures() {
    orvo::mfc::BitmapTable t;
    // Each expense type number from 0 to kTypeImageCount - 1 gets a 32-pixel large picture and a
    // 16-pixel small picture, under the ids at the same index in the two image arrays.
    for (int i = 0; i < kTypeImageCount; ++i) {
        t.emplace(kLargeTypeImages[i], TypePicture(i, 32));
        t.emplace(kSmallTypeImages[i], TypePicture(i, 16));
    }
    // The cell marks are drawn on red, while the header icons below are drawn on magenta.
    for (int id : {IDB_PRIVATE, IDB_ATTENDEES, IDB_NOTE}) t.emplace(id, MarkPicture(id, kRed));
    for (int id : {IDI_HEADER_PRIVATE, IDI_HEADER_ATTENDEES, IDI_HEADER_NOTE}) t.emplace(id, HeaderIcon(id));
    return t;
}
// Every picture is drawn once, while this namespace-scope constant is initialised, and is then
// kept for the life of the module.
const orvo::mfc::BitmapTable kPictures = MakePictures();

// The texts with the automation model's error texts.
const orvo::mfc::StringTable kAllStrings = [] {
    // Starts from a copy of the fixed texts, then adds each automation error text under its own
    // string id.
    orvo::mfc::StringTable t = kStrings;
    for (const AutomationErrorText& e : kAutomationErrors) t.emplace(e.stringId, e.text);
    return t;
}();

// The comma operator makes the four registrations run in order while this flag is initialised; the
// flag itself is never read. Namespace-scope objects in one file are initialised in declaration
// order, so all four tables already exist here. The tables also live as long as the program, so
// the pointers handed over stay valid.
[[maybe_unused]] const bool kRegistered =
    (orvo::mfc::RegisterModuleStrings(&kAllStrings, &kAllStrings),
     orvo::mfc::RegisterModuleDialogs(&kDialogs, &kDialogs), orvo::mfc::RegisterModuleMenus(&kMenus, &kMenus),
     orvo::mfc::RegisterModuleBitmaps(&kPictures, &kPictures), true);

}  // namespace
