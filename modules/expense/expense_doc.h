// The expense module's one document: it owns the open expense table and
// knows which file it came from (the current user's data file as the host
// names it, or an expense archive shown in its place). It opens and saves
// the table, gives a new data file its two first categories, switches
// between the data file and an archive, reloads from disk and tells its
// views through update hints when the table is about to be saved or
// replaced. The table is written only by CloseData.
//
// Failures kept: an open failure other than "no such file" is remembered
// for that file, and CloseData then writes nothing over it and fails (a
// damaged, newer or held file is never replaced by an empty table). A save
// that fails before a switch of files shows one message naming the file.
//
// Writers: the data file on show is held (DataFileHold): one host at a time
// changes it; another waits for it, then shows it read-only. A read-only
// file (marked so, or mode 0444) is shown read-only from the start; a file
// that cannot be read, or whose folder is missing, is shown read-only too
// (an empty table). Read-only, every change is refused with a box naming why
// (RefuseChange) and nothing is saved.
//
// Paths are Windows-1252 system texts. The views are not owned. Interface
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/expense/data_hold.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/rectables/expense_table.h"

namespace orvo::expense {

// What the document needs of a view.
class CExpenseDocView {
public:
    virtual ~CExpenseDocView() = default;
    // An update hint (HINT_STORE_DISPLAY_STATE ...) with its object.
    virtual void OnUpdate(int hint, void* hintObject) = 0;
    // The list lets go of its rows before the table goes.
    virtual void ReleaseRows() = 0;
    virtual void OnInitialUpdate() = 0;
    // The rows selected in its list, and whether one of them is private.
    virtual int SelectedCount() const { return 0; }
    virtual bool SelectionHasPrivate() const { return false; }
};

// What hint 105 fills: the view's shown category in the second field.
struct ShownCategoryHint {
    std::int32_t reserved = 0;
    std::int32_t category = 16;
};

class CExpenseDoc : public mfc::CCmdTarget, public orvocore::CComponentDoc {
public:
    CExpenseDoc();
    ~CExpenseDoc() override;

    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    // Deletes the table and clears the undo object.
    void DeleteContents();

    // The host's OpenUserFile: shows the data file at `path` (an archive on
    // show is saved first when changed). True when the table was read and
    // may be changed; otherwise a box said why and it is shown read-only.
    bool OpenData(const std::string& path);
    // The host's CloseUserFile and every switch of files: saves what is
    // shown (a changed archive to itself, purged; else the table to
    // `path`). True when saved or nothing needed saving.
    bool CloseData(const std::string& path);
    // The box for a CloseData of `path` that failed; its text.
    std::string ShowSaveFailed(const std::string& path);

    // Why nothing may be changed in what is shown ("" when it may): the
    // text of the box that said so when it opened.
    const std::string& ReadOnlyReason() const { return readOnly_; }
    bool IsReadOnly() const { return !readOnly_.empty(); }
    // For every change a person or script asks for: false when it may be
    // made; true (the change refused, the reason shown in a box) when
    // what is shown is read-only.
    bool RefuseChange();

    rectables::CCategoryMgr* GetCategoryManager();
    rectables::CExpenseTable* GetTable() { return table_.get(); }
    CExpenseDocView* GetFirstView() const { return views_.empty() ? nullptr : views_.front(); }
    void AddView(CExpenseDocView* view) { views_.push_back(view); }
    void RemoveView(CExpenseDocView* view);
    void SetDataPath(const std::string& path) { dataPath_ = path; }
    const std::string& GetDataPath() const { return dataPath_; }
    const std::string& GetTitle() const { return title_; }
    // True when `path` names the data file or the archive on show, by
    // identity (another name of the same file included).
    bool IsOpenFile(const std::string& path) const;
    void UpdateAllViews(int hint, void* hintObject = nullptr);

    // A new table read from `path` ("no such file" is a new table).
    bool OpenTable(const std::string& path);
    bool SaveTable(const std::string& path);

    // Commands.
    void OnOpenArchive();
    void OnReload();

    // ---- import and export (expense_doc_transfer.cpp)
    void OnImport();
    void OnExport();
    // Reads the expense archive at `path` into `importTable` and maps its
    // categories into the document's; false (the box shown) when it is no
    // archive or cannot be read.
    bool ImportArchive(const std::string& path, rectables::CExpenseTable& importTable);
    void RemapImportCategories(rectables::CExpenseTable& importTable);
    // Appends to `target` a copy of every live record of `source` (neither
    // deleted nor archived; private ones only with `includePrivate`);
    // false at the first that cannot be added.
    static bool CopyForArchive(rectables::CExpenseTable& target, rectables::CExpenseTable& source, bool includePrivate);
    // Whether private records may be exported: asks the password while
    // they are masked and the selection (or all records) holds one.
    bool ConfirmPrivateExport(bool selection);

private:
    // CloseData before a switch: a failure is shown once, naming the file.
    bool SaveBeforeSwitch(const std::string& path);
    // Holds and reads the data file at `path`; read-only (and the box)
    // when it is a read-only file, or cannot be held or read. True when it
    // may be changed.
    bool OpenHeld(const std::string& path);
    // Shows `reason` in a box; what is shown is read-only from now on.
    // False.
    bool ShowReadOnly(const std::string& reason);
    // The box's text for a file the last OpenTable could not read.
    std::string UnreadableText(const std::string& path) const;
    // The box's text for a data file whose folder (through links, the
    // folder of the file at their end) does not exist.
    static std::string FolderMissingText(const std::string& path);
    // The box's text for a file no change to could be saved (the file
    // layer's `code` says why).
    static std::string NotWritableText(const std::string& path, std::uint32_t code);
    bool TableChanged();
    void SendArchiveShown();
    int ShownCategory();
    // A table for moving records: the document's currencies (and, with
    // `categories`, its categories).
    std::unique_ptr<rectables::CExpenseTable> MakeTransferTable(bool categories);

    std::unique_ptr<rectables::CExpenseTable> table_;
    std::string dataPath_;
    std::string title_;
    bool modified_ = false;
    // The file whose open failed (not "no such file"); never written over.
    std::string failedOpen_;
    // Why the last save failed, as the record tables word it.
    std::string saveFailure_;
    int failedCode_ = 0;
    // The file layer's code when the system refused that open's read (0
    // when the bytes read were found wrong).
    std::uint32_t failedSystemCode_ = 0;
    std::string readOnly_;
    DataFileHold hold_;
    std::vector<CExpenseDocView*> views_;
};

}  // namespace orvo::expense
