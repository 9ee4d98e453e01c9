/*
 * Forwards a list sort to CompareCells, shifting the sub-item index by one so -1 reads captions.
 */
#include "album/ui/list_view_sort.h"

namespace orvo::album {

int ListViewSortProc(const ui::ListItem& item1, const ui::ListItem& item2, int subItem, ColumnSort kind,
                     bool descending) {
    return CompareCells(item1.column(subItem + 1), item2.column(subItem + 1), kind, descending);
}

}  // namespace orvo::album
