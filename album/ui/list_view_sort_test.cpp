// The detail list's sort procedure over its rows.
#include "album/ui/list_view_sort.h"

#include <gtest/gtest.h>

namespace orvo::album {
namespace {

// Three rows: a and b convert in both sub-item columns and none in neither; subItem -1 reads the
// captions, 0 the date text and 1 the size text.
TEST(ListSort, SortProcReadsCaptionsOrSubItemsByKind) {
    ui::ListView lv{nullptr, "ListView1"};
    ui::ListItem* a = lv.add("beta", {"2004/3/7 9:5:1", "100"});
    ui::ListItem* b = lv.add("Alpha", {"2003/1/1 0:0:0", "20"});
    ui::ListItem* none = lv.add("gamma", {"when?", "big"});
    EXPECT_GT(ListViewSortProc(*a, *b, -1, kSortText, false), 0) << "captions";
    EXPECT_LT(ListViewSortProc(*a, *b, -1, kSortText, true), 0) << "the direction mark negates";
    EXPECT_GT(ListViewSortProc(*a, *b, 0, kSortDateTime, false), 0);
    // Even with descending false, the row holding 100 is expected ahead of the row holding 20 in
    // the size column.
    EXPECT_LT(ListViewSortProc(*a, *b, 1, kSortInteger, false), 0) << "100 before 20";
    EXPECT_GT(ListViewSortProc(*none, *b, 1, kSortInteger, false), 0) << "a text that does not convert counts as 0";
    EXPECT_EQ(ListViewSortProc(*none, *none, 0, kSortDateTime, false), 0) << "neither converts";
    // Sub-item 5 reads column 6, which neither row has, so both cells are empty and compare equal.
    EXPECT_EQ(ListViewSortProc(*a, *b, 5, kSortText, false), 0) << "missing sub-items are empty";
}

}  // namespace
}  // namespace orvo::album
