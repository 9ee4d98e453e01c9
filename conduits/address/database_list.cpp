/*
 * Builds the run's list of the address pair from repeated calls to the manager's search and keeps
 * it in one module-wide DatabaseList. When the list qualifies, it swaps the list into the
 * manager's properties. RestoreDatabaseList writes the saved list, count and name pointers back,
 * but only if Build installed them, and then frees the entries. Reset runs at the start of Build
 * and the end of Restore, and deletes every entry the list owns.
 */
#include "conduits/address/database_list.h"

#include <cstring>
#include <new>
#include <string>

namespace orvo::conduits::address {
namespace {

constexpr std::uint8_t kSearchMode = 224;
constexpr std::uint8_t kFirstSearch = 128;
constexpr std::size_t kNamePointers = 32;

// The pair's names as the properties point to them (the manager never writes
// through these).
char gAddressName[] = "AddressDB";
char gJournalName[] = "AddrSyncDB";

// The name field need not end in a terminator, so strnlen bounds the copy to the field.
std::string NameOf(const syncmgr::DatabaseInfo& info) {
    return std::string(info.name, strnlen(info.name, sizeof info.name));
}

}  // namespace

DatabaseList& ModuleDatabaseList() {
    static DatabaseList list;
    return list;
}

void BuildDatabaseList(syncmgr::SyncProperties& properties, const FindDatabase& findIn) {
    DatabaseList& list = ModuleDatabaseList();
    list.Reset();
    std::vector<syncmgr::DatabaseInfo*>& entries = list.entries_;
    // An empty FindDatabase falls back to the manager's SyncFindDbByTypeCreator.
    const FindDatabase find = findIn ? findIn : [](syncmgr::SearchBlock* s, syncmgr::DatabaseInfo* i) {
        return SyncFindDbByTypeCreator(s, i);
    };
    syncmgr::SearchBlock search{};
    search.mode = kSearchMode;
    search.flag = kFirstSearch;
    search.type = 0;
    search.creator = kAddressCreator;
    std::int32_t st = 0;
    syncmgr::DatabaseInfo out;
    while (entries.size() < kMaxDatabases) {
        std::memset(&out, 0, sizeof out);
        st = find(&search, &out);
        // Only the first call carries kFirstSearch; every later call passes 0.
        search.flag = 0;
        if (st != 0) break;
        out.flags = 0;  // the u16 at +4
        if (out.type == kApplicationType) continue;
        const std::string name = NameOf(out);
        const bool address = name == kAddressDatabase;
        if (!address && name != kJournalDatabase) continue;
        auto* entry = new (std::nothrow) syncmgr::DatabaseInfo{};
        // On allocation failure st is still 0, so the list is not installed.
        if (!entry) break;
        // Only the first kEntryBytes bytes are taken; the rest of the entry stays zero from its
        // value-initialisation.
        std::memcpy(entry, &out, kEntryBytes);
        // Example: the journal is found first, giving [journal]. When AddressDB follows, the
        // journal pointer is appended and the front is overwritten, giving [AddressDB, journal].
        if (address && !entries.empty()) {
            // The main database goes first: the run ends at a secondary one.
            entries.push_back(entries.front());
            entries.front() = entry;
        } else {
            entries.push_back(entry);
        }
    }
    // A run stopped by the kMaxDatabases cap ends with st 0 and leaves the manager's list in
    // place, as does a run that found one entry.
    if (entries.size() > 1 && st != 0) {
        list.savedList_ = properties.databaseInfo;
        list.savedCount_ = properties.databaseCount;
        std::memcpy(list.savedNames_, properties.databaseNames, sizeof list.savedNames_);
        properties.databaseInfo = entries.data();
        properties.databaseCount = static_cast<std::int32_t>(entries.size());
        // Only as many names as databaseNames has slots are pointed at the pair.
        for (std::size_t i = 0; i < entries.size() && i < kNamePointers; ++i)
            properties.databaseNames[i] = NameOf(*entries[i]) == kAddressDatabase ? gAddressName : gJournalName;
        list.installed_ = true;
    }
}

void RestoreDatabaseList(syncmgr::SyncProperties& properties) {
    DatabaseList& list = ModuleDatabaseList();
    if (list.installed_) {
        properties.databaseInfo = list.savedList_;
        properties.databaseCount = list.savedCount_;
        std::memcpy(properties.databaseNames, list.savedNames_, sizeof list.savedNames_);
    }
    list.Reset();
}

void DatabaseList::Reset() {
    for (syncmgr::DatabaseInfo* e : entries_) delete e;
    entries_.clear();
    installed_ = false;
    savedList_ = nullptr;
    savedCount_ = 0;
    std::memset(savedNames_, 0, sizeof savedNames_);
}

}  // namespace orvo::conduits::address
