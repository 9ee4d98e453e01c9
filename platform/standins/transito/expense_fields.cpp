/*
 * Backs the import and export field dialogs for expense text files. The CImpFlds constructor does
 * every check and the whole read and parse up front, keeping an error code and a reason, so its
 * DoModal only shows the file, the fields it recognised and the record count, and on OK fills the
 * caller's table through FillExpenseTable. CExpFlds does its checks inside DoModal, offers every
 * field, and on OK writes FormatExpenseText's output, reporting a failed write in a message box.
 * Both show their dialog through Run, which prefers a registered template for the id and otherwise
 * uses a layout built here. CanOpenExportFile makes the path checks that come before an export.
 */
#include "platform/standins/transito/expense_fields.h"

#include "platform/base/files/files.h"
#include "platform/base/standin/journal.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/standins/rectables/expense_table.h"
#include "platform/standins/transito/templates.h"
#include "platform/standins/transito/transito.h"
#include "platform/standins/transito/transito_log.h"

namespace orvo::transito {
namespace {

// Paths come in as Windows-1252 system texts, so each is turned to UTF-8 and then to the native
// form before any file call.
std::string Native(const std::string& path) { return text::ToNative(text::AnsiToUtf8(path)); }

// The dialogs' own layout: the file, its fields, a count; OK and Cancel.
mfc::DialogTemplate OwnTemplate(int id, const char* caption) {
    using mfc::ControlKind;
    // Sizes are dialog units: a 260 by 70 box with three labels on the left and OK above Cancel on
    // the right. Both dialogs get this same layout, so the export dialog also has a count label
    // under CImpFlds' id.
    mfc::DialogTemplate t{id, caption, 260, 70, "MS Sans Serif", 8, {}};
    t.controls.push_back({CImpFlds::kFileText, ControlKind::Label, "", 7, 7, 190, 10});
    t.controls.push_back({CImpFlds::kFieldsText, ControlKind::Label, "", 7, 22, 190, 20});
    t.controls.push_back({CImpFlds::kCountText, ControlKind::Label, "", 7, 46, 190, 10});
    t.controls.push_back({mfc::IDOK, ControlKind::Button, "OK", 203, 7, 50, 14, mfc::BS_DEFPUSHBUTTON});
    t.controls.push_back({mfc::IDCANCEL, ControlKind::Button, "Cancel", 203, 24, 50, 14});
    return t;
}

class FieldsDialog : public mfc::CDialog {
public:
    FieldsDialog(const char* name, const mfc::DialogTemplate& tpl, mfc::CWnd* parent, std::string file,
                 std::string fields, std::string count)
        : CDialog(name, tpl, parent), file_(std::move(file)), fields_(std::move(fields)), count_(std::move(count)) {}
    // The base initialisation runs first so that the controls exist before their texts are set.
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        SetDlgItemText(CImpFlds::kFileText, file_);
        SetDlgItemText(CImpFlds::kFieldsText, fields_);
        // An empty count leaves the label as the template has it. Export always passes an empty
        // count, so in the built layout its third label stays blank.
        if (!count_.empty()) SetDlgItemText(CImpFlds::kCountText, count_);
        return true;
    }

private:
    std::string file_, fields_, count_;
};

// Columns of -1 (unknown or repeated headers) are skipped and the rest are joined in column order,
// e.g. columns {0, -1, 2} give "Date, Amount".
std::string FieldList(const std::vector<int>& columns) {
    std::string list;
    for (int f : columns)
        if (f >= 0) list += (list.empty() ? "" : ", ") + ExpenseFieldNames()[static_cast<std::size_t>(f)];
    return list;
}

std::intptr_t Run(const char* name, int templateId, mfc::CWnd* parent, const std::string& file,
                  const std::string& fields, const std::string& count) {
    // Both built layouts are made on the first call and then reused for the rest of the run.
    static const mfc::DialogTemplate importTpl = OwnTemplate(CImpFlds::kTemplateId, "Import Fields");
    static const mfc::DialogTemplate exportTpl = OwnTemplate(CExpFlds::kTemplateId, "Export Fields");
    const mfc::DialogTemplate* tpl = mfc::FindDialogTemplate(templateId);
    // A template registered under the id wins; without one, any id other than the import one gets
    // the export layout.
    if (!tpl) tpl = templateId == CImpFlds::kTemplateId ? &importTpl : &exportTpl;
    // The dialog exists only for the modal run, and its DoModal answer is returned unchanged.
    FieldsDialog dialog(name, *tpl, parent, file, fields, count);
    return dialog.DoModal();
}

}  // namespace

CImpFlds::CImpFlds(mfc::CWnd* parent, std::uint32_t type, std::string templateName, std::string path,
                   rectables::CExpenseTable* table, int category, int* error)
    : parent_(parent),
      templateName_(std::move(templateName)),
      path_(std::move(path)),
      table_(table),
      category_(category) {
    // Checks run in this order and stop at the first failure: the EnterCall gate (a truthy answer
    // counts as a read failure), a missing table or a type with no separator, a missing file, a
    // file over the byte limit, a failed read, and then the parse.
    if (EnterCall("CImpFlds", std::to_string(type) + " " + path_))
        error_ = kErrReadFailure;
    else if (!table_ || SeparatorOf(type) == 0)
        error_ = kErrBadArgument;
    else {
        const std::string native = Native(path_);
        const files::FileStamp stamp = files::GetFileStamp(native);
        std::string data;
        if (!stamp.exists()) {
            error_ = kErrNoSuchFile;
            reason_ = files::ErrorText(files::kErrorFileNotFound);
        } else if (stamp.size > static_cast<std::int64_t>(kMaxImportBytes)) {
            error_ = kErrTooLarge;
            // The shift by 20 turns bytes into MiB and drops any remainder, so a limit that is not
            // a whole number of MiB is shown rounded down.
            reason_ = "It is larger than " + std::to_string(kMaxImportBytes >> 20) + " MiB.";
        } else if (!files::ReadWholeFile(native, &data)) {
            // A file that vanishes between the stamp and the read is still reported as no such
            // file.
            error_ = files::IsNotFound(files::GetLastError()) ? kErrNoSuchFile : kErrReadFailure;
            reason_ = files::ErrorText(files::GetLastError());
        } else {
            // A parse can succeed and still leave refused lines. error_ is then kOk and those
            // lines stay in text_.refused for GetRefused.
            error_ = ParseExpenseText(data, type, text_);
        }
    }
    // A reason already set from the system is kept. Otherwise kErrTooLarge here can only come from
    // the parse's record count, since the byte-size case set its own reason. Every other code,
    // kErrBadArgument and the gate's kErrReadFailure included, is told as the wrong kind of file.
    if (error_ != kOk && reason_.empty()) {
        if (error_ == kErrNoFields)
            reason_ = "Its first line names no field an expense has.";
        else if (error_ == kErrTooLarge)
            reason_ = "It holds more than " + std::to_string(kMaxImportRecords) + " records.";
        else
            reason_ = "It is not a text file of this type.";
    }
    // The caller's code is written last and only when a pointer was given.
    if (error) *error = error_;
}

std::intptr_t CImpFlds::DoModal() {
    standin::Journal("Transito", "CImpFlds " + path_);
    // After any construction error no window is shown and the table is left untouched.
    if (error_ != kOk) return mfc::IDCANCEL;
    const std::intptr_t result = Run("CImpFlds", kTemplateId, parent_, path_, FieldList(text_.columns),
                                     std::to_string(text_.rows.size()) + " records");
    // Only OK fills the table; after Cancel, added_ stays 0. The records go straight into the
    // caller's table.
    if (result == mfc::IDOK) added_ = FillExpenseTable(text_, *table_, category_);
    (void)EnterCall("= " + std::to_string(result), "");
    return result;
}

CExpFlds::CExpFlds(mfc::CWnd* parent, std::uint32_t type, std::string path, rectables::CExpenseTable* table)
    : parent_(parent), type_(type), path_(std::move(path)), table_(table) {}

std::intptr_t CExpFlds::DoModal() {
    standin::Journal("Transito", "CExpFlds " + path_);
    // Unlike the import, these checks run only when the dialog is asked for. They fail as -1, the
    // same answer as a window that cannot be made.
    if (EnterCall("CExpFlds", std::to_string(type_) + " " + path_)) return -1;
    if (!table_ || SeparatorOf(type_) == 0) return -1;
    std::vector<int> all;
    // Export always offers every field, in the fixed field order.
    for (int i = 0; i < kExpenseFieldCount; ++i) all.push_back(i);
    std::intptr_t result = Run("CExpFlds", kTemplateId, parent_, path_, FieldList(all), "");
    // The text is built only after OK. A failed write is shown and turned into IDCANCEL, so the
    // caller never takes the file as written.
    if (result == mfc::IDOK && !files::WriteWholeFile(Native(path_), FormatExpenseText(*table_, type_))) {
        (void)mfc::ShowMessageBox(
            "The file " + path_ + " could not be written: " + files::ErrorText(files::GetLastError()), "Export",
            mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
        result = mfc::IDCANCEL;
    }
    (void)EnterCall("= " + std::to_string(result), "");
    return result;
}

bool CanOpenExportFile(std::uint32_t type, const std::string& path, std::string& errorText) {
    (void)EnterCall("CanOpenExportFile", std::to_string(type) + " " + path);
    // errorText is cleared first, so a true answer always leaves it empty. The checks stop at the
    // first failure.
    errorText.clear();
    if (SeparatorOf(type) == 0) {
        errorText = "This file type cannot be exported as text.";
        return false;
    }
    if (path.empty()) {
        errorText = "Filename is invalid.";
        return false;
    }
    const std::string native = Native(path);
    const std::string folder = text::FolderPart(native);
    // A path with no folder part skips the folder check.
    if (!folder.empty() && !files::DirectoryExists(folder)) {
        errorText = "The folder of " + path + " does not exist.";
        return false;
    }
    const std::uint32_t attrs = files::GetAttributes(native);
    // Attributes that cannot be read, as for a file not there yet, pass both checks. So a new file
    // in an existing folder is accepted.
    if (attrs != files::kInvalidAttributes && (attrs & files::kAttrDirectory)) {
        errorText = path + " is a folder.";
        return false;
    }
    if (attrs != files::kInvalidAttributes && (attrs & files::kAttrReadOnly)) {
        errorText = path + " is read-only.";
        return false;
    }
    return true;
}

}  // namespace orvo::transito
