// The picture detail list's sort procedure: two rows compared by one
// column's cells (album/model/list_sort.h). Interface thread only.
#pragma once

#include "album/model/list_sort.h"
#include "platform/desktop/ui/listview.h"

namespace orvo::album {

// The list's comparison of two rows for the column `subItem` + 1 (-1: the
// captions, else the sub-item texts, empty when missing), by `kind`, as
// CompareCells compares them.
int ListViewSortProc(const ui::ListItem& item1, const ui::ListItem& item2, int subItem, ColumnSort kind,
                     bool descending);

}  // namespace orvo::album
