/*
 * Holds the English log table and the formatter that fills in log texts. FormatLogText walks the
 * format once: plain characters are copied, "%%" becomes one "%", and each other "%" goes to
 * ReadConversion. A conversion that parses and whose next argument has its kind is replaced by
 * that argument, padded by Pad to the conversion's width, and uses that argument up. Anything else
 * after a "%" is copied as text, one character at a time, so the walk resumes just past that "%".
 */
#include "conduits/framework/log_texts.h"

#include <cctype>
#include <vector>

namespace orvo::conduits {

// The table is a function-local static, built once on the first call and shared by reference for
// the rest of the program. Texts with conversions such as %1s or %2ld are formats for
// FormatLogText; the others are written as they stand.
const mfc::StringTable& SyncLogStrings() {
    using namespace logtext;
    static const mfc::StringTable table = {
        {kCheckConnections, "     Please check your connections and try again."},
        {kHandheldMemoryFull,
         "     The memory in your handheld may be full.  To check the available memory, select Memory from the "
         "handheld's Application Launcher."},
        {kDiskFull,
         "     Your disk on your PC may be full.  Check the disk space and perform a Zumlink operation again."},
        {kDesktopLabel, "Desktop"},
        {kHandheldLabel, "Handheld"},
        {kCannotCopyToHandheld, "   - Could not copy the following record to the handheld:"},
        {kCannotPurgeHandheld, "   - Could not purge the deleted records on the handheld."},
        {kCannotDeleteOnHandheld, "   - Could not delete the following record on the handheld:"},
        {kCannotModifyOnHandheld, "   - Could not modify the following record on the handheld:"},
        {kCannotCopyToDesktop, "   - Could not copy the following record to the Desktop:"},
        {kCannotReadHandheld, "   - Could not read the next handheld record."},
        {kCategoryLimit, "   - Only 15 categories are allowed.  All records in category"},
        {kChangedToUnfiled, "     were changed to 'Unfiled'."},
        {kSortWarning, "   - Records may not be sorted correctly on the Desktop."},
        {kNotArchived, "   - Some or all of your deleted records were not archived."},
        {kCannotSave, "   - Could not save the Desktop file."},
        {kFileLinkUpdated, "   - Successfully updated the file link category"},
        {kFileLinkNotUpdated, "   - Failed to update the file link category"},
        {kWithDataFrom, "  with data from  "},
        {kFileLinkTerminated, "   - The file link for category '%1' to the file '%2' was terminated."},
        {kFileInaccessible, "   The file may be inaccessible or invalid."},
        {kHandheldMemoryFullMenu,
         "     The memory in your handheld may be full. To check the available memory, select Menu/Info from the "
         "handheld's Application Launcher."},
        {kDoNothing, "sync configured to Do Nothing"},
        {kCustomLabelOverwritten,
         "   - A custom label was modified on the Orvo Desktop and the handheld.  The handheld label '%1s' was "
         "overwritten by the Orvo Desktop label '%2s'."},
        {kCannotMoveCategory, "   - Could not move the records in category '%1s' to 'Unfiled'."},
        {kCategoryDeleted, "   - %1s category '%2s' has been deleted."},
        {kBothModified,
         "   - The following record was modified on both the Orvo Desktop and the handheld:\n%1s\n       Both "
         "versions of this record were copied to the Orvo Desktop and the handheld. Delete the unwanted record and "
         "perform a Zumlink operation again."},
        {kBothModifiedNotArchived,
         "   - The following record was modified on both the Orvo Desktop and the handheld:\n%1s\n       Both "
         "versions of this record were copied to the Orvo Desktop and the handheld. The record marked to be "
         "archived was not archived.  Delete the unwanted record and perform a Zumlink operation again."},
        {kModifiedAndDeleted,
         "   - The following record was modified on one platform and deleted on the other:\n%1s\n       The "
         "modified version will appear on both platforms."},
        {kHandheldRecordsNotCopied,
         "   - Some handheld records were not copied to your PC. Your computer may be full or you may have reached "
         "the maximum allowed records on the desktop. To correct this situation, delete some records and perform a "
         "Zumlink operation again."},
        {kDesktopRecordsNotCopied,
         "   - Some PC records were not copied to the handheld. Your handheld may be full. To correct this "
         "situation, delete some records and perform a Zumlink operation again."},
        {kFileLinkRecordModified,
         "   - The following record in a File Link category was modified:\n%1s\n       This record may be "
         "duplicated if it exists in the linked file."},
        {kExpense, "Expense"},
        {kCustomCurrencyOverwritten,
         "   - A custom currency was modified on the Orvo Desktop and the handheld.  The handheld"},
        {kCustomCurrencyLabels, "     label '%s' was overwritten by the Desktop label '%s'"},
        {kMovedTo1970,
         "   - The Orvo Desktop does not support Expense items before 1970. The following Expense item was moved "
         "to 1970:\n%1s"},
        {kRestoreFromHandheld,
         "   - Some handheld records were not copied to the Orvo Desktop. Attempting to restore from the handheld."},
        {kRestoreFromDesktop,
         "   - Some Orvo Desktop records were not copied to the handheld. Attempting to restore from the Orvo "
         "Desktop."},
        {kFileLinkNoRecords, "   The file holds no records. The category was left as it is."},
        {kFileLinkTooMany,
         "   The file holds %ld records: with the other records that is more than the %ld a handheld database "
         "can hold. The category was left as it is."},
        {kFileLinkNotSaved,
         "   The Desktop file was not saved. The file will be imported again at the next Zumlink operation."},
        {kDamagedRecord,
         "   - The following handheld record is damaged (shorter than its fixed fields) and was left out:\n"
         "       record id %s, %ld bytes"},
        {kDatabasesRecreated,
         "   - The handheld's address databases were made anew. First %ld records and %ld categories that only "
         "the handheld held were copied to the Desktop."},
        {kDatabasesKept,
         "   - The handheld's address databases were not made anew: their records could not be copied to the "
         "Desktop first."},
        {kFileLinkRowsLeftOut, "   %ld row(s) of the file were left out. The first, on line %ld: %s."},
        {kCannotReadDesktop, "   - Could not read the Desktop file."},
        {kCannotSaveBackup,
         "   - Could not save the backup of the Desktop file. The next synchronization compares every record "
         "in full."},
        {kCannotWriteHandheld,
         "   - Could not write the changes to the handheld. The Desktop file was left as it was; perform a Zumlink "
         "operation again."},
    };
    return table;
}

namespace {

// One conversion read from a format: its flags, width and kind.
struct Conversion {
    // Set by a "-" straight after the "%": the text comes first and the fill after it.
    bool left = false;
    // Minimum length of the filled-in text in bytes; 0 means no padding.
    std::size_t width = 0;
    char kind = 0;        // 's' or 'd'
    // Index in the format just past the conversion's last character, where the walk resumes once
    // the conversion is filled in.
    std::size_t end = 0;  // just past it
};

// The conversion starting at format[at] == '%', or none.
bool ReadConversion(const std::string& f, std::size_t at, Conversion* c) {
    // Reads an optional "-", up to three width digits, then "s", "d" or "ld"; for "%1s" at index 0
    // that gives width 1, kind 's' and end 3. Anything else returns false, and the caller copies
    // the "%" as text.
    std::size_t i = at + 1;
    if (i < f.size() && f[i] == '-') {
        c->left = true;
        ++i;
    }
    std::size_t digits = 0;
    // The cap keeps the width at most 999; a fourth digit ends the width and, being no kind
    // letter, fails the conversion, so "%1234s" is copied as it stands.
    while (i < f.size() && std::isdigit(static_cast<unsigned char>(f[i])) && digits < 3) {
        c->width = c->width * 10 + static_cast<std::size_t>(f[i] - '0');
        ++i;
        ++digits;
    }
    if (i < f.size() && f[i] == 's') {
        c->kind = 's';
    } else if (i < f.size() && f[i] == 'd') {
        c->kind = 'd';
    } else if (i + 1 < f.size() && f[i] == 'l' && f[i + 1] == 'd') {
        c->kind = 'd';
        ++i;
    } else {
        return false;
    }
    c->end = i + 1;
    return true;
}

// A text already at or over the width comes back unchanged; "7" with width 3 becomes "  7", or "7
// " when left-aligned.
std::string Pad(std::string s, const Conversion& c) {
    if (s.size() >= c.width) return s;
    std::string fill(c.width - s.size(), ' ');
    return c.left ? s + fill : fill + s;
}

}  // namespace

std::string FormatLogText(const std::string& format, std::initializer_list<LogArg> args) {
    // Copied so the arguments can be taken by index; next is the index of the first argument not
    // yet used.
    std::vector<LogArg> list(args);
    std::size_t next = 0;
    std::string out;
    // The index advances inside the loop, either by one character or by a whole conversion.
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        // Checked before ReadConversion, so "%%" never takes an argument.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        Conversion c;
        // Surplus conversions are copied as text: "%1s = %2ld" with the single argument "x" yields
        // "x = %2ld".
        if (!ReadConversion(format, i, &c) || next >= list.size()) {
            out += format[i++];
            continue;
        }
        const LogArg& a = list[next];
        // Kinds must match: a number for "%s" or a text for "%d" is not filled in, so a translated
        // format cannot make an argument be read as another kind.
        if (c.kind == 's' && std::holds_alternative<std::string>(a)) {
            out += Pad(std::get<std::string>(a), c);
        } else if (c.kind == 'd' && std::holds_alternative<long>(a)) {
            out += Pad(std::to_string(std::get<long>(a)), c);
        } else {
            out += format[i++];  // an argument of another kind: the text stays as it is
            continue;
        }
        // Only a filled conversion uses up an argument and skips the whole conversion; numbers go
        // through std::to_string, so -5 under "%4ld" gives "  -5".
        ++next;
        i = c.end;
    }
    return out;
}

}  // namespace orvo::conduits
