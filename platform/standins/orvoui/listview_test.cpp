// The UI library's list base: columns shown, hidden and reordered, the
// column chooser, the selection calls, report-mode drawing through the
// module (masked rows drawn by the base) and the dump a person reads.
#include "platform/standins/orvoui/listview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/ui/check_list_box.h"
#include "platform/desktop/ui/dump.h"
#include "platform/desktop/ui/form.h"

namespace orvo::orvoui {
namespace {

// A module's list over plain numbers: a row's data is a number, odd ones
// are private; column 0 shows the number, column 1 a picture for even
// ones, column 2 nothing.
class NumberList : public COrvoUIListViewCtrl {
public:
    using COrvoUIListViewCtrl::COrvoUIListViewCtrl;
    void DrawCell(COrvoDC& dc, int columnId, std::intptr_t data, const graphics::Rect& cell, int inset,
                  bool selected) override {
        cells.push_back(columnId);
        if (columnId == 0)
            OUIDrawCellText(dc, "n" + std::to_string(data), cell, selected ? kCellTextSelected : kCellText, inset);
        if (columnId == 1 && data % 2 == 0) OUIDrawCellPicture(dc, &mark, 700, cell.left, cell.top, graphics::kWhite);
    }
    int IsItemPrivate(std::intptr_t data) const override { return data % 2; }
    int GetDispImage(std::intptr_t data) const override { return static_cast<int>(data) + 10; }
    void GetDispText(std::intptr_t data, char* buffer, int size) const override {
        std::snprintf(buffer, static_cast<std::size_t>(size), "item %d", static_cast<int>(data));
    }
    std::vector<int> cells;
    graphics::Bitmap mark{4, 4};
};

class ListBase : public ::testing::Test {
protected:
    void SetUp() override {
        for (int id = 0; id < 4; ++id)
            list.InitializeColumn({id, 40 + id, 0, id == 1 ? 0 : 1, id == 2 ? 1 : 0, -1, "H" + std::to_string(id),
                                   "Column " + std::to_string(id)});
        form.create();
        form.showForm();
    }
    ui::Application app;
    ui::ScriptedAnswerer answers;
    ui::Form form{"Host"};
    NumberList list{&form, 300};
};

TEST_F(ListBase, ColumnsShowHideReorderAndKeepTheirWidths) {
    EXPECT_EQ(list.name(), "300");
    EXPECT_TRUE(list.GetColumnOrderArray().empty());
    EXPECT_TRUE(list.ShowColumn(2, 60));
    EXPECT_TRUE(list.ShowColumn(0, 50));
    EXPECT_FALSE(list.ShowColumn(9, 10));
    EXPECT_EQ(list.GetColumnOrderArray(), (std::vector<int>{2, 0}));
    EXPECT_EQ(list.columns.size(), 2u);
    EXPECT_EQ(list.columns[0].caption, "H2");
    EXPECT_EQ(list.columns[0].align, ui::ColumnAlign::Right);
    // A person drags the header: order and widths change.
    list.SetColumnOrderArray({0, 7, 0});
    EXPECT_EQ(list.GetColumnOrderArray(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(list.SetColumnWidth(2, 75));
    EXPECT_EQ(list.GetColumnWidth(2), 75);
    EXPECT_EQ(list.GetColumnWidth(1), -1);
    // Hidden, the column keeps the width it had.
    EXPECT_TRUE(list.HideColumn(2));
    EXPECT_FALSE(list.IsColumnShown(2));
    EXPECT_EQ(list.FindColumn(2)->width, 75);
    EXPECT_EQ(list.ColumnAt(10), 0);
    EXPECT_EQ(list.ColumnAt(50), -1);
    list.HideAllColumns();
    EXPECT_TRUE(list.columns.empty());
}

TEST_F(ListBase, TheColumnChooserShowsAndHidesButKeepsWhatMayNotBeHidden) {
    list.ShowColumn(0, 40);
    list.ShowColumn(1, 41);
    answers.modalAnswers.push_back([](ui::Form& f) {
        auto* box = dynamic_cast<ui::CheckListBox*>(f.findComponent("Columns"));
        EXPECT_EQ(box->count(), 4);
        EXPECT_FALSE(box->entry(1).enabled);  // may not be hidden
        box->setChecked(0, false);
        box->setChecked(1, false);
        box->setChecked(3, true);
        return ui::Result::Ok;
    });
    EXPECT_TRUE(list.SelectColumns());
    EXPECT_EQ(list.GetColumnOrderArray(), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.GetColumnWidth(3), 43);
    answers.modalAnswers.push_back([](ui::Form&) { return ui::Result::Cancel; });
    EXPECT_FALSE(list.SelectColumns());
    EXPECT_EQ(list.GetColumnOrderArray(), (std::vector<int>{1, 3}));
}

TEST_F(ListBase, RowsSelectionAndOrder) {
    for (int n : {5, 2, 9}) {
        const int end = list.GetItemCount();
        EXPECT_EQ(list.InsertRecord(end, n), end);
    }
    EXPECT_EQ(list.InsertRecord(-4, 4), 0);
    EXPECT_EQ(list.InsertRecord(99, 7), 4);
    EXPECT_EQ(list.FindItemByData(9), 3);
    EXPECT_EQ(list.FindItemByData(1), -1);
    list.FailNextInsertForTesting();
    EXPECT_EQ(list.InsertRecord(0, 1), -1);
    EXPECT_EQ(list.GetItemCount(), 5);

    list.SelectAllItems(true);
    EXPECT_EQ(list.GetSelectedCount(), 5);
    list.SelectAndScroll(2);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{2});
    EXPECT_EQ(list.GetFocusedRow(), 2);
    EXPECT_EQ(list.GetTopIndex(), 2);
    list.SetItemSelected(4, true);
    EXPECT_EQ(list.GetNextSelected(2), 4);
    EXPECT_EQ(list.GetNextSelected(4), -1);
    list.SortItems([](std::intptr_t a, std::intptr_t b) { return static_cast<int>(a - b); });
    std::vector<std::intptr_t> data;
    for (int i = 0; i < list.GetItemCount(); ++i) data.push_back(list.GetItemData(i));
    EXPECT_EQ(data, (std::vector<std::intptr_t>{2, 4, 5, 7, 9}));
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{0, 3}));  // the rows moved with their selection
    EXPECT_TRUE(list.DeleteItem(2));
    EXPECT_EQ(list.GetSelectedRows(), (std::vector<int>{0, 2}));
    list.DeselectAll();
    EXPECT_EQ(list.GetSelectedCount(), 0);
    list.SetSortOrder(kSortNone, 1);
    EXPECT_EQ(list.GetSortOrder(), 255);
}

TEST_F(ListBase, ReportRowsDrawThroughTheModuleAndMaskedOnesThroughTheBase) {
    list.ShowColumn(1, 20);
    list.ShowColumn(0, 40);
    list.ShowColumn(2, 30);
    for (int n : {2, 3}) list.InsertRecord(list.GetItemCount(), n);
    list.SetItemSelected(1, true);
    EXPECT_EQ(list.RowText(0), "<700> \"n2\" \"\"");
    EXPECT_EQ(list.RowText(1), "\"\" \"n3\" \"\"");
    list.cells.clear();
    list.SetMasking(true);
    EXPECT_EQ(list.RowText(1), "masked");
    EXPECT_TRUE(list.cells.empty());  // the module never saw the masked row
    const std::string dump = ui::DumpText(form);
    EXPECT_NE(dump.find("ListView 300 columns=\"H1\",\"H0\",\"H2\" count=2 mode=report masking\n"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("    <700> \"n2\" \"\"\n    masked selected\n"), std::string::npos) << dump;

    // Cells and their rectangles follow the display order.
    COrvoDC dc;
    list.DrawItem(dc, 0);
    ASSERT_EQ(dc.ops().size(), 2u);
    EXPECT_EQ(dc.ops()[0].column, 1);
    EXPECT_EQ(dc.ops()[1].column, 0);
    EXPECT_EQ(dc.ops()[1].rect.left, 20);
    EXPECT_EQ(dc.ops()[1].rect.right, 60);

    // The icon modes show the module's text and image.
    list.SetViewMode(kSmallIcons);
    EXPECT_EQ(list.RowText(0), "\"item 2\" image=12");
    EXPECT_NE(ui::DumpText(form).find("mode=small"), std::string::npos);
}

TEST_F(ListBase, PaintingFillsSelectedCellsAndDrawsPicturesThroughTheirMask) {
    list.ShowColumn(1, 20);
    list.InsertRecord(0, 2);
    list.SetItemSelected(0, true);
    list.SetCellImageHeight(16);
    std::uint8_t* p = list.mark.row(1) + 3;
    p[0] = 0, p[1] = 0, p[2] = 200;  // one red pixel; the rest is white, left out
    graphics::Bitmap target(40, 40);
    graphics::Canvas canvas(target);
    COrvoDC dc(canvas);
    list.DrawItem(dc, 0);
    EXPECT_EQ(canvas.Pixel(1, 1), (graphics::Color{200, 0, 0}));
    EXPECT_EQ(canvas.Pixel(2, 2), OUIGetColor(kColorHighlight));  // white of the picture not drawn
    EXPECT_EQ(canvas.Pixel(30, 2), graphics::kWhite);             // beyond the cell
}

// Redraw switched off twice needs two switches on before the list
// repaints, once; an extra switch on does nothing. Icon positions stay with
// their rows through a sort and go with a deleted row; an unknown display
// mode is report.
TEST_F(ListBase, RedrawNestsAndIconPositionsFollowTheirRows) {
    for (int n : {3, 1, 2}) list.InsertRecord(list.GetItemCount(), n);
    const int before = list.RepaintCount();
    list.SetRedraw(false);
    list.SetRedraw(false);
    list.SetRedraw(true);
    EXPECT_FALSE(list.RedrawOn());
    EXPECT_EQ(list.RepaintCount(), before);
    list.SetRedraw(true);
    EXPECT_TRUE(list.RedrawOn());
    EXPECT_EQ(list.RepaintCount(), before + 1);
    list.SetRedraw(true);
    EXPECT_TRUE(list.RedrawOn());
    EXPECT_EQ(list.RepaintCount(), before + 1);

    list.SetViewMode(kLargeIcons);
    list.SetItemPosition(0, 30, 0);  // the row of 3
    list.SetItemPosition(2, 20, 0);  // the row of 2
    list.SetItemPosition(9, 1, 1);   // no such row
    list.SortItems([](std::intptr_t a, std::intptr_t b) { return static_cast<int>(a - b); });
    int x = 0, y = 0;
    EXPECT_FALSE(list.GetItemPosition(0, x, y));  // the row of 1 was never placed
    ASSERT_TRUE(list.GetItemPosition(1, x, y));
    EXPECT_EQ(x, 20);
    ASSERT_TRUE(list.GetItemPosition(2, x, y));
    EXPECT_EQ(x, 30);
    EXPECT_TRUE(list.DeleteItem(2));
    EXPECT_FALSE(list.GetItemPosition(2, x, y));
    list.InsertRecord(2, 4);
    EXPECT_FALSE(list.GetItemPosition(2, x, y));  // a new row has no place of the old one's

    list.SetViewMode(7);
    EXPECT_EQ(list.GetViewMode(), kReport);
}

TEST(OrvoDraw, PicturesTakeTheAccentAndTextsKeepToTheirCell) {
    graphics::Bitmap b(2, 1);
    std::uint8_t* p = b.row(0);
    p[0] = 255, p[1] = 0, p[2] = 0;  // blue
    OUIMapPictureColor(b, {0, 0, 255}, OUIGetColor(kColorAccent));
    EXPECT_EQ((graphics::Color{p[2], p[1], p[0]}), OUIGetColor(kColorAccent));
    EXPECT_EQ((graphics::Color{p[5], p[4], p[3]}), graphics::kWhite);
    EXPECT_EQ(OUIGetColor(999), graphics::kBlack);

    graphics::Bitmap target(60, 20);
    graphics::Canvas canvas(target);
    COrvoDC dc(canvas);
    OUIDrawCellText(dc, "", {0, 0, 30, 20}, kCellText, 2);  // nothing for an empty text
    OUIDrawCellText(dc, "WWWWWWWWWWWW", {0, 0, 30, 20}, kCellText, 2);
    OUIDrawCategoryCellText(dc, "Paris", {30, 0, 60, 20}, kCellTextSelected, 2);
    ASSERT_EQ(dc.ops().size(), 2u);
    EXPECT_EQ(dc.ops()[1].kind, DrawOp::Kind::CategoryText);
    bool inked = false;
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 20; ++y) inked |= !(canvas.Pixel(x, y) == graphics::kWhite);
    EXPECT_TRUE(inked);
}

}  // namespace
}  // namespace orvo::orvoui
