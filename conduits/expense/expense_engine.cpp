/*
 * Specialises the framework's sync engine for expense records: it creates expense tables and
 * records, sets up the expense converter, and handles subscriptions and categories as no-ops. It
 * also supplies the log texts and record descriptions, and treats a date moved to 1970 as a
 * non-fatal conversion result.
 */
#include "conduits/expense/expense_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "conduits/framework/log_texts.h"

namespace orvo::conduits::expense {

using rectables::CExpenseRecord;
using rectables::CExpenseTable;

CExpenseSyncEngine::CExpenseSyncEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties,
                                       LanguageModule languageModule)
    : CSyncEngine(managerValue, properties, languageModule) {
    // The lambda captures this, so converter_ reports overwritten custom currencies through the
    // engine's own log; the engine owns the converter, so the converter never outlives it.
    converter_ = std::make_unique<CExpenseConverter>(languageModule_,
                                                     [this](const std::string& handheld, const std::string& desktop) {
                                                         LogCustomCurrencyOverwritten(handheld, desktop);
                                                     });
    // A single database per run.
    dbCount_ = 1;
}

int CExpenseSyncEngine::CreateTable(rectables::CBaseTable*& table) {
    // The nothrow form turns an allocation failure into -1; CreateRecord's plain new throws
    // instead.
    table = new (std::nothrow) CExpenseTable;
    return table ? 0 : -1;
}

int CExpenseSyncEngine::CreateRecord(rectables::CBaseRecord*& record, rectables::CBaseTable& table, int flag) {
    record = new CExpenseRecord(static_cast<CExpenseTable&>(table), flag);
    return 0;
}

void CExpenseSyncEngine::GetArchiveExtension() { std::strcpy(archiveExtension_, ".EXA"); }

int CExpenseSyncEngine::HasSortWarning() { return 0; }
int CExpenseSyncEngine::ProcessSubscriptions() { return 0; }
int CExpenseSyncEngine::ScanSubscriptionCategories(const char*, rectables::CBaseTable&, int) { return 0; }
// -1 signals that no category was made.
int CExpenseSyncEngine::CreateCategory(const char*, rectables::CBaseTable&) { return -1; }
int CExpenseSyncEngine::MarkSubscriptionRecord(rectables::CBaseRecord&, int) { return 0; }
int CExpenseSyncEngine::UpdateSubscriptionList(rectables::CCategoryMgr&) { return 0; }

void CExpenseSyncEngine::DescribeRecord(rectables::CBaseRecord& base, std::string& text) {
    auto& record = static_cast<CExpenseRecord&>(base);
    // The strings are initialised only when the local table is an expense table, before the type's
    // text is read.
    if (auto* table = dynamic_cast<CExpenseTable*>(localTable_.get())) table->InitializeStrings();
    text = "       " + CExpenseTable::GetExpenseTypeString(record.GetExpenseType()).substr(0, 20) + ", " +
           record.GetVendor().substr(0, 20) + ", " + record.GetAmount().substr(0, 30);
}

void CExpenseSyncEngine::GetLogName(char* text, int size) {
    if (!text || size <= 0) return;
    const std::string name = LoadLogText(logtext::kExpense);
    // Reserves one byte for the terminator: with size 8 and a 12-byte name, 7 bytes are copied and
    // text[7] becomes zero.
    const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(text, name.data(), n);
    text[n] = '\0';
}

std::string CExpenseSyncEngine::HandheldLabel() const { return LoadLogText(logtext::kHandheldLabel); }

int CExpenseSyncEngine::IsFatalConvertError(int status, rectables::CBaseRecord& record) {
    // Logs the move to 1970 and goes on.
    if (status == kErrDateBefore1970) {
        LogMovedTo1970(record);
        return 0;
    }
    return status != 0 ? 1 : 0;
}

}  // namespace orvo::conduits::expense
