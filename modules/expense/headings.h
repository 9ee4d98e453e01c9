// The expense list's column layout as the profile keeps it ("Heading" of
// section "Expense"): "(V)", then " id width" for each shown column in
// display order, then " (H)" and " id width" for each hidden column in id
// order; for the default columns
//   (7) 0 65 1 80 2 65 6 29 7 29 8 29 9 110 (4) 3 65 4 80 5 80 10 80
//
// The reader takes what the writer wrote and whatever else a profile may
// hold: the first character is skipped and the shown count read; every
// later number is read after skipping one separator character (and any
// blanks), the hidden count after skipping two. Counts above the number of
// columns are cut to it, a negative count reads as 0; ids that name no
// column, or one already read, are skipped; a width outside 0..32767 is
// given as -1 (the column's default); reading stops at the first number
// that is not there and never goes past the text's end. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvo::expense {

struct HeadingEntry {
    int id = 0;
    int width = 0;  // -1: the column's default
    bool operator==(const HeadingEntry&) const = default;
};

struct Headings {
    // False when the text holds no shown count (empty or damaged at its
    // start): the default columns apply.
    bool countRead = false;
    std::vector<HeadingEntry> shown;   // display order
    std::vector<HeadingEntry> hidden;  // as read
};

inline constexpr int kMaxHeadingWidth = 32767;

// Reads a text of a list of `columnCount` columns (ids 0..columnCount-1).
Headings ParseHeadings(std::string_view text, int columnCount);
// The text of a layout.
std::string FormatHeadings(const std::vector<HeadingEntry>& shown, const std::vector<HeadingEntry>& hidden);

}  // namespace orvo::expense
