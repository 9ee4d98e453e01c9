/*
 * Builds the address conduit's engine on the framework engine. Its constructor installs the
 * address converter with a label log that writes into the engine's own log, and its overrides
 * supply the table and record types, the archive extension, the record description and the log
 * name. It also handles the two outcomes of remaking the databases: it changes the sync type, or
 * it marks the run as ending with errors.
 */
#include "conduits/address/address_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "conduits/framework/log_texts.h"

namespace orvo::conduits::address {
namespace {

// The activity of the notices about the run's records as a whole (the
// count lines' own).
constexpr std::int32_t kActivityNotice = 14;

}  // namespace

void CopyConduitName(char* buffer, std::size_t size) {
    if (!buffer || size == 0) return;
    // Zeroing the whole buffer first means the name, cut to size - 1 bytes, is always followed by
    // a zero.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, kConduitName, std::min(size - 1, std::strlen(kConduitName)));
}

CAddressSyncEngine::CAddressSyncEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties,
                                       LanguageModule languageModule)
    : CSyncEngine(managerValue, properties, languageModule) {
    // The callback captures this, so the converter must not outlive the engine; labels the desktop
    // overwrites during SyncAppInfoExtras go to LogCustomLabelOverwritten.
    converter_ = std::make_unique<CAddressConverter>(languageModule_,
                                                     [this](const std::string& handheld, const std::string& desktop) {
                                                         LogCustomLabelOverwritten(handheld, desktop);
                                                     });
    recordBudget_ = kRecordBudget;
    dbCount_ = properties_.databaseCount;
}

int CAddressSyncEngine::CreateTable(rectables::CBaseTable*& table) {
    // With nothrow, a failed allocation returns -1 instead of throwing.
    table = new (std::nothrow) CRolodyneTable;
    return table ? 0 : -1;
}

int CAddressSyncEngine::CreateRecord(rectables::CBaseRecord*& record, rectables::CBaseTable& table, int flag) {
    // The cast takes the table to be an address table, as CreateTable makes; the flag passes
    // through unchanged.
    record = new rectables::CAddressRecord(static_cast<rectables::CAddressTable&>(table), flag);
    return 0;
}

void CAddressSyncEngine::AfterDatabasesMadeAnew(long records, long categories) {
    // Fast, slow and handheld-overwrites runs become desktop-overwrites; any other type is left as
    // it is.
    if (properties_.syncType == kSyncFast || properties_.syncType == kSyncSlow ||
        properties_.syncType == kSyncHandheldOverwrites)
        properties_.syncType = kSyncDesktopOverwrites;
    AddStartNote(kActivityNotice, FormatLogText(LoadLogText(logtext::kDatabasesRecreated), {records, categories}));
}

void CAddressSyncEngine::AfterDatabasesKept() {
    AddStartNote(kActivityNotice, LoadLogText(logtext::kDatabasesKept));
    runHadErrors_ = true;
}

void CAddressSyncEngine::GetArchiveExtension() { std::strcpy(archiveExtension_, ".ABA"); }

void CAddressSyncEngine::DescribeRecord(rectables::CBaseRecord& base, std::string& text) {
    auto& record = static_cast<rectables::CAddressRecord&>(base);
    text = "       " + record.GetName().substr(0, 20) + ", " + record.GetFirst().substr(0, 20) + ", " +
           record.GetCompany().substr(0, 30);
}

void CAddressSyncEngine::GetLogName(char* text, int size) {
    // The size is checked before the cast, because a negative size would turn into a huge size_t.
    if (size > 0) CopyConduitName(text, static_cast<std::size_t>(size));
}

}  // namespace orvo::conduits::address
