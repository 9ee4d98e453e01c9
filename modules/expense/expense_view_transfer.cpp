// The view's part of import, export and Send To: records added from an
// imported table, the selection copied into a table for export, and the
// selection sent to a Send To target.
#include "modules/expense/expense_view_transfer.h"

#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_view.h"
#include "platform/desktop/mfc/window.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/orvoui/password.h"

namespace orvo::expense {
namespace {

int ViewMessage(const std::string& text, unsigned type) {
    return mfc::ShowMessageBox(text, mfc::AfxGetModuleState()->appName, type);
}

}  // namespace

void ExpenseTransfer::RouteCommands(mfc::CCmdTarget& target) {
    // Import and Export run in the document; the view says when they can.
    target.OnUpdateCommand(ID_IMPORT, [](mfc::CCmdUI* ui) { ui->Enable(true); });
    target.OnUpdateCommand(ID_EXPORT, [this](mfc::CCmdUI* ui) {
        // Something to export: a live record (deleted ones wait only for the
        // next synchronisation) neither archived nor a private one that is
        // hidden.
        bool any = false;
        if (rectables::CExpenseTable* table = view_.Table()) {
            rectables::CExpenseIterator it(*table);
            rectables::CExpenseRecord r(*table, 1);
            for (int s = it.FindFirst(r, 1); s == rectables::kOk && !any; s = it.FindNext(r, 1))
                any = !r.IsArchived() && !(r.IsPrivate() && view_.List().GetHidePrivate());
        }
        ui->Enable(any);
    });
    for (int id = ID_SEND_TO_FIRST; id <= ID_SEND_TO_LAST; ++id) {
        target.OnUpdateCommand(static_cast<unsigned>(id),
                               [this](mfc::CCmdUI* ui) { ui->Enable(view_.List().GetSelectedCount() > 0); });
        target.OnCommand(static_cast<unsigned>(id), [this, id] { OnSendTo(static_cast<unsigned>(id)); });
    }
}

void ExpenseTransfer::AddRecordsFrom(rectables::CExpenseTable& source) {
    CExpenseListCtrl& list = view_.List();
    rectables::CExpenseTable* table = view_.Table();
    if (!table) return;
    list.SetRedraw(false);
    list.DeselectAll();
    const int shown = view_.CategoryCombo().GetSelID();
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
        if (record.IsPrivate() && list.GetHidePrivate()) continue;
        const int row = list.InsertRecord(list.GetItemCount(), &record, false);
        if (row < 0) {
            (void)record.SetStatus(4);
            ViewMessage(mfc::LoadString(IDS_NO_MEMORY_FOR_EXPENSE), mfc::MB_OK | mfc::MB_ICONERROR);
            break;
        }
        list.SetItemSelected(row, true);
    }
    list.SortRows();
    if (appendFailed)
        ViewMessage(orvoshare::LoadShareString(orvoshare::IDS_APPEND_FAILED), mfc::MB_OK | mfc::MB_ICONWARNING);
    else
        view_.UpdateCardPane(1);
    list.SetRedraw(true);
}

int ExpenseTransfer::CopySelectionTo(rectables::CExpenseTable& target) {
    CExpenseListCtrl& list = view_.List();
    const std::vector<int> rows = list.GetSelectedRows();
    for (int row : rows) {
        const rectables::CExpenseRecord* record = list.RecordAt(row);
        if (!record) continue;
        rectables::CExpenseRecord copy(target, 1);
        if (target.AppendBlankRecord(copy) != rectables::kOk) break;
        (void)copy.Assign(*record);
    }
    return rows.empty() ? -1 : rows.front();
}

void ExpenseTransfer::OnSendTo(unsigned id) {
    CExpenseListCtrl& list = view_.List();
    if (view_.MaskPrivate() && list.SelectionHasPrivate() && !orvoui::PromptForPasswordWhileMasking()) return;
    if (const orvocore::CDragReceptacle* target =
            view_.ListDragManager()->GetReceptacle(static_cast<int>(id) - ID_SEND_TO_FIRST))
        (void)list.SendSelection(*target);
}

}  // namespace orvo::expense
