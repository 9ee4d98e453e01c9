// Expense records as text files (stand-in of the import and export
// library's expense part): a header line naming the fields, then a record
// a line, comma- or tab-separated with RFC 4180 quoting, Windows-1252
// bytes. The fields: Date (the user's short date), Type, Amount, Currency
// (its symbol), Payment, Vendor, City, Attendees, Note, Category (its
// name), Private ("1" or "0").
//
// Reading is bounded (file size, records, fields a line, text lengths); a
// header that names no known field reads as nothing. Texts are Windows-1252,
// or UTF-8 or UTF-16 where text::ReadImportedText finds the file so (by its
// byte-order mark or its multi-byte sequences; converted here). A record
// the expense dialog could not have made is left out, with its line and the
// reason: a row that cannot be read whole (a quote that never closes, more
// fields than the header names), a zero byte, bytes that are no character
// of the file's form, a character Windows-1252 lacks, a date that is none or outside 1970-2031, an amount that is not
// digits with at most one decimal separator in 7 characters, a vendor or
// city over 24 characters, a note over 4096, and a blank record (no amount,
// vendor or city). An empty date reads as no date. A type, payment or
// currency text the table does not know takes a new record's default; a
// category name the table does not know takes the category the caller
// gives (0 for "all"). Pure functions over the caller's table; one thread
// at a time per table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/standin/export.h"
#include "platform/standins/transito/csv_text.h"

namespace orvo::rectables {
class CExpenseTable;
}

namespace orvo::transito {

inline constexpr std::size_t kMaxImportRecords = 100000;
inline constexpr std::size_t kMaxFieldsPerLine = 64;

enum class ExpenseField { Date, Type, Amount, Currency, Payment, Vendor, City, Attendees, Note, Category, Private };
inline constexpr int kExpenseFieldCount = 11;

// "Date", "Type", ... in the order above.
ORVO_EXPORT const std::vector<std::string>& ExpenseFieldNames();
// The field a header text names (case ignored, blanks around dropped); -1.
ORVO_EXPORT int ExpenseFieldOf(std::string_view name);

// The separator of a text type: ',' for 1, '\t' for 2, 0 for any other.
ORVO_EXPORT char SeparatorOf(std::uint32_t type);

// A text file read: the field of each column (-1 for a column the header
// does not name), the record lines to import (Windows-1252 texts) and
// those left out, in file order.
struct ExpenseText {
    std::vector<int> columns;
    std::vector<ImportRow> rows;
    std::vector<RefusedRow> refused;
};
// kOk (0); kErrBadArgument for a type that is not text, kErrTooLarge past
// the bounds, kErrNoFields when the header names no known field.
ORVO_EXPORT int ParseExpenseText(std::string_view data, std::uint32_t type, ExpenseText& out);
// Appends a record per line to `table`; gives the number added (fewer
// when the table refuses one).
ORVO_EXPORT int FillExpenseTable(const ExpenseText& text, rectables::CExpenseTable& table, int category);
// The table's live records (neither deleted nor archived) as a text file
// of `type` with `fields` (field numbers; empty: all eleven) in order.
ORVO_EXPORT std::string FormatExpenseText(rectables::CExpenseTable& table, std::uint32_t type,
                                          const std::vector<int>& fields = {});

}  // namespace orvo::transito
