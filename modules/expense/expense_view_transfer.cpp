// The view's part of import, export and Send To: records added from an
// imported table, the selection copied into a table for export, and the
// selection sent to a Send To target.
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/mfc/window.h"
#include "platform/suite/orvoshare/orvoshare.h"
#include "platform/suite/orvoui/password.h"

namespace orvo::expense {
namespace {

int ViewMessage(const std::string& text, unsigned type) {
    return mfc::ShowMessageBox(text, mfc::AfxGetModuleState()->appName, type);
}

}  // namespace

void CExpenseView::AddRecordsFrom(rectables::CExpenseTable& source) {
    rectables::CExpenseTable* table = CurrencyTable();
    if (!table) return;
    list_.SetRedraw(false);
    list_.DeselectAll();
    const int shown = categoryCombo_.GetSelID();
    bool appendFailed = false;
    rectables::CExpenseIterator it(source);
    rectables::CExpenseRecord from(source, 1);
    for (int s = it.FindFirst(from, 0); s == rectables::kOk; s = it.FindNext(from, 0)) {
        if (from.IsDeleted() || from.IsArchived()) continue;
        rectables::CExpenseRecord record(*table, 1);
        if (table->AppendBlankRecord(record) != rectables::kOk) {
            appendFailed = true;
            break;
        }
        (void)record.Assign(from);
        record.SetRecordId(0);
        (void)record.SetStatus(1);
        // Under "all categories" each record keeps its own.
        record.SetCategoryId(shown == CExpenseListCtrl::kAllCategories ? from.GetCategoryId() : shown);
        if (record.IsPrivate() && list_.GetHidePrivate()) continue;
        const int row = list_.InsertRecord(list_.GetItemCount(), &record, false);
        if (row < 0) {
            (void)record.SetStatus(4);
            ViewMessage(mfc::LoadString(IDS_NO_MEMORY_FOR_EXPENSE), mfc::MB_OK | mfc::MB_ICONERROR);
            break;
        }
        list_.SetItemSelected(row, true);
    }
    list_.SortRows();
    if (appendFailed)
        ViewMessage(orvoshare::LoadShareString(orvoshare::IDS_APPEND_FAILED), mfc::MB_OK | mfc::MB_ICONWARNING);
    else
        UpdateCardPane(1);
    list_.SetRedraw(true);
}

int CExpenseView::CopySelectionTo(rectables::CExpenseTable& target) {
    const std::vector<int> rows = list_.GetSelectedRows();
    for (int row : rows) {
        const rectables::CExpenseRecord* record = list_.RecordAt(row);
        if (!record) continue;
        rectables::CExpenseRecord copy(target, 1);
        if (target.AppendBlankRecord(copy) != rectables::kOk) break;
        (void)copy.Assign(*record);
    }
    return rows.empty() ? -1 : rows.front();
}

void CExpenseView::OnSendTo(unsigned id) {
    if (maskPrivate_ && list_.SelectionHasPrivate() && !orvoui::PromptForPasswordWhileMasking()) return;
    if (const orvocore::CDragReceptacle* target = drag_.GetReceptacle(static_cast<int>(id) - ID_SEND_TO_FIRST))
        (void)list_.SendSelection(*target);
}

}  // namespace orvo::expense
