// Category reconciliation: the handheld's category block against the
// desktop file's category list, before the record pass of every run.
//
// Slot 0 ("Unfiled") is never taken as deleted on either side and its
// records are never moved away: a list without it receives the other's.
#include <algorithm>
#include <cstring>
#include <new>

#include "conduits/framework/category_block.h"
#include "conduits/framework/log_texts.h"
#include "conduits/framework/sync_engine.h"
#include "platform/standins/feedwire/feedwire.h"

namespace orvo::conduits {
namespace {

using rectables::CCategory;
using rectables::CCategoryMgr;
using rectables::kCategoryCount;

constexpr int kUnfiled = 0;

}  // namespace

int CSyncEngine::ReadCategoriesFromRemote() {
    handheldCategories_ = std::make_unique<CCategoryMgr>();
    delete[] appInfo_.data;
    appInfo_.data = new (std::nothrow) std::uint8_t[kAppInfoSize]();
    if (!appInfo_.data || !converter_) return kErrHandheldCategories;
    std::string name;
    (void)CurrentDatabaseName(&name);
    std::memset(appInfo_.name, 0, sizeof appInfo_.name);
    std::memcpy(appInfo_.name, name.data(), std::min(name.size(), sizeof appInfo_.name - 1));
    appInfo_.size = kAppInfoSize;
    int st = SyncReadAppInfo(dbHandle_, &appInfo_);
    if (st == kManagerNotFound) {
        // A new database has no application information yet: a zeroed block,
        // written back whole.
        std::memset(appInfo_.data, 0, kAppInfoSize);
        appInfo_.size = kAppInfoSize;
        st = 0;
    }
    if (st != 0) return st;
    return converter_->ConvertAppInfoFromRemote(appInfo_, *handheldCategories_);
}

int CSyncEngine::WriteCategoriesToRemote(CCategoryMgr& categories) {
    if (!converter_) return kErrHandheldCategories;
    if (int st = converter_->ConvertAppInfoToRemote(appInfo_, categories); st != 0) return st;
    // At least the whole category block, and never less than was read.
    appInfo_.size = std::max<std::uint16_t>(appInfo_.size, static_cast<std::uint16_t>(kCategoryBlockSize));
    return SyncWriteAppInfo(dbHandle_, &appInfo_);
}

int CSyncEngine::CopyCategoriesToLocal(CCategoryMgr& categories) {
    if (!desktopCategories_) return kErrLocalTable;
    desktopCategories_->DeleteAll();
    for (int i = 0; i < kCategoryCount; ++i)
        if (const CCategory* c = categories.FindIndex(i))
            (void)desktopCategories_->Add(i, c->GetId(), c->GetName(), false);
    return 0;
}

void CSyncEngine::MarkAllCategoriesDirty(CCategoryMgr& categories) {
    for (int i = 0; i < kCategoryCount; ++i)
        if (CCategory* c = categories.FindIndex(i)) c->SetNameDirty(true);
}

int CSyncEngine::SyncCategories() {
    if (!localTable_) return kErrLocalTable;
    if (!handheldCategories_) return kErrHandheldCategories;
    desktopCategories_ = localTable_->GetCategoryManager();
    CCategoryMgr& desktop = *desktopCategories_;
    CCategoryMgr& handheld = *handheldCategories_;
    const std::int32_t type = properties_.syncType;
    const std::int32_t firstSync = properties_.firstSync;
    int st = 0;
    if (type == kSyncHandheldOverwrites) {
        st = CopyCategoriesToLocal(handheld);
    } else if (type == kSyncDesktopOverwrites) {
        st = WriteCategoriesToRemote(desktop);
    } else {
        if (firstSync == kFirstSyncCategoriesRenamed) {
            MarkAllCategoriesDirty(handheld);
        } else if (firstSync == kFirstSyncDesktopNew) {
            MarkAllCategoriesDirty(desktop);
            if (type == kSyncSlow) MarkAllCategoriesDirty(handheld);
        } else if (type == kSyncSlow) {
            MarkAllCategoriesDirty(handheld);
        }
        CategoryRemap remap;
        st = DeleteCategoriesOnDesktop(firstSync);
        if (st == 0) st = ReconcileDesktopCategories(&remap);
        if (st == 0) st = RemapRecordCategories(remap);
        if (st == 0) st = CopyCategoriesToLocal(handheld);
        if (st == 0) st = WriteCategoriesToRemote(handheld);
    }
    if (subscriptionMode_ != -1) {
        // The desktop's categories are the handheld's now: a link of a
        // category the handheld did not have before does not end for it.
        const int updated = UpdateSubscriptionList(type == kSyncDesktopOverwrites ? desktop : handheld);
        if (st == 0) st = updated;
    }
    return st;
}

// Handheld categories the desktop no longer knows by name or id (and that
// were not renamed on the handheld) were deleted on the desktop: their
// handheld records go to Unfiled. Only a communications error stops it.
int CSyncEngine::DeleteCategoriesOnDesktop(std::int32_t firstSync) {
    CCategoryMgr& desktop = *desktopCategories_;
    CCategoryMgr& handheld = *handheldCategories_;
    if (firstSync == kFirstSyncDesktopNew) return 0;
    for (int i = kUnfiled + 1; i < kCategoryCount; ++i) {
        const CCategory* c = handheld.FindIndex(i);
        if (!c || c->IsNameDirty() || desktop.FindName(c->GetName()) || desktop.FindId(c->GetId())) continue;
        const std::string name = c->GetName();
        const int st = SyncChangeCategory(dbHandle_, static_cast<std::uint8_t>(i), kUnfiled);
        if (st != 0) {
            LogCategoryMoveFailed(name);
            if (IsCommsError(st)) return st;
            continue;
        }
        LogCategoryDeleted(HandheldLabel(), name);
        (void)handheld.Delete(i);
    }
    return 0;
}

// Walks the desktop categories: where each one's records go, and what the
// handheld list becomes.
int CSyncEngine::ReconcileDesktopCategories(CategoryRemap* remap) {
    CCategoryMgr& desktop = *desktopCategories_;
    CCategoryMgr& handheld = *handheldCategories_;
    for (int i = 0; i < kCategoryCount; ++i) {
        const CCategory* d = desktop.FindIndex(i);
        if (!d) continue;
        if (CCategory* h = handheld.FindName(d->GetName())) {
            // Same name: the records follow the handheld's index; a second
            // handheld category holding the desktop one's id is folded into it.
            if (h->GetIndex() == i) continue;
            const CCategory* k = handheld.FindId(d->GetId());
            if (k && k != h && k->GetIndex() != kUnfiled) {
                const std::string name = k->GetName();
                const int from = k->GetIndex();
                const int st = SyncChangeCategory(dbHandle_, static_cast<std::uint8_t>(from),
                                                  static_cast<std::uint8_t>(h->GetIndex()));
                if (st != 0)
                    LogCategoryMoveFailed(name);
                else
                    LogCategoryDeleted(HandheldLabel(), name);
                (void)handheld.Delete(from);
                if (IsCommsError(st)) return st;
            }
            remap->Add(i, h->GetIndex());
            continue;
        }
        if (CCategory* h2 = handheld.FindId(d->GetId())) {
            // Same id, another name: renamed on one side.
            if (d->IsNameDirty()) h2->SetName(d->GetName());
            if (h2->GetIndex() != i) remap->Add(i, h2->GetIndex());
            continue;
        }
        if (i == kUnfiled) {
            if (!handheld.FindIndex(kUnfiled)) (void)handheld.Add(kUnfiled, d->GetId(), d->GetName(), false);
            continue;
        }
        if (!d->IsNameDirty()) {
            // Deleted on the handheld: its records go to Unfiled.
            remap->Add(i, kUnfiled);
            LogCategoryDeleted(LoadLogText(logtext::kDesktopLabel), d->GetName());
            continue;
        }
        // New or renamed on the desktop: a place on the handheld.
        if (!handheld.FindIndex(i)) {
            (void)handheld.Add(i, d->GetId(), d->GetName(), false);
        } else if (const int free = handheld.GetFirstFreeIndex(); free != -1) {
            remap->Add(i, free);
            (void)handheld.Add(free, d->GetId(), d->GetName(), false);
        } else {
            remap->Add(i, kUnfiled);
            LogCategoryLimit(d->GetName());
        }
    }
    return 0;
}

int CSyncEngine::RemapRecordCategories(const CategoryRemap& remap) {
    if (!localTable_ || remap.count == 0) return 0;
    rectables::CBaseRecord* made = nullptr;
    if (CreateRecord(made, *localTable_, 1) != 0 || !made) return kErrLocalTable;
    std::unique_ptr<rectables::CBaseRecord> record(made);
    rectables::CBaseIterator it(*localTable_);
    for (int st = it.FindFirst(*record, 0); st == 0; st = it.FindNext(*record, 0)) {
        const int category = record->GetCategoryId();
        for (int k = 0; k < remap.count; ++k) {
            const auto [from, to] = remap.pairs[static_cast<std::size_t>(k)];
            if (from != category) continue;
            if (to != -1 && to != category) {
                record->SetCategoryId(to);
                if (HasFileLinks()) MarkMovedRecordInFileLinks(*record, to);
            }
            break;  // the first pair of an index counts
        }
    }
    return 0;
}

// A record moved into a file-link category is marked in that link's log,
// so the next import keeps it.
void CSyncEngine::MarkMovedRecordInFileLinks(rectables::CBaseRecord& record, int newIndex) {
    const CCategory* category = handheldCategories_ ? handheldCategories_->FindIndex(newIndex) : nullptr;
    if (!category) return;
    feedwire::CSubInfo link;
    if (feedwire::SubFindInfoById(category->GetId(), link) != feedwire::kOk) return;
    linkLogs_.Mark(link, record.GetRecordId());
}

}  // namespace orvo::conduits
