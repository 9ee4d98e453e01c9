// The address engine's import of a linked file: a comma-separated file
// read through the import library into rows that the field list maps onto
// address fields, or an address archive read as a table; every source row
// or record becomes a new record of the linked category.
#include <algorithm>

#include "conduits/address/address_engine.h"
#include "conduits/framework/log_texts.h"
#include "conduits/framework/sync_codes.h"
#include "platform/base/text/text.h"

namespace orvo::conduits::address {
namespace {

using rectables::CAddressRecord;

// Import places run from 0 to 19. TakeFields reads at most this many descriptors, whatever the
// importer supplies.
constexpr int kImportFieldCount = 20;
// The private mark's text sets the record's private flag instead of a field.
constexpr int kPrivateField = 19;

// The address field an import place feeds (the import order is not the
// record's field order); -1 for the private mark.
int RecordFieldOf(int place) {
    // Phones and custom fields take consecutive field numbers from kFieldPhone1 and kFieldCustom1,
    // so place 5 feeds the second phone.
    static constexpr int kFields[kImportFieldCount] = {rectables::kFieldName,        rectables::kFieldFirst,
                                                       rectables::kFieldTitle,       rectables::kFieldCompany,
                                                       rectables::kFieldPhone1,      rectables::kFieldPhone1 + 1,
                                                       rectables::kFieldPhone1 + 2,  rectables::kFieldPhone1 + 3,
                                                       rectables::kFieldPhone1 + 4,  rectables::kFieldAddress,
                                                       rectables::kFieldCity,        rectables::kFieldState,
                                                       rectables::kFieldZipCode,     rectables::kFieldCountry,
                                                       rectables::kFieldCustom1,     rectables::kFieldCustom1 + 1,
                                                       rectables::kFieldCustom1 + 2, rectables::kFieldCustom1 + 3,
                                                       rectables::kFieldNote,        -1};
    // Out-of-range places give -2. ImportRecords handles place 19 itself, so -1 never reaches
    // SetField.
    return place >= 0 && place < kImportFieldCount ? kFields[place] : -2;
}

// One field taken from a row: its import place and its text.
struct Taken {
    int place;
    std::string text;
};

// The fields a row gives under the descriptors: each one not skipped whose
// column the row has, cut to its longest text.
std::vector<Taken> TakeFields(const std::vector<transito::CImportField>& fields, const transito::ImportRow& row) {
    std::vector<Taken> taken;
    const int places = std::min<int>(static_cast<int>(fields.size()), kImportFieldCount);
    for (int i = 0; i < places; ++i) {
        const transito::CImportField& f = fields[static_cast<std::size_t>(i)];
        // A skipped descriptor, a negative column or a column past the end of a short row gives
        // nothing for that place, so a short row fills only its leading places.
        if (f.skip != 0 || f.column < 0 || static_cast<std::size_t>(f.column) >= row.size()) continue;
        const std::string& text = row[static_cast<std::size_t>(f.column)];
        // A text of 300 characters under a longest of 255 keeps its first 255. A negative longest
        // cuts every text to empty.
        taken.push_back({i, text.substr(0, static_cast<std::size_t>(std::max(f.maxLength, 0)))});
    }
    // The result is empty only when no place found a column. A line of just "," still gives empty
    // texts and so still makes a record.
    return taken;
}

}  // namespace

CAddressSyncEngine::~CAddressSyncEngine() = default;

void CAddressSyncEngine::ReleaseImport() { import_.reset(); }

int CAddressSyncEngine::OpenImportFile(const char* path, const char* fieldOrder) {
    // Any earlier import is dropped first, so a failed open leaves no import state behind.
    ReleaseImport();
    if (!path) return 1;
    auto state = std::make_unique<ImportState>();
    // The extension is lowercased, so "UPPER.CSV" opens like ".csv".
    const std::string ext = text::Lower(text::ExtensionOf(path));
    if (ext == ".csv") {
        state->text =
            std::make_unique<transito::CGetImportFields>(transito::kAddressApplication, transito::DeviceABMap);
        if (state->text->GetFieldCount() == 0) return 1;
        std::vector<transito::CImportField> fields = state->text->Fields();
        if (fieldOrder && *fieldOrder) {
            transito::ReadFieldOrder(fieldOrder, fields);
            // The edited descriptors are written back into the importer, so later Fields() calls
            // see the field order.
            for (int i = 0; i < state->text->GetFieldCount(); ++i)
                *state->text->GetField(i) = fields[static_cast<std::size_t>(i)];
        }
        if (state->text->LoadImportData(0, path) != transito::kOk) return 1;
    } else if (ext == ".aba") {
        state->archive = std::make_unique<CRolodyneTable>();
        if (state->archive->OpenFrom(path, 0) != 0) return 1;
    } else {
        return 1;
    }
    // The state is kept only once every step has succeeded; an early return destroys the
    // half-built state.
    import_ = std::move(state);
    return 0;
}

long CAddressSyncEngine::ImportSize(const ImportState& state) {
    long n = 0;
    if (state.archive) {
        CAddressRecord source(*state.archive);
        rectables::CBaseIterator it(*state.archive);
        // Counts the records the archive iterator yields, the same walk ImportRecords uses.
        for (int st = it.FindFirst(source, 1); st == 0; st = it.FindNext(source, 1)) ++n;
    } else if (state.text) {
        const std::vector<transito::CImportField> fields = state.text->Fields();
        for (std::size_t i = 0; const transito::ImportRow* row = state.text->GetRow(i); ++i)
            if (!TakeFields(fields, *row).empty()) ++n;
    }
    return n;
}

std::string CAddressSyncEngine::RowsLeftOut(const ImportState& state) const {
    // Empty for an archive import or when the importer refused no rows. Otherwise the text names
    // the count and the first refused line and its reason.
    if (!state.text || state.text->RefusedRows().empty()) return {};
    const std::vector<transito::RefusedRow>& refused = state.text->RefusedRows();
    return FormatLogText(
        LoadLogText(logtext::kFileLinkRowsLeftOut),
        {static_cast<long>(refused.size()), static_cast<long>(refused.front().line), refused.front().reason});
}

int CAddressSyncEngine::ImportFirstRecord(std::vector<std::string>& fields) {
    if (import_) import_->nextRow = 0;
    return ImportNextRecord(fields);
}

int CAddressSyncEngine::ImportNextRecord(std::vector<std::string>& fields) {
    // An archive import has no text rows, so this returns 2 and drops the state.
    const transito::ImportRow* row = import_ && import_->text ? import_->text->GetRow(import_->nextRow) : nullptr;
    if (!row) {
        ReleaseImport();
        // The state is released at the end, so every later call also returns 2.
        return 2;
    }
    ++import_->nextRow;
    fields = *row;
    return 0;
}

void CAddressSyncEngine::ImportRecords(int category) {
    if (!import_ || !localTable_) {
        ReleaseImport();
        return;
    }
    auto& table = static_cast<rectables::CAddressTable&>(*localTable_);
    CAddressRecord record(table);
    // Each new record gets id 0, the added status, a cleared archive bit and the target category,
    // so it goes to the handheld as new.
    auto finish = [&] {
        record.SetRecordId(0);
        (void)record.SetStatus(kRecordAdded);
        record.SetArchiveBit(0);
        record.SetCategoryId(category);
    };
    if (import_->archive) {
        CAddressRecord source(*import_->archive);
        rectables::CBaseIterator it(*import_->archive);
        for (int st = it.FindFirst(source, 1); st == 0; st = it.FindNext(source, 1)) {
            // Assign copies the whole source record; finish then overwrites its id, status and
            // category. A failure ends the import and keeps the records already added.
            if (localTable_->AppendBlankRecord(record) != 0 || record.Assign(source) != 0) break;
            finish();
        }
        ReleaseImport();
        return;
    }
    // The descriptors are copied before the loop because ImportNextRecord releases the state at
    // the end of the rows.
    const std::vector<transito::CImportField> fields = import_->text->Fields();
    std::vector<std::string> row;
    for (int st = ImportFirstRecord(row); st == 0; st = ImportNextRecord(row)) {
        const std::vector<Taken> taken = TakeFields(fields, row);
        if (taken.empty()) continue;  // a blank line is no record
        if (localTable_->AppendBlankRecord(record) != 0) break;
        for (const Taken& t : taken) {
            if (t.place == kPrivateField)
                record.SetPrivate(t.text == "1");
            else
                record.SetField(RecordFieldOf(t.place), t.text);
        }
        int shown = 0;
        for (int n = 1; n <= rectables::kPhoneCount; ++n) {
            record.SetPhoneLabelId(n, table.GetDefaultPhoneLabelId(n));
            // The shown phone is the first non-empty phone, or 1 when none has text. With only
            // phones 4 and 5 filled it is 4.
            if (shown == 0 && !record.GetPhone(n).empty()) shown = n;
        }
        record.SetShownPhone(shown == 0 ? 1 : shown);
        finish();
    }
    // Needed after a failed append, which leaves the state open. At the end of the rows the state
    // is already released.
    ReleaseImport();
}

}  // namespace orvo::conduits::address
