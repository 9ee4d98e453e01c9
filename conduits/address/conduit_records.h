// The address conduit's own texts of its entry points and the request blocks
// of its file-link entry points; the records every conduit is handed are in
// conduits/framework/conduit_records.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "conduits/framework/conduit_records.h"

namespace orvo::conduits::address {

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

// The language library's text shown when the chosen action leaves file
// links alone.
inline constexpr int kTextLinksNotUpdated = 434;
inline constexpr const char* kLanguageLibrary = "RolodyneLang.DLL";

}  // namespace orvo::conduits::address
