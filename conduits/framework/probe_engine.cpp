#include "conduits/framework/probe_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace orvo::conduits {
namespace {

using rectables::CAddressRecord;
using rectables::CAddressTable;
using rectables::CBaseRecord;
using rectables::CBaseTable;

CAddressRecord& AsAddress(CBaseRecord& record) { return static_cast<CAddressRecord&>(record); }

// A record block over `buffer` for the open database.
syncmgr::RemoteRecordBlock BlockOver(std::uint8_t handle, std::vector<std::uint8_t>& buffer) {
    syncmgr::RemoteRecordBlock block;
    std::memset(&block, 0, sizeof block);
    block.handle = handle;
    block.bufferSize = static_cast<std::uint16_t>(buffer.size());
    block.data = buffer.data();
    return block;
}

}  // namespace

int CProbeConverter::ConvertToRemote(CBaseRecord& base, syncmgr::RemoteRecordBlock& block) {
    CAddressRecord& record = AsAddress(base);
    block.recordId = record.GetRecordId();
    block.category = static_cast<std::uint16_t>(record.GetCategoryId());
    block.attributes = static_cast<std::uint8_t>((record.IsPrivate() ? syncmgr::kRecPrivate : 0) |
                                                 (record.IsArchived() ? syncmgr::kRecArchived : 0));
    std::uint8_t* data = block.data;
    const std::size_t room = block.bufferSize;
    std::size_t used = 0;
    for (int field = 0; field < rectables::kAddressFieldCount; ++field) {
        const std::string text = record.GetField(field);
        const int n = CopyTextToRemote(text.c_str(), data + used, room - used);
        if (n < 0) return kErrConvertToRemote;
        used += static_cast<std::size_t>(n);
    }
    block.recordSize = static_cast<std::uint32_t>(used);
    return 0;
}

int CProbeConverter::ConvertFromRemote(CBaseRecord& base, syncmgr::RemoteRecordBlock& block) {
    CAddressRecord& record = AsAddress(base);
    const std::uint8_t attributes = block.attributes;
    record.SetRecordId(block.recordId);
    record.SetCategoryId(block.category);
    record.SetPrivate((attributes & syncmgr::kRecPrivate) != 0);
    record.SetArchiveBit((attributes & syncmgr::kRecArchived) != 0 ? 1 : 0);
    const int status = (attributes & syncmgr::kRecDeleted) ? kRecordDeleted
                       : (attributes & syncmgr::kRecDirty) ? kRecordModified
                                                            : kRecordUnchanged;
    (void)record.SetStatus(status);
    const std::uint8_t* data = block.data;
    const std::size_t size = std::min<std::size_t>(block.recordSize, block.bufferSize);
    std::size_t at = 0;
    for (int field = 0; field < rectables::kAddressFieldCount; ++field) {
        at += CopyTextFromRemote(data ? data + at : nullptr, size - at);
        record.SetField(field, TextBuffer());
    }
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
    : CSyncEngine(managerValue, properties, languageModule) {
    flavour_ = flavour;
    converter_ = std::make_unique<CProbeConverter>(languageModule_);
    recordBudget_ = kRecordBudget;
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

void CProbeEngine::GetArchiveExtension() {
    std::strcpy(archiveExtension_, flavour_ == EngineFlavour::Expense ? ".EXA" : ".ABA");
}

int CProbeEngine::CopyRecordToTable(CBaseRecord& record, CBaseTable& table) {
    CAddressRecord copy(static_cast<CAddressTable&>(table));
    if (table.AppendBlankRecord(copy) != 0 || copy.Assign(record) != 0) return kErrCopyToTable;
    return 0;
}

int CProbeEngine::AddRemoteRecord(CBaseRecord& record) {
    std::vector<std::uint8_t> buffer(recordBudget_);
    syncmgr::RemoteRecordBlock block = BlockOver(dbHandle_, buffer);
    if (converter_->ConvertToRemote(record, block) != 0) return kErrConvertToRemote;
    block.recordId = 0;
    const int st = SyncWriteRecord(&block);
    if (st == 0) record.SetRecordId(block.recordId);
    return st;
}

int CProbeEngine::ChangeRemoteRecord(CBaseRecord&) { return -1; }

int CProbeEngine::CopyHandheldToDesktop() {
    if (!localTable_) return kErrLocalTable;
    std::vector<std::uint8_t> buffer(recordBudget_);
    auto& local = static_cast<CAddressTable&>(*localTable_);
    for (std::uint16_t index = 0;; ++index) {
        syncmgr::RemoteRecordBlock block = BlockOver(dbHandle_, buffer);
        block.index = index;
        const int st = SyncReadRecordAt(&block);
        if (st == kManagerNotFound) return 0;
        if (st != 0) return st;
        if (block.attributes & syncmgr::kRecDeleted) continue;
        CAddressRecord record(local);
        if (local.AppendBlankRecord(record) != 0) return kErrCopyToTable;
        if (converter_->ConvertFromRemote(record, block) != 0) return kErrConvertFromRemote;
        (void)record.SetStatus(kRecordUnchanged);
    }
}

int CProbeEngine::CopyDesktopToHandheld() {
    if (!localTable_) return kErrLocalTable;
    if (SyncPurgeAll(dbHandle_) != 0) return kErrPurgeRemote;
    ChangeJournal().Clear();
    CAddressRecord record(static_cast<CAddressTable&>(*localTable_));
    rectables::CBaseIterator it(*localTable_);
    for (int st = it.FindFirst(record, 1); st == 0; st = it.FindNext(record, 1)) {
        const int added = AddRemoteRecord(record);
        if (added != 0) {
            LogAddRemoteFailed(record);
            return added;
        }
        AddJournalEntry(kJournalAdded, record.GetRecordId());
    }
    return 0;
}

int CProbeEngine::FastSync() { return 0; }
int CProbeEngine::SlowSync() { return 0; }
int CProbeEngine::SendLocalChanges(CBaseRecord&) { return 0; }
int CProbeEngine::WriteArchiveFiles() { return 0; }
int CProbeEngine::ProcessSubscriptions() { return 0; }
int CProbeEngine::ScanSubscriptionCategories(const char*, CBaseTable&, int) { return 0; }
int CProbeEngine::CreateCategory(const char*, CBaseTable&) { return 0; }
int CProbeEngine::MarkSubscriptionRecord(CBaseRecord&, int) { return 0; }
int CProbeEngine::UpdateSubscriptionList(rectables::CCategoryMgr&) { return 0; }
int CProbeEngine::FixReservedFileName(std::string&) { return 0; }
int CProbeEngine::SynchronizeRecord(CBaseRecord*, CBaseRecord*, CBaseRecord*) { return 0; }

void CProbeEngine::DescribeRecord(CBaseRecord& record, std::string& text) {
    text = "       " + AsAddress(record).GetName();
}

void CProbeEngine::GetLogName(char* text, int size) {
    if (!text || size <= 0) return;
    std::strncpy(text, kLogName, static_cast<std::size_t>(size) - 1);
    text[size - 1] = 0;
}

}  // namespace orvo::conduits
