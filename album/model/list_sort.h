// Sorting the picture detail list by a column: the conversions of a cell's
// text and the comparisons the list's sort procedure uses. Pure functions
// (the date conversion reads the process-wide locale separators).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/listview.h"

namespace orvo::album {

// How a column sorts.
enum ColumnSort : int {
    kSortText = 0,
    kSortInteger = 1,
    kSortDateTime = 2,
};

// A whole decimal integer within 32 bits, optionally signed, blanks around
// allowed.
bool TryStrToIntValue(const std::string& text, std::int32_t* value);
// A date text of the form the album writes ("2004/3/7 9:5:0" with the
// locale's date and time separators; the time may be left out) as a date
// value (days since 1899-12-30, the time as the fraction). False for
// anything else, including impossible dates and times.
bool TryStrToDateValue(const std::string& text, double* value);
// 1 when a is below b, 0 when equal, -1 otherwise (so an ascending sort by
// this puts the largest first).
int CompareInts(std::int32_t a, std::int32_t b);
// Positive when a is later or greater, 0 when equal, negative otherwise.
int CompareDoubles(double a, double b);
// Texts as the system compares them for people: Windows-1252 letters
// without regard to case; when that ties, lower case first.
int CompareTexts(const std::string& a, const std::string& b);

// The list's comparison of two rows for the column `subItem` + 1 (-1: the
// captions, else the sub-item texts, empty when missing), by `kind`. Integer
// and date columns compare values when at least one text converts (one that
// does not counts as 0), else give 0. `descending` negates the result.
int ListViewSortProc(const ui::ListItem& item1, const ui::ListItem& item2, int subItem, ColumnSort kind,
                     bool descending);

}  // namespace orvo::album
