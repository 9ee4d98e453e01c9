// The document's import and export commands: text files through the import
// and export library's templates and field dialogs, expense archives
// through the table library.
#include <memory>

#include "modules/expense/archive_head.h"
#include "modules/expense/expense_doc.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/host_settings.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/desktop/mfc/format.h"
#include "platform/desktop/mfc/window.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/orvoui/orvoui.h"
#include "platform/standins/orvoui/password.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/transito/expense_fields.h"
#include "platform/standins/transito/templates.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseIterator;
using rectables::CExpenseRecord;
using rectables::CExpenseTable;

// Shows a message box titled with the module state's application name and returns its answer,
// which every caller in this file ignores.
int ModuleMessage(const std::string& text, unsigned type) {
    return mfc::ShowMessageBox(text, mfc::AfxGetModuleState()->appName, type);
}

// The dialogs' own layouts, for a language library without them.
const mfc::DialogTemplate& ProgressTemplate() {
    // A function-local static is built once and then kept, so TemplateOr may hand out a reference
    // to it that outlives the call.
    static const mfc::DialogTemplate t{IDD_IMPORT_PROGRESS,
                                       "Import",
                                       160,
                                       40,
                                       "MS Sans Serif",
                                       8,
                                       {{IDC_IMPORT_PROGRESS_TEXT, mfc::ControlKind::Label, "", 7, 14, 146, 10}}};
    return t;
}
const mfc::DialogTemplate& NoticeTemplate() {
    // OnExport goes on only when this notice returns IDOK, so Cancel or closing the box ends the
    // export.
    static const mfc::DialogTemplate t{
        IDD_PRIVATE_EXPORT_NOTICE,
        "Export",
        220,
        60,
        "MS Sans Serif",
        8,
        {{mfc::IDC_STATIC, mfc::ControlKind::Label, "Private records are hidden and will not be exported.", 7, 7, 206,
          20},
         {mfc::IDOK, mfc::ControlKind::Button, "OK", 53, 38, 50, 14, mfc::BS_DEFPUSHBUTTON},
         {mfc::IDCANCEL, mfc::ControlKind::Button, "Cancel", 113, 38, 50, 14}}};
    return t;
}
// The built-in layout `own` is used only when no dialog template with `id` is found.
const mfc::DialogTemplate& TemplateOr(int id, const mfc::DialogTemplate& own) {
    const mfc::DialogTemplate* t = mfc::FindDialogTemplate(id);
    return t ? *t : own;
}

// The modeless progress dialog shown while a file is read.
class ImportProgress {
public:
    // If Create fails, open_ stays false and Close does nothing, so the import goes on without a
    // progress window.
    ImportProgress() : dialog_("ImportProgress", TemplateOr(IDD_IMPORT_PROGRESS, ProgressTemplate())) {
        if (!dialog_.Create(nullptr)) return;
        open_ = true;
        dialog_.SetDlgItemText(IDC_IMPORT_PROGRESS_TEXT, mfc::LoadString(IDS_IMPORT_PROGRESS));
    }
    // Closing in the destructor removes the window on every return and `continue` of OnImport's
    // loop. Close resets open_, so calling it again after an explicit Close does nothing.
    ~ImportProgress() { Close(); }
    void Close() {
        if (open_) (void)dialog_.DestroyWindow();
        open_ = false;
    }

private:
    mfc::CDialog dialog_;
    bool open_ = false;
};

}  // namespace

// The views fill the hint through UpdateAllViews. If none of them sets it, the hint's initial
// value is returned.
int CExpenseDoc::ShownCategory() {
    ShownCategoryHint hint;
    UpdateAllViews(HINT_SHOWN_CATEGORY, &hint);
    return hint.category;
}

// Without an open document table, the new table is returned bare. Otherwise each custom currency
// is read at its index after the standard ones and stored in the same custom slot, so a record's
// currency index means the same in both tables. For example, custom slot 0 is read at
// GetStandardCurrencyCount() + 0.
std::unique_ptr<CExpenseTable> CExpenseDoc::MakeTransferTable(bool categories) {
    auto table = std::make_unique<CExpenseTable>();
    if (!table_) return table;
    table->SetDefaultCurrency(table_->GetDefaultCurrency());
    // Records may name a custom currency: the new table knows the same four.
    for (int i = 0; i < rectables::kCustomCurrencyCount; ++i) {
        rectables::CCurInfo info;
        (void)table_->GetCurrencyInfo(CExpenseTable::GetStandardCurrencyCount() + i, info);
        (void)table->SetCustomCurrency(i, info);
    }
    // Export asks for the categories so the archive carries them. Import does not: a text import
    // copies them itself, and an archive brings its own.
    if (categories) *table->GetCategoryManager() = *table_->GetCategoryManager();
    return table;
}

namespace {
// A template that did not read moves the types after it up a place, so a
// type picked by its place would be another one: the transfer stops there,
// naming each with the reason.
bool RefusedForTemplates(const transito::CAllTemplates& templates) {
    // No unreadable template means nothing to refuse.
    if (templates.GetUnreadable().empty()) return false;
    std::string why;
    // The reasons are joined with single spaces, and the first one gets no leading space.
    for (const transito::CAllTemplates::Unreadable& t : templates.GetUnreadable())
        why += (why.empty() ? "" : " ") +
               mfc::AfxFormatStrings(mfc::LoadString(IDS_TEMPLATE_UNREADABLE), {t.path, t.reason});
    ModuleMessage(why, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return true;
}
}  // namespace

void CExpenseDoc::OnImport() {
    // A refused change stops the command before any dialog appears.
    if (RefuseChange()) return;
    const std::string folder = orvoui::OUIGetProfileString("Core", "Path");
    // Templates come from the profile's Core Path folder with the extension TPE. The count read is
    // ignored; only unreadable templates stop the import.
    transito::CAllTemplates templates(16);
    (void)templates.ReadTemplates(folder, "TPE", 1);
    if (RefusedForTemplates(templates)) return;
    const std::string filter = templates.GetFilter();
    // Each failure below shows the file dialog again. Only Cancel or a finished import leaves the
    // loop.
    for (;;) {
        orvoshare::CImportFileDialog dialog(filter, mfc::AfxGetModuleState()->mainWnd,
                                            mfc::LoadString(IDS_IMPORT_TEXT));
        const int answer = dialog.DoModal();
        if (answer == mfc::IDCANCEL) return;
        const std::string path = dialog.GetPathName();
        // An answer other than OK or Cancel, or an empty path, reopens the dialog.
        if (answer != mfc::IDOK || path.empty()) continue;
        // The wait cursor is held by pointer so it can be dropped at the reset below, before any
        // dialog or message box appears.
        std::unique_ptr<orvocore::CWaitCursor> wait = std::make_unique<orvocore::CWaitCursor>();
        ImportProgress progress;
        int index = -1;
        // Filter entry 1 picks the type by file extension. An unknown extension (-1) falls back to
        // entry index minus one: entry 1 with an unknown extension gives type 0, and entry 3 gives
        // type 2.
        if (dialog.GetFilterIndex() == 1) index = templates.GetExtType(dialog.GetFileExt());
        if (index < 0) index = dialog.GetFilterIndex() - 1;
        std::uint32_t type = 0;
        const transito::CFileTypes* fileType = templates.GetFileType(index, &type);
        const std::string templateName = fileType ? fileType->m_templateName : std::string();
        std::unique_ptr<CExpenseTable> importTable = MakeTransferTable(false);
        wait.reset();
        // Without a document table or a file type for the index, the dialog opens again.
        if (!table_ || !fileType) {
            progress.Close();
            continue;
        }
        if (type != transito::kTypeExpenseArchive) {
            orvocore::CWaitCursor busy;
            *importTable->GetCategoryManager() = *table_->GetCategoryManager();
            int error = 0;
            // The field reader fills importTable from the file, given the category the views show.
            // A nonzero error is reported with the reader's reason, and the file dialog reopens.
            transito::CImpFlds fields(nullptr, type, templateName, path, importTable.get(), ShownCategory(), &error);
            progress.Close();
            if (error != 0) {
                ModuleMessage(
                    mfc::AfxFormatStrings(mfc::LoadString(IDS_IMPORT_FAILED), {path}) + " " + fields.GetReason(),
                    mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
                continue;
            }
            // If the field dialog is not confirmed, nothing is added and the file dialog opens
            // again.
            if (fields.DoModal() != mfc::IDOK) continue;
            // The views add the imported records.
            UpdateAllViews(HINT_ADD_RECORDS, importTable.get());
            std::string done = mfc::AfxFormatStrings(mfc::LoadString(IDS_RECORDS_IMPORTED),
                                                     {std::to_string(importTable->GetRecordCount())});
            const std::vector<transito::RefusedRow>& refused = fields.GetRefused();
            // The notice names how many rows were left out, plus the line and reason of the first
            // one. A warning icon replaces the information icon.
            if (!refused.empty())
                done += " " + mfc::AfxFormatStrings(mfc::LoadString(IDS_ROWS_LEFT_OUT),
                                                    {std::to_string(refused.size()),
                                                     std::to_string(refused.front().line), refused.front().reason});
            ModuleMessage(done, mfc::MB_OK | (refused.empty() ? mfc::MB_ICONINFORMATION : mfc::MB_ICONWARNING));
            return;
        }
        // The archive path reports how much the document's table grew, so the count is taken
        // before the views add the records.
        const int before = table_->GetRecordCount();
        // ImportArchive has already reported the failure.
        if (!ImportArchive(path, *importTable)) {
            progress.Close();
            continue;
        }
        UpdateAllViews(HINT_ADD_RECORDS, importTable.get());
        progress.Close();
        ModuleMessage(mfc::AfxFormatStrings(mfc::LoadString(IDS_RECORDS_IMPORTED),
                                            {std::to_string(table_->GetRecordCount() - before)}),
                      mfc::MB_OK | mfc::MB_ICONINFORMATION);
        return;
    }
}

bool CExpenseDoc::ImportArchive(const std::string& path, CExpenseTable& importTable) {
    // The wait cursor covers the head check, the read and the remap.
    orvocore::CWaitCursor wait;
    // A good head over a body that does not read is no archive either.
    auto refuse = [&] {
        ModuleMessage(mfc::AfxFormatStrings(mfc::LoadString(IDS_NOT_AN_ARCHIVE), {path, mfc::LoadString(IDS_EXPENSE)}),
                      mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
        return false;
    };
    if (!ReadExpenseArchiveHead(path)) return refuse();
    importTable.InitializeStrings();
    const int result = importTable.OpenFrom(path, 0);
    // Only kOk and kErrNoSuchFile count as read; any other result is refused before categories are
    // touched.
    if (result != rectables::kOk && result != rectables::kErrNoSuchFile) return refuse();
    RemapImportCategories(importTable);
    return true;
}

// AdjustCategoryIndices fills `map` from the import's category indices to the document's. The
// array starts zeroed, so an index it leaves unset maps to 0. Each record is then rewritten in
// place; for example, a record with category -1 gets map[0].
void CExpenseDoc::RemapImportCategories(CExpenseTable& importTable) {
    if (!table_) return;
    int map[16] = {};
    orvoshare::AdjustCategoryIndices(ShownCategory(), *table_->GetCategoryManager(), *importTable.GetCategoryManager(),
                                     map);
    CExpenseIterator it(importTable);
    CExpenseRecord r(importTable, 1);
    for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0)) {
        const int c = r.GetCategoryId();
        // A category index the format cannot hold goes with the unfiled ones.
        r.SetCategoryId(c >= 0 && c < rectables::kCategoryCount ? map[c] : map[0]);
    }
}

// Deleted and archived records are skipped, and so are private ones unless includePrivate is set.
// Each kept record is appended blank and then assigned from the source. The first failed append
// returns false, leaving the rows copied so far in target.
bool CExpenseDoc::CopyForArchive(CExpenseTable& target, CExpenseTable& source, bool includePrivate) {
    CExpenseIterator it(source);
    CExpenseRecord r(source, 1);
    for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0)) {
        if (r.IsDeleted() || r.IsArchived() || (!includePrivate && r.IsPrivate())) continue;
        CExpenseRecord copy(target, 1);
        if (target.AppendBlankRecord(copy) != rectables::kOk) return false;
        (void)copy.Assign(r);
    }
    return true;
}

bool CExpenseDoc::ConfirmPrivateExport(bool selection) {
    // With masking off, or without a view, no password is asked.
    if (ReadHostSettings().maskPrivate == 0) return true;
    CExpenseDocView* view = GetFirstView();
    if (!view) return true;
    bool found = false;
    // For a selection the view answers. For all records the table is scanned, and the scan stops
    // at the first live private record.
    if (selection) {
        found = view->SelectionHasPrivate();
    } else if (table_) {
        CExpenseIterator it(*table_);
        CExpenseRecord r(*table_, 1);
        for (int s = it.FindFirst(r, 0); s == rectables::kOk && !found; s = it.FindNext(r, 0))
            found = !r.IsDeleted() && !r.IsArchived() && r.IsPrivate();
    }
    // The password is asked only when such a record is found, and its result decides.
    return !found || orvoui::PromptForPasswordWhileMasking();
}

void CExpenseDoc::OnExport() {
    UpdateAllViews(HINT_STORE_DISPLAY_STATE);
    // When private records are hidden, the notice must be accepted first; anything but OK ends the
    // export.
    const bool includePrivate = ReadHostSettings().showPrivate != 0;
    if (!includePrivate) {
        mfc::CDialog notice("PrivateExportNotice", TemplateOr(IDD_PRIVATE_EXPORT_NOTICE, NoticeTemplate()));
        if (notice.DoModal() != mfc::IDOK) return;
    }
    transito::CAllTemplates templates(16);
    (void)templates.ReadTemplates("", "", 0);
    if (RefusedForTemplates(templates)) return;
    const std::string filter = templates.GetFilter();
    CExpenseDocView* view = GetFirstView();
    const bool rowsSelected = view && view->SelectedCount() > 0;
    for (;;) {
        orvoshare::CExportFileDialog dialog(nullptr, mfc::LoadString(IDS_EXPORT_TEXT), filter,
                                            mfc::AfxGetModuleState()->mainWnd, rowsSelected ? 3 : 1,
                                            rowsSelected ? 2 : 1);
        // Any answer but OK ends the export; an empty path reopens the dialog with a message.
        if (dialog.DoModal() != mfc::IDOK) return;
        std::string path = dialog.GetPathName();
        if (path.empty()) {
            ModuleMessage(mfc::LoadString(IDS_FILENAME_INVALID), mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
            continue;
        }
        // Range 1 means all records; any other range means the selection, and that decides which
        // private check runs.
        const bool all = dialog.GetRange() == 1;
        if (!ConfirmPrivateExport(!all)) return;
        if (!table_) return;
        std::unique_ptr<orvocore::CWaitCursor> wait = std::make_unique<orvocore::CWaitCursor>();
        std::uint32_t type = 0;
        // A filter index with no file type reopens the dialog. Resetting the wait cursor's pointer
        // at the end of the iteration also releases the cursor.
        if (!templates.GetFileType(dialog.GetFilterIndex() - 1, &type)) continue;
        // All records always go to an ".exa" file; the selection to the name
        // as chosen.
        if (type == transito::kTypeExpenseArchive && all) path = text::ChangeExtension(path, ".exa");
        // Written over the open file, the export would take the place of
        // every record not in it.
        if (IsOpenFile(path)) {
            // The cursor is released before the message box.
            wait.reset();
            ModuleMessage(mfc::AfxFormatStrings(mfc::LoadString(IDS_EXPORT_OVER_OPEN_FILE), {path}),
                          mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
            continue;
        }
        // The table stays null only for all records going to a text file while private records are
        // shown. That export then reads the document's table directly.
        std::unique_ptr<CExpenseTable> table;
        if (all) {
            // Hidden private records stay out of a text file too: hiding
            // asks no password, so a plain file would hand them over.
            if (type == transito::kTypeExpenseArchive || !includePrivate) {
                table = MakeTransferTable(true);
                // A failed copy reopens the dialog.
                if (!CopyForArchive(*table, *table_, includePrivate)) continue;
            }
        } else {
            table = MakeTransferTable(true);
            // The views copy the selected rows into the new table.
            UpdateAllViews(HINT_COPY_SELECTION, table.get());
        }
        if (type == transito::kTypeExpenseArchive) {
            std::string error;
            // A failure with an empty error text shows no message; the dialog just reopens.
            const int result = table->ExportTo(path, error);
            wait.reset();
            if (result != rectables::kOk) {
                if (!error.empty()) ModuleMessage(error, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
                continue;
            }
            ModuleMessage(mfc::LoadString(IDS_EXPORT_DONE), mfc::MB_OK | mfc::MB_ICONINFORMATION);
            return;
        }
        // A null table means the document's own table is exported.
        transito::CExpFlds fields(nullptr, type, path, table ? table.get() : table_.get());
        std::string error;
        // The target file is checked before the field dialog is shown. The dialog's answer is
        // ignored, and the export ends either way.
        if (transito::CanOpenExportFile(type, path, error)) {
            wait.reset();
            (void)fields.DoModal();
            return;
        }
        wait.reset();
        // After the message, the file dialog opens again.
        ModuleMessage(error, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    }
}

}  // namespace orvo::expense
