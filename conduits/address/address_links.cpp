// File links of the address engine: the subscription steps of a run (the
// scan of each linked category, the imports of the links that are due),
// the marks of changed records in the links' logs, the list kept in step
// with the handheld's categories, and the outside caller's update of the
// desktop file.
#include <cstring>

#include "conduits/address/address_engine.h"
#include "conduits/framework/log_texts.h"
#include "conduits/framework/sync_codes.h"
#include "platform/base/clock/clock.h"
#include "platform/base/files/files.h"
#include "platform/base/text/text.h"

namespace orvo::conduits::address {
namespace {

using feedwire::CSubInfo;
using rectables::CAddressRecord;
using rectables::CCategory;
using rectables::CCategoryMgr;

// What a scan does with the records of a linked category.
enum ScanMode { kScanRemoveAll = 1, kScanRemoveUnchanged = 2, kScanKeep = 3, kScanReplace = 4 };

constexpr const char* kLogExtension = ".LOG";

std::string NativeOf(const std::string& systemPath) { return text::ToNative(text::AnsiToUtf8(systemPath)); }

bool InLoadedLog(const rectables::CBaseRecord& record) {
    return feedwire::SubFindInLog(record.GetRecordId()) != feedwire::kNotFound;
}

}  // namespace

std::string CAddressSyncEngine::ConduitFolder() const {
    return std::string(properties_.folder, strnlen(properties_.folder, sizeof properties_.folder));
}

void CAddressSyncEngine::MarkInLoadedLog(rectables::CBaseRecord& record) {
    (void)feedwire::SubLogMarkRecord(record.GetRecordId());
}

// ---- the run's steps ------------------------------------------------------------------

int CAddressSyncEngine::ProcessSubscriptions() {
    if (subscriptionMode_ != 0) return 0;
    linkLogs_.Save();  // the scans below load the links' logs themselves
    prepared_.clear();
    imported_.clear();
    const std::string folder = ConduitFolder();
    const std::string list = folder + kSubscriptionFile;
    const int loaded = feedwire::SubLoadInfo(list.c_str());
    if (loaded != feedwire::kOk && loaded != feedwire::kErrNoSuchFile) LogLinkListUnreadable(list);
    if (loaded == feedwire::kOk) {
        long recordsAfter = CountLocal(-1).all;
        CSubInfo link;
        for (int st = feedwire::SubGetFirstSubscription(link, 0); st == feedwire::kOk;
             st = feedwire::SubGetNextSubscription(link, 0)) {
            (void)feedwire::SubLogLoadRecordList(link, folder.c_str());
            // A category is emptied only for a file already read that fits
            // (mode 4); any other keeps its records (mode 3): nothing may be
            // removed that the import would not replace.
            bool replace = false;
            if (feedwire::SubIsPending(link) != 0) {
                PreparedLink& prepared = prepared_[link.index] = PrepareLink(link, &recordsAfter);
                replace = prepared.import != nullptr;
            }
            if (localTable_)
                (void)ScanSubscriptionCategories(link.categoryName.c_str(), *localTable_,
                                                 replace ? kScanReplace : kScanKeep);
            (void)feedwire::SubLogSaveRecordList(link, folder.c_str());
        }
        for (int st = feedwire::SubGetFirstPending(link); st == feedwire::kOk; st = feedwire::SubGetNextPending(link))
            ImportLink(link);
    }
    (void)feedwire::SubSaveInfo(list.c_str());  // a list that did not load is never written
    return 0;
}

void CAddressSyncEngine::LogLinkListUnreadable(const std::string& list) {
    runHadErrors_ = true;
    if (listFailureLogged_) return;
    listFailureLogged_ = true;
    LogFileLinkUpdated("", list, false, "   " + feedwire::FailureText(feedwire::kErrReadFailure));
}

// A linked file imports when it opens for reading, is not too large and
// has an extension the import knows.
bool CAddressSyncEngine::LinkFileReadable(const std::string& file, std::string* reason) const {
    reason->clear();
    const std::string ext = text::Lower(text::ExtensionOf(file));
    if (ext != ".csv" && ext != ".aba") return false;
    const std::string native = NativeOf(file);
    if (files::DirectoryExists(native)) {
        *reason = "   The file is a folder.";
        return false;
    }
    files::File f = files::File::Open(native, files::kRead, files::kShareRead, files::Disposition::OpenExisting);
    if (!f.valid()) {
        // A file simply not there keeps the plain line; anything else says why.
        const std::uint32_t code = files::GetLastError();
        if (!files::IsNotFound(code) || files::IsSymbolicLink(native))
            *reason = "   The file cannot be read. " + files::ErrorText(code);
        return false;
    }
    return f.Size() >= 0 && f.Size() <= kMaxImportBytes;
}

// Records of the local table that reach the handheld (neither deleted nor
// archived): all of them, and those of `category` that the replacing scan
// keeps (in the loaded log, modified or added).
CAddressSyncEngine::LocalCount CAddressSyncEngine::CountLocal(int category) {
    LocalCount n;
    if (!localTable_) return n;
    CAddressRecord record(static_cast<rectables::CAddressTable&>(*localTable_));
    rectables::CBaseIterator it(*localTable_);
    for (int st = it.FindFirst(record, 1); st == 0; st = it.FindNext(record, 1)) {
        if (record.IsArchived()) continue;
        ++n.all;
        if (record.GetCategoryId() != category) continue;
        ++n.inCategory;
        const int status = record.GetStatus();
        if (InLoadedLog(record) || status == kRecordModified || status == kRecordAdded) ++n.kept;
    }
    return n;
}

// Reads a due link's file (the import's own open) and checks that it holds
// records and that they fit the handheld beside the others:
// `recordsAfter` is what the handheld will hold after the imports so far.
CAddressSyncEngine::PreparedLink CAddressSyncEngine::PrepareLink(const CSubInfo& link, long* recordsAfter) {
    PreparedLink prepared;
    // A category the desktop lacks takes nothing (the rows would have no place).
    const CCategory* category = localTable_ ? localTable_->GetCategoryManager()->FindName(link.categoryName) : nullptr;
    if (!category) return prepared;
    prepared.readAt = clock::UtcNow();  // a change after the read makes the link due again
    if (!LinkFileReadable(link.file, &prepared.failure) ||
        OpenImportFile(link.file.c_str(), link.fieldOrder.c_str()) != 0) {
        ReleaseImport();
        return prepared;
    }
    const long records = ImportSize(*import_);
    const std::string leftOut = RowsLeftOut(*import_);
    const LocalCount now = CountLocal(category->GetIndex());
    const long after = *recordsAfter - now.inCategory + now.kept + records;
    if (records == 0) {
        prepared.failure = leftOut.empty() ? LoadLogText(logtext::kFileLinkNoRecords) : leftOut;
    } else if (after > kMaxHandheldRecords) {
        prepared.failure = FormatLogText(LoadLogText(logtext::kFileLinkTooMany), {records, kMaxHandheldRecords});
    } else {
        *recordsAfter = after;
        prepared.category = category->GetIndex();
        prepared.leftOut = leftOut;
        prepared.import = std::move(import_);
    }
    ReleaseImport();
    return prepared;
}

// One due link: its category's records replaced by the file's read before.
// It counts as imported only once the desktop file holds the rows
// (FinishSubscriptionImports).
void CAddressSyncEngine::ImportLink(CSubInfo& link) {
    const auto it = prepared_.find(link.index);
    if (it == prepared_.end()) return;  // due only since the scans: the next run takes it
    PreparedLink& prepared = it->second;
    if (!prepared.import) {
        LogFileLinkUpdated(link.categoryName, link.file, false, prepared.failure);
        runHadErrors_ = true;
        return;
    }
    import_ = std::move(prepared.import);
    ImportRecords(prepared.category);
    imported_.push_back({link.categoryName, link.categoryId, link.file, prepared.readAt, prepared.leftOut});
}

void CAddressSyncEngine::FinishSubscriptionImports(bool saved) {
    const std::vector<ImportedLink> imported = std::move(imported_);
    imported_.clear();
    prepared_.clear();
    if (imported.empty()) return;
    if (saved) (void)MarkLinksImported(imported);
    for (const ImportedLink& done : imported)
        LogFileLinkUpdated(done.category, done.file, saved,
                           saved ? done.leftOut : LoadLogText(logtext::kFileLinkNotSaved));
    if (!saved) runHadErrors_ = true;
}

// The links of this run's imports are no longer due: the list is read again
// (the run's category step may have renamed or ended links) and each link
// found by its file and its category's name or id takes the time its file
// was read. False when the list cannot be read or written: the links stay
// due and their next import replaces these rows.
bool CAddressSyncEngine::MarkLinksImported(const std::vector<ImportedLink>& imported) {
    const std::string list = ConduitFolder() + kSubscriptionFile;
    if (feedwire::SubLoadInfo(list.c_str()) != feedwire::kOk) return false;
    CSubInfo link;
    for (int st = feedwire::SubGetFirstSubscription(link, 1); st == feedwire::kOk;
         st = feedwire::SubGetNextSubscription(link, 1)) {
        for (const ImportedLink& done : imported) {
            if (link.file != done.file || (link.categoryName != done.category && link.categoryId != done.categoryId))
                continue;
            link.lastUpdate = done.readAt;
            link.updateMark = 0;
            (void)feedwire::SubUpdateInfo(link.index, link);
            break;
        }
    }
    return feedwire::SubSaveInfo(list.c_str()) == feedwire::kOk;
}

int CAddressSyncEngine::ScanSubscriptionCategories(const char* name, rectables::CBaseTable& table, int mode) {
    if (table.Kind() != rectables::TableKind::Address) return kErrLocalTable;
    const CCategory* category = name ? table.GetCategoryManager()->FindName(name) : nullptr;
    if (!category) return 1;
    const int index = category->GetIndex();
    CAddressRecord record(static_cast<rectables::CAddressTable&>(table));
    rectables::CBaseIterator it(table);
    for (int st = it.FindFirst(record, 1); st == 0; st = it.FindNext(record, 1))
        if (record.GetCategoryId() == index) ScanRecord(record, mode);
    return 0;
}

void CAddressSyncEngine::ScanRecord(CAddressRecord& record, int mode) {
    const int status = record.GetStatus();
    const bool logged = InLoadedLog(record);
    switch (mode) {
        case kScanRemoveAll: (void)record.SetStatus(kRecordDeleted); break;
        case kScanRemoveUnchanged:
            if (status == kRecordModified && !logged) MarkInLoadedLog(record);
            if (!logged && status == kRecordUnchanged) (void)record.SetStatus(kRecordDeleted);
            break;
        case kScanKeep:
            if (logged) break;
            if (status == kRecordModified) MarkInLoadedLog(record);
            if (status == kRecordAdded) (void)record.SetStatus(kRecordCopyToAdd);
            break;
        case kScanReplace:
            if (logged) {
                LogFileLinkRecordModified(record);
            } else if (status == kRecordModified) {
                MarkInLoadedLog(record);
                LogFileLinkRecordModified(record);
            } else if (status == kRecordAdded) {
                (void)record.SetStatus(kRecordCopyToAdd);
            } else if (!record.IsArchived()) {
                (void)record.SetStatus(kRecordDeleted);
            }
            break;
        default: break;
    }
}

int CAddressSyncEngine::CreateCategory(const char* name, rectables::CBaseTable& table) {
    CCategoryMgr* categories = table.GetCategoryManager();
    if (!name || !categories) return -1;
    // New on the desktop (name-dirty): the next run's category step gives
    // it a place on the handheld instead of taking it for one deleted there.
    CCategory category(rectables::kAnyIndex, rectables::kFreshId, name, true);
    if (categories->Add(category) != 0) return -1;
    return category.GetIndex();
}

// The log is written once the pass is over (CLinkLogMarks::Save), not once a
// record: a pass may mark every record of a large category.
int CAddressSyncEngine::MarkSubscriptionRecord(rectables::CBaseRecord& record, int) {
    const CCategory* category = desktopCategories_ ? desktopCategories_->FindIndex(record.GetCategoryId()) : nullptr;
    if (!category || feedwire::SubDupSubscCategory(category->GetName().c_str()) == 0) return 0;
    CSubInfo link;
    if (feedwire::SubFindInfo(category->GetName().c_str(), link) != feedwire::kOk) return 0;
    linkLogs_.Mark(link, record.GetRecordId());
    return 0;
}

// ---- the list in step with the categories ----------------------------------------------

std::string CAddressSyncEngine::LogFileNameOf(const std::string& category) {
    std::string name = rectables::CategoryFileName(category);
    (void)FixReservedFileName(name);
    return name + kLogExtension;
}

// The log follows its category's new file name; a log not there yet (or
// not movable) leaves the name to the next save.
void CAddressSyncEngine::RenameLogFile(CSubInfo& link) {
    const std::string name = LogFileNameOf(link.categoryName);
    if (name == link.logFile) return;
    const std::string folder = ConduitFolder();
    if (feedwire::IsOneNamePart(link.logFile)) {
        const std::string from = NativeOf(folder + link.logFile), to = NativeOf(folder + name);
        if (files::FileExists(from)) (void)files::MoveFile(from, to);
    }
    link.logFile = name;
}

void CAddressSyncEngine::TerminateLink(CSubInfo& link) {
    LogFileLinkTerminated(link.categoryName, link.file);
    (void)feedwire::SubDeleteSubsc(link.index, ConduitFolder().c_str());
    --link.index;  // the next one has moved into its place
}

int CAddressSyncEngine::UpdateSubscriptionList(CCategoryMgr& handheld) {
    linkLogs_.Save();  // a log renamed or deleted below must not be written under its old name
    const std::string list = ConduitFolder() + kSubscriptionFile;
    // A list that does not read ends no link: the links wait for it.
    if (const int loaded = feedwire::SubLoadInfo(list.c_str()); loaded != feedwire::kOk) {
        if (loaded != feedwire::kErrNoSuchFile) LogLinkListUnreadable(list);
        return 0;
    }
    CSubInfo link;
    for (int st = feedwire::SubGetFirstSubscription(link, 1); st == feedwire::kOk;
         st = feedwire::SubGetNextSubscription(link, 1)) {
        if (link.removalRequest == -1) {
            if (const CCategory* same = handheld.FindName(link.categoryName)) {
                link.categoryId = same->GetId();
                (void)feedwire::SubUpdateInfo(link.index, link);
                continue;
            }
            if (const CCategory* renamed = handheld.FindId(link.categoryId)) {
                link.categoryName = renamed->GetName();
                link.formerName = renamed->GetName();
                RenameLogFile(link);
                (void)feedwire::SubUpdateInfo(link.index, link);
                continue;
            }
        }
        TerminateLink(link);
    }
    (void)feedwire::SubSaveInfo(list.c_str());
    return 0;
}

// ---- the outside caller's update of the desktop file ----------------------------------

int CAddressSyncEngine::ReadCategoryNames(std::vector<std::string>* names) {
    names->clear();
    if (DesktopPath().empty()) return kErrLocalTable;
    rectables::CBaseTable* made = nullptr;
    if (CreateTable(made) != 0 || !made) return -1;
    localTable_.reset(made);
    if (localTable_->OpenFrom(DesktopPath(), 0) != 0) return kErrLocalTable;
    CCategoryMgr* categories = localTable_->GetCategoryManager();
    if (!categories) return -1;
    for (int i = 0; i < rectables::kCategoryCount; ++i)
        if (const CCategory* c = categories->FindIndex(i)) names->push_back(c->GetName());
    return 0;
}

// The category a link names in the desktop file: by its former name while
// a rename is pending.
static CCategory* LinkCategory(CCategoryMgr& categories, const CSubInfo& link) {
    return categories.FindName(link.renamed != 0 ? link.formerName : link.categoryName);
}

void CAddressSyncEngine::ApplyRemovalRequest(CSubInfo& link) {
    CCategoryMgr& categories = *localTable_->GetCategoryManager();
    const CCategory* category = LinkCategory(categories, link);
    if (!category || category->GetId() != link.categoryId) return;
    const std::string name = category->GetName();
    const int index = category->GetIndex();
    const std::string folder = ConduitFolder();
    if (link.removalRequest == 1) {
        if (feedwire::SubLogLoadRecordList(link, folder.c_str()) != feedwire::kOk) return;  // nothing known: keep all
        (void)ScanSubscriptionCategories(name.c_str(), *localTable_, kScanRemoveUnchanged);
        if (feedwire::SubLogGetRecordCount() == 0)
            (void)categories.Delete(index);
        else
            (void)feedwire::SubLogSaveRecordList(link, folder.c_str());
    } else if (link.removalRequest == 2) {
        (void)ScanSubscriptionCategories(name.c_str(), *localTable_, kScanRemoveAll);
        (void)categories.Delete(index);
    }
}

void CAddressSyncEngine::PlaceLinkCategory(CSubInfo& link) {
    CCategoryMgr& categories = *localTable_->GetCategoryManager();
    if (CCategory* category = LinkCategory(categories, link)) {
        if (link.renamed != 0) {
            category->SetName(link.categoryName);
            link.formerName = link.categoryName;
            RenameLogFile(link);
            link.renamed = 0;
        } else if (link.logFile.empty()) {
            // A link made for a category the file already holds.
            link.logFile = LogFileNameOf(link.categoryName);
            link.categoryId = category->GetId();
            link.formerName = link.categoryName;
        }
    } else if (const int index = CreateCategory(link.categoryName.c_str(), *localTable_); index != -1) {
        link.logFile = LogFileNameOf(link.categoryName);
        link.categoryId = categories.FindIndex(index)->GetId();
        link.formerName = link.categoryName;
        link.renamed = 0;
    }
    (void)feedwire::SubUpdateInfo(link.index, link);
}

int CAddressSyncEngine::UpdateTables() {
    const std::string path = DesktopPath();
    if (path.empty()) return kErrLocalTable;
    rectables::CBaseTable* made = nullptr;
    if (CreateTable(made) != 0 || !made) return -1;
    localTable_.reset(made);
    desktopCategories_ = localTable_->GetCategoryManager();
    // A file that does not open is not written over (neither is the list).
    if (localTable_->OpenFrom(path, 0) != 0) return kErrLocalTable;
    const std::string list = ConduitFolder() + kSubscriptionFile;
    const int loaded = feedwire::SubLoadInfo(list.c_str());
    // A list that does not read is no list without links: nothing is applied.
    if (loaded != feedwire::kOk && loaded != feedwire::kErrNoSuchFile) return kErrLocalTable;
    if (loaded == feedwire::kOk) {
        CSubInfo link;
        for (int st = feedwire::SubGetFirstSubscription(link, 1); st == feedwire::kOk;
             st = feedwire::SubGetNextSubscription(link, 1))
            if (link.removalRequest != -1) ApplyRemovalRequest(link);
        for (int st = feedwire::SubGetFirstSubscription(link, 0); st == feedwire::kOk;
             st = feedwire::SubGetNextSubscription(link, 0))
            PlaceLinkCategory(link);
    }
    (void)feedwire::SubSaveInfo(list.c_str());
    return localTable_->SaveTo(path);
}

}  // namespace orvo::conduits::address
