// The UI library's component view base: what every module view keeps for
// the host's find and go-to requests (the parameters of the last find and
// the item to go to) and its print framework. A module's view derives from
// it; its list and card parts come later. Owned by its view; interface
// thread only.
//
// Printing (PrintRecords): the print dialog (the view sets it up), then
// PrepareReport fills the print rows; the rows become print items
// (CreatePrintItem) placed on pages one after another below the page header
// (CreatePageHeader) and above the footer "Page N"; an item that does not
// fit goes to the next page (after drawing a first part, when it can),
// where it is the first and has its restart flag set. Before each page OnPrepareDC decides whether printing goes on
// (the base: while rows are left). Each job is one printer document; a
// printer failure ends it without a file and shows "Printing failed on
// <printer>." in a box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/graphics/canvas.h"
#include "platform/desktop/mfc/print_dialog.h"
#include "platform/desktop/printer/printer.h"

namespace orvo::orvoui {

// What the framework asks of a print item (the suite's common library
// gives the bases): Print gives 0 when it fitted, 2 when not.
class COrvoPrintItem {
public:
    virtual ~COrvoPrintItem() = default;
    virtual int Print(printer::DeviceContext& dc, graphics::Rect& remaining, graphics::Rect& consumed,
                      bool measure) = 0;
    virtual void SetRestart(bool restart) = 0;
    // An item that does not fit may draw a first part: true when it did
    // and its rest is to be printed on the next page.
    virtual bool PrintPart(printer::DeviceContext& dc, graphics::Rect& remaining) {
        (void)dc;
        (void)remaining;
        return false;
    }
};

// One printout's state as the framework passes it.
struct CPrintInfo {
    mfc::PrintDlgSettings dialog;  // the dialog's choice (PD_SELECTION: the selected rows)
    bool continuePrinting = true;  // OnPrepareDC clears it to stop
    int currentPage = 0;           // from 1
    bool itemPending = false;      // an item did not fit and waits for the next page
    int itemsLeftOut = 0;          // items taller than a whole page (left out)
};

class COrvoUIComponentView {
public:
    virtual ~COrvoUIComponentView() = default;

    // ---- printing
    // Runs a printout; false when it was cancelled or failed (a failure
    // shows its box). The job file is JobFile().
    bool PrintRecords();
    const std::string& JobFile() const { return jobFile_; }
    virtual void SetUpPrintDialog(mfc::PrintDlgSettings& dialog) { (void)dialog; }
    // 1 prints, 0 cancels.
    virtual int PrepareReport(CPrintInfo& info) {
        (void)info;
        return 1;
    }
    virtual int IsDetailPass() { return 1; }
    virtual std::unique_ptr<COrvoPrintItem> CreatePrintItem(int row) {
        (void)row;
        return nullptr;
    }
    virtual std::unique_ptr<COrvoPrintItem> CreatePageHeader() { return nullptr; }
    // Before each page: the base stops printing when no row is left.
    virtual void OnPrepareDC(printer::DeviceContext& dc, CPrintInfo& info);
    virtual void OnBeginPrinting(printer::DeviceContext& dc, CPrintInfo& info) {
        (void)info;
        CreatePrintFonts(dc);
    }
    virtual void OnEndPrinting(printer::DeviceContext& dc, CPrintInfo& info) {
        (void)dc;
        (void)info;
    }
    // The three print fonts and the base font (the bundled face, 10 points;
    // the third bold).
    virtual void CreatePrintFonts(printer::DeviceContext& dc);
    virtual std::string GetPageFooter(int page) { return "Page " + std::to_string(page); }
    // The caption of the range that prints every record, set on the
    // standard print dialog's "All" button; a view that brings a template of
    // its own captions its buttons there.
    virtual std::string GetPrintRangeLabelForRec() { return "&All records"; }
    // The job's title.
    virtual std::string PrintTitle() { return "Print"; }
    // The rows a printout of all rows or of the selection takes.
    virtual std::vector<unsigned> PrintableRows(bool selection) {
        (void)selection;
        return {};
    }

    std::vector<unsigned> m_printRows;
    int m_printRowIndex = 0;
    printer::Font m_printFonts[3];
    printer::Font m_baseFont;
    // The face of the library's print fonts (its ordinal 137).
    static constexpr const char* kPrintFace = "DejaVu Sans";
    // Page margins in device units.
    static constexpr int kMargin = 150;

    // The text to find and the host's two values for it.
    void SetFindParameters(const std::string& text, std::int32_t first, std::int32_t second) {
        findText_ = text;
        findFirst_ = first;
        findSecond_ = second;
    }
    const std::string& FindText() const { return findText_; }
    std::int32_t FindFirst() const { return findFirst_; }
    std::int32_t FindSecond() const { return findSecond_; }

    // The item the host asks to show, with an optional text.
    void SetGotoItem(std::int32_t item, const std::string& text) {
        gotoItem_ = item;
        gotoText_ = text;
    }
    std::int32_t GotoItem() const { return gotoItem_; }
    const std::string& GotoText() const { return gotoText_; }

private:
    bool PrintPages(printer::DeviceContext& dc, CPrintInfo& info);
    std::string jobFile_;
    std::string findText_;
    std::int32_t findFirst_ = 0, findSecond_ = 0;
    std::int32_t gotoItem_ = -1;
    std::string gotoText_;
};

}  // namespace orvo::orvoui
