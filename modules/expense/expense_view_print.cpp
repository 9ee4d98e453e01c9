// The expense view's printing: the print dialog with the report options,
// the report's rows (the weekly summary's lines or the list's rows) and the
// items that print them.
#include "modules/expense/expense_view_print.h"

#include <memory>

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_print_items.h"
#include "modules/expense/expense_view.h"
#include "modules/expense/host_settings.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/print_dialog.h"

namespace orvo::expense {
namespace {

constexpr int IDD_PRINT = 1538;
constexpr int IDC_PRINT_NOTES = 18436, IDC_SUMMARY_ONLY = 18437, IDC_DETAILS_ONLY = 18438, IDC_PRINT_BOTH = 18439,
              IDC_CONVERT = 18440, IDC_REPORT_CURRENCY = 18441;
// Private message the hook posts to itself. Because it is posted rather than handled at once, the
// copies check runs after the dialog has finished handling the event that caused it, such as a
// printer change the hook passes on by returning false.
constexpr unsigned WM_UPDATE_COPIES = 0x83F0;
// Currency numbers 0 through S+3 are offered in the dialog, so SetUpPrintDialog builds S+4 texts.
constexpr int S = rectables::kStandardCurrencyCount;

// Width in pixels of the currency combo's dropped list; the test expects 150.
constexpr int kCurrencyListWidth = 150;

// The dialog's state while it runs: the options.
struct DialogState {
    // Points at the printing object's own options, so the hook writes straight into them. The
    // state must not outlive that object.
    ExpensePrintOptions* options;
};

// Box and Radio give null when the id is missing or the control is of another kind, so every
// caller tests the pointer before using it.
mfc::CCheckBox* Box(mfc::CPrintDialogWnd& d, int id) { return dynamic_cast<mfc::CCheckBox*>(d.GetDlgItem(id)); }
mfc::CRadioButton* Radio(mfc::CPrintDialogWnd& d, int id) { return dynamic_cast<mfc::CRadioButton*>(d.GetDlgItem(id)); }
// A missing control is simply skipped.
void Enable(mfc::CPrintDialogWnd& d, int id, bool on) {
    if (mfc::CWnd* w = d.GetDlgItem(id)) w->EnableWindow(on);
}

// Handles the dialog's messages for the report options. It returns true only for the two messages
// it consumes itself: the init and its own copies message. Every command returns false, so the
// standard dialog still runs its handling; OK still closes the dialog after the options have been
// read back here.
bool PrintDialogHook(DialogState& state, mfc::CPrintDialogWnd& d, unsigned message, std::intptr_t wParam) {
    ExpensePrintOptions& o = *state.options;
    if (message == mfc::WM_INITDIALOG) {
        // The page-range controls are hidden. Only All and Selection stay, which matches
        // PrepareReport, since that reads nothing but PD_SELECTION.
        for (int id : {mfc::kRangePages, mfc::kFromLabel, mfc::kFromEdit, mfc::kToLabel, mfc::kToEdit})
            if (mfc::CWnd* w = d.GetDlgItem(id)) w->ShowWindow(mfc::SW_HIDE);
        // Each opening starts on summary only, where notes do not apply. The notes box is
        // therefore checked but disabled, and the options are reset to match. A Cancel leaves
        // these two values reset, while convert and currency keep their earlier values.
        if (auto* notes = Box(d, IDC_PRINT_NOTES)) notes->SetCheck(1);
        Enable(d, IDC_PRINT_NOTES, false);
        o.printNotes = 1;
        // The radio ids must be consecutive for CheckRadioButton's range, from summary only to
        // both.
        d.CheckRadioButton(IDC_SUMMARY_ONLY, IDC_PRINT_BOTH, IDC_SUMMARY_ONLY);
        o.reportMode = 1;
        // Convert starts as it was last left.
        if (auto* convert = Box(d, IDC_CONVERT)) convert->SetCheck(o.convertCurrencies ? 1 : 0);
        d.PostMessage(WM_UPDATE_COPIES);
        // The copies count is reset to 1 on every opening.
        d.SetDlgItemText(mfc::kCopiesEdit, "1");
        if (auto* list = dynamic_cast<mfc::CComboBox*>(d.GetDlgItem(IDC_REPORT_CURRENCY))) {
            // Currencies with an empty text are skipped, so combo positions and currency numbers
            // can differ. Each row keeps its currency number as item data. For example, if entry 3
            // is empty, currency 4 lands at row 3. The kept currency is selected only when it has
            // a text; otherwise nothing is selected.
            for (std::size_t c = 0; c < o.currencyTexts.size(); ++c) {
                if (o.currencyTexts[c].empty()) continue;
                const int at = list->AddString(o.currencyTexts[c]);
                (void)list->SetItemData(at, static_cast<std::intptr_t>(c));
                if (static_cast<int>(c) == o.reportCurrency) (void)list->SetCurSel(at);
            }
            (void)list->SetDroppedWidth(kCurrencyListWidth);
        }
        return true;
    }
    // The copies label follows the copies edit's enabled state. It is disabled when the edit does
    // not exist.
    if (message == WM_UPDATE_COPIES) {
        const mfc::CWnd* copies = d.GetDlgItem(mfc::kCopiesEdit);
        Enable(d, mfc::kCopiesLabel, copies && copies->IsWindowEnabled());
        return true;
    }
    if (message != mfc::WM_COMMAND) return false;
    // For WM_COMMAND, the low word of wParam holds the control id and the high word the
    // notification code.
    const int id = static_cast<int>(wParam & 0xFFFF), code = static_cast<int>((wParam >> 16) & 0xFFFF);
    // Notes are free except in summary only. Convert and the currency choice are off in details
    // only, because the details print no totals. With both selected, all three are enabled.
    if (code == mfc::BN_CLICKED && (id == IDC_SUMMARY_ONLY || id == IDC_DETAILS_ONLY || id == IDC_PRINT_BOTH)) {
        Enable(d, IDC_PRINT_NOTES, id != IDC_SUMMARY_ONLY);
        Enable(d, IDC_CONVERT, id != IDC_DETAILS_ONLY);
        Enable(d, IDC_REPORT_CURRENCY, id != IDC_DETAILS_ONLY);
    } else if (id == mfc::kPrinterList && code == mfc::CBN_SELCHANGE) {
        d.PostMessage(WM_UPDATE_COPIES);
    } else if (id == mfc::IDOK && code == mfc::BN_CLICKED) {
        auto* notes = Box(d, IDC_PRINT_NOTES);
        o.printNotes = notes && notes->GetCheck() ? 1 : 0;
        auto on = [&](int radio) { return Radio(d, radio) && Radio(d, radio)->GetCheck() != 0; };
        o.reportMode = on(IDC_SUMMARY_ONLY) ? 1 : on(IDC_DETAILS_ONLY) ? 0 : 2;
        auto* convert = Box(d, IDC_CONVERT);
        o.convertCurrencies = convert && convert->GetCheck() && convert->IsWindowEnabled() ? 1 : 0;
        if (auto* list = dynamic_cast<mfc::CComboBox*>(d.GetDlgItem(IDC_REPORT_CURRENCY))) {
            if (const int sel = list->GetCurSel(); sel >= 0)
                o.reportCurrency = static_cast<int>(list->GetItemData(sel));
        }
    }
    return false;  // the dialog goes on with its own handling
}

}  // namespace

void ExpensePrinting::RouteCommands(mfc::CCmdTarget& target) {
    // Print is always enabled; the result of PrintRecords is dropped here.
    target.OnCommand(ID_FILE_PRINT, [this] { (void)PrintRecords(); });
    target.OnUpdateCommand(ID_FILE_PRINT, [](mfc::CCmdUI* ui) { ui->Enable(true); });
}

// Runs before each print dialog. It switches the hook and the custom template on, and clears the
// flags that would hide Selection or print-to-file. The currency texts are rebuilt from the
// current table every time.
void ExpensePrinting::SetUpPrintDialog(mfc::PrintDlgSettings& dialog) {
    dialog.flags |= mfc::PD_ENABLEPRINTHOOK | mfc::PD_ENABLEPRINTTEMPLATE;
    dialog.flags &= ~(mfc::PD_NOSELECTION | mfc::PD_DISABLEPRINTTOFILE | mfc::PD_HIDEPRINTTOFILE);
    dialog.templateId = IDD_PRINT;
    dialog.custData = reinterpret_cast<std::intptr_t>(&printOptions_);
    // A shared pointer lets every copy of the hook's closure reach the one state.
    auto state = std::make_shared<DialogState>(DialogState{&printOptions_});
    dialog.hook = [state](mfc::CPrintDialogWnd& d, unsigned m, std::intptr_t w, std::intptr_t) {
        return PrintDialogHook(*state, d, m, w);
    };
    printOptions_.currencyTexts.clear();
    const rectables::CExpenseTable* table = view_.Table();
    // The result of GetCurrencyInfo is ignored, and without a table the info stays
    // default-constructed. Either way every number 0..S+3 still gets an entry, so the texts'
    // indices stay currency numbers.
    for (int c = 0; c <= S + 3; ++c) {
        rectables::CCurInfo info;
        if (table) (void)table->GetCurrencyInfo(c, info);
        std::string text = info.GetSymbolString();
        // The text is "symbol (country)", or the symbol alone when there is no country.
        if (!info.GetCountryString().empty()) text += " (" + info.GetCountryString() + ")";
        printOptions_.currencyTexts.push_back(text);
    }
    const int first = ReadHostSettings().firstDay;
    // Only a host first day of 1 gives 1; any other value gives 0.
    firstDayOfWeek_ = first == 1 ? 1 : 0;
}

// Fills m_printRows and returns 1 when there is something to print, or 0 to stop. The previous
// report and rows are cleared first. The rows are either the list's selection or every list row.
// Details mode prints those list rows directly. The summary modes build the weekly report from
// their records and print its line indices instead.
int ExpensePrinting::PrepareReport(orvoui::CPrintInfo& info) {
    report_.lines.clear();
    m_printRows.clear();
    std::vector<int> rows;
    if (info.dialog.flags & mfc::PD_SELECTION) {
        rows = view_.List().GetSelectedRows();
        // An empty selection shows the information box and prints nothing.
        if (rows.empty()) {
            (void)mfc::ShowMessageBox(mfc::LoadString(IDS_PRINT_NO_SELECTION), mfc::LoadString(IDS_PRINT_CAPTION),
                                      mfc::MB_OK | mfc::MB_ICONINFORMATION);
            return 0;
        }
    } else {
        for (int r = 0; r < view_.List().GetItemCount(); ++r) rows.push_back(r);
    }
    // Details only: each print row is a list row.
    if (printOptions_.reportMode == 0) {
        for (int r : rows) m_printRows.push_back(static_cast<unsigned>(r));
        return 1;
    }
    rectables::CExpenseTable* table = view_.Table();
    if (!table) return 0;
    std::vector<const rectables::CExpenseRecord*> records;
    for (int r : rows) records.push_back(view_.List().RecordAt(r));
    // The rate lookup counter, the first-item flag and the row index are reset before each build.
    // This makes the first totals item of this report show the rates, and makes every item see the
    // count from this build alone.
    view_.Rates().m_rateLookupCount = 0;
    firstItemMade_ = 0;
    m_printRowIndex = 0;
    const ReportOptions options{printOptions_.convertCurrencies, printOptions_.reportCurrency, firstDayOfWeek_};
    // A failed build stops the report. Rates are asked through the view's rate table, with 0 as
    // the call's last argument.
    if (!report_.Build(records, *table, options, [this](RateTable& rates, int a, int b) {
            return view_.Rates().GetExchangeRate(rates, a, b, 0);
        }))
        return 0;
    for (std::size_t i = 0; i < report_.lines.size(); ++i) m_printRows.push_back(static_cast<unsigned>(i));
    return 1;
}

// Makes the item for one print row, or null when the row is out of range or there is no table. In
// the summary modes the row is a report line, handed over together with the line before it. In
// details mode the row is a list row, handed over with the record before it and its category name.
std::unique_ptr<orvoui::COrvoPrintItem> ExpensePrinting::CreatePrintItem(int row) {
    if (row < 0 || row >= static_cast<int>(m_printRows.size())) return nullptr;
    const rectables::CExpenseTable* table = view_.Table();
    if (!table) return nullptr;
    const auto at = static_cast<std::size_t>(row);
    if (printOptions_.reportMode != 0) {
        const std::size_t line = m_printRows[at];
        if (line >= report_.lines.size()) return nullptr;
        const ReportLine* previous = row > 0 ? &report_.lines[m_printRows[at - 1]] : nullptr;
        // Only the first totals item made after PrepareReport shows the rates, and only when
        // converting.
        const bool showRates = !firstItemMade_ && printOptions_.convertCurrencies;
        firstItemMade_ = 1;
        return std::make_unique<CExpenseTotalsItem>(
            summaryFonts_[0], summaryFonts_[1], m_baseFont, report_.lines[line], previous, *table, showRates,
            report_.rates, printOptions_.reportCurrency, view_.Rates().m_rateLookupCount, firstDayOfWeek_);
    }
    const rectables::CExpenseRecord* record = view_.List().RecordAt(static_cast<int>(m_printRows[at]));
    if (!record) return nullptr;
    const rectables::CExpenseRecord* previous =
        row > 0 ? view_.List().RecordAt(static_cast<int>(m_printRows[at - 1])) : nullptr;
    // The category name stays empty when there is no manager or the id is not found.
    std::string category;
    if (auto* manager = view_.Table()->GetCategoryManager())
        if (const auto* c = manager->FindIndex(record->GetCategoryId())) category = c->GetName();
    return std::make_unique<CExpenseRecordItem>(
        m_printFonts[0], m_printFonts[1], m_printFonts[2], *record, previous, *table, printOptions_.printNotes,
        view_.List().GetSortMode() == CExpenseListCtrl::kByType ? 1 : 0, category);
}

std::unique_ptr<orvoui::COrvoPrintItem> ExpensePrinting::CreatePageHeader() {
    // Heights use integer arithmetic: a base height of 33 gives a title of 33*14/10 = 46 and a
    // subtitle of 33*12/10 = 39.
    printer::Font title = m_baseFont, subtitle = m_baseFont;
    title.bold = true;
    title.height = m_baseFont.height * 14 / 10;
    subtitle.height = m_baseFont.height * 12 / 10;
    // The subtitle text is the name selected in the category combo.
    return std::make_unique<CExpensePageHeader>(title, subtitle, view_.CategoryCombo().GetSelName());
}

// Runs the details after the summary when both are asked for. Once the framework has stopped
// printing in mode 2, the mode becomes 0. The rows are prepared again over the same selection or
// all rows, and the base is called again for the new rows. Since the mode then stays 0, a later
// stop does not start another pass, and the options show mode 0 after the job.
void ExpensePrinting::OnPrepareDC(printer::DeviceContext& dc, orvoui::CPrintInfo& info) {
    COrvoUIComponentView::OnPrepareDC(dc, info);
    if (info.continuePrinting || printOptions_.reportMode != 2) return;
    // The summary is done: the details of the same rows follow.
    printOptions_.reportMode = 0;
    m_printRowIndex = 0;
    // If preparing fails, the job ends after the summary.
    if (!PrepareReport(info)) return;
    COrvoUIComponentView::OnPrepareDC(dc, info);
}

void ExpensePrinting::CreateSummaryFonts(printer::DeviceContext& dc) {
    // Nine points in device pixels, negated. At 300 dpi, 9*300/72 = 37 after truncation, so the
    // height is -37.
    const int height = -(9 * dc.GetDeviceCaps(printer::LOGPIXELSY) / 72);
    summaryFonts_[0] = printer::Font{kPrintFace, graphics::kBlack, height, false};
    summaryFonts_[1] = printer::Font{kPrintFace, graphics::kBlack, height, true};
}

// The summary fonts are made before the base begins printing, so they exist before any totals item
// is created.
void ExpensePrinting::OnBeginPrinting(printer::DeviceContext& dc, orvoui::CPrintInfo& info) {
    CreateSummaryFonts(dc);
    COrvoUIComponentView::OnBeginPrinting(dc, info);
}

void ExpensePrinting::OnEndPrinting(printer::DeviceContext& dc, orvoui::CPrintInfo& info) {
    // The report and rows are freed once the job ends; the test checks that the lines are empty
    // afterwards.
    report_.lines.clear();
    m_printRows.clear();
    COrvoUIComponentView::OnEndPrinting(dc, info);
}

std::string ExpensePrinting::PrintTitle() { return mfc::LoadString(IDS_EXPENSE_TITLE); }

}  // namespace orvo::expense
