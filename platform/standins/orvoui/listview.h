// The UI library's list base (stand-in): a list view of records that the
// module using it draws itself. It keeps a set of column records
// (COrvoLVColumn), of which some are shown in a display order a person may
// change, three display modes (0 large icons, 1 report, 2 small icons), a
// multi-row selection, a sort order the module names, and the masking of
// private rows: in report mode a row the module calls private is drawn
// masked, not through the module.
//
// Rows carry the module's data word (a record the module owns); the base
// never looks inside it. A module derives from COrvoUIListViewCtrl and fills
// in the virtual operations: the cell drawing of report mode, the text,
// image and tip of the icon modes, and the private query.
//
// The dump prints per row what the row shows: in report mode the text each
// visible cell draws, in display order (a picture cell as <number>, a
// masked row as "masked"), in the icon modes the row's text and image; then
// "selected". Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/faults/faults.h"
#include "platform/base/graphics/canvas.h"
#include "platform/desktop/ui/listview.h"
#include "platform/standins/orvoui/draw.h"
#include "platform/standins/orvoui/fonts.h"

namespace orvo::mfc {
class CImageList;
}

namespace orvo::orvoui {

// One column the list can show.
struct COrvoLVColumn {
    int id = 0;
    int width = 0;            // the default width
    int iconHeading = 0;      // 1: the heading shows its icon instead of a text
    int hideable = 0;         // 1: the column chooser lets a person hide it
    int alignRight = 0;       // 1: the contents are right-aligned
    int headingIcon = -1;     // index in the header image list, -1 none
    std::string heading;      // the header's text
    std::string chooserName;  // the name the column chooser shows
};

// Display modes.
inline constexpr int kLargeIcons = 0, kReport = 1, kSmallIcons = 2;
// Sort orders the list base knows: by date, by type, none.
inline constexpr int kSortNone = 255;

class COrvoUIListViewCtrl : public ui::ListView {
public:
    // The list window `id` (its name is the number) in `parent`.
    COrvoUIListViewCtrl(ui::Control* parent, int id);
    ~COrvoUIListViewCtrl() override;
    int GetDlgCtrlID() const { return id_; }

    // ---- columns
    // Defines a column (not shown); a second definition of an id replaces
    // the first.
    void InitializeColumn(const COrvoLVColumn& column);
    // Shows a defined column at the end of the display order with `width`
    // (a shown one keeps its place and takes the width); false for an id
    // not defined.
    bool ShowColumn(int id, int width);
    bool HideColumn(int id);
    void HideAllColumns();
    // The column record with that id (its width is the stored one), null.
    COrvoLVColumn* FindColumn(int id);
    const std::vector<COrvoLVColumn>& Columns() const { return defined_; }
    // The shown columns' ids in display order.
    std::vector<int> GetColumnOrderArray() const;
    // A person dragging headers: the shown columns in this order (ids not
    // shown are ignored, shown ones not named keep their order after).
    void SetColumnOrderArray(const std::vector<int>& ids);
    // A shown column's current width (-1 when not shown); setting it is a
    // person dragging the header's edge.
    int GetColumnWidth(int id) const;
    bool SetColumnWidth(int id, int width);
    bool IsColumnShown(int id) const;
    // The column chooser: a dialog listing every column by its chooser
    // name, checked when shown; a column that may not be hidden stays
    // checked. On OK columns checked anew are shown at the end with their
    // stored width, unchecked ones hidden. True when OK was pressed.
    bool SelectColumns();
    // The library's colours for the list's background and texts.
    void SetControlColors();
    graphics::Color backgroundColor() const { return background_; }

    // ---- display
    virtual void SetViewMode(int mode);
    int GetViewMode() const { return mode_; }
    // The order the module sorts in (0, 1 or kSortNone); `redraw` repaints.
    void SetSortOrder(int order, int redraw);
    int GetSortOrder() const { return sortOrder_; }
    // Private rows drawn masked (report) or as the module's masked image.
    void SetMasking(bool masking);
    bool IsMasking() const { return masking_; }
    void SetRedraw(bool on);
    bool RedrawOn() const { return redrawDepth_ == 0; }
    void SetImageLists(const mfc::CImageList* large, const mfc::CImageList* small, const mfc::CImageList* header);
    const mfc::CImageList* LargeImages() const { return large_; }
    const mfc::CImageList* SmallImages() const { return small_; }
    const mfc::CImageList* HeaderImages() const { return header_; }
    // The height of pictures drawn in cells (rows are at least this high).
    void SetCellImageHeight(int height) { cellImageHeight_ = height; }
    int CellImageHeight() const { return cellImageHeight_; }
    int RowHeight() const;
    // A row's place in the icon modes.
    void SetItemPosition(int row, int x, int y);
    bool GetItemPosition(int row, int& x, int& y) const;
    // The distance between rows in the icon modes.
    void SetIconSpacing(int cx, int cy) {
        iconSpacingX_ = cx;
        iconSpacingY_ = cy;
    }
    int IconSpacingX() const { return iconSpacingX_; }
    int IconSpacingY() const { return iconSpacingY_; }
    void Repaint() { ++repaints_; }
    int RepaintCount() const { return repaints_; }

    // ---- rows
    // A new row at `row` (cut to the rows there are) carrying `data`; its
    // index, or -1 when it cannot be made.
    int InsertRecord(int row, std::intptr_t data);
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetItemCount() const { return count(); }
    std::intptr_t GetItemData(int row) const;
    // The first row carrying `data`, -1 none.
    int FindItemByData(std::intptr_t data) const;
    // Sorts the rows stably by the module's comparison of two data words.
    void SortItems(const std::function<int(std::intptr_t a, std::intptr_t b)>& compare);

    // ---- selection
    int GetSelectedCount() const { return selectedCount(); }
    // The selected rows in row order.
    std::vector<int> GetSelectedRows() const;
    // The first selected row after `after` (-1: from the first), -1 none.
    int GetNextSelected(int after) const;
    bool IsSelected(int row) const;
    void SetItemSelected(int row, bool selected);
    void DeselectAll();
    // Every row selected (or none).
    void SelectAllItems(bool select);
    // Only `row` selected, focused and scrolled into view.
    void SelectAndScroll(int row);
    int GetFocusedRow() const;
    int GetTopIndex() const { return top_; }

    // ---- drawing
    // Draws row `row` in report mode: per shown column in display order,
    // the module's cell (or the masked row).
    virtual void DrawItem(COrvoDC& dc, int row);
    // Whether the row's data is a private record (0 by default).
    virtual int IsItemPrivate(std::intptr_t data) const;
    // One cell of report mode: `textInset` is handed on to the text
    // functions.
    virtual void DrawCell(COrvoDC& dc, int columnId, std::intptr_t data, const graphics::Rect& cell, int textInset,
                          bool selected);
    // The icon modes' image of a row (-1 none) and text into `buffer` of
    // `size` bytes; the tip of a row into `buffer`.
    virtual int GetDispImage(std::intptr_t data) const;
    virtual void GetDispText(std::intptr_t data, char* buffer, int size) const;
    virtual void GetInfoTip(std::intptr_t data, char* buffer, int size) const;
    // What a row shows, as the dump prints it (without "selected").
    std::string RowText(int row);
    // The report-mode cell rectangle of a shown column in `row`.
    graphics::Rect CellRect(int row, int columnId) const;
    // The shown column at x (report mode), -1 none.
    int ColumnAt(int x) const;

    // The font its rows are drawn in, once one is set (the dump says
    // "font=<points>pt", with " bold"); none: the system's.
    void SetFont(const COrvoFont& font) { font_ = font; }
    const std::optional<COrvoFont>& GetFont() const { return font_; }

    std::string dumpState() const override;
    void dump(ui::DumpWriter& w) const override;

    // The next InsertRecord fails (as when memory runs out).
    void FailNextInsertForTesting() { failInsert_.FailNext(true); }

private:
    struct Shown {
        int id;
        int width;
    };
    void SyncHeader();
    const Shown* FindShown(int id) const;

    int id_;
    std::optional<COrvoFont> font_;
    std::vector<COrvoLVColumn> defined_;
    std::vector<Shown> shown_;  // display order
    int mode_ = kReport;
    int sortOrder_ = 0;
    bool masking_ = false;
    int redrawDepth_ = 0;
    int repaints_ = 0;
    int cellImageHeight_ = 16;
    int iconSpacingX_ = 0, iconSpacingY_ = 0;
    int top_ = 0;
    const mfc::CImageList* large_ = nullptr;
    const mfc::CImageList* small_ = nullptr;
    const mfc::CImageList* header_ = nullptr;
    graphics::Color background_ = graphics::kWhite;
    std::map<const ui::ListItem*, std::pair<int, int>> positions_;
    faults::FailSwitch<> failInsert_;
};

}  // namespace orvo::orvoui
