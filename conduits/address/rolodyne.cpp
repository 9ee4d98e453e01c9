// Rolodyne, the address conduit: the module's start and end, and the entry
// points the synchronisation manager and the conduit manager call. Every
// entry switches to the module's state and restores the caller's on the way
// out; no exception crosses one.
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "conduits/address/address_engine.h"
#include "conduits/address/conduit_records.h"
#include "conduits/address/database_list.h"
#include "conduits/address/rolodyne_strings.h"
#include "conduits/framework/change_journal.h"
#include "conduits/framework/sync_codes.h"
#include "platform/base/standin/export.h"
#include "platform/base/text/text.h"
#include "platform/desktop/com/automation.h"
#include "platform/desktop/loader/loader.h"
#include "platform/desktop/mfc/module_state.h"
#include "platform/desktop/mfc/window.h"
#include "platform/standins/ductmgr/ductmgr.h"
#include "platform/standins/feedwire/feedwire.h"
#include "platform/standins/orvocmn/orvocmn.h"
#include "platform/standins/orvocore/orvocore.h"
#include "platform/standins/rectables/rectables.h"
#include "platform/standins/syncmgr/syncmgr.h"
#include "platform/standins/transito/transito.h"

using namespace orvo;
using namespace orvo::conduits;
using namespace orvo::conduits::address;

namespace {

constexpr std::uint16_t kYieldCycles = 100;
constexpr std::uint16_t kCallAction = 0x80;
constexpr std::uint32_t kCallBufferSize = 100;

const bool kStrings = (mfc::RegisterModuleStrings(&RolodyneStrings(), &kStrings), true);

// The module's start count and what the first start loaded.
struct Module {
    int starts = 0;
    loader::Module language = loader::kNoModule;  // what LoadLanguageModule gave
    loader::Module instance = loader::kNoModule;  // the module as loaded when it started
};
Module& TheModule() {
    static Module m;
    return m;
}

mfc::AFX_MODULE_STATE* State() { return mfc::AfxGetStaticModuleState(); }

// The module as the loader loaded it (known once its load has returned).
loader::Module OwnInstance() { return loader::ModuleOfFile(State()->moduleFile); }

// The handle engines and converters take their texts from.
LanguageModule LanguageHandle() {
    const Module& m = TheModule();
    return m.language != loader::kNoModule ? m.language : OwnInstance();
}

void StartModule() {
    AFX_MANAGE_STATE(State());
    mfc::AFX_MODULE_STATE* s = State();
    s->moduleFile = com::ModuleFileOfAddress(&kStrings);
    s->resourceFile = s->moduleFile;
    Module& m = TheModule();
    if (++m.starts == 1) {
        m.instance = OwnInstance();
        std::uint32_t scratch = 0;
        m.language = orvocmn::LoadLanguageModule(kLanguageLibrary, m.instance, &scratch);
        if (m.language != loader::kNoModule && m.language != m.instance) {
            s->resourceHandle = m.language;
            s->resourceFile = loader::ModuleFileName(m.language);
        }
        rectables::InitTables5DLL();
        orvocore::InitOrvocore5DLL();
        feedwire::InitFLnk5DLL();
        transito::InitImpExp5DLL();
    }
    if (std::string help = HelpFileOfHost(); !help.empty()) s->helpFile = help;
}

void EndModule() {
    AFX_MANAGE_STATE(State());
    Module& m = TheModule();
    if (m.starts <= 0 || --m.starts > 0) return;
    orvocmn::FreeLanguageModule(m.language, m.instance);
    m.language = m.instance;
    State()->resourceHandle = loader::kNoModule;
    State()->resourceFile = State()->moduleFile;
}

// Started when the library is loaded, ended when it is unloaded.
struct Lifetime {
    Lifetime() { StartModule(); }
    ~Lifetime() { EndModule(); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
};
const Lifetime kLifetime;

// ---- configuration --------------------------------------------------------------------

std::int32_t SubscriptionsOffered() { return 0; }

// Runs the action dialog for `current`; false after Cancel (or a dialog
// that could not be shown). On OK: the new type and whether it is to be
// kept as the default.
bool AskAction(const std::string& name, std::int32_t current, std::int32_t* newType, bool* keep) {
    orvocore::CZumlinkActionDlg dialog;
    dialog.m_csConduitName = name;
    dialog.m_helpFile = State()->helpFile;
    dialog.m_nActionIndex = ActionChoiceOfType(current);
    if (dialog.DoModal() != mfc::IDOK) return false;
    *newType = SyncTypeOfChoice(dialog.m_nActionIndex);
    if (SubscriptionsOffered() == 0 && (*newType == kSyncHandheldOverwrites || *newType == kSyncDoNothing))
        (void)mfc::AfxMessageBox(mfc::LoadString(kTextLinksNotUpdated), mfc::MB_OK | mfc::MB_ICONINFORMATION);
    *keep = dialog.m_bMakeDefault;
    return true;
}
// The dialog as the configuration helpers take it (a lambda: the type of a
// plain function in a std::function would be exported with its type name).
const AskActionFn Ask = [](const std::string& name, std::int32_t current, std::int32_t* newType, bool* keep) {
    return AskAction(name, current, newType, keep);
};

std::int32_t InfoOf(std::int32_t type, const ConduitInfoRecord* record, void* buffer, std::uint32_t* size) {
    if (!buffer) return kErrNoOutputBuffer;
    if (!size) return kErrNoInfoSize;
    switch (type) {
        case kInfoName:
            if (!record) return kErrNoRecord;
            if (record->version != 1 || record->size != kInfoRecordSize) return kErrInfoRecord;
            CopyConduitName(static_cast<char*>(buffer), *size);
            return 0;
        case kInfoManagerVersion:
        case kInfoMfcVersion: {
            if (*size != 4) return kErrOutputSize;
            const std::uint32_t v = type == kInfoManagerVersion ? kManagerVersion : 0;
            std::memcpy(buffer, &v, 4);
            return 0;
        }
        default: return kErrInfoType;
    }
}

// ---- the run ---------------------------------------------------------------------------

// Both databases made anew, empty: the manager handed no list.
void RecreateDatabases(const syncmgr::SyncProperties& p) {
    auto create = [&](const char* name, std::uint32_t type) {
        syncmgr::CreateBlock block{};
        block.creator = p.creator;
        block.card = static_cast<std::uint8_t>(p.card);
        std::strncpy(block.name, name, sizeof block.name - 1);
        block.type = type;
        if (SyncCreateDatabase(&block) == 0) (void)SyncCloseDatabase(block.handle);
    };
    // Without a first name there is nothing known to delete.
    if (p.databaseNames[0]) (void)SyncDeleteDatabase(p.databaseNames[0], p.card);
    create(kAddressDatabase, p.databaseType);
    (void)SyncDeleteDatabase(kJournalDatabase, p.card);
    create(kJournalDatabase, kJournalType);
}

// What became of the databases of a run handed no list.
enum class Recreation { kNotAsked, kMade, kKept };

// The databases are made anew, but first what only the handheld holds goes
// into the desktop file (unless the desktop is to overwrite the handheld
// anyway); when that cannot be done they are kept as they are.
Recreation RecreateKeepingRecords(std::int32_t managerValue, const syncmgr::SyncProperties& p, long* records,
                                  long* categories) {
    if (p.syncType != kSyncDesktopOverwrites) {
        CAddressSyncEngine keeper(managerValue, &p, LanguageHandle());
        if (keeper.KeepHandheldOnlyRecords(records, categories) != 0) return Recreation::kKept;
    }
    RecreateDatabases(p);
    return Recreation::kMade;
}

std::int32_t Run(std::int32_t managerValue, syncmgr::SyncProperties& properties) {
    long records = 0, categories = 0;
    const Recreation recreation = properties.databaseInfo
                                      ? Recreation::kNotAsked
                                      : RecreateKeepingRecords(managerValue, properties, &records, &categories);
    ChangeJournal().Clear();
    BuildDatabaseList(properties);
    std::int32_t status = 0;
    try {
        CAddressSyncEngine engine(managerValue, &properties, LanguageHandle());
        engine.SetSubscriptionMode(SubscriptionsOffered());
        if (recreation == Recreation::kMade) engine.AfterDatabasesMadeAnew(records, categories);
        if (recreation == Recreation::kKept) engine.AfterDatabasesKept();
        status = engine.Engage();
    } catch (const std::exception&) {
        status = kErrRemoteDatabase;  // no exception crosses the export
    }
    RestoreDatabaseList(properties);
    ChangeJournal().Clear();

    // The handheld address application hears of the run.
    std::vector<std::uint8_t> param(kCallBufferSize, 0), result(kCallBufferSize, 0);
    syncmgr::CallBlock call{};
    call.creator = properties.creator;
    call.type = kApplicationType;
    call.action = kCallAction;
    call.paramSize = kCallBufferSize;
    call.param = param.data();
    call.resultSize = kCallBufferSize;
    call.result = result.data();
    (void)SyncYieldCycles(kYieldCycles);
    const std::int32_t called = SyncCallRemoteModule(&call);
    // A failed run is not answered with the call's success.
    return status != 0 ? status : called;
}

}  // namespace

extern "C" {

ORVO_EXPORT std::int32_t GetConduitName(char* buffer, std::uint16_t size) {
    AFX_MANAGE_STATE(State());
    CopyConduitName(buffer, size);
    return 0;
}

ORVO_EXPORT std::uint32_t GetConduitVersion() {
    AFX_MANAGE_STATE(State());
    return kConduitVersion;
}

ORVO_EXPORT std::int32_t GetConduitInfo(std::int32_t type, const ConduitInfoRecord* record, void* buffer,
                                        std::uint32_t* size) {
    AFX_MANAGE_STATE(State());
    return InfoOf(type, record, buffer, size);
}

ORVO_EXPORT std::int32_t SubscriptionSupported() {
    AFX_MANAGE_STATE(State());
    return SubscriptionsOffered();
}

ORVO_EXPORT std::int32_t OpenConduit(std::int32_t managerValue, syncmgr::SyncProperties* properties) {
    AFX_MANAGE_STATE(State());
    if (managerValue == 0 || !properties) return -1;
    try {
        return Run(managerValue, *properties);
    } catch (const std::exception&) {
        RestoreDatabaseList(*properties);
        ChangeJournal().Clear();
        return kErrRemoteDatabase;
    }
}

ORVO_EXPORT std::int32_t ConfigureConduit(SyncPreferenceRecord* record) {
    AFX_MANAGE_STATE(State());
    return ConfigureFromPreference(record, &InfoOf, Ask);
}

ORVO_EXPORT std::int32_t CfgConduit(std::int32_t flag, ConduitConfigRecord* record, const std::uint32_t* size) {
    AFX_MANAGE_STATE(State());
    return ConfigureFromConfigRecord(flag, record, size, &InfoOf, Ask);
}

// The categories of the desktop file the request names, for a link's
// choice, and the filter of the files a link may name.
ORVO_EXPORT std::int32_t ConfigureSubscription(SubscriptionRequest** address) {
    AFX_MANAGE_STATE(State());
    if (!address || !*address) return -1;
    try {
        SubscriptionRequest& r = **address;
        const std::string folder(r.folder, strnlen(r.folder, sizeof r.folder));
        const std::string file(r.file, strnlen(r.file, sizeof r.file));
        if (folder.empty() && file.empty()) return -1;
        syncmgr::SyncProperties properties;
        std::memset(&properties, 0, sizeof properties);
        std::memcpy(properties.folder, folder.data(), std::min(folder.size(), sizeof properties.folder - 1));
        std::memcpy(properties.fileName, file.data(), std::min(file.size(), sizeof properties.fileName - 1));
        CAddressSyncEngine engine(0, &properties, LanguageHandle());
        std::memset(r.filter, 0, sizeof r.filter);
        std::strncpy(r.filter, kImportFilter, sizeof r.filter - 1);
        std::memset(r.names, 0, sizeof r.names);
        std::vector<std::string> names;
        if (const int st = engine.ReadCategoryNames(&names); st != 0) return st;
        for (std::size_t i = 0; i < names.size() && i < std::size(r.names); ++i)
            std::memcpy(r.names[i], names[i].data(), std::min(names[i].size(), sizeof r.names[i] - 1));
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

// The link list's changes applied to the desktop file the request names.
ORVO_EXPORT std::int32_t UpdateTables(SubscriptionRequest* request) {
    AFX_MANAGE_STATE(State());
    if (!request) return kErrLocalTable;
    try {
        syncmgr::SyncProperties properties;
        std::memset(&properties, 0, sizeof properties);
        std::memcpy(properties.folder, request->folder, strnlen(request->folder, sizeof properties.folder - 1));
        std::memcpy(properties.fileName, request->file, strnlen(request->file, sizeof properties.fileName - 1));
        CAddressSyncEngine engine(0, &properties, LanguageHandle());
        return engine.UpdateTables();
    } catch (const std::exception&) {
        return -1;
    }
}

// The field-mapping dialog for a link's text file: 0 with the new
// field-order text in the request after OK, 1 otherwise.
ORVO_EXPORT std::int32_t ImportData(ImportDataRequest** address) {
    AFX_MANAGE_STATE(State());
    if (!address || !*address) return 1;
    try {
        ImportDataRequest& r = **address;
        CRolodyneTable table;
        int error = 0;
        transito::CSubImpFlds dialog(nullptr, 0, r.file ? r.file : "", r.title ? r.title : "", &table, 0, &error,
                                     std::string(r.fieldOrder, strnlen(r.fieldOrder, sizeof r.fieldOrder)));
        if (dialog.DoModal() != mfc::IDOK || error != 0) return 1;
        const std::string& order = dialog.GetFieldOrder();
        if (order.size() >= sizeof r.fieldOrder) return 1;  // the caller's buffer cannot hold it
        std::memset(r.fieldOrder, 0, sizeof r.fieldOrder);
        std::memcpy(r.fieldOrder, order.data(), order.size());
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

}  // extern "C"

// Hosts call the exports through these types: a differing one is undefined.
static_assert(kExportsHaveHostTypes<&GetConduitName, &GetConduitVersion, &GetConduitInfo, &OpenConduit,
                                    &ConfigureConduit, &CfgConduit>);
