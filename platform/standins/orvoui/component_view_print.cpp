/*
 * Runs a printout: PrintRecords shows the print dialog, lets the view fill m_printRows, opens the
 * printer document and hands it to PrintPages, which lays print items out page by page.
 * m_printRowIndex and the item carried across a page break are what OnPrepareDC reads to decide
 * whether another page starts; any printer failure aborts the document and shows a box.
 */
#include "platform/standins/orvoui/component_view.h"

#include "platform/desktop/ui/answerer.h"

namespace orvo::orvoui {
namespace {

constexpr unsigned kCentred = printer::DT_SINGLELINE | printer::DT_CENTER | printer::DT_NOPREFIX;

}  // namespace

void COrvoUIComponentView::OnPrepareDC(printer::DeviceContext& dc, CPrintInfo& info) {
    (void)dc;
    // A page is needed while an item is carried over or rows remain; with no rows the first call
    // stops before any page starts.
    info.continuePrinting = info.itemPending || m_printRowIndex < static_cast<int>(m_printRows.size());
}

void COrvoUIComponentView::CreatePrintFonts(printer::DeviceContext& dc) {
    // Negative means the em height, 10 points at the device's resolution; at 300 pixels per inch
    // 10*300/72 gives -41.
    const int height = -(10 * dc.GetDeviceCaps(printer::LOGPIXELSY) / 72);
    for (int i = 0; i < 3; ++i) m_printFonts[i] = printer::Font{kPrintFace, graphics::kBlack, height, i == 2};
    m_baseFont = printer::Font{kPrintFace, graphics::kBlack, height, false};
}

bool COrvoUIComponentView::PrintPages(printer::DeviceContext& dc, CPrintInfo& info) {
    std::unique_ptr<COrvoPrintItem> pending;
    const int width = dc.PageWidth(), height = dc.PageHeight();
    while (true) {
        info.itemPending = pending != nullptr;
        OnPrepareDC(dc, info);
        if (!info.continuePrinting) break;
        ++info.currentPage;
        if (!dc.StartPage()) return false;
        graphics::Rect page{kMargin, kMargin, width - kMargin, height - kMargin};
        // The footer first: the body ends above it.
        dc.SetFont(m_baseFont);
        const int footer = dc.TextHeight("X");
        graphics::Rect foot{page.left, page.bottom - footer, page.right, page.bottom};
        dc.DrawText(GetPageFooter(info.currentPage), foot, kCentred);
        // The body ends one footer height above the footer, leaving a gap that high between the
        // last item and the page number.
        graphics::Rect remaining{page.left, page.top, page.right, foot.top - footer};
        graphics::Rect consumed;
        if (auto header = CreatePageHeader()) (void)header->Print(dc, remaining, consumed, false);
        bool first = true;
        while (m_printRowIndex < static_cast<int>(m_printRows.size()) || pending) {
            if (!pending) {
                pending = CreatePrintItem(m_printRowIndex);
                if (!pending) {
                    ++m_printRowIndex;
                    continue;
                }
            }
            pending->SetRestart(first);
            // Measuring works on a copy, so a failed fit leaves remaining as it was for PrintPart.
            graphics::Rect room = remaining;
            if (pending->Print(dc, room, consumed, true) != 0) {
                // With rows 100, 4000, 100 the tall item fails after the first row and waits for
                // page two; there it is first, fails again and is left out, and the third row
                // prints on that page.
                if (pending->PrintPart(dc, remaining) || !first) break;  // (the rest) on the next page
                // Taller than a whole page and not one that goes on: an item
                // draws only when it fits, so it is left out (never drawn
                // over the footer or off the paper).
                ++info.itemsLeftOut;
                pending.reset();
                ++m_printRowIndex;
                continue;
            }
            (void)pending->Print(dc, remaining, consumed, false);
            pending.reset();
            ++m_printRowIndex;
            first = false;
        }
        if (!dc.EndPage()) return false;
    }
    return true;
}

bool COrvoUIComponentView::PrintRecords() {
    CPrintInfo info;
    SetUpPrintDialog(info.dialog);
    if (!(info.dialog.flags & mfc::PD_ENABLEPRINTTEMPLATE)) {
        // The standard dialog speaks of pages: its "All" button names records.
        mfc::PrintHook own;
        // A hook the view set is kept and still gets every message after the caption is set.
        if (info.dialog.flags & mfc::PD_ENABLEPRINTHOOK) own = std::move(info.dialog.hook);
        info.dialog.flags |= mfc::PD_ENABLEPRINTHOOK;
        info.dialog.hook = [own = std::move(own), label = GetPrintRangeLabelForRec()](
                               mfc::CPrintDialogWnd& d, unsigned m, std::intptr_t w, std::intptr_t l) {
            if (m == mfc::WM_INITDIALOG) d.SetDlgItemText(mfc::kRangeAll, label);
            return own ? own(d, m, w, l) : false;
        };
    }
    if (!mfc::PrintDlg(info.dialog)) return false;
    // Reset before PrepareReport so each printout starts from the first row.
    m_printRows.clear();
    m_printRowIndex = 0;
    if (!PrepareReport(info)) return false;
    printer::DeviceContext dc(printer::Settings{});
    OnBeginPrinting(dc, info);
    // A failed StartDoc skips PrintPages; any failure aborts the document instead of ending it.
    bool ok = dc.StartDoc(PrintTitle(), info.dialog.outputFile, info.dialog.copies) && PrintPages(dc, info);
    if (ok) {
        ok = dc.EndDoc();
    } else {
        dc.AbortDoc();
    }
    OnEndPrinting(dc, info);
    if (!ok) {
        const std::string& why = dc.FailureReason();
        (void)ui::ShowMessage(
            std::string("Printing failed on ") + printer::kPrinterName + "." + (why.empty() ? "" : " " + why),
            PrintTitle(), ui::Icon::Error);
        return false;
    }
    jobFile_ = dc.JobFile();
    // The job is printed; a log line it lacks is said, not passed over.
    if (!dc.LogFailure().empty())
        (void)ui::ShowMessage("The job was printed, but " + dc.LogFailure(), PrintTitle(), ui::Icon::Warning);
    return true;
}

}  // namespace orvo::orvoui
