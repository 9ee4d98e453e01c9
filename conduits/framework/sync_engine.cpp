/*
 * Builds and tears down the synchronisation engine and gives the base bodies of its overridable
 * operations. The constructor copies the manager's properties, seeds the link-log marks from their
 * folder and allocates the system-information text buffer. The destructor saves those marks before
 * freeing the two buffers. Most base operations do nothing and return 0; table and record creation
 * and run types 4, 5 and 7 return -1.
 */
#include "conduits/framework/sync_engine.h"

#include <cstring>
#include <string>

namespace orvo::conduits {

// The folder is measured with strnlen bounded by its array, so a folder filling the array without
// a terminating zero is cut at its end.
CSyncEngine::CSyncEngine(std::int32_t managerValue, const syncmgr::SyncProperties* properties,
                         LanguageModule languageModule)
    : managerValue_(managerValue),
      languageModule_(languageModule),
      linkLogs_(properties ? std::string(properties->folder, strnlen(properties->folder, sizeof properties->folder))
                           : std::string()) {
    if (properties) {
        properties_ = *properties;
    } else {
        std::memset(&properties_, 0, sizeof properties_);
    }
    std::memset(&appInfo_, 0, sizeof appInfo_);
    std::memset(&systemInfo_, 0, sizeof systemInfo_);
    // Value-initialised, so the text starts as 255 zero bytes.
    systemInfo_.productText = new char[kSystemTextSize]();
    systemInfo_.bufferSize = kSystemTextSize;
}

CSyncEngine::~CSyncEngine() {
    linkLogs_.Save();  // a mark made is kept, however the run ended
    // The block was zeroed at construction, so this deletes a null pointer when no application
    // information was ever read.
    delete[] appInfo_.data;
    delete[] systemInfo_.productText;
}

int CSyncEngine::CreateTable(rectables::CBaseTable*&) { return -1; }
int CSyncEngine::CreateRecord(rectables::CBaseRecord*&, rectables::CBaseTable&, int) { return -1; }
void CSyncEngine::GetArchiveExtension() {}

int CSyncEngine::PurgeLocalDeleted() { return localTable_ ? localTable_->PurgeDeletedRecords() : 0; }
int CSyncEngine::GetLocalRecordCount() { return localTable_ ? localTable_->GetRecordCount() : 0; }
int CSyncEngine::HasSortWarning() { return 0; }
int CSyncEngine::ImportFirstRecord(std::vector<std::string>&) { return 0; }
int CSyncEngine::ImportNextRecord(std::vector<std::string>&) { return 0; }
int CSyncEngine::OpenImportFile(const char*, const char*) { return 0; }
void CSyncEngine::ImportRecords(int) {}
int CSyncEngine::OnLocalRecordAdded(rectables::CBaseRecord&, int) { return 0; }
int CSyncEngine::OnLocalRecordChanged(rectables::CBaseRecord&, int) { return 0; }
int CSyncEngine::OnRemoteRecordAdded(rectables::CBaseRecord&, int) { return 0; }
int CSyncEngine::RunTypeFourOrSeven() { return -1; }
int CSyncEngine::RunTypeFive() { return -1; }
void CSyncEngine::DescribeRecord(rectables::CBaseRecord&, std::string&) {}
void CSyncEngine::GetLogName(char*, int) {}
// Any nonzero conversion status counts as fatal here.
int CSyncEngine::IsFatalConvertError(int status, rectables::CBaseRecord&) { return status != 0; }
void CSyncEngine::FinishSubscriptionImports(bool) {}

}  // namespace orvo::conduits
