/*
 * Implements the probe engine and its converter. The converter writes an address record as its
 * field texts one after another, each zero-terminated, and reads them back in the same order
 * through the base class's text helpers, with categories going through the shared category block.
 * The engine makes address tables and records, picks the archive extension and handheld label by
 * flavour, and answers 0 to every subscription step.
 */
#include "conduits/framework/probe_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "conduits/framework/log_texts.h"

namespace orvo::conduits {
namespace {

using rectables::CAddressRecord;
using rectables::CAddressTable;
using rectables::CBaseRecord;
using rectables::CBaseTable;

// A plain downcast: every record handed to this engine must be one that CreateRecord made, which
// is an address record.
CAddressRecord& AsAddress(CBaseRecord& record) { return static_cast<CAddressRecord&>(record); }

}  // namespace

int CProbeConverter::ConvertToRemote(CBaseRecord& base, syncmgr::RemoteRecordBlock& block) {
    CAddressRecord& record = AsAddress(base);
    block.recordId = record.GetRecordId();
    block.category = static_cast<std::uint16_t>(record.GetCategoryId());
    block.attributes = RemoteAttributesOf(record);
    std::uint8_t* data = block.data;
    const std::size_t room = block.bufferSize;
    std::size_t used = 0;
    for (int field = 0; field < rectables::kAddressFieldCount; ++field) {
        const std::string text = record.GetField(field);
        // Each field goes into the room left after the previous ones; a field that does not fit
        // fails the whole record with kErrConvertToRemote and leaves recordSize unset.
        const int n = CopyTextToRemote(text.c_str(), data + used, room - used);
        if (n < 0) return kErrConvertToRemote;
        used += static_cast<std::size_t>(n);
    }
    block.recordSize = static_cast<std::uint32_t>(used);
    return 0;
}

int CProbeConverter::ConvertFromRemote(CBaseRecord& base, syncmgr::RemoteRecordBlock& block) {
    CAddressRecord& record = AsAddress(base);
    record.SetRecordId(block.recordId);
    record.SetCategoryId(block.category);
    const std::uint8_t* data = block.data;
    // Reads no further than both the declared size and the buffer. Once the bytes run out, at
    // equals size and each remaining field reads as an empty text, so a short record still sets
    // every field.
    const std::size_t size = std::min<std::size_t>(block.recordSize, block.bufferSize);
    std::size_t at = 0;
    for (int field = 0; field < rectables::kAddressFieldCount; ++field) {
        at += CopyTextFromRemote(data ? data + at : nullptr, size - at);
        record.SetField(field, TextBuffer());
    }
    SetStateFromRemote(record, block.attributes);
    return 0;
}

int CProbeConverter::ConvertAppInfoFromRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) {
    return CategoriesFromAppInfo(block, categories);
}

int CProbeConverter::ConvertAppInfoToRemote(syncmgr::AppInfoBlock& block, rectables::CCategoryMgr& categories) {
    return CategoriesToAppInfo(block, categories);
}

CProbeEngine::CProbeEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties,
                           LanguageModule languageModule, EngineFlavour flavour)
    : CSyncEngine(managerValue, properties, languageModule), flavour_(flavour) {
    converter_ = std::make_unique<CProbeConverter>(languageModule_);
    recordBudget_ = kRecordBudget;
    // The expense flavour keeps whatever database count the base constructor set.
    if (flavour == EngineFlavour::Address) dbCount_ = properties_.databaseCount;
}

int CProbeEngine::CreateTable(CBaseTable*& table) {
    table = new CAddressTable;
    return 0;
}

int CProbeEngine::CreateRecord(CBaseRecord*& record, CBaseTable& table, int flag) {
    record = new CAddressRecord(static_cast<CAddressTable&>(table), flag);
    return 0;
}

void CProbeEngine::GetArchiveExtension() { std::strcpy(archiveExtension_, Expense() ? ".EXA" : ".ABA"); }

// No file links: each subscription step succeeds without doing anything.
int CProbeEngine::ProcessSubscriptions() { return 0; }
int CProbeEngine::ScanSubscriptionCategories(const char*, CBaseTable&, int) { return 0; }
int CProbeEngine::CreateCategory(const char*, CBaseTable&) { return 0; }
int CProbeEngine::MarkSubscriptionRecord(CBaseRecord&, int) { return 0; }
int CProbeEngine::UpdateSubscriptionList(rectables::CCategoryMgr&) { return 0; }

void CProbeEngine::DescribeRecord(CBaseRecord& record, std::string& text) {
    text = "       " + AsAddress(record).GetName();
}

std::string CProbeEngine::HandheldLabel() const {
    return Expense() ? LoadLogText(logtext::kHandheldLabel) : CSyncEngine::HandheldLabel();
}

bool CProbeEngine::IsMainDatabaseName(const std::string& name) const {
    return Expense() || CSyncEngine::IsMainDatabaseName(name);
}

// Copies at most size-1 characters and always terminates, so a 7-byte buffer gets "Engine"; a null
// buffer or a non-positive size leaves nothing written.
void CProbeEngine::GetLogName(char* text, int size) {
    if (!text || size <= 0) return;
    std::strncpy(text, kLogName, static_cast<std::size_t>(size) - 1);
    text[size - 1] = 0;
}

}  // namespace orvo::conduits
