// The address conduit's database list: the handheld databases of creator
// 'addr' that a run covers ("AddressDB" first, then "AddrSyncDB", which
// receives the change journal), found with the manager's search and, when
// more than one was found, put in place of the list the manager handed
// over by BuildDatabaseList; RestoreDatabaseList gives the manager its own
// list back.
//
// One list per conduit module (ModuleDatabaseList), rebuilt for each
// OpenConduit and released before it returns. Manager's thread only; not
// thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/standins/syncmgr/syncmgr.h"

namespace orvo::conduits::address {

inline constexpr const char* kAddressDatabase = "AddressDB";
inline constexpr const char* kJournalDatabase = "AddrSyncDB";
inline constexpr std::uint32_t kAddressCreator = 0x61646472;   // 'addr'
inline constexpr std::uint32_t kApplicationType = 0x6170706C;  // 'appl'
inline constexpr std::uint32_t kJournalType = 0x53594442;      // 'SYDB'
inline constexpr std::size_t kMaxDatabases = 256;
// Bytes of the manager's database information an entry keeps.
inline constexpr std::size_t kEntryBytes = 78;

// The manager's search (SyncFindDbByTypeCreator, or a test's).
using FindDatabase = std::function<std::int32_t(syncmgr::SearchBlock*, syncmgr::DatabaseInfo*)>;

// The entries found and what they replaced in the manager's properties.
class DatabaseList {
public:
    DatabaseList() = default;
    DatabaseList(const DatabaseList&) = delete;
    DatabaseList& operator=(const DatabaseList&) = delete;
    ~DatabaseList() { Reset(); }

    // Frees every entry without touching any properties.
    void Reset();

    bool Installed() const { return installed_; }
    const std::vector<syncmgr::DatabaseInfo*>& Entries() const { return entries_; }

private:
    friend void BuildDatabaseList(syncmgr::SyncProperties& properties, const FindDatabase& find);
    friend void RestoreDatabaseList(syncmgr::SyncProperties& properties);

    std::vector<syncmgr::DatabaseInfo*> entries_;
    bool installed_ = false;
    syncmgr::DatabaseInfo** savedList_ = nullptr;
    std::int32_t savedCount_ = 0;
    char* savedNames_[32] = {};
};

// The module's one list.
DatabaseList& ModuleDatabaseList();

// Rebuilds the module's list: searches until the search answers non-zero or
// 256 entries are held (the search's output zeroed before each call, its
// u16 at +4 cleared after): 'appl' databases are skipped, "AddressDB" found
// after another entry goes first (the former first to the end),
// "AddressDB" and "AddrSyncDB" are appended, other names skipped. Only when
// more than one entry was found and the search ended by a non-zero answer,
// the properties' list, count and name pointers are saved and replaced
// (each name by the matching one of the pair).
void BuildDatabaseList(syncmgr::SyncProperties& properties, const FindDatabase& find = {});
// Puts back what BuildDatabaseList replaced, then frees every entry.
void RestoreDatabaseList(syncmgr::SyncProperties& properties);

}  // namespace orvo::conduits::address
