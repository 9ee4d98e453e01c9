/*
 * Hands a selection of expense records to one of three targets. Fields turns each record into nine
 * texts in column order, and both automation paths build on it. TransferToWordProcessor drives a
 * word processor through numbered commands on its dispatch object: it inserts a heading line and
 * one separator-joined line per record, then turns the selection into a table.
 * TransferToSpreadsheet writes headings into row 2 and records from row 3. ClipboardText builds
 * the plain-text version that TransferToClipboard passes along with the records, while the
 * separator and the held second word-processor object are module-wide statics shared by every
 * transfer.
 */
#include "modules/expense/transfer.h"

#include "modules/expense/currency.h"
#include "modules/expense/expense_clip.h"
#include "modules/expense/expense_ids.h"
#include "modules/expense/expense_list.h"
#include "platform/desktop/com/ole.h"
#include "platform/desktop/mfc/module_state.h"

namespace orvo::expense {
namespace {

using com::VARIANT;

// The second automation object of an old word processor: never released
// before the module goes.
com::IDispatch*& HeldWordBasic() {
    // A function-local static, so ReleaseHeldWordBasic, HoldsWordBasic and TransferToWordProcessor
    // all read and write the same single slot.
    static com::IDispatch* held = nullptr;
    return held;
}

constexpr int kWordFileNew = 301, kWordFileNewDefault = 306, kWordPageSetup = 178, kWordStartOfLine = 49169,
              kWordInsert = 32786, kWordParagraph = 237, kWordFont = 174, kWordPosition = 33135,
              kWordSelectRange = 33137, kWordStyle = 32893, kWordTableInsert = 127, kWordTextToTable = 117,
              kWordNewStyle = 32835, kWordMacroInfo = 33166, kWordMacroRun = 215, kWordVersion = 32949;
constexpr int kSheetScreenUpdating = 382, kSheetCalculation = 396;
constexpr int kCenterAlignment = -4108, kCalculationOld = -4140, kCalculationNew = -4143;
constexpr int kCategoryColumn = 6, kAttendeesColumn = 7, kNoteColumn = 8;

}  // namespace

std::string& TransferFieldSeparator() {
    // One string shared by every transfer; TransferToWordProcessor reads it on each call, so a
    // change applies to the next transfer.
    static std::string separator;
    return separator;
}

void ReleaseHeldWordBasic() {
    if (com::IDispatch* held = HeldWordBasic()) {
        // The slot is cleared before Release, so a second call finds nothing held and the object
        // is never released twice.
        HeldWordBasic() = nullptr;
        held->Release();
    }
}

bool HoldsWordBasic() { return HeldWordBasic() != nullptr; }

CExpenseDataTransfer::CExpenseDataTransfer(const orvocore::CDragReceptacle& target,
                                           std::vector<rectables::CExpenseRecord> records,
                                           rectables::CExpenseTable& table)
    : CDataTransfer(target), records_(std::move(records)), table_(table) {}

std::string CExpenseDataTransfer::Item(int id) { return mfc::LoadString(id); }

std::vector<std::string> CExpenseDataTransfer::Fields(const rectables::CExpenseRecord& r) const {
    // Sized to nine up front so each column index can be assigned directly; a category the manager
    // cannot find leaves kCategoryColumn empty.
    std::vector<std::string> f(9);
    FormatExpenseDate(r.GetDate(), f[0], 1);
    f[1] = rectables::CExpenseTable::GetExpenseTypeString(r.GetExpenseType());
    FormatExpenseAmount(r, table_, f[2]);
    f[3] = rectables::CExpenseTable::GetPaymentTypeString(r.GetPaymentType());
    f[4] = r.GetVendor();
    f[5] = r.GetCity();
    const rectables::CCategory* c = table_.GetCategoryManager()->FindIndex(r.GetCategoryId());
    f[kCategoryColumn] = c ? c->GetName() : std::string();
    // substr keeps at most kTransferTextLimit characters: a 300-character text keeps 256, a
    // 10-character one stays whole.
    f[kAttendeesColumn] = r.GetAttendees().substr(0, kTransferTextLimit);
    f[kNoteColumn] = r.GetNote().substr(0, kTransferTextLimit);
    return f;
}

bool CExpenseDataTransfer::TransferToWordProcessor() {
    com::IDispatch* word = WordBasic();
    const std::string& sep = TransferFieldSeparator();
    // Builds a list of count Missing() values, so each command below fills only the positions it
    // needs, as setup fills indices 2 to 5 of 27.
    auto missing = [](int count) { return std::vector<VARIANT>(static_cast<std::size_t>(count), Missing()); };
    (void)Call(word, kWordFileNew, {});
    (void)Call(word, kWordFileNewDefault, {});
    std::vector<VARIANT> setup = missing(27);
    setup[2] = Int(54);
    setup[3] = Int(54);
    setup[4] = Int(18);
    setup[5] = Int(18);
    (void)Call(word, kWordPageSetup, setup);
    std::string heading;
    // No separator precedes the first title: with titles A, B, C and a tab separator the heading
    // reads A, tab, B, tab, C.
    for (int i = 0; i < 9; ++i) heading += (i ? sep : std::string()) + Item(kTransferTitles[i]);
    com::VARIANT ignored = Call(word, kWordStartOfLine, {Int(0)});
    // Each start-of-line result is cleared at once so nothing it owns is kept.
    com::VariantClear(&ignored);
    (void)Call(word, kWordInsert, {Text(heading)});
    (void)Call(word, kWordParagraph, {});
    std::vector<VARIANT> bold = missing(18);
    bold[16] = Int(1);
    (void)Call(word, kWordFont, bold);
    ignored = Call(word, kWordStartOfLine, {Int(0)});
    com::VariantClear(&ignored);
    // The position before the first record's line; together with end below it bounds the selection
    // of record rows.
    VARIANT start = Call(word, kWordPosition, {});
    for (const rectables::CExpenseRecord& r : records_) {
        std::vector<std::string> fields = Fields(r);
        std::string row;
        for (int i = 0; i < 9; ++i) {
            std::string& f = fields[static_cast<std::size_t>(i)];
            // Category and note go through TerminateRetChar before CleanStringForTable; the other
            // fields get only the latter.
            if (i == kCategoryColumn || i == kNoteColumn) TerminateRetChar(f);
            CleanStringForTable(f);
            // Every field, the first included, is prefixed with the separator, so each row begins
            // with one separator, unlike the heading.
            row += sep + f;
        }
        ignored = Call(word, kWordStartOfLine, {Int(0)});
        com::VariantClear(&ignored);
        (void)Call(word, kWordInsert, {Text(row)});
    }
    ignored = Call(word, kWordStartOfLine, {Int(0)});
    com::VariantClear(&ignored);
    VARIANT end = Call(word, kWordPosition, {});
    (void)Call(word, kWordSelectRange, {start, end});
    std::vector<VARIANT> plain = missing(18);
    plain[16] = Int(0);
    (void)Call(word, kWordFont, plain);
    (void)Call(word, kWordParagraph, {});
    (void)Call(word, kWordStyle, {Int(8)});
    (void)Call(word, kWordTableInsert,
               {Int(1), Int(9), Int(static_cast<int>(records_.size())), Missing(), Missing(), Missing()});
    std::vector<VARIANT> table = missing(12);
    // The Missing() value in the first slot is cleared before the text argument replaces it.
    com::VariantClear(&table[0]);
    table[0] = Text(std::string(1, '\x01'));
    table[1] = Text(std::string(1, '\x0D'));
    table[9] = Int(1);
    (void)Call(word, kWordTextToTable, table);
    (void)Call(word, kWordNewStyle, {Text("")});
    VARIANT macro = Call(word, kWordMacroInfo, {Text("OrvoAppExpense")});
    // The macro runs only when the info call returns a non-empty string; any other type or an
    // empty string skips it.
    const bool haveMacro = macro.vt == com::VT_BSTR && !com::AnsiOf(macro.bstrVal).empty();
    com::VariantClear(&macro);
    if (haveMacro)
        (void)Call(word, kWordMacroRun,
                   {Text("OrvoAppExpense"), Int(1), Int(0), Int(0), Int(0), Int(0), Text(""), Text(""), Int(0)});
    VARIANT version = Call(word, kWordVersion, {Short(2)});
    const std::string v = version.vt == com::VT_BSTR ? com::AnsiOf(version.bstrVal) : std::string();
    com::VariantClear(&version);
    // Only a version text starting with 6 or 7 creates the second object, and only while none is
    // held, so repeated transfers make at most one until ReleaseHeldWordBasic.
    if (!v.empty() && (v[0] == '6' || v[0] == '7') && !HeldWordBasic()) {
        // An old word processor needs a second object for the rest of the
        // module's life; a failure to make it changes nothing.
        com::CLSID clsid;
        com::IDispatch* second = nullptr;
        if (com::SUCCEEDED(com::CLSIDFromProgID(u"word.basic", &clsid)) &&
            com::SUCCEEDED(com::CoCreateInstance(clsid, nullptr, com::CLSCTX_INPROC_SERVER, com::IDispatch::kIid,
                                                 reinterpret_cast<void**>(&second))))
            HeldWordBasic() = second;
    }
    // Returns true whatever the command calls returned.
    return true;
}

bool CExpenseDataTransfer::TransferToSpreadsheet() {
    com::IDispatch* sheet = Spreadsheet();
    // Only the type of the current value is kept; when it is a boolean, updating is first set on,
    // and in every case it is then set off for the writes.
    VARIANT updating = GetProperty(sheet, kSheetScreenUpdating);
    const bool isBool = updating.vt == com::VT_BOOL;
    com::VariantClear(&updating);
    auto boolean = [](bool on) {
        VARIANT v;
        v.vt = com::VT_BOOL;
        v.boolVal = on ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        return v;
    };
    if (isBool) PutProperty(sheet, kSheetScreenUpdating, boolean(true));
    PutProperty(sheet, kSheetScreenUpdating, boolean(false));
    // Column c takes title c-1 in row 2; any failed cell write ends the transfer with false.
    for (int column = 1; column <= 9; ++column)
        if (!SetValueInCell(Item(kTransferTitles[column - 1]), 2, column)) return false;
    int row = 3;
    for (const rectables::CExpenseRecord& r : records_) {
        std::vector<std::string> fields = Fields(r);
        for (int column = 1; column <= 9; ++column) {
            std::string& f = fields[static_cast<std::size_t>(column - 1)];
            // Unlike the word-processor path, attendees also go through TerminateRetChar here.
            if (column - 1 == kCategoryColumn || column - 1 == kAttendeesColumn || column - 1 == kNoteColumn)
                TerminateRetChar(f);
            if (!SetValueInCell(f, row, column)) return false;
        }
        // The record at index i lands in row i+3, so two records fill rows 3 and 4.
        ++row;
    }
    AutoFitExcelColumns(1, 9);
    AlignExcelColumns(2, 4, kCenterAlignment);
    PutProperty(sheet, kSheetScreenUpdating, boolean(true));
    VARIANT calculation = GetProperty(sheet, kSheetCalculation);
    // Only the low 16 bits are compared: kCalculationOld & 0xFFFF is 61396, so a reply of either
    // -4140 or 61396 counts as the old mode and is switched to kCalculationNew.
    const bool old = calculation.vt == com::VT_I4 && (calculation.lVal & 0xFFFF) == (kCalculationOld & 0xFFFF);
    com::VariantClear(&calculation);
    if (old) PutProperty(sheet, kSheetCalculation, Int(kCalculationNew));
    return true;
}

std::string CExpenseDataTransfer::ClipboardText() const {
    std::string text;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const rectables::CExpenseRecord& r = records_[i];
        // Records are joined by CRLF, with none after the last.
        if (i) text += "\r\n";
        // A record with a note adds the loaded label, a colon, the note and a tab, then the
        // category name if found. One record with note Taxi and category Travel, followed by one
        // with neither, gives label: Taxi, tab, Travel, CRLF.
        if (!r.GetNote().empty()) text += mfc::LoadString(IDS_NOTE) + ": " + r.GetNote() + "\t";
        const rectables::CCategory* c = table_.GetCategoryManager()->FindIndex(r.GetCategoryId());
        if (c) text += c->GetName();
    }
    return text;
}

bool CExpenseDataTransfer::TransferToClipboard() {
    // The records and their text version go to the main window of the current module state.
    return CopyExpenseRecords(mfc::AfxGetModuleState()->mainWnd, records_, ClipboardText());
}

}  // namespace orvo::expense
