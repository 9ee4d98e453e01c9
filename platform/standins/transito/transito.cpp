/*
 * Records each call in a process-wide call log and answers the injected failures, then gives the
 * address application its import field list, its file loading and its field-mapping dialog. The
 * call log, the start counter and the fault switches are function-local statics, so every caller
 * in the process shares one of each; only the faults are guarded by a mutex here. CGetImportFields
 * builds descriptors from an ImportMap, and LoadImportData fills its rows. CSubImpFlds builds a
 * fresh descriptor list on each DoModal, overlays its field-order text, runs FieldsDialog on those
 * descriptors, and writes the text back only after a clean OK.
 */
#include "platform/standins/transito/transito.h"

#include <charconv>
#include <mutex>

#include "platform/base/faults/faults.h"
#include "platform/base/files/files.h"
#include "platform/base/standin/call_log.h"
#include "platform/base/standin/journal.h"
#include "platform/base/text/text.h"
#include "platform/desktop/mfc/controls.h"
#include "platform/desktop/mfc/dialog.h"
#include "platform/standins/rectables/address_table.h"
#include "platform/standins/transito/transito_log.h"

namespace orvo::transito {
namespace {

standin::CallLog<bool>& Log() {
    // An object, not a leaked pointer: the library may be unloaded with
    // the module that loaded it.
    static standin::CallLog<bool> log;
    return log;
}
standin::StartCall& Start() {
    static standin::StartCall start;
    return start;
}

struct Faults {
    std::mutex mu;
    faults::FailSwitches<std::string> ops;
};
Faults& TheFaults() {
    static Faults f;
    return f;
}

}  // namespace

// Records the call; true when it is to fail.
bool EnterCall(std::string_view op, const std::string& args) {
    (void)Log().Enter(std::string(op) + (args.empty() ? "" : " " + args));
    // The log entry is written before the fault is checked, so a call made to fail still shows in
    // the log; Take uses up the request, so only the next call of that op fails.
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> lock(f.mu);
    return f.ops.Take(op).has_value();
}

namespace {

bool Enter(std::string_view op, const std::string& args) { return EnterCall(op, args); }

// Array order is import order: entry i is descriptor i and, by default, source column i, so Custom
// 1 sits at index 14 and Note and Private at 18 and 19.
constexpr ImportMapEntry kAddressMap[] = {
    {"Last Name", 255}, {"First Name", 255}, {"Title", 255},    {"Company", 255}, {"Phone 1", 255},
    {"Phone 2", 255},   {"Phone 3", 255},    {"Phone 4", 255},  {"Phone 5", 255}, {"Address", 255},
    {"City", 255},      {"State", 255},      {"Zip Code", 255}, {"Country", 255}, {"Custom 1", 255},
    {"Custom 2", 255},  {"Custom 3", 255},   {"Custom 4", 255}, {"Note", 4095},   {"Private", 1},
};
constexpr int kCustomFirst = 14;

// Trims spaces at both ends and accepts only a whole non-negative decimal number: " 12 " gives 12,
// while "", "-1", "3x" and a value too large for int give nullopt.
std::optional<int> ColumnOf(const std::string& text) {
    std::string_view s = text;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
    return v;
}

// The dialog's own layout: a row a field.
const mfc::DialogTemplate& OwnTemplate() {
    // Built once: a label for the file, then one row per map entry 14 units apart from y 22, and
    // the height 40 + 14 * 20 = 320 leaves room for twenty rows; each name label is 2 units below
    // its edit to line up with it.
    static const mfc::DialogTemplate tpl = [] {
        using mfc::ControlKind;
        mfc::DialogTemplate t{CSubImpFlds::kTemplateId, "Import Fields", 260, 40 + 14 * 20, "MS Sans Serif", 8, {}};
        t.controls.push_back({CSubImpFlds::kFileText, ControlKind::Label, "", 7, 7, 190, 10});
        for (int i = 0; i < DeviceABMap.count; ++i) {
            const int y = 22 + 14 * i;
            t.controls.push_back({mfc::IDC_STATIC, ControlKind::Label, kAddressMap[i].name, 7, y + 2, 80, 10});
            t.controls.push_back({CSubImpFlds::kFirstColumn + i, ControlKind::Edit, "", 90, y, 40, 12});
            t.controls.push_back({CSubImpFlds::kFirstSkip + i, ControlKind::CheckBox, "Skip", 140, y, 50, 12});
        }
        t.controls.push_back({mfc::IDOK, ControlKind::Button, "OK", 203, 7, 50, 14, mfc::BS_DEFPUSHBUTTON});
        t.controls.push_back({mfc::IDCANCEL, ControlKind::Button, "Cancel", 203, 24, 50, 14});
        return t;
    }();
    return tpl;
}

// Holds a reference to the caller's descriptor vector, so it must not outlive the vector; DoModal
// keeps both on its own stack.
class FieldsDialog : public mfc::CDialog {
public:
    FieldsDialog(const mfc::DialogTemplate& tpl, mfc::CWnd* parent, std::string caption, std::string file,
                 std::vector<CImportField>& fields)
        : CDialog("CSubImpFlds", tpl, parent), caption_(std::move(caption)), file_(std::move(file)), fields_(fields) {}
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        if (!caption_.empty()) SetWindowText(caption_);
        SetDlgItemText(CSubImpFlds::kFileText, file_);
        // Control ids are offsets from kFirstColumn and kFirstSkip by descriptor index, matching
        // the ids OwnTemplate lays out.
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const int id = static_cast<int>(i);
            SetDlgItemText(CSubImpFlds::kFirstColumn + id, std::to_string(fields_[i].column));
            Item<mfc::CCheckBox>(CSubImpFlds::kFirstSkip + id).SetCheck(fields_[i].skip ? 1 : 0);
        }
        return true;
    }
    // A column that does not read leaves that descriptor's column and skip unchanged and sets
    // bad_, but the other rows are still read and the dialog still closes with OK; the caller
    // looks at Bad().
    void OnOK() override {
        bad_ = false;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const int id = static_cast<int>(i);
            const std::optional<int> column = ColumnOf(GetDlgItemText(CSubImpFlds::kFirstColumn + id));
            if (!column) {
                bad_ = true;
                continue;
            }
            fields_[i].column = *column;
            fields_[i].skip = Item<mfc::CCheckBox>(CSubImpFlds::kFirstSkip + id).GetCheck() != 0 ? 1 : 0;
        }
        CDialog::OnOK();
    }
    bool Bad() const { return bad_; }

private:
    std::string caption_, file_;
    std::vector<CImportField>& fields_;
    bool bad_ = false;
};

}  // namespace

// The count comes from the array itself, so it is 20.
const ImportMap DeviceABMap{kAddressMap, static_cast<int>(std::size(kAddressMap))};

void InitImpExp5DLL() {
    // Run gives the line to record, which is "InitImpExp5DLL failed" for a failed start; the same
    // line goes to the journal and the call log.
    const std::string line = Start().Run("InitImpExp5DLL");
    standin::Journal("Transito", line);
    (void)Log().Enter(line);
}
int InitCountForTesting() { return Start().Started(); }
void FailNextInitForTesting() { Start().FailNext(); }

CGetImportFields::CGetImportFields(int application, const ImportMap& map) {
    // A made-to-fail construction and any application other than kAddressApplication, or a map
    // without entries, leave the list empty; each descriptor reads column i with no skip.
    if (Enter("CGetImportFields", std::to_string(application))) return;
    if (application != kAddressApplication || !map.entries) return;
    for (int i = 0; i < map.count; ++i) fields_.push_back({map.entries[i].name, i, 0, map.entries[i].maxLength});
}

CImportField* CGetImportFields::GetField(int i) {
    return i >= 0 && i < GetFieldCount() ? &fields_[static_cast<std::size_t>(i)] : nullptr;
}

int CGetImportFields::LoadImportData(int flags, const char* path) {
    // An injected failure returns before the clearing below, so the rows of the previous load are
    // still held; every other outcome starts from empty rows and refusals.
    if (Enter("LoadImportData", std::to_string(flags) + " " + (path ? path : "(null)"))) return kErrReadFailure;
    rows_.clear();
    refused_.clear();
    if (flags != 0 || !path) return kErrBadArgument;
    if (fields_.empty()) return kErrNoFields;
    const std::string native = text::ToNative(text::AnsiToUtf8(path));
    const files::FileStamp stamp = files::GetFileStamp(native);
    if (!stamp.exists()) return kErrNoSuchFile;
    // A file of exactly kMaxImportBytes is accepted; the stamp check refuses a larger one before
    // any of it is read.
    if (stamp.size > static_cast<std::int64_t>(kMaxImportBytes)) return kErrTooLarge;
    std::string data;
    if (!files::ReadWholeFile(native, &data))
        return files::IsNotFound(files::GetLastError()) ? kErrNoSuchFile : kErrReadFailure;
    if (data.size() > kMaxImportBytes) return kErrTooLarge;  // grown since it was measured
    const text::ImportedText imported = text::ReadImportedText(data);
    // A body that is not in a Unicode form keeps its bytes, and every row is kept with nothing
    // refused.
    if (!imported.utf8) {
        rows_ = ParseCommaSeparated(imported.body);
        return kOk;
    }
    std::vector<TextRow> rows = ParseSeparatedWithOffsets(imported.body, ',');
    std::size_t counted = 0;  // line ends are counted up to here
    int line = 1;
    for (TextRow& row : rows) {
        const char* why = RowToAnsi(imported, row.fields);
        if (!why) {
            rows_.push_back(std::move(row.fields));
            continue;
        }
        line += LineEndsIn(imported.body, counted, row.offset);
        counted = row.offset;
        refused_.push_back({line, why});
    }
    return kOk;
}

CSubImpFlds::CSubImpFlds(mfc::CWnd* parent, int, std::string file, std::string title, rectables::CBaseTable* table, int,
                         int* error, std::string fieldOrder)
    : parent_(parent),
      file_(std::move(file)),
      title_(std::move(title)),
      error_(error),
      fieldOrder_(std::move(fieldOrder)) {
    for (int i = 0; i < DeviceABMap.count; ++i) names_.push_back(kAddressMap[i].name);
    // An address table names the custom fields by its labels.
    if (auto* address = dynamic_cast<rectables::CAddressTable*>(table)) {
        for (int n = 1; n <= 4; ++n) {
            const std::string label = address->GetCustomLabel(n);
            if (!label.empty()) names_[static_cast<std::size_t>(kCustomFirst + n - 1)] = label;
        }
    }
}

std::intptr_t CSubImpFlds::DoModal() {
    const std::string line = "CSubImpFlds " + title_;
    // The journal entry is made even when the dialog is made to fail; the call log gets the entry
    // through Enter.
    standin::Journal("Transito", line);
    if (Enter("CSubImpFlds", title_)) {
        if (error_) *error_ = -1;
        (void)Log().Enter("= -1");
        return -1;
    }
    // Descriptors start from the defaults (column i, no skip) on every call, then the stored text
    // overlays them, so pieces the text lacks fall back to the defaults.
    std::vector<CImportField> fields;
    for (int i = 0; i < DeviceABMap.count; ++i)
        fields.push_back({names_[static_cast<std::size_t>(i)], i, 0, kAddressMap[i].maxLength});
    ReadFieldOrder(fieldOrder_, fields);
    // A dialog template registered under kTemplateId is used in place of the built-in layout.
    const mfc::DialogTemplate* tpl = mfc::FindDialogTemplate(kTemplateId);
    FieldsDialog dialog(tpl ? *tpl : OwnTemplate(), parent_, title_, file_, fields);
    const std::intptr_t result = dialog.DoModal();
    // Cancel gives error 0 and keeps the text; only an OK with a column that did not read gives 1.
    if (error_) *error_ = result == mfc::IDOK && dialog.Bad() ? 1 : 0;
    if (result == mfc::IDOK && !dialog.Bad()) fieldOrder_ = FormatFieldOrder(fields);
    (void)Log().Enter("= " + std::to_string(result));
    return result;
}

std::vector<std::string> CallLogForTesting() { return Log().Lines(); }
void ClearCallLogForTesting() { Log().Clear(); }
// Queues one failure for `op` under the same mutex EnterCall takes.
void FailNextCallForTesting(std::string_view op) {
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> lock(f.mu);
    f.ops.FailNext(std::string(op), true);
}

}  // namespace orvo::transito
