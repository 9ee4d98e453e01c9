#include "modules/expense/expense_doc.h"

#include "modules/expense/archive_head.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/transfer.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/file_dialog.h"
#include "platform/desktop/mfc/format.h"
#include "platform/desktop/mfc/window.h"
#include "platform/desktop/ui/application.h"
#include "platform/desktop/uistate/uistate.h"
#include "platform/standins/orvoshare/orvoshare.h"
#include "platform/standins/rectables/rectables.h"

namespace orvo::expense {
namespace {

using rectables::CExpenseIterator;
using rectables::CExpenseRecord;

int ModuleMessage(const std::string& text, unsigned type) {
    return mfc::ShowMessageBox(text, mfc::AfxGetModuleState()->appName, type);
}

std::string Native(const std::string& path) { return text::ToNative(text::AnsiToUtf8(path)); }

// Two system paths naming one file (the same file reached by two names, or
// by names that differ in case only, included); two missing files are the
// same when their names are.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    const std::string na = files::ResolveCase(files::FullPath(Native(a)));
    const std::string nb = files::ResolveCase(files::FullPath(Native(b)));
    return files::SameFile(na, nb) || na == nb;
}

// The drive and folder part of a path, as the folder's text with its final
// separator.
std::string DriveAndFolder(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

}  // namespace

CExpenseDoc::CExpenseDoc() : title_(mfc::LoadString(IDS_EXPENSE)) {
    TransferFieldSeparator() = "\t";
    OnCommand(ID_OPEN_ARCHIVE, [this] { OnOpenArchive(); });
    OnCommand(ID_RELOAD, [this] { OnReload(); });
    OnCommand(ID_IMPORT, [this] { OnImport(); });
    OnCommand(ID_EXPORT, [this] { OnExport(); });
}

CExpenseDoc::~CExpenseDoc() { DeleteContents(); }

void CExpenseDoc::DeleteContents() {
    table_.reset();
    UndoInfo().Clear();
}

bool CExpenseDoc::IsOpenFile(const std::string& path) const {
    return SameFile(path, dataPath_) || SameFile(path, GetArchivePath());
}

void CExpenseDoc::RemoveView(CExpenseDocView* view) { std::erase(views_, view); }

void CExpenseDoc::UpdateAllViews(int hint, void* hintObject) {
    for (CExpenseDocView* v : views_) v->OnUpdate(hint, hintObject);
}

rectables::CCategoryMgr* CExpenseDoc::GetCategoryManager() { return table_ ? table_->GetCategoryManager() : nullptr; }

bool CExpenseDoc::OpenTable(const std::string& path) {
    orvocore::CWaitCursor wait;
    table_ = std::make_unique<rectables::CExpenseTable>();
    rectables::basetable_DisableYield(1);
    const int result = table_->OpenFrom(path, 0);
    const bool ok = result == rectables::kOk || result == rectables::kErrNoSuchFile;
    if (result == rectables::kErrNoSuchFile && GetArchivePath().empty()) {
        // A new data file starts with two categories.
        rectables::CCategoryMgr* categories = table_->GetCategoryManager();
        for (int id : {IDS_CATEGORY_NEW_YORK, IDS_CATEGORY_PARIS}) {
            rectables::CCategory category(mfc::LoadString(id));
            (void)categories->Add(category);
        }
    }
    if (!ok) {
        failedOpen_ = path;
        failedCode_ = result;
        // The system's reason, but for a folder, where it would say "Access
        // is denied." of something no permission could make readable.
        failedSystemCode_ =
            result == rectables::kErrReadFailure && !files::DirectoryExists(Native(path)) ? table_->LastFileError() : 0;
    } else if (failedOpen_ == path) {
        failedOpen_.clear();
    }
    table_->InitializeStrings();
    rectables::basetable_DisableYield(0);
    return ok;
}

bool CExpenseDoc::SaveTable(const std::string& path) {
    if (!table_) return false;
    orvocore::CWaitCursor wait;
    rectables::basetable_DisableYield(1);
    const int result = table_->SaveTo(path);
    const std::uint32_t systemError = result == rectables::kErrWriteFailure ? table_->LastFileError() : 0;
    rectables::basetable_DisableYield(0);
    // A write the system refused says the system's reason (links that loop,
    // a folder that is gone), not only that it failed.
    saveFailure_ = result == rectables::kOk ? std::string()
                   : systemError != 0       ? files::ErrorText(systemError)
                                            : rectables::ErrorText(result);
    return result == rectables::kOk;
}

bool CExpenseDoc::OpenData(const std::string& path) {
    if (!GetArchivePath().empty()) {
        // The host's switch cannot be refused: a failed save is shown and
        // the switch goes on.
        (void)SaveBeforeSwitch(GetArchivePath());
        SetArchivePath("");
    }
    // The list lets go of the old table's rows before the table goes.
    if (CExpenseDocView* view = GetFirstView()) view->ReleaseRows();
    DeleteContents();
    dataPath_ = path;
    UndoInfo().Clear();
    return OpenHeld(path);
}

bool CExpenseDoc::OpenHeld(const std::string& path) {
    readOnly_.clear();
    if (files::IsReadOnlyFile(Native(path))) {
        // No save could keep a change: none is taken, and nothing is held.
        readOnly_ = NotWritableText(path, files::kErrorAccessDenied);
    } else if (!hold_.Take(Native(path))) {
        const std::uint32_t why = files::GetLastError();
        if (why == files::kErrorPathNotFound) {
            // Nothing to read, and a save would make a folder nobody asked for.
            table_ = std::make_unique<rectables::CExpenseTable>();
            table_->InitializeStrings();
            failedOpen_ = path;
            return ShowReadOnly(FolderMissingText(path));
        }
        if (why == files::kErrorLockViolation)
            readOnly_ = mfc::AfxFormatStrings(mfc::LoadString(IDS_DATA_IN_USE), {path});
        else if (!hold_.UnusableLockFile().empty())
            readOnly_ = mfc::AfxFormatStrings(
                mfc::LoadString(IDS_HOLD_UNUSABLE),
                {path, text::Utf8ToAnsi(hold_.UnusableLockFile()), std::to_string(why), files::ErrorText(why)});
        else
            readOnly_ = NotWritableText(path, why);
    }
    if (!OpenTable(path)) {
        hold_.Release();
        readOnly_ = UnreadableText(path);
    }
    return readOnly_.empty() || ShowReadOnly(readOnly_);
}

std::string CExpenseDoc::UnreadableText(const std::string& path) const {
    // The system's reason when it refused the read; the table library's
    // when the bytes read are no expense table.
    if (failedSystemCode_ != 0)
        return mfc::AfxFormatStrings(mfc::LoadString(IDS_DATA_UNREADABLE),
                                     {path, std::to_string(failedSystemCode_), files::ErrorText(failedSystemCode_)});
    return mfc::AfxFormatStrings(mfc::LoadString(IDS_DATA_UNREADABLE),
                                 {path, std::to_string(failedCode_), rectables::ErrorText(failedCode_)});
}

std::string CExpenseDoc::FolderMissingText(const std::string& path) {
    // Through links, the folder that is missing is the one at their end.
    std::string shown = path, end;
    if (files::FollowLinks(Native(path), &end) && end != Native(path)) shown = text::Utf8ToAnsi(files::FullPath(end));
    return mfc::AfxFormatStrings(
        mfc::LoadString(IDS_DATA_FOLDER_MISSING),
        {shown, std::to_string(files::kErrorPathNotFound), files::ErrorText(files::kErrorPathNotFound)});
}

std::string CExpenseDoc::NotWritableText(const std::string& path, std::uint32_t code) {
    return mfc::AfxFormatStrings(mfc::LoadString(IDS_DATA_NOT_WRITABLE),
                                 {path, std::to_string(code), files::ErrorText(code)});
}

bool CExpenseDoc::ShowReadOnly(const std::string& reason) {
    readOnly_ = reason;
    ModuleMessage(reason, mfc::MB_OK | mfc::MB_ICONERROR);
    return false;
}

bool CExpenseDoc::RefuseChange() {
    if (readOnly_.empty()) return false;
    ModuleMessage(readOnly_, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
    return true;
}

bool CExpenseDoc::TableChanged() {
    if (!table_) return false;
    CExpenseIterator it(*table_);
    CExpenseRecord r(*table_, 1);
    for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0))
        if (r.IsAdded() || r.IsModified() || r.IsDeleted()) return true;
    return false;
}

bool CExpenseDoc::CloseData(const std::string& path) {
    UpdateAllViews(HINT_STORE_DISPLAY_STATE);
    std::string file = path;
    if (!GetArchivePath().empty()) {
        if (!TableChanged()) return true;
        file = GetArchivePath();
        // An archive keeps no deleted records and no pending statuses.
        (void)table_->PurgeDeletedRecords();
        CExpenseIterator it(*table_);
        CExpenseRecord r(*table_, 1);
        for (int s = it.FindFirst(r, 0); s == rectables::kOk; s = it.FindNext(r, 0)) (void)r.SetStatus(0);
    }
    // A file that could not be read, or that another host holds, is never
    // written over.
    if (!failedOpen_.empty() && SameFile(file, failedOpen_)) {
        saveFailure_ = rectables::ErrorText(rectables::kErrReadFailure);
        return false;
    }
    if (GetArchivePath().empty() && IsReadOnly()) return false;
    return SaveTable(file);
}

bool CExpenseDoc::SaveBeforeSwitch(const std::string& path) {
    // Read-only, nothing could change.
    if (IsReadOnly()) return true;
    if (CloseData(path)) return true;
    (void)ShowSaveFailed(path);
    return false;
}

std::string CExpenseDoc::ShowSaveFailed(const std::string& path) {
    const std::string file = GetArchivePath().empty() ? path : GetArchivePath();
    std::string text = mfc::AfxFormatStrings(mfc::LoadString(IDS_SAVE_FAILED), {file, saveFailure_});
    ModuleMessage(text, mfc::MB_OK | mfc::MB_ICONERROR);
    return text;
}

void CExpenseDoc::SendArchiveShown() {
    mfc::CFrameWnd* main = mfc::AfxGetModuleState()->mainWnd;
    ui::Application* app = ui::Application::current();
    if (!main || !app) return;
    ui::Message m;
    m.msg = WM_ARCHIVE_SHOWN;
    m.target = static_cast<ui::Control*>(uistate::WindowOfHandle(main->m_hWnd));
    if (!m.target) return;
    m.wParam = 0;
    m.lParam = reinterpret_cast<std::intptr_t>(GetArchivePath().c_str());
    app->sendMessage(m);
}

void CExpenseDoc::OnOpenArchive() {
    const std::string defaultExt = "EXA";
    const std::string initialName = "*." + defaultExt;
    const std::string filter = mfc::LoadString(IDS_ARCHIVE_FILTER);
    mfc::CFileDialog dialog(true, defaultExt.c_str(), initialName.c_str(),
                            mfc::OFN_HIDEREADONLY | mfc::OFN_NOCHANGEDIR | mfc::OFN_FILEMUSTEXIST, filter.c_str());
    dialog.m_ofn.lpstrTitle = mfc::LoadString(IDS_ARCHIVE_TITLE);
    dialog.m_ofn.lpstrInitialDir = orvoshare::DeleteBackslashOrSlash(DriveAndFolder(dataPath_));
    dialog.m_ofn.Flags |= mfc::OFN_EXPLORER;
    auto answer = dialog.DoModal();
    if (answer != mfc::IDOK && mfc::CommDlgExtendedError() != 0) {
        // Once more in the old style.
        dialog.m_ofn.Flags &= ~mfc::OFN_EXPLORER;
        answer = dialog.DoModal();
    }
    if (answer != mfc::IDOK) return;
    const std::string path = dialog.GetPathName();

    // The data file itself is refused too: archive mode would purge its
    // deleted records and clear the statuses the synchronisation needs.
    if (!ReadExpenseArchiveHead(path) || SameFile(path, dataPath_)) {
        ModuleMessage(mfc::AfxFormatStrings(mfc::LoadString(IDS_NOT_AN_ARCHIVE), {path, mfc::LoadString(IDS_EXPENSE)}),
                      mfc::MB_OK);
        return;
    }
    if (!SaveBeforeSwitch(dataPath_)) return;  // what is shown stays
    SetArchivePath("");
    if (CExpenseDocView* view = GetFirstView()) view->ReleaseRows();
    DeleteContents();
    SetArchivePath(path);
    readOnly_.clear();
    if (!OpenTable(path)) (void)ShowReadOnly(UnreadableText(path));
    SendArchiveShown();
    if (CExpenseDocView* view = GetFirstView()) view->OnInitialUpdate();
}

void CExpenseDoc::OnReload() {
    const std::string question =
        mfc::AfxFormatStrings(mfc::LoadString(IDS_RELOAD_QUESTION), {mfc::LoadString(IDS_EXPENSE)});
    if (ModuleMessage(question, mfc::MB_OKCANCEL) != mfc::IDOK) return;
    orvocore::CWaitCursor wait;
    UpdateAllViews(HINT_STORE_DISPLAY_STATE);
    if (CExpenseDocView* view = GetFirstView()) view->ReleaseRows();
    DeleteContents();
    // Nothing is saved first: changes not yet saved are dropped.
    if (GetArchivePath().empty())
        (void)OpenHeld(dataPath_);
    else if (!OpenTable(GetArchivePath()))
        (void)ShowReadOnly(UnreadableText(GetArchivePath()));
    if (CExpenseDocView* view = GetFirstView()) view->OnInitialUpdate();
}

}  // namespace orvo::expense
