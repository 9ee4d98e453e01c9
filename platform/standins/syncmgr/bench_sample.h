// The handheld the synchronisation benchmarks work on: one address database
// of `records` small records, every seventh dirty, categories in turn.
#pragma once

#include <cstdint>
#include <string>

#include "platform/standins/syncmgr/handheld.h"

namespace orvo::syncmgr {

inline Handheld AddressSample(int records) {
    Handheld h;
    HandheldDatabase db;
    db.name = "AddressDB";
    db.creator = 0x61646472;
    db.type = 0x44415441;
    db.appInfo = std::string(276, '\0');
    for (int i = 0; i < records; ++i) {
        std::string data = "Name " + std::to_string(i) + std::string(1, '\0') + "Street " + std::to_string(i * 7) +
                           std::string(1, '\0') + "555-" + std::to_string(1000 + i % 9000) + std::string(1, '\0');
        db.records.push_back({static_cast<std::uint32_t>(0x1000 + i), static_cast<std::uint8_t>(i % 7 ? 0 : 0x40),
                              static_cast<std::uint8_t>(i % 16), data});
    }
    h.databases.push_back(db);
    return h;
}

}  // namespace orvo::syncmgr
