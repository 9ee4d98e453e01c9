// The records the synchronisation manager and the conduit manager hand to
// the address conduit's configuration and information entry points, in
// their byte layouts (all fields 32-bit, no pointers), and the request
// blocks of the file-link entry points.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::conduits::address {

// Handed to CfgConduit (352 bytes).
struct ConduitConfigRecord {
    std::uint32_t version;  // must be 1
    std::uint32_t reserved4;
    std::uint32_t value8;   // +8, +12, +16: handed on to the information record
    std::uint32_t value12;
    char text[324];
    std::int32_t currentType;
    std::int32_t newType;      // out
    std::int32_t keepDefault;  // out: 1 kept as the default, 2 for the next run only
};
static_assert(sizeof(ConduitConfigRecord) == 352 && offsetof(ConduitConfigRecord, currentType) == 340);

// Handed to ConfigureConduit.
struct SyncPreferenceRecord {
    std::uint8_t reserved[516];
    std::int32_t keepDefault;  // out: set to 0 first, then 1 or 2
    std::int32_t syncType;     // in and out
};
static_assert(offsetof(SyncPreferenceRecord, keepDefault) == 516 && offsetof(SyncPreferenceRecord, syncType) == 520);

// The information record of GetConduitInfo type 0.
struct ConduitInfoRecord {
    std::uint32_t version;  // 1
    std::uint32_t size;     // 80
    std::uint32_t value8;
    std::uint32_t value12;
    char text[324];
};
static_assert(offsetof(ConduitInfoRecord, text) == 16);

// The request block of ConfigureSubscription and UpdateTables: texts of
// the caller, the filter and the category names written back.
struct SubscriptionRequest {
    char folder[257];    // the conduit folder, ending in a separator
    char filter[257];    // out: the import file filter
    char names[16][16];  // out: the desktop file's category names
    char file[257];      // the desktop data file's name
};
static_assert(offsetof(SubscriptionRequest, filter) == 257 && offsetof(SubscriptionRequest, names) == 514 &&
              offsetof(SubscriptionRequest, file) == 770);
inline constexpr const char* kImportFilter = "CSV Files (*.csv)|*.csv|Address Archive (*.aba)|*.aba||";

// The request block of ImportData: the two texts the mapping dialog shows
// (+24 its title, +32 the linked file) and the field-order text, in and
// out. The field order of the 32-bit layout, with native pointers.
struct ImportDataRequest {
    std::uint8_t reserved0[24];
    const char* title;  // +24
    std::uint32_t reserved28;
    const char* file;      // +32
    char fieldOrder[256];  // +36
};

inline constexpr std::uint32_t kConfigRecordSize = sizeof(ConduitConfigRecord);
inline constexpr std::uint32_t kInfoRecordSize = 80;

// The conduit version GetConduitVersion gives.
inline constexpr std::uint32_t kConduitVersion = 0x0101;
// Information types of GetConduitInfo.
inline constexpr std::int32_t kInfoName = 0, kInfoManagerVersion = 1, kInfoMfcVersion = 2;
inline constexpr std::uint32_t kManagerVersion = 0x600;

// The language library's text shown when the chosen action leaves file
// links alone.
inline constexpr int kTextLinksNotUpdated = 434;
inline constexpr const char* kLanguageLibrary = "RolodyneLang.DLL";

}  // namespace orvo::conduits::address
